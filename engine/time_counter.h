// The clock of a speed throttle: a tick count and its ticks per second, taken
// from a monotonic high-resolution clock, a millisecond count, or a simulated
// counter that tests advance by hand.
#pragma once

#include <cstdint>

namespace halvorn {

enum TTimeCounterMode : std::uint8_t {
  tcm_high_accuracy = 0,
  tcm_low_cpu_usage = 1,
  tcm_simulation = 2
};

class TTimeCounter {
 public:
  TTimeCounter();

  TTimeCounterMode Mode() const { return mMode; }
  void SetMode(TTimeCounterMode ParaValue);

  std::int64_t Tick() const { return GetTick(); }
  std::int64_t GetTick() const;
  // Stored only in the simulated mode; ignored otherwise.
  void SetTick(std::int64_t ParaValue);

  std::int64_t Frequency() const { return GetFrequency(); }
  std::int64_t GetFrequency() const;
  void SetFrequency(std::int64_t ParaValue);

 private:
  TTimeCounterMode mMode = tcm_high_accuracy;
  std::int64_t mSimulatedCounter = 0;
  std::int64_t mSimulatedFrequency = 0;
};

}  // namespace halvorn
