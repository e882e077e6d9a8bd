#include "ui/editor/form_editor_main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <random>

#include "authoring/file_error.h"
#include "authoring/gui_warrior.h"
#include "authoring/warrior_listing.h"
#include "tests/ui/gated_assembler.h"
#include "tests/ui/qt_application.h"

namespace halvorn {
namespace {

QStringList ActionTexts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts << action->text();
  return texts;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Compile as the player does (the assembler runs in the background) and wait
// until the result is shown.
void CompileAndWaitForIt(TFormEditorMain& form) {
  QSignalSpy finished(&form, &TFormEditorMain::CompileFinished);
  form.Compile1Click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000)) << "no result";
}

// A stand-in assembler that never ends by itself.
QString EndlessAssembler(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("endless"));
  WriteBytes(path, "#!/bin/sh\nexec sleep 100000\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

TEST(FormEditorMain, CaptionMenusPanesAndStatusLine) {
  TFormEditorMain form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Halvorn (Editing warrior 0: unknown)"));
  const QList<QAction*> menus = form.menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
  EXPECT_EQ(ActionTexts(menus[0]->menu()->actions()),
            (QStringList{QStringLiteral("Load"), QStringLiteral("Compile"), QStringLiteral("Save"),
                         QStringLiteral("Save As...")}));
  EXPECT_EQ(form.PageControl()->count(), 2);
  EXPECT_EQ(form.PageControl()->tabText(0), QStringLiteral("Text"));
  EXPECT_EQ(form.PageControl()->tabText(1), QStringLiteral("Binary"));
  EXPECT_EQ(form.PageControl()->currentIndex(), 0);
  const int widths[4] = {100, 100, 130, 50};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.StatusField(i)->width(), widths[i]);
  EXPECT_EQ(form.StatusField(3)->text(), QString());
  EXPECT_EQ(form.SynEditMain()->tabWidth(), 4);
  EXPECT_TRUE(form.SynEditMain()->autoIndent());
  // Indents are spaces, so that a file reads the same in any editor.
  EXPECT_FALSE(form.SynEditMain()->indentationsUseTabs());

  // The source pane's context menu offers the same three commands.
  QWidget* shownMenu = nullptr;
  QTimer::singleShot(0, [&] {
    shownMenu = QApplication::activePopupWidget();
    if (shownMenu != nullptr) shownMenu->close();
  });
  QContextMenuEvent contextMenu(QContextMenuEvent::Mouse, QPoint(20, 20),
                                form.SynEditMain()->viewport()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(form.SynEditMain()->viewport(), &contextMenu);
  EXPECT_EQ(shownMenu, form.PopupMenu1());
  EXPECT_EQ(ActionTexts(form.PopupMenu1()->actions()), ActionTexts(menus[0]->menu()->actions()));

  form.SetEditorCaption("Halvorn, Editing warrior 1: Imp");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Halvorn, Editing warrior 1: Imp"));
}

TEST(FormEditorMain, StatusLineShowsCaretLineColumnAndOffset) {
  TFormEditorMain form;
  TEditorPane* pane = form.SynEditMain();
  pane->setText(QStringLiteral("0123456789\n\nab\tc\n"));
  struct Case { int line, index, virtualSpace; const char *y, *x, *offset; };
  const Case cases[] = {
      {0, 0, 0, "Y: 1", "X: 1", "Offset: 1"},
      {2, 1, 0, "Y: 3", "X: 2", "Offset: 12"},
      // A tab counts as one character.
      {2, 4, 0, "Y: 3", "X: 5", "Offset: 15"},
      // Beyond the end of a line the position keeps counting.
      {1, 0, 3, "Y: 2", "X: 4", "Offset: 14"},
      {3, 0, 0, "Y: 4", "X: 1", "Offset: 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    pane->setCursorPosition(c.line, c.index);
    const long caret = pane->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    pane->SendScintilla(QsciScintillaBase::SCI_SETSELECTION, caret, caret);
    pane->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0UL, c.virtualSpace);
    pane->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, c.virtualSpace);
    form.DisplayCarretPositionText();
    EXPECT_EQ(form.StatusField(0)->text(), QString::fromLatin1(c.y));
    EXPECT_EQ(form.StatusField(1)->text(), QString::fromLatin1(c.x));
    EXPECT_EQ(form.StatusField(2)->text(), QString::fromLatin1(c.offset));
  }
}

