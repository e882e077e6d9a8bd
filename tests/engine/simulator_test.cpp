// The battle thread: signals, stop, pause, lock hand-over, the order of
// pairings and passes as the sound hand-off and the core record see them, and
// agreement with the headless runner on a seeded battle.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle_test_support.h"
#include "visual/core_visualizer.h"

namespace halvorn {
namespace {

using namespace halvorn::test;

// Logs what reaches the sound hand-off: "R" and every current-battle warrior's
// P-space cell 0 at each round start, "owner:id" for every executed instruction
// (id: the instruction's B value). Runs on the simulator thread; the test reads
// the log after the done signal or under the sink's own mutex.
class TLogSink : public TCoreSoundSink {
 public:
  explicit TLogSink(const TSimulator& ParaSimulator) : mSimulator(ParaSimulator) {}

  void Reset() override {
    std::ostringstream entry;
    entry << 'R';
    for (int i = 0; i < mSimulator.WarriorCount(); ++i) entry << ' ' << mSimulator.Warrior(i)->PSpace()[0];
    Add(entry.str());
  }
  void AddInstruction(const Tinstruction& ParaInstruction) override {
    std::ostringstream entry;
    entry << mSimulator.CurrentWarriorIndex() << ':' << ParaInstruction.mValueB;
    Add(entry.str());
  }
  // Waits until the log holds at least ParaCount entries.
  void WaitForEntries(std::size_t ParaCount) {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return mLog.size() >= ParaCount; });
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLog;
  }

 private:
  void Add(const std::string& ParaEntry) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mLog.push_back(ParaEntry);
    }
    mChanged.notify_all();
  }

  const TSimulator& mSimulator;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<std::string> mLog;
};

// Counts the executed instructions handed to it (on the simulator thread).
class TCountingSink : public TCoreSoundSink {
 public:
  void Reset() override {}
  void AddInstruction(const Tinstruction&) override { ++mInstructions; }
  std::int64_t mInstructions = 0;
};

// Takes the executed instructions in batches, as the soundalizer does, and logs
// "R" at each round start and the B value of every instruction. Runs on the
// simulator thread; the test reads the log under the sink's own mutex.
class TBatchSink : public TCoreSoundSink {
 public:
  void Reset() override { Add({"R"}); }
  void AddInstruction(const Tinstruction& ParaInstruction) override { AddInstructions(&ParaInstruction, 1); }
  bool TakesBatches() const override { return true; }
  void AddInstructions(const Tinstruction* ParaInstructions, std::int32_t ParaCount) override {
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < ParaCount; ++i) entries.push_back(std::to_string(ParaInstructions[i].mValueB));
    Add(entries);
  }
  // False when ParaCount entries have not come within a minute, which only a
  // batch held back forever explains.
  bool WaitForEntries(std::size_t ParaCount) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::minutes(1), [&] { return mLog.size() >= ParaCount; });
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLog;
  }

 private:
  void Add(const std::vector<std::string>& ParaEntries) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mLog.insert(mLog.end(), ParaEntries.begin(), ParaEntries.end());
    }
    mChanged.notify_all();
  }

  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<std::string> mLog;
};

// Remembers, at every round reset, which owners the record held.
class TOwnerVisualizer : public TSimulatorCoreVisualizer {
 public:
  void Reset() override {
    std::set<int> owners;
    for (int i = 0; i < CoreSize(); ++i)
      if (CellWarriorIndex(i) != NoCellOwner) owners.insert(CellWarriorIndex(i));
    mOwners.push_back(owners);
    TSimulatorCoreVisualizer::Reset();
  }
  std::vector<std::set<int>> mOwners;
};

class SimulatorTest : public ::testing::Test {
 protected:
  SimulatorTest() : mSimulator(mSettings), mSink(mSimulator) {
    mSimulator.CycleThrottle().SetEnabled(false);
    mSimulator.SetCoreSoundalizer(&mSink);
    mVisualizer.SetCoreSize(mSettings.CoreSize());
    mVisualizer.SetWarriorCount(8);
    mVisualizer.SetDisplayWidth(mVisualizer.MinDisplayWidth());
    mVisualizer.SetDisplayHeight(mVisualizer.MinDisplayHeight());
    mVisualizer.Reset();
    mVisualizer.mOwners.clear();
    mSimulator.SetCoreVisualizer(&mVisualizer);
  }
  void Roster(const std::vector<TWarriorCode>& ParaWarriors) {
    FillRoster(mSimulator.Battle(), mSettings, ParaWarriors);
  }
  std::int32_t Score(int ParaIndex) { return mSimulator.Battle().GetWarrior(ParaIndex)->Score(); }

