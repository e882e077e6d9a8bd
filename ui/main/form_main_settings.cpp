// The main window's battle settings, warriors from files and samples, drops on
// the warrior list, and the menus and shortcuts that reach them.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QDir>
#include <QRadioButton>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "authoring/file_error.h"
#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "authoring/warrior_listing.h"
#include "engine/simulator_settings.h"
#include "sound/audio_controls.h"
#include "sound/audio_settings.h"
#include "sound/ini_file.h"
#include "ui/main/application.h"
#include "ui/main/battle_settings_dialog.h"
#include "ui/main/form_main_execution.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/sample_warriors.h"

namespace halvorn {

namespace {

// Finds a menu by its visible title. The mnemonic mark is removed before comparing, so "&Warrior"
// matches "Warrior". Returns null if the bar has no such menu, which callers must handle.
QMenu* MenuOfBar(QMenuBar* ParaBar, const QString& ParaTitle) {
  for (QAction* action : ParaBar->actions())
    if (action->menu() != nullptr && QString(action->text()).remove(QLatin1Char('&')) == ParaTitle)
      return action->menu();
  return nullptr;
}

// The Redcode files among dropped URLs.
QStringList DroppedRedcodeFiles(const QMimeData* ParaData) {
  // Keeps local files whose name ends in .red in any case, such as "A.RED"; other URLs are dropped
  // without a message. An empty result means that the drag has nothing for the list.
  QStringList files;
  if (ParaData == nullptr || !ParaData->hasUrls()) return files;
  for (const QUrl& url : ParaData->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.endsWith(QStringLiteral(".red"), Qt::CaseInsensitive)) files << path;
  }
  return files;
}

}  // namespace

