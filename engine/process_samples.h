// The process counts a battle at full speed publishes for a reader on another
// thread (the window's process picture): a ring of the latest samples, each a
// round, a cycle of it and one count per warrior. There is one writer, which
// never waits for a reader; a reader skips a slot the writer has taken over
// (a sequence number per slot tells it so).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/battle_loop.h"

namespace halvorn {

struct TProcessSample {
  // Rounds count up over the simulator's life, across battles and pairings.
  std::int64_t mRound = 0;
  std::int32_t mCycle = 0;
  std::int32_t mWarriorCount = 0;
};

class TProcessSampleRing {
 public:
  // A duel's samples come every look of the full-speed loop, others every few
  // hundred cycles: the ring holds a long round whole, and what a reader refreshing
  // a few dozen times a second missed of the round before.
  static constexpr std::uint64_t Capacity = 1024;

  TProcessSampleRing()
      : mSlots(std::make_unique<TSlot[]>(Capacity)),
        mCounts(std::make_unique<std::atomic<std::int32_t>[]>(Capacity * MaxBattleWarriorCount)) {}

  // The writer: a sample of ParaRound at ParaCycle, ParaCountOf(W) the processes
  // of battle warrior W, ParaWarriorCount of them (at most MaxBattleWarriorCount).
  template <class TCountOf>
  void Publish(std::int64_t ParaRound, std::int32_t ParaCycle, int ParaWarriorCount, const TCountOf& ParaCountOf) {
    const std::uint64_t number = mPublished.load(std::memory_order_relaxed);
    TSlot& slot = mSlots[number % Capacity];
    slot.mSequence.store(2 * number + 1, std::memory_order_relaxed);
    // Release stores of the contents (plain stores on x86), not a fence, which the
    // thread sanitizer cannot follow: a reader that sees any of them sees the odd
    // sequence number before them too.
    const int count = ParaWarriorCount < MaxBattleWarriorCount ? ParaWarriorCount : MaxBattleWarriorCount;
    slot.mRound.store(ParaRound, std::memory_order_release);
    slot.mCycle.store(ParaCycle, std::memory_order_release);
    slot.mWarriorCount.store(count, std::memory_order_release);
    std::atomic<std::int32_t>* counts = &mCounts[(number % Capacity) * MaxBattleWarriorCount];
    for (int w = 0; w < count; ++w) counts[w].store(static_cast<std::int32_t>(ParaCountOf(w)), std::memory_order_release);
    slot.mSequence.store(2 * number + 2, std::memory_order_release);
    mPublished.store(number + 1, std::memory_order_release);
  }

  // Samples published so far: the number the next one gets.
  std::uint64_t Published() const { return mPublished.load(std::memory_order_acquire); }

  // Sample ParaNumber into ParaSample and its counts into ParaCounts (room for
  // MaxBattleWarriorCount); false when the ring no longer holds it, or not yet.
  bool Read(std::uint64_t ParaNumber, TProcessSample& ParaSample, std::int32_t* ParaCounts) const {
    const TSlot& slot = mSlots[ParaNumber % Capacity];
    const std::uint64_t written = 2 * ParaNumber + 2;
    if (slot.mSequence.load(std::memory_order_acquire) != written) return false;
    // Acquire loads: the check of the sequence number below cannot move before them.
    ParaSample.mRound = slot.mRound.load(std::memory_order_acquire);
    ParaSample.mCycle = slot.mCycle.load(std::memory_order_acquire);
    const int count = slot.mWarriorCount.load(std::memory_order_acquire);
    ParaSample.mWarriorCount = count >= 0 && count <= MaxBattleWarriorCount ? count : 0;
    const std::atomic<std::int32_t>* counts = &mCounts[(ParaNumber % Capacity) * MaxBattleWarriorCount];
    for (int w = 0; w < ParaSample.mWarriorCount; ++w) ParaCounts[w] = counts[w].load(std::memory_order_acquire);
    return slot.mSequence.load(std::memory_order_relaxed) == written;
  }

 private:
  struct TSlot {
    // 2 N + 1 while sample N is written, 2 N + 2 once it is whole.
    std::atomic<std::uint64_t> mSequence{0};
    std::atomic<std::int64_t> mRound{0};
    std::atomic<std::int32_t> mCycle{0};
    std::atomic<std::int32_t> mWarriorCount{0};
  };

  std::unique_ptr<TSlot[]> mSlots;
  std::unique_ptr<std::atomic<std::int32_t>[]> mCounts;
  std::atomic<std::uint64_t> mPublished{0};
};

}  // namespace halvorn
