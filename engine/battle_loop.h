// The battle, round and cycle loop shared by the simulator thread and the
// headless runner: placement, the step budget of a cycle, the end of a round,
// P-space results and scoring exist once. A hooks class decides what happens
// around them (locks, throttle gates, the core record, sound, the warrior step).
//
// THooks provides:
//   void Lock(); void UnLock();                   around every lock section
//   bool Stopped();                               the stop flag
//   bool PassGate(TBattleLevel); void UnitUsed(TBattleLevel); void ResetThrottle(TBattleLevel);
//   bool ParallelExecution();                     read once per cycle
//   void BattleStarting(int WarriorsPerRound);    under the lock, after preparation
//   void RoundReset();                            under the lock: record and sound reset
//   void MarkLoaded(int Cell, int Owner);         under the lock
//   void SetInstructionPointer(int Index, std::int16_t Address);   under the lock
//   void SetCurrentWarrior(int Index, TSimulatorWarrior& Warrior); under the lock
//   void Step(int Index, TSimulatorWarrior& Warrior, Tinstruction* Core, int CoreSize);
//                                                 one warrior step, without the lock
// and may provide, for runners that place and order warriors themselves:
//   bool PlaceWarrior(int Round, int Index, std::int32_t& Position);
//                                                 instead of the random placement
//   int FirstMover(int Round);                    the warrior that moves first in each cycle
//   void RoundEnded(int Round);                   under the lock, after scoring
// and, for runners that go back within a round:
//   bool Rewind(int& Cycle);                      after a cycle's gate or cycles that a
//                                                 stop cut short (see Rewound)
// and, for runners that report where the battle stands:
//   void RoundStarting(int Round);                under the lock, at the round's set-up
//   void CycleStarting(int Cycle);                without the lock, once its gate is passed
//                                                 (at full speed every few cycles, under it)
// and, for runners that can run a cycle without gates when nothing paces it:
//   bool FullSpeed();                             before a cycle: no gate, hold or
//                                                 parallel mode can act on it; the
//                                                 cycle gate is then open
//   void FullSpeedStep(const executor_detail::TOperationContext& Context, TProcessQueueCursor& Queue);
//                                                 one warrior step, under the lock
//   TDuelCyclesEnd FullSpeedDuelCycles(const std::uint8_t (&Owners)[2], TDuelRings& Rings,
//       const TOperationContext (&Contexts)[2], bool OtherWords, std::uint32_t First, std::uint32_t Last);
//                                                 for duels, at most FullSpeedDuelCyclesBetweenLooks
//                                                 cycles as RunDuelCycles runs them, each step
//                                                 as FullSpeedStep of warrior Owners[W], the
//                                                 last one's warrior left as by FullSpeedMover
//   void FullSpeedStarting();                     before a run of such cycles, under the lock
//   void FullSpeedCycleStarting();                before each of those cycles, under the lock
//   void FullSpeedMover(int Index, bool Steps);   instead of SetCurrentWarrior in them
//   void FullSpeedSync();                         before the lock may be let go after them
//   bool LockWanted();                            whether UnLock would let the lock go
// and, for runners that show the processes of a round run at full speed:
//   void FullSpeedProcesses(int Cycle, bool Always, int WarriorCount, const TCountOf& CountOf);
//                                                 under the lock: the processes at the end of
//                                                 Cycle, CountOf(W) those of battle warrior W;
//                                                 at a run's start (Cycle the one before its
//                                                 first) and end Always, else at its looks
// Hooks derived from TBareBattleHooks have nothing around the cycles at all; the
// loop then runs a round's cycles as one tight loop of headless steps.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/duel_cycles.h"
#include "engine/executor.h"
#include "engine/instruction.h"
#include "engine/process_queue.h"
#include "engine/random_position_generator.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"

