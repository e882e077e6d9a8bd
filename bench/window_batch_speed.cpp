// The benchmark window's speed beside halvorn-battle's on the same work: one warrior
// of the list against every warrior of a folder, with the same rounds, seed, battle
// settings and thread count.
//
// The window's side is the dialog a player opens, shown (offscreen by default) and
// started with its Start button; it is timed from the click to its Finished signal,
// so loading the folder, the worker threads, the progress updates and filling the
// table and chart all count. The runner's side is the halvorn-battle process, timed
// from its start to its exit: that is what a player compares the window with, and
// it too loads the folder and writes its results. A third side, the batch core called
// in this process without the window, tells the window's own cost from what this
// program's build and process make of the same engine code. The sides take turns in
// every pass (which goes first rotates), so that a busy machine disturbs all alike;
// each pass checks that all played the same pairings to the same results.
//
// Usage: window_batch_speed SET_DIR WARRIOR [--rounds N] [--threads N] [--passes N]
//                           [--seed N] [--battle PATH_OF_HALVORN_BATTLE]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "assembler/battle_settings.h"
#include "cli/batch.h"
#include "cli/batch_command.h"
#include "cli/batch_report.h"
#include "cli/warrior_loader.h"
#include "ui/benchmark/benchmark_dialog.h"

extern char** environ;

