// Rounds, cycles, placement, P-space results and scoring, run through both
// frames: the headless runner and the simulator thread must agree on each.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle_test_support.h"
#include "engine/battle_loop.h"

namespace halvorn {
namespace {

using namespace halvorn::test;

enum TRunnerKind { rk_headless, rk_thread };

class BattleScoringTest : public ::testing::TestWithParam<TRunnerKind> {
 protected:
  TBattleOutcome Run(TsimulatorSettings& ParaSettings, const std::vector<TWarriorCode>& ParaWarriors) {
    return GetParam() == rk_headless ? RunHeadless(ParaSettings, ParaWarriors)
                                     : RunThreaded(ParaSettings, ParaWarriors);
  }
};

TWarriorCode L(std::int16_t id) { return {{Loop(id)}}; }
TWarriorCode D(std::int16_t id) { return {{Die(id)}}; }

TEST_P(BattleScoringTest, ScoresPSpaceResultsAndTalliesUnderEveryRule) {
  using V = std::vector<std::int32_t>;
  const struct {
    const char* mName;
    TSimulatorBattleType mType;
    std::vector<TWarriorCode> mWarriors;
    V mWinsOnly, mWinsPlusTies, mSurvivors;
    V mPSpace0, mWins, mTies, mLosses;
  } cases[] = {
      {"a sole survivor", sbt_duel, {L(1), D(2)}, {3, 0}, {9, 0}, {9, 0}, {1, 0}, {3, 0}, {0, 0}, {0, 3}},
      {"both survive to the cycle limit", sbt_duel, {L(1), L(2)}, {0, 0}, {3, 3}, {3, 3}, {2, 2}, {0, 0}, {3, 3}, {0, 0}},
      // The first mover's death leaves one warrior: the round ends before the second
      // mover's DAT, which wins (pMARS -r 1 on two `dat 0, 0` scores 0 3).
      {"both would die in cycle 1", sbt_duel, {D(1), D(2)}, {0, 3}, {0, 9}, {0, 9}, {0, 1}, {0, 3}, {0, 0}, {3, 0}},
      {"three warriors, three pairings", sbt_duel, {L(1), D(2), L(3)},
       {3, 0, 3}, {12, 0, 12}, {12, 0, 12}, {2, 0, 1}, {3, 0, 3}, {3, 0, 3}, {0, 6, 0}},
      {"multi, two of five survive", sbt_multi, {L(1), L(2), D(3), D(4), D(5)},
       {0, 0, 0, 0, 0}, {3, 3, 0, 0, 0}, {36, 36, 0, 0, 0}, {2, 2, 0, 0, 0}, {0, 0, 0, 0, 0},
       {3, 3, 0, 0, 0}, {0, 0, 3, 3, 3}},
      {"multi, three of five survive", sbt_multi, {L(1), D(2), L(3), D(4), L(5)},
       {0, 0, 0, 0, 0}, {3, 0, 3, 0, 3}, {24, 0, 24, 0, 24}, {3, 0, 3, 0, 3}, {0, 0, 0, 0, 0},
       {3, 0, 3, 0, 3}, {0, 3, 0, 3, 0}},
      {"multi of one warrior", sbt_multi, {L(1)}, {3}, {9}, {0}, {1}, {3}, {0}, {0}},
  };
  for (const auto& c : cases) {
    for (TSimulatorScoringType scoring : {sst_wins_only, sst_wins_plus_ties, sst_survivors}) {
      TsimulatorSettings settings;
      settings.SetBattleType(c.mType);
      settings.SetScoringType(scoring);
      settings.SetMaxRounds(3);
      settings.SetMaxCycles(50);
      const TBattleOutcome outcome = Run(settings, c.mWarriors);
      const V& expected = scoring == sst_wins_only        ? c.mWinsOnly
                          : scoring == sst_wins_plus_ties ? c.mWinsPlusTies
                                                          : c.mSurvivors;
      EXPECT_EQ(outcome.mScore, expected) << c.mName << ", rule " << int(scoring);
      V pspace0;
      for (const TPSpaceArray& p : outcome.mPSpace) pspace0.push_back(p[0]);
      EXPECT_EQ(pspace0, c.mPSpace0) << c.mName;
      EXPECT_EQ(outcome.mWins, c.mWins) << c.mName;
      EXPECT_EQ(outcome.mTies, c.mTies) << c.mName;
      EXPECT_EQ(outcome.mLosses, c.mLosses) << c.mName;
    }
  }
}

TEST_P(BattleScoringTest, RoundsEndWhenFewerThanTwoWarriorsLive) {
  TsimulatorSettings settings;
  settings.SetMaxRounds(4);
  settings.SetMaxCycles(50);
  // One loser per round, in the first cycle: two steps per round.
  EXPECT_EQ(Run(settings, {L(1), D(2)}).mExecutedSteps, 8);
  // The first mover dies: the round ends after its step.
  EXPECT_EQ(Run(settings, {D(1), L(2)}).mExecutedSteps, 4);
  // Three warriors: the round ends right after the second death, before the third
  // warrior's step of that cycle.
  settings.SetBattleType(sbt_multi);
  const TBattleOutcome three = Run(settings, {D(1), D(2), L(3)});
  EXPECT_EQ(three.mExecutedSteps, 4 * 2);
  EXPECT_EQ(three.mWins, (std::vector<std::int32_t>{0, 0, 4}));
  // Both live to the cycle limit: every warrior steps in every cycle.
  EXPECT_EQ(Run(settings, {L(1), L(2)}).mExecutedSteps, 4 * 50 * 2);
}

// A self-test with an immediate B operand against a one-line JMP 0, 2 rounds of 100
// cycles in a core of 8000 (pMARS -F 4000 -r 2 -c 100 scores the first two 0 2 0, the
// third 0 0 2). The B-register is the executing cell after the A operand's change:
// SNE.B >0, #0 and SLT.B >0, #0 see 0 against 1 and skip onto their DAT; SEQ.A {0, #0
// sees 0 against 7999, does not skip and loops on its JMP 0.
TEST_P(BattleScoringTest, AnImmediateBOperandSeesTheAOperandsChange) {
  const Tinstruction loop = Cell(op_jmp, mod_b, am_direct, 0, am_direct, 0);
  const Tinstruction dat = Cell(op_dat, mod_f, am_direct, 0, am_direct, 0);
  const struct {
    const char* mName;
    Tinstruction mTest;
    std::vector<std::int32_t> mWins, mLosses, mTies;
  } cases[] = {
      {"sne.b >0, #0", Cell(op_sne, mod_b, am_b_postincrement, 0, am_immediate, 0), {0, 2}, {2, 0}, {0, 0}},
      {"slt.b >0, #0", Cell(op_slt, mod_b, am_b_postincrement, 0, am_immediate, 0), {0, 2}, {2, 0}, {0, 0}},
      {"seq.a {0, #0", Cell(op_seq, mod_a, am_a_predecrement, 0, am_immediate, 0), {0, 0}, {0, 0}, {2, 2}},
  };
  for (const auto& c : cases) {
    TsimulatorSettings settings;
    settings.SetCoreSize(8000);
    settings.SetMaxRounds(2);
    settings.SetMaxCycles(100);
    const TBattleOutcome outcome = Run(settings, {{{c.mTest, loop, dat}}, {{loop}}});
    EXPECT_EQ(outcome.mWins, c.mWins) << c.mName;
    EXPECT_EQ(outcome.mLosses, c.mLosses) << c.mName;
    EXPECT_EQ(outcome.mTies, c.mTies) << c.mName;
  }
}

// MOV.M writes a modifier on the C field into the JMP below it: the warrior then
// executes a word its code did not hold, and lives only if that word jumps back.
TEST_P(BattleScoringTest, AWordMadeDuringTheRoundExecutesAsItsFields) {
  TsimulatorSettings settings;
  settings.SetCoreSize(8000);
  settings.SetMaxRounds(2);
  settings.SetMaxCycles(100);
  const TWarriorCode maker{{Cell(op_mov, mod_m, am_direct, 2, am_direct, 1),
                            Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0),
                            Cell(op_dat, mod_c, am_direct, 0, am_direct, 0)}};
  const TBattleOutcome outcome = Run(settings, {maker, D(1)});
  EXPECT_EQ(outcome.mWins, (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(outcome.mLosses, (std::vector<std::int32_t>{0, 2}));
}

TEST_P(BattleScoringTest, NoRoundsOrNoCycles) {
  TsimulatorSettings settings;
  settings.SetMaxRounds(0);
  TBattleOutcome outcome = Run(settings, {L(1), D(2)});
  EXPECT_EQ(outcome.mScore, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(outcome.mPSpace[0][0], 7999);

  // Without cycles a round is scored by the warriors that were placed.
  settings.SetMaxRounds(2);
  settings.SetMaxCycles(0);
  outcome = Run(settings, {L(1), D(2)});
  EXPECT_EQ(outcome.mScore, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(outcome.mExecutedSteps, 0);
}

// The largest cycle limit with three warriors and in the parallel mode: the rounds
// end by the warriors' deaths and are scored as usual.
TEST_P(BattleScoringTest, TheLargestCycleLimitRuns) {
  for (bool parallel : {false, true}) {
    TsimulatorSettings settings;
    settings.SetBattleType(sbt_multi);
    settings.SetMaxRounds(2);
    settings.SetMaxCycles(2147483647);
    const std::vector<TWarriorCode> warriors = {L(1), D(2), D(3)};
    const TBattleOutcome outcome = GetParam() == rk_headless ? RunHeadless(settings, warriors, 1, parallel)
                                                             : RunThreaded(settings, warriors, 1, parallel);
    EXPECT_EQ(outcome.mWins, (std::vector<std::int32_t>{2, 0, 0})) << "parallel " << parallel;
  }
}

// Two warriors that both die in one cycle, in either mode, at full speed and paced:
// the round ends right after the step that leaves one warrior, so the warrior whose
// fatal step has not come yet in that cycle wins the round.
TEST_P(BattleScoringTest, TwoWarriorsDyingInOneCycleEndTheRoundAtTheFirstDeath) {
  using V = std::vector<std::int32_t>;
  // SPL $1; DAT: two processes on the DAT from the second cycle on.
  const TWarriorCode splitThenDie{{Cell(op_spl, mod_b, am_direct, 1, am_immediate, 1), Die(1)}};
  // JMP $1; DAT: one process on the DAT in the second cycle.
  const TWarriorCode jumpThenDie{{Cell(op_jmp, mod_b, am_direct, 1, am_immediate, 2), Die(2)}};
  const struct {
    const char* mName;
    bool mParallel;
    std::vector<TWarriorCode> mWarriors;
    V mScore, mPSpace0, mWins, mLosses;
    std::int64_t mSteps;
  } cases[] = {
      // Cycle 1: warrior 0's DAT leaves one warrior; warrior 1's DAT is not run.
      // Going on to it would leave no survivor: 0 0 points, 3 losses each, 6 steps.
      {"two DATs", false, {D(1), D(2)}, {0, 9}, {0, 1}, {0, 3}, {3, 0}, 3},
      {"two DATs, parallel", true, {D(1), D(2)}, {0, 9}, {0, 1}, {0, 3}, {3, 0}, 3},
      // Cycle 1: SPL and JMP. Cycle 2 in the parallel mode: warrior 0 has two turns,
      // warrior 1 one. Pass 1: warrior 0's first DAT leaves it one process, warrior
      // 1's DAT kills it and the round ends; pass 2 would have killed warrior 0 too
      // (no survivor, 5 steps a round).
      {"split then die, parallel", true, {splitThenDie, jumpThenDie}, {9, 0}, {1, 0}, {3, 0}, {0, 3}, 12},
      // One turn each: the same two deaths, warrior 0 keeps its second process.
      {"split then die", false, {splitThenDie, jumpThenDie}, {9, 0}, {1, 0}, {3, 0}, {0, 3}, 12},
  };
  for (const auto& c : cases)
    for (bool paced : {false, true}) {
      if (paced && GetParam() == rk_headless) continue;
      SCOPED_TRACE(testing::Message() << c.mName << (paced ? ", paced" : ""));
      TsimulatorSettings settings;
      settings.SetScoringType(sst_wins_plus_ties);
      settings.SetMaxRounds(3);
      settings.SetMaxCycles(50);
      const TBattleOutcome outcome =
          GetParam() == rk_headless ? RunHeadless(settings, c.mWarriors, 1, c.mParallel)
                                    : RunThreaded(settings, c.mWarriors, 1, c.mParallel, nullptr, nullptr, paced);
      EXPECT_EQ(outcome.mScore, c.mScore);
      V pspace0;
      for (const TPSpaceArray& p : outcome.mPSpace) pspace0.push_back(p[0]);
      EXPECT_EQ(pspace0, c.mPSpace0);
      EXPECT_EQ(outcome.mWins, c.mWins);
      EXPECT_EQ(outcome.mTies, (V{0, 0}));
      EXPECT_EQ(outcome.mLosses, c.mLosses);
      EXPECT_EQ(outcome.mExecutedSteps, c.mSteps);
      EXPECT_EQ(outcome.mWarriorsAlive, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFrames, BattleScoringTest, ::testing::Values(rk_headless, rk_thread),
                         [](const auto& info) { return info.param == rk_headless ? "Headless" : "Thread"; });

// The loops' counter reaches the largest limit and stops there, without passing it.
TEST(BattleLoop, NextUnitCountsUpToTheLimitAndNoFurther) {
  const struct {
    int mFrom, mLast;
    bool mAdvances;
  } cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {5, 3, false},
               {2147483646, 2147483647, true}, {2147483647, 2147483647, false}};
  for (const auto& c : cases) {
    int count = c.mFrom;
    EXPECT_EQ(NextUnit(count, c.mLast), c.mAdvances) << c.mFrom << " of " << c.mLast;
    EXPECT_EQ(count, c.mAdvances ? c.mFrom + 1 : c.mFrom);
  }
  // Every unit of a limit once.
  int units = 0;
  for (int count = 0; NextUnit(count, 7);) ++units;
  EXPECT_EQ(units, 7);
}

TEST(HeadlessBattle, StartAddressAndValuesAreBroughtIntoTheCore) {
  TsimulatorSettings settings;
  settings.SetBattleType(sbt_multi);
  settings.SetMaxRounds(1);
  settings.SetMaxCycles(0);
  TSimulatorBattle battle;
  // Start far past the code, and values outside the core's range.
  FillRoster(battle, settings,
             {{{Cell(op_jmp, mod_b, am_direct, -1, am_immediate, 8005), Loop(17)}, 8003}});
  THeadlessBattle runner(settings, battle);
  runner.SetRandomSeed(3);
  ASSERT_TRUE(runner.Run());
  const TinstructionArray& core = runner.Core();
  const auto first = std::find_if(core.begin(), core.end(), [](const Tinstruction& c) { return c != EmptyCell; });
  ASSERT_NE(first, core.end());
  const int position = static_cast<int>(first - core.begin());
  EXPECT_EQ(first->mValueA, 7999);
  EXPECT_EQ(first->mValueB, 5);
  EXPECT_EQ(core[static_cast<std::size_t>(position + 1)].mValueB, 17);
  const TSimulatorWarrior& warrior = *battle.GetWarrior(0);
  ASSERT_EQ(warrior.ProcessQueue().Processes(), 1);
  EXPECT_EQ(warrior.ProcessQueue().Head(), (position + 8003) % 8000);
  // The roster keeps the code as it was given.
  EXPECT_EQ(warrior.Instruction()[0].mValueA, -1);
}

TEST(HeadlessBattle, RefusesBattlesThatCannotRunSoundly) {
  const auto mixed = [](TsimulatorSettings& s) { s.SetBattleType(sbt_multi); };
  const struct {
    const char* mName;
    void (*mConfigure)(TsimulatorSettings&);
    int mWarriors;
    int mWarriorSize;
    Tinstruction mCell;
    const char* mMessagePart;
  } cases[] = {
      {"core too small", [](TsimulatorSettings& s) { s.SetCoreSize(31); }, 2, 1, Loop(1), "core size 31"},
      {"core too large", [](TsimulatorSettings& s) { s.SetCoreSize(16385); }, 2, 1, Loop(1), "core size 16385"},
      {"no warrior size", [](TsimulatorSettings& s) { s.SetMaxWarriorSize(0); }, 2, 1, Loop(1), "maximum warrior size"},
      {"warrior size above the core", [](TsimulatorSettings& s) { s.SetCoreSize(64); s.SetMaxWarriorSize(65); }, 0, 1,
       Loop(1), "maximum warrior size"},
      {"no P-space", [](TsimulatorSettings& s) { s.SetPSpaceSize(0); }, 2, 1, Loop(1), "P-space"},
      {"no processes", [](TsimulatorSettings& s) { s.SetMaxProcesses(0); }, 2, 1, Loop(1), "processes"},
      {"more warriors than fit", mixed, 41, 1, Loop(1), "at most 40 warriors"},
      {"a duel in a core too small for two", [](TsimulatorSettings& s) { s.SetCoreSize(300); }, 2, 1, Loop(1),
       "at most 1 warriors"},
      {"more than 255 owners", [](TsimulatorSettings& s) { s.SetBattleType(sbt_multi); s.SetMaxWarriorSize(1); },
       256, 1, Loop(1), "at most 255"},
      {"a warrior too long", [](TsimulatorSettings&) {}, 2, 101, Loop(1), "Warrior 1 has 101 instructions"},
      {"an undefined opcode", [](TsimulatorSettings&) {}, 2, 1, Tinstruction{0, 0, PackInstructionWord(20, 0, 1, 1)},
       "opcode number 20"},
      {"an undefined modifier", [](TsimulatorSettings&) {}, 2, 1, Tinstruction{0, 0, PackInstructionWord(1, 30, 1, 1)},
       "modifier number 30"},
  };
  for (const auto& c : cases) {
    TsimulatorSettings settings;
    c.mConfigure(settings);
    TSimulatorBattle battle;
    std::vector<TWarriorCode> warriors(static_cast<std::size_t>(c.mWarriors),
                                       TWarriorCode{TinstructionArray(static_cast<std::size_t>(c.mWarriorSize), c.mCell)});
    FillRoster(battle, settings, warriors);
    if (battle.WarriorCount() > 0) battle.GetWarrior(0)->SetScore(5);
    THeadlessBattle runner(settings, battle);
    const std::string message = runner.Check();
    EXPECT_NE(message.find(c.mMessagePart), std::string::npos) << c.mName << ": " << message;
    EXPECT_FALSE(runner.Run()) << c.mName;
    EXPECT_EQ(runner.ExecutedSteps(), 0) << c.mName;
    if (battle.WarriorCount() > 0) {
      EXPECT_EQ(battle.GetWarrior(0)->Score(), 0) << c.mName;
    }
  }

  TsimulatorSettings settings;
  TSimulatorBattle battle;
  FillRoster(battle, settings, std::vector<TWarriorCode>(40, TWarriorCode{TinstructionArray(100, Loop(1))}));
  settings.SetBattleType(sbt_multi);
  EXPECT_EQ(CheckBattle(settings, battle), "");
}

TEST(HeadlessBattle, ReusedWarriorsFollowTheSettingsOfTheNextBattle) {
  TsimulatorSettings settings;
  TSimulatorBattle battle;
  FillRoster(battle, settings, {L(1), L(2)});
  settings.SetCoreSize(4000);
  settings.SetMaxProcesses(16);
  settings.SetMaxRounds(1);
  settings.SetMaxCycles(1);
  THeadlessBattle runner(settings, battle);
  ASSERT_TRUE(runner.Run());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(battle.GetWarrior(i)->PSpaceSize(), 250);
    EXPECT_EQ(battle.GetWarrior(i)->ProcessQueue().MaxProcesses(), 16);
    EXPECT_EQ(battle.GetWarrior(i)->PSpace()[0], 2);
  }
}

}  // namespace
}  // namespace halvorn
