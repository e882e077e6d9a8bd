// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVariant>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/instruction.h"
#include "engine/simulator.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"
#include "engine/speed_throttle.h"
#include "sound/audio_controls.h"
#include "sound/core_soundalizer.h"
#include "ui/core_view/core_range_selection.h"
#include "ui/editor/background_compile.h"
#include "ui/editor/form_editor_main.h"
#include "ui/editor/warrior_text.h"
#include "ui/main/breakpoints_panel.h"
#include "ui/main/command_line.h"
#include "ui/main/execution_status.h"
#include "ui/main/form_main_execution.h"
#include "ui/main/process_history_picture.h"
#include "ui/main/pspace_picture.h"
#include "visual/core_range_outline.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {

namespace {


// Marks an editor window whose closing rebuilds the warrior list.
const char* const RefreshOnCloseProperty = "RefreshWarriorListOnClose";

// The text of a ";KEY" comment line of a Redcode source; empty when none.
QString SourceComment(const std::string& ParaSource, std::string_view ParaKey) {
  std::size_t start = 0;
  while (start < ParaSource.size()) {
    std::size_t end = ParaSource.find('\n', start);
    if (end == std::string::npos) end = ParaSource.size();
    std::string_view line(ParaSource.data() + start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != ';') continue;
    line.remove_prefix(first + 1);
    if (line.substr(0, ParaKey.size()) != ParaKey) continue;
    line.remove_prefix(ParaKey.size());
    if (!line.empty() && line.front() != ' ' && line.front() != '\t') continue;
    return WarriorText(line).trimmed();
  }
  return {};
}

QString WarriorLabel(int ParaIndex, const TRedcodeWarrior& ParaWarrior) {
  return QStringLiteral("Warrior %1 (%2)").arg(ParaIndex + 1).arg(WarriorText(ParaWarrior.Name()));
}

}  // namespace

void TMouseUpRadioButton::mouseReleaseEvent(QMouseEvent* ParaEvent) {
  QRadioButton::mouseReleaseEvent(ParaEvent);
  emit MouseUp();
}

bool ConvertRedcodeInstruction(const TRedcodeInstruction& ParaSource, int ParaCoreSize,
                               Tinstruction& ParaInstruction) {
  if (ParaSource.mCode >= InstructionCodeCountDefined || ParaSource.mModifier >= ModifierCountDefined ||
      ParaSource.mAddressingModeA >= AddressingModeCountDefined ||
      ParaSource.mAddressingModeB >= AddressingModeCountDefined)
    return false;
  ParaInstruction.mCompressed = PackInstructionWord(ParaSource.mCode, ParaSource.mModifier,
                                                    ParaSource.mAddressingModeA, ParaSource.mAddressingModeB);
  ParaInstruction.mValueA = WarpAround(ParaSource.mValueA, ParaCoreSize);
  ParaInstruction.mValueB = WarpAround(ParaSource.mValueB, ParaCoreSize);
  return true;
}

std::optional<QString> CheckAssembledWarriors(const TsimulatorSettings& ParaSettings,
                                              const std::vector<const TRedcodeWarrior*>& ParaWarriors) {
  const int count = static_cast<int>(ParaWarriors.size());
  const int maxCount = std::min(ParaSettings.MaxWarriorCount(), MaxBattleWarriorCount);
  if (ParaSettings.BattleType() == sbt_multi && count > maxCount)
    return QStringLiteral("A battle of %1 warriors cannot run: at most %2 warriors can take part.")
        .arg(count)
        .arg(maxCount);
  for (int i = 0; i < count; ++i) {
    const TRedcodeWarrior& warrior = *ParaWarriors[static_cast<std::size_t>(i)];
    if (warrior.Size() > ParaSettings.MaxWarriorSize())
      return QStringLiteral("%1 has %2 instructions; at most %3 are allowed.")
          .arg(WarriorLabel(i, warrior))
          .arg(warrior.Size())
          .arg(ParaSettings.MaxWarriorSize());
    for (int m = 0; m < warrior.Size(); ++m) {
      const TRedcodeInstruction& source = *warrior.Instruction(m);
      const auto refuse = [&](const char* ParaField, int ParaValue, int ParaLimit) {
        return QStringLiteral("%1, instruction %2: the %3 number %4 is not defined (at most %5).")
            .arg(WarriorLabel(i, warrior))
            .arg(m + 1)
            .arg(QString::fromLatin1(ParaField))
            .arg(ParaValue)
            .arg(ParaLimit - 1);
      };
      if (source.mCode >= InstructionCodeCountDefined)
        return refuse("opcode", source.mCode, InstructionCodeCountDefined);
      if (source.mModifier >= ModifierCountDefined)
        return refuse("modifier", source.mModifier, ModifierCountDefined);
      if (source.mAddressingModeA >= AddressingModeCountDefined)
        return refuse("A-mode", source.mAddressingModeA, AddressingModeCountDefined);
      if (source.mAddressingModeB >= AddressingModeCountDefined)
        return refuse("B-mode", source.mAddressingModeB, AddressingModeCountDefined);
    }
  }
  return std::nullopt;
}

