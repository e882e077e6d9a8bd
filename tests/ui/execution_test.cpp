// What the main window shows of a battle and how it is stepped by hand: the
// execution status, the process history and P-space pictures, the processes
// and round-tally columns, the manual rows, the battle results as CSV, and the
// Core View window reached from the core picture.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <sstream>
#include <functional>
#include <memory>
#include <vector>

#include "authoring/gui_warrior.h"
#include "cli/trace.h"
#include "engine/random_position_generator.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/simulator_settings.h"
#include "engine/speed_throttle.h"
#include "sound/audio_host.h"
#include "tests/ui/halvorn_test_application.h"
#include "ui/main/application.h"
#include "ui/main/battle_results.h"
#include "ui/main/battle_settings.h"
#include "ui/main/execution_status.h"
#include "ui/core_view/form_core_view.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/form_main.h"
#include "ui/main/process_history_picture.h"
#include "ui/main/pspace_picture.h"
#include "visual/core_viewer.h"
#include "visual/core_visualizer.h"
#include "visual/core_range_outline.h"
#include "visual/pixel_map_control.h"

namespace halvorn {
namespace {

using test_application::ReportedErrors;

constexpr int Timeout = 120000;  // ms; only reached when something is wrong

// ---- The process history ----

TEST(ProcessHistoryTest, KeepsTheLastSamplesOfTheRoundAndScrollsWhenFull) {
  TProcessHistory history;
  history.SetWarriorCount(2);
  EXPECT_EQ(history.SampleCount(), 0);
  EXPECT_EQ(history.MaxCount(), 1);

  const std::int32_t first[2] = {1, 1};
  const std::int32_t second[2] = {3, 1};
  const std::int32_t third[2] = {4, 0};
  history.AddSample(1, first);
  history.AddSample(5, second);
  // The same cycle again: still in progress, the sample is replaced.
  history.AddSample(5, third);
  ASSERT_EQ(history.SampleCount(), 2);
  EXPECT_EQ(history.Cycle(1), 5);
  EXPECT_EQ(history.Count(1, 0), 4);
  EXPECT_EQ(history.Count(1, 1), 0);
  EXPECT_EQ(history.MaxCount(), 4);

  // An earlier cycle is a new round.
  history.AddSample(2, second);
  ASSERT_EQ(history.SampleCount(), 1);
  EXPECT_EQ(history.Cycle(0), 2);

  // Full: the oldest samples make room, in order.
  for (int cycle = 3; cycle < 3 + TProcessHistory::Capacity + 10; ++cycle) {
    const std::int32_t counts[2] = {cycle, 7};
    history.AddSample(cycle, counts);
  }
  ASSERT_EQ(history.SampleCount(), TProcessHistory::Capacity);
  const int newest = 2 + TProcessHistory::Capacity + 10;
  EXPECT_EQ(history.Cycle(TProcessHistory::Capacity - 1), newest);
  EXPECT_EQ(history.Cycle(0), newest - TProcessHistory::Capacity + 1);
  EXPECT_EQ(history.Count(0, 0), newest - TProcessHistory::Capacity + 1);
  EXPECT_EQ(history.Count(TProcessHistory::Capacity - 1, 1), 7);
  EXPECT_EQ(history.MaxCount(), newest);
}

// The lines scale to the picture's height: the largest count reaches the row
// under the captions and no line leaves the picture, at any size.
TEST(ProcessHistoryPictureTest, TheLargestCountReachesTheTopRowAndNoLineLeavesThePicture) {
  for (const QSize size : {QSize(300, 48), QSize(800, 100), QSize(400, 260)}) {
    TProcessHistoryPicture picture;
    picture.resize(size);
    picture.SetColors({0x0000FF00u, 0x000000FFu});
    picture.History().SetWarriorCount(2);
    for (std::int32_t cycle = 0; cycle < 200; ++cycle) {
      const std::int32_t counts[2] = {cycle < 100 ? 1 + cycle * 80 : 8001 - (cycle - 100) * 40, 3};
      picture.History().AddSample(cycle, counts);
    }
    const QImage image = picture.grab().toImage();
    ASSERT_EQ(image.size(), size);
    int highest = image.height();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == qRgb(0, 255, 0)) highest = std::min(highest, y);
    EXPECT_EQ(highest, picture.PlotTop()) << size.width() << "x" << size.height();
    EXPECT_LT(picture.PlotTop(), size.height() / 2) << size.width() << "x" << size.height();
  }
}

// ---- The P-space picture ----

TEST(PSpacePictureTest, ShadesEachCellAndFramesCellZero) {
  TPSpacePicture picture;
  picture.SetLayout(2, 500, 8000);
  picture.SetColors({0x0000FFFFu, 0x00FFFF00u});
  std::vector<std::int16_t> cells(500, 0);
  cells[0] = 1;
  cells[1] = 7999;  // -1: as bright as +1
  cells[250] = 4000;
  picture.Capture(0, cells.data(), static_cast<int>(cells.size()));
  picture.Render();
  const QImage& image = picture.Image();
  ASSERT_EQ(image.size(), QSize(500, 40));

  // Warrior 1's strip is rows 0 to 19, warrior 2's rows 20 to 39.
  int warrior = -1;
  int cell = -1;
  ASSERT_TRUE(picture.CellAt(QPoint(3, 5), warrior, cell));
  EXPECT_EQ(warrior, 0);
  EXPECT_EQ(cell, 0);
  // 499 cells over 487 columns: a column may show two cells.
  ASSERT_TRUE(picture.CellAt(QPoint(picture.CellColumn(250), 25), warrior, cell));
  EXPECT_EQ(warrior, 1);
  EXPECT_TRUE(cell == 249 || cell == 250) << cell;
  // The last column shows the last cell.
  cells.assign(500, 0);
  cells[499] = 4000;
  picture.Capture(1, cells.data(), static_cast<int>(cells.size()));
  picture.Render();
  EXPECT_EQ(picture.Image().pixel(499, 25), qRgb(255, 255, 0));

  // Cell 0 in a white frame, shaded inside; nothing of the other colour.
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(9, 10), qRgb(255, 255, 255));
  const QRgb one = image.pixel(4, 10);
  EXPECT_EQ(qRed(one), 0);
  EXPECT_GT(qGreen(one), 60);
  EXPECT_EQ(qGreen(one), qBlue(one));
  EXPECT_EQ(image.pixel(picture.CellColumn(1), 10), one);
  // Half the core is the brightest shade; 0 is black.
  EXPECT_EQ(image.pixel(picture.CellColumn(250), 10), qRgb(0, 255, 255));
  EXPECT_EQ(image.pixel(picture.CellColumn(100), 10), qRgb(0, 0, 0));
  // Warrior 2's P-space is all 0: only its frame shows.
  EXPECT_EQ(image.pixel(0, 20), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(4, 30), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(picture.CellColumn(250), 30), qRgb(0, 0, 0));
}

// ---- The status text ----

TEST(ExecutionStatusTest, IdleOrTheBattleTheWarriorAndTheStepInProgress) {
  TExecutionStatus status;
  EXPECT_EQ(ExecutionStatusText(status, {}), "idle");

  status.mRunning = true;
  status.mBattleType = sbt_duel;
  status.mCoreSize = 8000;
  status.mRosterCount = 3;
  status.mWarriorCount = 2;
  status.mPairing = 2;
  status.mPairingCount = 3;
  status.mPairingRoster[0] = 0;
  status.mPairingRoster[1] = 2;
  status.mRound = 4;
  status.mRounds = 100;
  status.mCycle = 17;
  status.mCycles = 80000;
  status.mWarrior = 1;
  status.mWarriorRoster = 2;
  status.mProcesses = 3;
  status.mQueueHead = 101;
  status.mWarriorsAlive = 2;
  status.mExecutedSteps = 40;
  status.mStage = es_addressed_a;
  status.mInstructionPointer = 100;
  status.mInstruction.xSet(op_mov, mod_i, am_direct, 2, am_b_indirect, 3);
  status.mPointerA = 102;
  status.mPointerB = 7000;
  status.mCellAtInstructionPointer = status.mInstruction;
  status.mCellA = EmptyCell;
  const QString names = QStringLiteral("Imp,Dwarf,Pointer");
  const QString text = ExecutionStatusText(status, names.split(','));
  EXPECT_EQ(text,
            "Battle: duel, pairing 2 of 3: 1 (Imp) against 3 (Pointer)\n"
            "Round: 4 of 100\n"
            "Cycle: 17 of 80000\n"
            "Warriors alive: 2\n"
            "Warrior: 3 (Pointer)\n"
            "Processes: 3\n"
            "InstructionPointer: 100\n"
            "Instruction: MOV.I $2, @3\n"
            "Next action: Addressing B\n"
            "PointerA: 102\n"
            "Next instruction: 101\n"
            "Steps executed: 40\n"
            "\n"
            "100: MOV.I $2, @3\n"
            "102: DAT.F $0, $0");

  status.mStage = es_done;
  status.mBattleType = sbt_multi;
  status.mWarriorCount = 3;
  const QString done = ExecutionStatusText(status, names.split(','));
  EXPECT_TRUE(done.startsWith("Battle: multi, 3 warriors\n"));
  EXPECT_TRUE(done.contains("\nStep: done\nPointerA: 102\nPointerB: 7000\n"));
  EXPECT_TRUE(done.endsWith("\n7000: DAT.F $0, $0"));
}

// ---- Results ----

TEST(BattleResultsTest, CsvHasOneLinePerWarriorWithTheSettings) {
  TBattleResults results;
  TsimulatorSettings settings;
  settings.SetBattleType(sbt_duel);
  settings.SetMaxRounds(7);
  results.SetSettings(settings, true);
  // "Warrior size" is each warrior's own length; the setting has its own column.
  results.mRows.push_back({"/home/p/imp.red", "Imp", "A. K. Dewdney", 9, 2, 3, 2, 1});
  results.mRows.push_back({"", "Say \"hi\", then", " padded", 0, 0, 0, 7, 12});
  EXPECT_EQ(results.Csv(),
            "File,Name,Author,Score,Wins,Ties,Losses,Battle type,Scoring,Rounds,Rounds completed,Core size,Cycles,"
            "Processes,Warrior size,Maximum warrior size,Minimum distance,P-space size,Parallel execution\r\n"
            "/home/p/imp.red,Imp,A. K. Dewdney,9,2,3,2,duel,wins plus ties,7,7,8000,80000,8000,1,100,100,500,yes\r\n"
            ",\"Say \"\"hi\"\", then\",\" padded\",0,0,0,7,duel,wins plus ties,7,7,8000,80000,8000,12,100,100,500,yes"
            "\r\n");
}