namespace halvorn {

// The granularities at which a battle can be paced (the action level is the step's own).
enum TBattleLevel : std::uint8_t { bl_round, bl_cycle, bl_process, bl_warrior };

// Counts a loop's units 1, 2, .. Last: true with Count advanced while Count < Last.
// The counter never passes Last, so loops run up to the largest int without overflow.
inline bool NextUnit(int& Count, int Last) {
  if (Count >= Last) return false;
  ++Count;
  return true;
}

// Owners are bytes and 255 means "no owner".
constexpr int MaxBattleWarriorCount = 255;

// How many cycles a full-speed run goes between looks up: some microseconds, at most
// a few thousand steps.
constexpr int FullSpeedCyclesBetweenLooks = 16;
// The same for a duel, which takes two steps a cycle and whose threaded loop loses
// some predicted jumps at every look: a count of steps of the same order.
constexpr int FullSpeedDuelCyclesBetweenLooks = 1024;

// The state of the running battle.
struct TBattleArena {
  TinstructionArray mCore;
  TsimulatorWarriorArray mWarrior;  // the warriors of the current battle (duel: the pairing)
  std::int32_t mWarriorCount = 0;
  std::atomic<std::int32_t> mWarriorsAlive{0};
  // Warrior turns that found a process, summed over the battle.
  std::atomic<std::int64_t> mExecutedSteps{0};
  TRandomWarriorPositionGenerator mRandomWarriorPositionGenerator;
};

// Empty when the roster can be run soundly under these settings; otherwise a
// message the user can act on.
std::string CheckBattle(const TsimulatorSettings& ParaSettings, const TSimulatorBattle& ParaBattle);

// How many warriors a round of this battle holds at most.
int WarriorsPerRound(const TsimulatorSettings& ParaSettings, const TSimulatorBattle& ParaBattle);

// The hooks of a battle without locks, pacing, record or sound: every hook around
// the cycles is empty and a warrior step is the headless frame's. Runners derive
// their hooks from it and add what they need (ParallelExecution, placement, order).
struct TBareBattleHooks {
  static constexpr bool BareCycles = true;
  // Hooks that look at nothing a round leaves but scores, counts and P-space may add
  //   static constexpr bool EndsSettledTies = true;
  // to let a duel end as soon as it can only be a tie (RunDuelRound).

  void Lock() {}
  void UnLock() {}
  bool Stopped() const { return false; }
  bool PassGate(TBattleLevel) { return true; }
  void UnitUsed(TBattleLevel) {}
  void ResetThrottle(TBattleLevel) {}
  void BattleStarting(int) {}
  void RoundReset() {}
  void MarkLoaded(int, int) {}
  void SetInstructionPointer(int, std::int16_t) {}
  void SetCurrentWarrior(int, TSimulatorWarrior&) {}
  void Step(int, TSimulatorWarrior& ParaWarrior, Tinstruction* ParaCore, int ParaCoreSize) {
    THeadlessFrame frame;
    ExecuteStep(frame, ParaCore, ParaCoreSize, ParaWarrior.ProcessQueue(), ParaWarrior.PSpace().data(),
                ParaWarrior.PSpaceSize());
  }
};

template <class THooks>
class TBattleLoop {
 public:
  TBattleLoop(THooks& ParaHooks, TBattleArena& ParaArena, const TsimulatorSettings& ParaSettings,
              TSimulatorBattle& ParaBattle)
      : H(ParaHooks), A(ParaArena), S(ParaSettings), B(ParaBattle) {}

  // One battle: preparation, then every pairing (duel) or all warriors at once
  // (multi). False, with nothing run, when CheckBattle refuses the roster.
  bool Run() {
    H.Lock();
    const bool sound = CheckBattle(S, B).empty();
    if (sound) PrepareBattle();
    B.ClearScores();
    A.mExecutedSteps.store(0, std::memory_order_relaxed);
    H.UnLock();
    if (!sound) return false;
    switch (S.BattleType()) {
      case sbt_duel:
        RunDuelBattle();
        break;
      case sbt_multi:
        RunMultiBattle();
        break;
    }
    return true;
  }

 private:
  void PrepareBattle() {
    const int coreSize = S.CoreSize();
    if (static_cast<int>(A.mCore.size()) != coreSize)
      A.mCore.resize(static_cast<std::size_t>(coreSize), EmptyCell);
    A.mRandomWarriorPositionGenerator.SetCoreSize(coreSize);
    A.mRandomWarriorPositionGenerator.SetMaxWarriorSize(S.MaxWarriorSize());
    const int slotCount = std::clamp(S.MaxWarriorCount(), 0, MaxBattleWarriorCount);
    if (static_cast<int>(A.mWarrior.size()) != slotCount)
      A.mWarrior.resize(static_cast<std::size_t>(slotCount), nullptr);
    // A warrior kept from an earlier battle keeps its old sizes; the step relies
    // on those of the settings.
    for (int i = 0; i < B.WarriorCount(); ++i) {
      TSimulatorWarrior& warrior = *B.GetWarrior(i);
      warrior.SetPSpaceSize(S.PSpaceSize());
      if (warrior.ProcessQueue().MaxProcesses() != S.MaxProcesses()) {
        warrior.ProcessQueue().Reset();
        warrior.ProcessQueue().SetMaxProcesses(S.MaxProcesses());
        warrior.ProcessQueue().Reset();
      }
    }
    H.BattleStarting(WarriorsPerRound(S, B));
  }