TEST(FormEditorMain, LoadAndSaveKeepTheEncodingOfTheFile) {
  QTemporaryDir dir;
  const QByteArray images[] = {
      QByteArray("mov 0, 1\r\n; J\xF6rg\r\n"),
      QByteArray("\xEF\xBB\xBFmov 0, 1\r\n; J\xC3\xB6rg\r\n"),
      QByteArray("\xFF\xFEm\0o\0v\0\r\0\n\0\xF6\0", 14),
      QByteArray("\xFE\xFF\0m\0o\0v\0\r\0\n\0\xF6", 14),
  };
  for (const QByteArray& image : images) {
    TFormEditorMain form;
    const QString source = dir.filePath(QStringLiteral("source.red"));
    WriteBytes(source, image);
    form.LoadFromFile(source);
    EXPECT_TRUE(form.SynEditMain()->text().contains(QChar(0xF6)));
    EXPECT_EQ(form.CurrentFileName(), source);
    const QString copy = dir.filePath(QStringLiteral("copy.red"));
    form.SaveToFile(copy);
    EXPECT_EQ(ReadBytes(copy), image);
    EXPECT_EQ(form.CurrentFileName(), copy);
  }
  // Text typed into a fresh window is saved in this system's form: UTF-8,
  // LF line ends, a final line end.
  TFormEditorMain form;
  form.SynEditMain()->setText(QString::fromUtf8("a\n\xC3\xA9"));
  const QString typed = dir.filePath(QStringLiteral("typed.red"));
  form.SaveToFile(typed);
  EXPECT_EQ(ReadBytes(typed), QByteArray("a\n\xC3\xA9\n"));
  EXPECT_THROW(form.LoadFromFile(dir.filePath(QStringLiteral("missing.red"))), TFileError);
  EXPECT_EQ(form.SynEditMain()->text(), QString::fromUtf8("a\n\xC3\xA9"));
}

// Characters beyond Latin-1 typed into a Latin-1 file (or a new text) are
// never lost: the file becomes UTF-8, and the player is told once.
TEST(FormEditorMain, TextBeyondLatin1IsSavedAsUtf8AndThePlayerToldOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("source.red"));
  WriteBytes(path, QByteArray("; J\xF6rg\r\n"));
  TFormEditorMain form;
  form.LoadFromFile(path);
  ASSERT_EQ(form.TextEncoding(), te_latin1);
  form.SaveToFile(path);
  EXPECT_EQ(form.findChildren<QMessageBox*>(QStringLiteral("SavedAsUtf8Notice")).size(), 0);
  EXPECT_EQ(ReadBytes(path), QByteArray("; J\xF6rg\r\n"));

  form.SynEditMain()->setText(QStringLiteral("; J\u00F6rg \u0141ukasz \u20AC\n"));
  form.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), QByteArray("; J\xC3\xB6rg \xC5\x81ukasz \xE2\x82\xAC\r\n"));
  EXPECT_EQ(form.TextEncoding(), te_utf8_unmarked);
  const QList<QMessageBox*> notices = form.findChildren<QMessageBox*>(QStringLiteral("SavedAsUtf8Notice"));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices.first()->text().contains(QStringLiteral("UTF-8"))) << notices.first()->text().toStdString();
  notices.first()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  form.SaveToFile(path);
  EXPECT_EQ(form.findChildren<QMessageBox*>(QStringLiteral("SavedAsUtf8Notice")).size(), 0);
  // Loaded again, it reads as it was typed.
  TFormEditorMain again;
  again.LoadFromFile(path);
  EXPECT_EQ(again.SynEditMain()->text(), QStringLiteral("; J\u00F6rg \u0141ukasz \u20AC\n"));
  EXPECT_EQ(again.TextEncoding(), te_utf8_unmarked);

  // A new text is UTF-8 from the start: nothing to tell.
  TFormEditorMain fresh;
  fresh.SynEditMain()->setText(QStringLiteral("; \u20AC\n"));
  fresh.SaveToFile(dir.filePath(QStringLiteral("new.red")));
  EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("new.red"))), QByteArray("; \xE2\x82\xAC\n"));
  EXPECT_EQ(fresh.findChildren<QMessageBox*>(QStringLiteral("SavedAsUtf8Notice")).size(), 0);
}