TEST(BattleResultsTest, SavesLatin1OrUtf8WithAMarkAndReportsAFailure) {
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  TBattleResults results;
  results.mRows.push_back({"", QString::fromUtf8("Caf\xC3\xA9"), "", 1, 0, 0, 0});
  QString error;
  const QString path = directory.filePath("latin1.csv");
  ASSERT_TRUE(SaveBattleResults(results, path, error)) << error.toStdString();
  QFile latin1(path);
  ASSERT_TRUE(latin1.open(QIODevice::ReadOnly));
  const QByteArray latin1Bytes = latin1.readAll();
  EXPECT_TRUE(latin1Bytes.contains(",Caf\xE9,"));
  EXPECT_FALSE(latin1Bytes.startsWith("\xEF\xBB\xBF"));

  // A name outside Latin-1 must survive.
  results.mRows.front().mName = QString::fromUtf8("\xE6\x9D\xB1");
  const QString utf8Path = directory.filePath("utf8.csv");
  ASSERT_TRUE(SaveBattleResults(results, utf8Path, error));
  QFile utf8(utf8Path);
  ASSERT_TRUE(utf8.open(QIODevice::ReadOnly));
  const QByteArray utf8Bytes = utf8.readAll();
  EXPECT_TRUE(utf8Bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(utf8Bytes.contains(",\xE6\x9D\xB1,"));

  EXPECT_FALSE(SaveBattleResults(results, directory.filePath("no/such/folder/r.csv"), error));
  EXPECT_FALSE(error.isEmpty());
}

// ---- The window ----

// The processes of the "spl 0 / jmp -1" warrior after some cycles of one step,
// by the queue semantics alone: a split queues the next cell, then its target.
int SplitterProcesses(int ParaCycles) {
  std::deque<int> queue{0};
  for (int cycle = 0; cycle < ParaCycles; ++cycle) {
    const int offset = queue.front();
    queue.pop_front();
    if (offset == 0) {
      queue.push_back(1);
      queue.push_back(0);
    } else {
      queue.push_back(0);
    }
  }
  return static_cast<int>(queue.size());
}

const char* const ImpSource = "start mov 0, 1\n      end start\n";
const char* const SplitterSource = ";name Splitter\nstart spl 0\n      jmp -1\n      end start\n";
// The first instruction's operands point two and eight cells ahead.
const char* const PointerSource =
    ";name Pointer\n"
    "start mov.i $2, @3\n"
    "      jmp.a $-1, $0\n"
    "bomb  dat.f #0, #0\n"
    "ptr   dat.f #0, #5\n"
    "      end start\n";

class ExecutionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReportedErrors().clear();
    ASSERT_TRUE(mSettingsDirectory.isValid());
    mForm = std::make_unique<TFormMain>(
        std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}), mSettingsDirectory.path());
    mForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mForm.get()));
  }

  void TearDown() override {
    mForm.reset();
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join('\n').toStdString();
  }

  template <class T>
  T& Control(const char* ParaName) {
    T* control = mForm->findChild<T*>(QString::fromLatin1(ParaName));
    if (control == nullptr) throw std::runtime_error(std::string("no control ") + ParaName);
    return *control;
  }

  QAction& MenuAction(const char* ParaText) {
    for (QAction* action : mForm->findChildren<QAction*>())
      if (action->text() == QLatin1String(ParaText)) return *action;
    throw std::runtime_error(std::string("no menu item ") + ParaText);
  }

  void Click(const char* ParaButton) { QTest::mouseClick(&Control<QPushButton>(ParaButton), Qt::LeftButton); }

  static void Type(QLineEdit& ParaEdit, const QString& ParaText) {
    ParaEdit.selectAll();
    QTest::keyClicks(&ParaEdit, ParaText);
  }

  QTreeWidget& List() { return Control<QTreeWidget>("WarriorListView"); }
  QString StartStopText() { return Control<QPushButton>("ButtonStartStop").text(); }
  QString Cell(int ParaRow, int ParaColumn) {
    QTreeWidgetItem* item = List().topLevelItem(ParaRow);
    return item == nullptr ? QStringLiteral("<no row>") : item->text(ParaColumn);
  }
  QString StatusText() { return Control<QPlainTextEdit>("MemoExecutionStatus").toPlainText(); }
  const TExecutionStatus& Status() { return mForm->ExecutionStatus(); }
  TSimulator& Simulator() { return mForm->Simulator(); }

  static bool AssemblerAvailable() {
    return QFileInfo(TRedcodeCompiler::ExecutableDirectory().c_str() + QStringLiteral("pmarsw95")).isExecutable();
  }

  // As a player does it: "New", put the source into the entry's editor,
  // "Compile" from its menu.
  void AddWarrior(const char* ParaSource) {
    MenuAction("New").trigger();
    const int index = mForm->GUIWarriorManager().WarriorCount() - 1;
    auto& editor = static_cast<TFormEditorMain&>(mForm->GUIWarriorManager().Warrior(index).Editor());
    editor.SynEditMain()->setText(QString::fromLatin1(ParaSource));
    QAction* compile = nullptr;
    for (QAction* action : editor.findChildren<QAction*>())
      if (action->text().remove('&') == QLatin1String("Compile")) compile = action;
    ASSERT_NE(compile, nullptr);
    compile->trigger();
    // The assembler runs in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.Compiling(); }, Timeout)) << ParaSource;
    // and the list's own assemblies, which "New" asked for, before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mForm->Assembling(); }, Timeout)) << ParaSource;
    ASSERT_GT(editor.RedcodeCompiler().Warrior().Size(), 0) << ParaSource;
    mForm->RefreshWarriorListView();
  }

  bool WaitFor(const std::function<bool()>& ParaCondition) { return QTest::qWaitFor(ParaCondition, Timeout); }

  // Starts a battle of the listed warriors held before its first cycle: a
  // manual step without a battle starts one held by its row, nothing granted.
  void StartHeld(int ParaRounds, int ParaCycles) {
    mForm->SimulatorSettings().SetMaxRounds(ParaRounds);
    mForm->SimulatorSettings().SetMaxCycles(ParaCycles);
    Click("ButtonManualCyclesAll");
    ASSERT_TRUE(mForm->Running());
    ASSERT_TRUE(WaitFor([&] { return Status().mRound == 1 && Status().mWarriorCount > 0; }));
  }

  // Where the battle's warriors stand: the queue's head, or the address of the
  // step in progress when its process is out of the queue; -1 for neither.
  std::vector<int> Heads() {
    std::vector<int> heads;
    Simulator().Lock();
    const TSimulatorStepStatus& step = Simulator().StepStatus();
    for (int k = 0; k < Simulator().WarriorCount(); ++k) {
      int head = Simulator().Warrior(k)->ProcessQueue().Head();
      if (head < 0 && step.mWarrior == k && step.mStage != sts_none && step.mStage != sts_done)
        head = step.mInstructionPointer;
      heads.push_back(head);
    }
    Simulator().UnLock();
    return heads;
  }

  // Steps taken by a battle of imps since ParaFrom: each step moves an imp one
  // cell on; a step in progress has not moved it yet.
  int ImpSteps(const std::vector<int>& ParaFrom) {
    const std::vector<int> heads = Heads();
    const int coreSize = mForm->SimulatorSettings().CoreSize();
    int steps = 0;
    for (std::size_t k = 0; k < heads.size(); ++k) {
      if (heads[k] < 0) return -1;
      steps += ((heads[k] - ParaFrom[k]) % coreSize + coreSize) % coreSize;
    }
    return steps;
  }

  // Waits until the throttle has nothing left to hand out and the imps have
  // taken at least ParaSteps: a throttle at speed 0 with an empty bucket holds
  // the battle, so the count read then is final.
  int ImpStepsWhenHeld(TSpeedThrottle& ParaThrottle, const std::vector<int>& ParaFrom, int ParaSteps) {
    int steps = -1;
    WaitFor([&] {
      if (ParaThrottle.Quantity() >= 1) return false;
      steps = ImpSteps(ParaFrom);
      return steps >= ParaSteps;
    });
    return steps;
  }

  QTemporaryDir mSettingsDirectory;
  std::unique_ptr<TFormMain> mForm;
};

TEST_F(ExecutionWindowTest, IdleBeforeABattleWithTheNewColumnsAndNoResults) {
  EXPECT_EQ(StatusText(), "idle");
  EXPECT_TRUE(Control<QPlainTextEdit>("MemoExecutionStatus").isReadOnly());
  QTreeWidgetItem* header = List().headerItem();
  EXPECT_EQ(header->text(5), "Processes:");
  EXPECT_EQ(header->text(6), "Wins:");
  EXPECT_EQ(header->text(7), "Ties:");
  EXPECT_EQ(header->text(8), "Losses:");
  EXPECT_FALSE(MenuAction("Save results...").isEnabled());
  EXPECT_FALSE(MenuAction("Copy results").isEnabled());
  EXPECT_EQ(mForm->BattleResultsCsv(), "");
  // Both live in the "Battle" menu.
  auto* battle = mForm->findChild<QMenu*>("MenuBattle");
  ASSERT_NE(battle, nullptr);
  EXPECT_TRUE(battle->actions().contains(&MenuAction("Save results...")));
  EXPECT_TRUE(battle->actions().contains(&MenuAction("Copy results")));
  // The process picture fills its box, whatever size it gets.
  EXPECT_EQ(Control<TProcessHistoryPicture>("ImageProcesses").size(),
            Control<QScrollArea>("ScrollBoxProcesses").viewport()->size());
  EXPECT_EQ(Control<TPSpacePicture>("ImagePSpace").size(), QSize(500, 40));
}

