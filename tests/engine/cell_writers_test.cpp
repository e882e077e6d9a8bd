// Who killed whom: hand-built battles in which the killing write is known, one per
// way a warrior can lose, run at full speed with the cells' writers kept.
#include "engine/cell_writers.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "battle_test_support.h"

namespace halvorn {
namespace {

using test::Cell;
using test::FillRoster;
using test::TPlacedHooks;
using test::TWarriorCode;


struct TPlaced {
  TWarriorCode mCode;
  int mPosition;
};

template <class TRecord = TCellWriterRecord>
std::vector<TDeathReport> RunOneRound(const std::vector<TPlaced>& ParaWarriors, int ParaMaxCycles) {
  TsimulatorSettings settings;
  settings.SetCoreSize(8000);
  settings.SetMaxCycles(ParaMaxCycles);
  settings.SetMaxRounds(1);
  settings.SetMaxProcesses(64);
  settings.SetMaxWarriorSize(100);
  settings.SetBattleType(sbt_multi);
  std::vector<TWarriorCode> codes;
  TRecord record(settings.CoreSize());
  TCellWriterHooks<TPlacedHooks, TRecord> hooks(record);
  for (const TPlaced& placed : ParaWarriors) {
    codes.push_back(placed.mCode);
    hooks.mPositions.push_back(placed.mPosition);
  }
  TSimulatorBattle battle;
  FillRoster(battle, settings, codes);
  TBattleArena arena;
  TBattleLoop<TCellWriterHooks<TPlacedHooks, TRecord>> loop(hooks, arena, settings, battle);
  EXPECT_TRUE(loop.Run());
  return record.Deaths();
}

const Tinstruction Idle = Cell(op_jmp, mod_b, am_direct, 0, am_direct, 0);  // JMP.B $0, $0

// The stone counts down 3000 cycles on its first cell (DJN.B $0, #3000), then in
// cycle 3001 its MOV.I $2, $100 at its cell 1 copies the bomb DAT.F #0, #7 from its
// cell 3 to 101 (the stone's address + 101). The duck at 100 waits with JMZ.B $0, $1
// while cell 101 has B = 0; in cycle 3001, after the stone's step, it sees 7 and
// goes on, and in cycle 3002 it executes the bomb.
const TWarriorCode Stone{{Cell(op_djn, mod_b, am_direct, 0, am_immediate, 3000),
                          Cell(op_mov, mod_i, am_direct, 2, am_direct, 100),
                          Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0),
                          Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 7)},
                         0};
const TWarriorCode Duck{{Cell(op_jmz, mod_b, am_direct, 0, am_direct, 1),
                         Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)},
                        0};

struct TDeathCase {
  const char* mName;
  std::vector<TPlaced> mWarriors;
  int mMaxCycles;
  std::optional<TDeathReport> mDeath;  // none: every warrior lives to the last cycle
  const char* mInstruction;
};

TDeathReport Death(int ParaWarrior, std::uint32_t ParaCycle, std::int16_t ParaCell, Tinstruction ParaInstruction,
                   TDeathCause ParaCause, TCellWriter ParaWriter) {
  return {ParaWarrior, ParaCycle, ParaCell, ParaInstruction, ParaCause, ParaWriter};
}