  void RunDuelBattle() {
    const int count = B.WarriorCount();
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j) {
        H.Lock();
        A.mWarrior[0] = B.GetWarrior(i);
        A.mWarrior[1] = B.GetWarrior(j);
        A.mWarriorCount = 2;
        H.UnLock();
        RunBattle();
      }
  }

  void RunMultiBattle() {
    H.Lock();
    const int count = B.WarriorCount();
    for (int i = 0; i < count; ++i) A.mWarrior[static_cast<std::size_t>(i)] = B.GetWarrior(i);
    A.mWarriorCount = count;
    H.UnLock();
    RunBattle();
  }

  TSimulatorWarrior& Warrior(int ParaIndex) { return *A.mWarrior[static_cast<std::size_t>(ParaIndex)]; }

  void RunBattle() {
    const int n = A.mWarriorCount;
    const int coreSize = S.CoreSize();
    H.Lock();
    for (int l = 0; l < n; ++l) {
      Warrior(l).ClearPSpace();
      Warrior(l).PSpace()[0] = WarpAround(-1, coreSize);
    }
    H.UnLock();
    H.ResetThrottle(bl_round);
    for (int round = 0; NextUnit(round, S.MaxRounds());) {
      if (H.Stopped() || !H.PassGate(bl_round)) return;
      SetUpRound(round);
      H.ResetThrottle(bl_cycle);
      if (!RunBareCycles(FirstMover(round)) && !RunCycles(round)) return;
      H.Lock();
      EndRound();
      if constexpr (requires { H.RoundEnded(round); }) H.RoundEnded(round);
      H.UnLock();
      H.UnitUsed(bl_round);
    }
  }

  // The cycles of a round, one by one through every hook; false when a stop ends
  // the battle (the round is then not scored). The round ends in the cycle in which
  // fewer than two warriors are left, right after the step that left them.
  bool RunCycles(int ParaRound) {
    const int maxCycles = S.MaxCycles();
    for (int cycle = 0; NextUnit(cycle, maxCycles);) {
      if (H.Stopped() || !H.PassGate(bl_cycle)) {
        if (Rewound(cycle)) continue;
        return false;
      }
      if constexpr (requires { H.CycleStarting(cycle); }) H.CycleStarting(cycle);
      // At full speed this may run on through later cycles; cycle is then the last.
      const int alive = RunFullSpeedCycles(FirstMover(ParaRound), maxCycles, cycle);
      if (Rewound(cycle)) continue;
      H.UnitUsed(bl_cycle);
      H.Lock();
      A.mWarriorsAlive.store(alive, std::memory_order_relaxed);
      H.UnLock();
      if (alive < 2) break;
    }
    return true;
  }

  // Hooks that can take the round back to an earlier state (see round_history.h)
  // stop the cycles to do it: Rewind then restores the state, saved at a cycle's
  // gate, and sets Cycle to the cycle before it, so that the loop goes on from that
  // gate; it answers false when no rewind was asked for.
  bool Rewound(int& ParaCycle) {
    if constexpr (requires { H.Rewind(ParaCycle); })
      return H.Rewind(ParaCycle);
    else
      return false;
  }

  int CountAlive() {
    int alive = 0;
    for (int l = 0; l < A.mWarriorCount; ++l) alive += Warrior(l).IsAlive() ? 1 : 0;
    return alive;
  }

  int FirstMover(int ParaRound) {
    if constexpr (requires { H.FirstMover(ParaRound); }) {
      const int n = A.mWarriorCount;
      return n > 0 ? H.FirstMover(ParaRound) % n : 0;
    } else {
      return 0;
    }
  }

  bool PlaceWarrior(int ParaRound, int ParaIndex, std::int32_t& ParaPosition) {
    if constexpr (requires { H.PlaceWarrior(ParaRound, ParaIndex, ParaPosition); })
      return H.PlaceWarrior(ParaRound, ParaIndex, ParaPosition);
    else
      return A.mRandomWarriorPositionGenerator.RandomWarriorPosition(ParaPosition);
  }