TEST_F(ExecutionWindowTest, SingleActionsShowTheInstructionAndWhereItsOperandsPoint) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(PointerSource);
  AddWarrior(ImpSource);
  StartHeld(1, 1000);
  ASSERT_TRUE(WaitFor([&] { return StatusText().startsWith("Battle: multi, 2 warriors\nRound: 1 of 1\n"); }));
  EXPECT_FALSE(StatusText().contains("Cycle:"));

  const int coreSize = mForm->SimulatorSettings().CoreSize();
  Click("ButtonManualActionsAddressingA");
  ASSERT_TRUE(WaitFor([&] { return Status().mStage == es_addressed_a; }));
  // Only the action throttle is enabled, at speed 0: the step waits before "Addressing B".
  EXPECT_TRUE(Simulator().ActionThrottle().Enabled());
  EXPECT_EQ(Simulator().ActionThrottle().Speed(), 0);
  EXPECT_FALSE(Simulator().CycleThrottle().Enabled());
  const int pc = Status().mInstructionPointer;
  Simulator().Lock();
  const Tinstruction instruction = Simulator().Core()[static_cast<std::size_t>(pc)];
  const Tinstruction ptr = Simulator().Core()[static_cast<std::size_t>((pc + 3) % coreSize)];
  Simulator().UnLock();
  EXPECT_EQ(Status().mInstruction, instruction);
  EXPECT_EQ(instruction.InstructionCode(), static_cast<unsigned>(op_mov));
  // $2: two cells on; @3: the cell three on, then as far as its B value says.
  const int pointerA = (pc + 2) % coreSize;
  const int pointerB = (pc + 3 + ptr.mValueB) % coreSize;
  ASSERT_EQ(ptr.mValueB, 5);
  EXPECT_EQ(Status().mPointerA, pointerA);
  ASSERT_TRUE(WaitFor([&] { return StatusText().contains(QStringLiteral("PointerA: %1\n").arg(pointerA)); }));
  QString text = StatusText();
  EXPECT_TRUE(text.contains("Cycle: 1 of 1000\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Warrior: 1 (Pointer)\nProcesses: 1\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("InstructionPointer: %1\nInstruction: MOV.I $2, @3\n"
                                           "Next action: Addressing B\n").arg(pc)))
      << text.toStdString();
  EXPECT_FALSE(text.contains("PointerB:"));
  // A process in the middle of its step still counts.
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 5) == "1"; }));

  Click("ButtonManualActionsAddressingB");
  ASSERT_TRUE(WaitFor([&] { return StatusText().contains(QStringLiteral("PointerB: %1\n").arg(pointerB)); }));
  text = StatusText();
  EXPECT_TRUE(text.contains("Next action: Operation\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("PointerA: %1\n").arg(pointerA)));
  EXPECT_TRUE(text.endsWith(QStringLiteral("%1: DAT.F $0, $0").arg(pointerB))) << text.toStdString();

  // The operation copies the bomb; then the imp's step waits before its first action.
  Click("ButtonManualActionsOperation");
  ASSERT_TRUE(WaitFor([&] { return Status().mWarrior == 1 && Status().mStage == es_fetched; }));
  text = StatusText();
  EXPECT_TRUE(text.contains("Warrior: 2 (")) << text.toStdString();
  EXPECT_TRUE(text.contains("Instruction: MOV.I $0, $1\nNext action: Addressing A\n")) << text.toStdString();
  Simulator().Lock();
  EXPECT_EQ(Simulator().Core()[static_cast<std::size_t>(pointerB)],
            Simulator().Core()[static_cast<std::size_t>(pointerA)]);
  Simulator().UnLock();
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  EXPECT_EQ(StatusText(), "idle");
}

TEST_F(ExecutionWindowTest, ProcessCountsOfASplittingWarriorInTheListAndThePicture) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(SplitterSource);
  AddWarrior(ImpSource);
  StartHeld(1, 1000);
  Click("ButtonManualCycles50");
  ASSERT_TRUE(WaitFor([&] { return Status().mCycle == 50 && Simulator().CycleThrottle().Quantity() < 1; }));
  const int expected = SplitterProcesses(50);
  ASSERT_EQ(expected, 32);
  Simulator().Lock();
  EXPECT_EQ(Simulator().Warrior(0)->ProcessQueue().Processes(), expected);
  Simulator().UnLock();
  // A held battle keeps the column up to date.
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 5) == QString::number(expected) && Cell(1, 5) == "1"; }));

  const TProcessHistory& history = mForm->ProcessHistoryPicture().History();
  ASSERT_TRUE(WaitFor([&] { return history.SampleCount() > 0 && history.Cycle(history.SampleCount() - 1) == 50; }));
  EXPECT_EQ(history.WarriorCount(), 2);
  EXPECT_EQ(history.Count(history.SampleCount() - 1, 0), expected);
  EXPECT_EQ(history.Count(history.SampleCount() - 1, 1), 1);
  EXPECT_EQ(history.MaxCount(), expected);
  // The line is drawn in the warrior's colour (cyan for the first).
  const QImage picture = mForm->ProcessHistoryPicture().grab().toImage();
  bool cyan = false;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      cyan = cyan || picture.pixel(x, y) == (TFormMain::FixedWarriorColor[0] | 0xFF000000u);
  EXPECT_TRUE(cyan);

  // The P-space strips: cell 0 holds the core size - 1 in the first round.
  ASSERT_EQ(mForm->PSpacePicture().WarriorCount(), 2);
  EXPECT_EQ(mForm->PSpacePicture().Cell(0, 0), 7999);
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
}

TEST_F(ExecutionWindowTest, EachManualRowMovesTheBattleByExactlyItsGrant) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  StartHeld(1, 80000);
  const std::vector<int> start = Heads();
  ASSERT_EQ(start.size(), 2u);
  int taken = 0;
  struct TCase {
    const char* mButton;
    const char* mCustomEdit;  // typed into first when set
    const char* mCustomText;
    TSpeedThrottle& (TSimulator::*mThrottle)();
    int mSteps;  // of the two imps
  };
  const TCase cases[] = {
      // The warrior row: passes over all warriors (one a cycle without parallel execution).
      {"ButtonManualProcesses5", nullptr, nullptr, &TSimulator::ProcessThrottle, 10},
      // The process row: single warrior steps, across cycle ends.
      {"ButtonManualWarriors7", nullptr, nullptr, &TSimulator::WarriorThrottle, 7},
      {"ButtonManualWarriorsCustom", "EditCustomWarriors", "3", &TSimulator::WarriorThrottle, 3},
      {"ButtonManualProcessesCustom", "EditCustomProcesses", "4", &TSimulator::ProcessThrottle, 8},
      {"ButtonManualCycles5", nullptr, nullptr, &TSimulator::CycleThrottle, 10},
  };
  for (const TCase& c : cases) {
    if (c.mCustomEdit != nullptr) Type(Control<QLineEdit>(c.mCustomEdit), QString::fromLatin1(c.mCustomText));
    Click(c.mButton);
    TSpeedThrottle& throttle = (Simulator().*c.mThrottle)();
    // Granting enables only this row's throttle; the chosen speed stays chosen.
    for (const char* radio : {"RadioButtonActionsPerSecond", "RadioButtonWarriorsPerSecond",
                              "RadioButtonProcessesPerSecond", "RadioButtonCyclesPerSecond",
                              "RadioButtonRoundsPerSecond"})
      EXPECT_EQ(Control<QRadioButton>(radio).isChecked(), QByteArray(radio) == "RadioButtonCyclesPerSecond")
          << c.mButton << " " << radio;
    for (TSpeedThrottle* other : {&Simulator().ActionThrottle(), &Simulator().WarriorThrottle(),
                                  &Simulator().ProcessThrottle(), &Simulator().CycleThrottle(),
                                  &Simulator().RoundThrottle()})
      EXPECT_EQ(other->Enabled(), other == &throttle) << c.mButton;
    EXPECT_EQ(throttle.Speed(), 0) << c.mButton;
    taken += c.mSteps;
    EXPECT_EQ(ImpStepsWhenHeld(throttle, start, taken), taken) << c.mButton;
  }

  // The instruction row: three actions make one step, whichever buttons grant them.
  const int held = ImpSteps(start);
  for (const char* button : {"ButtonManualActionsAddressingA", "ButtonManualActionsOperation"}) {
    const TExecutionStage before = Status().mStage;
    Click(button);
    ASSERT_TRUE(WaitFor([&] { return Status().mStage != before && Simulator().ActionThrottle().Quantity() < 1; }));
    EXPECT_EQ(ImpSteps(start), held) << "the step is still in progress";
  }
  Click("ButtonManualActionsAddressingB");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().ActionThrottle(), start, held + 1), held + 1);

  // "All" runs the rest of the cycle: an odd count of steps leaves the
  // second imp's step of the cycle.
  ASSERT_EQ((held + 1) % 2, 1);
  Click("ButtonManualWarriorsAll");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().WarriorThrottle(), start, held + 2), held + 2);

  // Back to automatic pacing: the limit the grants raised is the simulator's again.
  EXPECT_EQ(Simulator().WarriorThrottle().MaximumExtractionQuantity(), TFormMain::AllQuantity);
  QTest::mouseClick(&Control<QRadioButton>("RadioButtonWarriorsPerSecond"), Qt::LeftButton);
  EXPECT_EQ(Simulator().WarriorThrottle().MaximumExtractionQuantity(), 1);
  EXPECT_EQ(Simulator().WarriorThrottle().Speed(), 1);
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
}

