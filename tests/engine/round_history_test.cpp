// Going back within a round: over random battles, every moment reached by a step back,
// a seek or a grant after one holds exactly the state (core, queues, P-space, picture
// record, counters, status) that the battle had when it first passed that moment;
// and the last write of a cell is found where a hand-built warrior made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "battle_test_support.h"
#include "engine/round_history.h"
#include "engine/simulator.h"
#include "visual/core_visualizer.h"

namespace halvorn {
namespace {

using namespace halvorn::test;

constexpr int WaitMilliseconds = 120000;

class THash {
 public:
  template <class T>
  void Add(const T& ParaValue) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ParaValue);
    for (std::size_t i = 0; i < sizeof(T); ++i) mValue = (mValue ^ bytes[i]) * 1099511628211ull;
  }
  std::uint64_t Value() const { return mValue; }

 private:
  std::uint64_t mValue = 14695981039346656037ull;
};

// The whole state the window can show, and the picture record on its own.
struct TStateHash {
  std::uint64_t mState = 0;
  std::uint64_t mPicture = 0;
  bool operator==(const TStateHash&) const = default;
};

TStateHash HashState(TSimulator& ParaSimulator, TSimulatorCoreVisualizer& ParaRecord) {
  THash state;
  THash picture;
  ParaSimulator.Lock();
  for (const Tinstruction& cell : ParaSimulator.Core()) {
    state.Add(cell.mValueA);
    state.Add(cell.mValueB);
    state.Add(cell.mCompressed);
  }
  for (int w = 0; w < ParaSimulator.WarriorCount(); ++w) {
    const TSimulatorWarrior& warrior = *ParaSimulator.Warrior(w);
    state.Add(warrior.ProcessQueue().Processes());
    for (int p = 0; p < warrior.ProcessQueue().Processes(); ++p) state.Add(warrior.ProcessQueue().At(p));
    for (const std::int16_t value : warrior.PSpace()) state.Add(value);
    state.Add(warrior.Score());
    state.Add(warrior.Wins());
    state.Add(warrior.Ties());
    state.Add(warrior.Losses());
  }
  state.Add(ParaSimulator.ExecutedSteps());
  state.Add(ParaSimulator.WarriorsAlive());
  state.Add(ParaSimulator.Round());
  state.Add(ParaSimulator.Cycle());
  state.Add(ParaSimulator.CurrentWarriorIndex());
  const TSimulatorStepStatus& status = ParaSimulator.StepStatus();
  state.Add(status.mWarrior);
  state.Add(status.mStage);
  state.Add(status.mInstructionPointer);
  state.Add(status.mInstruction.mValueA);
  state.Add(status.mInstruction.mValueB);
  state.Add(status.mInstruction.mCompressed);
  state.Add(status.mPointerA);
  state.Add(status.mPointerB);
  for (int c = 0; c < ParaRecord.CoreSize(); ++c) {
    picture.Add(ParaRecord.CellWarriorIndex(c));
    picture.Add(ParaRecord.CellOperationType(c));
  }
  for (int w = 0; w < ParaRecord.WarriorCount(); ++w) picture.Add(ParaRecord.WarriorInstructionPointer(w));
  ParaSimulator.UnLock();
  state.Add(picture.Value());
  return {state.Value(), picture.Value()};
}

// A random warrior of twelve cells, as the differential tests make them, but for a
// DAT drawn as SPL and a last cell that jumps back to the first: such warriors live
// long enough for rounds of many moments.
TWarriorCode RandomWarrior(std::mt19937& ParaRandom) {
  TWarriorCode code;
  for (int i = 0; i < 11; ++i) {
    unsigned opcode = static_cast<unsigned>(ParaRandom() % InstructionCodeCountDefined);
    if (opcode == op_dat) opcode = op_spl;
    code.mCells.push_back(Cell(opcode, static_cast<unsigned>(ParaRandom() % (mod_i + 1)),
                               static_cast<unsigned>(ParaRandom() % 8),
                               static_cast<std::int16_t>(static_cast<int>(ParaRandom() % 40) - 20),
                               static_cast<unsigned>(ParaRandom() % 8),
                               static_cast<std::int16_t>(static_cast<int>(ParaRandom() % 40) - 20)));
  }
  code.mCells.push_back(Cell(op_jmp, mod_b, am_direct, -11, am_direct, 0));
  code.mStart = static_cast<std::int32_t>(ParaRandom() % 12);
  return code;
}

// A dwarf bombing every fourth cell, and an imp a split also sends on.
TWarriorCode Dwarf() {
  return {{Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3), Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 2),
           Cell(op_jmp, mod_b, am_direct, -2, am_direct, 0), Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)},
          0};
}
TWarriorCode Imp() {
  return {{Cell(op_spl, mod_b, am_direct, 2, am_direct, 0), Cell(op_djn, mod_b, am_direct, 0, am_b_predecrement, 5),
           Cell(op_mov, mod_i, am_direct, 0, am_direct, 1)},
          0};
}

