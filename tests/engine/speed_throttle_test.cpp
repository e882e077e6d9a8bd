/*
 * Tests a throttle that works like a bucket: units flow in with the clock at the set speed, up to
 * a cap, and a worker takes them out or waits for more. The fixture replaces the clock, so a test
 * configures the throttle, advances the time and counts what passes. Only the tests with threads
 * depend on real scheduling, and they accept either order of events. The auto-reset event is
 * tested at the end on its own.
 */
#include "engine/speed_throttle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/auto_reset_event.h"

namespace halvorn {
namespace {

// A throttle on a simulated clock of 1 000 000 ticks per second, so that time
// passes only when the test says so.
class SpeedThrottleTest : public ::testing::Test {
 protected:
  // The mode is set first, because a time counter drops simulated ticks and frequencies given to
  // it in another mode.
  void SetUp() override {
    mThrottle.SetTimeCounterMode(tcm_simulation);
    mThrottle.SetSimulatedFrequency(Frequency);
    mThrottle.SetSimulatedTick(0);
  }
  void Advance(double ParaSeconds) {
    // Adding 0.5 before the cast rounds to the nearest tick, so a product just under a whole
    // number does not lose one.
    mNow += static_cast<std::int64_t>(ParaSeconds * Frequency + 0.5);
    mThrottle.SetSimulatedTick(mNow);
  }
  void Configure(double ParaSpeed, double ParaExtraction, double ParaWaiting) {
    mThrottle.SetSpeed(ParaSpeed);
    mThrottle.SetMaximumExtractionQuantity(ParaExtraction);
    mThrottle.SetMaximumWaitingTime(ParaWaiting);
    mThrottle.SetEnabled(true);
  }
  // Units that pass the gate before it would have to wait.
  int UnitsPassing() {
    int units = 0;
    // The cast drops fractions, so 0.9999 of a unit counts as none. The bound ends the loop for a
    // throttle that keeps passing, as a disabled one does.
    while (static_cast<std::int64_t>(mThrottle.QuantityAvailable()) != 0 && units < 1000000) {
      mThrottle.QuantityUsed(1);
      ++units;
    }
    return units;
  }

  static constexpr std::int64_t Frequency = 1000000;
  TSpeedThrottle mThrottle;
  std::int64_t mNow = 0;
};

TEST_F(SpeedThrottleTest, UnitsFlowInAtTheSpeedUpToTheCap) {
  Configure(4, 1, 1);
  mThrottle.Reset();
  EXPECT_DOUBLE_EQ(mThrottle.QuantityAvailable(), 0);
  EXPECT_DOUBLE_EQ(mThrottle.WaitingTimeAvailable(1), 0.25);
  Advance(0.25);
  EXPECT_EQ(UnitsPassing(), 1);
  Advance(10);  // a long stall gives at most one second's worth
  EXPECT_DOUBLE_EQ(mThrottle.QuantityAvailable(), 4);
  EXPECT_EQ(UnitsPassing(), 4);
}

TEST_F(SpeedThrottleTest, WaitingTimeIsCappedAndRoundedUpToWholeMilliseconds) {
  Configure(0.5, 1, 1);
  // At 0.5 units a second one unit takes 2 s, so the limit of 1 s applies.
  EXPECT_DOUBLE_EQ(mThrottle.WaitingTimeAvailable(1), 1);
  // The set of the waiting-time limit also sets the continue signal, so the
  // sleep below returns at once while still reporting its length.
  mThrottle.SetMaximumWaitingTime(1);
  EXPECT_EQ(mThrottle.SleepIfWaitingTimeAvailable(1), 1000);

  Configure(1, 1, 1);
  mThrottle.Reset();
  Advance(0.9999);
  EXPECT_EQ(static_cast<std::int64_t>(mThrottle.QuantityAvailable()), 0);
  // The missing 0.0001 of a unit takes 0.0001 s at speed 1. The sleep rounds that up to 1 ms,
  // since a sleep of 0 would leave the worker spinning.
  EXPECT_NEAR(mThrottle.WaitingTimeAvailable(1), 0.0001, 1e-9);
  EXPECT_EQ(mThrottle.SleepIfWaitingTimeAvailable(1), 1);
}

TEST_F(SpeedThrottleTest, ManualQuantitiesAtSpeedZero) {
  // At speed 0 time brings nothing in, so units come only from SetQuantity, which cuts 100000 down
  // to the limit of 80000.
  Configure(0, 80000, 1);
  mThrottle.SetQuantity(5);
  EXPECT_EQ(UnitsPassing(), 5);
  Advance(100);
  EXPECT_EQ(UnitsPassing(), 0);
  EXPECT_DOUBLE_EQ(mThrottle.WaitingTimeAvailable(1), 1);
  mThrottle.SetQuantity(100000);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 80000);

