// Speed of the headless warrior step: executed instructions per second over a busy
// mix of small warriors in an 8000 core, and proof that stepping allocates nothing.
#include "engine/executor.h"
#include "engine/process_queue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};

void* CountedAllocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace halvorn {
namespace {

constexpr int CoreSize = 8000;
constexpr int PSpaceSize = CoreSize / 16;
constexpr int MaxCycles = 80000;

struct TWarriorCode {
  const char* mName;
  std::vector<Tinstruction> mCode;
  int mStart;
};

Tinstruction Ins(unsigned code, unsigned modifier, unsigned modeA, int a, unsigned modeB, int b) {
  Tinstruction i{};
  i.xSet(code, modifier, modeA, WarpAround(a, CoreSize), modeB, WarpAround(b, CoreSize));
  return i;
}

constexpr unsigned I_ = am_immediate;
constexpr unsigned D_ = am_direct;

std::vector<TWarriorCode> Warriors() {
  return {
      {"imp", {Ins(op_mov, mod_i, D_, 0, D_, 1)}, 0},
      {"dwarf",
       {Ins(op_add, mod_ab, I_, 4, D_, 3), Ins(op_mov, mod_i, D_, 2, am_b_indirect, 2),
        Ins(op_jmp, mod_b, D_, -2, D_, 0), Ins(op_dat, mod_f, I_, 0, I_, 0)},
       0},
      // A replicating paper: copies itself with a counter and splits to each copy.
      {"paper",
       {Ins(op_dat, mod_f, I_, 0, I_, 0), Ins(op_mov, mod_ab, I_, 12, D_, -1),
        Ins(op_mov, mod_i, am_b_indirect, -2, am_b_predecrement, 5),
        Ins(op_djn, mod_b, D_, -1, D_, -3), Ins(op_spl, mod_b, am_b_indirect, 3, I_, 0),
        Ins(op_add, mod_ab, I_, 653, D_, 2), Ins(op_jmz, mod_b, D_, -5, D_, -6),
        Ins(op_dat, mod_f, I_, 0, I_, 833)},
       1},
      // Compares two cells 12 apart, steps 25 at a time (never onto its own code),
      // bombs what differs.
      {"scanner",
       {Ins(op_add, mod_f, D_, 5, D_, 1), Ins(op_sne, mod_i, D_, 110, D_, 122),
        Ins(op_jmp, mod_b, D_, -2, D_, 0), Ins(op_mov, mod_i, D_, 3, am_b_indirect, -2),
        Ins(op_jmp, mod_b, D_, -4, D_, 0), Ins(op_dat, mod_f, I_, 25, I_, 25),
        Ins(op_dat, mod_f, I_, 0, I_, 0)},
       0},
  };
}

struct TArena {
  explicit TArena(std::vector<TWarriorCode> ParaWarriors)
      : mWarriors(std::move(ParaWarriors)),
        mCore(CoreSize, EmptyCell),
        mQueues(mWarriors.size()),
        mPSpaces(mWarriors.size(), std::vector<std::int16_t>(PSpaceSize, 0)) {
    for (TSimulatorProcessQueue& q : mQueues) q.SetMaxProcesses(CoreSize);
  }

  // Loads every warrior in its own stretch of the core, at an offset inside it that
  // changes from round to round, so rounds are different battles.
  void StartRound(int ParaRound) {
    std::fill(mCore.begin(), mCore.end(), EmptyCell);
    const int spacing = CoreSize / static_cast<int>(mWarriors.size());
    for (std::size_t w = 0; w < mWarriors.size(); ++w) {
      const unsigned mixed = (static_cast<unsigned>(ParaRound) * 2654435761u) ^ (static_cast<unsigned>(w) * 40503u);
      const int base = static_cast<int>(w) * spacing + static_cast<int>(mixed % static_cast<unsigned>(spacing - 100));
      const TWarriorCode& code = mWarriors[w];
      for (std::size_t i = 0; i < code.mCode.size(); ++i)
        mCore[static_cast<std::size_t>((base + static_cast<int>(i)) % CoreSize)] = code.mCode[i];
      mQueues[w].Reset();
      mQueues[w].EnQueue(static_cast<std::int16_t>((base + code.mStart) % CoreSize));
    }
  }

  // Cycles until one warrior (or none) is left, or the cycle limit; returns the
  // number of executed instructions.
  long RunRound() {
    THeadlessFrame frame;
    long executed = 0;
    const int needed = mWarriors.size() > 1 ? 2 : 1;
    for (int cycle = 0; cycle < MaxCycles; ++cycle) {
      int alive = 0;
      for (std::size_t w = 0; w < mQueues.size(); ++w) {
        if (mQueues[w].Processes() == 0) continue;
        ExecuteStep(frame, mCore.data(), CoreSize, mQueues[w], mPSpaces[w].data(), PSpaceSize);
        ++executed;
        if (mQueues[w].Processes() > 0) ++alive;
      }
      if (alive < needed) break;
    }
    return executed;
  }

  std::vector<TWarriorCode> mWarriors;
  std::vector<Tinstruction> mCore;
  std::vector<TSimulatorProcessQueue> mQueues;
  std::vector<std::vector<std::int16_t>> mPSpaces;
};

void Run(benchmark::State& state, std::vector<TWarriorCode> warriors) {
  TArena arena(std::move(warriors));
  long executed = 0;
  long allocations = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    arena.StartRound(round++);
    state.ResumeTiming();
    const long before = gAllocations.load(std::memory_order_relaxed);
    executed += arena.RunRound();
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.SetItemsProcessed(executed);
  state.counters["allocations_per_iteration"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["instructions_per_round"] =
      benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kAvgIterations);
}

// All four: once the imp has run through the others they mostly execute MOV.I.
void BM_ExecutorBusyMix(benchmark::State& state) { Run(state, Warriors()); }
BENCHMARK(BM_ExecutorBusyMix)->Unit(benchmark::kMillisecond);

// Without the imp every kind of step stays in play: copies, splits, loops, compares.
void BM_ExecutorMixWithoutImp(benchmark::State& state) {
  std::vector<TWarriorCode> all = Warriors();
  Run(state, {all[1], all[2], all[3]});
}
BENCHMARK(BM_ExecutorMixWithoutImp)->Unit(benchmark::kMillisecond);

void BM_ExecutorSingleWarrior(benchmark::State& state) {
  std::vector<TWarriorCode> all = Warriors();
  const auto index = static_cast<std::size_t>(state.range(0));
  state.SetLabel(all[index].mName);
  Run(state, {all[index]});
}
BENCHMARK(BM_ExecutorSingleWarrior)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvorn

BENCHMARK_MAIN();
