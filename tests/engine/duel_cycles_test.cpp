#include "engine/duel_cycles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/executor.h"
#include "engine/process_queue.h"

namespace halvorn {
namespace {

// The headless frame under another name, so that its steps take the executor's
// general path (modes and operation decided at run time) rather than the word steps
// the duel loop inlines.
struct TPlainFrame : THeadlessFrame {};

struct TDuel {
  std::vector<Tinstruction> mCore;
  TSimulatorProcessQueue mQueue[2];
  std::vector<std::int16_t> mPSpace[2];
};

struct TDuelOutcome {
  TDuel mDuel;
  std::uint32_t mCycle;  // the cycle under way when the round ended
  int mEmptied;          // the warrior left without processes, or -1
};

// The rule: each cycle warrior 0 steps and then warrior 1; the round ends after the
// step that leaves a warrior without processes, or after the last cycle.
TDuelOutcome Reference(TDuel Duel, std::uint32_t LastCycle) {
  const int n = static_cast<int>(Duel.mCore.size());
  TPlainFrame frame;
  for (std::uint32_t cycle = 1;; ++cycle) {
    for (int w = 0; w < 2; ++w) {
      ExecuteStep(frame, Duel.mCore.data(), n, Duel.mQueue[w], Duel.mPSpace[w].data(),
                  static_cast<int>(Duel.mPSpace[w].size()));
      if (Duel.mQueue[w].Processes() == 0) return {Duel, cycle, w};
    }
    if (cycle == LastCycle) return {Duel, cycle, -1};
  }
}

// A duel's rings and contexts, set up as the battle loop sets them up.
struct TDuelLoop {
  explicit TDuelLoop(TDuel& Duel)
      : mCore(Duel.mCore.data()),
        mCoreSize(static_cast<int>(Duel.mCore.size())),
        mSlots(TDuelRings::SlotsFor(Duel.mQueue[0].MaxProcesses(), Duel.mQueue[1].MaxProcesses())),
        mRings(Duel.mQueue[0], Duel.mQueue[1], mSlots.data()),
        mContexts{{mCore, mCoreSize, Duel.mPSpace[0].data(), static_cast<int>(Duel.mPSpace[0].size())},
                  {mCore, mCoreSize, Duel.mPSpace[1].data(), static_cast<int>(Duel.mPSpace[1].size())}} {}

