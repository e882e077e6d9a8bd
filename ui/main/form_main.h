// The main window: the warrior list, the live core picture, the execution panel
// with the battle controls and pacing, and the audio controls. It owns the
// battle settings, the core visualizer and soundalizer, the simulator thread and
// the warrior list, and frees them in a fixed order when it closes.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/battle_runner.h"
#include "sound/audio_host.h"
#include "ui/main/battle_settings.h"
#include "ui/core_view/core_view_host.h"

class QAction;
class QHBoxLayout;
class QCheckBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QShortcut;
class QSlider;
class QSplitter;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace halvorn {
struct TRoundSeek;
}  // namespace halvorn

namespace halvorn {

enum TExecutionHold : std::uint8_t;
class TAudioControls;
class TBackgroundCompile;
class TBreakpointsPanel;
class TIniFile;
class TFormEditorMain;
class TRedcodeCompiler;
class TCoreRangeSelection;
struct TExecutionStatus;
struct TFormMainExecution;
struct TDeathReportState;
class TPSpacePicture;
class TProcessHistoryPicture;
class TGUIWarriorManager;
class TPixelMapControl;
class TRedcodeWarrior;
struct TRedcodeInstruction;
class TSimulator;
class TSimulatorCoreSoundalizer;
class TSimulatorCoreVisualizer;
class TSpeedThrottle;
class TsimulatorSettings;
struct Tinstruction;

// A radio button that tells when a mouse button is released over it, after it
// has handled the release (and so after it became the selected one).
class TMouseUpRadioButton : public QRadioButton {
  Q_OBJECT

 public:
  using QRadioButton::QRadioButton;

 signals:
  void MouseUp();

 protected:
  void mouseReleaseEvent(QMouseEvent* ParaEvent) override;
};

// Converts one assembled instruction into a core cell: the four number fields
// into the packed word, both values reduced into 0 .. ParaCoreSize - 1 (which
// must lie in 1 .. 32767). Returns false, changing nothing, when a number lies
// outside its table.
bool ConvertRedcodeInstruction(const TRedcodeInstruction& ParaSource, int ParaCoreSize,
                               Tinstruction& ParaInstruction);

// Why a battle of these assembled warriors (list position i at index i) cannot
// run soundly under these settings, naming the warrior and the limit: too many
// warriors, a warrior longer than the maximum, a number outside its table.
// Nothing when they can run.
std::optional<QString> CheckAssembledWarriors(const TsimulatorSettings& ParaSettings,
                                              const std::vector<const TRedcodeWarrior*>& ParaWarriors);

// Where a new Core View window of ParaSize goes, in screen coordinates: beside
// the main window's frame where the screen has room, else below its core
// picture; never above the screen's top or left edge.
QPoint CoreViewPosition(const QRect& ParaMainFrame, const QRect& ParaPicture, const QRect& ParaScreen,
                        QSize ParaSize);

class TFormMain : public QMainWindow, public TCoreViewHost {
  Q_OBJECT

 public:
  // Without a host the audio controls offer PortAudio's devices and the "WAV file"
  // device; without a folder the audio settings file lives where it usually does.
  explicit TFormMain(std::unique_ptr<TAudioHost> ParaAudioHost = nullptr,
                     const QString& ParaSettingsDirectory = {}, QWidget* ParaParent = nullptr);
  ~TFormMain() override;

  // The five pacing granularities, in the order of the speed rows.
  enum TSpeedRow : int { sr_actions = 0, sr_warriors, sr_processes, sr_cycles, sr_rounds };
  static constexpr int SpeedRowCount = 5;

  // The question asked before a warrior is deleted; answers Yes or No. The
  // default is a warning message box; tests put their own answer here.
  using TDeleteQuestion = std::function<QMessageBox::StandardButton(const QString& ParaText)>;
  void SetDeleteQuestion(TDeleteQuestion ParaQuestion) { mDeleteQuestion = std::move(ParaQuestion); }

  // The fixed colours (0xRRGGBB) of the first five list positions at battle
  // start: apart from each other, from the list's white and the core's black,
  // and from the red and orange of the pointer and range marks.
  static constexpr std::array<std::uint32_t, 5> FixedWarriorColor = {
      0x0000E0E0u, 0x00F0E040u, 0x006080FFu, 0x0020C020u, 0x00E040E0u};
  // The colour of list position ParaIndex: the fixed ones first, then hues
  // spread round the colour circle.
  static std::uint32_t PaletteColor(int ParaIndex);