// Needs the menu bar, PopupMenu1 and the list view to exist already, as it uses them unchecked.
// Without a "Warrior" menu its items are still created and reachable through PopupMenu1.
void TFormMain::CreateBattleMenus() {
  QMenu* menuWarrior = MenuOfBar(menuBar(), QStringLiteral("Warrior"));
  QMenu* menuForms = MenuOfBar(menuBar(), QStringLiteral("Forms"));

  // Warrior: from files and from the bundled samples.
  MenuItemWarriorAddFromFile = new QAction(QStringLiteral("Add from file..."), this);
  MenuItemWarriorAddFromFile->setObjectName(QStringLiteral("MenuItemWarriorAddFromFile"));
  MenuItemWarriorAddFromFile->setShortcut(QKeySequence::Open);
  connect(MenuItemWarriorAddFromFile, &QAction::triggered, this, &TFormMain::WarriorAddFromFileClick);
  MenuWarriorAddSample = new QMenu(QStringLiteral("Add sample"), this);
  MenuWarriorAddSample->setObjectName(QStringLiteral("MenuWarriorAddSample"));
  for (const TSampleWarrior& sample : SampleWarriors(SampleDirectory())) {
    QAction* action = MenuWarriorAddSample->addAction(sample.mCaption);
    action->setToolTip(sample.mStrategy);
    action->setStatusTip(sample.mStrategy);
    // A copy for the lambda below, which outlives the loop and its sample.
    const QString path = sample.mPath;
    connect(action, &QAction::triggered, this, [this, path] { AddWarriorsFromFiles({path}); });
  }
  MenuWarriorAddSample->setToolTipsVisible(true);
  // With no samples found the submenu is shown greyed rather than opening empty.
  MenuWarriorAddSample->setEnabled(!MenuWarriorAddSample->isEmpty());
  // The list a benchmark pairing replaced, one step away.
  MenuItemRestorePreviousList = new QAction(QStringLiteral("Restore previous list"), this);
  MenuItemRestorePreviousList->setObjectName(QStringLiteral("MenuItemRestorePreviousList"));
  // AskToReplaceList enables it once there is a list to go back to.
  MenuItemRestorePreviousList->setEnabled(false);
  connect(MenuItemRestorePreviousList, &QAction::triggered, this, &TFormMain::RestorePreviousListClick);
  if (menuWarrior != nullptr) {
    menuWarrior->addSeparator();
    menuWarrior->addAction(MenuItemWarriorAddFromFile);
    menuWarrior->addMenu(MenuWarriorAddSample);
    menuWarrior->addSeparator();
    menuWarrior->addAction(MenuItemRestorePreviousList);
  }
  // The same actions as in the "Warrior" menu, not copies, so shortcut and state are shared by
  // both places.
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(MenuItemWarriorAddFromFile);
  PopupMenu1->addMenu(MenuWarriorAddSample);

  // Battle: the two battle buttons with their shortcuts, and the settings.
  auto* menuBattle = new QMenu(QStringLiteral("&Battle"), this);
  menuBattle->setObjectName(QStringLiteral("MenuBattle"));
  // Placed just before "Forms", or at the end of the bar if that menu is not there.
  if (menuForms != nullptr)
    menuBar()->insertMenu(menuForms->menuAction(), menuBattle);
  else
    menuBar()->addMenu(menuBattle);
  MenuItemBattleStartStop = menuBattle->addAction(QStringLiteral("Start"));
  MenuItemBattleStartStop->setObjectName(QStringLiteral("MenuItemBattleStartStop"));
  MenuItemBattleStartStop->setShortcut(QKeySequence(Qt::Key_F5));
  MenuItemBattlePauseUnpause = menuBattle->addAction(QStringLiteral("Pause"));
  MenuItemBattlePauseUnpause->setObjectName(QStringLiteral("MenuItemBattlePauseUnpause"));
  MenuItemBattlePauseUnpause->setShortcut(QKeySequence(Qt::Key_F6));
  // A breakpoint's hit brings up the Core View and the editor, which may cover the
  // button: Continue is a key away from them too.
  MenuItemBattlePauseUnpause->setShortcutContext(Qt::ApplicationShortcut);
  MenuItemBattleFullSpeed = menuBattle->addAction(QStringLiteral("Full speed"));
  MenuItemBattleFullSpeed->setObjectName(QStringLiteral("MenuItemBattleFullSpeed"));
  MenuItemBattleFullSpeed->setShortcut(QKeySequence(Qt::Key_F7));
  connect(MenuItemBattleFullSpeed, &QAction::triggered, this, &TFormMain::FullSpeedClick);
  menuBattle->addSeparator();
  MenuItemBattleSettings = menuBattle->addAction(QStringLiteral("Settings..."));
  MenuItemBattleSettings->setObjectName(QStringLiteral("MenuItemBattleSettings"));
  connect(MenuItemBattleStartStop, &QAction::triggered, this, &TFormMain::ButtonStartStopClick);
  connect(MenuItemBattlePauseUnpause, &QAction::triggered, this, &TFormMain::ButtonPauseUnpauseClick);
  connect(MenuItemBattleSettings, &QAction::triggered, this, &TFormMain::BattleSettingsClick);
  QAction* benchmark = menuBattle->addAction(QStringLiteral("Benchmark..."));
  benchmark->setObjectName(QStringLiteral("MenuItemBattleBenchmark"));
  connect(benchmark, &QAction::triggered, this, &TFormMain::BenchmarkClick);
  QAction* optimize = menuBattle->addAction(QStringLiteral("Optimize..."));
  optimize->setObjectName(QStringLiteral("MenuItemBattleOptimize"));
  connect(optimize, &QAction::triggered, this, &TFormMain::OptimizeClick);
  // The items read like the buttons they stand for.
  connect(menuBattle, &QMenu::aboutToShow, this, &TFormMain::UpdateBattleMenu);

  // .red files dropped on the warrior list are added like "Add from file...".
  WarriorListView->setAcceptDrops(true);
  // Drag and drop events of an item view arrive at its viewport, so both the permission and the
  // event filter belong there. WarriorListDropEvent compares the watched object with this same
  // viewport.
  WarriorListView->viewport()->setAcceptDrops(true);
  WarriorListView->viewport()->installEventFilter(this);
}

// Called each time the menu is about to open, so the captions follow the buttons without being
// updated on every change of the battle.
void TFormMain::UpdateBattleMenu() {
  MenuItemBattleStartStop->setText(ButtonStartStop->text());
  MenuItemBattlePauseUnpause->setText(ButtonPauseUnpause->text());
}

