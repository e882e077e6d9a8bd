#include "engine/process_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <type_traits>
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

// The rings of a headless duel round must behave exactly like the two queues: they
// take the queues' processes, keep their order, drop silently at each queue's limit
// (also when a limit is below the rings' shared power-of-two capacity), put a
// process back in place of one just taken, and give back what is left in order,
// whichever side's queue empties first.
TEST(DuelRings, MatchTheQueues) {
  const struct {
    int mLimit[2];
  } cases[] = {{{1, 8}}, {{3, 5}}, {{5, 3}}, {{8, 8}}, {{2, 1}}, {{6, 6}}};
  for (const auto& c : cases) {
    TSimulatorProcessQueue reference[2], viewed[2];
    for (int w = 0; w < 2; ++w) {
      reference[w].SetMaxProcesses(c.mLimit[w]);
      viewed[w].SetMaxProcesses(c.mLimit[w]);
      // Processes queued before the rings take over, the queue's head moved on.
      for (std::int16_t a : {7, 8, 9}) {
        reference[w].EnQueue(a);
        viewed[w].EnQueue(a);
      }
      std::int16_t dropped;
      if (reference[w].Processes() > 1 && reference[w].DeQueue(dropped)) viewed[w].DeQueue(dropped);
    }
    std::vector<std::int16_t> storage(TDuelRings::SlotsFor(c.mLimit[0], c.mLimit[1]));
    TDuelRings rings(viewed[0], viewed[1], storage.data());
    std::int16_t next = 100;
    // One side's step in the cycle after Cycle others: take, then as many follow-ons
    // as the pattern says (splits first, more ends later); whether processes are left.
    const auto step = [&]<unsigned W>(std::integral_constant<unsigned, W>, std::uint32_t ParaCycle) {
      TDuelRings::TSide<W> side(rings, ParaCycle + 1);
      std::int16_t expected = -1;
      EXPECT_TRUE(reference[W].DeQueue(expected));
      EXPECT_EQ(side.Taken(), expected) << "limits " << c.mLimit[0] << "," << c.mLimit[1] << " cycle " << ParaCycle;
      const std::uint32_t k = ParaCycle + W;
      const int followOns = ParaCycle < 12 ? (k % 2 == 0 ? 2 : 1) : (k % 3 == 0 ? 0 : 1);
      if (followOns >= 1) {
        side.PutBack(next);
        reference[W].EnQueue(next++);
      }
      if (followOns == 2) {
        side.EnQueue(next);
        reference[W].EnQueue(next++);
      }
      EXPECT_EQ(side.Processes(), reference[W].Processes()) << "limits " << c.mLimit[0] << "," << c.mLimit[1]
                                                            << " cycle " << ParaCycle;
      return side.HasProcesses();
    };
    std::uint32_t cycle = 0;
    int emptied = -1;
    for (; cycle < 60; ++cycle) {
      if (!step(std::integral_constant<unsigned, 0>{}, cycle)) {
        emptied = 0;
        break;
      }
      if (!step(std::integral_constant<unsigned, 1>{}, cycle)) {
        emptied = 1;
        break;
      }
    }
    EXPECT_NE(emptied, -1) << "the pattern should empty a side";
    TDuelRings::TSide<0>(rings, cycle + (emptied >= 0 ? 1 : 0)).GiveBack(viewed[0]);
    TDuelRings::TSide<1>(rings, cycle + (emptied == 1 ? 1 : 0)).GiveBack(viewed[1]);
    for (int w = 0; w < 2; ++w) {
      ASSERT_EQ(viewed[w].Processes(), reference[w].Processes());
      for (int i = 0; i < reference[w].Processes(); ++i) EXPECT_EQ(viewed[w].At(i), reference[w].At(i));
    }
  }
}

// A queue given back full, or short of its limit, goes on as a queue: after a take,
// what is queued next lands behind what was given back.
TEST(DuelRings, GivenBackQueuesGoOn) {
  for (int limit : {3, 5, 6}) {
    TSimulatorProcessQueue queues[2];
    for (TSimulatorProcessQueue& queue : queues) {
      queue.SetMaxProcesses(limit);
      queue.EnQueue(1);
    }
    std::vector<std::int16_t> storage(TDuelRings::SlotsFor(limit, limit));
    TDuelRings rings(queues[0], queues[1], storage.data());
    // Four cycles in which every process splits: 5 processes, or the limit.
    std::int16_t next = 10;
    for (std::uint32_t cycle = 1; cycle <= 4; ++cycle) {
      TDuelRings::TSide<0> first(rings, cycle);
      first.PutBack(next++);
      first.EnQueue(next++);
      TDuelRings::TSide<1> second(rings, cycle);
      second.PutBack(next++);
      second.EnQueue(next++);
    }
    TDuelRings::TSide<0>(rings, 4).GiveBack(queues[0]);
    ASSERT_EQ(queues[0].Processes(), std::min(limit, 5)) << "limit " << limit;
    std::vector<std::int16_t> expected;
    for (int i = 1; i < queues[0].Processes(); ++i) expected.push_back(queues[0].At(i));
    expected.push_back(99);
    std::int16_t address;
    ASSERT_TRUE(queues[0].DeQueue(address));
    queues[0].EnQueue(99);
    for (std::int16_t want : expected) {
      ASSERT_TRUE(queues[0].DeQueue(address)) << "limit " << limit;
      EXPECT_EQ(address, want) << "limit " << limit;
    }
    EXPECT_FALSE(queues[0].DeQueue(address)) << "limit " << limit;
  }
}

}  // namespace
}  // namespace halvorn
