// The simulator thread's duels at full speed with breakpoints set: the same loop and
// steps as simulator_full_speed_duel.cpp, each step then checked by the watch. Its own
// file, so that neither loop's file takes long to compile.
#include "engine/breakpoint_watch.h"
#include "engine/simulator_duel_steps.h"

namespace halvorn {

namespace {

struct TWatchedSimulatorDuelSteps : simulator_duel_detail::TSimulatorDuelSteps {
  static constexpr bool Watches = true;
  TBreakpointWatch* mWatch;
  int mRound;
  // The battle's cycle is the rings' cycle plus this.
  int mCycleOffset;
  bool mSecondFirst;

  TWatchedSimulatorDuelSteps(const TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2],
                             TBreakpointWatch& Watch, int Round, int CycleOffset, bool SecondFirst)
      : TSimulatorDuelSteps(Frame, Owners),
        mWatch(&Watch),
        mRound(Round),
        mCycleOffset(CycleOffset),
        mSecondFirst(SecondFirst) {}

  bool SecondFirst() const { return mSecondFirst; }
  template <unsigned Side>
  bool AfterStep(std::uint32_t Cycle, TWideAddress PC, int ProcessesBefore, int ProcessesAfter) {
    return mWatch->AfterStep(mRound, static_cast<int>(Cycle) + mCycleOffset, static_cast<int>(Owner<Side>()),
                             static_cast<int>(PC), ProcessesBefore, ProcessesAfter);
  }
};

}  // namespace

TDuelCyclesEnd RunWatchedSimulatorDuelCycles(TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2],
                                             TDuelRings& Rings,
                                             const executor_detail::TOperationContext (&Contexts)[2],
                                             bool OtherWords, std::uint32_t FirstCycle, std::uint32_t LastCycle,
                                             bool SecondFirst, TBreakpointWatch& Watch, int Round, int CycleOffset) {
  TWatchedSimulatorDuelSteps steps(Frame, Owners, Watch, Round, CycleOffset, SecondFirst);
  const TDuelCyclesEnd end = RunDuelLoop(steps, Rings, Contexts[0].mCore, Contexts[0].mCoreSize, Contexts,
                                         OtherWords, FirstCycle, LastCycle);
  steps.GiveBack(Frame, Owners, end);
  return end;
}

}  // namespace halvorn