namespace halvorn {
namespace {

struct TOptions {
  std::string mSet;
  std::string mWarrior;
  int mRounds = 500;
  int mThreads = 2;
  int mPasses = 5;
  std::uint64_t mSeed = 1;
  std::string mBattle;
};

// Wall and processor seconds of one side of a pass, and what it played.
struct TRun {
  double mWall = 0;
  double mProcessor = 0;
  double mWindowThread = 0;  // of mProcessor, what the window's own thread used
  std::vector<cli::TBatchPairing> mPairings;
};

double Seconds(const timeval& ParaTime) {
  return static_cast<double>(ParaTime.tv_sec) + static_cast<double>(ParaTime.tv_usec) / 1e6;
}

double ProcessorSeconds(int ParaWho) {
  rusage usage{};
  getrusage(ParaWho, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the window makes of the battle settings for a batch.
cli::TBatchSettings BatchSettings(int ParaRounds, std::uint64_t ParaSeed) {
  const TBattleSettings settings;
  cli::TBatchSettings batch;
  batch.mRounds = ParaRounds;
  batch.mCoreSize = settings.mCoreSize;
  batch.mCycles = settings.mMaxCycles;
  batch.mProcesses = settings.mMaxProcesses;
  batch.mMaxLength = settings.mMaxWarriorSize;
  batch.mMinDistance = settings.mMinDistance;
  batch.mPSpaceSize = settings.mPSpaceSize;
  batch.mSeed = ParaSeed;
  return batch;
}

[[noreturn]] void Fail(const std::string& ParaMessage) {
  std::fprintf(stderr, "window_batch_speed: %s\n", ParaMessage.c_str());
  std::exit(2);
}

// The window's run, as a click on Start runs it.
TRun RunWindow(const TOptions& ParaOptions, const TBenchmarkDialog::TListWarrior& ParaWarrior, int ParaRounds) {
  TBattleSettings settings;
  settings.mMaxRounds = ParaRounds;
  TBenchmarkDialog dialog({ParaWarrior}, settings);
  dialog.SetChallengers({0});
  dialog.SetOpponentFolder(QString::fromStdString(ParaOptions.mSet));
  dialog.SetRounds(ParaRounds);
  dialog.SetThreads(ParaOptions.mThreads);
  dialog.SetSeed(ParaOptions.mSeed);
  dialog.show();
  QApplication::processEvents();

  TRun run;
  QEventLoop loop;
  double end = 0;
  QObject::connect(&dialog, &TBenchmarkDialog::Finished, &loop, [&] {
    end = WallSeconds();
    loop.quit();
  });
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("ButtonStart"));
  const double processor = ProcessorSeconds(RUSAGE_SELF);
  const double windowThread = ProcessorSeconds(RUSAGE_THREAD);
  const double begin = WallSeconds();
  start->click();
  if (!dialog.Running()) Fail("the window did not start: check the folder and the warrior");
  loop.exec();
  run.mWall = end - begin;
  run.mProcessor = ProcessorSeconds(RUSAGE_SELF) - processor;
  run.mWindowThread = ProcessorSeconds(RUSAGE_THREAD) - windowThread;
  run.mPairings = dialog.Result().mPairings;
  return run;
}

// halvorn-battle's run of the same work, as a process.
TRun RunRunner(const TOptions& ParaOptions, int ParaRounds) {
  const TBattleSettings settings;
  QTemporaryFile output;
  if (!output.open()) Fail("cannot make a temporary file");
  const std::vector<std::string> args = {ParaOptions.mBattle,
                                         "-r", std::to_string(ParaRounds),
                                         "-s", std::to_string(settings.mCoreSize),
                                         "-c", std::to_string(settings.mMaxCycles),
                                         "-p", std::to_string(settings.mMaxProcesses),
                                         "-l", std::to_string(settings.mMaxWarriorSize),
                                         "-d", std::to_string(settings.mMinDistance),
                                         "-S", std::to_string(settings.mPSpaceSize),
                                         "--seed", std::to_string(ParaOptions.mSeed),
                                         "-j", std::to_string(ParaOptions.mThreads),
                                         "--json",
                                         "--benchmark", ParaOptions.mSet,
                                         ParaOptions.mWarrior};
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(output.handle()), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  TRun run;
  const double processor = ProcessorSeconds(RUSAGE_CHILDREN);
  const double begin = WallSeconds();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail("cannot run " + ParaOptions.mBattle + ": " + std::strerror(spawned));
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) Fail("waitpid: " + std::string(std::strerror(errno)));
  run.mWall = WallSeconds() - begin;
  run.mProcessor = ProcessorSeconds(RUSAGE_CHILDREN) - processor;
  // 1: some warrior of the set was left out; the window leaves it out alike.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1))
    Fail(ParaOptions.mBattle + " failed");

  output.seek(0);
  cli::TBatchResult result;
  const std::string error = cli::ReadBatchJson(output.readAll().toStdString(), result);
  if (!error.empty()) Fail("cannot read the runner's results: " + error);
  run.mPairings = result.mPairings;
  return run;
}

// The batch core that both use, in this process without the window: loading the
// folder, then the runner's own call. Its difference to the runner process is what
// this program's build and process make of the same code, not the window's doing.
TRun RunCore(const TOptions& ParaOptions, const cli::TBattleWarrior& ParaWarrior, int ParaRounds) {
  const TBattleSettings settings;
  TRun run;
  const double processor = ProcessorSeconds(RUSAGE_SELF);
  const double begin = WallSeconds();
  cli::TBatchResult result;
  result.mKind = cli::bk_benchmark;
  result.mSettings = BatchSettings(ParaRounds, ParaOptions.mSeed);
  const AssemblerSettings assembler = AssemblerSettingsFor(cli::DuelSettings(result.mSettings), 2);
  std::vector<cli::TBattleWarrior> warriors = {ParaWarrior};
  result.mEntries.push_back({ParaWarrior.mFile, ParaWarrior.mName, ParaWarrior.mAuthor, false});
  std::vector<std::string> files;
  std::string error;
  if (!cli::BatchFiles(ParaOptions.mSet, files, error)) Fail(error);
  for (const std::string& file : files) {
    cli::TBattleWarrior warrior;
    std::string messages;
    if (!cli::LoadWarrior(file, assembler, settings.mCoreSize, warrior, messages) ||
        static_cast<int>(warrior.mCode.size()) > settings.mMaxWarriorSize)
      continue;
    warriors.push_back(warrior);
    result.mEntries.push_back({file, warrior.mName, warrior.mAuthor, true});
  }
  result.mPairings = cli::BatchPairings(result.mEntries, result.mKind);
  cli::RunBatch(result, warriors, ParaOptions.mThreads);
  run.mWall = WallSeconds() - begin;
  run.mProcessor = ProcessorSeconds(RUSAGE_SELF) - processor;
  run.mPairings = result.mPairings;
  return run;
}

double Median(std::vector<double> ParaValues) {
  std::sort(ParaValues.begin(), ParaValues.end());
  const std::size_t n = ParaValues.size();
  return n % 2 == 1 ? ParaValues[n / 2] : (ParaValues[n / 2 - 1] + ParaValues[n / 2]) / 2;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

TOptions ParseOptions(int ParaArgc, char** ParaArgv) {
  TOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < ParaArgc; ++i) {
    const std::string arg = ParaArgv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= ParaArgc) Fail(arg + " needs a value");
      return ParaArgv[++i];
    };
    const auto number = [&](int ParaLeast) {
      const std::string text = value();
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end != '\0' || n < ParaLeast || n > 1000000) Fail(arg + ": not a fit number");
      return static_cast<int>(n);
    };
    if (arg == "--rounds")
      options.mRounds = number(1);
    else if (arg == "--threads")
      options.mThreads = number(1);
    else if (arg == "--passes")
      options.mPasses = number(1);
    else if (arg == "--seed")
      options.mSeed = std::strtoull(value().c_str(), nullptr, 10);
    else if (arg == "--battle")
      options.mBattle = value();
    else if (!arg.empty() && arg[0] == '-')
      Fail("unknown option " + arg);
    else
      files.push_back(arg);
  }
  if (files.size() != 2)
    Fail("usage: window_batch_speed SET_DIR WARRIOR [--rounds N] [--threads N] [--passes N] [--seed N] "
         "[--battle PATH]");
  options.mSet = files[0];
  options.mWarrior = files[1];
  if (options.mBattle.empty()) {
    const char* given = std::getenv("HALVORN_BATTLE");
    options.mBattle =
        given != nullptr ? given : (QCoreApplication::applicationDirPath() + "/halvorn-battle").toStdString();
  }
  return options;
}

