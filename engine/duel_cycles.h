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
  // 1 did not step in the cycle in which warrior 0 emptied its ring.
  std::uint32_t Taken(unsigned W) const { return mCycle - (mEmptied == 0 && W == 1 ? 1u : 0u); }
};

// Runs cycles 1 .. LastCycle (at least 1) of the rings, each a step of warrior 0 and
// then one of warrior 1, and stops after the step that empties a ring. Contexts[W] is
// warrior W's; OtherWords says whether the warriors' code can make words outside the
// ICWS'94 ones (executor_detail::HoldsOtherWords). The rings come back with the
// processes left.
TDuelCyclesEnd RunDuelCycles(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                             const executor_detail::TOperationContext (&Contexts)[2], bool OtherWords,
                             std::uint32_t LastCycle);

}  // namespace halvorn