  TsimulatorSettings mSettings;
  TOwnerVisualizer mVisualizer;
  TSimulator mSimulator;
  TLogSink mSink;
};

using TLog = std::vector<std::string>;

TEST_F(SimulatorTest, DuelPairingsRunInOrderWithOwnersZeroAndOne) {
  mSettings.SetMaxRounds(2);
  mSettings.SetMaxCycles(2);
  Roster({{{Loop(10)}}, {{Loop(11)}}, {{Loop(12)}}});
  mSimulator.Start();
  mSimulator.WaitForDone();
  const TLog expected = {
      "R 7999 7999", "0:10", "1:11", "0:10", "1:11", "R 2 2", "0:10", "1:11", "0:10", "1:11",
      "R 7999 7999", "0:10", "1:12", "0:10", "1:12", "R 2 2", "0:10", "1:12", "0:10", "1:12",
      "R 7999 7999", "0:11", "1:12", "0:11", "1:12", "R 2 2", "0:11", "1:12", "0:11", "1:12"};
  EXPECT_EQ(mSink.Log(), expected);
  for (const std::set<int>& owners : mVisualizer.mOwners)
    EXPECT_TRUE(owners.empty() || owners == (std::set<int>{0, 1}));
  EXPECT_EQ(mVisualizer.mOwners.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Score(i), 4);
}

TEST_F(SimulatorTest, PSpaceCellZeroCarriesTheLastRoundsResult) {
  mSettings.SetMaxRounds(3);
  Roster({{{Loop(1)}}, {{Die(2)}}});
  mSimulator.Start();
  mSimulator.WaitForDone();
  const TLog expected = {"R 7999 7999", "0:1", "1:2", "R 1 0", "0:1", "1:2", "R 1 0", "0:1", "1:2"};
  EXPECT_EQ(mSink.Log(), expected);
}

TEST_F(SimulatorTest, ParallelModeGivesEveryProcessATurnPerCycle) {
  // SPL $2; JMP $0; SPL $1; JMP $0: one process, then two, then three for good.
  const TWarriorCode splitter{{Cell(op_spl, mod_b, am_direct, 2, am_immediate, 1), Loop(1),
                               Cell(op_spl, mod_b, am_direct, 1, am_immediate, 1), Loop(1)}};
  mSettings.SetMaxRounds(1);
  mSettings.SetMaxCycles(4);
  Roster({splitter, {{Loop(2)}}});
  mSimulator.SetParallelExecution(true);
  mSimulator.Start();
  mSimulator.WaitForDone();
  const TLog parallel = {"R 7999 7999", "0:1", "1:2", "0:1", "1:2", "0:1", "0:1", "1:2", "0:1", "0:1",
                         "0:1", "1:2", "0:1", "0:1"};
  EXPECT_EQ(mSink.Log(), parallel);

  TLogSink serialSink(mSimulator);
  mSimulator.SetCoreSoundalizer(&serialSink);
  mSimulator.SetParallelExecution(false);
  mSimulator.Start();
  mSimulator.WaitForDone();
  const TLog serial = {"R 7999 7999", "0:1", "1:2", "0:1", "1:2", "0:1", "1:2", "0:1", "1:2"};
  EXPECT_EQ(serialSink.Log(), serial);
}

