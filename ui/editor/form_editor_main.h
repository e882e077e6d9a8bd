// The warrior editor window: the Redcode source with its caret position, the
// assembler's text output and a listing of the assembled warrior side by side,
// and the assembler's messages along the bottom. Each warrior entry owns one.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "authoring/redcode_compiler.h"
#include "authoring/warrior_editor.h"
#include "ui/editor/text_file.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QSplitter;
class QStatusBar;
class QTabWidget;

namespace halvorn {

class TBackgroundCompile;
class TRedcodeLexer;

// One editor pane with the shared settings; shows its own context menu when it
// has one.
class TEditorPane : public QsciScintilla {
  Q_OBJECT

 public:
  explicit TEditorPane(QWidget* ParaParent = nullptr);
  void SetContextMenu(QMenu* ParaMenu) { mContextMenu = ParaMenu; }
  // Resizes the line-number gutter to the digits of the line count (at least 2).
  void UpdateGutterWidth();

 protected:
  void contextMenuEvent(QContextMenuEvent* ParaEvent) override;

 private:
  QMenu* mContextMenu = nullptr;  // owned by the window
};

class TFormEditorMain : public QMainWindow, public TWarriorEditor {
  Q_OBJECT

 public:
  // The four lines of the message shown when Compile fails.
  static const char* const CompileFailureMessage;

  explicit TFormEditorMain(QWidget* ParaParent = nullptr);
  ~TFormEditorMain() override;

  // TWarriorEditor
  TRedcodeCompiler& RedcodeCompiler() override { return *mRedcodeCompiler; }
  const TRedcodeCompiler& RedcodeCompiler() const override { return *mRedcodeCompiler; }
  void SetEditorCaption(const std::string& ParaCaption) override;
  void ShowEditor() override;

  TEditorPane* SynEditMain() const { return mSynEditMain; }
  TEditorPane* SynEditMessage() const { return mSynEditMessage; }
  TEditorPane* SynEditAssemblyText() const { return mSynEditAssemblyText; }
  TEditorPane* SynEditAssemblyBinary() const { return mSynEditAssemblyBinary; }
  QStatusBar* StatusBar1() const { return mStatusBar1; }
  QLabel* StatusField(int ParaIndex) const { return mStatusField[ParaIndex]; }
  QTabWidget* PageControl() const { return mPageControl; }
  QMenu* PopupMenu1() const { return mPopupMenu1; }

  // The file a Load or Save last used; the dialogs start from it.
  const QString& CurrentFileName() const { return mCurrentFileName; }
  TTextEncoding TextEncoding() const { return mTextEncoding; }
  TLineEnd LineEnd() const { return mLineEnd; }

  // The question "Save As..." asks for the file, given the current one; an
  // empty answer saves nothing. The default is a file dialog offering
  // "Redcode (*.red)"; tests put their own answer here.
  void SetSaveAsQuestion(std::function<QString(const QString&)> ParaQuestion) {
    mSaveAsQuestion = std::move(ParaQuestion);
  }
  // ".red" added to a file name without an extension.
  static QString WithRedcodeSuffix(const QString& ParaPath);

  // Replace the source with a file's text / write the source to a file; throw
  // TFileError when the file cannot be read or written. Text that Latin-1
  // cannot hold is saved as UTF-8, and the player is told so once.
  void LoadFromFile(const QString& ParaPath);
  void SaveToFile(const QString& ParaPath);

  // True from Compile until its result is shown: while the assembler runs, or
  // waits for another window's compile to end.
  bool Compiling() const;
  // True when the last compile ran to its end and the source assembled: false
  // after one that could not be done, was cancelled or stopped at the time limit.
  bool LastCompileAssembled() const { return mLastCompileAssembled; }
  QPushButton* CancelCompileButton() const { return mCancelCompileButton; }
  QLabel* CompilingLabel() const { return mCompilingLabel; }

  // Messages of the last compile for a source line (from 0), one per line;
  // empty when it has none. They follow the line while the text is edited.
  QString DiagnosticTextAtLine(int ParaLine) const;
  // Moves the caret to the source position named on a message-pane line.
  bool GoToDiagnosticOfMessageLine(int ParaMessageLine);

