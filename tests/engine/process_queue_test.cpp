#include "engine/process_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace halvorn {
namespace {

TEST(ProcessQueue, WrapsAroundTheRing) {
  TSimulatorProcessQueue q;
  q.SetMaxProcesses(3);
  q.EnQueue(10);
  q.EnQueue(11);
  q.EnQueue(12);
  std::int16_t a = 0;
  ASSERT_TRUE(q.DeQueue(a));
  EXPECT_EQ(a, 10);
  q.EnQueue(13);
  EXPECT_EQ(q.mQueue[0], 13);
  EXPECT_EQ(q.mTail, 1);
  for (std::int16_t expected : {11, 12, 13}) {
    EXPECT_EQ(q.GetHead(), expected);
    ASSERT_TRUE(q.DeQueue(a));
    EXPECT_EQ(a, expected);
  }
}

TEST(ProcessQueue, FullQueueDropsSilently) {
  TSimulatorProcessQueue q;
  q.SetMaxProcesses(2);
  q.EnQueue(1);
  q.EnQueue(2);
  q.EnQueue(3);
  EXPECT_EQ(q.Processes(), 2);
  std::int16_t a = 0;
  q.DeQueue(a);
  q.DeQueue(a);
  EXPECT_EQ(a, 2);
  EXPECT_FALSE(q.DeQueue(a));
}

TEST(ProcessQueue, EmptyAndUnsizedQueues) {
  TSimulatorProcessQueue q;
  q.EnQueue(5);
  EXPECT_EQ(q.Processes(), 0);
  std::int16_t a = 77;
  EXPECT_FALSE(q.DeQueue(a));
  EXPECT_EQ(a, 77);
  EXPECT_EQ(q.GetHead(), -1);
}

TEST(ProcessQueue, ResetKeepsTheCapacity) {
  TSimulatorProcessQueue q;
  q.SetMaxProcesses(4);
  for (int i = 0; i < 3; ++i) q.EnQueue(static_cast<std::int16_t>(i + 1));
  q.Reset();
  EXPECT_EQ(q.Processes(), 0);
  EXPECT_EQ(q.MaxProcesses(), 4);
  for (int i = 0; i < 5; ++i) q.EnQueue(static_cast<std::int16_t>(i));
  EXPECT_EQ(q.Processes(), 4);
  EXPECT_EQ(q.At(3), 3);
}

// Resident memory of this process, from the kernel's page count.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A limit of 10^8 processes (200 MB of slots) and many rounds that use a few of them:
// neither sizing nor the reset of each round may go through the unused slots.
TEST(ProcessQueue, ALargeLimitTouchesOnlyTheSlotsInUse) {
  const long before = ResidentBytes();
  {
    TSimulatorProcessQueue q;
    q.SetMaxProcesses(100'000'000);
    for (int round = 0; round < 20; ++round) {
      q.Reset();
      for (int i = 0; i < 1000; ++i) q.EnQueue(static_cast<std::int16_t>(i));
      std::int16_t a = 0;
      ASSERT_TRUE(q.DeQueue(a));
      EXPECT_EQ(a, 0);
    }
    EXPECT_LT(ResidentBytes() - before, 64L << 20);
    // A copy holds the queued addresses in their places.
    const TSimulatorProcessQueue copy = q;
    EXPECT_EQ(copy.Processes(), 999);
    EXPECT_EQ(copy.At(0), 1);
    EXPECT_EQ(copy.At(998), 999);
  }
}

}  // namespace
}  // namespace halvorn

namespace halvorn {
namespace {

// The pointer cursor used by full-speed runs must behave exactly like the queue:
// the same order, wrap, silent drop when full, and nothing at capacity 0.
TEST(ProcessQueueCursor, MatchesTheQueue) {
  for (int capacity : {0, 1, 3, 8}) {
    TSimulatorProcessQueue reference, viewed;
    reference.SetMaxProcesses(capacity);
    viewed.SetMaxProcesses(capacity);
    TProcessQueueCursor cursor(viewed);
    std::int16_t next = 100;
    for (int step = 0; step < 40; ++step) {
      // A fixed pattern of two enqueues and one dequeue, with some extra dequeues.
      const bool take = step % 3 == 2 || step % 7 == 6;
      if (take) {
        std::int16_t a = -1, b = -1;
        const bool gotA = reference.DeQueue(a);
        const bool gotB = cursor.DeQueue(b);
        ASSERT_EQ(gotA, gotB) << "capacity " << capacity << " step " << step;
        EXPECT_EQ(a, b);
      } else {
        reference.EnQueue(next);
        cursor.EnQueue(next);
        ++next;
      }
      ASSERT_EQ(reference.Processes(), cursor.Processes()) << "capacity " << capacity << " step " << step;
    }
    cursor.WriteBack(viewed);
    EXPECT_EQ(viewed.mHead, reference.mHead);
    EXPECT_EQ(viewed.mTail, reference.mTail);
    EXPECT_EQ(viewed.Processes(), reference.Processes());
    for (int i = 0; i < reference.Processes(); ++i) EXPECT_EQ(viewed.At(i), reference.At(i));
  }
}

// The ring used by headless rounds must behave exactly like the queue: it takes the
// queue's processes, keeps their order, drops silently at the queue's limit (also
// when the limit is below the ring's power-of-two capacity), holds nothing at limit
// 0, puts a process back in place of one just taken, and gives back what is left
// in order.
TEST(ProcessRing, MatchesTheQueue) {
  for (int capacity : {0, 1, 3, 5, 8}) {
    TSimulatorProcessQueue reference, viewed;
    reference.SetMaxProcesses(capacity);
    viewed.SetMaxProcesses(capacity);
    // Processes queued before the ring takes over, the queue's head moved on.
    for (std::int16_t a : {7, 8, 9}) {
      reference.EnQueue(a);
      viewed.EnQueue(a);
    }
    std::int16_t dropped;
    if (reference.DeQueue(dropped)) viewed.DeQueue(dropped);
    std::vector<std::int16_t> storage(TProcessRing::CapacityFor(capacity));
    TProcessRing ring(viewed, storage.data());
    std::int16_t next = 100;
    for (int step = 0; step < 40; ++step) {
      // A fixed pattern of two enqueues and one dequeue, with some extra dequeues.
      const bool take = step % 3 == 2 || step % 7 == 6;
      if (take) {
        std::int16_t a = -1;
        const bool gotA = reference.DeQueue(a);
        ASSERT_EQ(gotA, ring.Processes() > 0) << "capacity " << capacity << " step " << step;
        if (gotA) {
          EXPECT_EQ(a, ring.TakeHead());
          // Every other take puts a process back at once, as a step does.
          if (step % 2 == 0) {
            reference.EnQueue(static_cast<std::int16_t>(a + 1000));
            ring.PutBack(a + 1000);
          }
        }
      } else {
        reference.EnQueue(next);
        ring.EnQueue(next);
        ++next;
      }
      ASSERT_EQ(reference.Processes(), ring.Processes()) << "capacity " << capacity << " step " << step;
    }
    ring.GiveBack(viewed);
    ASSERT_EQ(viewed.Processes(), reference.Processes());
    for (int i = 0; i < reference.Processes(); ++i) EXPECT_EQ(viewed.At(i), reference.At(i));
  }
}

}  // namespace
}  // namespace halvorn
