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

// The same ring, worked through pointers: the simulator thread takes one over a
// warrior's queue for a run of full-speed cycles and writes it back when they end, so that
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

// A warrior's processes for the cycles of a headless round: the same order, limit and
// silent drop as its queue, in a ring of a power-of-two capacity with running head and
// tail counts, so that a step needs neither wrap tests nor a count of its own. It takes
// the queue's processes at the start of the cycles and gives them back at their end.
class TProcessRing {
 public:
  // The slots a ring for this limit needs.
  static std::size_t CapacityFor(int ParaMaxProcesses) {
    std::size_t capacity = 1;
    while (capacity < static_cast<std::size_t>(ParaMaxProcesses > 0 ? ParaMaxProcesses : 1)) capacity *= 2;
    return capacity;
  }

  // Storage holds CapacityFor(the queue's limit) slots.
  TProcessRing(const TSimulatorProcessQueue& ParaQueue, std::int16_t* ParaStorage)
      : mSlot(ParaStorage),
        mHead(0),
        mTail(static_cast<std::uint32_t>(ParaQueue.Processes())),
        mMask(static_cast<std::uint32_t>(CapacityFor(ParaQueue.MaxProcesses()) - 1)),
        mMaxProcesses(static_cast<std::uint32_t>(ParaQueue.MaxProcesses() > 0 ? ParaQueue.MaxProcesses() : 0)) {
    for (int i = 0; i < ParaQueue.Processes(); ++i) mSlot[i] = ParaQueue.At(i);
  }

  void GiveBack(TSimulatorProcessQueue& ParaQueue) const {
    ParaQueue.Reset();
    for (std::uint32_t i = mHead; i != mTail; ++i) ParaQueue.EnQueue(mSlot[i & mMask]);
  }

  int Processes() const { return static_cast<int>(mTail - mHead); }
  // The head process of a ring that holds one.
  int TakeHead() { return mSlot[mHead++ & mMask]; }
  void EnQueue(int ParaAddress) {
    if (mTail - mHead < mMaxProcesses) mSlot[mTail++ & mMask] = static_cast<std::int16_t>(ParaAddress);
  }
  // Queues a process right after TakeHead, when there is always room for one.
  void PutBack(int ParaAddress) { mSlot[mTail++ & mMask] = static_cast<std::int16_t>(ParaAddress); }

 private:
  std::int16_t* mSlot;
  std::uint32_t mHead;
  std::uint32_t mTail;
  std::uint32_t mMask;
  std::uint32_t mMaxProcesses;
};

}  // namespace halvorn