// A simulator on a battle, held by a manual action row and keeping the history.
struct TBench {
  TBench(TsimulatorSettings& ParaSettings, const std::vector<TWarriorCode>& ParaWarriors, std::uint32_t ParaSeed,
         bool ParaParallel, std::size_t ParaBudget, std::int32_t ParaInterval)
      : mSimulator(ParaSettings) {
    mRecord.SetCoreSize(ParaSettings.CoreSize());
    mRecord.SetWarriorCount(static_cast<std::int32_t>(ParaWarriors.size()));
    mSimulator.SetCoreVisualizer(&mRecord);
    mSimulator.SetHistoryEnabled(true);
    mSimulator.SetHistoryLimits(ParaBudget, ParaInterval);
    mSimulator.CycleThrottle().SetEnabled(false);
    TSpeedThrottle& actions = mSimulator.ActionThrottle();
    actions.SetSpeed(0);
    actions.SetMaximumExtractionQuantity(1e9);
    actions.SetEnabled(true);
    FillRoster(mSimulator.Battle(), ParaSettings, ParaWarriors);
    mSimulator.SetRandomSeed(ParaSeed);
    mSimulator.SetParallelExecution(ParaParallel);
    const std::int64_t holds = mSimulator.Holds();
    mSimulator.Start();
    EXPECT_TRUE(mSimulator.WaitForHold(holds, WaitMilliseconds));
  }
  ~TBench() {
    mSimulator.Stop();
    mSimulator.WaitForDone();
  }
  TRoundMoment Seek(TRoundSeekKind ParaKind, TRoundMoment ParaMoment, int ParaGateKind, bool& ParaDone) {
    TRoundSeek seek;
    seek.mKind = ParaKind;
    seek.mMoment = ParaMoment;
    seek.mGateKind = ParaGateKind;
    TRoundMoment reached = NoRoundMoment;
    ParaDone = mSimulator.Seek(seek, WaitMilliseconds, &reached);
    return reached;
  }
  TStateHash Hash() { return HashState(mSimulator, mRecord); }

  TSimulatorCoreVisualizer mRecord;
  TSimulator mSimulator;
};

// What the first round of a battle looked like at every gate, and at the gates of each kind.
struct TReference {
  std::map<TRoundMoment, TStateHash> mHash;
  std::set<TRoundMoment> mOfKind[4];
};

// Goes through round 1 gate by gate from its start (after a step back to it), with
// forward seeks of one kind (-1: any).
void WalkRoundOne(TBench& ParaBench, int ParaGateKind, TReference& ParaReference) {
  bool done = false;
  TRoundMoment now = ParaBench.Seek(rsk_to, RoundStartMoment, -1, done);
  ASSERT_TRUE(done);
  ASSERT_EQ(now, RoundStartMoment);
  for (;;) {
    const TStateHash hash = ParaBench.Hash();
    if (ParaGateKind < 0) {
      ParaReference.mHash[now] = hash;
    } else if (now != RoundStartMoment || ParaGateKind == rgk_cycle) {
      // (The walk starts at the round's start, the first cycle's gate.)
      ParaReference.mOfKind[ParaGateKind].insert(now);
      // The same moment reached gate by gate is the same state.
      const auto known = ParaReference.mHash.find(now);
      ASSERT_NE(known, ParaReference.mHash.end()) << now;
      ASSERT_EQ(known->second, hash) << "moment " << RoundMomentCycle(now) << ":" << RoundMomentGate(now);
    }
    now = ParaBench.Seek(rsk_forward, NoRoundMoment, ParaGateKind, done);
    ASSERT_TRUE(done);
    ParaBench.mSimulator.Lock();
    const int round = ParaBench.mSimulator.Round();
    // The history keeps to its budget (beyond the round start's state).
    const TRoundHistory& history = ParaBench.mSimulator.History();
    if (round == 1) {
      EXPECT_TRUE(history.Count() <= 2 || history.Bytes() <= history.Budget());
    }
    ParaBench.mSimulator.UnLock();
    if (round != 1) break;
  }
  // The cycle gates lie at the start of every cycle.
  if (ParaGateKind == rgk_cycle) {
    for (const TRoundMoment moment : ParaReference.mOfKind[rgk_cycle]) {
      ASSERT_EQ(RoundMomentGate(moment), 0);
    }
  }
}