  // The size the window opens at where the screen has room for it.
  static QSize DefaultSize() { return {1260, 740}; }
  // Where a window frame goes so that it lies inside ParaAvailable: shrunk
  // where it is larger, moved where it sticks out.
  static QRect FitIntoScreen(const QRect& ParaFrame, const QRect& ParaAvailable);
  // The texts of "Help" > "Redcode reference" and "About Halvorn".
  static QString RedcodeReferenceText();
  static QString AboutText();

  // The question asked when warriors would fight without code or with code
  // their source no longer gives; answers Yes (start anyway) or No. The default
  // is a message box; tests put their own answer here.
  using TStartQuestion = std::function<QMessageBox::StandardButton(const QString& ParaText)>;
  void SetStartQuestion(TStartQuestion ParaQuestion) { mStartQuestion = std::move(ParaQuestion); }
  // The warriors of the list that would fight without code of their own
  // source, one line per kind naming them; empty when there are none.
  // ParaStale: the list positions whose source no longer assembles.
  QString StartProblems(const QList<int>& ParaStale) const;

  // "Full speed": no throttle paces the battle.
  void FullSpeedClick();
  bool FullSpeed() const;

  // The colour of list position ParaIndex in the pictures and the list.
  std::uint32_t WarriorListColor(int ParaIndex) const;
  // The text of the marks' legend (shown as the core picture's tool tip).
  static QString MarksLegend();

  // A grant of "All": more units than any level has; the simulator ends it
  // with the level.
  static constexpr double AllQuantity = 1e9;

  // Who killed whom (form_main_deaths.cpp). The placements of the next battle come
  // from this seed instead of a fresh one: tests choose where warriors stand.
  void SetNextBattleSeed(std::uint32_t ParaSeed) { mNextBattleSeed = ParaSeed; }
  // "Battle" > "Save trace...": the current round so far, as halvorn-battle --trace
  // writes it, into ParaFile; empty when it worked, otherwise why not.
  QString SaveTrace(const QString& ParaFile);

  bool Running() const { return mRunning; }
  bool Paused() const { return mPaused; }
  TsimulatorSettings& SimulatorSettings() { return *mSimulatorSettings; }
  TSimulatorCoreVisualizer& SimulatorCoreVisualizer() { return *mSimulatorCoreVisualizer; }
  TSimulatorCoreSoundalizer& SimulatorCoreSoundalizer() { return *mSimulatorCoreSoundalizer; }
  TSimulator& Simulator() { return *mSimulator; }
  TGUIWarriorManager& GUIWarriorManager() { return *mGUIWarriorManager; }
  TSpeedThrottle& SpeedThrottle(TSpeedRow ParaRow);
  int VisualizationInterval() const { return mVisualizationInterval; }
  bool VisualizationEnabled() const { return mVisualizationEnabled; }

  // Warrior list and commands.
  void RefreshWarriorListView();
  void WarriorNewClick();
  void WarriorOpenClick();
  void WarriorDeleteClick();
  void Timer1Timer();

  // Battle controls.
  void ButtonStartStopClick();
  void ButtonPauseUnpauseClick();
  void ButtonManualCyclesClick();
  void CheckBoxParallelExecutionClick();

