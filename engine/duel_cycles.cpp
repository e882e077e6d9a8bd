// The headless cycles of a duel: the threaded loop (duel_loop.h) over the words'
// steps without a frame.

#include "engine/duel_cycles.h"

#include <algorithm>

// Where every access is instrumented, the bodies take minutes and gigabytes to
// compile: the sanitizer builds keep three forms, one for each kind of follow-on (one,
// two, none).
#define HALVORN_DUEL_SANITIZER_FORMS(FORM, SIDE) \
  FORM(SIDE, op_mov, mod_i)                      \
  FORM(SIDE, op_spl, mod_b)                      \
  FORM(SIDE, op_dat, mod_b)

#include "engine/duel_loop.h"

namespace halvorn {

namespace {

using namespace executor_detail;

// The steps of the loop: a body is the word's step inlined, a call goes through the
// word step table.
struct THeadlessDuelSteps {
  const TWordSteps* mTable;
  // The bodies are small enough to hold the next step's reading through their own.
  [[maybe_unused]] static constexpr bool ReadsNextEarly = true;

  template <unsigned Side, unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB>
  [[gnu::always_inline]] std::int32_t Body(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                            const TOperationContext& C) const {
    return WordFollowOns<Code, Modifier, ModeA, ModeB>(Core, CoreSize, PC, C);
  }
  template <unsigned Side>
  [[gnu::always_inline]] std::int32_t Call(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                            const TOperationContext& C) const {
    return (*mTable)[Core[PC].mCompressed](Core, CoreSize, PC, C);
  }
};

}  // namespace

TDuelCyclesEnd RunDuelCycles(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                             const TOperationContext (&Contexts)[2], bool OtherWords, std::uint32_t FirstCycle,
                             std::uint32_t LastCycle) {
  THeadlessDuelSteps steps{&WordStepTable(OtherWords)};
  return RunDuelLoop(steps, Rings, Core, CoreSize, Contexts, OtherWords, FirstCycle, LastCycle);
}

TDuelCyclesEnd RunDuelRound(TDuelRings& Rings, Tinstruction* Core, int CoreSize,
                            const TOperationContext (&Contexts)[2], bool OtherWords, bool EndSettledTies,
                            std::uint32_t LastCycle) {
  if (!EndSettledTies) return RunDuelCycles(Rings, Core, CoreSize, Contexts, OtherWords, 1, LastCycle);
  // Each look runs on to the first cycle at which the round could be settled: in a
  // cycle the fewer processes grow by at most one while the cycles left fall by one,
  // so a gap of G between them closes in no fewer than G / 2 + 1 cycles.
  std::uint32_t cycle = 0;
  for (;;) {
    const std::uint32_t left = LastCycle - cycle;
    const auto processes = static_cast<std::uint32_t>(
        std::min(TDuelRings::TSide<0>(Rings, cycle).Processes(), TDuelRings::TSide<1>(Rings, cycle).Processes()));
    if (processes > left) return {cycle, -1, left};
    const std::uint32_t look = cycle + (left - processes) / 2 + 1;
    const TDuelCyclesEnd end = RunDuelCycles(Rings, Core, CoreSize, Contexts, OtherWords, cycle + 1, look);
    if (end.mEmptied >= 0 || look == LastCycle) return end;
    cycle = look;
  }
}

}  // namespace halvorn
