// A token bucket that limits how many units of work per second a worker may
// do, with pause, continue and manual quantities. The simulator paces its
// loops with five of them; the main window configures them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/auto_reset_event.h"
#include "engine/time_counter.h"

namespace halvorn {

class TSpeedThrottle {
 public:
  TSpeedThrottle();
  TSpeedThrottle(const TSpeedThrottle&) = delete;
  TSpeedThrottle& operator=(const TSpeedThrottle&) = delete;

  TTimeCounterMode TimeCounterMode() const { return GetTimeCounterMode(); }
  TTimeCounterMode GetTimeCounterMode() const;
  void SetTimeCounterMode(TTimeCounterMode ParaValue);
  // Drive the simulated clock (only effective in tcm_simulation); for tests and tools.
  void SetSimulatedTick(std::int64_t ParaValue);
  void SetSimulatedFrequency(std::int64_t ParaValue);

  double Speed() const { return GetSpeed(); }
  double GetSpeed() const;
  void SetSpeed(double ParaValue);
  double MaximumExtractionQuantity() const { return GetMaximumExtractionQuantity(); }
  double GetMaximumExtractionQuantity() const;
  void SetMaximumExtractionQuantity(double ParaValue);
  double MaximumWaitingTime() const { return GetMaximumWaitingTime(); }
  double GetMaximumWaitingTime() const;
  void SetMaximumWaitingTime(double ParaValue);
  bool Enabled() const { return GetEnabled(); }
  // The same without the lock, for a worker's look before a run of units.
  bool EnabledNow() const { return mEnabled.load(std::memory_order_acquire); }
  bool GetEnabled() const;
  void SetEnabled(bool ParaValue);
  bool Paused() const { return GetPaused(); }
  bool GetPaused() const;
  void SetPaused(bool ParaValue);
  double Quantity() const { return GetQuantity(); }
  double GetQuantity() const;
  void SetQuantity(double ParaValue);

  double QuantityAvailable() { return GetQuantityAvailable(); }
  // A disabled throttle is asked before every unit of work: it answers from
  // two atomic reads, without the lock or the clock.
  double GetQuantityAvailable() {
    if (!mEnabled.load(std::memory_order_acquire))
      return mMaximumExtractionQuantity.load(std::memory_order_relaxed);
    return QuantityAvailableLocked();
  }
  double WaitingTimeAvailable(double ParaQuantity);
  int SleepIfWaitingTimeAvailable(double ParaQuantity);
  void QuantityUsed(double ParaValue) {
    if (mEnabled.load(std::memory_order_acquire)) QuantityUsedLocked(ParaValue);
  }
  // Empties the bucket and restarts the clock. A disabled throttle skips it:
  // enabling does the same, and the loops reset a throttle every cycle. At speed
  // 0 a manual grant stays in the bucket.
  void Reset() {
    if (mEnabled.load(std::memory_order_acquire)) ResetLocked();
  }

  // The gate before one unit of work: waits while less than one whole unit is
  // available. False when ParaStop was found set while waiting.
  bool PassGate(const std::atomic<bool>& ParaStop);
  // Ends a current sleep early (the next one, if nobody sleeps), so that a
  // worker looks again at once, e.g. at a stop flag.
  void WakeUp() { mContinueSignal.Set(); }

 private:
  double QuantityAvailableLocked();
  void QuantityUsedLocked(double ParaValue);
  void ResetLocked();
  void Recalculate();
  void Refill();

  mutable std::mutex mCriticalSection;
  TTimeCounter mTimeCounter;
  std::int64_t mFrequency = 0;
  double mSpeed = 0;
  // Written under the lock; read without it by the cheap path of a disabled throttle.
  std::atomic<bool> mEnabled{false};
  bool mPaused = false;
  TAutoResetEvent mContinueSignal;
  std::int64_t mTick1 = 0;
  std::int64_t mTick2 = 0;
  std::atomic<double> mMaximumExtractionQuantity{0};
  double mQuantityPerTime = 0;
  double mTimePerQuantity = 0;
  double mMaximumWaitingTime = 0;
  double mBucket = 0;
  double mMaximumBucketSize = 0;
};

}  // namespace halvorn