  // Speed rows, one handler of each kind per row.
  void TrackBarActionsPerSecondChange() { TrackBarSpeedChange(sr_actions); }
  void TrackBarWarriorsPerSecondChange() { TrackBarSpeedChange(sr_warriors); }
  void TrackBarProcessesPerSecondChange() { TrackBarSpeedChange(sr_processes); }
  void TrackBarCyclesPerSecondChange() { TrackBarSpeedChange(sr_cycles); }
  void TrackBarRoundsPerSecondChange() { TrackBarSpeedChange(sr_rounds); }
  void EditActionsPerSecondChange() { EditSpeedChange(sr_actions); }
  void EditWarriorsPerSecondChange() { EditSpeedChange(sr_warriors); }
  void EditProcessesPerSecondChange() { EditSpeedChange(sr_processes); }
  void EditCyclesPerSecondChange() { EditSpeedChange(sr_cycles); }
  void EditRoundsPerSecondChange() { EditSpeedChange(sr_rounds); }
  void RadioButtonActionsPerSecondMouseUp() { RadioButtonSpeedMouseUp(sr_actions); }
  void RadioButtonWarriorsPerSecondMouseUp() { RadioButtonSpeedMouseUp(sr_warriors); }
  void RadioButtonProcessesPerSecondMouseUp() { RadioButtonSpeedMouseUp(sr_processes); }
  void RadioButtonCyclesPerSecondMouseUp() { RadioButtonSpeedMouseUp(sr_cycles); }
  void RadioButtonRoundsPerSecondMouseUp() { RadioButtonSpeedMouseUp(sr_rounds); }
  void ActivateActionThrottle() { ActivateThrottle(sr_actions); }
  void ActivateWarriorThrottle() { ActivateThrottle(sr_warriors); }
  void ActivateProcessThrottle() { ActivateThrottle(sr_processes); }
  void ActivateCycleThrottle() { ActivateThrottle(sr_cycles); }
  void ActivateRoundThrottle() { ActivateThrottle(sr_rounds); }
  void UnCheckAutomaticExecutionRadioButtons();

  // Live refresh.
  void TimerVisualizationTimer();
  void LabeledEditVisualizerRefreshRateChange();

  // Core View windows: the one activated last receives core-range selections.
  TFormCoreView* ActiveFormCoreView() const override { return mActiveFormCoreView; }
  void OnCoreViewActivated(TFormCoreView* ParaForm) override { mActiveFormCoreView = ParaForm; }
  void OnCoreViewClosed(TFormCoreView*) override { mActiveFormCoreView = nullptr; }
  void MenuItemCoreViewClick();

  // Breakpoints (form_main_breakpoints.cpp): the cell menu of the core picture and
  // the Core View, a breakpoint on a cell, the panel, and whether the battle is
  // held at a hit (Continue goes on).
  void FillCellMenu(QMenu& ParaMenu, int ParaCell) override;
  void AddCellBreakpoint(int ParaCell, bool ParaExecuted);
  TBreakpointsPanel& BreakpointsPanel();
  bool BreakpointHeld() const { return mBreakHeld; }
  const QString& BreakpointHitText() const { return mBreakpointHitText; }

  // The manual rows beside the cycle row, the execution status, the process
  // and P-space pictures and the battle results (form_main_execution.cpp).
  void ButtonManualActionsClick();
  void ButtonManualWarriorsClick();
  void ButtonManualProcessesClick();
  void ButtonManualRoundsClick();
  void SaveResultsClick();
  void CopyResultsClick();
  // The results of the last finished or stopped battle as CSV; empty when none.
  QString BattleResultsCsv() const;
  // The question "Save results..." asks for the file; the default is a file
  // dialog, tests put their own answer here.
  void SetResultsFileQuestion(std::function<QString()> ParaQuestion);
  const TExecutionStatus& ExecutionStatus() const;
  TProcessHistoryPicture& ProcessHistoryPicture() { return *ImageProcesses; }
  TPSpacePicture& PSpacePicture() { return *ImagePSpace; }

  // Battle settings, warriors from files and samples (form_main_settings.cpp).
  // The settings of the next battle: those waiting for the running battle to
  // end, else the engine's.
  TBattleSettings NextBattleSettings() const;
  // Takes the settings for the next battle (at once when idle), keeps them in the
  // settings file and assembles the listed warriors again under them, in the
  // background; a warrior that no longer assembles is emptied and its editor
  // opened on the diagnostics.
  void SetNextBattleSettings(const TBattleSettings& ParaSettings);
  // What the assembler sees for the next battle: its settings and its number of
  // warriors (WARRIORS: 2 for a duel, every listed warrior for a multi battle).
  AssemblerSettings NextAssemblerSettings() const;
  void BattleSettingsClick();
  // "Battle" > "Benchmark..." (form_main_benchmark.cpp), and a pairing of its
  // results loaded into the list for watching: the two warriors alone.
  void BenchmarkClick();
  void LoadBenchmarkPairing(int ParaListIndexA, const QString& ParaNameA, const QString& ParaFileA,
                            int ParaListIndexB, const QString& ParaNameB, const QString& ParaFileB);
  // The code entry ParaIndex assembled for the list, as a battle here would load it
  // (no code when it does not convert): what the benchmark and optimiser play.
  cli::TBattleWarrior ListWarriorCode(int ParaIndex, const TBattleSettings& ParaSettings) const;
  // "Battle" > "Optimize..." (form_main_optimize.cpp) on the selected warrior, and a
  // variant it found opened as a new entry whose editor holds the unsaved source.
  void OptimizeClick();
  void OpenOptimizedVariant(const QString& ParaName, const std::string& ParaSource);
  void WarriorAddFromFileClick();
  // One entry per file, its source loaded, and assembled in the background; an
  // entry whose source does not assemble has its editor opened on the
  // diagnostics. Files that cannot be read are reported and skipped. Returns
  // the entries added.
  int AddWarriorsFromFiles(const QStringList& ParaPaths);
  // Shows entry ParaIndex's editor window, as "Open" does for the selected row.
  void OpenWarriorEditor(int ParaIndex);
  // The settings file that also keeps the window position and the audio choices.
  QString BattleSettingsFilePath() const;