// A file keeps the line ends and the final line end it was loaded with; a new
// text gets LF and a final line end; auto-indent writes spaces.
TEST(FormEditorMain, LineEndsAreKeptAsLoadedAndNewTextTakesLf) {
  QTemporaryDir dir;
  struct TCase {
    const char* mWhat;
    QByteArray mImage;  // empty: a new text
    QString mTyped;     // replaces the text before saving; empty: the text as loaded
    QByteArray mSaved;
  };
  const TCase cases[] = {
      {"CR LF", QByteArray("mov 0, 1\r\ndat 0\r\n"), QStringLiteral("mov 0, 1\njmp 0\n"), QByteArray("mov 0, 1\r\njmp 0\r\n")},
      {"CR", QByteArray("mov 0, 1\rdat 0\r"), {}, QByteArray("mov 0, 1\rdat 0\r")},
      {"LF without a final one", QByteArray("mov 0, 1\ndat 0"), {}, QByteArray("mov 0, 1\ndat 0")},
      {"new", QByteArray(), QStringLiteral("mov 0, 1\ndat 0"), QByteArray("mov 0, 1\ndat 0\n")},
  };
  for (const TCase& c : cases) {
    TFormEditorMain form;
    if (!c.mImage.isEmpty()) {
      const QString source = dir.filePath(QStringLiteral("source.red"));
      WriteBytes(source, c.mImage);
      form.LoadFromFile(source);
    }
    if (!c.mTyped.isEmpty()) form.SynEditMain()->setText(c.mTyped);
    const QString copy = dir.filePath(QStringLiteral("copy.red"));
    form.SaveToFile(copy);
    EXPECT_EQ(ReadBytes(copy), c.mSaved) << c.mWhat;
  }
  TFormEditorMain form;
  form.show();
  form.SynEditMain()->setFocus();
  QTest::keyClicks(form.SynEditMain(), QStringLiteral("    mov 0, 1"));
  QTest::keyClick(form.SynEditMain(), Qt::Key_Return);
  QTest::keyClicks(form.SynEditMain(), QStringLiteral("dat 0"));
  EXPECT_EQ(form.SynEditMain()->text(), QStringLiteral("    mov 0, 1\n    dat 0"));
  form.hide();
}

// Ctrl+S saves to the warrior's own file without asking; "Save As..." asks,
// and a name without an extension gets ".red".
TEST(FormEditorMain, SaveGoesToTheOwnFileAndSaveAsAsks) {
  QTemporaryDir dir;
  const QString own = dir.filePath(QStringLiteral("own.red"));
  WriteBytes(own, "mov 0, 1\n");
  TFormEditorMain form;
  QStringList asked;
  QString answer;
  form.SetSaveAsQuestion([&](const QString& ParaCurrent) {
    asked << ParaCurrent;
    return answer;
  });
  QAction* save = nullptr;
  QAction* saveAs = nullptr;
  for (QAction* action : form.findChildren<QAction*>()) {
    if (action->text() == QLatin1String("Save")) save = action;
    if (action->text() == QLatin1String("Save As...")) saveAs = action;
  }
  ASSERT_NE(save, nullptr);
  ASSERT_NE(saveAs, nullptr);
  EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(saveAs->shortcut(), QKeySequence(QKeySequence::SaveAs));

  // A new warrior has no file yet: Save asks; no answer saves nothing.
  form.SynEditMain()->setText(QStringLiteral("dat 0"));
  save->trigger();
  EXPECT_EQ(asked, QStringList{QString()});
  EXPECT_TRUE(form.CurrentFileName().isEmpty());

  form.LoadFromFile(own);
  form.SynEditMain()->setText(QStringLiteral("jmp 0\n"));
  save->trigger();
  EXPECT_EQ(asked.size(), 1);  // not asked again
  EXPECT_EQ(ReadBytes(own), QByteArray("jmp 0\n"));

  answer = dir.filePath(QStringLiteral("other.red"));
  saveAs->trigger();
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(asked.back(), own);
  EXPECT_EQ(ReadBytes(answer), QByteArray("jmp 0\n"));
  EXPECT_EQ(form.CurrentFileName(), answer);

  struct TSuffix {
    const char* mName;
    const char* mSaved;
  };
  for (const TSuffix& c : {TSuffix{"imp", "imp.red"}, TSuffix{"imp.red", "imp.red"}, TSuffix{"imp.txt", "imp.txt"},
                           TSuffix{"dir.d/imp", "dir.d/imp.red"}})
    EXPECT_EQ(TFormEditorMain::WithRedcodeSuffix(QString::fromLatin1(c.mName)), QString::fromLatin1(c.mSaved)) << c.mName;
}