TFormMain::TFormMain(std::unique_ptr<TAudioHost> ParaAudioHost, const QString& ParaSettingsDirectory,
                     QWidget* ParaParent)
    : QMainWindow(ParaParent) {
  mRandom.seed(static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  CreateLayout(std::move(ParaAudioHost), ParaSettingsDirectory);
  FormCreate();
}

TFormMain::~TFormMain() { FormDestroy(); }

void TFormMain::CreateLayout(std::unique_ptr<TAudioHost> ParaAudioHost,
                             const QString& ParaSettingsDirectory) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Halvorn (version %1)").arg(HalvornVersion()));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(DefaultSize());

  // Menus, each with its Alt key.
  QMenu* menuWarrior = menuBar()->addMenu(QStringLiteral("&Warrior"));
  MenuItemWarriorNew = menuWarrior->addAction(QStringLiteral("New"));
  MenuItemWarriorOpen = menuWarrior->addAction(QStringLiteral("Open"));
  MenuItemWarriorDelete = menuWarrior->addAction(QStringLiteral("Delete"));
  QMenu* menuForms = menuBar()->addMenu(QStringLiteral("&Forms"));
  MenuItemCoreView = menuForms->addAction(QStringLiteral("Core View"));
  connect(MenuItemCoreView, &QAction::triggered, this, &TFormMain::MenuItemCoreViewClick);
  connect(MenuItemWarriorNew, &QAction::triggered, this, &TFormMain::WarriorNewClick);
  connect(MenuItemWarriorOpen, &QAction::triggered, this, &TFormMain::WarriorOpenClick);
  connect(MenuItemWarriorDelete, &QAction::triggered, this, &TFormMain::WarriorDeleteClick);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  connect(PopupMenu1->addAction(QStringLiteral("New")), &QAction::triggered, this,
          &TFormMain::WarriorNewClick);
  connect(PopupMenu1->addAction(QStringLiteral("Open")), &QAction::triggered, this,
          &TFormMain::WarriorOpenClick);
  connect(PopupMenu1->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
          &TFormMain::WarriorDeleteClick);

  PageControlMain = new QTabWidget(this);
  PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
  setCentralWidget(PageControlMain);
  SplitterMain = new QSplitter(Qt::Vertical);
  SplitterMain->setObjectName(QStringLiteral("SplitterMain"));
  SplitterMain->setHandleWidth(5);
  SplitterMain->setChildrenCollapsible(false);
  PageControlMain->addTab(SplitterMain, QStringLiteral("Main"));

  // Warrior list.
  WarriorListView = new QTreeWidget;
  WarriorListView->setObjectName(QStringLiteral("WarriorListView"));
  WarriorListView->setRootIsDecorated(false);
  WarriorListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  WarriorListView->setSelectionMode(QAbstractItemView::SingleSelection);
  WarriorListView->setHeaderLabels({QStringLiteral("Nr.:"), QStringLiteral("Name:"),
                                    QStringLiteral("Author:"), QStringLiteral("Size:"),
                                    QStringLiteral("Score:"), QStringLiteral("Processes:")});
  // Every column in sight without a sideways scroll: the numbers as wide as
  // their captions and values, the name takes what is left.
  WarriorListView->header()->setStretchLastSection(false);
  WarriorListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  WarriorListView->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  WarriorListView->header()->setMinimumSectionSize(24);
  WarriorListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(WarriorListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& ParaPos) {
    PopupMenu1->popup(WarriorListView->viewport()->mapToGlobal(ParaPos));
  });
  // A double click opens the row's editor, as "Open" does.
  connect(WarriorListView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* ParaItem) {
    OpenWarriorEditor(WarriorListView->indexOfTopLevelItem(ParaItem));
  });
  SplitterMain->addWidget(WarriorListView);
  // "Battle" menu, warriors from files and samples, drops on the list.
  CreateBattleMenus();

  // Core picture.
  ScrollBoxCore = new QScrollArea;
  ScrollBoxCore->setObjectName(QStringLiteral("ScrollBoxCore"));
  // The picture fills its region: the grid is laid out anew for the region's
  // shape and shown at the largest whole factor that fits.
  ScrollBoxCore->setWidgetResizable(true);
  PixelMapControlCore = new TPixelMapControl;
  PixelMapControlCore->setObjectName(QStringLiteral("PixelMapControlCore"));
  PixelMapControlCore->setMinimumSize(130, 40);
  PixelMapControlCore->setToolTip(MarksLegend());
  ScrollBoxCore->setWidget(PixelMapControlCore);
  connect(PixelMapControlCore, &TPixelMapControl::Resized, this, &TFormMain::LayOutCorePicture);
  // The process history and the P-space strips beside the core picture, in a
  // column the player may narrow or hide: the picture keeps the height.
  SplitterCore = new QSplitter(Qt::Horizontal);
  SplitterCore->setObjectName(QStringLiteral("SplitterCore"));
  SplitterCore->setHandleWidth(5);
  SplitterCore->setChildrenCollapsible(false);
  SplitterCore->addWidget(ScrollBoxCore);
  PanelPictures = new QWidget;
  PanelPictures->setObjectName(QStringLiteral("PanelPictures"));
  auto* picturesLayout = new QVBoxLayout(PanelPictures);
  picturesLayout->setContentsMargins(0, 0, 0, 0);
  picturesLayout->setSpacing(4);
  const auto addPicture = [picturesLayout](QWidget* ParaPicture, const char* ParaName, const char* ParaScrollName,
                                           bool ParaResizable) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(ParaScrollName));
    ParaPicture->setObjectName(QString::fromLatin1(ParaName));
    scroll->setWidgetResizable(ParaResizable);
    scroll->setWidget(ParaPicture);
    picturesLayout->addWidget(scroll, ParaResizable ? 1 : 0);
    return scroll;
  };
  ImageProcesses = new TProcessHistoryPicture;
  ScrollBoxProcesses = addPicture(ImageProcesses, "ImageProcesses", "ScrollBoxProcesses", true);
  ImagePSpace = new TPSpacePicture;
  ScrollBoxPSpace = addPicture(ImagePSpace, "ImagePSpace", "ScrollBoxPSpace", false);
  ScrollBoxPSpace->setFixedHeight(ImagePSpace->height() + 2 * ScrollBoxPSpace->frameWidth() +
                                  ScrollBoxPSpace->horizontalScrollBar()->sizeHint().height());
  SplitterCore->addWidget(PanelPictures);
  SplitterCore->setStretchFactor(0, 1);
  SplitterCore->setStretchFactor(1, 0);
  SplitterMain->addWidget(SplitterCore);

  // Execution panel.
  ScrollBoxExecution = new QScrollArea;
  ScrollBoxExecution->setObjectName(QStringLiteral("ScrollBoxExecution"));
  ScrollBoxExecution->setWidgetResizable(true);
  ScrollBoxExecution->setWidget(CreateExecutionPanel());
  SplitterMain->addWidget(ScrollBoxExecution);

  // Audio controls: a page of their own unless the player keeps them on the
  // main page (View menu).
  ScrollBoxAudio = new QScrollArea;
  ScrollBoxAudio->setObjectName(QStringLiteral("ScrollBoxAudio"));
  ScrollBoxAudio->setWidgetResizable(true);
  AudioControls = new TAudioControls(std::move(ParaAudioHost), ParaSettingsDirectory);
  AudioControls->setObjectName(QStringLiteral("AudioControls"));
  ScrollBoxAudio->setWidget(AudioControls);
  PageControlMain->addTab(ScrollBoxAudio, QStringLiteral("Audio"));

  // The core picture takes what the window gains or loses.
  for (int i = 0; i < SplitterMain->count(); ++i) SplitterMain->setStretchFactor(i, i == 1 ? 1 : 0);
  CreateViewMenu();
  CreateHelpMenu();
  CreateDeathReports();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
  TimerVisualization = new QTimer(this);
  TimerVisualization->setObjectName(QStringLiteral("TimerVisualization"));
  connect(TimerVisualization, &QTimer::timeout, this, &TFormMain::TimerVisualizationTimer);

  // Shown while warriors are assembled for the list: the window answers
  // meanwhile, and the player may stop them.
  LabelAssembling = new QLabel(QStringLiteral("Assembling\u2026"));
  LabelAssembling->setObjectName(QStringLiteral("LabelAssembling"));
  ButtonCancelAssembling = new QPushButton(QStringLiteral("Cancel"));
  ButtonCancelAssembling->setObjectName(QStringLiteral("ButtonCancelAssembling"));
  ButtonCancelAssembling->setToolTip(QStringLiteral("Stop the assembler (Esc)"));
  ButtonCancelAssembling->setAutoDefault(false);
  statusBar()->setObjectName(QStringLiteral("StatusBarMain"));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(LabelAssembling, 1);
  statusBar()->addPermanentWidget(ButtonCancelAssembling);
  // Always there and as tall as with the button: nothing the player is about
  // to click moves when an assembly begins or ends.
  statusBar()->setFixedHeight(statusBar()->sizeHint().height());
  LabelAssembling->clear();
  ButtonCancelAssembling->hide();
  connect(ButtonCancelAssembling, &QPushButton::clicked, this, &TFormMain::CancelAssemblies);
  mCancelAssemblingShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  mCancelAssemblingShortcut->setEnabled(false);
  connect(mCancelAssemblingShortcut, &QShortcut::activated, this, &TFormMain::CancelAssemblies);

  CreateExecutionViews();
  CreateBreakpointViews();
}

