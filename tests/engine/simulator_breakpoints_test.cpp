// Breakpoints on the battle thread, at full speed and paced: the step, warrior and
// cell each kind holds at (worked out by hand, relative to where the warriors are
// loaded), what the core holds then, and that a held battle goes on exactly as
// one that never held.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "battle_test_support.h"
#include "engine/breakpoint_watch.h"
#include "engine/simulator.h"

namespace halvorn {
namespace {

using namespace halvorn::test;

const Tinstruction Nop = Cell(op_nop, mod_f, am_direct, 0, am_direct, 0);
Tinstruction Idle(std::int16_t ParaId) { return Cell(op_jmp, mod_b, am_direct, 0, am_immediate, ParaId); }

// True once Condition holds; false after half a minute without.
template <class TCondition>
bool WaitFor(const TCondition& Condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Where Code was loaded: the one place the core holds it as loaded.
// Full speed, or paced by cycles so fast that the battle still runs on while every
// step goes through the framed step.
void SetPacing(TSimulator& ParaSimulator, bool ParaFullSpeed) {
  if (ParaFullSpeed) {
    ParaSimulator.CycleThrottle().SetEnabled(false);
  } else {
    ParaSimulator.CycleThrottle().SetSpeed(1e7);
    ParaSimulator.CycleThrottle().SetEnabled(true);
  }
}

int LoadPosition(const TinstructionArray& ParaCore, const TinstructionArray& ParaCode) {
  const int size = static_cast<int>(ParaCore.size());
  int found = -1;
  for (int p = 0; p < size; ++p) {
    bool match = true;
    for (std::size_t m = 0; m < ParaCode.size() && match; ++m) {
      const Tinstruction loaded{WarpAround(ParaCode[m].mValueA, size), WarpAround(ParaCode[m].mValueB, size),
                                ParaCode[m].mCompressed};
      match = ParaCore[static_cast<std::size_t>((p + static_cast<int>(m)) % size)] == loaded;
    }
    if (match) {
      if (found >= 0) return -2;
      found = p;
    }
  }
  return found;
}

struct TThreadCase {
  const char* mName;
  std::vector<TWarriorCode> mWarriors;
  TBreakpoint mBreakpoint;
  int mMaxCycles;
  // Expected: cycle, roster warrior, and the cell as an offset from where warrior
  // mRelativeTo is loaded (-1: mCell itself).
  int mCycle;
  int mWarrior;
  int mRelativeTo;
  int mCell;
};

TEST(SimulatorBreakpoints, EachKindHoldsTheThreadRightAfterTheStepThatHitsIt) {
  const TinstructionArray looper = {Nop, Nop, Cell(op_jmp, mod_b, am_direct, -2, am_immediate, 5)};
  const TinstructionArray copier = {Cell(op_mov, mod_i, am_direct, 2, am_direct, 10),
                                    Cell(op_mov, mod_i, am_direct, 0, am_direct, 9), EmptyCell};
  const TinstructionArray splitter = {Cell(op_spl, mod_b, am_direct, 0, am_immediate, 7),
                                      Cell(op_jmp, mod_b, am_direct, -1, am_immediate, 8)};
  const TinstructionArray dier = {Nop, Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 9)};
  const TinstructionArray storer = {Cell(op_stp, mod_ab, am_immediate, 0, am_immediate, 3),
                                    Cell(op_stp, mod_ab, am_immediate, 42, am_immediate, 3), Idle(10)};
  const TWarriorCode other{{Idle(77)}};
  const std::vector<TThreadCase> cases = {
      // NOP, NOP, JMP $-2: its cell 2 in cycle 3.
      {"executed", {{looper}, other}, {bpk_executed, BreakpointInWarriorCode + 2, 0}, 100, 3, 0, 0, 2},
      // MOV.I $2, $10 copies an empty cell onto an empty one (nothing changes) in
      // cycle 1; MOV.I $0, $9 copies itself onto the same cell in cycle 2.
      {"written", {{copier}, other}, {bpk_written, BreakpointInWarriorCode + 10, 0}, 100, 2, 0, 0, 10},
      // SPL $0, JMP $-1: 2 processes after cycle 1 and 2, 3 after cycle 3 (at the SPL).
      {"process count", {{splitter}, other}, {bpk_processes, 3, 0}, 100, 3, 0, 0, 0},
      // NOP, DAT: the second warrior dies on its DAT in cycle 2.
      {"dies", {other, {dier}}, {bpk_dies, 0, 1}, 100, 2, 1, 1, 1},
      {"cycle", {{looper}, other}, {bpk_cycle, 7, -1}, 100, 7, 0, 0, 0},
      // STP.AB #0, #3 writes the 0 the cell holds; STP.AB #42, #3 changes it in cycle 2.
      {"P-space", {{storer}, other}, {bpk_pspace_written, 3, 0}, 100, 2, 0, -1, 3},
      {"round ends", {{looper}, other}, {bpk_round_ends, 0, -1}, 5, 0, -1, -1, -1},
      // The second warrior's steps, the last of each cycle.
      {"executed by the second", {other, {looper}}, {bpk_executed, BreakpointInWarriorCode + 2, 1}, 100, 3, 1, 1, 2},
      {"written by the second", {other, {copier}}, {bpk_written, BreakpointInWarriorCode + 10, 1}, 100, 2, 1, 1, 10},
      {"process count of the second", {other, {splitter}}, {bpk_processes, 3, 1}, 100, 3, 1, 1, 0},
      {"P-space of the second", {other, {storer}}, {bpk_pspace_written, 3, 1}, 100, 2, 1, -1, 3},
  };
  for (const bool fullSpeed : {true, false})
    for (const TThreadCase& c : cases) {
      SCOPED_TRACE(std::string(c.mName) + (fullSpeed ? ", full speed" : ", paced"));
      TsimulatorSettings settings;
      settings.SetMaxRounds(1);
      settings.SetMaxCycles(c.mMaxCycles);
      settings.SetMaxProcesses(64);
      TSimulator simulator(settings);
      SetPacing(simulator, fullSpeed);
      FillRoster(simulator.Battle(), settings, c.mWarriors);
      simulator.SetRandomSeed(7);
      simulator.SetBreakpoints({c.mBreakpoint});
      simulator.Start();
      ASSERT_TRUE(WaitFor([&] { return simulator.BreakpointHeld(); }));
      simulator.Lock();
      const TBreakpointHit hit = simulator.LastBreakpointHit();
      const int relative =
          c.mRelativeTo < 0
              ? 0
              : LoadPosition(simulator.Core(), c.mWarriors[static_cast<std::size_t>(c.mRelativeTo)].mCells);
      const int cycle = simulator.Cycle();
      simulator.UnLock();
      EXPECT_EQ(hit.mBreakpoint, 0);
      EXPECT_EQ(hit.mRound, 1);
      EXPECT_EQ(hit.mCycle, c.mCycle);
      EXPECT_EQ(hit.mWarrior, c.mWarrior);
      ASSERT_GE(relative, 0);
      EXPECT_EQ(hit.mCell, c.mCell < 0 ? -1 : (relative + c.mCell) % settings.CoreSize());
      if (c.mCycle > 0) {
        EXPECT_EQ(cycle, c.mCycle);
      }
      EXPECT_EQ(simulator.BreakpointHits(), 1);
      simulator.ContinueFromBreakpoint();
      simulator.Stop();
      simulator.WaitForDone();
    }
}

// A hold after the first warrior's step, continued, goes on with the second
// warrior's step of the same cycle: both execute their JMP (cell 2) in cycle 3.
TEST(SimulatorBreakpoints, AfterTheFirstWarriorsHoldTheSecondStepsInTheSameCycle) {
  const TinstructionArray first = {Nop, Nop, Cell(op_jmp, mod_b, am_direct, -2, am_immediate, 5)};
  const TinstructionArray second = {Nop, Nop, Cell(op_jmp, mod_b, am_direct, -2, am_immediate, 6)};
  for (const bool fullSpeed : {true, false}) {
    SCOPED_TRACE(fullSpeed ? "full speed" : "paced");
    TsimulatorSettings settings;
    settings.SetMaxRounds(1);
    settings.SetMaxCycles(100);
    TSimulator simulator(settings);
    SetPacing(simulator, fullSpeed);
    FillRoster(simulator.Battle(), settings, {{first}, {second}});
    simulator.SetRandomSeed(7);
    simulator.SetBreakpoints(
        {{bpk_executed, BreakpointInWarriorCode + 2, 0}, {bpk_executed, BreakpointInWarriorCode + 2, 1}});
    simulator.Start();
    for (int hit = 0; hit < 2; ++hit) {
      ASSERT_TRUE(WaitFor([&] { return simulator.BreakpointHits() == hit + 1 && simulator.BreakpointHeld(); }));
      simulator.Lock();
      const TBreakpointHit held = simulator.LastBreakpointHit();
      const int at = LoadPosition(simulator.Core(), hit == 0 ? first : second);
      EXPECT_EQ(simulator.Cycle(), 3);
      simulator.UnLock();
      EXPECT_EQ(held.mBreakpoint, hit);
      EXPECT_EQ(held.mCycle, 3);
      EXPECT_EQ(held.mWarrior, hit);
      ASSERT_GE(at, 0);
      EXPECT_EQ(held.mCell, (at + 2) % settings.CoreSize());
      simulator.ContinueFromBreakpoint();
    }
    // The next: the first warrior's JMP again, in cycle 6.
    ASSERT_TRUE(WaitFor([&] { return simulator.BreakpointHits() == 3 && simulator.BreakpointHeld(); }));
    simulator.Lock();
    EXPECT_EQ(simulator.LastBreakpointHit().mCycle, 6);
    EXPECT_EQ(simulator.LastBreakpointHit().mWarrior, 0);
    simulator.UnLock();
    simulator.Stop();
    simulator.ContinueFromBreakpoint();
    simulator.WaitForDone();
  }
}

// Held right after the step: the MOV's copy is in the core, the next MOV's not yet.
TEST(SimulatorBreakpoints, TheCoreHoldsTheHittingStepAndNothingAfterIt) {
  const TinstructionArray writer = {Cell(op_mov, mod_i, am_direct, 0, am_direct, 10),
                                    Cell(op_mov, mod_i, am_direct, 0, am_direct, 10), Idle(3)};
  TsimulatorSettings settings;
  settings.SetMaxRounds(1);
  settings.SetMaxCycles(100);
  TSimulator simulator(settings);
  simulator.CycleThrottle().SetEnabled(false);
  FillRoster(simulator.Battle(), settings, {{writer}, {{Idle(4)}}});
  simulator.SetBreakpoints({{bpk_written, BreakpointInWarriorCode + 10, 0}});
  simulator.Start();
  ASSERT_TRUE(WaitFor([&] { return simulator.BreakpointHeld(); }));
  simulator.Lock();
  const int at = LoadPosition(simulator.Core(), writer);
  ASSERT_GE(at, 0);
  const int size = settings.CoreSize();
  EXPECT_EQ(simulator.Core()[static_cast<std::size_t>((at + 10) % size)], writer[0]);
  EXPECT_EQ(simulator.Core()[static_cast<std::size_t>((at + 11) % size)], EmptyCell);
  EXPECT_EQ(simulator.LastBreakpointHit().mCycle, 1);
  simulator.UnLock();
  simulator.ContinueFromBreakpoint();
  // The next hit: the second MOV writes cell 11.
  simulator.SetBreakpoints({{bpk_written, BreakpointInWarriorCode + 11, 0}});
  ASSERT_TRUE(WaitFor([&] { return simulator.BreakpointHits() == 2 && simulator.BreakpointHeld(); }));
  simulator.Lock();
  EXPECT_EQ(simulator.LastBreakpointHit().mCycle, 2);
  EXPECT_EQ(simulator.Core()[static_cast<std::size_t>((at + 11) % size)], writer[1]);
  simulator.UnLock();
  simulator.Stop();
  simulator.WaitForDone();
}

// A battle held at many breakpoints and continued each time ends as the same
// seeded battle without any: scores, P-space, queues, core and step count.
TEST(SimulatorBreakpoints, HeldAndContinuedTheBattleEndsAsWithout) {
  const TWarriorCode dwarf = SampleDwarf();
  const TWarriorCode imp = SampleImp();
  const TWarriorCode splitter = SampleSplitter();
  const std::vector<TWarriorCode> warriors = {dwarf, imp, splitter};
  for (TSimulatorBattleType type : {sbt_duel, sbt_multi}) {
    SCOPED_TRACE(type == sbt_duel ? "duel" : "multi");
    TsimulatorSettings settings;
    settings.SetBattleType(type);
    settings.SetMaxRounds(3);
    settings.SetMaxCycles(3000);
    settings.SetMaxProcesses(32);
    const TBattleOutcome plain = RunThreaded(settings, warriors, 99);

    TSimulator simulator(settings);
    simulator.CycleThrottle().SetEnabled(false);
    FillRoster(simulator.Battle(), settings, warriors);
    simulator.SetRandomSeed(99);
    simulator.SetBreakpoints({{bpk_executed, 4000, -1},
                              {bpk_written, 123, -1},
                              {bpk_processes, 32, 2},
                              {bpk_dies, 0, -1},
                              {bpk_cycle, 2500, -1},
                              {bpk_round_ends, 0, -1}});
    simulator.Start();
    int holds = 0;
    for (;;) {
      if (simulator.WaitForDone(1)) break;
      if (simulator.BreakpointHeld()) {
        ++holds;
        simulator.ContinueFromBreakpoint();
      }
      ASSERT_LT(holds, 100000);
    }
    EXPECT_GE(simulator.BreakpointHits(), 6);
    EXPECT_EQ(Collect(simulator.Battle(), simulator), plain);
  }
}

}  // namespace
}  // namespace halvorn