TEST_F(ExecutionWindowTest, TheRoundRowGrantsWholeRounds) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetMaxRounds(20);
  mForm->SimulatorSettings().SetMaxCycles(50);
  // Held before the first round.
  Click("ButtonManualRoundsAll");
  ASSERT_TRUE(mForm->Running());
  TSpeedThrottle& rounds = Simulator().RoundThrottle();
  const auto roundsPlayed = [&] {
    // Two imps tie every round.
    return Simulator().Battle().GetWarrior(0)->Ties();
  };
  ASSERT_TRUE(WaitFor([&] { return Status().mRunning && Status().mWarriorCount == 2; }));
  EXPECT_EQ(roundsPlayed(), 0);
  Click("ButtonManualRounds5");
  ASSERT_TRUE(WaitFor([&] { return roundsPlayed() >= 5 && rounds.Quantity() < 1; }));
  ASSERT_TRUE(WaitFor([&] { return Status().mRound == 5; }));
  EXPECT_EQ(roundsPlayed(), 5);
  Type(Control<QLineEdit>("EditCustomRounds"), "3");
  Click("ButtonManualRoundsCustom");
  ASSERT_TRUE(WaitFor([&] { return roundsPlayed() >= 8 && rounds.Quantity() < 1; }));
  EXPECT_EQ(roundsPlayed(), 8);
  EXPECT_EQ(Simulator().Battle().GetWarrior(1)->Ties(), 8);
  EXPECT_EQ(Simulator().Battle().GetWarrior(0)->Wins() + Simulator().Battle().GetWarrior(0)->Losses(), 0);

  // The default custom count, 100, is more than the 12 rounds left: the battle ends.
  Type(Control<QLineEdit>("EditCustomRounds"), "100");
  Click("ButtonManualRoundsCustom");
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Cell(row, 6), "0");
    EXPECT_EQ(Cell(row, 7), "20");
    EXPECT_EQ(Cell(row, 8), "0");
  }
  EXPECT_EQ(StatusText(), "idle");
}

TEST_F(ExecutionWindowTest, ACustomCountThatIsNotAPositiveNumberGrantsNothing) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  StartHeld(1, 80000);
  // A negative bucket would count as units available and let the battle run unpaced.
  TSpeedThrottle& cycles = Simulator().CycleThrottle();
  TSpeedThrottle& warriors = Simulator().WarriorThrottle();
  for (const char* text : {"-5", "0", "0.5", "many", "inf"}) {
    Type(Control<QLineEdit>("EditCustomCycles"), QString::fromLatin1(text));
    Click("ButtonManualCyclesCustom");
    EXPECT_EQ(cycles.Quantity(), 0) << text;
    EXPECT_TRUE(cycles.Enabled()) << text;
    Type(Control<QLineEdit>("EditCustomWarriors"), QString::fromLatin1(text));
    Click("ButtonManualWarriorsCustom");
    // Nothing changes hands: the battle stays held where it was.
    EXPECT_FALSE(warriors.Enabled()) << text;
    EXPECT_TRUE(cycles.Enabled()) << text;
    EXPECT_EQ(Simulator().ExecutedSteps(), 0) << text;
  }
  // A grant above the cycle throttle's own limit is granted whole: the
  // battle's 80000 cycles all run.
  Type(Control<QLineEdit>("EditCustomCycles"), "100000");
  Click("ButtonManualCyclesCustom");
  EXPECT_GE(cycles.MaximumExtractionQuantity(), 100000);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  EXPECT_EQ(Simulator().ExecutedSteps(), 2 * 80000);
}

TEST_F(ExecutionWindowTest, SavesAndCopiesTheResultsOfAFinishedBattle) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  const QString imp = QStringLiteral(HALVORN_SOURCE_DIR "/samples/imp.red");
  const QString dwarf = QStringLiteral(HALVORN_SOURCE_DIR "/samples/stone.red");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({imp, dwarf}), 2);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  mForm->SimulatorSettings().SetMaxRounds(6);
  mForm->SimulatorSettings().SetMaxCycles(3000);
  Type(Control<QLineEdit>("EditCyclesPerSecond"), "100000000");
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  ASSERT_TRUE(MenuAction("Save results...").isEnabled());

  const TSimulatorBattle& battle = Simulator().Battle();
  int rounds = 0;
  for (int row = 0; row < 2; ++row) {
    const TSimulatorWarrior& warrior = *battle.GetWarrior(row);
    EXPECT_EQ(Cell(row, 6), QString::number(warrior.Wins()));
    EXPECT_EQ(Cell(row, 7), QString::number(warrior.Ties()));
    EXPECT_EQ(Cell(row, 8), QString::number(warrior.Losses()));
    EXPECT_EQ(warrior.Wins() + warrior.Ties() + warrior.Losses(), 6);
    rounds += warrior.Wins() + warrior.Ties();
  }
  EXPECT_GE(rounds, 6);

  QTemporaryDir directory;
  const QString path = directory.filePath("results.csv");
  mForm->SetResultsFileQuestion([&] { return path; });
  MenuAction("Save results...").trigger();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString saved = QString::fromLatin1(file.readAll());
  const QStringList lines = saved.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 4) << saved.toStdString();  // header, two warriors, the last line end
  EXPECT_TRUE(lines[0].startsWith("File,Name,Author,Score,Wins,Ties,Losses,Battle type,"));
  EXPECT_EQ(lines[3], "");
  for (int row = 0; row < 2; ++row) {
    const TSimulatorWarrior& warrior = *battle.GetWarrior(row);
    const QStringList fields = lines[row + 1].split(',');
    ASSERT_EQ(fields.size(), 19) << lines[row + 1].toStdString();
    EXPECT_EQ(QFileInfo(fields[0]).canonicalFilePath(), QFileInfo(row == 0 ? imp : dwarf).canonicalFilePath());
    EXPECT_EQ(fields[1], Cell(row, 1));
    EXPECT_EQ(fields[2], Cell(row, 2));
    EXPECT_EQ(fields.mid(3, 4), QStringList({QString::number(warrior.Score()), QString::number(warrior.Wins()),
                                             QString::number(warrior.Ties()), QString::number(warrior.Losses())}));
    // The warrior's own length, then the maximum the settings allow.
    EXPECT_EQ(fields.mid(7), QStringList({"multi", "wins plus ties", "6", "6", "8000", "3000", "8000",
                                          QString::number(mForm->GUIWarriorManager().Warrior(row).Editor().RedcodeCompiler().Warrior().Size()), "100",
                                          "100", "500", "no"}));
  }

  MenuAction("Copy results").trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), saved);

  // The results stay those of that battle when the list changes afterwards.
  MenuAction("New").trigger();
  EXPECT_EQ(mForm->BattleResultsCsv(), saved);
}

TEST_F(ExecutionWindowTest, APointerSelectionOnTheCorePictureReachesTheActiveCoreView) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(SplitterSource);
  mForm->SimulatorSettings().SetMaxRounds(100);
  MenuAction("Core View").trigger();
  auto* view = mForm->findChild<TFormCoreView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  // The window just opened takes the selections, whatever the window manager
  // does with the focus.
  EXPECT_EQ(mForm->ActiveFormCoreView(), view);
  QPointer<TFormCoreView> guard(view);

  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > 100; }));
  // Addresses 10 and 20 on the picture as it is shown: a cell and its
  // spacing per pitch, the grid's width in cells a row, through the scale.
  auto& picture = Control<TPixelMapControl>("PixelMapControlCore");
  const TSimulatorCoreVisualizer& grid = mForm->SimulatorCoreVisualizer();
  const auto cellPixel = [&](int ParaAddress) {
    const int pitch = grid.CellWidth() + grid.CellSpacingWidth();
    return QPoint(grid.CellSpacingWidth() + (ParaAddress % grid.CoreWidth()) * pitch + 1,
                  grid.CellSpacingHeight() + (ParaAddress / grid.CoreWidth()) * pitch + 1);
  };
  QTest::mousePress(&picture, Qt::LeftButton, {}, picture.ControlPositionOf(cellPixel(10)));
  QTest::mouseRelease(&picture, Qt::LeftButton, {}, picture.ControlPositionOf(cellPixel(20)));
  EXPECT_EQ(view->CellRangeStart(), 10);
  EXPECT_EQ(view->CellRangeStop(), 20);
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().ViewerCellStart(), 10);
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().ViewerCellStop(), 20);
  // The next refresh ticks fill the window's listing from the running battle.
  const TSimulatorCoreViewer& viewer = view->SimulatorCoreViewer();
  ASSERT_TRUE(WaitFor([&] { return viewer.Lines().size() == 11u && viewer.Lines().front().mHasInstruction; }));
  EXPECT_EQ(viewer.Lines().front().mAddress, 10);
  EXPECT_EQ(viewer.Lines().back().mAddress, 20);
  EXPECT_TRUE(mForm->Running());

  // Closing the window clears the active one; the next selection only clears the range.
  view->close();
  ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
  EXPECT_EQ(mForm->ActiveFormCoreView(), nullptr);
  QTest::mousePress(&picture, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseRelease(&picture, Qt::LeftButton, {}, QPoint(10, 2));
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().ViewerCellStart(), -1);

  // A window left open is freed with the main window, before the engine.
  MenuAction("Core View").trigger();
  ASSERT_NE(mForm->findChild<TFormCoreView*>(), nullptr);
  mForm.reset();
}

TEST_F(ExecutionWindowTest, ScreenshotOfABattlePausedInTheMiddleOfAnInstruction) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  ASSERT_EQ(mForm->AddWarriorsFromFiles({QStringLiteral(HALVORN_SOURCE_DIR "/samples/stone.red"),
                                         QStringLiteral(HALVORN_SOURCE_DIR "/samples/scanner.red")}),
            2);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  AddWarrior(SplitterSource);
  // Paced, so that the process picture has a history to show.
  Type(Control<QLineEdit>("EditCyclesPerSecond"), "600");
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Status().mCycle >= 500; }));
  // A grant sets the quantity rather than adding to it: one action at a time.
  Click("ButtonManualActionsAddressingA");
  ASSERT_TRUE(WaitFor([&] { return Status().mStage == es_addressed_a; }));
  Click("ButtonManualActionsAddressingB");
  ASSERT_TRUE(WaitFor([&] { return Status().mStage == es_addressed_b; }));
  ASSERT_TRUE(WaitFor([&] { return StatusText().contains("PointerB:"); }));
  // The status memo sits at the top of the execution panel.
  Control<QScrollArea>("ScrollBoxExecution").verticalScrollBar()->setValue(0);
  const QString directory = QStringLiteral(HALVORN_SOURCE_DIR "/build/screenshots");
  QDir().mkpath(directory);
  EXPECT_TRUE(mForm->grab().save(directory + "/main_window_paused_mid_instruction.png"));
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
}


