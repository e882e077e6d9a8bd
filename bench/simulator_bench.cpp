// Instructions per second of the two frames around the one executor, in the
// same run: the headless runner, and the simulator thread at full speed (every
// throttle disabled) with the core record and a sound sink attached, with and
// without a window-like reader that draws the core picture every 16 ms (with the
// longest it waited for the lock) and reads the process samples as the window's
// process picture does, and with breakpoints set; and,
// to show where the time goes, the thread without sink and without record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "engine/headless_battle.h"
#include "engine/simulator.h"
#include "visual/core_visualizer.h"

#if __has_include("sound/core_soundalizer.h")
#include "sound/core_soundalizer.h"
#define HALVORN_BENCH_SOUNDALIZER 1
#endif

namespace halvorn {
namespace {

Tinstruction Cell(unsigned ParaCode, unsigned ParaModifier, unsigned ParaModeA, std::int16_t ParaA,
                  unsigned ParaModeB, std::int16_t ParaB) {
  Tinstruction cell{};
  cell.xSet(ParaCode, ParaModifier, ParaModeA, ParaA, ParaModeB, ParaB);
  return cell;
}

// A dwarf, an imp and a P-space counter, three pairings of ten rounds each.
void FillRoster(TSimulatorBattle& ParaBattle, const TsimulatorSettings& ParaSettings) {
  const std::vector<TinstructionArray> warriors = {
      {Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3), Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 2),
       Cell(op_jmp, mod_b, am_direct, -2, am_immediate, 0), Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)},
      {Cell(op_mov, mod_i, am_direct, 0, am_direct, 1)},
      {Cell(op_add, mod_ab, am_immediate, 1, am_direct, 3), Cell(op_stp, mod_b, am_direct, 2, am_immediate, 5),
       Cell(op_jmp, mod_b, am_direct, -2, am_immediate, 0), Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)},
  };
  ParaBattle.Reset();
  for (const TinstructionArray& code : warriors) {
    TSimulatorWarrior& warrior = ParaBattle.AddWarrior(ParaSettings);
    warrior.SetSize(static_cast<int>(code.size()));
    warrior.Instruction() = code;
    warrior.SetInstructionStart(0);
  }
}

TsimulatorSettings BenchSettings() {
  TsimulatorSettings settings;
  settings.SetMaxRounds(10);
  settings.SetMaxCycles(80000);
  return settings;
}

#ifndef HALVORN_BENCH_SOUNDALIZER
// Stands in for the soundalizer: its own lock and a small ring per instruction.
class TSoundalizerLikeSink : public TCoreSoundSink {
 public:
  void Reset() override {
    std::lock_guard<std::mutex> lock(mMutex);
    mCount = 0;
  }
  void AddInstruction(const Tinstruction& ParaInstruction) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mRing[mIndex] = ParaInstruction;
    mIndex = (mIndex + 1) % 100;
    if (mCount < 100) ++mCount;
  }

 private:
  std::mutex mMutex;
  Tinstruction mRing[100] = {};
  int mIndex = 0;
  int mCount = 0;
};
#endif