  void SetUpRound(int ParaRound) {
    const int n = A.mWarriorCount;
    const int coreSize = S.CoreSize();
    Tinstruction* core = A.mCore.data();
    H.Lock();
    FillCells(A.mCore.data(), A.mCore.size(), EmptyCell);
    H.RoundReset();
    if constexpr (requires { H.RoundStarting(ParaRound); }) H.RoundStarting(ParaRound);
    for (int l = 0; l < n; ++l) Warrior(l).ProcessQueue().Reset();
    A.mRandomWarriorPositionGenerator.Initialize();
    int alive = 0;
    for (int l = 0; l < n; ++l) {
      TSimulatorWarrior& warrior = Warrior(l);
      std::int32_t position = 0;
      if (!PlaceWarrior(ParaRound, l, position)) continue;
      const TinstructionArray& code = warrior.Instruction();
      for (std::size_t m = 0; m < code.size(); ++m) {
        const int cell = (position + static_cast<int>(m)) % coreSize;
        // Values enter the core as addresses, whatever the code holds.
        core[cell] = {WarpAround(code[m].mValueA, coreSize), WarpAround(code[m].mValueB, coreSize),
                      code[m].mCompressed};
        H.MarkLoaded(cell, l);
      }
      warrior.ProcessQueue().EnQueue(WarpAround(position + warrior.InstructionStart(), coreSize));
      H.SetInstructionPointer(l, warrior.ProcessQueue().Head());
      alive += warrior.IsAlive() ? 1 : 0;
    }
    // A round without cycles is scored by the warriors that were placed.
    A.mWarriorsAlive.store(alive, std::memory_order_relaxed);
    H.UnLock();
  }

  // The cycles of a round for bare hooks outside the parallel mode: the same steps in
  // the same order, the same end of the round after the cycle in which fewer than
  // two warriors are left, the same counts; false (nothing run) for other hooks.
  bool RunBareCycles(int ParaFirstMover) {
    if constexpr (requires { requires THooks::BareCycles; }) {
      if (H.ParallelExecution()) return false;
      const int n = A.mWarriorCount;
      const int coreSize = S.CoreSize();
      const int maxCycles = S.MaxCycles();
      Tinstruction* core = A.mCore.data();
      if (maxCycles < 1) return true;
      if (n == 2 && Warrior(0).IsAlive() && Warrior(1).IsAlive()) {
        // Two warriors, both alive: neither step can touch the other's queue, so
        // every step finds a process and the round goes on while both queues hold
        // one; it ends right after the step that empties one.
        TSimulatorWarrior* const warriors[2] = {&Warrior(ParaFirstMover), &Warrior(1 - ParaFirstMover)};
        const std::size_t ringSlotCount = TDuelRings::SlotsFor(warriors[0]->ProcessQueue().MaxProcesses(),
                                                       warriors[1]->ProcessQueue().MaxProcesses());
        if (mRingSlots.size() < ringSlotCount) mRingSlots.resize(ringSlotCount);
        TDuelRings rings(warriors[0]->ProcessQueue(), warriors[1]->ProcessQueue(), mRingSlots.data());
        const executor_detail::TOperationContext contexts[2] = {
            {core, coreSize, warriors[0]->PSpace().data(), warriors[0]->PSpaceSize()},
            {core, coreSize, warriors[1]->PSpace().data(), warriors[1]->PSpaceSize()}};
        const int indices[2] = {ParaFirstMover, 1 - ParaFirstMover};
        const bool otherWords = EitherHolds(indices, executor_detail::HoldsOtherWords);
        bool endSettledTies = false;
        if constexpr (requires { requires THooks::EndsSettledTies; })
          endSettledTies = !EitherHolds(indices, executor_detail::CanWritePSpace);
        const TDuelCyclesEnd end = RunDuelRound(rings, core, coreSize, contexts, otherWords, endSettledTies,
                                                static_cast<std::uint32_t>(maxCycles));
        TDuelRings::TSide<0>(rings, end.Taken(0)).GiveBack(warriors[0]->ProcessQueue());
        TDuelRings::TSide<1>(rings, end.Taken(1)).GiveBack(warriors[1]->ProcessQueue());
        A.mWarriorsAlive.store((warriors[0]->IsAlive() ? 1 : 0) + (warriors[1]->IsAlive() ? 1 : 0),
                               std::memory_order_relaxed);
        A.mExecutedSteps.fetch_add(end.Steps(), std::memory_order_relaxed);
        return true;
      }
      std::int64_t executed = 0;
      // Only the stepping warrior's queue can empty in its step.
      int alive = CountAlive();
      for (int cycle = 0; NextUnit(cycle, maxCycles);) {
        for (int k = 0; k < n; ++k) {
          const int d = ParaFirstMover + k < n ? ParaFirstMover + k : ParaFirstMover + k - n;
          TSimulatorWarrior& warrior = Warrior(d);
          if (!warrior.IsAlive()) continue;
          ++executed;
          H.Step(d, warrior, core, coreSize);
          if (!warrior.IsAlive() && --alive < 2) break;
        }
        if (alive < 2) break;
      }
      A.mWarriorsAlive.store(alive, std::memory_order_relaxed);
      A.mExecutedSteps.fetch_add(executed, std::memory_order_relaxed);
      return true;
    } else {
      (void)ParaFirstMover;
      return false;
    }
  }