  // Breakpoints on the warrior's instructions, as a click in the margin of a line
  // sets them. Instructions are named by their offset in the assembled code; the
  // lines they were written on are those of the last compile that assembled, and
  // follow their lines while the text is edited. -1 when the line holds none.
  int InstructionAtLine(int ParaLine) const;
  int LineOfInstruction(int ParaOffset) const;
  // The breakpoints to mark (offset, enabled), as the battle's list has them.
  void SetCodeBreakpoints(const std::vector<std::pair<int, bool>>& ParaBreakpoints);
  // The lines (from 0) that show a breakpoint mark, in order.
  std::vector<int> CodeBreakpointLines() const;
  // The margin click on a line: asks for a breakpoint on its instruction to be set
  // or removed, or says in the status bar why the line has none. True when asked.
  bool ToggleBreakpointAtLine(int ParaLine);
  // The line of the instruction a battle is held at, shaded and scrolled into
  // sight; -1 takes the shade away.
  void ShowHeldAtInstruction(int ParaOffset);
  int HeldLine() const;

 public slots:
  void Load1Click();
  // Starts the assembler and returns; CompileFinished follows when its result
  // is shown. Does nothing while a compile runs.
  void Compile1Click();
  // Compile1Click for a newer request: a compile that runs is given up (its
  // result never shown) and the source compiled again under the bridge's
  // settings of now.
  void StartCompile();
  // Stops a running compile; its messages then say it was cancelled.
  void CancelCompile();
  // Saves to the file the text came from or was last saved to; asks for one
  // when there is none.
  void Save1Click();
  void SaveAs1Click();
  void DisplayCarretPositionText();

 signals:
  void CompileFinished();
  // A breakpoint on the instruction at this offset to be set, or removed if set.
  void CodeBreakpointToggled(int ParaOffset);
  // Breakpoints whose instruction got another offset (From[i] -> To[i]) after a
  // compile, or whose line went away (To[i] == -1).
  void CodeBreakpointsMoved(const std::vector<int>& ParaFrom, const std::vector<int>& ParaTo);

 protected:
  void showEvent(QShowEvent* ParaEvent) override;
  void closeEvent(QCloseEvent* ParaEvent) override;
  bool eventFilter(QObject* ParaWatched, QEvent* ParaEvent) override;

 private:
  struct TMarkedDiagnostic {
    int mHandle;
    QString mMessage;
  };

  void BuildMenus();
  void BuildLayout();
  // The source's name in the messages: its file, else the warrior's name.
  QString SourceName() const;
  void ShowCompileResult();
  void ShowCompileFailure();
  void FinishCompile(int ParaOutcome, const TScriptRun& ParaRun);
  void SetCompiling(bool ParaCompiling);
  void MarkDiagnostics();
  // After a compile that assembled: the instructions' lines marked anew, and the
  // breakpoints renumbered to the instructions now on their lines.
  void MarkInstructionLines();
  // Before text is deleted: breakpoints and instruction marks of lines that go.
  void DropDeletedLines(long ParaPosition, long ParaLength);
  static QString FileFilter();

  std::unique_ptr<TRedcodeCompiler> mRedcodeCompiler;
  TEditorPane* mSynEditMain = nullptr;
  TEditorPane* mSynEditMessage = nullptr;
  TEditorPane* mSynEditAssemblyText = nullptr;
  TEditorPane* mSynEditAssemblyBinary = nullptr;
  TRedcodeLexer* mLexer = nullptr;
  QStatusBar* mStatusBar1 = nullptr;
  QLabel* mStatusField[4] = {};
  QTabWidget* mPageControl = nullptr;
  QSplitter* mSplitterBottom = nullptr;
  QSplitter* mSplitterRight = nullptr;
  QMenu* mPopupMenu1 = nullptr;
  QAction* mLoad1 = nullptr;
  QAction* mCompile1 = nullptr;
  QAction* mSave1 = nullptr;
  QString mCurrentFileName;
  // A new text takes this system's form: UTF-8, LF, a final line end.
  TTextEncoding mTextEncoding = te_utf8_unmarked;
  TLineEnd mLineEnd = le_lf;
  bool mFinalLineEnd = true;
  std::function<QString(const QString&)> mSaveAsQuestion;
  QString AskSaveAsPath();
  QAction* mSaveAs1 = nullptr;
  std::vector<TMarkedDiagnostic> mDiagnostics;
  struct TCodeBreakpoint {
    int mOffset;
    bool mEnabled;
    int mHandle;  // its mark, -1 while its instruction has no line
  };
  std::vector<int> mInstructionMarks;  // by offset: the mark of its line, -1 for none
  std::vector<TCodeBreakpoint> mCodeBreakpoints;
  int mHeldMark = -1;
  QString mDiagnosticSource;  // the name the shown messages give the source
  QLabel* mCompilingLabel = nullptr;
  QPushButton* mCancelCompileButton = nullptr;
  QShortcut* mCancelShortcut = nullptr;
  std::unique_ptr<TBackgroundCompile> mBackgroundCompile;  // goes before the bridge
  QString mMessagesBeforeCompile;
  bool mLastCompileAssembled = false;
};

}  // namespace halvorn