  // Pausing empties the bucket, and a quantity set while paused or disabled is not kept.
  mThrottle.SetPaused(true);
  mThrottle.SetQuantity(7);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 0);
  mThrottle.SetPaused(false);
  mThrottle.SetEnabled(false);
  mThrottle.SetQuantity(7);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 0);
}

TEST_F(SpeedThrottleTest, QuantityUsedNeverGoesBelowZero) {
  Configure(0, 10, 1);
  mThrottle.SetQuantity(1);
  mThrottle.QuantityUsed(3);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 0);
}

TEST_F(SpeedThrottleTest, RequestsAboveTheExtractionLimitNeverWait) {
  Configure(1, 1, 1);
  // Five units exceed the limit of one, and the answer is 0 instead of the 1 s maximum.
  EXPECT_DOUBLE_EQ(mThrottle.WaitingTimeAvailable(5), 0);
}

TEST_F(SpeedThrottleTest, DisabledThrottleAlwaysPasses) {
  Configure(1, 3, 1);
  mThrottle.SetEnabled(false);
  for (bool paused : {false, true}) {
    mThrottle.SetPaused(paused);
    // A disabled throttle reports its whole extraction limit, paused or not, while the stored
    // quantity stays 0.
    EXPECT_DOUBLE_EQ(mThrottle.QuantityAvailable(), 3);
    EXPECT_DOUBLE_EQ(mThrottle.WaitingTimeAvailable(1), 0);
    mThrottle.QuantityUsed(1);
    EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 0);
  }
}

TEST_F(SpeedThrottleTest, OnlyADifferentSpeedEmptiesTheBucket) {
  Configure(10, 1, 1);
  Advance(0.5);
  EXPECT_DOUBLE_EQ(mThrottle.QuantityAvailable(), 5);
  // The 5 units gathered in 0.5 s survive a set of the same speed.
  mThrottle.SetSpeed(10);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 5);
  mThrottle.SetSpeed(20);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 0);
}

TEST_F(SpeedThrottleTest, PausedTimeGivesNoCredit) {
  Configure(10, 1, 2);
  Advance(0.3);
  mThrottle.SetPaused(true);
  EXPECT_DOUBLE_EQ(mThrottle.Quantity(), 0);
  EXPECT_DOUBLE_EQ(mThrottle.QuantityAvailable(), 0);
  // While paused the wait is the full maximum of 2 s, not the 0.1 s that a unit takes at speed 10.
  EXPECT_DOUBLE_EQ(mThrottle.WaitingTimeAvailable(1), 2);
  Advance(5);
  mThrottle.SetPaused(false);
  EXPECT_DOUBLE_EQ(mThrottle.QuantityAvailable(), 0);
  Advance(0.1);
  EXPECT_EQ(UnitsPassing(), 1);
}

TEST_F(SpeedThrottleTest, GateLeavesOnStopOnlyWhileItWouldWait) {
  Configure(0, 10, 1);
  // The stop flag is up from the start, yet the gate passes while a unit is there. Only with the
  // bucket empty does the flag turn the wait into a false.
  std::atomic<bool> stop{true};
  mThrottle.SetQuantity(1);
  EXPECT_TRUE(mThrottle.PassGate(stop));
  mThrottle.QuantityUsed(1);
  EXPECT_FALSE(mThrottle.PassGate(stop));
}

TEST_F(SpeedThrottleTest, ContinueWakesASleepingWorker) {
  Configure(1, 1, 600);
  mThrottle.SetPaused(true);
  // The configuration set the continue signal: this sleep consumes it at once.
  EXPECT_EQ(mThrottle.SleepIfWaitingTimeAvailable(1), 600000);
  TAutoResetEvent started;
  std::atomic<int> slept{0};
  std::thread worker([&] {
    started.Set();
    slept = mThrottle.SleepIfWaitingTimeAvailable(1);
  });
  started.Wait();
  // Wakes the worker whether it sleeps already (paused: a 600 s sleep) or
  // has yet to look (running: one unit takes a second).
  mThrottle.SetPaused(false);
  // A lost wake-up of a paused worker would hold this join for 600 s.
  worker.join();
  EXPECT_TRUE(slept == 600000 || slept == 1000) << slept;
}

TEST(AutoResetEvent, ReleasesOneWaitAndKeepsASetMadeBeforeIt) {
  TAutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  // Reset takes a pending signal away and tells whether there was one, so the second call gives
  // false.
  EXPECT_TRUE(event.Reset());
  EXPECT_FALSE(event.Reset());
  EXPECT_FALSE(event.WaitFor(1));

  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.WaitFor(60000));
  setter.join();
}

}  // namespace
}  // namespace halvorn
