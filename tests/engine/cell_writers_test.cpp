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

std::vector<TDeathReport> RunOneRound(const std::vector<TPlaced>& ParaWarriors, int ParaMaxCycles) {
  TsimulatorSettings settings;
  settings.SetCoreSize(8000);
  settings.SetMaxCycles(ParaMaxCycles);
  settings.SetMaxRounds(1);
  settings.SetMaxProcesses(64);
  settings.SetMaxWarriorSize(100);
  settings.SetBattleType(sbt_multi);
  std::vector<TWarriorCode> codes;
  TCellWriterRecord record(settings.CoreSize());
  TCellWriterHooks<TPlacedHooks> hooks(record);
  for (const TPlaced& placed : ParaWarriors) {
    codes.push_back(placed.mCode);
    hooks.mPositions.push_back(placed.mPosition);
  }
  TSimulatorBattle battle;
  FillRoster(battle, settings, codes);
  TBattleArena arena;
  TBattleLoop<TCellWriterHooks<TPlacedHooks>> loop(hooks, arena, settings, battle);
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