void TFormMain::FormCreate() {
  // 1. Audio choices and the window position: centred first, a stored position
  // wins; either inside the screen's available area.
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }
  move(AudioControls->LoadSettings(pos()));

  // 2. The audio state lives in the audio controls (volume 1.0, panorama 0.5).

  // 3. Settings: all listed warriors fight in one battle.
  mSimulatorSettings = std::make_unique<TsimulatorSettings>();
  mSimulatorSettings->SetBattleType(sbt_multi);
  // The player's settings from the settings file, when it has them.
  LoadBattleSettings();

  // 4. Visualizer.
  mSimulatorCoreVisualizer = std::make_unique<TSimulatorCoreVisualizer>();
  mSimulatorCoreVisualizer->SetCoreSize(mSimulatorSettings->CoreSize());
  mSimulatorCoreVisualizer->SetDisplayWidth(mSimulatorCoreVisualizer->MinDisplayWidth());
  mSimulatorCoreVisualizer->SetDisplayHeight(mSimulatorCoreVisualizer->MinDisplayHeight());

  // 5. The picture control shows its map stretched to the layout size until a battle starts.
  PixelMapControlCore->SetPixelMap(&mSimulatorCoreVisualizer->PixelMap());
  // Pressing and releasing the pointer on the picture selects a core range.
  mCoreRangeSelection = std::make_unique<TCoreRangeSelection>(*mSimulatorCoreVisualizer, *this);
  mCoreRangeSelection->Attach(PixelMapControlCore);
  mCoreRangeSelection->SetSelectionChanged([this] { CoreRangeSelectionChanged(); });

  // 6. Soundalizer.
  mSimulatorCoreSoundalizer = std::make_unique<TSimulatorCoreSoundalizer>();
  mSimulatorCoreSoundalizer->SetCoreSize(mSimulatorSettings->CoreSize());
  AudioControls->SetSoundalizer(mSimulatorCoreSoundalizer.get());

  // 7. The simulator thread starts and waits for a start.
  mSimulator = std::make_unique<TSimulator>(*mSimulatorSettings);
  mSimulator->SetCoreVisualizer(mSimulatorCoreVisualizer.get());
  // Paced and held rounds keep their history, for the Back buttons.
  mSimulator->SetHistoryEnabled(true);
  mSimulator->SetCoreSoundalizer(mSimulatorCoreSoundalizer.get());

  // 8. Speeds from the track bars, in this order.
  for (TSpeedRow row : {sr_actions, sr_processes, sr_warriors, sr_cycles, sr_rounds})
    TrackBarSpeedChange(row);
  // The size, splitters and speed rows the player left the window with.
  LoadWindowLayout();
  FitWindowIntoScreen();

  // 9. The warrior list; every entry gets its own hidden editor window.
  mGUIWarriorManager = std::make_unique<TGUIWarriorManager>(
      [this] {
        // The assembler sees the settings the warrior will fight under.
        auto* window = new TFormEditorMain;
        auto editor = std::unique_ptr<TWarriorEditor>(window);
        editor->RedcodeCompiler().SetBattleSettings(NextAssemblerSettings());
        if (mAssemblerPath) editor->RedcodeCompiler().SetAssemblerPath(*mAssemblerPath);
        connect(window, &TFormEditorMain::CompileFinished, this, [this, window] { EditorCompileFinished(window); });
        connect(window, &TFormEditorMain::CodeBreakpointToggled, this,
                [this, window](int ParaOffset) { ToggleCodeBreakpoint(window, ParaOffset); });
        connect(window, &TFormEditorMain::CodeBreakpointsMoved, this,
                [this, window](const std::vector<int>& ParaFrom, const std::vector<int>& ParaTo) {
                  MoveCodeBreakpoints(window, ParaFrom, ParaTo);
                });
        return editor;
      },
      [this](int ParaRange) { return std::uniform_int_distribution<int>(0, ParaRange - 1)(mRandom); });

  // 10.
  RefreshWarriorListView();

  Timer1->start();
  SetTimerVisualizationEnabled(true);
  ApplyTimerVisualization();
}