TEST(FormEditorMain, ClosingOnlyHides) {
  TFormEditorMain form;
  form.ShowEditor();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  form.show();
  EXPECT_TRUE(form.isVisible());
}

TEST(FormEditorMain, FailedCompileShowsTheFourLinesAndChangesNothing) {
  QTemporaryDir dir;
  // An assembler whose binary output ends early.
  const QString assembler = dir.filePath(QStringLiteral("short-binary"));
  WriteBytes(assembler, "#!/bin/sh\nprintf 'xyz' > \"$5\"\n");
  QFile::setPermissions(assembler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TFormEditorMain form;
  form.RedcodeCompiler().SetAssemblerPath(assembler.toStdString());
  form.SynEditMessage()->setText(QStringLiteral("earlier messages"));
  QString shown;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  answer.start();
  CompileAndWaitForIt(form);
  answer.stop();
  EXPECT_EQ(shown + QStringLiteral("\n"),
            QString::fromLatin1(TFormEditorMain::CompileFailureMessage).remove(QLatin1Char('\r')));
  EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("earlier messages"));
  EXPECT_EQ(QString::fromLatin1(TFormEditorMain::CompileFailureMessage),
            QStringLiteral("Some kind of problem occured, you'll have to figure it out for now...\r\n"
                           "Maybe PMARSW95.EXE missing ?\r\nMaybe files in use ?\r\n"
                           "Good luck with figuring it out ! ;) :)...\r\n"));
}

// The assembler runs in the background: the window answers, shows that it
// compiles, and the player can stop it; one that runs too long is stopped.
TEST(FormEditorMain, CompilingCanBeCancelledAndEndsAtTheTimeLimit) {
  QTemporaryDir dir;
  TFormEditorMain form;
  form.RedcodeCompiler().SetAssemblerPath(EndlessAssembler(dir).toStdString());
  form.show();
  QSignalSpy finished(&form, &TFormEditorMain::CompileFinished);
  form.Compile1Click();
  ASSERT_TRUE(form.Compiling());
  EXPECT_TRUE(form.CompilingLabel()->isVisible());
  EXPECT_TRUE(form.CancelCompileButton()->isVisible());
  EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("Compiling..."));
  // The player keeps typing.
  form.SynEditMain()->setFocus();
  QTest::keyClicks(form.SynEditMain(), QStringLiteral("mov"));
  EXPECT_EQ(form.SynEditMain()->text(), QStringLiteral("mov"));
  form.Compile1Click();  // one at a time
  QTest::mouseClick(form.CancelCompileButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(form.Compiling());
  EXPECT_FALSE(form.CompilingLabel()->isVisible());
  EXPECT_FALSE(form.CancelCompileButton()->isVisible());
  EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("Compiling was cancelled.\n"));

  form.RedcodeCompiler().SetTimeLimit(std::chrono::milliseconds(300));
  CompileAndWaitForIt(form);
  EXPECT_TRUE(form.SynEditMessage()->text().startsWith(QStringLiteral("The source was too expensive to assemble")))
      << form.SynEditMessage()->text().toStdString();
  EXPECT_FALSE(form.RedcodeCompiler().Assembled());
  form.hide();
}

#ifdef HALVORN_PMARSW95
// The marks of errors and warnings (the editor keeps others for its breakpoints).
constexpr unsigned DiagnosticMarks = 0x3u;

class FormEditorCompileTest : public ::testing::Test {
 protected:
  void SetUp() override { form.RedcodeCompiler().SetAssemblerPath(HALVORN_PMARSW95); }
  TFormEditorMain form;
};

