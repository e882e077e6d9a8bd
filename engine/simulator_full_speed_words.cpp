// The second half of the simulator thread's full-speed steps by word (see
// simulator_full_speed_steps.cpp).
#include "engine/simulator.h"

namespace halvorn::executor_detail {
constexpr std::size_t SimulatorWordStepsSplit = FullSpeedWordFormCount / 2;
template void FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
}  // namespace halvorn::executor_detail