  // The warrior list as a whole (form_main_list.cpp). An entry is a file by
  // its path, or a warrior never saved by its text.
  struct TListEntry {
    QString mPath;
    QString mText;
  };
  std::vector<TListEntry> ListEntries() const;
  // Keeps the list in the settings file (the window does so when it closes).
  void SaveWarriorList();
  // Lists the warriors the settings file keeps, in their order; files that
  // have gone away are named in one message. Returns the entries listed.
  int RestoreWarriorList();
  // "Warrior" > "Restore previous list": the list a benchmark pairing replaced.
  void RestorePreviousListClick();
  // The question asked before a benchmark pairing replaces the list; answers
  // Yes or No. The default is a message box; tests put their own answer here.
  using TReplaceListQuestion = std::function<QMessageBox::StandardButton(const QString& ParaText)>;
  void SetReplaceListQuestion(TReplaceListQuestion ParaQuestion) { mReplaceListQuestion = std::move(ParaQuestion); }

  // Assembling for the list (form_main_assembly.cpp) runs in the background,
  // one warrior after the other in the order asked for; the window answers
  // meanwhile. True while entries wait for or undergo such an assembly, or
  // while Start waits for assemblies or checks the warriors' sources.
  bool Assembling() const;
  // Stops them: their warriors are left without code, and a Start that waited
  // for them does not happen (Esc or the status bar's "Cancel").
  void CancelAssemblies();
  // The assembler the entries' bridges run, new entries' too. By default the
  // one beside the program; tests put a stand-in here.
  void SetAssemblerPath(const std::string& ParaPath);
  QLabel* AssemblingLabel() const { return LabelAssembling; }
  QPushButton* CancelAssemblingButton() const { return ButtonCancelAssembling; }

 signals:
  // The window has been closed: the program ends, even with editor windows open.
  void FormClosed();
  // The assemblies asked for have all ended and their results are shown.
  void AssembliesFinished();

 protected:
  void closeEvent(QCloseEvent* ParaEvent) override;
  void showEvent(QShowEvent* ParaEvent) override;
  void resizeEvent(QResizeEvent* ParaEvent) override;
  bool eventFilter(QObject* ParaWatched, QEvent* ParaEvent) override;

 private:
  void CreateLayout(std::unique_ptr<TAudioHost> ParaAudioHost, const QString& ParaSettingsDirectory);
  QWidget* CreateExecutionPanel();
  void FormCreate();
  void FormDestroy();

  // Start: waits for the assemblies and the check of the sources, then decides.
  void StartBattle();
  void StartBattleNow(const QList<int>& ParaStale);
  void StopBattle();

  void TrackBarSpeedChange(TSpeedRow ParaRow);
  void EditSpeedChange(TSpeedRow ParaRow);
  void RadioButtonSpeedMouseUp(TSpeedRow ParaRow);
  void ActivateThrottle(TSpeedRow ParaRow);

  void SetTimerVisualizationEnabled(bool ParaEnabled);