  // Cycles at full speed: the same steps in the same order as RunCycle outside the
  // parallel mode, under one hold of the lock. Every few cycles (some microseconds,
  // at most a few thousand steps) the run looks up: it publishes the cycle, the
  // warriors left and the step count, hands the lock over if someone asks for it
  // (with the record's instruction pointers as RunCycle leaves them at a cycle's
  // end), and goes on only while it is not stopped and the next cycle would again
  // run at full speed: the cycle throttle is then disabled and no hold waits, so
  // RunCycles' gate and accounting between the cycles are nothing. Returns after
  // the last cycle with it in ParaCycle, the warriors left as RunCycle returns
  // them. Hooks not at full speed run RunCycle once.
  int RunFullSpeedCycles(int ParaFirstMover, int ParaMaxCycles, int& ParaCycle) {
    if constexpr (requires { H.FullSpeed(); }) {
      if (!H.FullSpeed()) return RunCycle(ParaFirstMover);
      const int n = A.mWarriorCount;
      int alive = CountAlive();
      const int coreSize = S.CoreSize();
      Tinstruction* core = A.mCore.data();
      int cycle = ParaCycle;
      std::int64_t executed = 0;
      H.Lock();
      H.FullSpeedStarting();
      // With breakpoints every step is checked: the duel's in its watched loop
      // (FullSpeedWatchedDuelCycles), any other's by FullSpeedWatchedStep.
      bool watched = false;
      if constexpr (requires { H.FullSpeedWatched(); }) watched = H.FullSpeedWatched();
      if (n == 2 && alive == 2) {
        // Two warriors, both alive: every turn finds a process, and the run ends
        // right after the step that empties a queue. The queues are worked as the
        // headless duel works them, in rings.
        const int indices[2] = {ParaFirstMover, 1 - ParaFirstMover};
        TSimulatorProcessQueue& firstQueue = Warrior(indices[0]).ProcessQueue();
        TSimulatorProcessQueue& secondQueue = Warrior(indices[1]).ProcessQueue();
        const std::size_t ringSlotCount = TDuelRings::SlotsFor(firstQueue.MaxProcesses(), secondQueue.MaxProcesses());
        if (mRingSlots.size() < ringSlotCount) mRingSlots.resize(ringSlotCount);
        TDuelRings rings(firstQueue, secondQueue, mRingSlots.data());
        const executor_detail::TOperationContext contexts[2] = {
            {core, coreSize, Warrior(indices[0]).PSpace().data(), Warrior(indices[0]).PSpaceSize()},
            {core, coreSize, Warrior(indices[1]).PSpace().data(), Warrior(indices[1]).PSpaceSize()}};
        const std::uint8_t owners[2] = {static_cast<std::uint8_t>(indices[0]), static_cast<std::uint8_t>(indices[1])};
        const bool otherWords = EitherHolds(indices, executor_detail::HoldsOtherWords);
        // Cycles both warriors have stepped in during this run: both rings' heads. The
        // first warrior's is one ahead while the rest of a cycle a breakpoint
        // interrupted is due.
        std::uint32_t head = 0;
        std::uint32_t firstHead = 0;
        const auto giveBack = [&](std::uint32_t ParaFirstHead) {
          TDuelRings::TSide<0>(rings, ParaFirstHead).GiveBack(firstQueue);
          TDuelRings::TSide<1>(rings, head).GiveBack(secondQueue);
          FullSpeedHandOver();
        };
        const auto writeBack = [&] { giveBack(head); };
        const auto processesAt = [&](std::uint32_t ParaFirstHead) {
          return [&, ParaFirstHead](int ParaWarrior) {
            return ParaWarrior == indices[0] ? TDuelRings::TSide<0>(rings, ParaFirstHead).Processes()
                                             : TDuelRings::TSide<1>(rings, head).Processes();
          };
        };
        SampleProcesses(cycle - 1, true, processesAt(0));
        for (;;) {
          // The cycles up to the next look, cycle the first of them; or the second
          // warrior's step of a cycle a breakpoint interrupted, cycle that one.
          const bool rest = firstHead != head;
          const std::uint32_t from = head + 1;
          const int cycles = rest ? 1 : std::min(FullSpeedDuelCyclesBetweenLooks, ParaMaxCycles - cycle + 1);
          const std::uint32_t last = head + static_cast<std::uint32_t>(cycles);
          const TDuelCyclesEnd end = FullSpeedDuelCycles(watched, owners, rings, contexts, otherWords, from, last, rest,
                                                         cycle - static_cast<int>(from));
          executed += end.Steps() - std::int64_t{head} - firstHead;
          cycle += static_cast<int>(end.mCycle - from);
          head = end.Taken(1);
          firstHead = end.Taken(0);
          if constexpr (requires { H.FullSpeedWatched(); }) {
            if (end.mHeld >= 0) {
              // As the general loop holds: right after the step, then the cycle goes
              // on to its end, where the run looks up.
              if (end.mEmptied >= 0) alive = 1;
              FullSpeedPublish(cycle, executed, alive);
              giveBack(firstHead);
              H.FullSpeedHold();
              if (alive < 2 || H.Stopped()) break;
              if (firstHead != head) continue;
              if (cycle >= ParaMaxCycles) break;
              SampleProcesses(cycle, false, processesAt(head));
              if (!FullSpeedLook(cycle, executed, alive, writeBack)) break;
              ++cycle;
              continue;
            }
          }
          if (end.mEmptied >= 0) {
            alive = 1;
            break;
          }
          if (cycle >= ParaMaxCycles) break;
          SampleProcesses(cycle, false, processesAt(head));
          if (!FullSpeedLook(cycle, executed, alive, writeBack)) break;
          ++cycle;
        }
        SampleProcesses(cycle, true, processesAt(firstHead));
        FullSpeedPublish(cycle, executed, alive);
        giveBack(firstHead);
      } else {
        alive = watched ? RunWatchedFullSpeedMovers(ParaFirstMover, ParaMaxCycles, cycle, alive)
                        : RunFullSpeedMovers<false>(ParaFirstMover, ParaMaxCycles, cycle, alive);
      }
      ParaCycle = cycle;
      H.UnLock();
      return alive;
    } else {
      (void)ParaMaxCycles;
      (void)ParaCycle;
      return RunCycle(ParaFirstMover);
    }
  }