TEST_F(SimulatorTest, AStopAtAnActionGateLosesTheProcessButKeepsEarlierEffects) {
  // JMP }0, #1: the first execution increments the cell's own A field and
  // jumps back to itself; the second one increments the A field of the next cell.
  mSettings.SetMaxRounds(5);
  Roster({{{Cell(op_jmp, mod_b, am_a_postincrement, 0, am_immediate, 1)}}, {{Loop(2)}}});
  TSpeedThrottle& actions = mSimulator.ActionThrottle();
  actions.SetSpeed(0);
  actions.SetMaximumExtractionQuantity(100);
  actions.SetEnabled(true);
  actions.SetQuantity(7);  // two whole instructions and the first action of a third
  mSimulator.Start();
  mSink.WaitForEntries(4);  // the third instruction was fetched
  mSimulator.Stop();
  mSimulator.WaitForDone();

  EXPECT_EQ(mSink.Log(), (TLog{"R 7999 7999", "0:1", "1:2", "0:1"}));
  EXPECT_EQ(mSimulator.ExecutedSteps(), 3);
  const TSimulatorWarrior& first = *mSimulator.Battle().GetWarrior(0);
  EXPECT_FALSE(first.IsAlive());
  const TinstructionArray& core = mSimulator.Core();
  const auto cell = std::find_if(core.begin(), core.end(), [](const Tinstruction& c) {
    return c.InstructionCode() == op_jmp && c.mValueB == 1;
  });
  ASSERT_NE(cell, core.end());
  ASSERT_NE(cell + 1, core.end());
  EXPECT_EQ(cell->mValueA, 1);
  EXPECT_EQ((cell + 1)->mValueA, 1);
  // The cycle still ended: one warrior left, so the round was scored, and the stop
  // then ended the battle before the next round.
  EXPECT_EQ(Score(0), 0);
  EXPECT_EQ(Score(1), 3);
  EXPECT_EQ(first.PSpace()[0], 0);
}

// A grant of "the rest of a level": the throttle passes everything until the
// level ends, then holds; a later grant goes on from there.
TEST_F(SimulatorTest, AGrantOfTheRestOfALevelHoldsWhereTheLevelEnds) {
  struct TCase {
    TSpeedThrottle& (TSimulator::*mThrottle)();
    TSimulator::THoldAt mLevel;
    int mRounds;
    TLog mHeld;  // the log when the battle holds
    TLog mOneMore;  // what one more unit runs
  };
  const TCase cases[] = {
      // The step's actions: the next step is fetched and waits before its first action.
      {&TSimulator::ActionThrottle, TSimulator::ha_step_end, 1, {"R 7999 7999", "0:1", "1:2"}, {}},
      // The cycle's warriors: both step, the next cycle waits before its first.
      {&TSimulator::WarriorThrottle, TSimulator::ha_cycle_end, 1, {"R 7999 7999", "0:1", "1:2"}, {"0:1"}},
      // (A pass of the process level is a turn of every warrior.)
      {&TSimulator::ProcessThrottle, TSimulator::ha_cycle_end, 1, {"R 7999 7999", "0:1", "1:2"}, {"0:1", "1:2"}},
      // The round's three cycles; the next round is set up and waits before its first cycle.
      {&TSimulator::CycleThrottle, TSimulator::ha_round_end, 2,
       {"R 7999 7999", "0:1", "1:2", "0:1", "1:2", "0:1", "1:2", "R 2 2"},
       {"0:1", "1:2"}},
  };
  for (const TCase& c : cases) {
    TSimulator simulator(mSettings);
    TLogSink sink(simulator);
    simulator.SetCoreSoundalizer(&sink);
    simulator.CycleThrottle().SetEnabled(false);
    mSettings.SetMaxRounds(c.mRounds);
    mSettings.SetMaxCycles(3);
    FillRoster(simulator.Battle(), mSettings, {{{Loop(1)}}, {{Loop(2)}}});
    TSpeedThrottle& throttle = (simulator.*c.mThrottle)();
    throttle.SetSpeed(0);
    throttle.SetMaximumExtractionQuantity(1e9);
    throttle.SetEnabled(true);
    simulator.HoldAtEnd(throttle, c.mLevel);
    throttle.SetQuantity(1e9);
    simulator.Start();
    // The level's end empties the bucket; the battle cannot move on without units.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (throttle.Quantity() >= 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(throttle.Quantity(), 1) << c.mLevel;
    sink.WaitForEntries(c.mHeld.size());
    EXPECT_EQ(sink.Log(), c.mHeld) << c.mLevel;
    // One more unit goes on from there.
    throttle.SetQuantity(1);
    sink.WaitForEntries(c.mHeld.size() + c.mOneMore.size());
    TLog expected = c.mHeld;
    expected.insert(expected.end(), c.mOneMore.begin(), c.mOneMore.end());
    EXPECT_EQ(sink.Log(), expected) << c.mLevel;
    simulator.Stop();
    simulator.WaitForDone();
  }
}

