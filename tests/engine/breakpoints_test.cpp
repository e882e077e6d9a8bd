// Breakpoints of every kind on small hand-written warriors: the cycle, warrior and
// cell at which each holds the battle, worked out by hand.
#include "engine/breakpoints.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "battle_test_support.h"

namespace halvorn {
namespace {

using test::Cell;
using test::FillRoster;
using test::TPlacedHooks;
using test::TWarriorCode;


const Tinstruction Idle = Cell(op_jmp, mod_b, am_direct, 0, am_direct, 0);
const Tinstruction Nop = Cell(op_nop, mod_f, am_direct, 0, am_direct, 0);

struct THeld {
  std::optional<TBreakpointHit> mHit;
  TinstructionArray mCore;
};

THeld RunToBreakpoint(const std::vector<TWarriorCode>& ParaWarriors, const std::vector<int>& ParaPositions,
                      const TBreakpoint& ParaBreakpoint, int ParaMaxCycles) {
  TsimulatorSettings settings;
  settings.SetCoreSize(8000);
  settings.SetMaxCycles(ParaMaxCycles);
  settings.SetMaxRounds(1);
  settings.SetMaxProcesses(64);
  settings.SetMaxWarriorSize(100);
  settings.SetPSpaceSize(16);
  settings.SetBattleType(sbt_multi);
  TSimulatorBattle battle;
  FillRoster(battle, settings, ParaWarriors);
  TBattleArena arena;
  TBreakpointObserver observer({ParaBreakpoint});
  TStepWatchHooks<TPlacedHooks> hooks(observer, arena);
  hooks.mPositions = ParaPositions;
  TBattleLoop<TStepWatchHooks<TPlacedHooks>> loop(hooks, arena, settings, battle);
  EXPECT_TRUE(loop.Run());
  return {observer.Hit(), arena.mCore};
}

struct TBreakCase {
  const char* mName;
  std::vector<TWarriorCode> mWarriors;
  std::vector<int> mPositions;
  TBreakpoint mBreakpoint;
  int mMaxCycles;
  std::optional<TBreakpointHit> mHit;  // mBreakpoint is 0 (the only one)
};

TEST(BreakpointsTest, EachKindHoldsAtTheStepThatHitsIt) {
  const Tinstruction selfCopy = Cell(op_mov, mod_i, am_direct, 0, am_direct, 9);
  const std::vector<TBreakCase> cases = {
      // NOP, NOP, JMP $-2 at 0: cell 2 in cycle 3.
      {"executed, any warrior", {{{Nop, Nop, Cell(op_jmp, mod_b, am_direct, -2, am_direct, 0)}, 0}, {{Idle}, 0}},
       {0, 100}, {bpk_executed, 2, -1}, 10, TBreakpointHit{0, 1, 3, 0, 2}},
      // NOP, JMP $-1 at 100 for warrior 1: cell 101 in cycle 2.
      {"executed by the chosen warrior", {{{Idle}, 0}, {{Nop, Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0)}, 0}},
       {0, 100}, {bpk_executed, 101, 1}, 10, TBreakpointHit{0, 1, 2, 1, 101}},
      {"executed, but by the other warrior", {{{Idle}, 0}, {{Nop, Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0)}, 0}},
       {0, 100}, {bpk_executed, 101, 0}, 10, std::nullopt},
      // MOV.I $2, $10 copies an empty cell onto the empty cell 10 (no field changes) in
      // cycle 1; MOV.I $0, $9 at 1 copies itself onto 10 in cycle 2.
      {"written: a field changes",
       {{{Cell(op_mov, mod_i, am_direct, 2, am_direct, 10), selfCopy, EmptyCell}, 0}, {{Idle}, 0}}, {0, 100},
       {bpk_written, 10, -1}, 10, TBreakpointHit{0, 1, 2, 0, 10}},
      // SPL $0, JMP $-1: 2 processes after cycle 1, still 2 after cycle 2, 3 after cycle 3.
      {"process count", {{{Cell(op_spl, mod_b, am_direct, 0, am_direct, 0), Cell(op_jmp, mod_b, am_direct, -1, am_direct, 0)}, 0},
                         {{Idle}, 0}},
       {0, 100}, {bpk_processes, 3, 0}, 10, TBreakpointHit{0, 1, 3, 0, 0}},
      // NOP, DAT at 100: warrior 1 dies on 101 in cycle 2.
      {"a warrior dies", {{{Idle}, 0}, {{Nop, Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)}, 0}}, {0, 100},
       {bpk_dies, 0, 1}, 10, TBreakpointHit{0, 1, 2, 1, 101}},
      {"the round ends", {{{Idle}, 0}, {{Idle}, 0}}, {0, 100}, {bpk_round_ends, 0, -1}, 5,
       TBreakpointHit{0, 1, 0, -1, -1}},
      // The first step of cycle 7 is warrior 0's, at its cell 0.
      {"a cycle is reached", {{{Idle}, 0}, {{Idle}, 0}}, {0, 100}, {bpk_cycle, 7, -1}, 10,
       TBreakpointHit{0, 1, 7, 0, 0}},
      // STP.AB #0, #3 writes the 0 P-space cell 3 holds (nothing changes); STP.AB #42, #3
      // at 1 changes it in cycle 2.
      {"a P-space cell is written",
       {{{Cell(op_stp, mod_ab, am_immediate, 0, am_immediate, 3), Cell(op_stp, mod_ab, am_immediate, 42, am_immediate, 3),
          Idle},
         0},
        {{Idle}, 0}},
       {0, 100}, {bpk_pspace_written, 3, 0}, 10, TBreakpointHit{0, 1, 2, 0, 3}},
  };
  for (const TBreakCase& c : cases) {
    SCOPED_TRACE(c.mName);
    const THeld held = RunToBreakpoint(c.mWarriors, c.mPositions, c.mBreakpoint, c.mMaxCycles);
    ASSERT_EQ(held.mHit.has_value(), c.mHit.has_value());
    if (!c.mHit) continue;
    EXPECT_EQ(held.mHit->mRound, c.mHit->mRound);
    EXPECT_EQ(held.mHit->mCycle, c.mHit->mCycle);
    EXPECT_EQ(held.mHit->mWarrior, c.mHit->mWarrior);
    EXPECT_EQ(held.mHit->mCell, c.mHit->mCell);
  }
}