  // form_main_history.cpp: going back within the round held. The Back buttons of a
  // manual row (the instruction and cycle rows) and "Back to round start".
  void AddBackButtons(QHBoxLayout* ParaRow, TSpeedRow ParaLevel);
  void ButtonBackClick(TSpeedRow ParaLevel);
  void ButtonBackToRoundStartClick();
  // Back to the state just before the step that last wrote the cell; false (and a
  // message in the status bar) when it was not written in this round before now.
  bool BackToLastWrite(int ParaCell);
  // "Back to the last write of this cell" on a Core View window's listing.
  void AddCoreViewHistoryMenu(QWidget& ParaView);
  // A battle moved to another moment: every view shows it at once.
  void ShowMomentReached(const QString& ParaMessage);
  // The battle, paused first if paced, taken to another moment of its round.
  bool SeekRound(const TRoundSeek& ParaSeek);

  // form_main_deaths.cpp: the battle log, "Explain deaths" and "Save trace...".
  void CreateDeathReports();
  void DeathReportsBattleStarting();
  void ExplainDeathsIfDue();
  void SaveTraceClick();

  // form_main_execution.cpp
  void CreateExecutionViews();
  void ButtonManualClick(TSpeedRow ParaRow, QLineEdit* ParaCustomEdit);
  void RestoreExtractionQuantity(TSpeedRow ParaRow);
  bool BattleHeld() const;
  // The pacing the speed rows choose (a row or full speed), in force again.
  void ResumeChosenSpeed();
  // The Pause button and its menu item read "Continue" while the battle is
  // paused or held for manual steps.
  void UpdatePauseButton();
  TExecutionHold BattleHold() const;
  // Under the simulator's lock: the core record's colours by battle index,
  // from the colours of the list positions fighting in those slots.
  void ApplySlotColors();
  void CoreRangeSelectionChanged();
  // The core picture's grid laid out anew for the region it has.
  void LayOutCorePicture();
  void ArrangeSplitter();
  bool mSplitterRestored = false;
  void LoadWindowLayout();
  void SaveWindowLayout();
  QRadioButton* RadioButtonFullSpeed = nullptr;
  QAction* MenuItemBattleFullSpeed = nullptr;
  TStartQuestion mStartQuestion;
  // By list position, fixed at the battle's start.
  std::vector<std::uint32_t> mListColors;
  void ExecutionBattleStarting();
  void ExecutionBattleEnded();
  void CaptureExecutionViews();  // under the simulator's lock
  // A sample of the process history; a later round ends the one in progress.
  void AddProcessSample(std::int64_t ParaRound, std::int32_t ParaCycle, const std::int32_t* ParaCounts);
  void ShowExecutionViews();
  void UpdateProcessesColumn();
  void FillWarriorListResults();
  // Scores and tallies from the thread's counters, without the lock.
  void ShowWarriorTallies();
  // The status bar's progress figure from the last captured status.
  void ShowBattleProgress();
  std::unique_ptr<TFormMainExecution> mExecution;
  TFormCoreView* mActiveFormCoreView = nullptr;
  std::unique_ptr<TCoreRangeSelection> mCoreRangeSelection;
  QLineEdit* EditCustomWarriors = nullptr;
  QLineEdit* EditCustomProcesses = nullptr;
  QLineEdit* EditCustomRounds = nullptr;

  // form_main_breakpoints.cpp
  void CreateBreakpointViews();
  void ShowBreakpointsPanel();
  QStringList ListWarriorNames() const;
  std::vector<std::vector<int>> ListCodeLines() const;
  // The names, source lines and editor marks of the breakpoints brought up to date.
  void RefreshBreakpointWarriors();
  // An editor's margin click on an instruction: its breakpoint set or removed.
  void ToggleCodeBreakpoint(TFormEditorMain* ParaEditor, int ParaOffset);
  // An editor's breakpoints renumbered after a compile, or dropped with their lines.
  void MoveCodeBreakpoints(TFormEditorMain* ParaEditor, const std::vector<int>& ParaFrom,
                           const std::vector<int>& ParaTo);
  // A warrior deleted from the list: its breakpoints go, those of the warriors
  // after it follow them to their new places.
  void BreakpointsWarriorDeleted(int ParaIndex);
  // The editors' shading of the line a battle was held at taken away.
  void ClearHeldLines();
  // After every refresh: a new hit is shown.
  void CheckBreakpointHit();
  // False when no hit holds the battle.
  bool ContinueFromBreakpoint();
  void BreakpointBattleEnded();
  void SaveBreakpoints(TIniFile& ParaIni) const;
  void RestoreBreakpoints(const TIniFile& ParaIni);
  TBreakpointsPanel* mBreakpointsPanel = nullptr;
  QDockWidget* DockBreakpoints = nullptr;
  std::int64_t mSeenBreakpointHits = 0;
  bool mBreakHeld = false;
  QString mBreakpointHitText;