// ---- A player's first minutes ----

const char* const GarbageSource = ";name Broken\nstart frobnicate 1, 2\n      end start\n";

// Full speed: a battle of the two samples from one click, nothing paced.
TEST_F(ExecutionWindowTest, FullSpeedLetsTheBattleRunUnpacedAndF7ChoosesIt) {
  auto& full = Control<QRadioButton>("RadioButtonFullSpeed");
  EXPECT_TRUE(full.text().startsWith("Full speed"));
  EXPECT_EQ(full.parentWidget()->objectName(), "GroupBoxGranularity");
  // The start-up pacing stays 50 full cycles per second.
  EXPECT_TRUE(Control<QRadioButton>("RadioButtonCyclesPerSecond").isChecked());
  EXPECT_EQ(Simulator().CycleThrottle().Speed(), 50);
  // The far end of every track bar is twenty page steps away at most; the
  // edits show the bar's own value.
  for (const char* name : {"TrackBarActionsPerSecond", "TrackBarWarriorsPerSecond", "TrackBarProcessesPerSecond",
                           "TrackBarCyclesPerSecond", "TrackBarRoundsPerSecond"}) {
    auto& bar = Control<QSlider>(name);
    EXPECT_GE(bar.pageStep() * 20, bar.maximum()) << name;
  }
  auto& cyclesBar = Control<QSlider>("TrackBarCyclesPerSecond");
  cyclesBar.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Control<QLineEdit>("EditCyclesPerSecond").text(), QString::number(cyclesBar.value()));
  EXPECT_EQ(Simulator().CycleThrottle().Speed(), cyclesBar.value());

  QAction& item = MenuAction("Full speed");
  EXPECT_EQ(item.shortcut(), QKeySequence(Qt::Key_F7));
  item.trigger();
  EXPECT_TRUE(full.isChecked());
  EXPECT_FALSE(Control<QRadioButton>("RadioButtonCyclesPerSecond").isChecked());
  for (TSpeedThrottle* throttle : {&Simulator().ActionThrottle(), &Simulator().WarriorThrottle(),
                                   &Simulator().ProcessThrottle(), &Simulator().CycleThrottle(),
                                   &Simulator().RoundThrottle()})
    EXPECT_FALSE(throttle->Enabled());

  // A speed row takes over again.
  QTest::mouseClick(&Control<QRadioButton>("RadioButtonCyclesPerSecond"), Qt::LeftButton);
  EXPECT_FALSE(full.isChecked());
  EXPECT_TRUE(Simulator().CycleThrottle().Enabled());

  // One click, and the two samples fight to the end of the battle.
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  ASSERT_EQ(mForm->AddWarriorsFromFiles({QStringLiteral(HALVORN_SOURCE_DIR "/samples/stone.red"),
                                         QStringLiteral(HALVORN_SOURCE_DIR "/samples/paper.red")}),
            2);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  QTest::mouseClick(&full, Qt::LeftButton);
  ASSERT_TRUE(full.isChecked());
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); })) << StatusText().toStdString();
  const int rounds = mForm->SimulatorSettings().MaxRounds();
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(Cell(row, 6).toInt() + Cell(row, 7).toInt() + Cell(row, 8).toInt(), rounds) << row;
}

// A manual button pressed while paused runs its grant and leaves the battle
// held; the status says so, and the cycle counter moves with the cycle row.
TEST_F(ExecutionWindowTest, AManualGrantWhilePausedRunsAndThenHoldsTheBattle) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(80000);
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Simulator().Cycle() >= 1; }));
  QTest::mouseClick(&Control<QPushButton>("ButtonPauseUnpause"), Qt::LeftButton);
  ASSERT_TRUE(mForm->Paused());
  // Two imps: two steps a cycle; the steps are counted when the cycle ends.
  std::int32_t cycle = 0;
  ASSERT_TRUE(WaitFor([&] {
    cycle = Simulator().Cycle();
    return Simulator().ExecutedSteps() == 2 * static_cast<std::int64_t>(cycle);
  }));
  ASSERT_TRUE(WaitFor([&] { return StatusText().contains("Paused"); })) << StatusText().toStdString();

  for (int press = 1; press <= 3; ++press) {
    Click("ButtonManualCycles1");
    EXPECT_FALSE(mForm->Paused());
    // Held for steps: Continue goes on at the chosen speed, which stays chosen.
    EXPECT_EQ(Control<QPushButton>("ButtonPauseUnpause").text(), "Continue");
    for (const char* radio : {"RadioButtonActionsPerSecond", "RadioButtonWarriorsPerSecond",
                              "RadioButtonProcessesPerSecond", "RadioButtonCyclesPerSecond",
                              "RadioButtonRoundsPerSecond", "RadioButtonFullSpeed"})
      EXPECT_EQ(Control<QRadioButton>(radio).isChecked(), QByteArray(radio) == "RadioButtonCyclesPerSecond")
          << radio;
    ASSERT_TRUE(WaitFor([&] {
      return Simulator().CycleThrottle().Quantity() < 1 &&
             Simulator().ExecutedSteps() == 2 * static_cast<std::int64_t>(cycle + press);
    })) << press;
    EXPECT_EQ(Simulator().Cycle(), cycle + press);
    // The status is drawn by the refresh timer: it may show the new cycle before the
    // grant is used up, so both are awaited in one refresh.
    ASSERT_TRUE(WaitFor([&] {
      const QString status = StatusText();
      return status.contains(QStringLiteral("Cycle: %1 of 80000\n").arg(cycle + press)) &&
             status.contains("Held for manual steps");
    })) << StatusText().toStdString();
  }
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
}

// "All" runs the rest of its level and then holds.
TEST_F(ExecutionWindowTest, AllRunsTheRestOfItsLevelThenHolds) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  StartHeld(3, 50);
  const std::vector<int> start = Heads();
  ASSERT_EQ(start.size(), 2u);

  // The instruction: one action, then the other two of the step.
  Click("ButtonManualActionsAddressingA");
  ASSERT_TRUE(WaitFor([&] { return Status().mStage == es_addressed_a; }));
  EXPECT_EQ(ImpSteps(start), 0);
  Click("ButtonManualActionsAll");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().ActionThrottle(), start, 1), 1);
  // Held before the next step's first action.
  ASSERT_TRUE(WaitFor([&] { return Status().mWarrior == 1 && Status().mStage == es_fetched; }));

  // The cycle's warriors: the second imp's step ends the cycle; the next
  // cycle waits before its first warrior.
  Click("ButtonManualWarriorsAll");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().WarriorThrottle(), start, 2), 2);
  ASSERT_TRUE(WaitFor([&] { return Simulator().Cycle() == 2; }));
  Click("ButtonManualWarriors1");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().WarriorThrottle(), start, 3), 3);
  Click("ButtonManualProcessesAll");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().ProcessThrottle(), start, 4), 4);
  // The cycle after it has begun: its counter moved, no warrior has.
  EXPECT_EQ(Simulator().Cycle(), 3);

  // The cycle row's "All": the rest of the cycle in progress, then held.
  Click("ButtonManualWarriors1");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().WarriorThrottle(), start, 5), 5);
  Click("ButtonManualCyclesAll");
  EXPECT_EQ(ImpStepsWhenHeld(Simulator().CycleThrottle(), start, 6), 6);
  EXPECT_EQ(Simulator().ExecutedSteps(), 6);
  EXPECT_EQ(Simulator().Round(), 1);
  const auto ties = [&] { return Simulator().Battle().GetWarrior(0)->Ties(); };
  EXPECT_EQ(ties(), 0);
  EXPECT_TRUE(mForm->Running());

  // The battle's rounds: it ends.
  Click("ButtonManualRoundsAll");
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  EXPECT_EQ(ties(), 3);
  EXPECT_EQ(Simulator().Battle().GetWarrior(1)->Ties(), 3);
}

// Warriors without their own code: Start asks, naming them.
TEST_F(ExecutionWindowTest, StartAsksBeforeWarriorsFightWithoutTheirOwnCode) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(SplitterSource);
  AddWarrior(ImpSource);
  MenuAction("New").trigger();  // never assembled
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  // The splitter's source changes into one that does not assemble.
  TRedcodeCompiler& compiler = mForm->GUIWarriorManager().Warrior(0).Editor().RedcodeCompiler();
  compiler.SetInputText(GarbageSource);
  compiler.Compile();
  ASSERT_GT(compiler.Warrior().Size(), 0) << "the last good code stays with the warrior";

  QStringList asked;
  QMessageBox::StandardButton answer = QMessageBox::No;
  mForm->SetStartQuestion([&](const QString& ParaText) {
    asked << ParaText;
    return answer;
  });
  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(10);
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  // Whether the splitter's source still assembles is found out in the background.
  ASSERT_TRUE(WaitFor([&] { return !asked.isEmpty(); }));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_FALSE(mForm->Running());
  const QString& text = asked.front();
  EXPECT_TRUE(text.endsWith("Start anyway?")) << text.toStdString();
  EXPECT_TRUE(text.contains("1 (Splitter)")) << text.toStdString();
  EXPECT_TRUE(text.contains("no longer assembles")) << text.toStdString();
  EXPECT_TRUE(text.contains("3 (")) << text.toStdString();
  EXPECT_TRUE(text.contains("never assembled")) << text.toStdString();
  EXPECT_FALSE(text.contains("2 (")) << text.toStdString();

  answer = QMessageBox::Yes;
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return asked.size() == 2; }));
  EXPECT_TRUE(mForm->Running() || StartStopText() == "Start");
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));

  // Fixed sources ask nothing.
  for (int i : {0, 2}) {
    TRedcodeCompiler& fixed = mForm->GUIWarriorManager().Warrior(i).Editor().RedcodeCompiler();
    fixed.SetInputText(ImpSource);
    fixed.Compile();
  }
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  EXPECT_EQ(asked.size(), 2);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
}