void TFormMain::FormDestroy() {
  if (mFormDestroyed) return;
  mFormDestroyed = true;
  // No tick may reach the objects freed below.
  Timer1->stop();
  TimerVisualization->stop();
  // 1. No buffer switch may reach the soundalizer once it is freed.
  AudioControls->StopAudio();
  AudioControls->SetSoundalizer(nullptr);
  // 2. The simulator thread must be idle before anything it uses goes away.
  if (mRunning) {
    mSimulator->Stop();
    mSimulator->WaitForDone();
    mRunning = false;
  }
  // No assembly result nor a waiting Start may reach what goes below.
  mStartWaiting = false;
  mSourceCheckCompile.reset();
  mSourceCheck.reset();
  SaveBattleSettings();
  SaveWarriorList();
  // A window never shown has no layout of the player's to keep.
  if (!mFirstShow) SaveWindowLayout();
  // Core View windows read the simulator and the visualizer: they go first.
  // Deleting, unlike closing, calls no host.
  DeleteCoreViews(*this);
  mActiveFormCoreView = nullptr;
  mCoreRangeSelection.reset();
  // 3. Free in this order; the simulator joins its thread first.
  PixelMapControlCore->SetPixelMap(nullptr);
  mSimulator.reset();
  mSimulatorCoreSoundalizer.reset();
  mSimulatorCoreVisualizer.reset();
  mSimulatorSettings.reset();
  mGUIWarriorManager.reset();
  // 4. A settings file that cannot be written loses only the position and the choices.
  AudioControls->SaveSettings(pos());
}

void TFormMain::closeEvent(QCloseEvent* ParaEvent) {
  // A battle must not outlive its window, even for the moment until it is freed;
  // nor an assembly, nor a Start that waits for one.
  if (mRunning) StopBattle();
  CancelAssemblies();
  QMainWindow::closeEvent(ParaEvent);
  if (ParaEvent->isAccepted()) emit FormClosed();
}

