// A warrior's processes: the core addresses they execute next, in a
// fixed-capacity ring. Allocation-free once sized.
#pragma once

#include <algorithm>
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
  // Makes the queue hold Count processes (0 .. the limit) in its first slots, which the
  // caller then writes, head first; returns those slots.
  std::int16_t* Refill(int Count) {
    mHead = 0;
    mTail = Count == mMaxProcesses ? 0 : Count;
    mProcesses = Count;
    return mQueue.get();
  }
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

// The processes of the two warriors of a headless duel round: two rings of one
// power-of-two capacity, interleaved in one storage. In a duel each warrior takes one
// process in every cycle, so the count of processes a warrior has taken, its head,
// is the count of cycles it has stepped in: the caller keeps that one count for both,
// and the rings keep only their tails. Order, limit and silent drop are the queue's.
class TDuelRings {
 public:
  // The slots the rings of two queues with these limits need.
  static std::size_t SlotsFor(int ParaFirstLimit, int ParaSecondLimit) {
    std::size_t capacity = 1;
    while (capacity < static_cast<std::size_t>(std::max({ParaFirstLimit, ParaSecondLimit, 1}))) capacity *= 2;
    return 2 * capacity;
  }

  // Storage holds SlotsFor(the queues' limits) slots; both heads start at 0.
  TDuelRings(const TSimulatorProcessQueue& ParaFirst, const TSimulatorProcessQueue& ParaSecond,
             std::int16_t* ParaStorage)
      : mSlot(ParaStorage),
        mMask(static_cast<std::uint32_t>(SlotsFor(ParaFirst.MaxProcesses(), ParaSecond.MaxProcesses()) / 2 - 1)),
        mTail{static_cast<std::uint32_t>(ParaFirst.Processes()), static_cast<std::uint32_t>(ParaSecond.Processes())},
        mLimit{Limit(ParaFirst), Limit(ParaSecond)} {
    for (int i = 0; i < ParaFirst.Processes(); ++i) mSlot[Slot<0>(static_cast<std::uint32_t>(i))] = ParaFirst.At(i);
    for (int i = 0; i < ParaSecond.Processes(); ++i) mSlot[Slot<1>(static_cast<std::uint32_t>(i))] = ParaSecond.At(i);
  }

  // Warrior W's side of the rings with its head, as a step queues into it.
  template <unsigned W>
  class TSide {
   public:
    TSide(TDuelRings& ParaRings, std::uint32_t ParaHead) : mRings(ParaRings), mHead(ParaHead) {}
    // The process the side's head count was just moved past. Read unsigned: core
    // addresses are never negative, and the compiler may rely on it.
    int Taken() const { return static_cast<std::uint16_t>(mRings.mSlot[Slot(mHead - 1)]); }
    int Processes() const { return static_cast<int>(mRings.mTail[W] - mHead); }
    bool HasProcesses() const { return mRings.mTail[W] != mHead; }
    // Queues a process right after a take, when there is always room for one.
    void PutBack(int ParaAddress) { mRings.mSlot[Slot(mRings.mTail[W]++)] = static_cast<std::int16_t>(ParaAddress); }
    void EnQueue(int ParaAddress) {
      if (mRings.mTail[W] - mHead < mRings.mLimit[W]) PutBack(ParaAddress);
    }
    // Ends the side: its processes go back into the queue, in order, from its first
    // slot on. The side never holds more than the queue's limit.
    void GiveBack(TSimulatorProcessQueue& ParaQueue) const {
      const std::uint32_t count = mRings.mTail[W] - mHead;
      std::int16_t* const queued = ParaQueue.Refill(static_cast<int>(count));
      for (std::uint32_t i = 0; i < count; ++i) queued[i] = mRings.mSlot[Slot(mHead + i)];
    }

   private:
    std::size_t Slot(std::uint32_t ParaCount) const { return mRings.template Slot<W>(ParaCount); }
    TDuelRings& mRings;
    std::uint32_t mHead;
  };

 private:
  static std::uint32_t Limit(const TSimulatorProcessQueue& ParaQueue) {
    return static_cast<std::uint32_t>(ParaQueue.MaxProcesses() > 0 ? ParaQueue.MaxProcesses() : 0);
  }
  template <unsigned W>
  std::size_t Slot(std::uint32_t ParaCount) const {
    return 2 * static_cast<std::size_t>(ParaCount & mMask) + W;
  }

  std::int16_t* mSlot;
  std::uint32_t mMask;
  std::uint32_t mTail[2];
  std::uint32_t mLimit[2];
};

}  // namespace halvorn
