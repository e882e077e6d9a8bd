// halvorn-battle: runs Core War battles from the command line.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/batch_command.h"
#include "cli/battle_runner.h"
#include "cli/optimize_command.h"
#include "cli/options.h"
#include "cli/pmars_command.h"
#include "cli/report.h"
#include "cli/result_output.h"
#include "cli/trace.h"
#include "cli/warrior_loader.h"

using namespace halvorn;
using namespace halvorn::cli;

namespace {

int Run(int argc, char** argv) {
  if (CalledAsPmars(argc, argv)) {
    // The arguments handed on start after the program name, and after the switch too when --pmars
    // comes first: with "--pmars a.red b.red" they begin at a.red.
    const int first = argc >= 2 && std::strcmp(argv[1], "--pmars") == 0 ? 2 : 1;
    return RunPmarsCommand(std::vector<std::string>(argv + first, argv + argc));
  }
  BattleOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::cerr << "halvorn-battle: " << error << "\n\n" << UsageText();
    return 2;
  }
  if (options.help) {
    // Help that cannot be written is a failure like any other output.
    std::cout << UsageText() << std::flush;
    if (!std::cout) {
      std::cerr << "halvorn-battle: cannot write the help text\n";
      return 2;
    }
    return 0;
  }
  // The order of these branches counts. Optimize is asked first, and a merge looks into its first
  // file to learn which of the two merges applies, so it needs at least one file here. What passes
  // all four is a plain run, played below.
  if (options.optimize) return RunOptimizeCommand(options);
  if (options.merge && IsOptimizeResultFile(options.files.front())) return RunOptimizeMerge(options);
  if (options.merge) return RunMergeCommand(options);
  if (options.Batch()) return RunBatchCommand(options);

  TBattlePlan plan;
  TsimulatorSettings& settings = plan.mSettings;
  settings.SetCoreSize(options.coreSize);
  settings.SetPSpaceSize(options.PSpaceSize());
  settings.SetMaxWarriorSize(options.maxLength);
  settings.SetMaxProcesses(options.processes);
  settings.SetMaxCycles(options.cycles);
  settings.SetMaxRounds(options.rounds);
  settings.SetMinDistance(options.MinDistance());
  settings.SetBattleType(options.duel ? sbt_duel : sbt_multi);
  settings.SetScoringType(options.scoring);
  plan.mParallelExecution = options.parallel;
  plan.mRotateFirst = options.rotateFirst;
  // Without a given seed the clock supplies one. It is printed above the table or handed to the
  // JSON report, so that the same battles can be played again.
  const bool seedGiven = options.seed.has_value();
  plan.mSeed = seedGiven ? *options.seed
                         : static_cast<std::uint64_t>(
                               std::chrono::system_clock::now().time_since_epoch().count());
  plan.mFixedPosition = options.fixedPosition;
  plan.mPositions = options.positions;
  plan.mRecordRounds = options.json && options.perRound;
  plan.mExplain = options.explain;
  // hardware_concurrency may return 0 when the number is not known; one thread is used then.
  const unsigned cores = std::thread::hardware_concurrency();
  plan.mThreads = options.threads > 0 ? options.threads : static_cast<int>(cores > 0 ? cores : 1);

  const int perBattle = options.duel ? 2 : static_cast<int>(options.files.size());
  AssemblerSettings assemblerSettings = AssemblerSettingsFor(settings, perBattle);
  assemblerSettings.mIcws88 = options.icws88;
  std::vector<TBattleWarrior> warriors;
  bool failed = false;
  // A file that fails to load does not end the loop, so one run shows the messages for every bad
  // file before it gives up.
  for (const std::string& file : options.files) {
    TBattleWarrior warrior;
    std::string messages;
    const bool loaded = LoadWarrior(file, assemblerSettings, options.coreSize, warrior, messages);
    std::cerr << messages;
    if (!loaded) failed = true;
    warriors.push_back(std::move(warrior));
  }
  if (failed) return 2;

  const std::string refusal = CheckPlan(plan, warriors);
  if (!refusal.empty()) {
    std::cerr << "halvorn-battle: " << refusal << "\n";
    return 2;
  }

  // The range is parsed before the battles although it is used only after them: a mistyped one
  // ends the run at once instead of after all the rounds.
  TTraceRange traceRange;
  traceRange.mRound = options.traceRound.value_or(1);
  if (options.traceCycles && !ParseCycleRange(*options.traceCycles, traceRange)) {
    std::cerr << "halvorn-battle: --trace-cycles: expected A..B with 1 <= A <= B: " << *options.traceCycles << "\n";
    return 2;
  }

  const TBattleResult result = RunBattles(plan, warriors);
  // The report is put together in memory first, so nothing of it is written before it is complete.
  std::ostringstream out;
  if (options.json) {
    PrintJson(out, options, plan.mSeed, warriors, result);
  } else {
    if (!seedGiven) out << "Seed: " << plan.mSeed << "\n";
    PrintTable(out, warriors, result);
  }
  if (!WriteResults(out.str(), options.output)) return 2;
  // The results are already out at this point, so a status of 2 from here on does not mean that
  // they are missing.
  if (options.traceFile) {
    // The traced round is played again, as the battle played it, with every step written.
    errno = 0;
    std::ofstream trace(*options.traceFile, std::ios::binary | std::ios::trunc);
    if (!trace || !WriteTrace(plan, warriors, traceRange, trace)) {
      // errno was cleared before the open, so a value found here stems from the trace and not from
      // earlier work; EIO stands in when the stream failed without setting one.
      std::cerr << "halvorn-battle: cannot write the trace to '" << *options.traceFile
                << "': " << std::strerror(errno != 0 ? errno : EIO) << "\n";
      return 2;
    }
  }
  return 0;
}

}  // namespace

// Whatever escapes (no memory left, a system call that throws) ends in a message and
// the status of a run that could not be done, never in an abort.
int main(int argc, char** argv) {
  // bad_alloc derives from std::exception, so its handler has to stay first or it would never be
  // reached.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "halvorn-battle: out of memory\n";
  } catch (const std::exception& error) {
    std::cerr << "halvorn-battle: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "halvorn-battle: an unexpected error\n";
  }
  return 2;
}
