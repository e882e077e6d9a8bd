/*
 * Builds and runs the editor window of one warrior: a source pane, the panes for the assembled
 * text and binary listing, and a message pane. A compile takes the source text to a background
 * thread; the result comes back through the Finished signal to FinishCompile, which fills the
 * output panes and then puts markers into the source. Line-bound things (diagnostics,
 * instructions, breakpoints, the held line) are kept as marker handles rather than line numbers,
 * because Scintilla moves the markers along as the text is edited. Instruction marks stand in
 * offset order, so they translate between lines and instruction offsets in both directions.
 * Breakpoint changes caused by edits or a new compile go out as signals carrying old and new
 * offsets.
 */
#include "ui/editor/form_editor_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "authoring/warrior_listing.h"
#include "ui/editor/assembler_diagnostic.h"
#include "ui/editor/background_compile.h"
#include "ui/editor/editor_font.h"
#include "ui/editor/redcode_lexer.h"
#include "ui/editor/warrior_text.h"

namespace halvorn {

namespace {

// Margins count from the left; the tooltip code relies on this order when it adds up widths to
// find the breakpoint margin.
constexpr int MarginLineNumbers = 0;
constexpr int MarginDiagnostics = 1;
constexpr int MarginBreakpoints = 2;
// A marker's number is its bit in a margin's mask: breakpoints (3 and 4) give 8 + 16 = 24,
// diagnostics (0 and 1) give 1 + 2 = 3. Numbers must stay distinct, as markerDeleteAll clears by
// number.
constexpr int MarkerError = 0;
constexpr int MarkerWarning = 1;
// The line of each instruction of the last assembled compile; in no margin, never drawn.
constexpr int MarkerInstruction = 2;
constexpr int MarkerBreakpoint = 3;
constexpr int MarkerBreakpointOff = 4;
constexpr int MarkerHeld = 5;  // the line a battle is held at: shaded

// Starting sizes in pixels. The source area gets what is left: 985 - 377 - 6 for the splitter
// handle = 602 wide, and 820 - 124 - 5 = 691 high.
constexpr int ClientWidth = 985;
constexpr int ClientHeight = 820;
constexpr int MessagePaneHeight = 124;
constexpr int TabAreaWidth = 377;
constexpr int EstimatedFrameWidth = 8;    // both sides
constexpr int EstimatedFrameHeight = 32;  // title bar and bottom border

}  // namespace

// Stored with CR LF line ends; ShowCompileFailure takes out the CRs and the last line break before
// it shows the text.
const char* const TFormEditorMain::CompileFailureMessage =
    "Some kind of problem occured, you'll have to figure it out for now...\r\n"
    "Maybe PMARSW95.EXE missing ?\r\n"
    "Maybe files in use ?\r\n"
    "Good luck with figuring it out ! ;) :)...\r\n";

// The settings all four panes share. What belongs to the source alone (lexer, markers, clickable
// margins) is added in BuildLayout.
TEditorPane::TEditorPane(QWidget* ParaParent) : QsciScintilla(ParaParent) {
  setUtf8(true);
  setFont(EditorFont());
  setEolMode(EolUnix);
  setTabWidth(4);
  // Indents as spaces: a file reads the same in every editor.
  setIndentationsUseTabs(false);
  setIndentationWidth(4);
  setTabIndents(true);
  setBackspaceUnindents(true);
  setAutoIndent(true);
  setEdgeMode(EdgeNone);
  // The caret may stand beyond the end of a line.
  SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION | SCVS_USERACCESSIBLE);
  // The horizontal scroll bar follows the longest line shown so far.
  SendScintilla(SCI_SETSCROLLWIDTH, 1);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);

  // From here on only the line number margin has a width; the other two are closed and BuildLayout
  // opens them for the source pane, so the output panes show numbers alone.
  setMarginType(MarginLineNumbers, NumberMargin);
  setMarginLineNumbers(MarginLineNumbers, true);
  setMarginsFont(EditorFont(11));
  setMarginsForegroundColor(Qt::gray);
  setMarginsBackgroundColor(palette().color(QPalette::Window));
  setMarginWidth(MarginDiagnostics, 0);
  setMarginWidth(2, 0);
  connect(this, &QsciScintilla::linesChanged, this, &TEditorPane::UpdateGutterWidth);
  // The signal comes only when the number of lines changes, so the first width is set by hand.
  UpdateGutterWidth();
}

// Counts the decimal digits by dividing: 250 lines go 250, 25, 2, which gives 3 digits. At least
// two are reserved, so the text does not shift sideways when the tenth line is typed.
void TEditorPane::UpdateGutterWidth() {
  int digits = 1;
  for (int count = std::max(lines(), 1); count >= 10; count /= 10) ++digits;
  digits = std::max(digits, 2);
  // The digits plus 10 pixels right of them (and a few on the left).
  const QFontMetrics metrics(EditorFont(11));
  setMarginWidth(MarginLineNumbers, metrics.horizontalAdvance(QString(digits, QLatin1Char('9'))) + 14);
}

// A pane that was given no menu keeps QScintilla's own; of the panes made here, only the source
// pane gets one.
void TEditorPane::contextMenuEvent(QContextMenuEvent* ParaEvent) {
  if (mContextMenu == nullptr) {
    QsciScintilla::contextMenuEvent(ParaEvent);
    return;
  }
  mContextMenu->exec(ParaEvent->globalPos());
}

