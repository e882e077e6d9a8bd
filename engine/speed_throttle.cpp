/*
 * Limits how many units a loop may run per second. A bucket gains units with the time passed, the
 * loop asks how many are available, reports those it used, and sleeps when it is short. One mutex
 * guards the state, and the public methods take it before they call Recalculate or Refill, which
 * expect it held. Changes that could end a sleep early also set mContinueSignal, after the mutex
 * is released, so that the woken thread does not run straight into it.
 */
#include "engine/speed_throttle.h"

#include <climits>
#include <cmath>

namespace halvorn {

using TLock = std::lock_guard<std::mutex>;

TSpeedThrottle::TSpeedThrottle() {
  mFrequency = mTimeCounter.GetFrequency();
  mTick1 = mTick2 = mTimeCounter.GetTick();
}

TTimeCounterMode TSpeedThrottle::GetTimeCounterMode() const {
  TLock lock(mCriticalSection);
  return mTimeCounter.Mode();
}

void TSpeedThrottle::SetTimeCounterMode(TTimeCounterMode ParaValue) {
  TLock lock(mCriticalSection);
  mTimeCounter.SetMode(ParaValue);
  mFrequency = mTimeCounter.GetFrequency();
  // Ticks of two clocks cannot be subtracted from each other, so the tick marks start again on the
  // new one. A disabled throttle gets this when it is next enabled.
  if (mEnabled.load(std::memory_order_relaxed)) Recalculate();
}

void TSpeedThrottle::SetSimulatedTick(std::int64_t ParaValue) {
  TLock lock(mCriticalSection);
  mTimeCounter.SetTick(ParaValue);
}

void TSpeedThrottle::SetSimulatedFrequency(std::int64_t ParaValue) {
  TLock lock(mCriticalSection);
  mTimeCounter.SetFrequency(ParaValue);
  mFrequency = mTimeCounter.GetFrequency();
}

double TSpeedThrottle::GetSpeed() const {
  TLock lock(mCriticalSection);
  return mSpeed;
}

void TSpeedThrottle::SetSpeed(double ParaValue) {
  {
    TLock lock(mCriticalSection);
    // Setting the same speed again must not empty the bucket, which Recalculate would do.
    if (ParaValue == mSpeed) return;
    mSpeed = ParaValue;
    if (mEnabled.load(std::memory_order_relaxed)) Recalculate();
  }
  mContinueSignal.Set();
}

double TSpeedThrottle::GetMaximumExtractionQuantity() const {
  TLock lock(mCriticalSection);
  return mMaximumExtractionQuantity.load(std::memory_order_relaxed);
}

void TSpeedThrottle::SetMaximumExtractionQuantity(double ParaValue) {
  TLock lock(mCriticalSection);
  mMaximumExtractionQuantity.store(ParaValue, std::memory_order_relaxed);
  // The bucket's size depends on this limit, so it is worked out again, and the bucket starts
  // empty.
  if (mEnabled.load(std::memory_order_relaxed)) Recalculate();
}

double TSpeedThrottle::GetMaximumWaitingTime() const {
  TLock lock(mCriticalSection);
  return mMaximumWaitingTime;
}

void TSpeedThrottle::SetMaximumWaitingTime(double ParaValue) {
  {
    TLock lock(mCriticalSection);
    mMaximumWaitingTime = ParaValue;
  }
  // Ends a sleep that was begun under the old limit.
  mContinueSignal.Set();
}

bool TSpeedThrottle::GetEnabled() const {
  TLock lock(mCriticalSection);
  return mEnabled.load(std::memory_order_relaxed);
}

void TSpeedThrottle::SetEnabled(bool ParaValue) {
  TLock lock(mCriticalSection);
  // Only a real switch from off to on starts afresh; enabling twice keeps the bucket. The flag is
  // stored last, with release order, so that it is not published before the state it stands for.
  if (ParaValue && !mEnabled.load(std::memory_order_relaxed)) Recalculate();
  mEnabled.store(ParaValue, std::memory_order_release);
}

bool TSpeedThrottle::GetPaused() const {
  TLock lock(mCriticalSection);
  return mPaused;
}

void TSpeedThrottle::SetPaused(bool ParaValue) {
  bool signal = false;
  {
    TLock lock(mCriticalSection);
    if (ParaValue && !mPaused) {
      mBucket = 0;
      mPaused = true;
    } else if (!ParaValue && mPaused) {
      // The paused time must not count as credit.
      mTick1 = mTick2 = mTimeCounter.GetTick();
      mPaused = false;
      signal = true;
    }
  }
  if (signal) mContinueSignal.Set();
}

double TSpeedThrottle::GetQuantity() const {
  TLock lock(mCriticalSection);
  return mBucket;
}

void TSpeedThrottle::SetQuantity(double ParaValue) {
  {
    TLock lock(mCriticalSection);
    if (!mEnabled.load(std::memory_order_relaxed) || mPaused) return;
    // A grant replaces the bucket's content, it does not add to it, and is capped like earned
    // units.
    mBucket = ParaValue > mMaximumBucketSize ? mMaximumBucketSize : ParaValue;
  }
  mContinueSignal.Set();
}

double TSpeedThrottle::QuantityAvailableLocked() {
  TLock lock(mCriticalSection);
  if (!mEnabled.load(std::memory_order_relaxed))
    return mMaximumExtractionQuantity.load(std::memory_order_relaxed);
  if (mPaused) return 0;
  Refill();
  return mBucket;
}

double TSpeedThrottle::WaitingTimeAvailable(double ParaQuantity) {
  TLock lock(mCriticalSection);
  if (!mEnabled.load(std::memory_order_relaxed)) return 0;
  if (mPaused) return mMaximumWaitingTime;
  // No wait is offered for more than one extraction may take.
  if (ParaQuantity > mMaximumExtractionQuantity.load(std::memory_order_relaxed)) return 0;
  Refill();
  const double deficit = ParaQuantity - mBucket;
  if (deficit <= 0) return 0;
  if (mSpeed > 0) {
    // At speed 50 with 0.5 units in the bucket, a request for 1 lacks 0.5, and 0.5 * 0.02 gives
    // 0.01 seconds.
    const double time = deficit * mTimePerQuantity;
    return time > mMaximumWaitingTime ? mMaximumWaitingTime : time;
  }
  // At speed 0 time earns nothing, so the wait is the longest allowed; a grant or a new speed
  // signals and cuts it short.
  return mMaximumWaitingTime;
}

int TSpeedThrottle::SleepIfWaitingTimeAvailable(double ParaQuantity) {
  // Rounded up, since a wait of 0.2 ms cut to 0 would make the caller spin. The mutex is free
  // again before the sleep, so other threads can change the settings meanwhile.
  const double milliseconds = std::ceil(WaitingTimeAvailable(ParaQuantity) * 1000.0);
  // An absurd waiting-time limit must not overflow the count.
  const int ms = milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX
                 : milliseconds > 0                          ? static_cast<int>(milliseconds)
                                                             : 0;
  if (ms > 0) mContinueSignal.WaitFor(ms);
  return ms;
}

void TSpeedThrottle::QuantityUsedLocked(double ParaValue) {
  TLock lock(mCriticalSection);
  if (!mEnabled.load(std::memory_order_relaxed)) return;
  mBucket -= ParaValue;
  // Overuse is not carried as debt: 5 units used from a bucket of 3 leave 0.
  if (mBucket < 0) mBucket = 0;
}

void TSpeedThrottle::ResetLocked() {
  TLock lock(mCriticalSection);
  // At speed 0 the bucket holds only what was granted by hand: units the loop's
  // reset took away would be lost to the player (a grant of seven warrior steps
  // would end with the cycle).
  if (mSpeed > 0) mBucket = 0;
  // Time before the reset earns no units.
  mTick1 = mTick2 = mTimeCounter.GetTick();
}

bool TSpeedThrottle::PassGate(const std::atomic<bool>& ParaStop) {
  // The cast drops fractions, so 0.9 units keep the gate shut until a whole one is there. The stop
  // flag is looked at only while the gate is shut, once before each sleep.
  while (static_cast<std::int64_t>(GetQuantityAvailable()) == 0) {
    if (ParaStop.load(std::memory_order_relaxed)) return false;
    SleepIfWaitingTimeAvailable(1);
  }
  return true;
}

void TSpeedThrottle::Recalculate() {
  mBucket = 0;
  mQuantityPerTime = mSpeed;
  // At speed 0 the old value stays; WaitingTimeAvailable does not read it then.
  if (mSpeed > 0) mTimePerQuantity = 1 / mSpeed;
  const double extraction = mMaximumExtractionQuantity.load(std::memory_order_relaxed);
  // Holds one second's worth of units, or one full extraction if that is more: speed 50 with a
  // limit of 10 gives 50.
  mMaximumBucketSize = mSpeed > extraction ? mSpeed : extraction;
  mTick1 = mTick2 = mTimeCounter.GetTick();
}

void TSpeedThrottle::Refill() {
  mTick2 = mTimeCounter.GetTick();
  // A clock without a frequency (a simulated one not yet set up) credits nothing.
  const double seconds = mFrequency > 0 ? static_cast<double>(mTick2 - mTick1) /
                                              static_cast<double>(mFrequency)
                                        : 0.0;
  // Moves the mark up so that no stretch of time is credited twice.
  mTick1 = mTick2;
  mBucket += seconds * mQuantityPerTime;
  // After a long idle stretch the loop may catch up by one bucket at most. Below that cap, 20 ms
  // at speed 50 add 1 unit.
  if (mBucket > mMaximumBucketSize) mBucket = mMaximumBucketSize;
}

}  // namespace halvorn