bool TFormMain::eventFilter(QObject* ParaWatched, QEvent* ParaEvent) {
  if (WarriorListDropEvent(ParaWatched, ParaEvent)) return true;
  if (ParaEvent->type() == QEvent::Close && ParaWatched->property(RefreshOnCloseProperty).toBool() &&
      !mFormDestroyed)
    RefreshWarriorListView();
  return QMainWindow::eventFilter(ParaWatched, ParaEvent);
}

void TFormMain::showEvent(QShowEvent* ParaEvent) {
  QMainWindow::showEvent(ParaEvent);
  if (mFirstShow) {
    mFirstShow = false;
    if (!mSplitterRestored) ArrangeSplitter();
    // Once the window manager has framed it: the title bar and the menus on
    // the screen, whatever size and place it was given.
    QTimer::singleShot(0, this, [this] {
      FitWindowIntoScreen();
      // Where the screen is too small for the whole panel: Start, Pause and
      // the speed rows in sight without scrolling.
      if (auto* automatic = findChild<QWidget*>(QStringLiteral("GroupBoxAutomaticExecution"))) {
        ScrollBoxExecution->widget()->layout()->activate();
        ScrollBoxExecution->ensureWidgetVisible(automatic, 0, 0);
      }
    });
  }
}

void TFormMain::ArrangeSplitter() {
  // The list six rows tall, the execution panel and the audio controls as
  // tall as they need, the picture the rest.
  const int handles = SplitterMain->handleWidth() * (SplitterMain->count() - 1);
  const int total = SplitterMain->height() - handles;
  const int frame = 2 * ScrollBoxExecution->frameWidth();
  const int row = std::max(WarriorListView->fontMetrics().height(), WarriorListView->iconSize().height()) + 6;
  const int list = WarriorListView->header()->sizeHint().height() + 6 * row + row / 2 + frame;
  const int execution = ScrollBoxExecution->widget()->sizeHint().height() + frame;
  const bool audioHere = SplitterMain->indexOf(ScrollBoxAudio) >= 0;
  const int audio = audioHere ? std::min(AudioControls->sizeHint().height(), 110) + frame : 0;
  const int picture = std::max(120, total - list - execution - audio);
  QList<int> sizes{list, picture, execution};
  if (audioHere) sizes << audio;
  SplitterMain->setSizes(sizes);
}

TSpeedThrottle& TFormMain::SpeedThrottle(TSpeedRow ParaRow) {
  switch (ParaRow) {
    case sr_actions:
      return mSimulator->ActionThrottle();
    case sr_warriors:
      return mSimulator->WarriorThrottle();
    case sr_processes:
      return mSimulator->ProcessThrottle();
    case sr_cycles:
      return mSimulator->CycleThrottle();
    case sr_rounds:
      break;
  }
  return mSimulator->RoundThrottle();
}

// ---- Warrior list and commands ----

void TFormMain::RefreshWarriorListView() {
  WarriorListView->clear();
  const int count = mGUIWarriorManager->WarriorCount();
  for (int i = 0; i < count; ++i) {
    const TRedcodeWarrior& warrior = mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().Warrior();
    auto* item = new QTreeWidgetItem(WarriorListView);
    item->setText(0, QString::number(i + 1));
    item->setText(1, WarriorText(warrior.Name()));
    if (AssemblyPending(dynamic_cast<const TFormEditorMain*>(&mGUIWarriorManager->Warrior(i).Editor()))) {
      // Named by its code's name while it has code, else by its file.
      const QString name = warrior.Size() > 0 ? WarriorText(warrior.Name())
                                              : QString::fromStdString(mGUIWarriorManager->Warrior(i).Name());
      item->setText(1, QStringLiteral("Assembling\u2026 (%1)").arg(name));
      QFont font = item->font(1);
      font.setItalic(true);
      item->setFont(1, font);
    }
    item->setText(2, WarriorText(warrior.Author()));
    const auto* editorObject = dynamic_cast<const QObject*>(&mGUIWarriorManager->Warrior(i).Editor());
    if (const QVariant failure = editorObject != nullptr ? editorObject->property(AssemblyFailureProperty) : QVariant();
        failure.isValid() && warrior.Size() == 0) {
      // Without code under these settings: named from its source, and why.
      const std::string& source = mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().InputText();
      QString name = SourceComment(source, "name");
      if (name.isEmpty()) name = QString::fromStdString(mGUIWarriorManager->Warrior(i).Name());
      item->setText(1, QStringLiteral("%1 (does not assemble under these settings)").arg(name));
      item->setText(2, SourceComment(source, "author"));
      QFont font = item->font(1);
      font.setItalic(true);
      item->setFont(1, font);
      for (int column = 0; column < 4; ++column) item->setToolTip(column, failure.toString());
    }
    item->setText(3, QString::number(warrior.Size()));
    // The colour the pictures show this warrior in.
    // The colour the pictures show this warrior in, framed so that a light
    // one stands out from the list.
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgb(WarriorListColor(i) | 0xFF000000u));
    {
      QPainter painter(&swatch);
      painter.setPen(palette().color(QPalette::Text));
      painter.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    }
    item->setIcon(0, QIcon(swatch));
  }
  FillWarriorListResults();
  // The breakpoints name the list's warriors.
  RefreshBreakpointWarriors();
}