TEST_F(SimulatorTest, StopWhilePausedEndsTheBattleAndTheWindowCanLockMeanwhile) {
  Roster({{{Loop(1)}}, {{Loop(2)}}});
  mSimulator.CycleThrottle().SetEnabled(true);
  mSimulator.Pause();
  mSimulator.Start();
  mSink.WaitForEntries(1);  // the first round is set up; the cycle gate holds
  mSimulator.Lock();
  mVisualizer.Draw();
  const int loaded = static_cast<int>(std::count_if(mSimulator.Core().begin(), mSimulator.Core().end(),
                                                    [](const Tinstruction& c) { return c != EmptyCell; }));
  mSimulator.UnLock();
  EXPECT_EQ(loaded, 2);
  mSimulator.Stop();
  mSimulator.WaitForDone();
  EXPECT_EQ(mSimulator.ExecutedSteps(), 0);
  EXPECT_EQ(mSink.Log().size(), 1u);
  mSimulator.UnPause();
}

TEST_F(SimulatorTest, TheDoneSignalIsConsumedOnce) {
  mSettings.SetMaxRounds(1);
  mSettings.SetMaxCycles(3);
  Roster({{{Loop(1)}}, {{Loop(2)}}});
  mSimulator.Start();
  EXPECT_TRUE(mSimulator.WaitForDone(600000));
  EXPECT_FALSE(mSimulator.WaitForDone(0));
}

TEST_F(SimulatorTest, StopRightAfterStartNeverLeavesTheWaiterHanging) {
  mSettings.SetMaxCycles(80000);
  Roster({{{Loop(1)}}, {{Loop(2)}}});
  for (int i = 0; i < 50; ++i) {
    mSimulator.Start();
    mSimulator.Stop();
    mSimulator.WaitForDone();
  }
  EXPECT_FALSE(mSimulator.WaitForDone(0));
}

TEST_F(SimulatorTest, ARefusedBattleRunsNothingAndSignalsDone) {
  mSettings.SetBattleType(sbt_multi);
  Roster(std::vector<TWarriorCode>(41, TWarriorCode{{Loop(1)}}));
  EXPECT_NE(mSimulator.CheckBattle(), "");
  mSimulator.Start();
  mSimulator.WaitForDone();
  EXPECT_TRUE(mSink.Log().empty());
  EXPECT_EQ(mSimulator.ExecutedSteps(), 0);
}

TEST_F(SimulatorTest, ARecordTooSmallForTheBattleIsLeftAlone) {
  mVisualizer.SetWarriorCount(1);
  mSettings.SetMaxRounds(1);
  mSettings.SetMaxCycles(2);
  Roster({{{Loop(1)}}, {{Loop(2)}}});
  mVisualizer.Reset();
  mSimulator.Start();
  mSimulator.WaitForDone();
  EXPECT_EQ(mSink.Log().size(), 5u);
  EXPECT_EQ(mVisualizer.CellWarriorIndex(0), NoCellOwner);
  for (int i = 0; i < mVisualizer.CoreSize(); ++i) ASSERT_EQ(mVisualizer.CellWarriorIndex(i), NoCellOwner);
}

TEST_F(SimulatorTest, TheWindowDrawsWhileTheBattleRunsAtFullSpeed) {
  const TWarriorCode dwarf = SampleDwarf();
  const TWarriorCode imp = SampleImp();
  Roster({dwarf, imp});
  mSimulator.SetCoreSoundalizer(nullptr);
  mSimulator.Start();
  for (int frame = 0; frame < 50; ++frame) {
    mSimulator.Lock();
    mVisualizer.Draw();
    std::set<int> owners;
    for (int i = 0; i < mVisualizer.CoreSize(); ++i)
      if (mVisualizer.CellWarriorIndex(i) != NoCellOwner) owners.insert(mVisualizer.CellWarriorIndex(i));
    for (int owner : owners) EXPECT_LT(owner, 2);
    mSimulator.UnLock();
  }
  mSimulator.Stop();
  mSimulator.WaitForDone();
}