  // form_main_settings.cpp
  void CreateBattleMenus();
  void UpdateBattleMenu();
  bool WarriorListDropEvent(QObject* ParaWatched, QEvent* ParaEvent);
  void LoadBattleSettings();
  void SaveBattleSettings();
  void ApplyPendingBattleSettings();
  // Gives every entry's assembler NextAssemblerSettings(). Entries assembled
  // before under other settings are assembled again.
  void ReassembleForNextBattle();

  // form_main_assembly.cpp
  // Assembles entry ParaIndex from its editor's text in the background; a
  // request for an entry already waiting or assembling supersedes it. One that
  // does not assemble is emptied and its editor opened on the diagnostics.
  void RequestAssembly(int ParaIndex);
  // The editor property that holds the first error of the list's last assembly
  // of its source, while that source does not assemble under the settings.
  static constexpr const char* AssemblyFailureProperty = "AssemblyFailure";
  void EditorCompileFinished(TFormEditorMain* ParaEditor);
  // After entries went away: the assemblies may all have ended.
  void AssembliesChanged();
  bool AssemblyPending(const TFormEditorMain* ParaEditor) const;
  // Assemblies of this window or of an editor window under way.
  bool CompilesPending() const;
  int EntryIndexOf(const TFormEditorMain* ParaEditor) const;
  void UpdateAssemblingStatus();
  void ContinueStart();
  void ContinueStartLater();
  void CheckSource(TFormEditorMain* ParaEditor);
  std::vector<QPointer<TFormEditorMain>> mAssemblyPending;  // in the order asked for
  std::vector<QPointer<TFormEditorMain>> mAssemblyFailed;
  std::vector<QPointer<TFormEditorMain>> mAssemblyCancelled;
  bool mAssembliesAskedFor = false;  // AssembliesFinished is owed
  bool mStartWaiting = false;
  // Start's check of sources whose code is not known to come from them.
  std::vector<QPointer<TFormEditorMain>> mSourcesChecked;
  std::vector<QPointer<TFormEditorMain>> mStaleSources;
  std::unique_ptr<TRedcodeCompiler> mSourceCheck;
  std::unique_ptr<TBackgroundCompile> mSourceCheckCompile;  // goes before its bridge
  QPointer<TFormEditorMain> mSourceChecked;
  std::optional<std::string> mAssemblerPath;
  QLabel* LabelAssembling = nullptr;
  QPushButton* ButtonCancelAssembling = nullptr;
  QShortcut* mCancelAssemblingShortcut = nullptr;
  void ReportProblem(const QString& ParaMessage);
  std::optional<TBattleSettings> mPendingBattleSettings;
  QString mLastWarriorDirectory;
  QAction* MenuItemWarriorAddFromFile = nullptr;
  QMenu* MenuWarriorAddSample = nullptr;
  QAction* MenuItemBattleStartStop = nullptr;
  QAction* MenuItemBattlePauseUnpause = nullptr;
  QAction* MenuItemBattleSettings = nullptr;
  void ApplyTimerVisualization();
  int SelectedWarriorIndex() const;

  // Battle state first, then the owned engine objects (freed in FormDestroy in
  // their own order). The audio state lives in the audio controls.
  bool mRunning = false;
  bool mPaused = false;
  bool mDrawing = false;
  bool mChangingSpeedSettings = false;
  std::unique_ptr<TsimulatorSettings> mSimulatorSettings;
  std::unique_ptr<TSimulatorCoreVisualizer> mSimulatorCoreVisualizer;
  std::unique_ptr<TSimulatorCoreSoundalizer> mSimulatorCoreSoundalizer;
  std::unique_ptr<TSimulator> mSimulator;
  std::unique_ptr<TGUIWarriorManager> mGUIWarriorManager;
  std::mt19937 mRandom;
  bool mFormDestroyed = false;
  bool mFirstShow = true;