std::uint32_t TFormMain::WarriorListColor(int ParaIndex) const {
  if (ParaIndex >= 0 && ParaIndex < static_cast<int>(mListColors.size()))
    return mListColors[static_cast<std::size_t>(ParaIndex)];
  return PaletteColor(ParaIndex);
}

std::uint32_t TFormMain::PaletteColor(int ParaIndex) {
  // Sixteen chosen to be told apart from each other on the list's white and
  // the core's black, none near the red and orange of the marks; the fixed
  // ones first.
  static constexpr std::array<std::uint32_t, 16> chosen = {
      FixedWarriorColor[0], FixedWarriorColor[1], FixedWarriorColor[2], FixedWarriorColor[3], FixedWarriorColor[4],
      0x008040FFu, 0x00A0FF60u, 0x000080A0u, 0x00FF80C0u, 0x00808000u, 0x0000A0FFu, 0x00A0A0FFu,
      0x00008040u, 0x00C08040u, 0x0060FFC0u, 0x00A000A0u};
  if (ParaIndex < 0) return 0x00808080u;
  if (ParaIndex < static_cast<int>(chosen.size())) return chosen[static_cast<std::size_t>(ParaIndex)];
  // Beyond: the golden angle apart between yellow and magenta, at two
  // lightnesses by turns.
  const int n = ParaIndex - static_cast<int>(chosen.size());
  const double hue = 60.0 + std::fmod(n * 137.50776, 280.0);
  const QColor color = QColor::fromHsvF(static_cast<float>(hue / 360.0), n % 2 == 0 ? 0.85f : 0.55f,
                                        n % 2 == 0 ? 0.80f : 0.95f);
  return color.rgb() & 0x00FFFFFFu;
}

QString TFormMain::MarksLegend() {
  return QStringLiteral(
      "<b>The core picture</b>: one square a core cell, in the colour of the warrior that touched it last "
      "(the colours of the warrior list).<br>"
      "<table>"
      "<tr><td>filled square</td><td>executed (or loaded at the round's start)</td></tr>"
      "<tr><td>cross</td><td>written</td></tr>"
      "<tr><td>dot</td><td>read</td></tr>"
      "<tr><td>plus</td><td>incremented</td></tr>"
      "<tr><td>minus</td><td>decremented</td></tr>"
      "<tr><td>red square</td><td>process pointer: the warrior's next instruction</td></tr>"
      "<tr><td>orange outline</td><td>the cells the active Core View window lists</td></tr>"
      "</table>Drag across the picture to list those cells in a Core View window (Forms menu).");
}

QString TFormMain::StartProblems(const QList<int>& ParaStale) const {
  QStringList empty;
  QStringList stale;
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    const TRedcodeWarrior& warrior = mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().Warrior();
    const QString label = QStringLiteral("%1 (%2)").arg(i + 1).arg(WarriorText(warrior.Name()));
    if (warrior.Size() == 0) {
      empty << label;
    } else if (ParaStale.contains(i)) {
      stale << label;
    }
  }
  QStringList lines;
  if (!empty.isEmpty())
    lines << QStringLiteral("Without code (never assembled), they would lose every round: %1.")
                 .arg(empty.join(QStringLiteral(", ")));
  if (!stale.isEmpty())
    lines << QStringLiteral("Their source no longer assembles; they would fight with the code of "
                            "their last good assembly: %1.")
                 .arg(stale.join(QStringLiteral(", ")));
  return lines.join(QLatin1Char('\n'));
}

int TFormMain::SelectedWarriorIndex() const {
  QTreeWidgetItem* item = WarriorListView->currentItem();
  if (item == nullptr || !item->isSelected()) return -1;
  return WarriorListView->indexOfTopLevelItem(item);
}

void TFormMain::WarriorNewClick() {
  mGUIWarriorManager->Add();
  ReassembleForNextBattle();
  RefreshWarriorListView();
}

void TFormMain::WarriorOpenClick() { OpenWarriorEditor(SelectedWarriorIndex()); }

void TFormMain::OpenWarriorEditor(int ParaIndex) {
  const int i = ParaIndex;
  if (i < 0 || i >= mGUIWarriorManager->WarriorCount()) return;
  TGUIWarrior& entry = mGUIWarriorManager->Warrior(i);
  TWarriorEditor& editor = entry.Editor();
  // Closing the editor (which only hides it) rebuilds the list, so that a newly
  // assembled name shows; see eventFilter.
  if (auto* window = dynamic_cast<QWidget*>(&editor)) {
    window->setProperty(RefreshOnCloseProperty, true);
    window->installEventFilter(this);
  }
  editor.SetEditorCaption("Halvorn, Editing warrior " + std::to_string(i + 1) + ": " + entry.Name());
  editor.ShowEditor();
}

