// A duel's cycles at full speed for the runs that keep the cells' writers: the
// threaded loop (duel_loop.h) over the writers' frame of a record kind, instantiated
// for each kind in a file of its own (cell_writers_duel.cpp, last_writers_duel.cpp),
// since each takes most of a minute to compile.
#pragma once

#include "engine/cell_writers.h"

#define HALVORN_DUEL_SANITIZER_FORMS(FORM, SIDE) \
  FORM(SIDE, op_mov, mod_i)                      \
  FORM(SIDE, op_spl, mod_b)

#include "engine/duel_loop.h"

namespace halvorn {

namespace cell_writers_detail {

using namespace executor_detail;

// A step's report, which these steps do not keep.
struct TNoReport {
  void FullSpeedFetched(const Tinstruction&) {}
  void StepCompleted(std::int16_t, const Tinstruction&, std::int16_t, std::int16_t) {}
};

// Held by the loop in registers: the writers, the cycle and the first warrior's index.
template <class TCell>
struct TCellWriterDuelSteps {
  using TFrame = TCellWriterFrameOf<TCell>;
  [[maybe_unused]] static constexpr bool ReadsNextEarly = false;
  TCell* mWriters;
  TCellWriterStashOf<TCell>* mStash;
  const TFullSpeedSteps<TFrame>* mTable;
  std::uint32_t mCycle;
  unsigned mFirstOwner;

  template <unsigned Side, unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB>
  [[gnu::always_inline]] std::int32_t Body(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                           const TOperationContext& C) {
    const typename TFrame::TMarks marks{mWriters, Core, mStash, mCycle, mFirstOwner ^ Side};
    TNoReport report;
    const std::int32_t followOns =
        FullSpeedWordFollowOns<Code, Modifier, ModeA, ModeB>(report, marks, Core, CoreSize, PC, C);
    if constexpr (Side == 1) ++mCycle;
    return followOns;
  }
  template <unsigned Side>
  [[gnu::always_inline]] std::int32_t Call(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                           const TOperationContext& C) {
    TFrame frame{mWriters, Core, mStash, mCycle, mFirstOwner ^ Side};
    const std::int32_t followOns = (*mTable)[Core[PC].mCompressed](frame, Core, CoreSize, PC, C);
    if constexpr (Side == 1) ++mCycle;
    return followOns;
  }
};

}  // namespace cell_writers_detail

template <class TCell>
TDuelCyclesEnd RunCellWriterDuelCycles(TCell* Writers, TCellWriterStashOf<TCell>& Stash, unsigned FirstOwner,
                                       std::uint32_t FirstRoundCycle, TDuelRings& Rings,
                                       const executor_detail::TOperationContext (&Contexts)[2], bool OtherWords,
                                       std::uint32_t FirstCycle, std::uint32_t LastCycle) {
  cell_writers_detail::TCellWriterDuelSteps<TCell> steps{Writers, &Stash, &CellWriterSteps<TCell>(), FirstRoundCycle,
                                                         FirstOwner};
  return RunDuelLoop(steps, Rings, Contexts[0].mCore, Contexts[0].mCoreSize, Contexts, OtherWords, FirstCycle,
                     LastCycle);
}

}  // namespace halvorn