  // A duel's full-speed cycles (RunFullSpeedCycles), checked for breakpoints where
  // the hooks watch and ParaWatched says so.
  TDuelCyclesEnd FullSpeedDuelCycles(bool ParaWatched, const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                     const executor_detail::TOperationContext (&ParaContexts)[2], bool ParaOtherWords,
                                     std::uint32_t ParaFirstCycle, std::uint32_t ParaLastCycle, bool ParaSecondFirst,
                                     int ParaCycleOffset) {
    if constexpr (requires { H.FullSpeedWatched(); }) {
      if (ParaWatched)
        return H.FullSpeedWatchedDuelCycles(ParaOwners, ParaRings, ParaContexts, ParaOtherWords, ParaFirstCycle,
                                            ParaLastCycle, ParaSecondFirst, ParaCycleOffset);
    }
    (void)ParaWatched;
    (void)ParaSecondFirst;
    (void)ParaCycleOffset;
    return H.FullSpeedDuelCycles(ParaOwners, ParaRings, ParaContexts, ParaOtherWords, ParaFirstCycle, ParaLastCycle);
  }

  // A full-speed run's process counts, for hooks that show them.
  template <class TCountOf>
  void SampleProcesses(int ParaCycle, bool ParaAlways, const TCountOf& ParaCountOf) {
    if constexpr (requires { H.FullSpeedProcesses(ParaCycle, ParaAlways, A.mWarriorCount, ParaCountOf); })
      H.FullSpeedProcesses(ParaCycle, ParaAlways, A.mWarriorCount, ParaCountOf);
  }

