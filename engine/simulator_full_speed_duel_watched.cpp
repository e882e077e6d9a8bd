// The simulator thread's duels at full speed with breakpoints set: the same loop and
// steps as simulator_full_speed_duel.cpp, each step then checked by the watch. Its own
// file, so that neither loop's file takes long to compile.
#include "engine/breakpoint_watch.h"
#include "engine/simulator_duel_steps.h"

namespace halvorn {

namespace {

// The loop's copy of the watch's filter stays where the steps' stores cannot reach it,
// and in a duel the first warrior's step is the first of its cycle: most steps are
// let through after a few compares, and only those that may hit are checked.
struct TWatchedSimulatorDuelSteps : simulator_duel_detail::TSimulatorDuelSteps {
  static constexpr bool Watches = true;
  TBreakpointWatch::TFilter mFilter;
  TBreakpointWatch* mWatch;
  int mRound;
  // The battle's cycle is the rings' cycle plus this.
  int mCycleOffset;
  bool mSecondFirst;

  TWatchedSimulatorDuelSteps(const TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2],
                             TBreakpointWatch& Watch, int Round, int CycleOffset, bool SecondFirst)
      : TSimulatorDuelSteps(Frame, Owners),
        mFilter(Watch.Filter()),
        mWatch(&Watch),
        mRound(Round),
        mCycleOffset(CycleOffset),
        mSecondFirst(SecondFirst) {}

  bool SecondFirst() const { return mSecondFirst; }
  template <unsigned Side>
  bool AfterStep(std::uint32_t Cycle, TWideAddress PC, int ProcessesBefore, int ProcessesAfter) {
    const int cycle = static_cast<int>(Cycle) + mCycleOffset;
    const int warrior = static_cast<int>(Owner<Side>());
    if (__builtin_expect(!mFilter.MayHit(cycle, Side == 0, warrior, static_cast<int>(PC), ProcessesBefore,
                                         ProcessesAfter),
                         1))
      return false;
    return mWatch->CheckStep(mRound, cycle, warrior, static_cast<int>(PC), ProcessesBefore, ProcessesAfter,
                             Side == 0);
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
  Watch.StepsChecked(static_cast<int>(end.mCycle) + CycleOffset);
  return end;
}

}  // namespace halvorn