  Tinstruction* mCore;
  int mCoreSize;
  std::vector<std::int16_t> mSlots;
  TDuelRings mRings;
  executor_detail::TOperationContext mContexts[2];
};

// The duel loop, ended as the battle loop ends it.
TDuelOutcome Threaded(TDuel Duel, std::uint32_t LastCycle, bool OtherWords) {
  TDuelLoop loop(Duel);
  const TDuelCyclesEnd end =
      RunDuelCycles(loop.mRings, loop.mCore, loop.mCoreSize, loop.mContexts, OtherWords, 1, LastCycle);
  TDuelRings::TSide<0>(loop.mRings, end.Taken(0)).GiveBack(Duel.mQueue[0]);
  TDuelRings::TSide<1>(loop.mRings, end.Taken(1)).GiveBack(Duel.mQueue[1]);
  return {Duel, end.mCycle, end.mEmptied};
}

std::vector<std::int16_t> Processes(const TSimulatorProcessQueue& Queue) {
  std::vector<std::int16_t> processes;
  for (int i = 0; i < Queue.Processes(); ++i) processes.push_back(Queue.At(i));
  return processes;
}

void ExpectSameOutcome(const TDuel& Start, std::uint32_t LastCycle, bool OtherWords, const std::string& Name) {
  SCOPED_TRACE(Name);
  const TDuelOutcome expected = Reference(Start, LastCycle);
  const TDuelOutcome actual = Threaded(Start, LastCycle, OtherWords);
  EXPECT_EQ(actual.mEmptied, expected.mEmptied);
  EXPECT_EQ(actual.mCycle, expected.mCycle);
  EXPECT_TRUE(actual.mDuel.mCore == expected.mDuel.mCore) << "the cores differ";
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(Processes(actual.mDuel.mQueue[w]), Processes(expected.mDuel.mQueue[w])) << "warrior " << w;
    EXPECT_EQ(actual.mDuel.mPSpace[w], expected.mDuel.mPSpace[w]) << "warrior " << w;
  }
}

struct TLine {
  unsigned mCode, mModifier, mModeA;
  int mA;
  unsigned mModeB;
  int mB;
};

TDuel MakeDuel(int CoreSize, const std::vector<TLine> (&Code)[2], const int (&Start)[2], const int (&Limit)[2]) {
  TDuel duel;
  duel.mCore.assign(static_cast<std::size_t>(CoreSize), EmptyCell);
  for (int w = 0; w < 2; ++w) {
    for (std::size_t i = 0; i < Code[w].size(); ++i) {
      const TLine& l = Code[w][i];
      duel.mCore[(static_cast<std::size_t>(Start[w]) + i) % duel.mCore.size()] =
          Tinstruction{static_cast<std::int16_t>((l.mA % CoreSize + CoreSize) % CoreSize),
                       static_cast<std::int16_t>((l.mB % CoreSize + CoreSize) % CoreSize),
                       PackInstructionWord(l.mCode, l.mModifier, l.mModeA, l.mModeB)};
    }
    duel.mQueue[w].SetMaxProcesses(Limit[w]);
    duel.mQueue[w].EnQueue(static_cast<std::int16_t>(Start[w]));
    duel.mPSpace[w].assign(7, 0);
  }
  return duel;
}

// Warriors that reach every way a step can end: one follow-on, two (also at the
// process limit), none (DAT and a division by zero), words the loop inlines and words
// it calls, P-space, either warrior's queue emptying first, and a step that changes
// the word the other warrior runs next.
TEST(DuelCycles, MatchTheStepByStepRule) {
  const std::vector<TLine> imp = {{op_mov, mod_i, am_direct, 0, am_direct, 1}};
  const std::vector<TLine> dwarf = {{op_add, mod_ab, am_immediate, 4, am_direct, 3},
                                    {op_mov, mod_i, am_direct, 2, am_b_indirect, 2},
                                    {op_jmp, mod_b, am_direct, -2, am_direct, 0},
                                    {op_dat, mod_f, am_immediate, 0, am_immediate, 0}};
  const std::vector<TLine> splitter = {{op_spl, mod_b, am_direct, 0, am_direct, 0},
                                       {op_mov, mod_i, am_a_postincrement, 3, am_b_postincrement, 3},
                                       {op_djn, mod_f, am_direct, -1, am_b_predecrement, 2},
                                       {op_dat, mod_f, am_immediate, 9, am_immediate, 30}};
  const std::vector<TLine> suicide = {{op_dat, mod_ab, am_b_postincrement, 1, am_direct, 1}};
  const std::vector<TLine> divider = {{op_div, mod_ab, am_immediate, 0, am_direct, 1}};
  const std::vector<TLine> counter = {{op_djn, mod_b, am_direct, 0, am_immediate, 5},
                                      {op_jmz, mod_f, am_direct, 0, am_direct, 2},
                                      {op_seq, mod_i, am_direct, 1, am_direct, 2},
                                      {op_jmp, mod_b, am_direct, -3, am_direct, 0}};
  const std::vector<TLine> pSpace = {{op_stp, mod_ab, am_immediate, 7, am_immediate, 3},
                                     {op_ldp, mod_ab, am_immediate, 3, am_direct, 2},
                                     {op_jmp, mod_b, am_direct, -2, am_direct, 0}};
  // A modifier on the opcode field turns the cell after it into other opcodes.
  const std::vector<TLine> mutator = {{op_add, mod_c, am_immediate, 1, am_direct, 2},
                                      {op_jmp, mod_b, am_direct, -1, am_direct, 0},
                                      {op_dat, mod_f, am_immediate, 0, am_immediate, 0}};
  // Each overwrites the cell the other warrior runs next, before that warrior's step:
  // the first with a DAT, the second with a word that is called.
  const std::vector<TLine> loop = {{op_jmp, mod_b, am_direct, 0, am_direct, 0}};
  const std::vector<TLine> bombsAhead = {{op_mov, mod_i, am_direct, 2, am_direct, 30},
                                         {op_jmp, mod_b, am_direct, -1, am_direct, 0},
                                         {op_dat, mod_f, am_immediate, 0, am_immediate, 0}};
  const std::vector<TLine> overwritesAhead = {{op_mov, mod_i, am_direct, 2, am_direct, -30},
                                              {op_jmp, mod_b, am_direct, -1, am_direct, 0},
                                              {op_add, mod_ab, am_immediate, 1, am_direct, 1}};
  const struct {
    const char* mName;
    std::vector<TLine> mCode[2];
    int mStart[2];
    int mLimit[2];
    std::uint32_t mLastCycle;
    bool mOtherWords;
  } cases[] = {
      {"imps to the last cycle", {imp, imp}, {0, 40}, {8, 8}, 300, false},
      {"dwarf against imp", {dwarf, imp}, {10, 60}, {8, 8}, 2000, false},
      {"splitter at a low limit", {splitter, dwarf}, {5, 50}, {5, 8}, 1500, false},
      {"splitter at a limit above the rings' power of two", {splitter, splitter}, {5, 50}, {9, 17}, 1500, false},
      {"first warrior dies at once", {suicide, imp}, {3, 30}, {8, 8}, 100, false},
      {"second warrior dies at once", {imp, suicide}, {3, 30}, {8, 8}, 100, false},
      {"division by zero ends the second", {dwarf, divider}, {3, 30}, {8, 8}, 100, false},
      {"counters and comparisons", {counter, splitter}, {0, 70}, {8, 4}, 800, false},
      {"P-space", {pSpace, counter}, {20, 60}, {8, 8}, 400, false},
      {"opcode-field modifiers", {mutator, imp}, {20, 60}, {8, 8}, 400, true},
      {"the second's next cell bombed", {bombsAhead, loop}, {10, 40}, {8, 8}, 100, false},
      {"the first's next cell overwritten", {loop, overwritesAhead}, {10, 40}, {8, 8}, 100, false},
  };
  for (const auto& c : cases)
    ExpectSameOutcome(MakeDuel(97, c.mCode, c.mStart, c.mLimit), c.mLastCycle, c.mOtherWords, c.mName);
}

// Random code in every cell: every form, mode pair and modifier, in the loop's own
// bodies and in the calls, next to each other.
TEST(DuelCycles, MatchTheRuleOnRandomCores) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 200; ++round) {
    const int n = 64 + static_cast<int>(random() % 200);
    const bool otherWords = round % 4 == 3;
    TDuel duel;
    duel.mCore.resize(static_cast<std::size_t>(n));
    for (Tinstruction& cell : duel.mCore) {
      const unsigned modifier = static_cast<unsigned>(random() % (otherWords ? ModifierCountDefined : mod_i + 1));
      cell = Tinstruction{static_cast<std::int16_t>(random() % static_cast<unsigned>(n)),
                          static_cast<std::int16_t>(random() % static_cast<unsigned>(n)),
                          PackInstructionWord(static_cast<unsigned>(random() % InstructionCodeCountDefined), modifier,
                                              static_cast<unsigned>(random() % 8), static_cast<unsigned>(random() % 8))};
    }
    for (int w = 0; w < 2; ++w) {
      duel.mQueue[w].SetMaxProcesses(1 + static_cast<int>(random() % 12));
      duel.mQueue[w].EnQueue(static_cast<std::int16_t>(random() % static_cast<unsigned>(n)));
      duel.mPSpace[w].assign(1 + random() % 9, 0);
    }
    ExpectSameOutcome(duel, 1 + static_cast<std::uint32_t>(random() % 600), otherWords,
                      "random core " + std::to_string(round));
  }
}