// The battle holds right after the hitting step: the write is in the core, and the
// warrior's next step (a copy onto 11) has not happened.
TEST(BreakpointsTest, HoldsRightAfterTheStep) {
  const Tinstruction first = Cell(op_mov, mod_i, am_direct, 0, am_direct, 10);
  const Tinstruction second = Cell(op_mov, mod_i, am_direct, 0, am_direct, 10);
  const THeld held = RunToBreakpoint({{{first, second}, 0}, {{Idle}, 0}}, {0, 100}, {bpk_written, 10, -1}, 10);
  ASSERT_TRUE(held.mHit.has_value());
  EXPECT_EQ(held.mHit->mCycle, 1);
  EXPECT_EQ(held.mCore[10], first);
  EXPECT_EQ(held.mCore[11], EmptyCell);
}

// A warrior leaving the roster takes its breakpoints along; the others keep naming
// the same warriors, and breakpoints for any warrior stay.
TEST(BreakpointsTest, AWarriorLeavingTheRosterTakesItsBreakpoints) {
  std::vector<TBreakpoint> list{{bpk_executed, 5, 0, true},  {bpk_dies, 0, 1, false},  {bpk_cycle, 7, -1, true},
                                {bpk_written, 9, 2, true},   {bpk_processes, 3, 1, true}, {bpk_round_ends, 0, -1, true}};
  BreakpointsWithoutWarrior(list, 1);
  const std::vector<std::pair<TBreakpointKind, int>> kept{
      {bpk_executed, 0}, {bpk_cycle, -1}, {bpk_written, 1}, {bpk_round_ends, -1}};
  ASSERT_EQ(list.size(), kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(list[k].mKind, kept[k].first) << k;
    EXPECT_EQ(list[k].mWarrior, kept[k].second) << k;
  }
  EXPECT_EQ(list[2].mWhere, 9);
}

}  // namespace
}  // namespace halvorn