TEST_F(FormEditorCompileTest, CompileListsTheWarriorAndMarksFaultyLines) {
  form.SynEditMain()->setText(QStringLiteral(
      ";redcode-94\n;name Imp\n;author A. K. Dewdney\n;assert 1\nstart mov.i 0, 1\nend start\n"));
  CompileAndWaitForIt(form);
  const QString listing = QStringLiteral(
      "Size: 1\r\nName: Imp\r\nAuthor: A. K. Dewdney\r\nVersion: N.A.\r\nDate: N.A.\r\n"
      "InstructionStart: 0\r\nMOV( 1).I ( 6) $( 1)     0, $( 1)     1\r\nEND\r\n");
  EXPECT_EQ(form.SynEditAssemblyBinary()->text(), listing);
  EXPECT_TRUE(form.SynEditAssemblyText()->text().contains(QStringLiteral("MOV.I")));
  // Without a file of its own the warrior goes by its name.
  EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("Compiled Imp: 1 instruction, start at 0."));
  for (int line = 0; line < form.SynEditMain()->lines(); ++line)
    EXPECT_EQ(form.SynEditMain()->markersAtLine(line) & DiagnosticMarks, 0u);

  // A faulty source: the messages appear, the faulty line is marked, and the
  // previously assembled warrior is listed again.
  form.SynEditMain()->setText(QStringLiteral(
      ";redcode-94\n;name Broken\n;assert 1\nmov 0, 1\n\tbogus 1, 2\ndat 0, 0\n"));
  CompileAndWaitForIt(form);
  const QString messages = form.SynEditMessage()->text();
  EXPECT_TRUE(messages.startsWith(QStringLiteral("Imp:5:2: error:"))) << messages.toStdString();
  EXPECT_FALSE(messages.contains(QStringLiteral("Compiled"))) << messages.toStdString();
  EXPECT_EQ(form.SynEditAssemblyBinary()->text(), listing);
  EXPECT_EQ(form.RedcodeCompiler().Warrior().Name(), "Imp");
  EXPECT_NE(form.SynEditMain()->markersAtLine(4) & DiagnosticMarks, 0u);
  EXPECT_EQ(form.SynEditMain()->markersAtLine(3) & DiagnosticMarks, 0u);
  EXPECT_TRUE(form.DiagnosticTextAtLine(4).startsWith(QStringLiteral("error: ")));
  EXPECT_TRUE(form.DiagnosticTextAtLine(3).isEmpty());

  // The marker and its message move with the line.
  form.SynEditMain()->insertAt(QStringLiteral("; inserted\n"), 0, 0);
  EXPECT_TRUE(form.DiagnosticTextAtLine(4).isEmpty());
  EXPECT_FALSE(form.DiagnosticTextAtLine(5).isEmpty());

  // Resting the pointer on the marked line shows its message.
  form.resize(985, 820);
  form.show();
  QWidget* viewport = form.SynEditMain()->viewport();
  const long lineStart = form.SynEditMain()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 5);
  const int y = static_cast<int>(form.SynEditMain()->SendScintilla(
                    QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, lineStart)) + 2;
  QHelpEvent help(QEvent::ToolTip, QPoint(5, y), viewport->mapToGlobal(QPoint(5, y)));
  QApplication::sendEvent(viewport, &help);
  EXPECT_EQ(QToolTip::text(), form.DiagnosticTextAtLine(5));

  // A double click on the message moves the caret to the faulty place.
  form.SynEditMain()->setCursorPosition(0, 0);
  int messageLine = -1;
  for (int line = 0; line < form.SynEditMessage()->lines(); ++line)
    if (form.SynEditMessage()->text(line).contains(QStringLiteral("error:"))) messageLine = line;
  ASSERT_GE(messageLine, 0);
  emit form.SynEditMessage()->SCN_DOUBLECLICK(0, messageLine, 0);
  int line = 0, index = 0;
  form.SynEditMain()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 4);  // the message names line 5; the text moved since
  EXPECT_EQ(index, 1);
  form.hide();
}

// The messages name the player's file, never the private work file, and still
// lead to the faulty place.
TEST_F(FormEditorCompileTest, MessagesNameThePlayersFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("my: warrior.red"));
  WriteBytes(path, ";redcode-94\n;assert 1\nmov 0, 1\n\tbogus 1, 2\n");
  form.LoadFromFile(path);
  CompileAndWaitForIt(form);
  const QString work = QString::fromStdString(form.RedcodeCompiler().InputFilename());
  QString messages = form.SynEditMessage()->text();
  EXPECT_TRUE(messages.startsWith(path + QStringLiteral(":4:2: error: "))) << messages.toStdString();
  EXPECT_FALSE(messages.contains(work)) << messages.toStdString();
  EXPECT_TRUE(form.DiagnosticTextAtLine(3).startsWith(QStringLiteral("error: ")));
  ASSERT_TRUE(form.GoToDiagnosticOfMessageLine(0));
  int line = 0, index = 0;
  form.SynEditMain()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(index, 1);

  // A compile that succeeds says so, with the size and the start.
  form.SynEditMain()->setText(QStringLiteral(";redcode-94\n;assert 1\ndat 0, 0\nstart mov 0, 1\nend start\n"));
  CompileAndWaitForIt(form);
  messages = form.SynEditMessage()->text();
  EXPECT_TRUE(messages.endsWith(QStringLiteral("Compiled ") + path + QStringLiteral(": 2 instructions, start at 1.")))
      << messages.toStdString();
  EXPECT_FALSE(messages.contains(work)) << messages.toStdString();
}