  // The full-speed cycles of RunFullSpeedCycles for any number of warriors, under the
  // lock, from cycle ParaCycle with ParaAlive warriors left; the warriors left after
  // them, with the last cycle in ParaCycle. Watched, every step is checked for
  // breakpoints: at a hit the battle holds right after that step, with the queues
  // written back, and then the cycle goes on to its end, where the run looks up.
  template <bool Watched>
  int RunFullSpeedMovers(int ParaFirstMover, int ParaMaxCycles, int& ParaCycle, int ParaAlive) {
    const int n = A.mWarriorCount;
    const int coreSize = S.CoreSize();
    Tinstruction* core = A.mCore.data();
    int alive = ParaAlive;
    int cycle = ParaCycle;
    std::int64_t executed = 0;
    // Built once for the run, in the order of the moves. The queues are worked
    // through cursors, written back whenever the lock may be let go.
    mMovers.clear();
    mMovers.reserve(static_cast<std::size_t>(MaxBattleWarriorCount));
    for (int k = 0; k < n; ++k) {
      const int d = ParaFirstMover + k < n ? ParaFirstMover + k : ParaFirstMover + k - n;
      TSimulatorWarrior& warrior = Warrior(d);
      mMovers.push_back({&warrior, d, TProcessQueueCursor(warrior.ProcessQueue()), {}});
      TFullSpeedMover& mover = mMovers.back();
      mover.mContext = {core, coreSize, warrior.PSpace().data(), warrior.PSpaceSize()};
    }
    const auto writeBack = [&] {
      for (const TFullSpeedMover& mover : mMovers) mover.mQueue.WriteBack(mover.mWarrior->ProcessQueue());
      FullSpeedHandOver();
    };
    // The movers are in the order of the moves, from the first mover on.
    const auto processes = [&](int ParaWarrior) {
      const int k = ParaWarrior >= ParaFirstMover ? ParaWarrior - ParaFirstMover : ParaWarrior - ParaFirstMover + n;
      return mMovers[static_cast<std::size_t>(k)].mQueue.Processes();
    };
    SampleProcesses(cycle - 1, true, processes);
    for (int look = FullSpeedCyclesBetweenLooks;;) {
      H.FullSpeedCycleStarting();
      [[maybe_unused]] bool held = false;
      for (int k = 0; k < n; ++k) {
        TFullSpeedMover& mover = mMovers[static_cast<std::size_t>(k)];
        H.FullSpeedMover(mover.mIndex, mover.mQueue.Processes() > 0);
        if (mover.mQueue.Processes() <= 0) continue;
        ++executed;
        [[maybe_unused]] const int before = mover.mQueue.Processes();
        H.FullSpeedStep(mover.mContext, mover.mQueue);
        // Only the stepping warrior's queue can empty in its step.
        const bool died = mover.mQueue.Processes() <= 0;
        if (died) --alive;
        if constexpr (Watched) {
          if (H.FullSpeedWatchedStep(cycle, mover.mIndex, before, mover.mQueue.Processes())) {
            FullSpeedPublish(cycle, executed, alive);
            writeBack();
            H.FullSpeedHold();
            held = true;
            if (H.Stopped()) break;
          }
        }
        if (died && alive < 2) break;
      }
      if (alive < 2 || cycle >= ParaMaxCycles) break;
      if constexpr (Watched) {
        if (held) {
          look = FullSpeedCyclesBetweenLooks;
          SampleProcesses(cycle, false, processes);
          if (!FullSpeedLook(cycle, executed, alive, writeBack)) break;
          ++cycle;
          continue;
        }
      }
      if (--look == 0) {
        look = FullSpeedCyclesBetweenLooks;
        SampleProcesses(cycle, false, processes);
        if (!FullSpeedLook(cycle, executed, alive, writeBack)) break;
      }
      ++cycle;
    }
    SampleProcesses(cycle, true, processes);
    FullSpeedPublish(cycle, executed, alive);
    writeBack();
    ParaCycle = cycle;
    return alive;
  }

  // The watched form, for hooks that watch.
  int RunWatchedFullSpeedMovers(int ParaFirstMover, int ParaMaxCycles, int& ParaCycle, int ParaAlive) {
    if constexpr (requires { H.FullSpeedWatched(); })
      return RunFullSpeedMovers<true>(ParaFirstMover, ParaMaxCycles, ParaCycle, ParaAlive);
    else
      return RunFullSpeedMovers<false>(ParaFirstMover, ParaMaxCycles, ParaCycle, ParaAlive);
  }

  // A full-speed run's counters, published.
  void FullSpeedPublish(int ParaCycle, std::int64_t& ParaExecuted, int ParaAlive) {
    AddExecutedSteps(ParaExecuted);
    ParaExecuted = 0;
    A.mWarriorsAlive.store(ParaAlive, std::memory_order_relaxed);
    if constexpr (requires { H.CycleStarting(ParaCycle); }) H.CycleStarting(ParaCycle);
  }

  // Once the queues are written back: the record's instruction pointers and the
  // status as a cycle's end leaves them, before the lock may go.
  void FullSpeedHandOver() {
    SetInstructionPointers();
    H.FullSpeedSync();
  }

  // The look of a full-speed run between its cycles: publishes, hands the lock over
  // (with the queues written back) if someone asks for it, and answers whether the
  // run may go on.
  template <class TWriteBack>
  bool FullSpeedLook(int ParaCycle, std::int64_t& ParaExecuted, int ParaAlive, const TWriteBack& ParaWriteBack) {
    FullSpeedPublish(ParaCycle, ParaExecuted, ParaAlive);
    if (H.LockWanted()) {
      ParaWriteBack();
      H.UnLock();
      H.Lock();
    }
    return !H.Stopped() && H.FullSpeed();
  }

