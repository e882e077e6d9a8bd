/*
 * Keeps the signal in a flag under a mutex; the condition variable only wakes a waiter to look at
 * it. Several sets before a wait therefore release just one.
 */
#include "engine/auto_reset_event.h"

#include <chrono>

namespace halvorn {

void TAutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mSignaled = true;
  }
  mCondition.notify_one();
}

bool TAutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mMutex);
  const bool was = mSignaled;
  mSignaled = false;
  return was;
}

void TAutoResetEvent::Wait() {
  std::unique_lock<std::mutex> lock(mMutex);
  mCondition.wait(lock, [this] { return mSignaled; });
  mSignaled = false;
}

bool TAutoResetEvent::WaitFor(int ParaMilliseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  // Zero or a negative time skips the sleep and only tests the flag.
  if (ParaMilliseconds > 0)
    mCondition.wait_for(lock, std::chrono::milliseconds(ParaMilliseconds),
                        [this] { return mSignaled; });
  if (!mSignaled) return false;
  mSignaled = false;
  return true;
}

}  // namespace halvorn