TEST(Simulator, DestroyingItStopsARunningPausedBattle) {
  TsimulatorSettings settings;
  auto simulator = std::make_unique<TSimulator>(settings);
  TLogSink sink(*simulator);
  simulator->SetCoreSoundalizer(&sink);
  FillRoster(simulator->Battle(), settings, {{{Loop(1)}}, {{Loop(2)}}});
  simulator->Pause();
  simulator->Start();
  sink.WaitForEntries(1);
  simulator.reset();
  EXPECT_EQ(sink.Log().size(), 1u);
}

TEST(Simulator, BothFramesAgreeOnASeededBattle) {
  const TWarriorCode dwarf = SampleDwarf();
  const TWarriorCode imp = SampleImp();
  // Counts in its own cell 3 and stores the count in P-space cell 5; loads cell 0 back.
  const TWarriorCode counter{{Cell(op_add, mod_ab, am_immediate, 1, am_direct, 3),
                              Cell(op_stp, mod_b, am_direct, 2, am_immediate, 5),
                              Cell(op_ldp, mod_ab, am_immediate, 0, am_direct, 3),
                              Cell(op_jmp, mod_b, am_direct, -3, am_immediate, 0),
                              Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)}};
  const TWarriorCode splitter = SampleSplitter();
  for (TSimulatorBattleType type : {sbt_duel, sbt_multi})
    for (bool parallel : {false, true}) {
      TsimulatorSettings settings;
      settings.SetBattleType(type);
      settings.SetMaxRounds(3);
      settings.SetMaxCycles(1500);
      settings.SetMaxProcesses(32);
      const std::vector<TWarriorCode> warriors = {dwarf, imp, counter, splitter};
      const TBattleOutcome headless = RunHeadless(settings, warriors, 4242, parallel);
      EXPECT_EQ(headless, RunHeadless(settings, warriors, 4242, parallel));
      EXPECT_NE(headless.mCore, RunHeadless(settings, warriors, 4243, parallel).mCore);

      TSimulatorCoreVisualizer visualizer;
      visualizer.SetCoreSize(settings.CoreSize());
      visualizer.SetWarriorCount(4);
      TCountingSink sink;
      const TBattleOutcome threaded = RunThreaded(settings, warriors, 4242, parallel, &visualizer, &sink);
      EXPECT_TRUE(threaded == headless) << "type " << int(type) << ", parallel " << parallel;
      EXPECT_EQ(sink.mInstructions, headless.mExecutedSteps);
      EXPECT_GT(headless.mExecutedSteps, 10000);
    }
}


TEST_F(SimulatorTest, ABatchTakingSinkHearsEveryInstructionInOrder) {
  TBatchSink sink;
  mSimulator.SetCoreSoundalizer(&sink);
  mSettings.SetMaxRounds(2);
  mSettings.SetMaxCycles(300);
  Roster({{{Loop(1)}}, {{Loop(2)}}});
  mSimulator.Start();
  mSimulator.WaitForDone();
  // Each round: its reset, then 300 cycles of the first warrior's and the second's instruction.
  TLog round = {"R"};
  for (int cycle = 0; cycle < 300; ++cycle) {
    round.push_back("1");
    round.push_back("2");
  }
  TLog expected = round;
  expected.insert(expected.end(), round.begin(), round.end());
  EXPECT_EQ(sink.Log(), expected);
}

TEST_F(SimulatorTest, ABatchTakingSinkHasHeardEverythingBeforeTheThreadWaitsAtAGate) {
  TBatchSink sink;
  mSimulator.SetCoreSoundalizer(&sink);
  mSettings.SetMaxRounds(1);
  Roster({{{Loop(1)}}, {{Loop(2)}}});
  TSpeedThrottle& actions = mSimulator.ActionThrottle();
  actions.SetSpeed(0);
  actions.SetMaximumExtractionQuantity(100);
  actions.SetEnabled(true);
  actions.SetQuantity(7);  // two whole instructions and the first action of a third
  mSimulator.Start();
  // The third instruction was fetched; its step waits at its second action.
  ASSERT_TRUE(sink.WaitForEntries(4));
  EXPECT_EQ(sink.Log(), (TLog{"R", "1", "2", "1"}));
  mSimulator.Stop();
  mSimulator.WaitForDone();
  EXPECT_EQ(sink.Log(), (TLog{"R", "1", "2", "1"}));
}