  // The refresh timer runs only while enabled and its interval is above 0: an
  // interval of 0 means "no more ticks", not "as often as possible".
  bool mVisualizationEnabled = true;
  int mVisualizationInterval = 16;

  TDeleteQuestion mDeleteQuestion;

  // Controls (owned by Qt's parent chain).
  QTabWidget* PageControlMain = nullptr;
  QSplitter* SplitterMain = nullptr;
  QTreeWidget* WarriorListView = nullptr;
  QScrollArea* ScrollBoxCore = nullptr;
  TPixelMapControl* PixelMapControlCore = nullptr;
  TProcessHistoryPicture* ImageProcesses = nullptr;
  TPSpacePicture* ImagePSpace = nullptr;
  QScrollArea* ScrollBoxExecution = nullptr;
  QScrollArea* ScrollBoxAudio = nullptr;
  TAudioControls* AudioControls = nullptr;
  QPlainTextEdit* MemoExecutionStatus = nullptr;
  std::array<TMouseUpRadioButton*, SpeedRowCount> mSpeedRadioButton{};
  std::array<QLineEdit*, SpeedRowCount> mSpeedEdit{};
  std::array<QSlider*, SpeedRowCount> mSpeedTrackBar{};
  QPushButton* ButtonStartStop = nullptr;
  QPushButton* ButtonPauseUnpause = nullptr;
  QCheckBox* CheckBoxParallelExecution = nullptr;
  QLineEdit* LabeledEditVisualizerRefreshRate = nullptr;
  QLineEdit* EditCustomCycles = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MenuItemWarriorNew = nullptr;
  QAction* MenuItemWarriorOpen = nullptr;
  QAction* MenuItemWarriorDelete = nullptr;
  QAction* MenuItemCoreView = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* TimerVisualization = nullptr;

  // form_main_layout.cpp: the panels the player may hide or move, and the
  // View and Help menus.
  void CreateViewMenu();
  void CreateHelpMenu();
  void SetAudioOnMainPage(bool ParaOnMainPage);
  void ApplyPanelChoices();
  // The frame moved and shrunk into the screen's available area.
  void FitWindowIntoScreen();
  void ShowHelpText(const QString& ParaTitle, const QString& ParaHtml);
  // Shows a new Core View window beside the main window, inside the screen.
  void PlaceCoreView(QWidget* ParaView);
  // Gives the execution panel the height its controls need, from the core
  // picture while the picture keeps a third of the window.
  void KeepExecutionPanelInSight();
  QString ShortcutsText() const;
  QSplitter* SplitterCore = nullptr;
  QWidget* PanelPictures = nullptr;
  QWidget* GroupBoxExecutionStatus = nullptr;
  QScrollArea* ScrollBoxProcesses = nullptr;
  QScrollArea* ScrollBoxPSpace = nullptr;
  QAction* MenuItemViewStatus = nullptr;
  QAction* MenuItemViewProcesses = nullptr;
  QAction* MenuItemViewPSpace = nullptr;
  QAction* MenuItemViewAudioOnMainPage = nullptr;

  // form_main_list.cpp
  // Replaces the list by these entries; returns the paths that have gone away.
  // ParaKeepEditedText: an entry's text replaces its file's where they differ.
  QStringList SetListEntries(const std::vector<TListEntry>& ParaEntries, bool ParaKeepEditedText);
  // Asks before a benchmark pairing replaces the list, and keeps the list.
  bool AskToReplaceList(const QString& ParaPairing);
  TReplaceListQuestion mReplaceListQuestion;
  std::optional<std::vector<TListEntry>> mPreviousList;
  QAction* MenuItemRestorePreviousList = nullptr;
  // The plain sound switch and where a recording goes (form_main_layout.cpp).
  QAction* MenuItemSound = nullptr;
  QLabel* LabelRecording = nullptr;
  void AudioActiveChanged(bool ParaActive, const QString& ParaRecordingFile);

  // Who killed whom: the battle log and what a battle is replayed from.
  QPlainTextEdit* MemoBattleLog = nullptr;
  QAction* MenuItemBattleExplainDeaths = nullptr;
  QAction* MenuItemBattleSaveTrace = nullptr;
  std::optional<std::uint32_t> mNextBattleSeed;
  std::shared_ptr<TDeathReportState> mDeathReports;  // shared: its type is complete in one file only
};

}  // namespace halvorn
