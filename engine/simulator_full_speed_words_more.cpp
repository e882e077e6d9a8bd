// The last part of the simulator thread's full-speed steps by word (see
// simulator_full_speed_steps.cpp).
#include "engine/simulator.h"

namespace halvorn::executor_detail {
template void FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplits[1], FullSpeedWordFormCount>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
}  // namespace halvorn::executor_detail
