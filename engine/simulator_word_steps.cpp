// The simulator thread's full-speed steps of single words (see simulator.cpp), in a
// file of their own so that they compile alongside the rest.
#include "engine/simulator.h"

namespace halvorn::executor_detail {
constexpr std::size_t SimulatorWordStepsSplit = FullSpeedWordFormCount / 2;
template void FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, 0, SimulatorWordStepsSplit>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
template void FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
}  // namespace halvorn::executor_detail