// A newer request (the main window's, when the battle settings change) gives up
// a compile running in the background: its result never replaces the newer one.
TEST_F(FormEditorCompileTest, StartCompileGivesUpABackgroundCompile) {
  QTemporaryDir dir;
  form.RedcodeCompiler().SetAssemblerPath(EndlessAssembler(dir).toStdString());
  form.Compile1Click();
  ASSERT_TRUE(form.Compiling());
  form.RedcodeCompiler().SetAssemblerPath(HALVORN_PMARSW95);
  form.SynEditMain()->setText(QStringLiteral(";redcode-94\n;name Imp\n;assert 1\nmov.i 0, 1\n"));
  QSignalSpy finished(&form, &TFormEditorMain::CompileFinished);
  form.StartCompile();
  EXPECT_TRUE(form.Compiling());
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(form.Compiling());
  EXPECT_TRUE(form.LastCompileAssembled());
  EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("Compiled Imp: 1 instruction, start at 0."));
  EXPECT_EQ(form.RedcodeCompiler().Warrior().Name(), "Imp");
}

TEST_F(FormEditorCompileTest, EmptySourceStillRunsTheAssembler) {
  CompileAndWaitForIt(form);
  EXPECT_EQ(form.SynEditAssemblyBinary()->text(), QString::fromStdString(BuildWarriorListing(TRedcodeWarrior())));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(form.RedcodeCompiler().InputFilename())));
}

// A compile whose work files cannot be written never begins: the window ends it at
// once and shows the earlier messages again. A file that cannot be created is an
// error of its own, passed on (to the application's error report); a file cut short
// only makes the bridge say no, and the failure box says so. Either way the work
// folder's turn is given back and the next compile runs.
TEST_F(FormEditorCompileTest, ACompileThatCannotBeginEndsAtOnce) {
  const QString input = QString::fromStdString(form.RedcodeCompiler().InputFilename());
  struct TClearInput {
    QString mPath;
    void operator()() const {
      QDir().rmdir(mPath);
      QFile::remove(mPath);
    }
    ~TClearInput() { (*this)(); }
  } clearInput{input};
  const struct {
    const char* mName;
    bool mFolder;  // otherwise a link to a device that is always full
    bool mThrows;
  } cases[] = {{"a folder in the input file's place", true, true},
               {"an input file that cannot be written whole", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    clearInput();
    if (c.mFolder)
      ASSERT_TRUE(QDir().mkdir(input));
    else
      ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), input));
    form.SynEditMain()->setText(QStringLiteral(";name Imp\n;assert 1\nmov 0, 1\n"));
    form.SynEditMessage()->setText(QStringLiteral("earlier messages"));
    QString shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    answer.start();
    QSignalSpy finished(&form, &TFormEditorMain::CompileFinished);
    std::string thrown;
    try {
      form.Compile1Click();
    } catch (const TFileError& error) {
      thrown = error.what();
    }
    answer.stop();
    clearInput();
    if (c.mThrows)
      EXPECT_NE(thrown.find(input.toStdString()), std::string::npos) << thrown;
    else
      EXPECT_EQ(thrown, "");
    EXPECT_EQ(shown.isEmpty(), c.mThrows) << shown.toStdString();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(form.Compiling());
    EXPECT_FALSE(form.LastCompileAssembled());
    EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("earlier messages"));

    CompileAndWaitForIt(form);
    EXPECT_TRUE(form.LastCompileAssembled());
    EXPECT_EQ(form.SynEditMessage()->text(), QStringLiteral("Compiled Imp: 1 instruction, start at 0."));
  }
}