TEST(RoundHistory, EveryMomentReachedAgainHoldsTheStateItFirstHad) {
  std::mt19937 random(20261218);
  struct TCase {
    TSimulatorBattleType mType;
    int mWarriors;  // random ones
    bool mParallel;
    std::size_t mBudget;  // small ones make the history thin itself
    std::int32_t mInterval;
  };
  const TCase cases[] = {
      {sbt_duel, 1, false, std::size_t{1} << 20, 4},  {sbt_duel, 1, false, 40000, 2},
      {sbt_multi, 2, false, std::size_t{1} << 20, 8}, {sbt_multi, 2, true, 60000, 4},
      {sbt_multi, 1, true, std::size_t{1} << 20, 1},  {sbt_duel, 1, false, std::size_t{1} << 20, 16},
      {sbt_multi, 3, false, 50000, 2},                {sbt_duel, 1, true, 30000, 1},
  };
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const TCase& test = cases[c];
    SCOPED_TRACE("case " + std::to_string(c));
    TsimulatorSettings settings;
    settings.SetCoreSize(800);
    settings.SetMaxCycles(150);
    settings.SetMaxProcesses(64);
    settings.SetMaxWarriorSize(12);
    settings.SetMinDistance(12);
    settings.SetPSpaceSize(50);
    settings.SetMaxRounds(2);
    settings.SetBattleType(test.mType);
    // Random warriors and one that lives long, drawn again until the battle's rounds
    // have some hundred steps.
    std::vector<TWarriorCode> warriors;
    std::uint32_t seed = 0;
    do {
      warriors.clear();
      for (int w = 0; w < test.mWarriors; ++w) warriors.push_back(RandomWarrior(random));
      warriors.push_back(c % 2 == 0 ? Dwarf() : Imp());
      seed = random();
    } while (RunHeadless(settings, warriors, seed, test.mParallel).mExecutedSteps < 400);

    // A run of the battle for each walk through round 1: gate by gate, then by the
    // gates of each kind.
    TReference reference;
    for (int kind = -1; kind <= rgk_action; ++kind) {
      TBench bench(settings, warriors, seed, test.mParallel, test.mBudget, test.mInterval);
      WalkRoundOne(bench, kind, reference);
      if (HasFailure()) return;
    }
    ASSERT_GT(reference.mHash.size(), 10u);
    const std::vector<TRoundMoment> moments = [&] {
      std::vector<TRoundMoment> all;
      for (const auto& entry : reference.mHash) all.push_back(entry.first);
      return all;
    }();

    // A second run of the same battle: random moves back and forth, every one
    // landing on the state its moment first had.
    TBench bench(settings, warriors, seed, test.mParallel, test.mBudget, test.mInterval);
    TRoundMoment now = bench.mSimulator.HeldMoment();
    ASSERT_EQ(reference.mHash.at(now), bench.Hash());
    for (int move = 0; move < 120; ++move) {
      const int what = static_cast<int>(random() % 4);
      const int kind = static_cast<int>(random() % 5) - 1;
      const auto ofKind = [&](TRoundMoment ParaMoment) {
        return kind < 0 ? reference.mHash.count(ParaMoment) != 0
                        : reference.mOfKind[kind].count(ParaMoment) != 0;
      };
      TRoundMoment expected = NoRoundMoment;
      bool done = false;
      TRoundMoment reached = NoRoundMoment;
      std::string name;
      if (what == 0) {
        expected = moments[random() % moments.size()];
        reached = bench.Seek(rsk_to, expected, -1, done);
        name = "to";
      } else if (what == 1) {
        for (auto m = std::make_reverse_iterator(std::lower_bound(moments.begin(), moments.end(), now));
             m != moments.rend(); ++m)
          if (ofKind(*m)) {
            expected = *m;
            break;
          }
        reached = bench.Seek(rsk_back, NoRoundMoment, kind, done);
        name = "back";
      } else if (what == 2) {
        for (auto m = std::upper_bound(moments.begin(), moments.end(), now); m != moments.end(); ++m)
          if (ofKind(*m)) {
            expected = *m;
            break;
          }
        // Past the round's last gate the battle goes into the next round.
        if (expected == NoRoundMoment) continue;
        reached = bench.Seek(rsk_forward, NoRoundMoment, kind, done);
        name = "forward";
      } else {
        // One action granted on the manual row once the seek's hold is let go: it is
        // spent at the first action gate from now on, and the battle holds at the next.
        const auto first = std::find_if(std::lower_bound(moments.begin(), moments.end(), now), moments.end(),
                                        [&](TRoundMoment m) { return reference.mOfKind[rgk_action].count(m) != 0; });
        if (first == moments.end()) continue;
        const auto next = std::find_if(first + 1, moments.end(),
                                       [&](TRoundMoment m) { return reference.mOfKind[rgk_action].count(m) != 0; });
        if (next == moments.end()) continue;
        expected = *next;
        std::int64_t holds = bench.mSimulator.Holds();
        bench.mSimulator.ActionThrottle().SetQuantity(1);
        bench.mSimulator.ReleaseHold();
        // Waits through the holds on the way (the seek's hold let go, the gate's own).
        while (bench.mSimulator.HeldMoment() != expected) {
          ASSERT_TRUE(bench.mSimulator.WaitForHold(holds, WaitMilliseconds)) << "grant";
          holds = bench.mSimulator.Holds();
          ASSERT_LE(bench.mSimulator.HeldMoment(), expected) << "grant";
        }
        reached = expected;
        done = true;
        name = "grant";
      }
      SCOPED_TRACE(name + " of kind " + std::to_string(kind) + " at move " + std::to_string(move));
      if (expected == NoRoundMoment) {
        // Nothing of that kind before now: the battle stays.
        EXPECT_FALSE(done);
        EXPECT_EQ(reached, now);
      } else {
        EXPECT_TRUE(done);
        ASSERT_EQ(reached, expected);
        now = expected;
      }
      ASSERT_EQ(bench.Hash(), reference.mHash.at(now))
          << "moment " << RoundMomentCycle(now) << ":" << RoundMomentGate(now);
    }
  }
}

