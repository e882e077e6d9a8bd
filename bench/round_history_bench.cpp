// Going back within a round of 80,000 cycles on a core of 8,000, held by the manual
// row as the window holds it: the memory the round's history takes by its end, and
// how long each kind of step back takes from there (the worst of the iterations is
// the counter "worst_ms"; "worst_cpu_ms" the work in it, without the waits for a
// processor on a busy machine). Two warriors that split up to the process limit and never
// write make the largest states and the longest search for a cell's last write (none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <memory>

#include "engine/round_history.h"
#include "engine/simulator.h"
#include "visual/core_visualizer.h"

namespace halvorn {
namespace {

constexpr int CoreSize = 8000;
constexpr int Cycles = 80000;
constexpr int WaitMilliseconds = 600000;
constexpr TRoundMoment LastCycle = MakeRoundMoment(Cycles, 0);

Tinstruction Cell(unsigned ParaCode, unsigned ParaModifier, unsigned ParaModeA, std::int16_t ParaA,
                  unsigned ParaModeB, std::int16_t ParaB) {
  Tinstruction cell{};
  cell.xSet(ParaCode, ParaModifier, ParaModeA, ParaA, ParaModeB, ParaB);
  return cell;
}

// A round held at its last cycle's gate, its history kept all the way.
struct TLongRound {
  explicit TLongRound(bool ParaImps) {
    mSettings.SetCoreSize(CoreSize);
    mSettings.SetMaxCycles(Cycles);
    mSettings.SetMaxRounds(1);
    mSettings.SetBattleType(sbt_duel);
    mSimulator = std::make_unique<TSimulator>(mSettings);
    mRecord.SetCoreSize(CoreSize);
    mRecord.SetWarriorCount(2);
    mSimulator->SetCoreVisualizer(&mRecord);
    mSimulator->SetHistoryEnabled(true);
    mSimulator->CycleThrottle().SetEnabled(false);
    TSpeedThrottle& actions = mSimulator->ActionThrottle();
    actions.SetSpeed(0);
    actions.SetMaximumExtractionQuantity(1e9);
    actions.SetEnabled(true);
    // MOV.I $0, $1 (imps, writing every cell ten times over) or SPL.B $0, $0.
    const Tinstruction code = ParaImps ? Cell(op_mov, mod_i, am_direct, 0, am_direct, 1)
                                       : Cell(op_spl, mod_b, am_direct, 0, am_direct, 0);
    for (int w = 0; w < 2; ++w) {
      TSimulatorWarrior& warrior = mSimulator->Battle().AddWarrior(mSettings);
      warrior.SetSize(1);
      warrior.Instruction()[0] = code;
    }
    mSimulator->SetRandomSeed(7);
    const std::int64_t holds = mSimulator->Holds();
    mSimulator->Start();
    if (!mSimulator->WaitForHold(holds, WaitMilliseconds)) std::abort();
    const auto start = std::chrono::steady_clock::now();
    if (!Seek(rsk_to, LastCycle)) std::abort();
    mFillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ~TLongRound() {
    mSimulator->Stop();
    mSimulator->WaitForDone();
  }
  bool Seek(TRoundSeekKind ParaKind, TRoundMoment ParaMoment = NoRoundMoment, int ParaGateKind = -1,
            int ParaCell = -1) {
    TRoundSeek seek;
    seek.mKind = ParaKind;
    seek.mMoment = ParaMoment;
    seek.mGateKind = ParaGateKind;
    seek.mCell = ParaCell;
    return mSimulator->Seek(seek, WaitMilliseconds);
  }

  TsimulatorSettings mSettings;
  TSimulatorCoreVisualizer mRecord;
  std::unique_ptr<TSimulator> mSimulator;
  double mFillSeconds = 0;
};

void BM_HistoryOfALongRound(benchmark::State& ParaState) {
  const bool imps = ParaState.range(0) != 0;
  for (auto _ : ParaState) {
    TLongRound round(imps);
    round.mSimulator->Lock();
    const TRoundHistory& history = round.mSimulator->History();
    ParaState.counters["history_MB"] = static_cast<double>(history.Bytes()) / (1 << 20);
    ParaState.counters["states"] = history.Count();
    ParaState.counters["interval_cycles"] = history.Interval();
    round.mSimulator->UnLock();
    ParaState.counters["fill_s"] = round.mFillSeconds;
  }
}

// Each kind of step back from the last cycle's gate, and forwards there again untimed.
enum TBack { b_action, b_cycle, b_random, b_round_start, b_last_write_none };

void BM_StepBack(benchmark::State& ParaState) {
  const auto back = static_cast<TBack>(ParaState.range(0));
  static std::unique_ptr<TLongRound> round;
  if (!round) round = std::make_unique<TLongRound>(false);
  std::srand(3);
  double worst = 0;
  double worstCpu = 0;
  for (auto _ : ParaState) {
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    switch (back) {
      case b_action:
        done = round->Seek(rsk_back, NoRoundMoment, rgk_action);
        break;
      case b_cycle:
        done = round->Seek(rsk_to, MakeRoundMoment(Cycles - 1, 0));
        break;
      case b_random:
        done = round->Seek(rsk_to, MakeRoundMoment(1 + std::rand() % (Cycles - 1), 1 + std::rand() % 9));
        break;
      case b_round_start:
        done = round->Seek(rsk_to, RoundStartMoment);
        break;
      case b_last_write_none:
        // Nobody writes: the whole round is searched, stretch by stretch.
        done = !round->Seek(rsk_last_write, NoRoundMoment, -1, 100);
        break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The caller only waits: the process's time is the simulator thread's work, which
    // the wall time shows plus however long a busy machine kept the thread waiting.
    worstCpu = std::max(worstCpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    if (!done) ParaState.SkipWithError("the step back failed");
    worst = std::max(worst, seconds);
    ParaState.SetIterationTime(seconds);
    if (!round->Seek(rsk_to, LastCycle)) ParaState.SkipWithError("forwards again failed");
  }
  ParaState.counters["worst_ms"] = worst * 1000;
  ParaState.counters["worst_cpu_ms"] = worstCpu * 1000;
}

// The thread at full speed (every throttle disabled, the record attached), the
// history kept or not: a kept history costs nothing at full speed. A dwarf against
// an imp, rounds of up to 80,000 cycles.
void BM_FullSpeed(benchmark::State& ParaState) {
  TsimulatorSettings settings;
  settings.SetCoreSize(CoreSize);
  settings.SetMaxCycles(Cycles);
  settings.SetMaxRounds(20);
  settings.SetBattleType(sbt_duel);
  TSimulator simulator(settings);
  TSimulatorCoreVisualizer record;
  record.SetCoreSize(CoreSize);
  record.SetWarriorCount(2);
  simulator.SetCoreVisualizer(&record);
  simulator.SetHistoryEnabled(ParaState.range(0) != 0);
  simulator.CycleThrottle().SetEnabled(false);
  const Tinstruction dwarf[] = {Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3),
                                Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 2),
                                Cell(op_jmp, mod_b, am_direct, -2, am_direct, 0),
                                Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)};
  TSimulatorWarrior& first = simulator.Battle().AddWarrior(settings);
  first.SetSize(4);
  std::copy(std::begin(dwarf), std::end(dwarf), first.Instruction().begin());
  TSimulatorWarrior& second = simulator.Battle().AddWarrior(settings);
  second.SetSize(1);
  second.Instruction()[0] = Cell(op_mov, mod_i, am_direct, 0, am_direct, 1);
  std::int64_t instructions = 0;
  std::uint32_t seed = 1;
  for (auto _ : ParaState) {
    simulator.SetRandomSeed(seed++);
    simulator.Start();
    simulator.WaitForDone();
    instructions += simulator.ExecutedSteps();
  }
  ParaState.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FullSpeed)->Arg(0)->Arg(1)->ArgName("history")->Repetitions(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HistoryOfALongRound)->Arg(0)->Arg(1)->ArgName("imps")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepBack)
    ->Arg(b_action)
    ->Arg(b_cycle)
    ->Arg(b_random)
    ->Arg(b_round_start)
    ->Arg(b_last_write_none)
    ->ArgName("kind")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvorn

BENCHMARK_MAIN();