void BM_HeadlessFrame(benchmark::State& state) {
  const TsimulatorSettings settings = BenchSettings();
  TSimulatorBattle battle;
  FillRoster(battle, settings);
  THeadlessBattle runner(settings, battle);
  std::int64_t instructions = 0;
  std::uint32_t seed = 1;
  for (auto _ : state) {
    runner.SetRandomSeed(seed++);
    runner.Run();
    instructions += runner.ExecutedSteps();
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// Breakpoints the thread checks at every step while a battle runs: a cell executed
// and one written by anyone, a process count, a cycle and a P-space cell, as a player
// watching for something sets them; a few hits a round, each continued at once.
std::vector<TBreakpoint> BenchBreakpoints() {
  return {{bpk_executed, 4000, -1}, {bpk_written, 2000, -1}, {bpk_processes, 7000, -1},
          {bpk_cycle, 79000, -1},  {bpk_pspace_written, 7, -1}};
}

// The same kinds for a warrior the battle does not have (but the P-space cell, which
// the P-space counter does not write): every step checked as above, none hit, so the
// checks' cost apart from the holds'.
std::vector<TBreakpoint> BenchBreakpointsNeverHit() {
  std::vector<TBreakpoint> breakpoints = BenchBreakpoints();
  for (TBreakpoint& breakpoint : breakpoints)
    if (breakpoint.mKind != bpk_pspace_written) breakpoint.mWarrior = 7;
  return breakpoints;
}

void SimulatorThread(benchmark::State& state, bool ParaRecord, bool ParaSound, bool ParaWindow,
                     bool ParaBreakpoints = false, bool ParaHits = true) {
  TsimulatorSettings settings = BenchSettings();
  TSimulator simulator(settings);
  for (TSpeedThrottle* throttle : {&simulator.ActionThrottle(), &simulator.WarriorThrottle(), &simulator.ProcessThrottle(),
                                   &simulator.CycleThrottle(), &simulator.RoundThrottle()})
    throttle->SetEnabled(false);
  TSimulatorCoreVisualizer visualizer;
  visualizer.SetCoreSize(settings.CoreSize());
  visualizer.SetDisplayWidth(visualizer.MinDisplayWidth());
  visualizer.SetDisplayHeight(visualizer.MinDisplayHeight());
  visualizer.SetWarriorCount(3);
  for (int i = 0; i < 3; ++i) visualizer.WarriorColor(i) = 0x00FF8000u >> (4 * i);
  visualizer.Reset();
#ifdef HALVORN_BENCH_SOUNDALIZER
  TSimulatorCoreSoundalizer sound;
  sound.SetCoreSize(settings.CoreSize());
#else
  TSoundalizerLikeSink sound;
#endif
  simulator.SetCoreVisualizer(ParaRecord ? &visualizer : nullptr);
  simulator.SetCoreSoundalizer(ParaSound ? &sound : nullptr);
  FillRoster(simulator.Battle(), settings);

  std::atomic<bool> stopWindow{false};
  std::thread window;
  // The longest the reader waited for the lock, and how often it got it.
  std::chrono::steady_clock::duration worstWait{};
  std::int64_t frames = 0;
  std::int64_t samples = 0;
  if (ParaWindow)
    window = std::thread([&] {
      std::uint64_t read = simulator.ProcessSamples().Published();
      std::vector<std::int32_t> counts(MaxBattleWarriorCount);
      while (!stopWindow.load()) {
        const auto asked = std::chrono::steady_clock::now();
        simulator.Lock();
        worstWait = std::max(worstWait, std::chrono::steady_clock::now() - asked);
        ++frames;
        visualizer.Draw();
        const TProcessSampleRing& ring = simulator.ProcessSamples();
        const std::uint64_t published = ring.Published();
        if (published - read > TProcessSampleRing::Capacity) read = published - TProcessSampleRing::Capacity;
        TProcessSample sample;
        for (; read < published; ++read) samples += ring.Read(read, sample, counts.data()) ? 1 : 0;
        simulator.UnLock();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    });

  if (ParaBreakpoints) simulator.SetBreakpoints(ParaHits ? BenchBreakpoints() : BenchBreakpointsNeverHit());
  std::int64_t instructions = 0;
  std::uint32_t seed = 1;
  for (auto _ : state) {
    simulator.SetRandomSeed(seed++);
    simulator.Start();
    if (ParaBreakpoints) {
      // The player who continues at once.
      while (!simulator.WaitForDone(1))
        if (simulator.BreakpointHeld()) simulator.ContinueFromBreakpoint();
    } else {
      simulator.WaitForDone();
    }
    instructions += simulator.ExecutedSteps();
  }
  if (ParaBreakpoints) state.counters["breakpoint hits"] = static_cast<double>(simulator.BreakpointHits());
  stopWindow.store(true);
  if (window.joinable()) window.join();
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  if (ParaWindow) {
    state.counters["reader frames"] = static_cast<double>(frames);
    state.counters["reader samples"] = static_cast<double>(samples);
    state.counters["reader worst wait us"] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(worstWait).count());
  }
}

// The figure that counts: record and sound attached.
void BM_SimulatorThread(benchmark::State& state) { SimulatorThread(state, true, true, false); }
void BM_SimulatorThreadWithWindow(benchmark::State& state) { SimulatorThread(state, true, true, true); }
// The same with breakpoints set: every step checked.
void BM_SimulatorThreadBreakpoints(benchmark::State& state) { SimulatorThread(state, true, true, false, true); }
void BM_SimulatorThreadBreakpointsNoHits(benchmark::State& state) {
  SimulatorThread(state, true, true, false, true, false);
}
// The parts of the overhead: the frame alone, and the frame with the record.
void BM_SimulatorThreadBare(benchmark::State& state) { SimulatorThread(state, false, false, false); }
void BM_SimulatorThreadRecordOnly(benchmark::State& state) { SimulatorThread(state, true, false, false); }

// Rates per second of CPU time of the whole process: the simulator thread does
// the work while the caller waits, and a shared, busy machine then skews the
// two frames alike rather than by when each happened to run.
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SimulatorThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SimulatorThreadWithWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SimulatorThreadBreakpoints)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SimulatorThreadBreakpointsNoHits)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SimulatorThreadBare)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SimulatorThreadRecordOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// A second headless benchmark, whose rate is averaged with the first's. Run one after
// the other (one repetition, no interleaving), the two lie before and after the thread's
// runs, which the machine's drift within a run then weighs fairly; in the default random
// order it is just more headless runs.
BENCHMARK(BM_HeadlessFrame)->Name("BM_HeadlessFrame/again")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Prints the table as usual, then the simulator thread's rates as fractions of the
// headless frame's from the same run. With repetitions (the default, see main) the
// rates are the medians over them.
class TFractionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& ParaRuns) override {
    ConsoleReporter::ReportRuns(ParaRuns);
    for (const Run& run : ParaRuns) {
      const auto counter = run.counters.find("instructions/s");
      if (counter == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") mMedians[name] = counter->second.value;
      } else {
        mRates[name].push_back(counter->second.value);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Each benchmark's median, or the mean of its runs where there is no median.
    std::map<std::string, double> rates = mMedians;
    for (const auto& [name, runs] : mRates)
      if (!rates.contains(name) && !runs.empty())
        rates[name] = std::accumulate(runs.begin(), runs.end(), 0.0) / static_cast<double>(runs.size());
    std::vector<double> headlessRates;
    for (const auto& [name, rate] : rates)
      if (name.starts_with("BM_HeadlessFrame")) headlessRates.push_back(rate);
    if (headlessRates.empty()) return;
    const double headless =
        std::accumulate(headlessRates.begin(), headlessRates.end(), 0.0) / static_cast<double>(headlessRates.size());
    if (headless <= 0) return;
    std::printf("\nAs a fraction of the headless frame (%.1f M instructions/s%s", headless / 1e6,
                mMedians.empty() ? "" : ", medians of the repetitions");
    if (headlessRates.size() > 1)
      std::printf(", the mean of its two benchmarks' %.1f and %.1f", headlessRates.front() / 1e6,
                  headlessRates.back() / 1e6);
    std::printf("):\n");
    for (const auto& [name, rate] : rates)
      if (name.starts_with("BM_SimulatorThread")) std::printf("  %-48s %.2f\n", name.c_str(), rate / headless);
  }

 private:
  std::map<std::string, std::vector<double>> mRates;
  std::map<std::string, double> mMedians;
};

// Keeps every thread of the run on the processor it started on. The headless frame
// runs on the calling thread and the simulator on its own: left to the scheduler, they
// may land on two processors of different speed (on a shared virtual machine one of
// two was seen a fifth slower for minutes), and the fraction then measures the pair
// of processors rather than the two frames.
void PinToThisProcessor() {
#ifdef __linux__
  if (std::getenv("HALVORN_BENCH_UNPINNED") != nullptr) return;
  const int processor = sched_getcpu();
  if (processor < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  if (sched_setaffinity(0, sizeof set, &set) == 0) std::printf("Pinned to processor %d.\n", processor);
#endif
}

// The processor's clock, roughly: a chain of dependent additions, which a processor
// runs at one a cycle. On a shared virtual machine it changes for minutes at a time,
// and the fractions change with it: the headless frame then loses less of its rate
// than the simulator thread does.
double ClockGigahertz() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  constexpr std::int64_t additions = 50'000'000;
  std::uint64_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < additions; ++i) asm volatile("add $1, %0" : "+r"(sum));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  return static_cast<double>(additions) / seconds.count() / 1e9;
#else
  return 0;
#endif
}

}  // namespace
}  // namespace halvorn

int main(int argc, char** argv) {
  // Unless told otherwise, fifteen short repetitions of each benchmark in random
  // order, and their medians: the machine's speed drifts within a run, and one
  // repetition of each, one after the other, weighs the frames by when each happened
  // to run.
  std::vector<char*> args(argv, argv + argc);
  const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char* ParaArg) {
    return std::string_view(ParaArg).starts_with("--benchmark_repetitions");
  });
  static char repetitions[] = "--benchmark_repetitions=15";
  static char minimumTime[] = "--benchmark_min_time=0.2";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  // Flags given later win, so that a given --benchmark_min_time holds.
  if (!repetitionsGiven) args.insert(args.begin() + 1, {repetitions, minimumTime, interleaving, aggregatesOnly});
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  halvorn::PinToThisProcessor();
  const double clockBefore = halvorn::ClockGigahertz();
  halvorn::TFractionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double clockAfter = halvorn::ClockGigahertz();
  if (clockBefore > 0)
    std::printf("Processor clock, roughly: %.1f GHz before the run, %.1f GHz after.\n", clockBefore, clockAfter);
  benchmark::Shutdown();
  return 0;
}