int Main(int ParaArgc, char** ParaArgv) {
  const TOptions options = ParseOptions(ParaArgc, ParaArgv);

  // The warrior as the main window's list hands it over: assembled under the battle settings.
  const cli::TBatchSettings batch = BatchSettings(options.mRounds, options.mSeed);
  cli::TBattleWarrior warrior;
  std::string messages;
  if (!cli::LoadWarrior(options.mWarrior, AssemblerSettingsFor(cli::DuelSettings(batch), 2), batch.mCoreSize, warrior,
                        messages))
    Fail("cannot assemble " + options.mWarrior + ":\n" + messages);
  const TBenchmarkDialog::TListWarrior listed{QString::fromStdString(options.mWarrior), warrior};

  std::printf("%s against %s: %d rounds per pairing, %d threads, seed %llu\n", options.mWarrior.c_str(),
              options.mSet.c_str(), options.mRounds, options.mThreads,
              static_cast<unsigned long long>(options.mSeed));
  std::printf("load average before: %s\n", LoadAverage().c_str());
  // A short run of each first: libraries, files and caches warm for all.
  RunWindow(options, listed, std::max(1, options.mRounds / 10));
  RunRunner(options, std::max(1, options.mRounds / 10));
  RunCore(options, warrior, std::max(1, options.mRounds / 10));

  enum TSide { ts_window, ts_runner, ts_core, ts_count };
  const char* const names[ts_count] = {"window", "runner", "core in process"};
  std::vector<double> rates[ts_count];
  std::vector<double> processorRates[ts_count];
  std::vector<double> ratios;
  for (int pass = 1; pass <= options.mPasses; ++pass) {
    // Each side goes first, second and third in turn.
    TRun runs[ts_count];
    for (int k = 0; k < ts_count; ++k) {
      const int side = (k + pass - 1) % ts_count;
      if (side == ts_window) runs[side] = RunWindow(options, listed, options.mRounds);
      if (side == ts_runner) runs[side] = RunRunner(options, options.mRounds);
      if (side == ts_core) runs[side] = RunCore(options, warrior, options.mRounds);
    }
    if (runs[ts_window].mPairings != runs[ts_runner].mPairings || runs[ts_core].mPairings != runs[ts_runner].mPairings)
      Fail("the window, the runner and the core played different results");
    const double rounds = static_cast<double>(runs[ts_window].mPairings.size()) * options.mRounds;
    std::printf("pass %d:", pass);
    for (int side = 0; side < ts_count; ++side) {
      rates[side].push_back(rounds / runs[side].mWall);
      processorRates[side].push_back(rounds / runs[side].mProcessor);
      std::printf(" %s %.3f s, cpu %.3f s", names[side], runs[side].mWall, runs[side].mProcessor);
      if (side == ts_window) std::printf(" (its own thread %.3f s)", runs[side].mWindowThread);
      std::printf(", %.1f rounds/s |", rates[side].back());
    }
    ratios.push_back(rates[ts_window].back() / rates[ts_runner].back());
    std::printf(" window / runner %.3f\n", ratios.back());
    std::fflush(stdout);
  }
  std::printf("medians of %d passes, rounds per second of wall time (of processor time):\n", options.mPasses);
  for (int side = 0; side < ts_count; ++side)
    std::printf("  %-16s %8.1f (%8.1f)\n", names[side], Median(rates[side]), Median(processorRates[side]));
  std::printf("window / runner %.3f (%.3f); window / core in process %.3f (%.3f); median of the passes' window / "
              "runner %.3f\n",
              Median(rates[ts_window]) / Median(rates[ts_runner]),
              Median(processorRates[ts_window]) / Median(processorRates[ts_runner]),
              Median(rates[ts_window]) / Median(rates[ts_core]),
              Median(processorRates[ts_window]) / Median(processorRates[ts_core]), Median(ratios));
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace
}  // namespace halvorn

int main(int ParaArgc, char** ParaArgv) {
  // No display needed: the window draws offscreen unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform's notes on every shown window would bury the figures.
  qInstallMessageHandler([](QtMsgType ParaType, const QMessageLogContext&, const QString& ParaMessage) {
    if (ParaType == QtCriticalMsg || ParaType == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(ParaMessage));
  });
  QApplication app(ParaArgc, ParaArgv);
  return halvorn::Main(ParaArgc, ParaArgv);
}
