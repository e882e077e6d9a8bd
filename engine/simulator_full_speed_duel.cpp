// The simulator thread's duels at full speed: the threaded loop (duel_loop.h) over
// the full-speed steps, which mark the record and fill the sound batch.
#include "engine/simulator_duel_steps.h"

namespace halvorn {

TDuelCyclesEnd RunSimulatorDuelCycles(TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2],
                                      TDuelRings& Rings, const executor_detail::TOperationContext (&Contexts)[2],
                                      bool OtherWords, std::uint32_t FirstCycle, std::uint32_t LastCycle) {
  simulator_duel_detail::TSimulatorDuelSteps steps(Frame, Owners);
  const TDuelCyclesEnd end = RunDuelLoop(steps, Rings, Contexts[0].mCore, Contexts[0].mCoreSize, Contexts,
                                         OtherWords, FirstCycle, LastCycle);
  steps.GiveBack(Frame, Owners, end);
  return end;
}

}  // namespace halvorn
