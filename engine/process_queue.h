// A warrior's processes: the core addresses they execute next, in a
// fixed-capacity ring. Allocation-free once sized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace halvorn {

// The ring's slots are not cleared, neither when it is sized nor when it is reset:
// only slots between head and tail are ever read, and a limit of 10^8 processes
// must cost nothing where no process gets. Unused slots stay untouched memory.
class TSimulatorProcessQueue {
 public:
  TSimulatorProcessQueue() = default;
  // Copies the queued addresses only.
  TSimulatorProcessQueue(const TSimulatorProcessQueue& ParaOther) { *this = ParaOther; }
  TSimulatorProcessQueue& operator=(const TSimulatorProcessQueue& ParaOther) {
    if (this == &ParaOther) return *this;
    Allocate(ParaOther.mMaxProcesses);
    for (int i = 0; i < ParaOther.mProcesses; ++i) {
      const int index = (ParaOther.mHead + i) % ParaOther.mMaxProcesses;
      mQueue[static_cast<std::size_t>(index)] = ParaOther.mQueue[static_cast<std::size_t>(index)];
    }
    mHead = ParaOther.mHead;
    mTail = ParaOther.mTail;
    mProcesses = ParaOther.mProcesses;
    return *this;
  }

  int Processes() const { return mProcesses; }
  int MaxProcesses() const { return mMaxProcesses; }
  // Only used on an empty queue: head, tail and count stay as they are.
  void SetMaxProcesses(int ParaValue) {
    if (ParaValue != mMaxProcesses) Allocate(ParaValue);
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
  void Reset() { mHead = mTail = mProcesses = 0; }
  // The i-th queued address from the head, 0 <= i < Processes().
  std::int16_t At(int i) const {
    int index = mHead + i;
    if (index >= mMaxProcesses) index -= mMaxProcesses;
    return mQueue[static_cast<std::size_t>(index)];
  }

  // mMaxProcesses slots (none below 1).
  std::unique_ptr<std::int16_t[]> mQueue;
  std::int32_t mHead = 0;
  std::int32_t mTail = 0;
  std::int32_t mProcesses = 0;
  std::int32_t mMaxProcesses = 0;

 private:
  void Allocate(int ParaValue) {
    mQueue = ParaValue > 0 ? std::make_unique_for_overwrite<std::int16_t[]>(static_cast<std::size_t>(ParaValue))
                           : nullptr;
    mMaxProcesses = ParaValue;
  }
};

// The same ring, worked through pointers: the headless battle loop takes one over a
// warrior's queue for the cycles of a round and writes it back when they end, so that
// the head, the tail and the count live in registers instead of being reloaded for
// every step. Same order, same capacity, same silent drop; the queue itself must not
// be touched while a cursor holds it.
class TProcessQueueCursor {
 public:
  explicit TProcessQueueCursor(TSimulatorProcessQueue& ParaQueue)
      : mBegin(ParaQueue.mQueue.get()),
        mEnd(mBegin + (ParaQueue.mMaxProcesses > 0 ? ParaQueue.mMaxProcesses : 0)),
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