TEST(CellWritersTest, EachWayOfDyingNamesTheCellTheInstructionAndItsWriter) {
  const Tinstruction bomb = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 7);
  const Tinstruction stoneMove = Stone.mCells[1];
  const Tinstruction selfMove = Cell(op_mov, mod_i, am_direct, 2, am_direct, 1);
  const Tinstruction selfBomb = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 5);
  const Tinstruction ownDat = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 9);
  const Tinstruction divide = Cell(op_div, mod_a, am_immediate, 0, am_direct, 1);
  const Tinstruction theirDat = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 4);
  // An operand's decrement is a write of the cell it changes: DJN.B $0, <2 at 500
  // decrements 502's B in each cycle (0 to 7999, then 7998), and its DJN the cell that
  // points to (501, then 500), which is not 0, so it jumps to itself. The victim at
  // 300 jumps with JMP $202 onto 502 in cycle 1 and executes it in cycle 2, after the
  // decrementer's second step.

  const std::vector<TDeathCase> cases = {
      {"stone bombs the duck", {{Stone, 0}, {Duck, 100}}, 4000,
       Death(1, 3002, 101, bomb, dc_executed, {3001, 1, 0, co_written, stoneMove}), "DAT.F #0, #7"},
      {"the same with a third warrior, a step at a time", {{Stone, 0}, {Duck, 100}, {{{Idle}, 0}, 200}}, 4000,
       Death(1, 3002, 101, bomb, dc_executed, {3001, 1, 0, co_written, stoneMove}), "DAT.F #0, #7"},
      {"bombs itself", {{{{selfMove, Idle, selfBomb}, 0}, 0}, {{{Idle}, 0}, 100}}, 10,
       Death(0, 2, 1, selfBomb, dc_executed, {1, 0, 0, co_written, selfMove}), "DAT.F #0, #5"},
      {"its own loaded code", {{{{Idle}, 0}, 100}, {{{ownDat}, 0}, 0}}, 10,
       Death(1, 1, 0, ownDat, dc_executed, {0, 0, 1, co_loaded, EmptyCell}), "DAT.F #0, #9"},
      {"the core's empty cell", {{{{Cell(op_jmp, mod_b, am_direct, 50, am_direct, 0)}, 0}, 0}, {{{Idle}, 0}, 100}},
       10, Death(0, 2, 50, EmptyCell, dc_executed, {}), "DAT.F $0, $0"},
      {"the opponent's loaded code", {{{{Cell(op_jmp, mod_b, am_direct, 100, am_direct, 0)}, 0}, 0},
                                      {{{theirDat, Idle}, 1}, 100}},
       10, Death(0, 2, 100, theirDat, dc_executed, {0, 100, 1, co_loaded, EmptyCell}), "DAT.F #0, #4"},
      {"division by zero", {{{{divide}, 0}, 0}, {{{Idle}, 0}, 100}}, 10,
       Death(0, 1, 0, divide, dc_division_by_zero, {0, 0, 0, co_loaded, EmptyCell}), "DIV.A #0, $1"},
      {"a decrement", {{{{Cell(op_djn, mod_b, am_direct, 0, am_b_predecrement, 2)}, 0}, 500},
                       {{{Cell(op_jmp, mod_b, am_direct, 202, am_direct, 0)}, 0}, 300}},
       10,
       Death(1, 2, 502, Cell(op_dat, mod_f, am_direct, 0, am_direct, 7998), dc_executed,
             {2, 500, 0, co_written, Cell(op_djn, mod_b, am_direct, 0, am_b_predecrement, 2)}),
       "DAT.F $0, $7998"},
      {"cycles run out", {{Duck, 0}, {{{Idle}, 0}, 100}}, 50, std::nullopt, ""},
  };
  for (const TDeathCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::vector<TDeathReport> deaths = RunOneRound(c.mWarriors, c.mMaxCycles);
    if (!c.mDeath) {
      EXPECT_TRUE(deaths.empty());
      continue;
    }
    ASSERT_EQ(deaths.size(), 1u);
    const TDeathReport& got = deaths[0];
    const TDeathReport& want = *c.mDeath;
    EXPECT_EQ(got.mWarrior, want.mWarrior);
    EXPECT_EQ(got.mCycle, want.mCycle);
    EXPECT_EQ(got.mCell, want.mCell);
    EXPECT_EQ(got.mInstruction, want.mInstruction);
    EXPECT_EQ(FormatInstruction(got.mInstruction), c.mInstruction);
    EXPECT_EQ(got.mCause, want.mCause);
    EXPECT_EQ(got.mWriter.mOrigin, want.mWriter.mOrigin);
    EXPECT_EQ(got.mWriter.mWarrior, want.mWriter.mWarrior);
    if (want.mWriter.mOrigin == co_written) {
      EXPECT_EQ(got.mWriter.mCycle, want.mWriter.mCycle);
      EXPECT_EQ(got.mWriter.mAddress, want.mWriter.mAddress);
      EXPECT_EQ(got.mWriter.mInstruction, want.mWriter.mInstruction);
    }
    if (want.mWriter.mOrigin == co_loaded) {
      EXPECT_EQ(got.mWriter.mAddress, want.mWriter.mAddress);
    }
  }
}