void TFormMain::WarriorDeleteClick() {
  const int i = SelectedWarriorIndex();
  if (i >= 0 && i < mGUIWarriorManager->WarriorCount()) {
    const QString question = QStringLiteral("Delete warrior %1: %2 ?")
                                 .arg(i + 1)
                                 .arg(QString::fromStdString(mGUIWarriorManager->Warrior(i).Name()));
    const QMessageBox::StandardButton answer =
        mDeleteQuestion ? mDeleteQuestion(question)
                        : QMessageBox::warning(this, windowTitle(), question,
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
      // The simulator thread may be executing the roster warrior about to be freed.
      if (mRunning) StopBattle();
      mGUIWarriorManager->Delete(i);
      mSimulator->Battle().DeleteWarrior(i);
      BreakpointsWarriorDeleted(i);
      ReassembleForNextBattle();
      AssembliesChanged();
    }
  }
  RefreshWarriorListView();
}

void TFormMain::Timer1Timer() {
  if (!mRunning) return;
  if (!mSimulator->WaitForDone(0)) {
    UpdateProcessesColumn();
    return;
  }
  SetTimerVisualizationEnabled(false);
  mRunning = false;
  BreakpointBattleEnded();
  ExecutionBattleEnded();
  ButtonStartStop->setText(QStringLiteral("Start"));
  TimerVisualizationTimer();
  RefreshWarriorListView();
}

// ---- Battle controls ----

void TFormMain::ButtonStartStopClick() {
  if (mRunning) {
    StopBattle();
  } else {
    mExecution->mStartHeldRow.reset();  // this Start runs at the chosen speed
    StartBattle();
  }
}

void TFormMain::StopBattle() {
  mSimulator->Stop();
  mSimulator->WaitForDone();
  ButtonStartStop->setText(QStringLiteral("Start"));
  mRunning = false;
  BreakpointBattleEnded();
  ExecutionBattleEnded();
  SetTimerVisualizationEnabled(false);
  TimerVisualizationTimer();
  RefreshWarriorListView();
}

void TFormMain::StartBattleNow(const QList<int>& ParaStale) {
  // A manual step asked for this battle: it starts held for steps.
  const std::optional<int> heldRow = std::exchange(mExecution->mStartHeldRow, std::nullopt);
  // Settings chosen while the last battle ran apply from this one on.
  ApplyPendingBattleSettings();
  const int count = mGUIWarriorManager->WarriorCount();
  std::vector<const TRedcodeWarrior*> assembled;
  assembled.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    assembled.push_back(&mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().Warrior());
  // A battle that cannot run soundly is refused before anything changes.
  if (const std::optional<QString> refusal = CheckAssembledWarriors(*mSimulatorSettings, assembled)) {
    QMessageBox::warning(this, windowTitle(), *refusal);
    return;
  }
  // Warriors that would fight without their own code: the player decides.
  if (const QString problems = StartProblems(ParaStale); !problems.isEmpty()) {
    const QString question = problems + QStringLiteral("\n\nStart anyway?");
    const QMessageBox::StandardButton answer =
        mStartQuestion ? mStartQuestion(question)
                       : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                               QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }

  // 1.
  mRunning = true;
  statusBar()->clearMessage();
  ButtonStartStop->setText(QStringLiteral("Stop"));
  // A new battle runs at the chosen speed, whatever held the last one.
  if (mPaused) {
    mSimulator->UnPause();
    mPaused = false;
  }
  if (heldRow) {
    const auto row = static_cast<TSpeedRow>(*heldRow);
    SpeedThrottle(row).SetSpeed(0);
    ActivateThrottle(row);
    SpeedThrottle(row).SetQuantity(0);  // no grant left from before
    mExecution->mHeldForSteps = true;
    UpdatePauseButton();
  } else {
    ResumeChosenSpeed();
  }

  // 2, 3. The roster from the list; the simulator thread is idle, so no lock.
  const int coreSize = mSimulatorSettings->CoreSize();
  TSimulatorBattle& battle = mSimulator->Battle();
  battle.Reset();
  for (int i = 0; i < count; ++i) {
    const TRedcodeWarrior& source = *assembled[static_cast<std::size_t>(i)];
    TSimulatorWarrior& warrior = battle.AddWarrior(*mSimulatorSettings);
    warrior.SetName(source.Name());
    if (warrior.Size() != source.Size()) warrior.SetSize(source.Size());
    warrior.SetInstructionStart(WarpAround(source.InstructionStart(), coreSize));
    for (int m = 0; m < source.Size(); ++m)
      ConvertRedcodeInstruction(*source.Instruction(m), coreSize,
                                warrior.Instruction()[static_cast<std::size_t>(m)]);
  }
  // Limits of the settings that the list cannot break, checked once more where
  // the simulator would refuse them.
  const std::string refusal = mSimulator->CheckBattle();
  if (!refusal.empty()) {
    battle.Reset();
    mRunning = false;
    ButtonStartStop->setText(QStringLiteral("Start"));
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(refusal));
    return;
  }

  DeathReportsBattleStarting();

  // 4. Visualizer: size and colours.
  TSimulatorCoreVisualizer& visualizer = *mSimulatorCoreVisualizer;
  visualizer.SetCoreSize(coreSize);
  LayOutCorePicture();
  visualizer.SetWarriorCount(count);
  mListColors.clear();
  for (int i = 0; i < count; ++i)
    mListColors.push_back(PaletteColor(i));
  for (int i = 0; i < count; ++i) visualizer.WarriorColor(i) = mListColors[static_cast<std::size_t>(i)];
  // The last battle's scores and tallies must not pass for this one's.
  for (int i = 0; i < WarriorListView->topLevelItemCount(); ++i)
    for (int column : {4, 6, 7, 8}) WarriorListView->topLevelItem(i)->setText(column, QString());
  mExecution->mShowBattleFigures = true;

  // 5. Soundalizer.
  mSimulatorCoreSoundalizer->SetCoreSize(coreSize);
  AudioControls->ApplySoundSettings();

  // 6. Core View windows follow the battle's core size.
  ApplySimulatorSettingsToCoreViews(*this);
  ExecutionBattleStarting();

  // 7.
  visualizer.Reset();
  mSimulatorCoreSoundalizer->Reset();

  // 9 to 11.
  TimerVisualizationTimer();
  mSimulator->Start();
  SetTimerVisualizationEnabled(true);
}