// The steps the rule executes in a round that ended so.
std::int64_t Steps(const TDuelOutcome& Outcome) {
  return 2 * std::int64_t{Outcome.mCycle} - (Outcome.mEmptied == 0 ? 1 : 0);
}

// A round that may end as soon as it is settled must still end as the rule ends it:
// the same warrior emptied in the same cycle, or a tie, and the same count of steps.
TDuelCyclesEnd ExpectSameResult(const TDuel& Start, std::uint32_t LastCycle, bool OtherWords, const std::string& Name) {
  SCOPED_TRACE(Name);
  const TDuelOutcome expected = Reference(Start, LastCycle);
  TDuel duel = Start;
  TDuelLoop loop(duel);
  const TDuelCyclesEnd end =
      RunDuelRound(loop.mRings, loop.mCore, loop.mCoreSize, loop.mContexts, OtherWords, true, LastCycle);
  EXPECT_EQ(end.mEmptied, expected.mEmptied);
  EXPECT_EQ(end.mCycle + end.mSettledCycles, end.mEmptied >= 0 ? expected.mCycle : LastCycle);
  EXPECT_EQ(end.Steps(), Steps(expected));
  return end;
}

// A warrior that splits up to its limit and then loses a process every cycle ends in
// a cycle E found by the rule. Around E the round is a tie or a loss by a single
// cycle: one process more than cycles left settles it, as many as are left must not.
TEST(DuelCycles, SettleOnlyRoundsThatCanEndInNothingButATie) {
  const std::vector<TLine> fading = {{op_spl, mod_b, am_direct, 1, am_direct, 0},
                                     {op_spl, mod_b, am_direct, 1, am_direct, 0},
                                     {op_spl, mod_b, am_direct, 1, am_direct, 0},
                                     {op_dat, mod_f, am_immediate, 0, am_immediate, 0}};
  const std::vector<TLine> lasting = {{op_spl, mod_b, am_direct, 0, am_direct, 0},
                                      {op_jmp, mod_b, am_direct, -1, am_direct, 0}};
  for (int w = 0; w < 2; ++w) {
    std::vector<TLine> code[2] = {fading, lasting};
    if (w == 1) std::swap(code[0], code[1]);
    const int start[2] = {w == 0 ? 10 : 50, w == 0 ? 50 : 10};
    const int limit[2] = {w == 0 ? 8 : 16, w == 0 ? 16 : 8};
    const TDuel duel = MakeDuel(97, code, start, limit);
    const TDuelOutcome ends = Reference(duel, 1000);
    ASSERT_EQ(ends.mEmptied, w);
    std::uint32_t settled = 0;
    for (std::uint32_t last = 1; last <= ends.mCycle + 3; ++last)
      settled += ExpectSameResult(duel, last, false, "fading warrior " + std::to_string(w) + ", last cycle " +
                                                         std::to_string(last))
                     .mSettledCycles;
    EXPECT_GT(settled, 0u) << "no round was settled early";
  }
  // Both hold their 16 processes from early on: settled as soon as 15 cycles are left.
  const TDuel both = MakeDuel(97, {lasting, lasting}, {10, 50}, {16, 16});
  EXPECT_EQ(ExpectSameResult(both, 1000, false, "two lasting warriors").mSettledCycles, 15u);
}

