// The table of the simulator thread's full-speed steps: the steps by mode pair and
// the first steps by word; simulator_full_speed_words*.cpp hold the others, so that
// the files compile alongside each other.
#include "engine/simulator.h"

namespace halvorn {

namespace executor_detail {
extern template void
FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplits[0], SimulatorWordStepsSplits[1]>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
extern template void
FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplits[1], FullSpeedWordFormCount>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
}  // namespace executor_detail

const executor_detail::TFullSpeedSteps<TSimulatorFullSpeedFrame>& SimulatorFullSpeedSteps() {
  using namespace executor_detail;
  // Filled once, when the first battle starts; never freed.
  static const auto* const steps = [] {
    auto* table = new TFullSpeedSteps<TSimulatorFullSpeedFrame>;
    FillFullSpeedModeSteps(*table);
    FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, 0, SimulatorWordStepsSplits[0]>(*table);
    FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplits[0], SimulatorWordStepsSplits[1]>(*table);
    FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplits[1], FullSpeedWordFormCount>(*table);
    return table;
  }();
  return *steps;
}

}  // namespace halvorn