// Old results never pass for the running battle's; a stopped battle's CSV
// says how many rounds were played.
TEST_F(ExecutionWindowTest, StartClearsTheLastScoresAndAStoppedBattleStatesItsRounds) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetMaxRounds(4);
  mForm->SimulatorSettings().SetMaxCycles(20);
  mForm->FullSpeedClick();
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  // Two imps tie each round: one point each with wins and ties scoring.
  ASSERT_EQ(Cell(0, 7), "4");
  ASSERT_EQ(Cell(0, 4), "4");

  // Held before its first round, the new battle's figures are all 0.
  StartHeld(100, 20);
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 7) == "0"; })) << Cell(0, 7).toStdString();
  for (int row = 0; row < 2; ++row)
    for (int column : {4, 6, 7, 8}) EXPECT_EQ(Cell(row, column), "0") << row << " " << column;

  Click("ButtonManualRounds5");
  ASSERT_TRUE(WaitFor([&] {
    return Simulator().Battle().GetWarrior(0)->Ties() == 5 && Simulator().RoundThrottle().Quantity() < 1;
  }));
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_FALSE(mForm->Running());
  const QStringList lines = mForm->BattleResultsCsv().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  const QStringList header = lines.at(0).split(',');
  const qsizetype rounds = header.indexOf("Rounds");
  const qsizetype completed = header.indexOf("Rounds completed");
  ASSERT_GE(rounds, 0);
  ASSERT_GE(completed, 0);
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(lines.at(row).split(',').at(rounds), "100");
    EXPECT_EQ(lines.at(row).split(',').at(completed), "5") << lines.at(row).toStdString();
  }
}

// The outline follows a selection made while no battle refreshes the picture.
TEST_F(ExecutionWindowTest, TheOutlineFollowsASelectionMadeAfterTheBattle) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(20);
  mForm->FullSpeedClick();
  QTest::mouseClick(&Control<QPushButton>("ButtonStartStop"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  EXPECT_FALSE(Control<QTimer>("TimerVisualization").isActive());

  MenuAction("Core View").trigger();
  auto& picture = Control<TPixelMapControl>("PixelMapControlCore");
  TSimulatorCoreVisualizer& visualizer = mForm->SimulatorCoreVisualizer();
  const int pitch = visualizer.CellWidth() + visualizer.CellSpacingWidth();
  const auto cellPixel = [&](int ParaAddress) {
    return QPoint(visualizer.CellSpacingWidth() + (ParaAddress % visualizer.CoreWidth()) * pitch + 1,
                  visualizer.CellSpacingHeight() + (ParaAddress / visualizer.CoreWidth()) * pitch + 1);
  };
  QTest::mousePress(&picture, Qt::LeftButton, {}, picture.ControlPositionOf(cellPixel(10)));
  QTest::mouseRelease(&picture, Qt::LeftButton, {}, picture.ControlPositionOf(cellPixel(20)));
  EXPECT_EQ(visualizer.ViewerCellStart(), 10);
  EXPECT_EQ(visualizer.ViewerCellStop(), 20);
  // At once, in the spacing left of cell 10.
  const QPoint left = cellPixel(10) - QPoint(2, 0);
  EXPECT_EQ(*visualizer.PixelMap().Pixel(left.x(), left.y()), CoreRangeOutlineColor);
}

// In a duel every pairing shows each warrior in its own list colour.
TEST_F(ExecutionWindowTest, EachWarriorKeepsItsColourInEveryPairingOfADuel) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  for (int i = 0; i < 3; ++i) AddWarrior(ImpSource);
  // The list shows the colours the pictures use.
  for (int i = 0; i < 3; ++i) {
    const QImage swatch = List().topLevelItem(i)->icon(0).pixmap(12, 12).toImage();
    ASSERT_FALSE(swatch.isNull()) << i;
    EXPECT_EQ(swatch.pixel(6, 6), QColor::fromRgb(TFormMain::FixedWarriorColor[i] | 0xFF000000u).rgb()) << i;
  }
  mForm->SimulatorSettings().SetBattleType(sbt_duel);
  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(20);
  Click("ButtonManualRoundsAll");  // held before the first round
  ASSERT_TRUE(mForm->Running());
  // The pairings in order: 1 and 2, 1 and 3, 2 and 3.
  const int pairings[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int p = 0; p < 3; ++p) {
    ASSERT_TRUE(WaitFor([&] { return Status().mPairing == p + 1; })) << p;
    const std::uint32_t first = TFormMain::FixedWarriorColor[static_cast<std::size_t>(pairings[p][0])];
    const std::uint32_t second = TFormMain::FixedWarriorColor[static_cast<std::size_t>(pairings[p][1])];
    ASSERT_TRUE(WaitFor([&] {
      return mForm->SimulatorCoreVisualizer().WarriorColor(0) == first &&
             mForm->SimulatorCoreVisualizer().WarriorColor(1) == second;
    })) << p;
    ASSERT_TRUE(WaitFor([&] {
      return mForm->ProcessHistoryPicture().Colors() == std::vector<std::uint32_t>{first, second} &&
             mForm->PSpacePicture().Colors() == std::vector<std::uint32_t>{first, second};
    })) << p;
    Click("ButtonManualRounds1");
  }
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  // The legend of the marks is one hover away.
  const QString legend = Control<TPixelMapControl>("PixelMapControlCore").toolTip();
  for (const char* mark : {"executed", "written", "read", "incremented", "decremented", "process pointer"})
    EXPECT_TRUE(legend.contains(QLatin1String(mark))) << mark;
}

// A new Core View window goes beside the main window, not over its picture.
TEST(CoreViewPositionTest, BesideTheMainWindowWhereThereIsRoomElseBelowThePicture) {
  const QRect screen(0, 0, 1600, 1000);
  const QSize view(830, 420);
  struct TCase {
    QRect mMain, mPicture;
    QPoint mExpected;
  };
  for (const TCase& c : {
           // Room on the right: at the main window's top.
           TCase{{0, 0, 756, 939}, {10, 150, 730, 250}, {756, 0}},
           // No room on the right, room on the left.
           TCase{{840, 50, 756, 939}, {850, 200, 730, 250}, {10, 50}},
           // Maximised: under the picture, at the right edge.
           TCase{{0, 0, 1600, 1000}, {10, 150, 1580, 400}, {770, 550}},
           // Under the picture would leave the screen: as low as it fits.
           TCase{{0, 0, 1600, 1000}, {10, 150, 1580, 700}, {770, 580}},
       }) {
    const QPoint at = CoreViewPosition(c.mMain, c.mPicture, screen, view);
    EXPECT_EQ(at, c.mExpected) << c.mMain.x() << " " << c.mMain.width();
    const QRect placed(at, view);
    EXPECT_TRUE(screen.contains(placed));
    if (c.mExpected.y() <= c.mPicture.bottom()) continue;
    EXPECT_FALSE(placed.intersects(c.mPicture));
  }
}

TEST_F(ExecutionWindowTest, ANewCoreViewIsAToolWindowPlacedByTheRule) {
  MenuAction("Core View").trigger();
  auto* view = mForm->findChild<TFormCoreView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  EXPECT_EQ(view->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  auto& box = Control<QScrollArea>("ScrollBoxCore");
  EXPECT_EQ(view->pos(), CoreViewPosition(mForm->frameGeometry(), QRect(box.mapToGlobal(QPoint(0, 0)), box.size()),
                                          mForm->screen()->availableGeometry(), view->frameGeometry().size()));
}

// ---- Results that reach the list, Start and the manual rows as a player expects ----

const char* const AssertedSource =
    ";name Asserted\n"
    ";author Tester\n"
    ";assert CORESIZE == 8000\n"
    "start mov 0, 1\n"
    "      end start\n";

QString SavedLayout(const QString& ParaPath) {
  QFile file(ParaPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// A multi battle's last round is in the list as soon as the battle has ended:
// the tallies add up to the rounds, and the score follows from them.
TEST_F(ExecutionWindowTest, TheListShowsTheFinalFiguresOfAMultiBattleOfFour) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  ASSERT_EQ(mForm->AddWarriorsFromFiles({QStringLiteral(HALVORN_SOURCE_DIR "/samples/stone.red"),
                                         QStringLiteral(HALVORN_SOURCE_DIR "/samples/paper.red"),
                                         QStringLiteral(HALVORN_SOURCE_DIR "/samples/imp.red"),
                                         QStringLiteral(HALVORN_SOURCE_DIR "/samples/scanner.red")}),
            4);
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  ASSERT_EQ(mForm->SimulatorSettings().BattleType(), sbt_multi);
  ASSERT_EQ(mForm->SimulatorSettings().ScoringType(), sst_wins_plus_ties);
  mForm->SimulatorSettings().SetMaxRounds(20);
  MenuAction("Full speed").trigger();
  MenuAction("Start").trigger();
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); })) << StatusText().toStdString();
  int wins = 0;
  for (int row = 0; row < 4; ++row) {
    const int w = Cell(row, 6).toInt();
    const int t = Cell(row, 7).toInt();
    const int l = Cell(row, 8).toInt();
    EXPECT_EQ(w + t + l, 20) << row;
    // Three points a win, one a tie.
    EXPECT_EQ(Cell(row, 4), QString::number(3 * w + t)) << row;
    EXPECT_FALSE(Cell(row, 5).isEmpty()) << row;
    wins += w;
  }
  EXPECT_LE(wins, 20);
}

