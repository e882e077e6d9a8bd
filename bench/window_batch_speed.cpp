// The benchmark window's speed beside halvorn-battle's on the same work: one warrior
// of the list against every warrior of a folder, with the same rounds, seed, battle
// settings and thread count.
//
// The window's side is the dialog a player opens, shown (offscreen by default) and
// started with its Start button; it is timed from the click to its Finished signal,
// so loading the folder, the worker threads, the progress updates and filling the
// table and chart all count. The runner's side is the halvorn-battle process, timed
// from its start to its exit: that is what a player compares the window with, and
// it too loads the folder and writes its results. The two alternate in every pass
// (which goes first alternates too), so that a busy machine disturbs both alike; each
// pass checks that both played the same pairings to the same results.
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
    options.mBattle = given != nullptr ? given : (QCoreApplication::applicationDirPath() + "/halvorn-battle").toStdString();
  }
  return options;
}

int Main(int ParaArgc, char** ParaArgv) {
  const TOptions options = ParseOptions(ParaArgc, ParaArgv);

  // The warrior as the main window's list hands it over: assembled under the battle settings.
  const TBattleSettings settings;
  cli::TBatchSettings batch;
  batch.mCoreSize = settings.mCoreSize;
  batch.mCycles = settings.mMaxCycles;
  batch.mProcesses = settings.mMaxProcesses;
  batch.mMaxLength = settings.mMaxWarriorSize;
  batch.mMinDistance = settings.mMinDistance;
  batch.mPSpaceSize = settings.mPSpaceSize;
  cli::TBattleWarrior warrior;
  std::string messages;
  if (!cli::LoadWarrior(options.mWarrior, AssemblerSettingsFor(cli::DuelSettings(batch), 2), settings.mCoreSize,
                        warrior, messages))
    Fail("cannot assemble " + options.mWarrior + ":\n" + messages);
  const TBenchmarkDialog::TListWarrior listed{QString::fromStdString(options.mWarrior), warrior};

  std::printf("%s against %s: %d rounds per pairing, %d threads, seed %llu\n", options.mWarrior.c_str(),
              options.mSet.c_str(), options.mRounds, options.mThreads,
              static_cast<unsigned long long>(options.mSeed));
  std::printf("load average before: %s\n", LoadAverage().c_str());
  // A short run of each first: libraries, files and caches warm for both.
  RunWindow(options, listed, std::max(1, options.mRounds / 10));
  RunRunner(options, std::max(1, options.mRounds / 10));

  std::vector<double> window;
  std::vector<double> runner;
  std::vector<double> ratios;
  std::vector<double> windowProcessor;
  std::vector<double> runnerProcessor;
  for (int pass = 1; pass <= options.mPasses; ++pass) {
    TRun windowRun;
    TRun runnerRun;
    if (pass % 2 == 1) {
      windowRun = RunWindow(options, listed, options.mRounds);
      runnerRun = RunRunner(options, options.mRounds);
    } else {
      runnerRun = RunRunner(options, options.mRounds);
      windowRun = RunWindow(options, listed, options.mRounds);
    }
    if (windowRun.mPairings != runnerRun.mPairings) Fail("the window and the runner played different results");
    const double rounds = static_cast<double>(windowRun.mPairings.size()) * options.mRounds;
    window.push_back(rounds / windowRun.mWall);
    runner.push_back(rounds / runnerRun.mWall);
    ratios.push_back(window.back() / runner.back());
    windowProcessor.push_back(rounds / windowRun.mProcessor);
    runnerProcessor.push_back(rounds / runnerRun.mProcessor);
    std::printf("pass %d: window %6.3f s wall %6.3f s cpu (%5.3f s its own thread) %7.1f rounds/s | runner %6.3f s wall "
                "%6.3f s cpu %7.1f rounds/s | ratio %.3f\n",
                pass, windowRun.mWall, windowRun.mProcessor, windowRun.mWindowThread, window.back(), runnerRun.mWall, runnerRun.mProcessor,
                runner.back(), ratios.back());
    std::fflush(stdout);
  }
  const double windowMedian = Median(window);
  const double runnerMedian = Median(runner);
  std::printf("median of %d passes: window %.1f rounds/s, runner %.1f rounds/s, window / runner %.3f "
              "(median of the passes' ratios %.3f)\n",
              options.mPasses, windowMedian, runnerMedian, windowMedian / runnerMedian, Median(ratios));
  // On a busy machine the wall time depends on the share of the cores each side got;
  // the processor time shows whether one side did more work.
  std::printf("rounds per processor second: window %.1f, runner %.1f, window / runner %.3f\n", Median(windowProcessor),
              Median(runnerProcessor), Median(windowProcessor) / Median(runnerProcessor));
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
