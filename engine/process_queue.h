// A warrior's processes: the core addresses they execute next, in a
// fixed-capacity ring. Allocation-free once sized.
#pragma once

#include <cstdint>
#include <algorithm>
#include <vector>

namespace halvorn {

class TSimulatorProcessQueue {
 public:
  int Processes() const { return mProcesses; }
  int MaxProcesses() const { return mMaxProcesses; }
  // Only used on an empty queue: head, tail and count stay as they are.
  void SetMaxProcesses(int ParaValue) {
    mQueue.resize(static_cast<std::size_t>(ParaValue > 0 ? ParaValue : 0), 0);
    mMaxProcesses = ParaValue;
  }
  // A full queue drops the address without a report.
  void EnQueue(std::int16_t Address) {
    if (mProcesses + 1 > mMaxProcesses) return;
    mQueue[static_cast<std::size_t>(mTail)] = Address;
    if (++mTail >= mMaxProcesses) mTail -= mMaxProcesses;
    ++mProcesses;
  }
  bool DeQueue(std::int16_t& Address) {
    if (mProcesses <= 0) return false;
    Address = mQueue[static_cast<std::size_t>(mHead)];
    if (++mHead >= mMaxProcesses) mHead -= mMaxProcesses;
    --mProcesses;
    return true;
  }
  std::int16_t GetHead() const {
    return mProcesses <= 0 ? std::int16_t(-1) : mQueue[static_cast<std::size_t>(mHead)];
  }
  std::int16_t Head() const { return GetHead(); }
  void Reset() {
    std::fill(mQueue.begin(), mQueue.end(), std::int16_t(0));
    mHead = mTail = mProcesses = 0;
  }
  // The i-th queued address from the head, 0 <= i < Processes().
  std::int16_t At(int i) const {
    int index = mHead + i;
    if (index >= mMaxProcesses) index -= mMaxProcesses;
    return mQueue[static_cast<std::size_t>(index)];
  }

  std::vector<std::int16_t> mQueue;
  std::int32_t mHead = 0;
  std::int32_t mTail = 0;
  std::int32_t mProcesses = 0;
  std::int32_t mMaxProcesses = 0;
};

}  // namespace halvorn