// Returns true if the event was dealt with here and must not go on to the list view, and false for
// other objects and other events. A drag without Redcode files is also answered with true: it is
// refused here, and the view does not get to decide.
bool TFormMain::WarriorListDropEvent(QObject* ParaWatched, QEvent* ParaEvent) {
  if (WarriorListView == nullptr || ParaWatched != WarriorListView->viewport()) return false;
  switch (ParaEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(ParaEvent);
      if (DroppedRedcodeFiles(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        // Always a copy, even if the source proposes a move: after a move the source may remove
        // the original file, which the list goes on using by its path.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(ParaEvent);
      const QStringList files = DroppedRedcodeFiles(drop->mimeData());
      if (files.isEmpty()) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // From a mixed drop only the .red files are added; the others are left out silently.
      AddWarriorsFromFiles(files);
      return true;
    }
    default:
      return false;
  }
}

// ---- Battle settings ----

TBattleSettings TFormMain::NextBattleSettings() const {
  // Settings changed during a battle wait in mPendingBattleSettings and take precedence here. The
  // dialog, the saved file and the assembler therefore see the coming battle, while the
  // simulator's own settings still describe the running one.
  return mPendingBattleSettings ? *mPendingBattleSettings
                                : TBattleSettings::FromSimulatorSettings(*mSimulatorSettings);
}

// One file holds several sections, the window layout and the warrior list among them. Code that
// writes to it must load it first, or the sections of the others are lost.
QString TFormMain::BattleSettingsFilePath() const {
  return AudioControls->SettingsDirectory() + QStringLiteral("/") + QString::fromLatin1(AudioSettingsFileName);
}

// The window's own layout lives beside the audio and battle settings.
namespace {
const char* const LayoutSection = "Window";
}  // namespace

// Each value is checked by itself, so a missing or damaged one leaves that part of the window as
// it was and the rest is still restored.
void TFormMain::LoadWindowLayout() {
  TIniFile ini;
  ini.Load(QFile::encodeName(BattleSettingsFilePath()).toStdString());  // missing: the defaults
  const int width = ini.ReadInteger(LayoutSection, "Width", 0);
  const int height = ini.ReadInteger(LayoutSection, "Height", 0);
  // The default of 0 fails this test, so without stored values the window keeps its size. The
  // lower limit of 200 holds even if the window's own minimum is smaller.
  if (width >= minimumWidth() && height >= minimumHeight() && width >= 200 && height >= 200) {
    QSize size(width, height);
    // The stored size may come from a larger screen.
    if (const QScreen* screen = this->screen()) size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
  }
  for (int row = 0; row < SpeedRowCount; ++row) {
    const int value = ini.ReadInteger(LayoutSection, "Speed " + std::to_string(row + 1), -1);
    QSlider* bar = mSpeedTrackBar[static_cast<std::size_t>(row)];
    // Out of range, as the -1 for a missing value is meant to be, leaves the row at its present
    // speed.
    if (value >= bar->minimum() && value <= bar->maximum())
      mSpeedEdit[static_cast<std::size_t>(row)]->setText(QString::number(value));
  }
  // The row's index, or SpeedRowCount for full speed, as SaveWindowLayout writes it. The -1 stored
  // when no button was checked matches neither branch and changes nothing.
  const int chosen = ini.ReadInteger(LayoutSection, "Speed Row", sr_cycles);
  if (chosen >= 0 && chosen < SpeedRowCount) {
    mSpeedRadioButton[static_cast<std::size_t>(chosen)]->setChecked(true);
    // Checking the button in code brings no mouse event, so its handler is called directly to put
    // the choice into effect.
    RadioButtonSpeedMouseUp(static_cast<TSpeedRow>(chosen));
  } else if (chosen == SpeedRowCount) {
    FullSpeedClick();
  }
  // The panels the player hid or moved.
  MenuItemViewStatus->setChecked(ini.ReadInteger(LayoutSection, "Show Execution Status", 1) != 0);
  MenuItemViewProcesses->setChecked(ini.ReadInteger(LayoutSection, "Show Process Picture", 1) != 0);
  MenuItemViewPSpace->setChecked(ini.ReadInteger(LayoutSection, "Show PSpace Picture", 1) != 0);
  MenuItemViewAudioOnMainPage->setChecked(ini.ReadInteger(LayoutSection, "Audio On Main Page", 0) != 0);
  // Once, after the four choices are set, and before the splitter sizes are read.
  ApplyPanelChoices();
  if (const std::optional<std::string> sizes = ini.ReadString(LayoutSection, "Splitter")) {
    QList<int> list;
    // Parts that are no number or out of range are left out. The list is then too short for the
    // splitter and is ignored as a whole: "300,x" gives one size, which does not fit two panels.
    for (const QString& part : QString::fromStdString(*sizes).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      bool ok = false;
      const int value = part.trimmed().toInt(&ok);
      if (ok && value >= 0 && value <= 100000) list << value;
    }
    // Sizes of another arrangement of panels are not this one's.
    if (list.size() == SplitterMain->count()) {
      SplitterMain->setSizes(list);
      mSplitterRestored = true;
    }
  }
  // Last, after the resize above, so that leaving the maximized state returns to the stored size.
  // The other window states are kept.
  if (ini.ReadInteger(LayoutSection, "Maximized", 0) != 0) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormMain::SaveWindowLayout() {
  TIniFile ini;
  const std::string path = QFile::encodeName(BattleSettingsFilePath()).toStdString();
  ini.Load(path);  // the other sections stay
  // For a maximized window the size it returns to is stored, not that of the screen.
  const QSize size = isMaximized() ? normalGeometry().size() : this->size();
  ini.WriteInteger(LayoutSection, "Width", size.width());
  ini.WriteInteger(LayoutSection, "Height", size.height());
  ini.WriteInteger(LayoutSection, "Maximized", isMaximized() ? 1 : 0);
  QStringList sizes;
  for (int value : SplitterMain->sizes()) sizes << QString::number(value);
  ini.WriteString(LayoutSection, "Splitter", sizes.join(QLatin1Char(',')).toStdString());
  ini.WriteInteger(LayoutSection, "Show Execution Status", MenuItemViewStatus->isChecked() ? 1 : 0);
  ini.WriteInteger(LayoutSection, "Show Process Picture", MenuItemViewProcesses->isChecked() ? 1 : 0);
  ini.WriteInteger(LayoutSection, "Show PSpace Picture", MenuItemViewPSpace->isChecked() ? 1 : 0);
  ini.WriteInteger(LayoutSection, "Audio On Main Page", MenuItemViewAudioOnMainPage->isChecked() ? 1 : 0);
  int chosen = -1;
  for (int row = 0; row < SpeedRowCount; ++row) {
    ini.WriteInteger(LayoutSection, "Speed " + std::to_string(row + 1),
                     mSpeedTrackBar[static_cast<std::size_t>(row)]->value());
    if (mSpeedRadioButton[static_cast<std::size_t>(row)]->isChecked()) chosen = row;
  }
  // Full speed is stored as the index one past the last row, the value LoadWindowLayout checks for
  // separately.
  if (RadioButtonFullSpeed->isChecked()) chosen = SpeedRowCount;
  ini.WriteInteger(LayoutSection, "Speed Row", chosen);
  QDir().mkpath(QFileInfo(BattleSettingsFilePath()).absolutePath());
  std::string error;
  if (!ini.Save(path, error)) qWarning("The window layout was not saved: %s", error.c_str());
}

void TFormMain::LoadBattleSettings() {
  // Writes straight into the simulator's settings without looking at mRunning, so it must not be
  // called while a battle runs.
  LoadBattleSettingsFile(BattleSettingsFilePath()).ApplyTo(*mSimulatorSettings);
}

void TFormMain::SaveBattleSettings() {
  QString error;
  // Stores the settings of the next battle, so a change still waiting for the running battle to
  // end is not lost if the program closes before that.
  if (!SaveBattleSettingsFile(BattleSettingsFilePath(), NextBattleSettings(), error))
    qWarning("The battle settings were not saved: %s", qPrintable(error));
}

void TFormMain::ApplyPendingBattleSettings() {
  // Only while the simulator thread is idle: it reads the settings throughout a battle.
  if (!mPendingBattleSettings || mRunning) return;
  // Applied first and cleared afterwards: from then on NextBattleSettings reads the same values
  // back from the simulator's settings.
  mPendingBattleSettings->ApplyTo(*mSimulatorSettings);
  mPendingBattleSettings.reset();
}

// Takes effect at once if no battle runs; otherwise the settings wait for
// ApplyPendingBattleSettings, and a second change during the same battle replaces the first. In
// both cases they are saved and the warriors are assembled for them right away.
void TFormMain::SetNextBattleSettings(const TBattleSettings& ParaSettings) {
  if (mRunning) {
    mPendingBattleSettings = ParaSettings;
  } else {
    // A leftover pending value would take precedence in NextBattleSettings and hide the settings
    // applied here.
    mPendingBattleSettings.reset();
    ParaSettings.ApplyTo(*mSimulatorSettings);
    // The last battle's scores were made under the settings of before.
    mExecution->mShowBattleFigures = false;
  }
  // Must come after the settings were stored above, as saving and reassembling both ask
  // NextBattleSettings for them.
  SaveBattleSettings();

  ReassembleForNextBattle();
  RefreshWarriorListView();
}

AssemblerSettings TFormMain::NextAssemblerSettings() const {
  const TBattleSettings settings = NextBattleSettings();
  // A duel has two warriors however many are listed. Otherwise the whole list fights: with five
  // listed the assembler is told 2 for a duel and 5 for a multi battle. An empty list counts as 1.
  const int warriors = settings.mBattleType == sbt_duel ? 2 : std::max(mGUIWarriorManager->WarriorCount(), 1);
  return settings.ForAssembler(warriors);
}

void TFormMain::ReassembleForNextBattle() {
  // CORESIZE, WARRIORS and ;assert must see the battle the warriors will fight
  // in: the warriors assembled before under another are assembled again. One
  // still waiting for its turn takes the settings it finds then.
  const AssemblerSettings assembler = NextAssemblerSettings();
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    TWarriorEditor& editor = mGUIWarriorManager->Warrior(i).Editor();
    TRedcodeCompiler& compiler = editor.RedcodeCompiler();
    // Already assembled, or about to be, under the same settings. This makes it cheap to call the
    // method after any change to the list.
    if (compiler.BattleSettings() == std::optional<AssemblerSettings>(assembler)) continue;
    compiler.SetBattleSettings(assembler);
    // Nothing was assembled before and nothing is waiting, so there is no result to renew. The new
    // settings are stored in the compiler all the same, for its first assembly.
    if (compiler.InputText().empty() && !AssemblyPending(dynamic_cast<TFormEditorMain*>(&editor))) continue;
    RequestAssembly(i);
  }
}

void TFormMain::BattleSettingsClick() {
  TBattleSettingsDialog dialog(NextBattleSettings(), mGUIWarriorManager->WarriorCount(), this);
  // A cancelled dialog, or one that still reports a problem, changes nothing.
  if (dialog.exec() != QDialog::Accepted || !dialog.Problem().isEmpty()) return;
  SetNextBattleSettings(dialog.Settings());
}

// ---- Warriors from files ----

int TFormMain::AddWarriorsFromFiles(const QStringList& ParaPaths) {
  // Adds the files one by one and returns how many were added. A file that fails does not stop the
  // others; its message is collected and reported at the end. Calls with a single path can
  // therefore take 1 as success and rely on the new warrior being the last of the list.
  QStringList problems;
  int added = 0;
  for (const QString& path : ParaPaths) {
    const QFileInfo info(path);
    if (!info.exists()) {
      problems << QStringLiteral("\"%1\" does not exist.").arg(path);
      continue;
    }
    if (!info.isFile()) {
      problems << QStringLiteral("\"%1\" is not a file.").arg(path);
      continue;
    }
    // The entry is added before its file is read, because the editor that loads the file belongs
    // to it.
    mGUIWarriorManager->Add();
    const int index = mGUIWarriorManager->WarriorCount() - 1;
    TGUIWarrior& entry = mGUIWarriorManager->Warrior(index);
    auto* editor = dynamic_cast<TFormEditorMain*>(&entry.Editor());
    try {
      // Thrown so that a missing editor takes the same way out as a failed load, with the entry
      // removed and a message kept.
      if (editor == nullptr) throw TFileError("No editor window for \"" + path.toStdString() + "\"");
      editor->LoadFromFile(info.absoluteFilePath());
    } catch (const TFileError& e) {
      // Takes the half-made entry off again, so the next file finds the list as it was and the
      // count of added warriors stays true.
      mGUIWarriorManager->Delete(index);
      problems << QString::fromLocal8Bit(e.what());
      continue;
    }
    entry.SetName(info.fileName().toStdString());
    // From the editor rather than from the file, so that the warrior and its editor start with the
    // same text.
    entry.SetText(editor->SynEditMain()->text().toStdString());
    ++added;
    // The next file dialog opens where the last file was added successfully.
    mLastWarriorDirectory = info.absolutePath();
  }
  // The new entries change the number of warriors of a multi battle: all are
  // assembled for the battle with them.
  const int firstAdded = mGUIWarriorManager->WarriorCount() - added;
  ReassembleForNextBattle();
  // Requested explicitly, because ReassembleForNextBattle passes over a warrior whose compiler has
  // no input yet and no assembly waiting.
  for (int index = firstAdded; index < mGUIWarriorManager->WarriorCount(); ++index) RequestAssembly(index);
  RefreshWarriorListView();
  // At the very end, when the list is already complete and shown; one message covers all files
  // that failed.
  if (!problems.isEmpty()) ReportProblem(problems.join(QLatin1Char('\n')));
  return added;
}

void TFormMain::WarriorAddFromFileClick() {
  const QStringList files = QFileDialog::getOpenFileNames(
      this, QStringLiteral("Add warriors from files"), mLastWarriorDirectory,
      QStringLiteral("Redcode files (*.red);;All files (*)"));
  // Empty if the player cancelled the dialog.
  if (!files.isEmpty()) AddWarriorsFromFiles(files);
}

void TFormMain::ReportProblem(const QString& ParaMessage) {
  // The message box is the fallback when there is no THalvornApplication to take the report.
  if (THalvornApplication* application = THalvornApplication::Instance())
    application->ReportError(ParaMessage);
  else
    QMessageBox::warning(this, windowTitle(), ParaMessage);
}

}  // namespace halvorn