TEST(RoundHistory, TheLastWriteOfACellIsFoundJustBeforeItsStep) {
  TsimulatorSettings settings;
  settings.SetCoreSize(800);
  settings.SetMaxCycles(1000);
  settings.SetMaxWarriorSize(12);
  settings.SetMinDistance(12);
  settings.SetMaxRounds(1);
  settings.SetBattleType(sbt_duel);
  // ADD.AB #1, $1 writes the next cell, the JMP back, in every other cycle of its
  // own: cycles 1, 3, 5, ...; the other warrior only loops.
  const TWarriorCode adder{{Cell(op_add, mod_ab, am_immediate, 1, am_direct, 1), Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0)}, 0};
  const TWarriorCode looper{{Loop(7)}, 0};
  TBench bench(settings, {adder, looper}, 5, false, std::size_t{1} << 20, 4);
  bool done = false;
  TRoundMoment now = bench.Seek(rsk_to, MakeRoundMoment(40, 0), -1, done);
  ASSERT_TRUE(done);
  bench.mSimulator.Lock();
  const TinstructionArray& core = bench.mSimulator.Core();
  const auto add = std::find_if(core.begin(), core.end(), [](const Tinstruction& c) { return c.InstructionCode() == op_add; });
  ASSERT_NE(add, core.end());
  const int adderCell = static_cast<int>(add - core.begin());
  const int target = (adderCell + 1) % 800;
  const int never = (adderCell + 400) % 800;
  const int adderIndex = bench.mSimulator.Warrior(0)->Instruction()[0].InstructionCode() == op_add ? 0 : 1;
  bench.mSimulator.UnLock();

  struct TCase {
    TRoundMoment mFrom;
    int mCell;
    int mCycle;  // of the writing step; 0: never written
  };
  // At cycle 40's gate the last write was in cycle 39; at 39's gate, in 37.
  const TCase cases[] = {{MakeRoundMoment(40, 0), target, 39},
                         {MakeRoundMoment(39, 0), target, 37},
                         {MakeRoundMoment(2, 0), target, 1},
                         {MakeRoundMoment(1, 0), target, 0},
                         {MakeRoundMoment(40, 0), never, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("from cycle " + std::to_string(RoundMomentCycle(c.mFrom)) + ", cell " + std::to_string(c.mCell));
    now = bench.Seek(rsk_to, c.mFrom, -1, done);
    ASSERT_TRUE(done);
    const TStateHash before = bench.Hash();
    TRoundSeek seek;
    seek.mKind = rsk_last_write;
    seek.mCell = c.mCell;
    TRoundMoment reached = NoRoundMoment;
    done = bench.mSimulator.Seek(seek, WaitMilliseconds, &reached);
    if (c.mCycle == 0) {
      EXPECT_FALSE(done);
      EXPECT_EQ(reached, now);
      EXPECT_EQ(bench.Hash(), before);
      continue;
    }
    ASSERT_TRUE(done);
    bench.mSimulator.Lock();
    // Held at the writing step's first action: the adder's ADD fetched, the cell not yet written.
    EXPECT_EQ(bench.mSimulator.Cycle(), c.mCycle);
    EXPECT_EQ(RoundMomentCycle(reached), c.mCycle);
    EXPECT_EQ(bench.mSimulator.StepStatus().mWarrior, adderIndex);
    EXPECT_EQ(bench.mSimulator.StepStatus().mStage, sts_fetched);
    EXPECT_EQ(bench.mSimulator.StepStatus().mInstructionPointer, adderCell);
    EXPECT_EQ(bench.mSimulator.Core()[static_cast<std::size_t>(target)].mValueB, (c.mCycle - 1) / 2);
    bench.mSimulator.UnLock();
  }
}

}  // namespace
}  // namespace halvorn
