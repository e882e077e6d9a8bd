/*
 * Turns the options of a benchmark, tournament or merge into a printed report and an exit status.
 * A run collects files, drops repeats, assembles each into a warrior, lays out the pairings, plays
 * its shard's slice and prints the outcome; a merge reads shard results back and prints their
 * combination the same way. Entries and warriors grow in step, so one index means the same warrior
 * in both lists. Signal handler and worker threads share an atomic stop flag, acted on only after
 * the result is written. Status 2 means no result was written, 1 that warriors were left out or a
 * merge still lacks pairings.
 */
#include "cli/batch_command.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "cli/batch_report.h"
#include "cli/result_output.h"
#include "cli/text_format.h"
#include "cli/warrior_loader.h"

namespace halvorn::cli {

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string& ParaPath) {
  // The error_code overload does not throw: a missing or unreadable path counts as no folder, and
  // the callers then treat it as a file.
  std::error_code error;
  return fs::is_directory(ParaPath, error);
}

// Appends to ParaFiles only once the whole folder has been read, so a failure leaves the list as
// it was.
bool FolderFiles(const std::string& ParaFolder, std::vector<std::string>& ParaFiles, std::string& ParaError) {
  std::error_code error;
  std::vector<std::string> found;
  // Opening and stepping report through the same error_code. Either error ends the loop, and the
  // check after it tells a broken listing from a finished one.
  for (fs::directory_iterator it(ParaFolder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    // The extension is compared exactly: "a.RED" is passed over, and so is a folder named "x.red".
    if (path.extension() == ".red" && !IsFolder(path.string())) found.push_back(path.string());
  }
  if (error) {
    ParaError = "cannot read '" + EscapedForTerminal(ParaFolder) + "': " + error.message();
    return false;
  }
  // A directory lists its entries in no particular order. Sorting fixes the entry order, and with
  // it the pairing indices by which a batch is divided into shards.
  std::sort(found.begin(), found.end());
  ParaFiles.insert(ParaFiles.end(), found.begin(), found.end());
  return true;
}

// The signal that asked the run to end (SIGINT, SIGTERM or SIGHUP), and the flag the
// worker threads watch: set from the handler, so both are lock-free.
volatile std::sig_atomic_t gStopSignal = 0;
std::atomic<bool> gStop{false};
// An atomic with a hidden lock could deadlock when the handler interrupts the thread that holds
// it, so such a platform is refused at compile time.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void StopOnSignal(int ParaSignal) {
  // Stored before the flag is raised: RunBatchCommand looks at the number only after it has seen
  // the flag, and takes SIGTERM if the number still reads 0.
  gStopSignal = ParaSignal;
  gStop.store(true, std::memory_order_relaxed);
}

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While a batch runs, these signals end it after the rounds in flight; the pairings
// finished so far are written as a partial result, and the process then ends by the
// same signal, so that its parent sees the usual status.
void CatchStopSignals() {
  // The braces zero the structure, so SA_RESTART is off and a blocking call interrupted by one of
  // these signals may return early with EINTR.
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : StopSignals) ::sigaction(signal, &action, nullptr);
}

// The default action has to be back and the signal unblocked before the raise; otherwise the
// handler would just run again, or the signal would stay pending.
[[noreturn]] void EndBySignal(int ParaSignal) {
  // Death by a signal skips the flushing done at a normal exit, so buffered output is pushed out
  // first.
  std::fflush(stdout);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(ParaSignal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, ParaSignal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(ParaSignal);
  // Reached only if the raise did not end the process. It gives the status a shell shows for such
  // a death, for example 128 + 15 = 143 for SIGTERM.
  std::_Exit(128 + ParaSignal);
}

std::string Print(const BattleOptions& ParaOptions, const TBatchResult& ParaResult) {
  std::ostringstream out;
  // JSON wins if both formats are asked for; the table is the default.
  if (ParaOptions.json)
    PrintBatchJson(out, ParaResult);
  else if (ParaOptions.csv)
    PrintBatchCsv(out, ParaResult);
  else
    PrintBatchTable(out, ParaResult);
  return out.str();
}

// Pairings done, rounds per second and the time left, on one line of a terminal.
class TProgressLine {
 public:
  explicit TProgressLine(bool ParaShown) : mShown(ParaShown), mStart(Clock::now()) {}

  void Update(const TRunProgress& ParaProgress) {
    if (!mShown) return;
    const auto now = Clock::now();
    // Redraws at most every 200 ms, but an update with all rounds done passes regardless, so that
    // the final counts are shown.
    if (now - mLast < std::chrono::milliseconds(200) && ParaProgress.mRoundsDone < ParaProgress.mRounds) return;
    mLast = now;
    const double seconds = std::chrono::duration<double>(now - mStart).count();
    // For example, 6000 of 10000 rounds after 30 s give 200 rounds/s and 4000 / 200 = 20 s left,
    // shown as 0:20. With no time passed or no round done, both values are 0 instead of a division
    // by zero.
    const double rate = seconds > 0 ? static_cast<double>(ParaProgress.mRoundsDone) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(ParaProgress.mRounds - ParaProgress.mRoundsDone) / rate : 0;
    const long long whole = static_cast<long long>(left + 0.5);
    char line[160];
    // The carriage return draws over the previous line, and the trailing blanks cover what a
    // longer one left behind.
    std::snprintf(line, sizeof line, "\rpairings %d/%d  %.0f rounds/s  %lld:%02lld left   ", ParaProgress.mPairingsDone,
                  ParaProgress.mPairings, rate, whole / 60, whole % 60);
    std::cerr << line << std::flush;
    mWritten = true;
  }
  // Call after the run and before other messages: it blanks the line, if one was drawn, so that
  // they start at the left edge.
  void Finish() {
    if (mWritten) std::cerr << "\r" << std::string(70, ' ') << "\r" << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool mShown;
  bool mWritten = false;
  Clock::time_point mStart;
  Clock::time_point mLast{};
};

}  // namespace

bool BatchFiles(const std::string& ParaPath, std::vector<std::string>& ParaFiles, std::string& ParaError) {
  if (IsFolder(ParaPath)) return FolderFiles(ParaPath, ParaFiles, ParaError);
  std::string text;
  if (!ReadWholeFile(ParaPath, text, ParaError)) return false;
  const fs::path base = fs::path(ParaPath).parent_path();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    // '#' starts a comment only as the first visible character, so a path may contain one further
    // on.
    if (first == std::string::npos || line[first] == '#') continue;
    line.erase(0, first);
    const fs::path path(line);
    // With the list at sets/list.txt, the line "a.red" becomes "sets/a.red". A line that names a
    // folder is not expanded, and whether the file exists shows only when it is loaded.
    ParaFiles.push_back(path.is_absolute() || base.empty() ? line : (base / path).string());
  }
  return true;
}