// The windows' bridges share one work folder: a compile asked for while another
// runs waits for its turn, and each window gets its own source's result. One
// still waiting is cancelled at once, the others untouched.
TEST(FormEditorTurns, CompilesOfTwoWindowsTakeTurns) {
  test::TGatedAssembler gated(QStringLiteral(HALVORN_PMARSW95));
  TFormEditorMain first;
  TFormEditorMain second;
  TFormEditorMain third;
  for (TFormEditorMain* form : {&first, &second, &third}) form->RedcodeCompiler().SetAssemblerPath(gated.PathString());
  first.SynEditMain()->setText(QStringLiteral(";redcode-94\n;name First\nmov.i 0, 1\n"));
  second.SynEditMain()->setText(QStringLiteral(";redcode-94\n;name Second\ndat 0, 0\ndat 0, 0\n"));
  third.SynEditMain()->setText(QStringLiteral(";redcode-94\n;name Third\njmp 0\n"));
  QSignalSpy firstDone(&first, &TFormEditorMain::CompileFinished);
  QSignalSpy secondDone(&second, &TFormEditorMain::CompileFinished);
  QSignalSpy thirdDone(&third, &TFormEditorMain::CompileFinished);
  first.Compile1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Runs() == 1; }, 60000));
  second.Compile1Click();
  third.Compile1Click();
  EXPECT_TRUE(second.Compiling());
  EXPECT_TRUE(second.CompilingLabel()->isVisibleTo(&second));
  EXPECT_EQ(second.SynEditMessage()->text(), QStringLiteral("Compiling..."));
  third.CancelCompile();
  EXPECT_EQ(thirdDone.count(), 1);
  EXPECT_FALSE(third.Compiling());
  EXPECT_EQ(third.SynEditMessage()->text(), QStringLiteral("Compiling was cancelled.\n"));
  EXPECT_EQ(gated.Runs(), 1);

  gated.Open();
  ASSERT_TRUE(secondDone.count() > 0 || secondDone.wait(60000));
  EXPECT_EQ(firstDone.count(), 1);
  EXPECT_EQ(secondDone.count(), 1);
  EXPECT_EQ(first.RedcodeCompiler().Warrior().Name(), "First");
  EXPECT_EQ(first.RedcodeCompiler().Warrior().Size(), 1);
  EXPECT_EQ(second.RedcodeCompiler().Warrior().Name(), "Second");
  EXPECT_EQ(second.RedcodeCompiler().Warrior().Size(), 2);
  EXPECT_TRUE(first.LastCompileAssembled());
  EXPECT_TRUE(second.LastCompileAssembled());
  EXPECT_FALSE(third.LastCompileAssembled());
  EXPECT_EQ(gated.Runs(), 2);
}

// Writes build/screenshots/editor.png: a sample warrior loaded and compiled.
TEST_F(FormEditorCompileTest, Screenshot) {
  form.LoadFromFile(QStringLiteral(HALVORN_SOURCE_DIR "/samples/switcher.red"));
  CompileAndWaitForIt(form);
  ASSERT_EQ(form.RedcodeCompiler().Warrior().Name(), "Halvorn Switcher");
  form.PageControl()->setCurrentIndex(1);
  form.resize(985, 820);
  form.show();
  form.SynEditMain()->setCursorPosition(10, 4);
  QApplication::processEvents();
  const QString directory = QStringLiteral(HALVORN_BINARY_DIR "/../screenshots");
  ASSERT_TRUE(QDir().mkpath(directory));
  const QString path = directory + QStringLiteral("/editor.png");
  ASSERT_TRUE(form.grab().save(path));
  EXPECT_GT(QFile(path).size(), 0);
  form.hide();
}
#endif

TEST(GUIWarriorManager, EntriesOwnTheirEditorWindows) {
  std::mt19937 generator(3);
  TGUIWarriorManager manager([] { return std::make_unique<TFormEditorMain>(); },
                             [&](int range) { return std::uniform_int_distribution<int>(0, range - 1)(generator); });
  for (int i = 0; i < 3; ++i) manager.Add();
  QPointer<TFormEditorMain> second = dynamic_cast<TFormEditorMain*>(&manager.Warrior(1).Editor());
  TWarriorEditor* third = &manager.Warrior(2).Editor();
  ASSERT_FALSE(second.isNull());
  EXPECT_FALSE(second->isVisible());
  manager.Delete(1);
  EXPECT_TRUE(second.isNull());
  ASSERT_EQ(manager.WarriorCount(), 2);
  EXPECT_EQ(&manager.Warrior(1).Editor(), third);
  EXPECT_EQ(manager.Warrior(1).Editor().RedcodeCompiler().Warrior().Name(), "unknown");
}

}  // namespace
}  // namespace halvorn