// A step that ends its process may write the very cell it executed (an operand that
// decrements it, a division by zero into it); the death is the cell's writer's before
// that step, in both records, an operation's write names the step that made it, and a write of the warrior's own cell in an earlier
// cycle does not count for it. The lean record keeps, of the writer, the origin and
// the warrior of a written cell.
TEST(CellWritersTest, BothRecordsNameTheWriterBeforeTheStepThatDies) {
  const Tinstruction idle = Idle;
  // MOV.I $2, $100 at 0 copies the bomb at 2 onto 100 in cycle 1, then loops.
  const Tinstruction move = Cell(op_mov, mod_i, am_direct, 2, am_direct, 100);
  const Tinstruction back = Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0);
  // The bomb decrements its own B in the step that executes it.
  const Tinstruction selfDecrementing = Cell(op_dat, mod_f, am_direct, 0, am_b_predecrement, 0);
  const Tinstruction bomb = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 7);
  // Decrements its own B each step and jumps to itself.
  const Tinstruction counter = Cell(op_djn, mod_b, am_direct, 0, am_immediate, 1000);
  // Divides its own B by 0: the target counts as written.
  const Tinstruction divideItself = Cell(op_div, mod_ab, am_immediate, 0, am_direct, 0);
  const Tinstruction moveNumber = Cell(op_mov, mod_ab, am_immediate, 7, am_direct, 91);
  const Tinstruction stoneCount = Cell(op_djn, mod_b, am_direct, 0, am_immediate, 3);
  const Tinstruction stoneMove = Cell(op_mov, mod_i, am_direct, 2, am_direct, 100);

  struct TCase {
    const char* mName;
    std::vector<TPlaced> mWarriors;
    TDeathReport mDeath;
  };
  const std::vector<TCase> cases = {
      // The duck at 100 waits on its JMP $0 and executes the bomb the stone wrote over
      // it in cycle 1, decrementing it: lost to the stone's write, not its own.
      {"the bomb decrements itself", {{{{move, back, selfDecrementing}, 0}, 0}, {{{idle}, 0}, 100}},
       Death(1, 1, 100, selfDecrementing, dc_executed, {1, 0, 0, co_written, move})},
      {"the same a step at a time",
       {{{{move, back, selfDecrementing}, 0}, 0}, {{{idle}, 0}, 100}, {{{idle}, 0}, 300}},
       Death(1, 1, 100, selfDecrementing, dc_executed, {1, 0, 0, co_written, move})},
      // The stone counts three cycles and in cycle 4 its MOV at 1 bombs 101, where the
      // counter has written its own cell in cycles 1 to 3; the counter dies in cycle 4.
      {"its own earlier write does not count",
       {{{{stoneCount, stoneMove, back, bomb}, 0}, 0}, {{{counter}, 0}, 101}},
       Death(1, 4, 101, bomb, dc_executed, {4, 1, 0, co_written, stoneMove})},
      // MOV.AB #7, $91 at 10 (a word without a step of its own) sets the B of the
      // duck's DAT at 101 in cycle 1; the duck's JMZ sees it and goes on, and in cycle
      // 2 the duck executes it.
      {"an operation's write", {{{{moveNumber, idle}, 0}, 10}, {Duck, 100}},
       Death(1, 2, 101, bomb, dc_executed, {1, 10, 0, co_written, moveNumber})},
      {"the same a step at a time", {{{{moveNumber, idle}, 0}, 10}, {Duck, 100}, {{{idle}, 0}, 300}},
       Death(1, 2, 101, bomb, dc_executed, {1, 10, 0, co_written, moveNumber})},
      {"a division by zero into its own loaded cell", {{{{divideItself}, 0}, 0}, {{{idle}, 0}, 100}},
       Death(0, 1, 0, divideItself, dc_division_by_zero, {0, 0, 0, co_loaded, EmptyCell})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const TDeathReport& want = c.mDeath;
    const std::vector<TDeathReport> full = RunOneRound<TCellWriterRecord>(c.mWarriors, 100);
    const std::vector<TDeathReport> lean = RunOneRound<TLastWriterRecord>(c.mWarriors, 100);
    ASSERT_EQ(full.size(), 1u);
    ASSERT_EQ(lean.size(), 1u);
    EXPECT_EQ(full[0].mInstruction, want.mInstruction);
    EXPECT_EQ(full[0].mWriter.mCycle, want.mWriter.mCycle);
    EXPECT_EQ(full[0].mWriter.mAddress, want.mWriter.mAddress);
    EXPECT_EQ(full[0].mWriter.mInstruction, want.mWriter.mInstruction);
    for (const TDeathReport& got : {full[0], lean[0]}) {
      EXPECT_EQ(got.mWarrior, want.mWarrior);
      EXPECT_EQ(got.mCycle, want.mCycle);
      EXPECT_EQ(got.mCell, want.mCell);
      EXPECT_EQ(got.mInstruction.InstructionCode(), want.mInstruction.InstructionCode());
      EXPECT_EQ(got.mCause, want.mCause);
      EXPECT_EQ(got.mWriter.mOrigin, want.mWriter.mOrigin);
      if (want.mWriter.mOrigin == co_written) {
        EXPECT_EQ(got.mWriter.mWarrior, want.mWriter.mWarrior);
      }
    }
  }
}