// Manual steps hold the battle without changing the chosen speed; Continue
// goes on at it, and the chosen row is what the window keeps.
TEST_F(ExecutionWindowTest, ManualStepsKeepTheChosenSpeedAndContinueResumesAtIt) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  struct TCase {
    const char* mRadio;
    int mSavedRow;
  };
  for (const TCase& c : {TCase{"RadioButtonCyclesPerSecond", 3}, TCase{"RadioButtonFullSpeed", 5}}) {
    SCOPED_TRACE(c.mRadio);
    QTest::mouseClick(&Control<QRadioButton>(c.mRadio), Qt::LeftButton);
    ASSERT_TRUE(Control<QRadioButton>(c.mRadio).isChecked());
    mForm->SimulatorSettings().SetMaxRounds(1000);
    mForm->SimulatorSettings().SetMaxCycles(80000);
    Click("ButtonStartStop");
    ASSERT_TRUE(WaitFor([&] { return Simulator().Cycle() >= 1; }));
    Click("ButtonManualCycles5");
    EXPECT_TRUE(Control<QRadioButton>(c.mRadio).isChecked());
    EXPECT_EQ(Control<QPushButton>("ButtonPauseUnpause").text(), "Continue");
    ASSERT_TRUE(WaitFor([&] { return Simulator().CycleThrottle().Quantity() < 1; }));
    const std::int64_t held = Simulator().ExecutedSteps();
    ASSERT_TRUE(WaitFor([&] { return StatusText().contains("Held for manual steps"); }))
        << StatusText().toStdString();
    EXPECT_EQ(Simulator().ExecutedSteps(), held);

    Click("ButtonPauseUnpause");
    EXPECT_EQ(Control<QPushButton>("ButtonPauseUnpause").text(), "Pause");
    if (c.mSavedRow == 3) {
      EXPECT_TRUE(Simulator().CycleThrottle().Enabled());
      EXPECT_EQ(Simulator().CycleThrottle().Speed(), Control<QLineEdit>("EditCyclesPerSecond").text().toInt());
    } else {
      for (TSpeedThrottle* throttle : {&Simulator().ActionThrottle(), &Simulator().WarriorThrottle(),
                                       &Simulator().ProcessThrottle(), &Simulator().CycleThrottle(),
                                       &Simulator().RoundThrottle()})
        EXPECT_FALSE(throttle->Enabled());
    }
    ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > held + 2; }));
    Click("ButtonStartStop");
    ASSERT_FALSE(mForm->Running());

    const QString path = mForm->BattleSettingsFilePath();
    mForm.reset();
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join('\n').toStdString();
    EXPECT_TRUE(SavedLayout(path).contains(QStringLiteral("Speed Row=%1").arg(c.mSavedRow)))
        << SavedLayout(path).toStdString();
    SetUp();
    AddWarrior(ImpSource);
    AddWarrior(ImpSource);
  }
}

// Start with an empty list says what is missing and starts nothing.
TEST_F(ExecutionWindowTest, StartWithoutWarriorsSaysHowToAddThem) {
  ASSERT_EQ(mForm->GUIWarriorManager().WarriorCount(), 0);
  for (const char* how : {"button", "menu", "manual"}) {
    SCOPED_TRACE(how);
    mForm->statusBar()->clearMessage();
    if (QByteArray(how) == "button")
      Click("ButtonStartStop");
    else if (QByteArray(how) == "menu")
      MenuAction("Start").trigger();
    else
      Click("ButtonManualCycles1");
    EXPECT_FALSE(mForm->Running());
    EXPECT_EQ(StartStopText(), "Start");
    const QString message = mForm->statusBar()->currentMessage();
    EXPECT_TRUE(message.contains("needs warriors")) << message.toStdString();
    EXPECT_TRUE(message.contains("Add from file")) << message.toStdString();
    EXPECT_FALSE(StatusText().contains("starting")) << StatusText().toStdString();
  }
}

// A manual step without a battle starts one held before its first
// instruction; each step then counts once.
TEST_F(ExecutionWindowTest, AManualStepWithoutABattleStartsItHeldAtTheVeryBeginning) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetMaxRounds(2);
  mForm->SimulatorSettings().SetMaxCycles(100);
  Click("ButtonManualWarriors1");
  ASSERT_TRUE(mForm->Running());
  ASSERT_TRUE(WaitFor([&] { return Status().mRound == 1 && Status().mWarriorCount > 0; }));
  EXPECT_TRUE(Control<QRadioButton>("RadioButtonCyclesPerSecond").isChecked());
  EXPECT_EQ(Control<QPushButton>("ButtonPauseUnpause").text(), "Continue");
  const std::vector<int> start = Heads();
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(Simulator().ExecutedSteps(), 0);
  for (int step = 1; step <= 3; ++step) {
    Click("ButtonManualWarriors1");
    EXPECT_EQ(ImpStepsWhenHeld(Simulator().WarriorThrottle(), start, step), step);
    EXPECT_EQ(Simulator().ExecutedSteps(), step);
    ASSERT_TRUE(WaitFor([&] { return StatusText().contains(QStringLiteral("Steps executed: %1").arg(step)); }))
        << StatusText().toStdString();
  }
  Click("ButtonStartStop");
}

// Settings under which a warrior no longer assembles: its row keeps its name
// and says why; the last battle's figures go.
TEST_F(ExecutionWindowTest, ARowThatNoLongerAssemblesSaysSoAndOldScoresGo) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(AssertedSource);
  AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetMaxRounds(3);
  mForm->SimulatorSettings().SetMaxCycles(20);
  mForm->FullSpeedClick();
  Click("ButtonStartStop");
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  ASSERT_EQ(Cell(0, 7), "3");

  mForm->SetNextBattleSettings(WithPreset(mForm->NextBattleSettings(), bp_tiny));
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  EXPECT_EQ(Cell(0, 1), "Asserted (does not assemble under these settings)");
  EXPECT_EQ(Cell(0, 2), "Tester");
  EXPECT_EQ(Cell(0, 3), "0");
  EXPECT_FALSE(List().topLevelItem(0)->toolTip(1).isEmpty());
  EXPECT_EQ(Cell(1, 3), "1");
  for (int row = 0; row < 2; ++row)
    for (int column : {4, 5, 6, 7, 8}) EXPECT_EQ(Cell(row, column), "") << row << " " << column;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != mForm.get() && window->isVisible()) window->close();

  // Under settings it assembles under again, the row is itself again.
  mForm->SetNextBattleSettings(WithPreset(mForm->NextBattleSettings(), bp_standard_94));
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  EXPECT_EQ(Cell(0, 1), "Asserted");
  EXPECT_TRUE(List().topLevelItem(0)->toolTip(1).isEmpty());
}

// A compile in the open editor shows in the list at once.
TEST_F(ExecutionWindowTest, ACompileInTheOpenEditorShowsInTheListAtOnce) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  mForm->OpenWarriorEditor(0);
  auto& editor = static_cast<TFormEditorMain&>(mForm->GUIWarriorManager().Warrior(0).Editor());
  ASSERT_TRUE(editor.isVisible());
  editor.SynEditMain()->setText(QStringLiteral(";name Renamed\n;author Someone\nstart mov 0, 1\n      end start\n"));
  editor.Compile1Click();
  ASSERT_TRUE(WaitFor([&] { return !editor.Compiling(); }));
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(Cell(0, 1), "Renamed");
  EXPECT_EQ(Cell(0, 2), "Someone");
  editor.close();
}

// A long battle at full speed shows how it stands and how far it is while it runs.
TEST_F(ExecutionWindowTest, ALongBattleShowsRunningTalliesAndItsProgress) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  for (int i = 0; i < 3; ++i) AddWarrior(ImpSource);
  mForm->SimulatorSettings().SetBattleType(sbt_duel);
  mForm->SimulatorSettings().SetMaxRounds(100000);
  mForm->SimulatorSettings().SetMaxCycles(2000);
  MenuAction("Full speed").trigger();
  MenuAction("Start").trigger();
  auto& progress = Control<QLabel>("LabelBattleProgress");
  const TProcessHistoryPicture& picture = mForm->ProcessHistoryPicture();
  // Imps tie every round: the ties grow, nothing else does. Rounds pass faster
  // than the refresh, and the process picture still draws a round of them.
  ASSERT_TRUE(WaitFor([&] {
    return !mForm->Running() || (Cell(0, 7).toInt() > 0 && progress.text().contains("rounds/s") &&
                                 picture.Shown().SampleCount() > 1);
  })) << progress.text().toStdString();
  ASSERT_TRUE(mForm->Running()) << "the battle ended before it showed its progress";
  // From the round's start; an imp keeps its one process, which is the scale.
  const TProcessHistory& history = picture.Shown();
  ASSERT_EQ(history.WarriorCount(), 2);
  const QRegularExpressionMatch cycles =
      QRegularExpression(QStringLiteral("^cycles 0 to (\\d+)$")).match(picture.CyclesCaption());
  ASSERT_TRUE(cycles.hasMatch()) << picture.CyclesCaption().toStdString();
  EXPECT_GT(cycles.captured(1).toInt(), 0);
  EXPECT_LE(cycles.captured(1).toInt(), 2000);
  EXPECT_EQ(history.MaxCount(), 1);
  for (int sample = 0; sample < history.SampleCount(); ++sample)
    for (int warrior = 0; warrior < 2; ++warrior) EXPECT_EQ(history.Count(sample, warrior), 1);
  // And the lines are there, in the pairing's colours.
  const QImage drawn = mForm->ProcessHistoryPicture().grab().toImage();
  int linePixels = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      for (const std::uint32_t color : picture.Colors()) linePixels += drawn.pixel(x, y) == (color | 0xFF000000u) ? 1 : 0;
  EXPECT_GT(linePixels, drawn.width() / 2);
  const QString text = progress.text();
  const QRegularExpression form(QStringLiteral("^Round (\\S+) of %1, pairing ([1-3]) of 3 \\(([1-3]) vs ([1-3])\\), "
                                               "\\S+ rounds/s, \\d+:\\d\\d(:\\d\\d)? left$")
                                    .arg(QRegularExpression::escape(QLocale().toString(300000))));
  const QRegularExpressionMatch match = form.match(text);
  ASSERT_TRUE(match.hasMatch()) << text.toStdString();
  EXPECT_LT(match.captured(3).toInt(), match.captured(4).toInt()) << text.toStdString();
  EXPECT_EQ(Cell(0, 6), "0");
  EXPECT_EQ(Cell(0, 8), "0");
  EXPECT_GT(Cell(0, 4).toInt(), 0);
  Click("ButtonStartStop");
  ASSERT_FALSE(mForm->Running());
  EXPECT_EQ(progress.text(), "");
}

