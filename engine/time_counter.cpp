#include "engine/time_counter.h"

#include <chrono>

namespace halvorn {

namespace {

using THighAccuracyClock = std::chrono::steady_clock;

constexpr std::int64_t HighAccuracyFrequency =
    THighAccuracyClock::period::den / THighAccuracyClock::period::num;

}  // namespace

TTimeCounter::TTimeCounter() { SetMode(tcm_high_accuracy); }

void TTimeCounter::SetMode(TTimeCounterMode ParaValue) {
  // The steady clock can always be read, so every mode is taken as given.
  mMode = ParaValue;
}

std::int64_t TTimeCounter::GetTick() const {
  switch (mMode) {
    case tcm_high_accuracy:
      return static_cast<std::int64_t>(THighAccuracyClock::now().time_since_epoch().count());
    case tcm_low_cpu_usage:
      // A full 64-bit millisecond count: it never wraps, unlike a 32-bit tick count.
      return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           THighAccuracyClock::now().time_since_epoch())
                                           .count());
    case tcm_simulation:
      return mSimulatedCounter;
  }
  return 0;
}

std::int64_t TTimeCounter::GetFrequency() const {
  switch (mMode) {
    case tcm_high_accuracy:
      return HighAccuracyFrequency;
    case tcm_low_cpu_usage:
      return 1000;
    case tcm_simulation:
      return mSimulatedFrequency;
  }
  return 0;
}

void TTimeCounter::SetTick(std::int64_t ParaValue) {
  if (mMode == tcm_simulation) mSimulatedCounter = ParaValue;
}

void TTimeCounter::SetFrequency(std::int64_t ParaValue) {
  if (mMode == tcm_simulation) mSimulatedFrequency = ParaValue;
}

}  // namespace halvorn
