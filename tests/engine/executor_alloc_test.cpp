// The headless step allocates nothing. This program counts every global allocation
// and steps a core full of arbitrary instructions, so every opcode, modifier and
// mode is executed many times.
#include "engine/executor.h"
#include "engine/process_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};

// Out of line, so that the compiler cannot pair a replaced new with a free it
// inlines into the caller and warn about a mismatch that is none.
[[gnu::noinline]] void* CountedAllocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace halvorn {
namespace {

// Sized out of line: GCC 12 at -O3 sees a fresh vector's resize to a constant length
// and warns about a copy that never happens.
[[gnu::noinline]] void SizeQueue(TSimulatorProcessQueue& ParaQueue, int ParaCapacity) {
  ParaQueue.SetMaxProcesses(ParaCapacity);
}

TEST(ExecutorAllocation, TheCounterSeesAllocations) {
  const long before = gAllocations.load();
  void* volatile p = ::operator new(16);
  ::operator delete(p);
  EXPECT_EQ(gAllocations.load() - before, 1);
}

TEST(ExecutorAllocation, HeadlessStepsAllocateNothing) {
  const int N = 8000;
  std::mt19937 random(42);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<Tinstruction> core(static_cast<std::size_t>(N));
  for (Tinstruction& cell : core) {
    // Opcode and modifier over the whole five bits, undefined numbers included.
    cell.xSet(static_cast<unsigned>(pick(32)), static_cast<unsigned>(pick(32)),
              static_cast<unsigned>(pick(8)), static_cast<std::int16_t>(pick(N)),
              static_cast<unsigned>(pick(8)), static_cast<std::int16_t>(pick(N)));
  }
  std::vector<std::int16_t> pSpace(static_cast<std::size_t>(N / 16), 0);
  TSimulatorProcessQueue queue;
  SizeQueue(queue, N);
  THeadlessFrame frame;

  long executed = 0;
  const long before = gAllocations.load();
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 64; ++i) queue.EnQueue(static_cast<std::int16_t>(pick(N)));
    for (int step = 0; step < 20000 && queue.Processes() > 0; ++step) {
      ExecuteStep(frame, core.data(), N, queue, pSpace.data(), N / 16);
      ++executed;
    }
  }
  EXPECT_EQ(gAllocations.load() - before, 0);
  EXPECT_GT(executed, 100000);
}

}  // namespace
}  // namespace halvorn