TFormEditorMain::TFormEditorMain(QWidget* ParaParent)
    : QMainWindow(ParaParent),
      mRedcodeCompiler(std::make_unique<TRedcodeCompiler>()),
      mBackgroundCompile(std::make_unique<TBackgroundCompile>(*mRedcodeCompiler)) {
  connect(mBackgroundCompile.get(), &TBackgroundCompile::Finished, this,
          [this](TBackgroundCompile::TOutcome ParaOutcome, const TScriptRun& ParaRun) {
            FinishCompile(ParaOutcome, ParaRun);
          });
  setWindowTitle(QStringLiteral("Halvorn (Editing warrior 0: unknown)"));
  BuildMenus();
  BuildLayout();
  // The menu bar's height is added on top, so that it does not take its room from the panes.
  resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Title bar and all on a small screen: the window manager's frame, roughly.
    const QRect available = screen->availableGeometry();
    // On an available area of 1024 x 768 the limit is 1016 x 736, so the window becomes 985 x 736
    // and is placed 15 pixels from the left and 0 from the top.
    resize(size().boundedTo(available.size() - QSize(EstimatedFrameWidth, EstimatedFrameHeight)));
    // The position is the frame's: centred with it.
    move(available.left() + (available.width() - width() - EstimatedFrameWidth) / 2,
         available.top() + (available.height() - height() - EstimatedFrameHeight) / 2);
  }
}

// Stops the compile first, so that no Finished signal can reach FinishCompile while the members
// and panes it uses are being destroyed.
TFormEditorMain::~TFormEditorMain() { mBackgroundCompile->Stop(); }

// Also true while the compile waits for its turn, not only while the assembler runs.
bool TFormEditorMain::Compiling() const { return mBackgroundCompile->Busy(); }

// The File menu and the popup menu share the same action objects, so disabling mCompile1 in
// SetCompiling greys out both entries and its shortcuts at once.
void TFormEditorMain::BuildMenus() {
  mLoad1 = new QAction(QStringLiteral("Load"), this);
  mCompile1 = new QAction(QStringLiteral("Compile"), this);
  mSave1 = new QAction(QStringLiteral("Save"), this);
  mSaveAs1 = new QAction(QStringLiteral("Save As..."), this);
  mLoad1->setShortcut(QKeySequence::Open);
  mCompile1->setShortcuts({QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::Key_B)});
  mSave1->setShortcut(QKeySequence::Save);
  mSaveAs1->setShortcut(QKeySequence::SaveAs);
  connect(mLoad1, &QAction::triggered, this, &TFormEditorMain::Load1Click);
  connect(mCompile1, &QAction::triggered, this, &TFormEditorMain::Compile1Click);
  connect(mSave1, &QAction::triggered, this, &TFormEditorMain::Save1Click);
  connect(mSaveAs1, &QAction::triggered, this, &TFormEditorMain::SaveAs1Click);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addActions({mLoad1, mCompile1, mSave1, mSaveAs1});
  mPopupMenu1 = new QMenu(this);
  mPopupMenu1->addActions({mLoad1, mCompile1, mSave1, mSaveAs1});
}