// ---- Going back ----

// What the window shows of a held battle, read from the simulator and its record.
struct TShownMoment {
  TExecutionStatus mStatus;
  std::vector<int> mHeads;
  std::vector<std::uint16_t> mCore;
  std::vector<std::uint16_t> mMarks;
  bool operator==(const TShownMoment&) const = default;
};

class BackWindowTest : public ExecutionWindowTest {
 protected:
  TShownMoment Shown() {
    TShownMoment shown;
    shown.mStatus = Status();
    shown.mHeads = Heads();
    Simulator().Lock();
    for (const Tinstruction& cell : Simulator().Core()) {
      shown.mCore.push_back(static_cast<std::uint16_t>(cell.mValueA));
      shown.mCore.push_back(static_cast<std::uint16_t>(cell.mValueB));
      shown.mCore.push_back(cell.mCompressed);
    }
    TSimulatorCoreVisualizer& record = mForm->SimulatorCoreVisualizer();
    for (int c = 0; c < record.CoreSize(); ++c)
      shown.mMarks.push_back(static_cast<std::uint16_t>(record.CellWarriorIndex(c) * 256 + record.CellOperationType(c)));
    Simulator().UnLock();
    return shown;
  }
  // Cycles granted on the cycle row, until the battle holds again.
  void Cycles(const char* ParaButton) {
    Click(ParaButton);
    ASSERT_TRUE(WaitFor([&] {
      return Simulator().CycleThrottle().Quantity() < 1 && Simulator().HeldMoment() != NoRoundMoment;
    }));
    // A tick may have caught the cycle half played, with its number already
    // counted: refresh now, while the battle holds, to show the moment held.
    mForm->TimerVisualizationTimer();
    ASSERT_EQ(Status().mCycle, Simulator().Cycle());
  }
};

TEST_F(BackWindowTest, BackButtonsShowEachEarlierMomentAsItWasAndForwardsRepeatsIt) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddWarrior(ImpSource);
  AddWarrior(SplitterSource);
  StartHeld(1, 1000);
  ASSERT_TRUE(WaitFor([&] { return Simulator().HeldMoment() != NoRoundMoment; }));
  // The gates of cycles 1 to 7, the first one the round's start.
  std::vector<TShownMoment> gates{Shown()};
  for (int i = 0; i < 6; ++i) {
    Cycles("ButtonManualCycles1");
    gates.push_back(Shown());
  }
  Cycles("ButtonManualCycles5");
  const TShownMoment later = Shown();
  ASSERT_EQ(later.mStatus.mCycle, 11);

  // Back cycle by cycle: each earlier cycle's gate as it was, down to the round's start.
  for (int i = 0; i < 5; ++i) Click("ButtonManualCyclesBack");
  EXPECT_EQ(Shown(), gates[6]);
  for (int i = 5; i >= 0; --i) {
    Click("ButtonManualCyclesBack");
    EXPECT_EQ(Shown(), gates[static_cast<std::size_t>(i)]) << "back to cycle " << i + 1;
  }
  // The round's start is the limit.
  Click("ButtonManualCyclesBack");
  EXPECT_EQ(Shown(), gates[0]);
  // Forwards again: the same battle.
  Cycles("ButtonManualCycles5");
  EXPECT_EQ(Shown(), gates[5]);
  Cycles("ButtonManualCycles5");
  Cycles("ButtonManualCycles1");
  EXPECT_EQ(Shown(), later);

  // One action back: the last action of the cycle before's last step.
  Click("ButtonManualActionsBack");
  EXPECT_EQ(Status().mStage, es_addressed_b);
  EXPECT_EQ(Status().mCycle, 11);

  Click("ButtonManualBackToRoundStart");
  EXPECT_EQ(Shown(), gates[0]);
  // The process picture keeps no cycle beyond the one shown.
  const TProcessHistory& history = mForm->ProcessHistoryPicture().History();
  for (int s = 0; s < history.SampleCount(); ++s) EXPECT_LE(history.Cycle(s), gates[0].mStatus.mCycle);
}

// Who killed whom: a stone bombs a sitting duck. The stone at P counts down 3000
// cycles on its first cell, then in cycle 3001 its MOV.I $2, $100 at P + 1 copies the
// bomb DAT.F #0, #7 to P + 101. The duck at P + 100 waits with JMZ.B $0, $1 while
// cell P + 101 has B = 0; in cycle 3001, after the stone's step, it sees 7 and goes
// on, and in cycle 3002 it executes the bomb.
const char* const StoneSource =
    ";name Stone\n        djn.b $0, #3000\n        mov.i $2, $100\n        jmp.b $-1, $0\n        dat.f #0, #7\n"
    "        end\n";
const char* const DuckSource = ";name Duck\n        jmz.b $0, $1\n        dat.f #0, #0\n        end\n";

// A seed whose placements put the second warrior 100 cells after the first, and
// both places: as the battle loop draws them, for the settings' core and length.
std::uint32_t SeedPlacingApart(const TsimulatorSettings& ParaSettings, int ParaApart, std::int32_t (&ParaPlaces)[2]) {
  for (std::uint32_t seed = 1;; ++seed) {
    TRandomWarriorPositionGenerator draws;
    draws.Seed(seed);
    draws.SetCoreSize(ParaSettings.CoreSize());
    draws.SetMaxWarriorSize(ParaSettings.MaxWarriorSize());
    draws.Initialize();
    if (!draws.RandomWarriorPosition(ParaPlaces[0]) || !draws.RandomWarriorPosition(ParaPlaces[1])) continue;
    if ((ParaPlaces[1] - ParaPlaces[0] + ParaSettings.CoreSize()) % ParaSettings.CoreSize() == ParaApart) return seed;
  }
}

// Stone bombing Duck 100 cells after it: the death and its writer are known.
class StoneAndDuckTest : public ExecutionWindowTest {
 protected:
  // One round of them at Full speed, played to its end; where each was placed.
  void PlayStoneAgainstDuck(TSimulatorBattleType ParaType, std::int32_t (&ParaPlaces)[2]) {
    AddWarrior(StoneSource);
    AddWarrior(DuckSource);
    TsimulatorSettings& settings = mForm->SimulatorSettings();
    settings.SetBattleType(ParaType);
    settings.SetMaxRounds(1);
    settings.SetMaxCycles(4000);
    mForm->SetNextBattleSeed(SeedPlacingApart(settings, 100, ParaPlaces));
    MenuAction("Full speed").trigger();
    MenuAction("Start").trigger();
    ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  }
};

TEST_F(StoneAndDuckTest, ADeathSaysWhereOnWhatAndWhoWroteThatCell) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  std::int32_t places[2];
  PlayStoneAgainstDuck(sbt_duel, places);
  ASSERT_FALSE(HasFatalFailure());
  TsimulatorSettings& settings = mForm->SimulatorSettings();
  const int coreSize = settings.CoreSize();
  const QString expected = QStringLiteral(
                               "Round 1, cycle 3002: Duck died at cell %1 executing DAT.F #0, #7; Stone wrote that "
                               "cell in cycle 3001 from cell %2 with MOV.I $2, $100.")
                               .arg((places[0] + 101) % coreSize)
                               .arg((places[0] + 1) % coreSize);
  const QString log = Control<QPlainTextEdit>("MemoBattleLog").toPlainText();
  EXPECT_TRUE(log.contains(expected)) << log.toStdString() << "\nexpected: " << expected.toStdString();
  EXPECT_EQ(mForm->statusBar()->currentMessage(), expected);

  // Without "Explain deaths" the log stays as it is.
  MenuAction("Explain deaths").trigger();
  ASSERT_FALSE(MenuAction("Explain deaths").isChecked());
  mForm->SetNextBattleSeed(SeedPlacingApart(settings, 100, places));
  MenuAction("Start").trigger();
  ASSERT_TRUE(WaitFor([&] { return !mForm->Running(); }));
  EXPECT_EQ(Control<QPlainTextEdit>("MemoBattleLog").toPlainText().count(QStringLiteral("Duck died")), 1);
}

TEST_F(StoneAndDuckTest, ASavedTraceIsTheTraceTheRunnerWritesOfTheSameRound) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  std::int32_t places[2];
  PlayStoneAgainstDuck(sbt_multi, places);
  ASSERT_FALSE(HasFatalFailure());
  TsimulatorSettings& settings = mForm->SimulatorSettings();
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const QString saved = files.filePath(QStringLiteral("round.jsonl"));
  ASSERT_EQ(mForm->SaveTrace(saved), QString());

  // The runner's trace of the same round: the same warriors in the same places.
  cli::TBattlePlan plan;
  plan.mSettings = settings;
  plan.mRoundPositions = {places[0], places[1]};
  std::vector<cli::TBattleWarrior> warriors;
  for (int i = 0; i < 2; ++i) {
    const TSimulatorWarrior& warrior = *mForm->Simulator().Battle().GetWarrior(i);
    warriors.push_back({"", warrior.Name(), "", warrior.Instruction(), warrior.InstructionStart()});
  }
  std::ostringstream runner;
  ASSERT_TRUE(cli::WriteTrace(plan, warriors, cli::TTraceRange{}, runner));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string window = file.readAll().toStdString();
  EXPECT_EQ(window, runner.str());
  // The round ends with the duck's death in cycle 3002: one line for the round and
  // two steps a cycle, the stone's first.
  EXPECT_EQ(std::count(window.begin(), window.end(), '\n'), 1 + 2 * 3001 + 2);

  // A write error is reported.
  EXPECT_NE(mForm->SaveTrace(QStringLiteral("/dev/full")), QString());
  EXPECT_NE(mForm->SaveTrace(files.filePath(QStringLiteral("no/such/folder/round.jsonl"))), QString());
}

}  // namespace
}  // namespace halvorn
