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

// The same ring, worked through pointers: the headless battle loop takes one over a
// warrior's queue for the cycles of a round and writes it back when they end, so that
// the head, the tail and the count live in registers instead of being reloaded for
// every step. Same order, same capacity, same silent drop; the queue itself must not
// be touched while a cursor holds it.
class TProcessQueueCursor {
 public:
  explicit TProcessQueueCursor(TSimulatorProcessQueue& ParaQueue)
      : mBegin(ParaQueue.mQueue.data()),
        mEnd(mBegin + ParaQueue.mQueue.size()),
        mHead(mBegin + ParaQueue.mHead),
        mTail(mBegin + ParaQueue.mTail),
        mProcesses(ParaQueue.mProcesses),
        mMaxProcesses(ParaQueue.mMaxProcesses) {}

  void WriteBack(TSimulatorProcessQueue& ParaQueue) const {
    ParaQueue.mHead = static_cast<std::int32_t>(mHead - mBegin);
    ParaQueue.mTail = static_cast<std::int32_t>(mTail - mBegin);
    ParaQueue.mProcesses = mProcesses;
  }

  int Processes() const { return mProcesses; }
  void EnQueue(std::int16_t Address) {
    if (mProcesses >= mMaxProcesses) return;
    *mTail = Address;
    if (++mTail == mEnd) mTail = mBegin;
    ++mProcesses;
  }
  bool DeQueue(std::int16_t& Address) {
    if (mProcesses <= 0) return false;
    Address = *mHead;
    if (++mHead == mEnd) mHead = mBegin;
    --mProcesses;
    return true;
  }

 private:
  std::int16_t* mBegin;
  std::int16_t* mEnd;
  std::int16_t* mHead;
  std::int16_t* mTail;
  std::int32_t mProcesses;
  std::int32_t mMaxProcesses;
};

}  // namespace halvorn