// The widgets are created without a parent; the layout, splitters, tab widget, status bar and
// finally setCentralWidget take ownership as they are added.
void TFormEditorMain::BuildLayout() {
  mSynEditMain = new TEditorPane;
  mLexer = new TRedcodeLexer(mSynEditMain);
  mSynEditMain->setLexer(mLexer);
  mSynEditMain->SetContextMenu(mPopupMenu1);
  mSynEditMain->setMarginType(MarginDiagnostics, QsciScintilla::SymbolMargin);
  mSynEditMain->setMarginWidth(MarginDiagnostics, 16);
  mSynEditMain->setMarginMarkerMask(MarginDiagnostics, (1 << MarkerError) | (1 << MarkerWarning));
  mSynEditMain->markerDefine(QsciScintilla::Circle, MarkerError);
  mSynEditMain->setMarkerBackgroundColor(QColor(0xD0, 0x20, 0x20), MarkerError);
  mSynEditMain->setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), MarkerError);
  mSynEditMain->markerDefine(QsciScintilla::RightTriangle, MarkerWarning);
  mSynEditMain->setMarkerBackgroundColor(QColor(0xF0, 0xB0, 0x00), MarkerWarning);
  mSynEditMain->setMarkerForegroundColor(QColor(0x80, 0x60, 0x00), MarkerWarning);
  // Breakpoints: a red dot beside the text, a ring while disabled. A click anywhere
  // in the margins sets or removes one.
  mSynEditMain->setMarginType(MarginBreakpoints, QsciScintilla::SymbolMargin);
  mSynEditMain->setMarginWidth(MarginBreakpoints, 16);
  mSynEditMain->setMarginMarkerMask(MarginBreakpoints, (1 << MarkerBreakpoint) | (1 << MarkerBreakpointOff));
  // No symbols among the line numbers: markers show in the two symbol margins or in the text.
  mSynEditMain->setMarginMarkerMask(MarginLineNumbers, 0);
  // Drawn as nothing, yet markerLine still reports where it is, which is all that the lookups
  // between line and instruction need.
  mSynEditMain->markerDefine(QsciScintilla::Invisible, MarkerInstruction);
  mSynEditMain->markerDefine(QsciScintilla::Circle, MarkerBreakpoint);
  mSynEditMain->setMarkerBackgroundColor(QColor(0xE0, 0x10, 0x10), MarkerBreakpoint);
  mSynEditMain->setMarkerForegroundColor(QColor(0x90, 0x00, 0x00), MarkerBreakpoint);
  mSynEditMain->markerDefine(QsciScintilla::Circle, MarkerBreakpointOff);
  mSynEditMain->setMarkerBackgroundColor(QColor(0xFF, 0xFF, 0xFF), MarkerBreakpointOff);
  mSynEditMain->setMarkerForegroundColor(QColor(0xC0, 0x20, 0x20), MarkerBreakpointOff);
  // This marker is in none of the three margin masks (0, 3 and 24), so Scintilla colours the
  // background of the whole line instead of drawing a symbol.
  mSynEditMain->markerDefine(QsciScintilla::Background, MarkerHeld);
  mSynEditMain->setMarkerBackgroundColor(QColor(0xFF, 0xE8, 0x80), MarkerHeld);
  // Without sensitivity a click in a margin selects text and marginClicked is not emitted.
  for (const int margin : {MarginLineNumbers, MarginDiagnostics, MarginBreakpoints})
    mSynEditMain->setMarginSensitivity(margin, true);
  connect(mSynEditMain, &QsciScintilla::marginClicked, this,
          [this](int, int ParaLine, Qt::KeyboardModifiers) { ToggleBreakpointAtLine(ParaLine); });
  // The notification taken is the one before the deletion, while the lines and their markers are
  // still in place. Afterwards Scintilla has merged the markers of removed lines into a
  // neighbouring line, and nothing tells them apart from that line's own.
  connect(mSynEditMain, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int ParaPosition, int ParaType, const char*, int ParaLength, int, int, int, int, int, int) {
            if ((ParaType & QsciScintillaBase::SC_MOD_BEFOREDELETE) != 0) DropDeletedLines(ParaPosition, ParaLength);
          });
  // Mouse and tooltip events of a scroll area go to its viewport, so the filter is installed there
  // and not on the pane itself.
  mSynEditMain->viewport()->installEventFilter(this);
  mSynEditMain->viewport()->setMouseTracking(true);
  connect(mSynEditMain, &QsciScintilla::cursorPositionChanged, this,
          &TFormEditorMain::DisplayCarretPositionText);
  // While the caret moves through virtual space its document position stays the same, so following
  // position changes alone would miss those steps; this notification covers them.
  connect(mSynEditMain, &QsciScintillaBase::SCN_UPDATEUI, this,
          &TFormEditorMain::DisplayCarretPositionText);

  mStatusBar1 = new QStatusBar;
  mStatusBar1->setSizeGripEnabled(false);
  const int widths[4] = {100, 100, 130, 50};
  const char* const texts[4] = {"Y:", "X: ", "Offset:", ""};
  for (int i = 0; i < 4; ++i) {
    mStatusField[i] = new QLabel(QString::fromLatin1(texts[i]));
    mStatusField[i]->setFixedWidth(widths[i]);
    mStatusBar1->addWidget(mStatusField[i]);
  }
  // Shown while the assembler runs.
  mCompilingLabel = new QLabel(QStringLiteral("Compiling..."));
  mCompilingLabel->setObjectName(QStringLiteral("LabelCompiling"));
  mCancelCompileButton = new QPushButton(QStringLiteral("Cancel"));
  mCancelCompileButton->setObjectName(QStringLiteral("ButtonCancelCompile"));
  mCancelCompileButton->setToolTip(QStringLiteral("Stop the assembler (Esc)"));
  mCancelCompileButton->setAutoDefault(false);
  mStatusBar1->addWidget(mCompilingLabel);
  mStatusBar1->addWidget(mCancelCompileButton);
  connect(mCancelCompileButton, &QPushButton::clicked, this, &TFormEditorMain::CancelCompile);
  // Enabled only during a compile, so that Esc is not taken from other uses the rest of the time.
  mCancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(mCancelShortcut, &QShortcut::activated, this, &TFormEditorMain::CancelCompile);
  mCompilingLabel->setVisible(false);
  mCancelCompileButton->setVisible(false);
  mCancelShortcut->setEnabled(false);

  auto* sourceArea = new QWidget;
  auto* sourceLayout = new QVBoxLayout(sourceArea);
  sourceLayout->setContentsMargins(0, 0, 0, 0);
  sourceLayout->setSpacing(0);
  sourceLayout->addWidget(mSynEditMain);
  sourceLayout->addWidget(mStatusBar1);

  mSynEditAssemblyText = new TEditorPane;
  mSynEditAssemblyBinary = new TEditorPane;
  mPageControl = new QTabWidget;
  mPageControl->addTab(mSynEditAssemblyText, QStringLiteral("Text"));
  mPageControl->addTab(mSynEditAssemblyBinary, QStringLiteral("Binary"));
  mPageControl->setCurrentIndex(0);

  mSplitterRight = new QSplitter(Qt::Horizontal);
  mSplitterRight->setHandleWidth(6);
  mSplitterRight->addWidget(sourceArea);
  mSplitterRight->addWidget(mPageControl);
  // The source side takes up the change when the window is resized; the tab area keeps its width.
  // The vertical splitter does the same for the message pane's height.
  mSplitterRight->setStretchFactor(0, 1);
  mSplitterRight->setStretchFactor(1, 0);
  mSplitterRight->setSizes({ClientWidth - TabAreaWidth - 6, TabAreaWidth});

  mSynEditMessage = new TEditorPane;
  // Scintilla passes the position, the line and the modifier keys; only the line, counted from 0,
  // is used.
  connect(mSynEditMessage, &QsciScintillaBase::SCN_DOUBLECLICK, this,
          [this](int, int ParaLine, int) { GoToDiagnosticOfMessageLine(ParaLine); });

  mSplitterBottom = new QSplitter(Qt::Vertical);
  mSplitterBottom->setHandleWidth(5);
  mSplitterBottom->setOpaqueResize(true);
  mSplitterBottom->addWidget(mSplitterRight);
  mSplitterBottom->addWidget(mSynEditMessage);
  mSplitterBottom->setStretchFactor(0, 1);
  mSplitterBottom->setStretchFactor(1, 0);
  mSplitterBottom->setSizes({ClientHeight - MessagePaneHeight - 5, MessagePaneHeight});
  setCentralWidget(mSplitterBottom);
}

