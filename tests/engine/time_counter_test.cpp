/*
 * Checks the three clock modes of the time counter: two read real time and one returns values the
 * caller has stored. Simulated values are kept apart from the mode, so they survive a switch away
 * and back.
 */
#include "engine/time_counter.h"

#include <gtest/gtest.h>

namespace halvorn {
namespace {

TEST(TimeCounter, HighAccuracyIsMonotonicWithSubMillisecondResolution) {
  TTimeCounter counter;
  EXPECT_EQ(counter.Mode(), tcm_high_accuracy);
  EXPECT_GT(counter.Frequency(), 1000);
  const std::int64_t first = counter.Tick();
  // Two readings may fall on the same tick, so equality is allowed.
  EXPECT_GE(counter.Tick(), first);
}

TEST(TimeCounter, LowCpuUsageCountsMilliseconds) {
  TTimeCounter counter;
  counter.SetMode(tcm_low_cpu_usage);
  EXPECT_EQ(counter.Mode(), tcm_low_cpu_usage);
  EXPECT_EQ(counter.Frequency(), 1000);
  const std::int64_t first = counter.Tick();
  EXPECT_GE(counter.Tick(), first);
}

TEST(TimeCounter, SimulatedValuesAreStoredOnlyInTheSimulatedMode) {
  TTimeCounter counter;
  counter.SetTick(55);
  counter.SetFrequency(66);
  counter.SetMode(tcm_simulation);
  EXPECT_EQ(counter.Tick(), 0);
  EXPECT_EQ(counter.Frequency(), 0);

  counter.SetTick(1234);
  counter.SetFrequency(1000);
  EXPECT_EQ(counter.Tick(), 1234);
  EXPECT_EQ(counter.Frequency(), 1000);

  counter.SetMode(tcm_high_accuracy);
  // Outside the simulated mode these 9s are dropped, and the earlier 1234 and 1000 come back
  // below.
  counter.SetTick(9);
  counter.SetFrequency(9);
  counter.SetMode(tcm_simulation);
  EXPECT_EQ(counter.Tick(), 1234);
  EXPECT_EQ(counter.Frequency(), 1000);
}

TEST(TimeCounter, AModeOutsideTheThreeReadsZero) {
  TTimeCounter counter;
  counter.SetMode(static_cast<TTimeCounterMode>(7));
  EXPECT_EQ(counter.Tick(), 0);
  EXPECT_EQ(counter.Frequency(), 0);
}

}  // namespace
}  // namespace halvorn
