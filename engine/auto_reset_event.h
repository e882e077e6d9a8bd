// A signal that releases one wait and then clears itself. A set made while
// nobody waits is kept, so the next wait returns at once.
#pragma once

#include <condition_variable>
#include <mutex>

namespace halvorn {

class TAutoResetEvent {
 public:
  void Set();
  // Clears the signal; true when it was set (a pending wake-up was withdrawn).
  bool Reset();
  // Waits without limit and consumes the signal.
  void Wait();
  // Waits up to ParaMilliseconds (0: only looks); true when the signal was set and consumed.
  bool WaitFor(int ParaMilliseconds);

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mSignaled = false;
};

}  // namespace halvorn