void TFormEditorMain::SetEditorCaption(const std::string& ParaCaption) {
  setWindowTitle(QString::fromStdString(ParaCaption));
}

void TFormEditorMain::ShowEditor() {
  show();
  raise();
  activateWindow();
}

QString TFormEditorMain::FileFilter() {
  return QStringLiteral("Redcode (*.red);;Text files (*.txt);;All files (*)");
}

void TFormEditorMain::Load1Click() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(FileFilter());
  if (!mCurrentFileName.isEmpty()) dialog.selectFile(mCurrentFileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadFromFile(dialog.selectedFiles().constFirst());
}

void TFormEditorMain::Save1Click() {
  // To the file the warrior came from or was last saved to; a warrior that
  // has none is asked for one.
  if (mCurrentFileName.isEmpty()) {
    SaveAs1Click();
    return;
  }
  SaveToFile(mCurrentFileName);
}

// When mSaveAsQuestion is set it answers in place of the dialog. An empty path from either one
// means cancelled, and nothing is written.
void TFormEditorMain::SaveAs1Click() {
  const QString path = mSaveAsQuestion ? mSaveAsQuestion(mCurrentFileName) : AskSaveAsPath();
  if (!path.isEmpty()) SaveToFile(path);
}

QString TFormEditorMain::AskSaveAsPath() {
  QFileDialog dialog(this, QStringLiteral("Save warrior as"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(FileFilter());
  // "imp" becomes "imp.red"; a name with an extension of its own keeps it.
  dialog.setDefaultSuffix(QStringLiteral("red"));
  dialog.setSizeGripEnabled(true);
  if (!mCurrentFileName.isEmpty()) dialog.selectFile(mCurrentFileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // Adds the suffix where the dialog still hands back a name without one.
  return WithRedcodeSuffix(dialog.selectedFiles().constFirst());
}

// Only the file name is looked at, not its folders: "v1.0/imp" becomes "v1.0/imp.red", while
// "imp.txt" stays as it is.
QString TFormEditorMain::WithRedcodeSuffix(const QString& ParaPath) {
  return QFileInfo(ParaPath).suffix().isEmpty() ? ParaPath + QStringLiteral(".red") : ParaPath;
}

// Reads the file before anything in the window changes, so a load that throws leaves the old text,
// markers and file name in place. The encoding and line end found here are kept for the next save.
void TFormEditorMain::LoadFromFile(const QString& ParaPath) {
  const TLoadedText loaded = LoadTextFile(ParaPath);
  // The breakpoints go with the text they were set on (see DropDeletedLines).
  mSynEditMain->markerDeleteAll(MarkerError);
  mSynEditMain->markerDeleteAll(MarkerWarning);
  mDiagnostics.clear();
  mSynEditMain->setText(loaded.mText);
  mTextEncoding = loaded.mEncoding;
  mLineEnd = loaded.mLineEnd;
  // Remembers whether the file closed its last line. An empty file counts as closed, so text typed
  // into it is saved with a line end, while a file that ended without one is saved without one
  // again.
  mFinalLineEnd = loaded.mText.isEmpty() || loaded.mText.endsWith(QLatin1Char('\n'));
  mCurrentFileName = ParaPath;
}

// mCurrentFileName changes only after SaveTextFile has returned, so a save that throws keeps the
// earlier file as the target.
void TFormEditorMain::SaveToFile(const QString& ParaPath) {
  QString text = mSynEditMain->text();
  // Works on the copy to be written, not on the pane: "mov 0, 1" is saved with a line end added, a
  // text that already has one is not given a second, and an empty text stays empty.
  if (mFinalLineEnd && !text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  const TTextEncoding encoding = EncodingForSaving(text, mTextEncoding);
  SaveTextFile(ParaPath, text, encoding, mLineEnd);
  mCurrentFileName = ParaPath;
  if (encoding == mTextEncoding) return;
  // Said once: from now on the text is UTF-8.
  mTextEncoding = encoding;
  auto* notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Halvorn"),
                                 QStringLiteral("\"%1\" was saved as UTF-8: the text has characters that the "
                                                "8-bit character set (Latin-1) cannot hold.")
                                     .arg(QDir::toNativeSeparators(ParaPath)),
                                 QMessageBox::Ok, this);
  notice->setObjectName(QStringLiteral("SavedAsUtf8Notice"));
  notice->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, unlike exec(), so the save is over while the notice is still showing;
  // the box deletes itself when it is closed.
  notice->open();
}

// The player's command does nothing while a compile is waiting or running; StartCompile would
// begin it anew with the current text.
void TFormEditorMain::Compile1Click() {
  if (Compiling()) return;
  StartCompile();
}

// May be called during a compile: Start then takes the newer text. The messages are saved only
// when no compile was under way, since otherwise the pane holds "Compiling..." and the saved
// messages would be lost under it.
void TFormEditorMain::StartCompile() {
  // The assembler runs on a thread of its own, so that the window answers
  // while it works and the player can cancel it.
  if (!Compiling()) {
    // The last compile's messages no longer describe the text being compiled;
    // they come back if the compile cannot be done at all.
    mMessagesBeforeCompile = mSynEditMessage->text();
    mSynEditMessage->setText(QStringLiteral("Compiling..."));
  }
  // Comes before Start, so that if Finished were emitted from within Start, FinishCompile would
  // still have the last word on the controls.
  SetCompiling(true);
  mBackgroundCompile->Start(mSynEditMain->text().toStdString());
}

// The window is not reset here: Finished follows for a cancelled compile too, and FinishCompile
// does it. A running compile ends as co_ran with the stopped run, a waiting one as
// co_cancelled_waiting.
void TFormEditorMain::CancelCompile() { mBackgroundCompile->Cancel(); }

// Called by the Finished signal. EndCompile has to be called before this returns, because the next
// compile may then begin and use the shared work folder. CompileFinished is emitted once on each
// path, after the panes are filled and any failure box is closed.
void TFormEditorMain::FinishCompile(int ParaOutcome, const TScriptRun& ParaRun) {
  SetCompiling(false);
  // Reset before anything can throw, so a failed or cancelled compile does not keep the success of
  // an earlier one.
  mLastCompileAssembled = false;
  try {
    switch (ParaOutcome) {
      case TBackgroundCompile::co_ran:
        if (mRedcodeCompiler->EndCompile(ParaRun)) {
          // EndCompile returning true means there is a result to show, not that the warrior
          // assembled. With errors in the source the output is shown, but the instruction marks of
          // the last assembled compile stay.
          mLastCompileAssembled = mRedcodeCompiler->Assembled();
          ShowCompileResult();
          if (mLastCompileAssembled) MarkInstructionLines();
        } else {
          mSynEditMessage->setText(mMessagesBeforeCompile);
          ShowCompileFailure();
        }
        break;
      case TBackgroundCompile::co_cancelled_waiting:
        mSynEditMessage->setText(QStringLiteral("Compiling was cancelled.\n"));
        break;
      default:
        mSynEditMessage->setText(mMessagesBeforeCompile);
        // An exception from writing the work files is passed on to the caller with its own text;
        // without one, the general failure message is shown.
        if (const std::exception_ptr error = mBackgroundCompile->BeginError()) std::rethrow_exception(error);
        ShowCompileFailure();
        break;
    }
  } catch (...) {
    // Listeners hear of the end on this path as well, before the exception leaves, or they would
    // go on waiting for a compile that is over.
    emit CompileFinished();
    throw;
  }
  emit CompileFinished();
}

void TFormEditorMain::SetCompiling(bool ParaCompiling) {
  mCompilingLabel->setVisible(ParaCompiling);
  mCancelCompileButton->setVisible(ParaCompiling);
  mCancelShortcut->setEnabled(ParaCompiling);
  mCompile1->setEnabled(!ParaCompiling);
}

// exec() returns only when the box is closed, and events are handled in the meantime.
void TFormEditorMain::ShowCompileFailure() {
  QMessageBox box(this);
  box.setWindowTitle(QStringLiteral("Halvorn"));
  box.setText(QString::fromLatin1(CompileFailureMessage).remove(QLatin1Char('\r')).trimmed());
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

QString TFormEditorMain::SourceName() const {
  if (!mCurrentFileName.isEmpty()) return QDir::toNativeSeparators(mCurrentFileName);
  return WarriorText(mRedcodeCompiler->Warrior().Name());
}

// The order matters: mDiagnosticSource is set before it replaces the work file's name in the
// messages, and the messages are in their pane before MarkDiagnostics reads them back from there.
void TFormEditorMain::ShowCompileResult() {
  const TRedcodeCompiler& compiler = *mRedcodeCompiler;
  mSynEditAssemblyText->setText(QString::fromStdString(compiler.OutputText()));
  // The assembler names the private work file it was given; the player knows
  // the warrior by its own file, or by its name while it has none. The bridge
  // read the messages as Latin-1, the path's bytes with them.
  mDiagnosticSource = SourceName();
  QString messages = QString::fromStdString(compiler.ErrorText());
  messages.replace(QString::fromLatin1(compiler.InputFilename()), mDiagnosticSource);
  if (compiler.Assembled()) {
    const TRedcodeWarrior& warrior = compiler.Warrior();
    // The summary needs a line of its own: appended to a last message without a line end, it would
    // become part of that message.
    if (!messages.isEmpty() && !messages.endsWith(QLatin1Char('\n'))) messages += QLatin1Char('\n');
    messages += QStringLiteral("Compiled %1: %2 %3, start at %4.")
                    .arg(mDiagnosticSource)
                    .arg(warrior.Size())
                    .arg(warrior.Size() == 1 ? QStringLiteral("instruction") : QStringLiteral("instructions"))
                    .arg(warrior.InstructionStart());
  }
  mSynEditMessage->setText(messages);
  mSynEditAssemblyBinary->setText(QString::fromStdString(BuildWarriorListing(compiler.Warrior())));
  MarkDiagnostics();
}

// Parses the message pane line by line and marks the source lines named there. Each handle is kept
// with its message, so the tooltip still finds the message after lines were added above.
void TFormEditorMain::MarkDiagnostics() {
  mSynEditMain->markerDeleteAll(MarkerError);
  mSynEditMain->markerDeleteAll(MarkerWarning);
  mDiagnostics.clear();
  const QString input = mDiagnosticSource;
  const QStringList messages = mSynEditMessage->text().split(QLatin1Char('\n'));
  const int lastLine = std::max(mSynEditMain->lines() - 1, 0);
  for (const QString& message : messages) {
    const std::optional<TAssemblerDiagnostic> diagnostic = ParseAssemblerDiagnostic(message, input);
    if (!diagnostic) continue;
    const int line = std::min(diagnostic->mLine - 1, lastLine);
    const int handle =
        mSynEditMain->markerAdd(line, diagnostic->mError ? MarkerError : MarkerWarning);
    if (handle >= 0) mDiagnostics.push_back({handle, diagnostic->mMessage});
  }
}

// Asks each handle for its present line. Several messages on one line are joined by line breaks; a
// marker that no longer exists gives -1 and matches no line.
QString TFormEditorMain::DiagnosticTextAtLine(int ParaLine) const {
  QStringList messages;
  for (const TMarkedDiagnostic& diagnostic : mDiagnostics)
    if (mSynEditMain->markerLine(diagnostic.mHandle) == ParaLine) messages << diagnostic.mMessage;
  return messages.join(QLatin1Char('\n'));
}

// Takes a message pane line counted from 0 and returns false if it is no diagnostic, such as the
// "Compiled ..." summary. It parses with the name stored at the compile, so the messages still
// match after the warrior is saved under another name.
bool TFormEditorMain::GoToDiagnosticOfMessageLine(int ParaMessageLine) {
  const std::optional<TAssemblerDiagnostic> diagnostic = ParseAssemblerDiagnostic(
      mSynEditMessage->text(ParaMessageLine), mDiagnosticSource);
  if (!diagnostic) return false;
  const int line = std::min(diagnostic->mLine - 1, std::max(mSynEditMain->lines() - 1, 0));
  // The column counts characters; stop at the end of the line.
  const long lineStart = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const long lineEnd = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
  // Column 4 takes three steps from the start of the line and lands before the fourth character.
  // SCI_POSITIONAFTER steps over a whole character, which in UTF-8 may be several bytes, so adding
  // the column to the position would go wrong.
  long position = lineStart;
  for (int column = 1; column < diagnostic->mColumn && position < lineEnd; ++column)
    position = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, position);
  mSynEditMain->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, std::min(position, lineEnd));
  mSynEditMain->setFocus();
  return true;
}

// Searches the marks for one now on that line; the index found is the instruction's offset.
// Returns -1 when there is none, and skips instructions whose line was deleted (handle -1).
int TFormEditorMain::InstructionAtLine(int ParaLine) const {
  // The first instruction written there: a line in a FOR body gives one each turn.
  for (std::size_t offset = 0; offset < mInstructionMarks.size(); ++offset)
    if (mInstructionMarks[offset] >= 0 && mSynEditMain->markerLine(mInstructionMarks[offset]) == ParaLine)
      return static_cast<int>(offset);
  return -1;
}

// The opposite of InstructionAtLine. Gives -1 for an offset outside the last marked compile, which
// includes any offset before the first one, and for an instruction whose line was deleted.
int TFormEditorMain::LineOfInstruction(int ParaOffset) const {
  if (ParaOffset < 0 || ParaOffset >= static_cast<int>(mInstructionMarks.size())) return -1;
  const int handle = mInstructionMarks[static_cast<std::size_t>(ParaOffset)];
  return handle < 0 ? -1 : mSynEditMain->markerLine(handle);
}

// Replaces the whole set with pairs of offset and enabled; of repeated offsets the first counts.
// No signal is emitted, so a receiver of CodeBreakpointToggled can call this without starting a
// loop. An offset with no line yet is kept without a mark, and MarkInstructionLines adds one after
// a compile.
void TFormEditorMain::SetCodeBreakpoints(const std::vector<std::pair<int, bool>>& ParaBreakpoints) {
  std::vector<TCodeBreakpoint> kept;
  for (const auto& [offset, enabled] : ParaBreakpoints) {
    if (std::any_of(kept.begin(), kept.end(), [&](const TCodeBreakpoint& b) { return b.mOffset == offset; })) continue;
    // A mark already there stays on its line; only its look may change.
    TCodeBreakpoint bp{offset, enabled, -1};
    const auto old = std::find_if(mCodeBreakpoints.begin(), mCodeBreakpoints.end(),
                                  [&](const TCodeBreakpoint& b) { return b.mOffset == offset; });
    int line = LineOfInstruction(offset);
    if (old != mCodeBreakpoints.end() && old->mHandle >= 0) {
      const int oldLine = mSynEditMain->markerLine(old->mHandle);
      if (old->mEnabled == enabled && oldLine >= 0) {
        // The handle moves to the new entry and is cleared in the old one, so that the loop at the
        // end does not delete a mark still in use.
        bp.mHandle = old->mHandle;
        old->mHandle = -1;
      } else if (oldLine >= 0) {
        // Only the look changes: a new mark goes on the line where the old one stands now, even if
        // that line no longer belongs to the instruction, and the loop below removes the old mark.
        line = oldLine;
      }
    }
    if (bp.mHandle < 0 && line >= 0)
      bp.mHandle = mSynEditMain->markerAdd(line, enabled ? MarkerBreakpoint : MarkerBreakpointOff);
    kept.push_back(bp);
  }
  // What still has a handle here was either dropped from the set or redrawn with the other look.
  for (const TCodeBreakpoint& old : mCodeBreakpoints)
    if (old.mHandle >= 0) mSynEditMain->markerDeleteHandle(old.mHandle);
  mCodeBreakpoints = std::move(kept);
}

// Lines are counted from 0 and sorted. Breakpoints without a mark are left out, and two on
// instructions from the same FOR line give that line twice.
std::vector<int> TFormEditorMain::CodeBreakpointLines() const {
  std::vector<int> lines;
  for (const TCodeBreakpoint& bp : mCodeBreakpoints)
    if (bp.mHandle >= 0 && mSynEditMain->markerLine(bp.mHandle) >= 0)
      lines.push_back(mSynEditMain->markerLine(bp.mHandle));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Only reports the click: the list and its marks stay as they are until SetCodeBreakpoints is
// called with the new set. Returns false, with the reason in the status bar, when the line has
// nothing to break on.
bool TFormEditorMain::ToggleBreakpointAtLine(int ParaLine) {
  // A breakpoint's own mark answers first: its line may have been edited since.
  for (const TCodeBreakpoint& bp : mCodeBreakpoints)
    if (bp.mHandle >= 0 && mSynEditMain->markerLine(bp.mHandle) == ParaLine) {
      mStatusBar1->clearMessage();
      // The receiver may call SetCodeBreakpoints, which replaces the list this loop is walking, so
      // the function leaves at once and does not touch bp again.
      emit CodeBreakpointToggled(bp.mOffset);
      return true;
    }
  const int offset = InstructionAtLine(ParaLine);
  if (offset >= 0) {
    // An earlier refusal no longer applies.
    mStatusBar1->clearMessage();
    emit CodeBreakpointToggled(offset);
    return true;
  }
  // Three reasons, tested in this order: no compile has been marked, the text differs from the one
  // compiled, or the line simply has no instruction. The second advises compiling again, as the
  // line may be new. Lines are shown counted from 1, for 6 seconds.
  QString why;
  if (mInstructionMarks.empty())
    why = QStringLiteral("Compile the warrior (F9) to set breakpoints on its instructions.");
  else if (mSynEditMain->text() != QString::fromStdString(mRedcodeCompiler->InputText()))
    why = QStringLiteral("Line %1 held no instruction when last compiled: compile (F9) to break on it.")
              .arg(ParaLine + 1);
  else
    why = QStringLiteral("Line %1 holds no instruction: no breakpoint there.").arg(ParaLine + 1);
  mStatusBar1->showMessage(why, 6000);
  return false;
}

// The old shading goes first, so at most one line is shaded. An offset without a line, such as -1,
// just removes it.
void TFormEditorMain::ShowHeldAtInstruction(int ParaOffset) {
  if (mHeldMark >= 0) mSynEditMain->markerDeleteHandle(mHeldMark);
  mHeldMark = -1;
  const int line = LineOfInstruction(ParaOffset);
  if (line < 0) return;
  mHeldMark = mSynEditMain->markerAdd(line, MarkerHeld);
  mSynEditMain->ensureLineVisible(line);
}

int TFormEditorMain::HeldLine() const { return mHeldMark < 0 ? -1 : mSynEditMain->markerLine(mHeldMark); }

// Runs after a compile that assembled. It marks the line of each instruction anew, then gives each
// breakpoint the offset of the instruction now on its line and reports the offsets that changed.
void TFormEditorMain::MarkInstructionLines() {
  // The breakpoints' lines as they stand; the compile assembled the text as it was
  // when it started, which the player may have changed since.
  std::vector<int> breakpointLines;
  for (const TCodeBreakpoint& bp : mCodeBreakpoints)
    breakpointLines.push_back(bp.mHandle >= 0 ? mSynEditMain->markerLine(bp.mHandle) : -1);
  mSynEditMain->markerDeleteAll(MarkerInstruction);
  mInstructionMarks.clear();
  const std::vector<int>& lines = mRedcodeCompiler->InstructionLines();
  // If the text was edited during the compile, the line numbers no longer fit it. The marks then
  // stay empty and the breakpoints keep their offsets, until an unedited text is compiled.
  if (mSynEditMain->text() != QString::fromStdString(mRedcodeCompiler->InputText())) return;
  const int lastLine = std::max(mSynEditMain->lines() - 1, 0);
  // One mark per instruction, in offset order, even where several come from one line: the index in
  // mInstructionMarks is the offset. The lines count from 1, hence line - 1.
  for (const int line : lines) mInstructionMarks.push_back(mSynEditMain->markerAdd(std::min(line - 1, lastLine), MarkerInstruction));

  // A breakpoint stays with its line: the instruction there now, or none.
  std::vector<int> from, to;
  std::vector<TCodeBreakpoint> kept;
  for (std::size_t i = 0; i < mCodeBreakpoints.size(); ++i) {
    TCodeBreakpoint bp = mCodeBreakpoints[i];
    // With an instruction inserted above it, a breakpoint at offset 3 finds its line at offset 4,
    // and 3 -> 4 is reported. One without a mark has no line to go by and keeps its offset.
    const int offset = breakpointLines[i] >= 0 ? InstructionAtLine(breakpointLines[i]) : bp.mOffset;
    // Breakpoints on offsets 3 and 4 that come from one FOR line both find 3, the first
    // instruction there. The first keeps it; the second is dropped and reported as 4 -> -1.
    const bool taken = std::any_of(kept.begin(), kept.end(), [&](const TCodeBreakpoint& b) { return b.mOffset == offset; });
    if (offset != bp.mOffset || taken) {
      from.push_back(bp.mOffset);
      to.push_back(taken ? -1 : offset);
    }
    if (offset < 0 || taken) {
      if (bp.mHandle >= 0) mSynEditMain->markerDeleteHandle(bp.mHandle);
      continue;
    }
    bp.mOffset = offset;
    // One restored before the first compile gets its mark now.
    const int line = LineOfInstruction(offset);
    // An offset beyond the end of this warrior has no line: the breakpoint is kept without a mark
    // and can get one after a later compile.
    if (bp.mHandle < 0 && line >= 0)
      bp.mHandle = mSynEditMain->markerAdd(line, bp.mEnabled ? MarkerBreakpoint : MarkerBreakpointOff);
    kept.push_back(bp);
  }
  // The new list is in place before the signal, so a receiver that calls SetCodeBreakpoints works
  // on the current marks. from and to run in parallel, with -1 for a breakpoint that is gone.
  mCodeBreakpoints = std::move(kept);
  if (!from.empty()) emit CodeBreakpointsMoved(from, to);
}

void TFormEditorMain::DropDeletedLines(long ParaPosition, long ParaLength) {
  // A line goes when the deletion takes its text and one of its line ends, or the
  // whole text; its breakpoint goes with it, as the player would expect, and its
  // instruction no longer has a line to be clicked.
  QsciScintilla& pane = *mSynEditMain;
  const long end = ParaPosition + ParaLength;
  // Needed for a text without line ends: deleting all 8 characters of "mov 0, 1" takes no line
  // end, so the test below would keep the line.
  const bool everything = ParaPosition == 0 && end >= pane.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // In "ab\ncd\nef" the line "cd" starts at 3 and ends at 5. Deleting 3 to 6 takes it with its own
  // line end, and deleting 2 to 5 with the one before it: both count as gone. Deleting 3 to 5 only
  // empties the line, and its marks stay.
  const auto gone = [&](int ParaLine) {
    if (ParaLine < 0) return false;
    if (everything) return true;
    const long start = pane.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, ParaLine);
    const long lineEnd = pane.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, ParaLine);
    return (ParaPosition <= start && lineEnd < end) || (ParaPosition < start && lineEnd <= end);
  };
  for (int& handle : mInstructionMarks)
    if (handle >= 0 && gone(pane.markerLine(handle))) {
      pane.markerDeleteHandle(handle);
      // The entry stays in the list as -1; erasing it would shift the offsets of all later
      // instructions.
      handle = -1;
    }
  std::vector<int> from, to;
  std::vector<TCodeBreakpoint> kept;
  for (const TCodeBreakpoint& bp : mCodeBreakpoints) {
    if (bp.mHandle >= 0 && gone(pane.markerLine(bp.mHandle))) {
      pane.markerDeleteHandle(bp.mHandle);
      from.push_back(bp.mOffset);
      to.push_back(-1);
      continue;
    }
    kept.push_back(bp);
  }
  mCodeBreakpoints = std::move(kept);
  // This goes out while Scintilla is still about to delete, so a receiver must not change the text
  // of the pane from here.
  if (!from.empty()) emit CodeBreakpointsMoved(from, to);
}

// Shows the caret counted from 1, in characters rather than bytes. With "ab" and "cde" as lines
// and the caret after the "c", Y is 2, X is 2 and the offset is 2 + 2 = 4. Virtual space past the
// line's end adds to X and to the offset.
void TFormEditorMain::DisplayCarretPositionText() {
  QsciScintilla* pane = mSynEditMain;
  const long caret = pane->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long caretLine = pane->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret);
  const long lineStart = pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, caretLine);
  const long virtualSpace = pane->SendScintilla(
      QsciScintillaBase::SCI_GETSELECTIONNCARETVIRTUALSPACE,
      pane->SendScintilla(QsciScintillaBase::SCI_GETMAINSELECTION));
  const long x =
      pane->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, lineStart, caret) + virtualSpace + 1;
  const long y = caretLine + 1;
  // Characters of the lines before the caret's, line breaks not counted.
  const long linesBefore =
      std::min(y, static_cast<long>(pane->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT))) - 1;
  long offset = x;
  // Adds up all the lines before the caret's on each update, so the cost grows with how far down
  // the caret is.
  for (long line = 0; line < linesBefore; ++line)
    offset += pane->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS,
                                  pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line),
                                  pane->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line));
  mStatusField[0]->setText(QStringLiteral("Y: ") + QString::number(y));
  mStatusField[1]->setText(QStringLiteral("X: ") + QString::number(x));
  mStatusField[2]->setText(QStringLiteral("Offset: ") + QString::number(offset));
}