// A battle run at full speed and the same battle paced by a grant of warrior steps
// (every gate open, but looked at step by step) leave the same record, status,
// counts and results.
TEST(Simulator, FullSpeedAndPacedRunsLeaveTheSameRecordAndStatus) {
  const TWarriorCode dwarf = SampleDwarf();
  const TWarriorCode imp = SampleImp();
  const TWarriorCode splitter = SampleSplitter();
  struct TRun {
    TSimulatorCoreVisualizer mRecord;
    std::vector<std::string> mLog;
    TBattleOutcome mOutcome;
    TSimulatorStepStatus mStatus;
    std::int32_t mCycle = 0;
    std::int32_t mCurrentWarrior = 0;
  };
  // All three at once, and in pairs, which run their duels in rings. The sink takes
  // batches, as the soundalizer does, so that nothing keeps the thread from full speed.
  for (const TSimulatorBattleType type : {sbt_multi, sbt_duel})
  for (int cycles : {1, 7, 16, 17, 1000, 1024, 1025, 5000}) {
    SCOPED_TRACE(testing::Message() << "type " << int{type} << " cycles " << cycles);
    TsimulatorSettings settings;
    settings.SetBattleType(type);
    settings.SetMaxRounds(1);
    settings.SetMaxCycles(cycles);
    settings.SetMaxProcesses(16);
    TRun runs[2];
    for (int paced = 0; paced < 2; ++paced) {
      TRun& run = runs[paced];
      run.mRecord.SetCoreSize(settings.CoreSize());
      run.mRecord.SetWarriorCount(3);
      run.mRecord.Reset();
      TSimulator simulator(settings);
      TBatchSink sink;
      simulator.CycleThrottle().SetEnabled(false);
      if (paced == 1) {
        TSpeedThrottle& warriors = simulator.WarriorThrottle();
        warriors.SetSpeed(0);
        warriors.SetMaximumExtractionQuantity(1e9);
        warriors.SetEnabled(true);
        warriors.SetQuantity(1e9);
      }
      simulator.SetCoreVisualizer(&run.mRecord);
      simulator.SetCoreSoundalizer(&sink);
      FillRoster(simulator.Battle(), settings, {dwarf, imp, splitter});
      simulator.SetRandomSeed(77);
      simulator.Start();
      simulator.WaitForDone();
      run.mLog = sink.Log();
      run.mOutcome = Collect(simulator.Battle(), simulator);
      run.mStatus = simulator.StepStatus();
      run.mCycle = simulator.Cycle();
      run.mCurrentWarrior = simulator.CurrentWarriorIndex();
    }
    EXPECT_TRUE(runs[0].mOutcome == runs[1].mOutcome);
    EXPECT_EQ(runs[0].mLog, runs[1].mLog);
    EXPECT_GT(runs[0].mCycle, 0);
    EXPECT_LE(runs[0].mCycle, cycles);
    EXPECT_EQ(runs[0].mCycle, runs[1].mCycle);
    EXPECT_EQ(runs[0].mCurrentWarrior, runs[1].mCurrentWarrior);
    const TSimulatorStepStatus& fast = runs[0].mStatus;
    const TSimulatorStepStatus& paced = runs[1].mStatus;
    EXPECT_EQ(fast.mWarrior, paced.mWarrior);
    EXPECT_EQ(fast.mStage, paced.mStage);
    EXPECT_EQ(fast.mInstructionPointer, paced.mInstructionPointer);
    EXPECT_EQ(fast.mInstruction, paced.mInstruction);
    EXPECT_EQ(fast.mPointerA, paced.mPointerA);
    EXPECT_EQ(fast.mPointerB, paced.mPointerB);
    for (int i = 0; i < settings.CoreSize(); ++i) {
      ASSERT_EQ(runs[0].mRecord.CellWarriorIndex(i), runs[1].mRecord.CellWarriorIndex(i)) << i;
      ASSERT_EQ(runs[0].mRecord.CellOperationType(i), runs[1].mRecord.CellOperationType(i)) << i;
    }
    for (int l = 0; l < 3; ++l)
      EXPECT_EQ(runs[0].mRecord.WarriorInstructionPointer(l), runs[1].mRecord.WarriorInstructionPointer(l)) << l;
  }
}

}  // namespace
}  // namespace halvorn
