// The table of the simulator thread's full-speed steps: the steps by mode pair and
// the first half of the steps by word; simulator_full_speed_words.cpp holds the
// other half, so that the two compile alongside each other.
#include "engine/simulator.h"

namespace halvorn {

namespace executor_detail {
extern template void FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TSimulatorFullSpeedFrame>&);
}  // namespace executor_detail

const executor_detail::TFullSpeedSteps<TSimulatorFullSpeedFrame>& SimulatorFullSpeedSteps() {
  using namespace executor_detail;
  // Filled once, when the first battle starts; never freed.
  static const auto* const steps = [] {
    auto* table = new TFullSpeedSteps<TSimulatorFullSpeedFrame>;
    FillFullSpeedModeSteps(*table);
    FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, 0, SimulatorWordStepsSplit>(*table);
    FillFullSpeedWordSteps<TSimulatorFullSpeedFrame, SimulatorWordStepsSplit, FullSpeedWordFormCount>(*table);
    return table;
  }();
  return *steps;
}

}  // namespace halvorn