// Each way of dying of the table above, through the lean record: the same warrior,
// cycle, cell and cause, and the same origin and writing warrior.
TEST(CellWritersTest, TheLeanRecordClassifiesEachWayOfDyingAlike) {
  const Tinstruction selfBomb = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 5);
  const Tinstruction selfMove = Cell(op_mov, mod_i, am_direct, 2, am_direct, 1);
  const Tinstruction theirDat = Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 4);
  const Tinstruction divide = Cell(op_div, mod_a, am_immediate, 0, am_direct, 1);
  struct TCase {
    const char* mName;
    std::vector<TPlaced> mWarriors;
    int mMaxCycles;
    int mWarrior;  // -1: nobody dies
    std::uint32_t mCycle;
    std::int16_t mCell;
    TDeathCause mCause;
    TCellOrigin mOrigin;
    int mWriter;  // of a written cell
  };
  const std::vector<TCase> cases = {
      {"stone bombs the duck", {{Stone, 0}, {Duck, 100}}, 4000, 1, 3002, 101, dc_executed, co_written, 0},
      {"a step at a time", {{Stone, 0}, {Duck, 100}, {{{Idle}, 0}, 200}}, 4000, 1, 3002, 101, dc_executed,
       co_written, 0},
      {"bombs itself", {{{{selfMove, Idle, selfBomb}, 0}, 0}, {{{Idle}, 0}, 100}}, 10, 0, 2, 1, dc_executed,
       co_written, 0},
      {"the core's empty cell", {{{{Cell(op_jmp, mod_b, am_direct, 50, am_direct, 0)}, 0}, 0}, {{{Idle}, 0}, 100}},
       10, 0, 2, 50, dc_executed, co_empty, 0},
      {"the opponent's loaded code",
       {{{{Cell(op_jmp, mod_b, am_direct, 100, am_direct, 0)}, 0}, 0}, {{{theirDat, Idle}, 1}, 100}}, 10, 0, 2, 100,
       dc_executed, co_loaded, 0},
      {"division by zero", {{{{divide}, 0}, 0}, {{{Idle}, 0}, 100}}, 10, 0, 1, 0, dc_division_by_zero, co_loaded, 0},
      {"a decrement", {{{{Cell(op_djn, mod_b, am_direct, 0, am_b_predecrement, 2)}, 0}, 500},
                       {{{Cell(op_jmp, mod_b, am_direct, 202, am_direct, 0)}, 0}, 300}},
       10, 1, 2, 502, dc_executed, co_written, 0},
      // The stone moves second: its bomb lands in cycle 3001 after the duck's step, which
      // sees it in cycle 3002 and executes it in cycle 3003.
      {"the second warrior bombs the first", {{Duck, 100}, {Stone, 0}}, 4000, 0, 3003, 101, dc_executed,
       co_written, 1},
      {"cycles run out", {{Duck, 0}, {{{Idle}, 0}, 100}}, 50, -1, 0, 0, dc_executed, co_empty, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::vector<TDeathReport> deaths = RunOneRound<TLastWriterRecord>(c.mWarriors, c.mMaxCycles);
    if (c.mWarrior < 0) {
      EXPECT_TRUE(deaths.empty());
      continue;
    }
    ASSERT_EQ(deaths.size(), 1u);
    const TDeathReport& got = deaths[0];
    EXPECT_EQ(got.mWarrior, c.mWarrior);
    EXPECT_EQ(got.mCycle, c.mCycle);
    EXPECT_EQ(got.mCell, c.mCell);
    EXPECT_EQ(got.mCause, c.mCause);
    EXPECT_EQ(got.mWriter.mOrigin, c.mOrigin);
    if (c.mOrigin == co_written) {
      EXPECT_EQ(got.mWriter.mWarrior, c.mWriter);
    }
  }
}

// The general step under another frame: modes and operation decided at run time.
struct TPlainFrame : THeadlessFrame {};

