// What the simulator thread tells the window about the battle in progress:
// round, cycle and the step of the current warrior action by action, and manual
// grants that outlast the loop's resets of their throttle.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "battle_test_support.h"

namespace halvorn {
namespace {

using namespace halvorn::test;

class SimulatorStatusTest : public ::testing::Test {
 protected:
  SimulatorStatusTest() : mSimulator(mSettings) {
    mSettings.SetMaxRounds(1);
    mSimulator.CycleThrottle().SetEnabled(false);
  }
  ~SimulatorStatusTest() override {
    mSimulator.Stop();
    mSimulator.WaitForDone();
  }

  // Waits, yielding, until the condition holds under the simulator's lock.
  bool Until(const std::function<bool()>& ParaCondition) {
    for (;;) {
      mSimulator.Lock();
      const bool met = ParaCondition();
      mSimulator.UnLock();
      if (met) return true;
      std::this_thread::yield();
    }
  }

  // A throttle that lets through only what is granted.
  static void Manual(TSpeedThrottle& ParaThrottle, double ParaQuantity) {
    ParaThrottle.SetSpeed(0);
    ParaThrottle.SetMaximumExtractionQuantity(100);
    ParaThrottle.SetEnabled(true);
    ParaThrottle.SetQuantity(ParaQuantity);
  }

  TsimulatorSettings mSettings;
  TSimulator mSimulator;
};

TEST_F(SimulatorStatusTest, TheStepInProgressActionByAction) {
  // MOV.I $2, @3 at the start: A points 2 on, B 3 on and then 5 further.
  const TWarriorCode pointer{{Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 3), Loop(1), Die(0),
                              Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 5)}};
  FillRoster(mSimulator.Battle(), mSettings, {pointer, {{Loop(2)}}});
  EXPECT_EQ(mSimulator.BattleNumber(), 0);
  TSpeedThrottle& actions = mSimulator.ActionThrottle();
  Manual(actions, 0);
  mSimulator.Start();
  Until([&] { return mSimulator.StepStatus().mStage == sts_fetched; });
  mSimulator.Lock();
  const TSimulatorStepStatus fetched = mSimulator.StepStatus();
  EXPECT_EQ(mSimulator.BattleNumber(), 1);
  EXPECT_TRUE(mSimulator.BattleActive());
  mSimulator.UnLock();
  EXPECT_EQ(mSimulator.Round(), 1);
  EXPECT_EQ(mSimulator.Cycle(), 1);
  EXPECT_EQ(fetched.mWarrior, 0);
  EXPECT_EQ(fetched.mInstruction, pointer.mCells[0]);
  const int pc = fetched.mInstructionPointer;

  // Each action reports before it takes its unit: a grant is made only once the last
  // one is used, or the step would take the new grant for the old action.
  actions.SetQuantity(1);
  Until([&] { return mSimulator.StepStatus().mStage == sts_addressed_a && actions.Quantity() < 1; });
  mSimulator.Lock();
  EXPECT_EQ(mSimulator.StepStatus().mPointerA, (pc + 2) % 8000);
  mSimulator.UnLock();
  actions.SetQuantity(1);
  Until([&] { return mSimulator.StepStatus().mStage == sts_addressed_b && actions.Quantity() < 1; });
  mSimulator.Lock();
  EXPECT_EQ(mSimulator.StepStatus().mPointerB, (pc + 8) % 8000);
  mSimulator.UnLock();
  // The operation ends the step; the next warrior's step waits before its first action.
  actions.SetQuantity(1);
  Until([&] { return mSimulator.StepStatus().mWarrior == 1 && mSimulator.StepStatus().mStage == sts_fetched; });
  mSimulator.Lock();
  EXPECT_EQ(mSimulator.StepStatus().mInstruction, Loop(2));
  EXPECT_EQ(mSimulator.Core()[static_cast<std::size_t>((pc + 8) % 8000)], Die(0));
  mSimulator.UnLock();
}

TEST_F(SimulatorStatusTest, AGrantOfWarriorStepsOutlastsTheEndOfACycle) {
  FillRoster(mSimulator.Battle(), mSettings, {{{Loop(1)}}, {{Loop(2)}}});
  TSpeedThrottle& warriors = mSimulator.WarriorThrottle();
  // Seven steps: three whole cycles and the first step of a fourth.
  Manual(warriors, 7);
  mSimulator.Start();
  Until([&] { return mSimulator.Cycle() == 4 && warriors.Quantity() < 1 &&
                     mSimulator.StepStatus().mWarrior == 0 && mSimulator.StepStatus().mStage == sts_done; });
  // Held at the second warrior's gate: each step is counted as it ends, the fourth
  // cycle's first one too.
  EXPECT_EQ(mSimulator.ExecutedSteps(), 7);
  warriors.SetQuantity(1);
  Until([&] { return mSimulator.ExecutedSteps() == 8; });
}

}  // namespace
}  // namespace halvorn