void TFormMain::ButtonPauseUnpauseClick() {
  if (!mRunning) return;
  if (ContinueFromBreakpoint()) return;
  if (mPaused) {
    mSimulator->UnPause();
    mPaused = false;
    ResumeChosenSpeed();
  } else if (mExecution->mHeldForSteps) {
    // Continue after manual steps: at the chosen speed again.
    ResumeChosenSpeed();
  } else {
    // Only an enabled throttle can hold the battle: at full speed the cycle
    // throttle holds it while paused.
    if (FullSpeed()) SpeedThrottle(sr_cycles).SetEnabled(true);
    mSimulator->Pause();
    mPaused = true;
  }
  UpdatePauseButton();
}

void TFormMain::TrackBarSpeedChange(TSpeedRow ParaRow) {
  if (mChangingSpeedSettings) return;
  mChangingSpeedSettings = true;
  const int position = mSpeedTrackBar[static_cast<std::size_t>(ParaRow)]->value();
  mSpeedEdit[static_cast<std::size_t>(ParaRow)]->setText(QString::number(position));
  SpeedThrottle(ParaRow).SetSpeed(position);
  mChangingSpeedSettings = false;
}

void TFormMain::EditSpeedChange(TSpeedRow ParaRow) {
  if (mChangingSpeedSettings) return;
  mChangingSpeedSettings = true;
  bool ok = false;
  const int value = mSpeedEdit[static_cast<std::size_t>(ParaRow)]->text().trimmed().toInt(&ok);
  if (ok) {
    mSpeedTrackBar[static_cast<std::size_t>(ParaRow)]->setValue(value);
    SpeedThrottle(ParaRow).SetSpeed(value);
  }
  mChangingSpeedSettings = false;
}

void TFormMain::RadioButtonSpeedMouseUp(TSpeedRow ParaRow) {
  if (!mSpeedRadioButton[static_cast<std::size_t>(ParaRow)]->isChecked()) return;
  RestoreExtractionQuantity(ParaRow);
  ActivateThrottle(ParaRow);
  EditSpeedChange(ParaRow);
  // A row chosen while held for steps paces the battle from now on.
  if (!mPaused && mExecution->mHeldForSteps) {
    mExecution->mHeldForSteps = false;
    UpdatePauseButton();
  }
}

void TFormMain::FullSpeedClick() {
  RadioButtonFullSpeed->setChecked(true);
  for (TSpeedRow row : {sr_actions, sr_warriors, sr_processes, sr_cycles, sr_rounds}) {
    RestoreExtractionQuantity(row);
    SpeedThrottle(row).SetEnabled(false);
  }
  // A paused battle stays paused: the cycle throttle holds it.
  if (mPaused) SpeedThrottle(sr_cycles).SetEnabled(true);
  if (!mPaused && mExecution->mHeldForSteps) {
    mExecution->mHeldForSteps = false;
    UpdatePauseButton();
  }
  // A battle waiting at a gate looks again at once.
  for (TSpeedRow row : {sr_actions, sr_warriors, sr_processes, sr_cycles, sr_rounds}) SpeedThrottle(row).WakeUp();
}

bool TFormMain::FullSpeed() const { return RadioButtonFullSpeed->isChecked(); }

void TFormMain::ActivateThrottle(TSpeedRow ParaRow) {
  for (TSpeedRow row : {sr_actions, sr_warriors, sr_processes, sr_cycles, sr_rounds})
    SpeedThrottle(row).SetEnabled(row == ParaRow);
}

void TFormMain::UnCheckAutomaticExecutionRadioButtons() {
  // Exclusive buttons cannot all be cleared while exclusive.
  std::vector<QRadioButton*> radios(mSpeedRadioButton.begin(), mSpeedRadioButton.end());
  radios.push_back(RadioButtonFullSpeed);
  for (QRadioButton* radio : radios) radio->setAutoExclusive(false);
  for (QRadioButton* radio : radios) radio->setChecked(false);
  for (QRadioButton* radio : radios) radio->setAutoExclusive(true);
}

void TFormMain::ButtonManualCyclesClick() { ButtonManualClick(sr_cycles, EditCustomCycles); }

void TFormMain::CheckBoxParallelExecutionClick() {
  mSimulator->SetParallelExecution(CheckBoxParallelExecution->isChecked());
}

}  // namespace halvorn