void TFormEditorMain::showEvent(QShowEvent* ParaEvent) {
  QMainWindow::showEvent(ParaEvent);
  mSynEditMain->setFocus();
}

void TFormEditorMain::closeEvent(QCloseEvent* ParaEvent) {
  // Closing only hides the window: it lives as long as its warrior entry.
  ParaEvent->accept();
}

// Handles the tooltip events of the source pane's viewport and returns true for them, so they go
// no further; all others go to the base class.
bool TFormEditorMain::eventFilter(QObject* ParaWatched, QEvent* ParaEvent) {
  if (ParaWatched != mSynEditMain->viewport() || ParaEvent->type() != QEvent::ToolTip)
    return QMainWindow::eventFilter(ParaWatched, ParaEvent);
  // The messages of the line under the pointer, over its text or its margin.
  const auto* help = static_cast<QHelpEvent*>(ParaEvent);
  // A negative x is raised to 0, since the cast to unsigned would turn it into a huge value.
  const long position = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                    static_cast<unsigned long>(std::max(help->pos().x(), 0)),
                                                    static_cast<long>(help->pos().y()));
  const int line = static_cast<int>(
      mSynEditMain->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
  // The position found is the nearest one, so below the last line it is still on that line.
  // Comparing y with the line's own height rules that out: with a top of 40 and a height of 16, y
  // from 40 to 55 counts and 56 does not.
  const long top = mSynEditMain->SendScintilla(
      QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
      mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
  const long height = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line);
  QString text = (help->pos().y() >= top && help->pos().y() < top + height)
                     ? DiagnosticTextAtLine(line)
                     : QString();
  // Over the breakpoints' margin, what a click there does.
  const int marginStart = mSynEditMain->marginWidth(MarginLineNumbers) + mSynEditMain->marginWidth(MarginDiagnostics);
  // With line numbers 30 pixels wide and diagnostics 16, the breakpoint margin covers x from 46 to
  // 61. The hint is added below any diagnostics of the line.
  if (help->pos().x() >= marginStart && help->pos().x() < marginStart + mSynEditMain->marginWidth(MarginBreakpoints)) {
    const QString click = QStringLiteral("Click to break when this line's instruction is executed, or to remove its breakpoint");
    text = text.isEmpty() ? click : text + QLatin1Char('\n') + click;
  }
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, mSynEditMain->viewport());
  return true;
}

}  // namespace halvorn
