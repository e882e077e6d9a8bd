// The headless cycles of a duel: both warriors alive, their processes in duel rings.
#pragma once

#include <cstdint>

#include "engine/executor.h"
#include "engine/process_queue.h"

namespace halvorn {

// Where a duel's cycles stopped.
struct TDuelCyclesEnd {
  // The cycle under way: the last one, or the one in which a ring emptied.
  std::uint32_t mCycle;
  // The warrior (0 steps first in each cycle) whose step emptied its ring, or -1.
  int mEmptied;

  // The processes warrior W took, which is where its side of the rings ends: warrior
  // 1 did not step in the cycle in which warrior 0 emptied its ring, or hit a
  // breakpoint.
  std::uint32_t Taken(unsigned W) const { return mCycle - ((mEmptied == 0 || mHeld == 0) && W == 1 ? 1u : 0u); }

  // Cycles after mCycle that were not run because the round was settled as a tie;
  // each would have been a step of each warrior.
  std::uint32_t mSettledCycles = 0;

  // A watched loop's warrior whose step hit a breakpoint, the last step run; or -1.
  int mHeld = -1;

  // The steps of the round: those run and those settled.
  std::int64_t Steps() const { return std::int64_t{Taken(0)} + Taken(1) + 2 * std::int64_t{mSettledCycles}; }
};

// Runs cycles FirstCycle .. LastCycle (FirstCycle at least 1, and not past LastCycle) of
// the rings, whose heads are both at FirstCycle - 1: each cycle a step of warrior 0 and
// then one of warrior 1. It stops after the step that empties a ring. Contexts[W] is
// warrior W's; OtherWords says whether the warriors' code can make words outside the
// ICWS'94 ones (executor_detail::HoldsOtherWords). The rings come back with the
// processes left.
TDuelCyclesEnd RunDuelCycles(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                             const executor_detail::TOperationContext (&Contexts)[2], bool OtherWords,
                             std::uint32_t FirstCycle, std::uint32_t LastCycle);

// Runs a round of the duel as RunDuelCycles runs cycles 1 .. LastCycle. With
// EndSettledTies it stops as soon as the round can only end in a tie, when each
// warrior holds more processes than cycles remain: a step ends at most the one
// process it took, so neither ring can empty. The caller allows it only where the
// cycles left could change nothing it reports: no warrior can write P-space, and
// the core and queues the round leaves are not looked at.
TDuelCyclesEnd RunDuelRound(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                            const executor_detail::TOperationContext (&Contexts)[2], bool OtherWords,
                            bool EndSettledTies, std::uint32_t LastCycle);

}  // namespace halvorn