// The battle loop settles rounds only where the steps left cannot write P-space.
TEST(DuelCycles, CodeThatCanWritePSpace) {
  const auto word = [](unsigned Code, unsigned Modifier) {
    return Tinstruction{0, 1, PackInstructionWord(Code, Modifier, am_direct, am_direct)};
  };
  const struct {
    const char* mName;
    std::vector<Tinstruction> mCode;
    bool mCanWrite;
  } cases[] = {
      {"no code", {}, false},
      {"every other ICWS'94 opcode",
       {word(op_dat, mod_f), word(op_mov, mod_i), word(op_spl, mod_b), word(op_ldp, mod_ab), word(op_djn, mod_f)},
       false},
      {"STP last", {word(op_mov, mod_i), word(op_stp, mod_ab)}, true},
      {"a modifier that can make an STP", {word(op_add, mod_c), word(op_jmp, mod_b)}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(executor_detail::CanWritePSpace(c.mCode.data(), c.mCode.size()), c.mCanWrite) << c.mName;
}

// Settling with every form and modifier, next to the rule.
TEST(DuelCycles, SettledRoundsMatchTheRuleOnRandomCores) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 200; ++round) {
    const int n = 64 + static_cast<int>(random() % 200);
    TDuel duel;
    duel.mCore.resize(static_cast<std::size_t>(n));
    // Many splits, so that rounds get settled.
    for (Tinstruction& cell : duel.mCore)
      cell = Tinstruction{static_cast<std::int16_t>(random() % static_cast<unsigned>(n)),
                          static_cast<std::int16_t>(random() % static_cast<unsigned>(n)),
                          PackInstructionWord(random() % 3 == 0 ? unsigned{op_spl} : random() % InstructionCodeCountDefined,
                                              static_cast<unsigned>(random() % (mod_i + 1)),
                                              static_cast<unsigned>(random() % 8), static_cast<unsigned>(random() % 8))};
    for (int w = 0; w < 2; ++w) {
      duel.mQueue[w].SetMaxProcesses(1 + static_cast<int>(random() % 40));
      duel.mQueue[w].EnQueue(static_cast<std::int16_t>(random() % static_cast<unsigned>(n)));
      duel.mPSpace[w].assign(1 + random() % 9, 0);
    }
    ExpectSameResult(duel, 1 + static_cast<std::uint32_t>(random() % 600), false, "random core " + std::to_string(round));
  }
}

}  // namespace
}  // namespace halvorn
