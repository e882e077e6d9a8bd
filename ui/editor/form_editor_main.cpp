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

constexpr int MarginLineNumbers = 0;
constexpr int MarginDiagnostics = 1;
constexpr int MarkerError = 0;
constexpr int MarkerWarning = 1;

constexpr int ClientWidth = 985;
constexpr int ClientHeight = 820;
constexpr int MessagePaneHeight = 124;
constexpr int TabAreaWidth = 377;

}  // namespace

const char* const TFormEditorMain::CompileFailureMessage =
    "Some kind of problem occured, you'll have to figure it out for now...\r\n"
    "Maybe PMARSW95.EXE missing ?\r\n"
    "Maybe files in use ?\r\n"
    "Good luck with figuring it out ! ;) :)...\r\n";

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

  setMarginType(MarginLineNumbers, NumberMargin);
  setMarginLineNumbers(MarginLineNumbers, true);
  setMarginsFont(EditorFont(11));
  setMarginsForegroundColor(Qt::gray);
  setMarginsBackgroundColor(palette().color(QPalette::Window));
  setMarginWidth(MarginDiagnostics, 0);
  setMarginWidth(2, 0);
  connect(this, &QsciScintilla::linesChanged, this, &TEditorPane::UpdateGutterWidth);
  UpdateGutterWidth();
}

void TEditorPane::UpdateGutterWidth() {
  int digits = 1;
  for (int count = std::max(lines(), 1); count >= 10; count /= 10) ++digits;
  digits = std::max(digits, 2);
  // The digits plus 10 pixels right of them (and a few on the left).
  const QFontMetrics metrics(EditorFont(11));
  setMarginWidth(MarginLineNumbers, metrics.horizontalAdvance(QString(digits, QLatin1Char('9'))) + 14);
}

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
  resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFormEditorMain::~TFormEditorMain() { mBackgroundCompile->Stop(); }

bool TFormEditorMain::Compiling() const { return mBackgroundCompile->Busy(); }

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
  mSynEditMain->viewport()->installEventFilter(this);
  mSynEditMain->viewport()->setMouseTracking(true);
  connect(mSynEditMain, &QsciScintilla::cursorPositionChanged, this,
          &TFormEditorMain::DisplayCarretPositionText);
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
  mSplitterRight->setStretchFactor(0, 1);
  mSplitterRight->setStretchFactor(1, 0);
  mSplitterRight->setSizes({ClientWidth - TabAreaWidth - 6, TabAreaWidth});

  mSynEditMessage = new TEditorPane;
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
  return WithRedcodeSuffix(dialog.selectedFiles().constFirst());
}

QString TFormEditorMain::WithRedcodeSuffix(const QString& ParaPath) {
  return QFileInfo(ParaPath).suffix().isEmpty() ? ParaPath + QStringLiteral(".red") : ParaPath;
}

void TFormEditorMain::LoadFromFile(const QString& ParaPath) {
  const TLoadedText loaded = LoadTextFile(ParaPath);
  mSynEditMain->markerDeleteAll();
  mDiagnostics.clear();
  mSynEditMain->setText(loaded.mText);
  mTextEncoding = loaded.mEncoding;
  mLineEnd = loaded.mLineEnd;
  mFinalLineEnd = loaded.mText.isEmpty() || loaded.mText.endsWith(QLatin1Char('\n'));
  mCurrentFileName = ParaPath;
}

void TFormEditorMain::SaveToFile(const QString& ParaPath) {
  QString text = mSynEditMain->text();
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
  notice->open();
}

void TFormEditorMain::Compile1Click() {
  if (Compiling()) return;
  StartCompile();
}

void TFormEditorMain::StartCompile() {
  // The assembler runs on a thread of its own, so that the window answers
  // while it works and the player can cancel it.
  if (!Compiling()) {
    // The last compile's messages no longer describe the text being compiled;
    // they come back if the compile cannot be done at all.
    mMessagesBeforeCompile = mSynEditMessage->text();
    mSynEditMessage->setText(QStringLiteral("Compiling..."));
  }
  SetCompiling(true);
  mBackgroundCompile->Start(mSynEditMain->text().toStdString());
}

void TFormEditorMain::CancelCompile() { mBackgroundCompile->Cancel(); }

void TFormEditorMain::FinishCompile(int ParaOutcome, const TScriptRun& ParaRun) {
  SetCompiling(false);
  mLastCompileAssembled = false;
  try {
    switch (ParaOutcome) {
      case TBackgroundCompile::co_ran:
        if (mRedcodeCompiler->EndCompile(ParaRun)) {
          mLastCompileAssembled = mRedcodeCompiler->Assembled();
          ShowCompileResult();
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
        if (const std::exception_ptr error = mBackgroundCompile->BeginError()) std::rethrow_exception(error);
        ShowCompileFailure();
        break;
    }
  } catch (...) {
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

void TFormEditorMain::MarkDiagnostics() {
  mSynEditMain->markerDeleteAll();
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

QString TFormEditorMain::DiagnosticTextAtLine(int ParaLine) const {
  QStringList messages;
  for (const TMarkedDiagnostic& diagnostic : mDiagnostics)
    if (mSynEditMain->markerLine(diagnostic.mHandle) == ParaLine) messages << diagnostic.mMessage;
  return messages.join(QLatin1Char('\n'));
}

bool TFormEditorMain::GoToDiagnosticOfMessageLine(int ParaMessageLine) {
  const std::optional<TAssemblerDiagnostic> diagnostic = ParseAssemblerDiagnostic(
      mSynEditMessage->text(ParaMessageLine), mDiagnosticSource);
  if (!diagnostic) return false;
  const int line = std::min(diagnostic->mLine - 1, std::max(mSynEditMain->lines() - 1, 0));
  // The column counts characters; stop at the end of the line.
  const long lineStart = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const long lineEnd = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
  long position = lineStart;
  for (int column = 1; column < diagnostic->mColumn && position < lineEnd; ++column)
    position = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, position);
  mSynEditMain->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, std::min(position, lineEnd));
  mSynEditMain->setFocus();
  return true;
}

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

bool TFormEditorMain::eventFilter(QObject* ParaWatched, QEvent* ParaEvent) {
  if (ParaWatched != mSynEditMain->viewport() || ParaEvent->type() != QEvent::ToolTip)
    return QMainWindow::eventFilter(ParaWatched, ParaEvent);
  // The messages of the line under the pointer, over its text or its margin.
  const auto* help = static_cast<QHelpEvent*>(ParaEvent);
  const long position = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                    static_cast<unsigned long>(std::max(help->pos().x(), 0)),
                                                    static_cast<long>(help->pos().y()));
  const int line = static_cast<int>(
      mSynEditMain->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
  const long top = mSynEditMain->SendScintilla(
      QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
      mSynEditMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
  const long height = mSynEditMain->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line);
  const QString text = (help->pos().y() >= top && help->pos().y() < top + height)
                           ? DiagnosticTextAtLine(line)
                           : QString();
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, mSynEditMain->viewport());
  return true;
}

}  // namespace halvorn