// Random code in every cell, both warriors' processes anywhere: the duel loop over
// the writers' frame must leave the core and the queues as the rule does, end in the
// same cycle, and hold a written record for every cell whose contents changed.
TEST(CellWritersTest, DuelCyclesMatchTheRuleOnRandomCores) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("random core " + std::to_string(round));
    const int n = 64 + static_cast<int>(random() % 200);
    const bool otherWords = round % 4 == 3;
    std::vector<Tinstruction> start(static_cast<std::size_t>(n));
    for (Tinstruction& cell : start) {
      const unsigned modifier = static_cast<unsigned>(random() % (otherWords ? ModifierCountDefined : mod_i + 1));
      cell = Tinstruction{static_cast<std::int16_t>(random() % static_cast<unsigned>(n)),
                          static_cast<std::int16_t>(random() % static_cast<unsigned>(n)),
                          PackInstructionWord(static_cast<unsigned>(random() % InstructionCodeCountDefined), modifier,
                                              static_cast<unsigned>(random() % 8), static_cast<unsigned>(random() % 8))};
    }
    TSimulatorProcessQueue queues[2];
    std::vector<std::int16_t> pspace[2];
    for (int w = 0; w < 2; ++w) {
      queues[w].SetMaxProcesses(1 + static_cast<int>(random() % 12));
      queues[w].EnQueue(static_cast<std::int16_t>(random() % static_cast<unsigned>(n)));
      pspace[w].assign(1 + random() % 9, 0);
    }
    const auto lastCycle = 1 + static_cast<std::uint32_t>(random() % 600);

    // The rule: warrior 0 and then warrior 1 each cycle, up to the step that empties a queue.
    std::vector<Tinstruction> ruleCore = start;
    TSimulatorProcessQueue ruleQueues[2] = {queues[0], queues[1]};
    std::vector<std::int16_t> rulePSpace[2] = {pspace[0], pspace[1]};
    std::uint32_t ruleCycle = 0;
    int ruleEmptied = -1;
    TPlainFrame plain;
    for (std::uint32_t cycle = 1; ruleEmptied < 0 && cycle <= lastCycle; ++cycle) {
      ruleCycle = cycle;
      for (int w = 0; w < 2 && ruleEmptied < 0; ++w) {
        ExecuteStep(plain, ruleCore.data(), n, ruleQueues[w], rulePSpace[w].data(),
                    static_cast<int>(rulePSpace[w].size()));
        if (ruleQueues[w].Processes() == 0) ruleEmptied = w;
      }
    }

    std::vector<Tinstruction> core = start;
    std::vector<TCellWriter> writers(static_cast<std::size_t>(n));
    std::vector<std::int16_t> slots(TDuelRings::SlotsFor(queues[0].MaxProcesses(), queues[1].MaxProcesses()));
    TDuelRings rings(queues[0], queues[1], slots.data());
    const executor_detail::TOperationContext contexts[2] = {
        {core.data(), n, pspace[0].data(), static_cast<int>(pspace[0].size())},
        {core.data(), n, pspace[1].data(), static_cast<int>(pspace[1].size())}};
    TCellWriterStash stash;
    const TDuelCyclesEnd end =
        RunCellWriterDuelCycles(writers.data(), stash, 0, 1, rings, contexts, otherWords, 1, lastCycle);
    TDuelRings::TSide<0>(rings, end.Taken(0)).GiveBack(queues[0]);
    TDuelRings::TSide<1>(rings, end.Taken(1)).GiveBack(queues[1]);

    EXPECT_EQ(end.mCycle, ruleCycle);
    EXPECT_EQ(end.mEmptied, ruleEmptied);
    EXPECT_EQ(core, ruleCore);
    for (int w = 0; w < 2; ++w) {
      EXPECT_EQ(pspace[w], rulePSpace[w]);
      ASSERT_EQ(queues[w].Processes(), ruleQueues[w].Processes());
      for (int p = 0; p < queues[w].Processes(); ++p) EXPECT_EQ(queues[w].At(p), ruleQueues[w].At(p));
    }
    for (int c = 0; c < n; ++c) {
      const auto cell = static_cast<std::size_t>(c);
      if (core[cell] == start[cell]) continue;
      EXPECT_EQ(writers[cell].mOrigin, co_written) << "cell " << c;
      EXPECT_GE(writers[cell].mCycle, 1u);
      EXPECT_LE(writers[cell].mCycle, end.mCycle);
      EXPECT_LT(writers[cell].mWarrior, 2);
    }
  }
}

}  // namespace
}  // namespace halvorn