TBatchSettings BatchSettingsFor(const BattleOptions& o, std::uint64_t ParaSeed) {
  TBatchSettings s;
  s.mRounds = o.rounds;
  s.mCoreSize = o.coreSize;
  s.mCycles = o.cycles;
  s.mProcesses = o.processes;
  s.mMaxLength = o.maxLength;
  s.mMinDistance = o.MinDistance();
  s.mPSpaceSize = o.PSpaceSize();
  s.mParallel = o.parallel;
  s.mRotateFirst = o.rotateFirst;
  s.mSeed = ParaSeed;
  return s;
}

int RunBatchCommand(const BattleOptions& o) {
  // The files in entry order: the challengers, then the set; or the tournament's warriors.
  std::vector<std::pair<std::string, bool>> files;  // file, of the set
  std::string error;
  if (o.benchmarkSet) {
    // Challengers are taken as given; folders among the files are expanded only for a tournament.
    for (const std::string& file : o.files) files.emplace_back(file, false);
    std::vector<std::string> set;
    if (!BatchFiles(*o.benchmarkSet, set, error)) {
      std::cerr << "halvorn-battle: " << error << "\n";
      return 2;
    }
    // A list of nothing but comments reads without an error, so emptiness is a case of its own.
    if (set.empty()) {
      std::cerr << "halvorn-battle: the benchmark set '" << EscapedForTerminal(*o.benchmarkSet)
                << "' holds no warriors\n";
      return 2;
    }
    for (const std::string& file : set) files.emplace_back(file, true);
  } else {
    for (const std::string& given : o.files) {
      std::vector<std::string> found;
      if (IsFolder(given)) {
        if (!FolderFiles(given, found, error)) {
          std::cerr << "halvorn-battle: " << error << "\n";
          return 2;
        }
      } else {
        found.push_back(given);
      }
      for (const std::string& file : found) files.emplace_back(file, false);
    }
  }

  // A file named twice (directly, through a folder, or by another path) would play
  // itself in two rows that cannot be told apart: it plays once.
  {
    std::vector<std::pair<std::string, bool>> once;
    std::set<std::pair<std::string, bool>> seen;
    for (const auto& [file, opponent] : files) {
      std::error_code ignored;
      // Resolves links and dot parts, so "a.red" and "./a.red" get the same key, even where the
      // file does not exist. On an error the path is empty and the name as given becomes the key.
      const fs::path canonical = fs::weakly_canonical(file, ignored);
      // The role is part of the key: a warrior may be both a challenger and a member of the set,
      // and then both entries stay.
      if (!seen.insert({canonical.empty() ? file : canonical.string(), opponent}).second) {
        std::cerr << "halvorn-battle: '" << EscapedForTerminal(file) << "' is given twice; it plays once\n";
        continue;
      }
      once.emplace_back(file, opponent);
    }
    files = std::move(once);
  }

  // The clock supplies a seed when none is given. It must be chosen before the settings are filled
  // in, because the result carries it and the duels take their settings from there.
  const std::uint64_t seed =
      o.seed ? *o.seed : static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  TBatchResult result;
  result.mKind = o.benchmarkSet ? bk_benchmark : bk_tournament;
  result.mSettings = BatchSettingsFor(o, seed);
  result.mExplain = o.explain;
  result.mShard = o.shard;
  result.mShards = o.shards;
  const TsimulatorSettings settings = DuelSettings(result.mSettings);
  AssemblerSettings assemblerSettings = AssemblerSettingsFor(settings, 2);
  assemblerSettings.mIcws88 = o.icws88;
  std::vector<TBattleWarrior> warriors;
  for (const auto& [file, opponent] : files) {
    TBattleWarrior warrior;
    std::string messages;
    bool loaded = LoadWarrior(file, assemblerSettings, o.coreSize, warrior, messages);
    // A warrior that assembles can still be too long for this batch. It then takes the same path
    // as one that failed to load.
    if (loaded && static_cast<int>(warrior.mCode.size()) > o.maxLength) {
      messages = std::to_string(warrior.mCode.size()) + " instructions; at most " + std::to_string(o.maxLength) +
                 " are allowed\n";
      loaded = false;
    }
    if (!loaded) {
      // The first error (with its line) says what is wrong, else the first message;
      // the rest is on standard error.
      std::string first = messages.substr(0, messages.find('\n'));
      // Goes line by line; min turns a missing last newline into the end of the text, and end + 1
      // then ends the loop. With a warning on line one and an error on line two, the error
      // replaces the warning as the reason.
      for (std::size_t at = 0; at < messages.size();) {
        const std::size_t end = std::min(messages.find('\n', at), messages.size());
        const std::string line = messages.substr(at, end - at);
        if (line.find(": error: ") != std::string::npos) {
          first = line;
          break;
        }
        at = end + 1;
      }
      result.mLeftOut.push_back({file, first});
      std::cerr << messages;
      std::cerr << "halvorn-battle: left out '" << EscapedForTerminal(file) << "'\n";
      continue;
    }
    // Entry and warrior are added together and only here. Skipping one of the two would shift the
    // indices that RunBatch uses to find a pairing's warriors.
    warriors.push_back(std::move(warrior));
    const TBattleWarrior& added = warriors.back();
    result.mEntries.push_back({file, added.mName, added.mAuthor, opponent});
  }
  result.mPairings = BatchPairings(result.mEntries, result.mKind);
  // Checked after loading, since the warriors left out may have emptied one side of a benchmark.
  if (result.mPairings.empty()) {
    std::cerr << "halvorn-battle: no pairing can be played: "
              << (result.mKind == bk_benchmark ? "a benchmark needs a warrior and a set that assemble"
                                               : "a tournament needs two warriors that assemble")
              << "\n";
    return 2;
  }
  // A plan with nothing but the settings filled in, used to have them checked against the warriors
  // before a thread starts.
  TBattlePlan check;
  check.mSettings = settings;
  const std::string refusal = CheckPlan(check, warriors);
  if (!refusal.empty()) {
    std::cerr << "halvorn-battle: " << refusal << "\n";
    return 2;
  }

  // The count may be 0 when the system cannot tell; one thread is used then.
  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = o.threads > 0 ? o.threads : static_cast<int>(cores > 0 ? cores : 1);
  // Without a terminal on standard error nothing is drawn, which keeps carriage returns out of
  // redirected logs.
  TProgressLine progress(isatty(STDERR_FILENO) == 1);
  TBatchControl control;
  control.mProgress = [&](const TRunProgress& ParaProgress) { progress.Update(ParaProgress); };
  control.mCancel = &gStop;
  // Installed only now: before the run there is no result to save, so until here a signal keeps
  // its usual effect.
  CatchStopSignals();
  RunBatch(result, warriors, threads, control);
  progress.Finish();
  // A seed taken from the clock is shown so that the run can be repeated by passing it.
  if (!o.seed && !o.json && !o.csv) std::cerr << "Seed: " << seed << "\n";
  const bool written = WriteResults(Print(o, result), o.output);
  if (gStop.load()) {
    std::cerr << "halvorn-battle: stopped by a signal; " << (written ? "the result is partial" : "no result written")
              << "\n";
    EndBySignal(gStopSignal != 0 ? static_cast<int>(gStopSignal) : SIGTERM);
  }
  if (!written) return 2;
  return result.mLeftOut.empty() ? 0 : 1;
}

// One unreadable shard stops the merge before anything is written.
int RunMergeCommand(const BattleOptions& o) {
  std::vector<TBatchResult> shards;
  for (const std::string& file : o.files) {
    TBatchResult shard;
    const std::string error = ReadBatchJsonFile(file, shard);
    if (!error.empty()) {
      std::cerr << "halvorn-battle: " << error << "\n";
      return 2;
    }
    shards.push_back(std::move(shard));
  }
  TBatchResult merged;
  const std::string error = MergeBatchResults(shards, merged);
  if (!error.empty()) {
    std::cerr << "halvorn-battle: cannot merge: " << error << "\n";
    return 2;
  }
  if (!WriteResults(Print(o, merged), o.output)) return 2;
  // A merged result that is still partial is written all the same; the status tells a script that
  // it is not whole.
  return merged.mLeftOut.empty() && !merged.Partial() ? 0 : 1;
}

}  // namespace halvorn::cli
