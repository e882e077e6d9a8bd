// The main window's fit on the screen, the panels the player may hide or move
// (View menu), and the Help menu.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/instruction.h"
#include "sound/audio_controls.h"
#include "ui/main/command_line.h"

namespace halvorn {

namespace {

// Said in "About Halvorn". No licence has been chosen for the project yet.
const char* const HalvornLicence = "not yet chosen; until it is, all rights are reserved by the authors.";

// Before the window manager has framed the window: room for a title bar and borders.
constexpr int EstimatedBorder = 8;
// Goes into the top margin alone. The other three sides get EstimatedBorder / 2 = 4 each, so the
// guessed frame is 8 wider and 36 higher than the window's contents.
constexpr int EstimatedTitle = 32;

// The help texts are rich text: a "<" or "&" in a caption, key name or addressing mode would
// otherwise be read as markup.
QString Escaped(const QString& ParaText) { return ParaText.toHtmlEscaped(); }

// What a two-letter modifier moves, from its letters.
QString ModifierMeaning(const QString& ParaName) {
  static const QHash<QChar, QString> field = {
      {QLatin1Char('A'), QStringLiteral("A-value")}, {QLatin1Char('B'), QStringLiteral("B-value")},
      {QLatin1Char('C'), QStringLiteral("opcode")},  {QLatin1Char('M'), QStringLiteral("modifier")},
      {QLatin1Char('Y'), QStringLiteral("A-mode")},  {QLatin1Char('Z'), QStringLiteral("B-mode")}};
  // The first character is dropped, so ".AB" leaves "AB". At least one letter must remain, since
  // the returns below index into it.
  const QString letters = ParaName.mid(1).trimmed();
  if (letters == QLatin1String("F")) return QStringLiteral("A to A and B to B");
  if (letters == QLatin1String("X")) return QStringLiteral("A to B and B to A");
  if (letters == QLatin1String("I")) return QStringLiteral("the whole instruction");
  // One letter is both source and destination: "A" gives "A-value to A-value".
  if (letters.size() == 1) return field.value(letters[0]) + QStringLiteral(" to ") + field.value(letters[0]);
  // The first letter is the source, the second the destination: "AB" gives "A-value to B-value".
  return field.value(letters[0]) + QStringLiteral(" to ") + field.value(letters[1]);
}

}  // namespace

// Moves and, if need be, shrinks a frame so that it lies wholly within the available area; one
// that fits already comes back unchanged, which the callers test for.
QRect TFormMain::FitIntoScreen(const QRect& ParaFrame, const QRect& ParaAvailable) {
  // The size is cut first: std::clamp needs its upper bound not below its lower one, and a frame
  // wider or higher than the screen would break that.
  const QSize size = ParaFrame.size().boundedTo(ParaAvailable.size());
  // QRect::right() is left + width - 1, hence the + 1. With 1920 available from 0, a frame 400
  // wide at 1800 may start at 1920 - 400 = 1520 at most and moves there.
  const int left = std::clamp(ParaFrame.left(), ParaAvailable.left(), ParaAvailable.right() + 1 - size.width());
  const int top = std::clamp(ParaFrame.top(), ParaAvailable.top(), ParaAvailable.bottom() + 1 - size.height());
  return {QPoint(left, top), size};
}

// Works on the frame, borders included, and turns the result back into a contents size at the end.
// A maximized or full-screen window is left to the window manager.
void TFormMain::FitWindowIntoScreen() {
  if (isMaximized() || isFullScreen()) return;
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame's borders as the window manager drew them, else as they are likely to be.
  QMargins border(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                  frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  // Until the window is shown and framed, the differences above say nothing about the real
  // borders, so the estimate stands in for them.
  if (!isVisible() || border.isNull())
    border = QMargins(EstimatedBorder / 2, EstimatedTitle, EstimatedBorder / 2, EstimatedBorder / 2);
  // pos() of a window is the corner of its frame, but size() leaves the frame out; growing the
  // size by the borders makes both speak of the same rectangle.
  const QRect frame(pos(), size().grownBy(border));
  const QRect fitted = FitIntoScreen(frame, available);
  if (fitted == frame) return;
  // resize() takes the size without the frame, so the borders come off again, while move() below
  // takes the frame's corner as it is.
  resize(fitted.size().shrunkBy(border).expandedTo(minimumSizeHint().boundedTo(fitted.size().shrunkBy(border))));
  move(fitted.topLeft());
}

// Sizes, places and shows a Core View in one go, with the main window's borders standing in for
// its own, then corrects the place once the real ones are known.
void TFormMain::PlaceCoreView(QWidget* ParaView) {
  const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry() : frameGeometry();
  // The borders the window manager gave the main window: it frames this one alike.
  const QSize decoration = frameGeometry().size() - size();
  // No larger than the screen, frame included.
  ParaView->resize(ParaView->size().expandedTo(ParaView->minimumSizeHint()).boundedTo(screen.size() - decoration));
  // The core picture's scroll box in screen coordinates, as the other rectangles handed to
  // CoreViewPosition are.
  const QRect picture(ScrollBoxCore->mapToGlobal(QPoint(0, 0)), ScrollBoxCore->size());
  ParaView->move(CoreViewPosition(frameGeometry(), picture, screen, ParaView->size() + decoration));
  ParaView->show();
  // Once framed, with its real borders: moved in where it still sticks out.
  QPointer<QWidget> view(ParaView);
  // Runs when control is back in the event loop. The view may have been deleted by then, which the
  // QPointer shows; with this as context, the call is dropped if the main window goes first.
  QTimer::singleShot(0, this, [view, screen] {
    if (view.isNull()) return;
    const QRect frame = view->frameGeometry();
    const QRect fitted = FitIntoScreen(frame, screen);
    if (fitted == frame) return;
    // The frame's size less the view's own is what the real borders take, and resize() must not
    // count them.
    view->resize(fitted.size() - (frame.size() - view->size()));
    view->move(fitted.topLeft());
  });
}

void TFormMain::resizeEvent(QResizeEvent* ParaEvent) {
  QMainWindow::resizeEvent(ParaEvent);
  // Until the first show is dealt with, the splitter's sizes are left as they are.
  if (!mFirstShow) KeepExecutionPanelInSight();
}

// Gives the execution panel the height its contents ask for, taken from the core picture alone. It
// never takes height away from the panel, so running it at every resize does no harm to a larger
// one.
void TFormMain::KeepExecutionPanelInSight() {
  const int execution = SplitterMain->indexOf(ScrollBoxExecution);
  const int picture = SplitterMain->indexOf(SplitterCore);
  // indexOf() gives -1 for a widget that is not in the splitter; the sizes below would then be
  // indexed out of range.
  if (execution < 0 || picture < 0) return;
  // The splitter learns the window's new height with its own layout pass.
  if (layout() != nullptr) layout()->activate();
  QList<int> sizes = SplitterMain->sizes();
  const int need = ScrollBoxExecution->widget()->sizeHint().height() + 2 * ScrollBoxExecution->frameWidth();
  // The picture keeps a third of the window's height, and 120 pixels at the least.
  const int floor = std::max(120, height() / 3);
  // What the panel lacks, but no more than the picture can spare. In a window 900 high the floor
  // is 300: a panel of 300 that needs 420 beside a picture of 380 gets min(120, 80) = 80, so they
  // end at 380 and 300.
  const int move = std::min(need - sizes[execution], sizes[picture] - floor);
  if (move <= 0) return;
  sizes[execution] += move;
  sizes[picture] -= move;
  // What one gained the other lost, so the sum is the same and the splitter has nothing to spread
  // over its other panes.
  SplitterMain->setSizes(sizes);
}

// ---- View: panels that give way ----

void TFormMain::CreateViewMenu() {
  auto* menuView = new QMenu(QStringLiteral("&View"), this);
  menuView->setObjectName(QStringLiteral("MenuView"));
  // Before "Forms", after "Battle" where it stands already.
  QAction* before = nullptr;
  for (QAction* action : menuBar()->actions())
    if (action->menu() != nullptr && action->text().remove(QLatin1Char('&')) == QLatin1String("Forms")) before = action;
  // With no "Forms" menu found, before is null and the menu goes to the end of the bar.
  menuBar()->insertMenu(before, menuView);
  const auto addToggle = [&](const QString& ParaCaption, const char* ParaName) {
    QAction* action = menuView->addAction(ParaCaption);
    action->setObjectName(QString::fromLatin1(ParaName));
    action->setCheckable(true);
    // Set before the signal is connected: otherwise the first toggle made would run
    // ApplyPanelChoices while the other menu items are not yet there.
    action->setChecked(true);
    connect(action, &QAction::toggled, this, &TFormMain::ApplyPanelChoices);
    return action;
  };
  MenuItemViewStatus = addToggle(QStringLiteral("Execution status"), "MenuItemViewStatus");
  MenuItemViewProcesses = addToggle(QStringLiteral("Process picture"), "MenuItemViewProcesses");
  MenuItemViewPSpace = addToggle(QStringLiteral("P-space picture"), "MenuItemViewPSpace");
  menuView->addSeparator();
  MenuItemViewAudioOnMainPage = addToggle(QStringLiteral("Audio controls on the main page"), "MenuItemViewAudioOnMainPage");
  // This change does emit toggled and so runs ApplyPanelChoices at once. It has to stay after the
  // four assignments above, and the panels and the audio controls must exist before this menu is
  // made.
  MenuItemViewAudioOnMainPage->setChecked(false);

  // Hear the battle or not, without the audio page.
  menuView->addSeparator();
  MenuItemSound = menuView->addAction(QStringLiteral("Sound"));
  MenuItemSound->setObjectName(QStringLiteral("MenuItemSound"));
  MenuItemSound->setCheckable(true);
  MenuItemSound->setShortcut(QKeySequence(Qt::Key_F8));
  // triggered, not toggled: it fires when the player uses the item but not on setChecked(), so the
  // tick set by AudioActiveChanged does not call back into the audio controls.
  connect(MenuItemSound, &QAction::triggered, this, [this](bool ParaOn) { AudioControls->SetSoundOn(ParaOn); });
  LabelRecording = new QLabel;
  LabelRecording->setObjectName(QStringLiteral("LabelRecording"));
  // A permanent widget is not covered by the passing messages that showMessage() puts up.
  statusBar()->addPermanentWidget(LabelRecording);
  connect(AudioControls, &TAudioControls::ActiveChanged, this, &TFormMain::AudioActiveChanged);
}

// The tick follows what the audio controls report, so it is also right when sound is switched
// elsewhere than in this menu.
void TFormMain::AudioActiveChanged(bool ParaActive, const QString& ParaRecordingFile) {
  MenuItemSound->setChecked(ParaActive);
  LabelRecording->setText(ParaRecordingFile.isEmpty()
                              ? QString()
                              : QStringLiteral("Recording to %1").arg(QDir::toNativeSeparators(ParaRecordingFile)));
}

// Applies the state of every toggle, whichever one changed; repeating it with the same choices
// changes nothing.
void TFormMain::ApplyPanelChoices() {
  if (GroupBoxExecutionStatus != nullptr) GroupBoxExecutionStatus->setVisible(MenuItemViewStatus->isChecked());
  ScrollBoxProcesses->setVisible(MenuItemViewProcesses->isChecked());
  ScrollBoxPSpace->setVisible(MenuItemViewPSpace->isChecked());
  // The common container goes too when both pictures are hidden, so that no empty strip is left.
  PanelPictures->setVisible(MenuItemViewProcesses->isChecked() || MenuItemViewPSpace->isChecked());
  SetAudioOnMainPage(MenuItemViewAudioOnMainPage->isChecked());
}

// Moves the one audio scroll box between the splitter and the tabs; both take it over as it is, so
// its controls keep their state.
void TFormMain::SetAudioOnMainPage(bool ParaOnMainPage) {
  // Where the box is now is read from the splitter itself, so a call that asks for the present
  // place ends here.
  const bool here = SplitterMain->indexOf(ScrollBoxAudio) >= 0;
  if (here == ParaOnMainPage) return;
  if (ParaOnMainPage) {
    // removeTab() does not delete the page. A page that was not the current tab is hidden, hence
    // the show() below.
    PageControlMain->removeTab(PageControlMain->indexOf(ScrollBoxAudio));
    SplitterMain->addWidget(ScrollBoxAudio);
    SplitterMain->setStretchFactor(SplitterMain->indexOf(ScrollBoxAudio), 0);
    ScrollBoxAudio->show();
    QList<int> sizes = SplitterMain->sizes();
    // At most 110 pixels and the frame: with a hint of 180 and a frame of 1 it is 112, and a
    // picture of 600 goes down to 488. Index 1 must stay the picture's place in the splitter.
    const int audio = std::min(AudioControls->sizeHint().height(), 110) + 2 * ScrollBoxAudio->frameWidth();
    sizes[1] = std::max(120, sizes[1] - audio);  // from the picture
    sizes.back() = audio;
    SplitterMain->setSizes(sizes);
  } else {
    // Second, after "Main", before any later page.
    PageControlMain->insertTab(1, ScrollBoxAudio, QStringLiteral("Audio"));
  }
}

// ---- Help ----

void TFormMain::CreateHelpMenu() {
  auto* menuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  menuHelp->setObjectName(QStringLiteral("MenuHelp"));
  QAction* keys = menuHelp->addAction(QStringLiteral("Keyboard shortcuts"));
  keys->setObjectName(QStringLiteral("MenuItemHelpShortcuts"));
  // The text is put together at the click, so actions and menus added after this one are listed as
  // well.
  connect(keys, &QAction::triggered, this, [this] { ShowHelpText(QStringLiteral("Keyboard shortcuts"), ShortcutsText()); });
  QAction* reference = menuHelp->addAction(QStringLiteral("Redcode reference"));
  reference->setObjectName(QStringLiteral("MenuItemHelpReference"));
  reference->setShortcut(QKeySequence(Qt::Key_F1));
  connect(reference, &QAction::triggered, this,
          [this] { ShowHelpText(QStringLiteral("Redcode reference"), RedcodeReferenceText()); });
  menuHelp->addSeparator();
  QAction* about = menuHelp->addAction(QStringLiteral("About Halvorn"));
  about->setObjectName(QStringLiteral("MenuItemHelpAbout"));
  connect(about, &QAction::triggered, this, [this] { ShowHelpText(QStringLiteral("About Halvorn"), AboutText()); });
}

void TFormMain::ShowHelpText(const QString& ParaTitle, const QString& ParaHtml) {
  // One window per text, not modal: the reference stays open beside an editor.
  const QString name = QStringLiteral("Help ") + ParaTitle;
  // The object name is the key: a second request for the same title brings the open window forward
  // and leaves its text as it was.
  if (auto* open = findChild<QDialog*>(name)) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* dialog = new QDialog(this);
  dialog->setObjectName(name);
  // Closing deletes the dialog, so the search above no longer finds it and the next request builds
  // a new one with fresh text.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Halvorn: ") + ParaTitle);
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QTextBrowser;
  text->setObjectName(QStringLiteral("HelpText"));
  text->setOpenExternalLinks(true);
  text->setHtml(ParaHtml);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button has the reject role, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  const QRect available = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // Leaves 40 by 60 pixels for the frame: on a screen with 600 available in height the dialog
  // becomes 540 high instead of 620.
  dialog->resize(QSize(640, 620).boundedTo(available.size() - QSize(40, 60)));
  dialog->show();
}

QString TFormMain::ShortcutsText() const {
  QString rows;
  // The window's own actions, from the actions themselves.
  for (QAction* action : findChildren<QAction*>()) {
    // An action without a shortcut has no place in a list of keys, and one without a caption would
    // give a row that explains nothing.
    if (action->shortcut().isEmpty() || action->text().isEmpty()) continue;
    QStringList keys;
    for (const QKeySequence& key : action->shortcuts()) keys << key.toString(QKeySequence::NativeText);
    rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                .arg(Escaped(keys.join(QStringLiteral(", "))), Escaped(action->text().remove(QLatin1Char('&'))));
  }
  QString menus;
  for (QAction* action : menuBar()->actions()) {
    const QString title = action->text();
    // The letter after the "&" is the menu's Alt key: "&View" gives Alt+V. A title with no "&", or
    // with nothing after it, gets no row.
    const int at = title.indexOf(QLatin1Char('&'));
    if (at < 0 || at + 1 >= title.size()) continue;
    menus += QStringLiteral("<tr><td>Alt+%1</td><td>the %2 menu</td></tr>")
                 .arg(title[at + 1].toUpper(), Escaped(QString(title).remove(QLatin1Char('&'))));
  }
  // The rows for Esc, the double clicks and the warrior editor are fixed text, not read from
  // actions; a change to those keys has to be made here too.
  return QStringLiteral(
             "<h3>Main window</h3><table cellspacing=4>%1"
             "<tr><td>Esc</td><td>Stop the assembler while warriors are assembled</td></tr>"
             "<tr><td>Double click on a warrior</td><td>Open its editor</td></tr>%2</table>"
             "<h3>Warrior editor</h3><table cellspacing=4>"
             "<tr><td>F9, Ctrl+B</td><td>Compile</td></tr>"
             "<tr><td>Ctrl+S</td><td>Save (to the file the warrior came from)</td></tr>"
             "<tr><td>Ctrl+Shift+S</td><td>Save As...</td></tr>"
             "<tr><td>Ctrl+O</td><td>Load</td></tr>"
             "<tr><td>Esc</td><td>Stop the assembler</td></tr>"
             "<tr><td>Double click on a message</td><td>Go to its line</td></tr></table>")
      .arg(rows, menus);
}

QString TFormMain::RedcodeReferenceText() {
  QString opcodes;
  for (const char* name : InstructionCodeName) opcodes += QString::fromLatin1(name) + QLatin1Char(' ');
  QString modifiers;
  // The table must hold at least 27 names, and the index is the number a warrior sees in the M
  // field. From 7 on they are marked as extended: 7 to 26 makes the 20 that the text below speaks
  // of.
  for (int i = 0; i < 27; ++i) {
    const QString name = QString::fromLatin1(ModifierName[i]).trimmed();
    modifiers += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(i)
                     .arg(name, ModifierMeaning(name) + (i >= 7 ? QStringLiteral(" (extended)") : QString()));
  }
  // Matched to AddressingModeName by index, so the two must keep the same order.
  static const char* const modeMeaning[8] = {"immediate",
                                             "direct",
                                             "B-field indirect",
                                             "B-field predecrement indirect",
                                             "B-field postincrement indirect",
                                             "A-field indirect",
                                             "A-field predecrement indirect",
                                             "A-field postincrement indirect"};
  QString modes;
  for (int i = 0; i < 8; ++i)
    modes += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                 .arg(Escaped(QString::fromLatin1(AddressingModeName[i])), QString::fromLatin1(modeMeaning[i]));
  // Opcodes, modifiers and modes come from the tables, but the ranges in the text (0 to 17, 0 to
  // 26, 0 to 7) are written out and must be changed along with them.
  return QStringLiteral(
             "<h3>Instructions</h3><p>An instruction is <tt>OPCODE.MODIFIER mode A-value, mode B-value</tt>. "
             "Opcodes: <tt>%1</tt></p>"
             "<h3>Fields</h3><p>Besides its A- and B-value every instruction has four small numeric fields, "
             "which the extended modifiers name by a letter: C the opcode (0 to 17), M the modifier (0 to 26), "
             "Y the A-mode (0 to 7), Z the B-mode (0 to 7); A and B are the two values. Arithmetic on a field "
             "wraps round its range. A two-letter modifier takes its first field from the instruction the A "
             "operand points at and writes its second in the instruction the B operand points at.</p>"
             "<h3>Modifiers</h3><p>Numbers 7 to 26 are the 20 extended modifiers of this simulator: with them "
             "a warrior reads and changes opcodes, modifiers and modes as numbers.</p>"
             "<table cellspacing=4><tr><th>No.</th><th>Modifier</th><th>Source to destination</th></tr>%2</table>"
             "<h3>Addressing modes</h3><table cellspacing=4>%3</table>"
             "<h3>What the assembler reads</h3><ul>"
             "<li><tt>;redcode</tt> (or <tt>;redcode-94</tt>) starts the warrior; lines above it are ignored.</li>"
             "<li><tt>;name</tt> and <tt>;author</tt> give the warrior's name and author as the list shows them.</li>"
             "<li><tt>;assert expression</tt> stops the assembly when the expression is 0 under the battle's "
             "settings (CORESIZE, MAXPROCESSES, MAXCYCLES, MAXLENGTH, MINDISTANCE, WARRIORS, ROUNDS, PSPACESIZE, "
             "CURLINE, VERSION).</li>"
             "<li><tt>label EQU text</tt> replaces the label by the text wherever it stands.</li>"
             "<li><tt>label FOR count</tt> ... <tt>ROF</tt> repeats the lines between them <i>count</i> times; "
             "the label counts the repetitions (01, 02, ...) where it is joined to a name with <tt>&amp;</tt>.</li>"
             "<li><tt>ORG label</tt> or <tt>END label</tt> sets the first instruction; <tt>PIN n</tt> is read "
             "but changes nothing: every warrior keeps a P-space of its own.</li></ul>")
      .arg(opcodes.trimmed(), modifiers, modes);
}

// QT_VERSION_STR is fixed when the program is built, qVersion() is asked of the library loaded at
// run time; with a shared Qt the two can differ.
QString TFormMain::AboutText() {
  return QStringLiteral(
             "<h2>Halvorn</h2><p>Version %1</p>"
             "<p>A simulator for Redcode (Core War) battles: ICWS'94 Redcode with P-space and 20 extended "
             "modifiers.</p>"
             "<p>Licence: %2</p>"
             "<p>Built with Qt %3, running on Qt %4.</p>")
      .arg(Escaped(HalvornVersion()), Escaped(QString::fromLatin1(HalvornLicence)),
           QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

}  // namespace halvorn