  // Whether the code of either warrior of a duel passes the test.
  bool EitherHolds(const int (&ParaIndices)[2], bool (*ParaTest)(const Tinstruction*, std::size_t)) {
    for (const int index : ParaIndices)
      if (ParaTest(Warrior(index).Instruction().data(), Warrior(index).Instruction().size())) return true;
    return false;
  }

  void SetInstructionPointers() {
    for (int l = 0; l < A.mWarriorCount; ++l) H.SetInstructionPointer(l, Warrior(l).ProcessQueue().Head());
  }

  // One cycle through every hook; the warriors left after it, or after the step that
  // left fewer than two.
  int RunCycle(int ParaFirstMover) {
    const int n = A.mWarriorCount;
    int alive = CountAlive();
    const int coreSize = S.CoreSize();
    Tinstruction* core = A.mCore.data();
    H.ResetThrottle(bl_warrior);
    int passes = 1;
    if (H.ParallelExecution()) {
      for (int l = 0; l < n; ++l) {
        const int processes = Warrior(l).ProcessQueue().Processes();
        Warrior(l).SetParallelExecutionCount(processes);
        passes = std::max(passes, processes);
      }
    } else {
      for (int l = 0; l < n; ++l) Warrior(l).SetParallelExecutionCount(1);
    }
    bool over = false;
    for (int pass = 0; pass < passes && !over; ++pass) {
      if (!H.PassGate(bl_process)) break;
      bool ended = false;
      for (int k = 0; k < n; ++k) {
        const int d = ParaFirstMover + k < n ? ParaFirstMover + k : ParaFirstMover + k - n;
        TSimulatorWarrior& warrior = Warrior(d);
        if (warrior.ParallelExecutionCount() <= 0) continue;
        if (H.Stopped() || !H.PassGate(bl_warrior)) {
          ended = true;
          break;
        }
        H.Lock();
        H.SetCurrentWarrior(d, warrior);
        H.UnLock();
        const bool wasAlive = warrior.IsAlive();
        H.Step(d, warrior, core, coreSize);
        // Counted as each ends: a player stepping warrior by warrior sees
        // the count move by one.
        if (wasAlive) AddExecutedSteps(1);
        H.Lock();
        H.SetInstructionPointer(d, warrior.ProcessQueue().Head());
        H.UnLock();
        H.UnitUsed(bl_warrior);
        warrior.SetParallelExecutionCount(warrior.ParallelExecutionCount() - 1);
        // Only the stepping warrior's queue can empty in its step.
        if (wasAlive && !warrior.IsAlive() && --alive < 2) {
          over = true;
          break;
        }
      }
      if (ended) break;
      H.UnitUsed(bl_process);
    }
    return alive;
  }

  // Once per cycle. Only the loop's own thread writes the count, so a plain
  // read and write do without the locked addition.
  void AddExecutedSteps(std::int64_t ParaSteps) {
    A.mExecutedSteps.store(A.mExecutedSteps.load(std::memory_order_relaxed) + ParaSteps, std::memory_order_relaxed);
  }

  // Under the lock: P-space results and the round's score.
  void EndRound() {
    const int n = A.mWarriorCount;
    const int alive = A.mWarriorsAlive.load(std::memory_order_relaxed);
    for (int l = 0; l < n; ++l) {
      TSimulatorWarrior& warrior = Warrior(l);
      warrior.PSpace()[0] = static_cast<std::int16_t>(warrior.IsAlive() ? alive : 0);
      if (!warrior.IsAlive())
        warrior.AddLoss();
      else if (alive == 1)
        warrior.AddWin();
      else
        warrior.AddTie();
    }
    if (alive <= 0) return;
    std::int32_t points = 0;
    switch (S.ScoringType()) {
      case sst_wins_only:
        points = alive == 1 ? 1 : 0;
        break;
      case sst_wins_plus_ties:
        points = alive == 1 ? 3 : 1;
        break;
      case sst_survivors:
        points = (n * n - 1) / alive;
        break;
    }
    if (points == 0) return;
    for (int l = 0; l < n; ++l)
      if (Warrior(l).IsAlive()) Warrior(l).AddScore(points);
  }

  // A warrior of a full-speed run, with its queue's cursor and its step's context.
  struct TFullSpeedMover {
    TSimulatorWarrior* mWarrior;
    int mIndex;
    TProcessQueueCursor mQueue;
    executor_detail::TOperationContext mContext;
  };
  // Capacity for the most warriors a round can hold, taken at the first run.
  std::vector<TFullSpeedMover> mMovers;

  THooks& H;
  TBattleArena& A;
  const TsimulatorSettings& S;
  TSimulatorBattle& B;
  // The slots of the two process rings of a duel round (headless, or at full speed).
  std::vector<std::int16_t> mRingSlots;
};

}  // namespace halvorn
