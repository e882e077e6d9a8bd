// Benchmarks and tournaments of small warriors whose every round ends alike wherever
// they are placed, so that the expected scores follow from the rule by hand:
// score = (3 x wins + ties) x 100 / rounds, a warrior's result the average over its
// opponents.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "cli/batch.h"
#include "cli/batch_command.h"
#include "cli/batch_report.h"
#include "cli/warrior_loader.h"
#include "tests/cli/program.h"

namespace halvorn::cli {
namespace {

// Sitter and Splitter never die and never write; Short dies at its third step;
// Suicide at its first.
const char* const Sitter = ";redcode-94\n;name Sitter\n;author Test\njmp 0\n";
const char* const Splitter = ";redcode-94\n;name Splitter\n;author Test\nspl 0\n";
const char* const Short = ";redcode-94\n;name Short\n;author Test\njmp 1\njmp 1\ndat 0, 0\n";
const char* const Suicide = ";redcode-94\n;name Suicide\n;author Test\ndat 0, 0\n";
const char* const Broken = ";redcode-94\n;name Broken\nmov 0, \n";

TEST(BatchScore, FollowsTheHillFormula) {
  EXPECT_DOUBLE_EQ(PairingScore(10, 0, 10), 300);
  EXPECT_DOUBLE_EQ(PairingScore(0, 10, 10), 100);
  EXPECT_DOUBLE_EQ(PairingScore(0, 0, 10), 0);
  EXPECT_DOUBLE_EQ(PairingScore(5, 2, 9), (3.0 * 5 + 2) * 100 / 9);  // 188.89
  EXPECT_DOUBLE_EQ(PairingScore(1, 1, 7), 400.0 / 7);
}

TEST(BatchPairings, BenchmarkAndTournamentAndShards) {
  const std::vector<TBatchEntry> entries = {
      {"a", "", "", false}, {"b", "", "", false}, {"x", "", "", true}, {"y", "", "", true}, {"z", "", "", true}};
  std::vector<std::pair<int, int>> got;
  for (const TBatchPairing& p : BatchPairings(entries, bk_benchmark)) got.emplace_back(p.mA, p.mB);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}}));
  got.clear();
  for (const TBatchPairing& p : BatchPairings(std::vector<TBatchEntry>(4), bk_tournament)) got.emplace_back(p.mA, p.mB);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
  // Every pairing in exactly one slice; slices differ by at most one pairing.
  for (int shards : {1, 2, 3, 5, 7}) {
    std::vector<int> seen(23, 0);
    for (int k = 1; k <= shards; ++k) {
      const auto slice = ShardPairings(23, k, shards);
      EXPECT_LE(static_cast<int>(slice.size()), 23 / shards + 1);
      EXPECT_GE(static_cast<int>(slice.size()), 23 / shards);
      for (int p : slice) {
        ASSERT_GE(p, 0) << k << " of " << shards;
        ASSERT_LT(p, 23) << k << " of " << shards;
        ++seen[static_cast<std::size_t>(p)];
      }
    }
    EXPECT_EQ(seen, std::vector<int>(23, 1)) << shards;
  }
}

struct Batch {
  TBatchResult result;
  std::vector<TBattleWarrior> warriors;
};

// A batch of the warriors written here, assembled in process.
Batch MakeBatch(TBatchKind kind, const std::vector<std::pair<const char*, bool>>& sources, int rounds) {
  Batch batch;
  batch.result.mKind = kind;
  batch.result.mSettings.mRounds = rounds;
  batch.result.mSettings.mCycles = 200;
  batch.result.mSettings.mSeed = 11;
  const AssemblerSettings assembler = AssemblerSettingsFor(DuelSettings(batch.result.mSettings), 2);
  for (const auto& [source, opponent] : sources) {
    const AssembleResult assembled = Assemble(source, "test.red", assembler);
    EXPECT_FALSE(assembled.HasErrors()) << source;
    batch.warriors.push_back(ToBattleWarrior(assembled, assembled.mName + ".red", 8000));
    batch.result.mEntries.push_back({assembled.mName + ".red", assembled.mName, assembled.mAuthor, opponent});
  }
  batch.result.mPairings = BatchPairings(batch.result.mEntries, kind);
  return batch;
}

struct Expected {
  std::string name;
  double average;
  std::vector<double> scores;  // against the opponents in entry order
};

void ExpectStandings(const TBatchResult& result, const std::vector<Expected>& expected) {
  const auto standings = Standings(result);
  ASSERT_EQ(standings.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(result.mEntries[static_cast<std::size_t>(standings[r].mEntry)].mName, expected[r].name) << r;
    EXPECT_DOUBLE_EQ(standings[r].mAverage, expected[r].average) << expected[r].name;
    std::vector<double> scores;
    for (const TStandingRow& row : standings[r].mRows) scores.push_back(row.mScore);
    EXPECT_EQ(scores, expected[r].scores) << expected[r].name;
  }
}

TEST(BatchRun, TournamentScoredByHand) {
  Batch batch = MakeBatch(bk_tournament, {{Short, false}, {Sitter, false}, {Suicide, false}, {Splitter, false}}, 7);
  RunBatch(batch.result, batch.warriors, 2);
  EXPECT_FALSE(batch.result.Partial());
  // Pairings in order: Short-Sitter, Short-Suicide, Short-Splitter, Sitter-Suicide,
  // Sitter-Splitter, Suicide-Splitter; a win is 300, a tie 100, a loss 0.
  const std::vector<std::array<std::int64_t, 3>> outcomes = {{0, 7, 0}, {7, 0, 0}, {0, 7, 0},
                                                             {7, 0, 0}, {0, 0, 7}, {0, 7, 0}};
  for (std::size_t p = 0; p < outcomes.size(); ++p) {
    const TBatchPairing& pairing = batch.result.mPairings[p];
    EXPECT_EQ((std::array<std::int64_t, 3>{pairing.mAWins, pairing.mBWins, pairing.mTies}), outcomes[p]) << p;
    EXPECT_EQ(pairing.mRounds, 7);
  }
  // Sitter and Splitter: a tie and two wins, (100 + 300 + 300) / 3; equal averages keep
  // the order of the entries.
  ExpectStandings(batch.result, {{"Sitter", 700.0 / 3, {300, 300, 100}},
                                 {"Splitter", 700.0 / 3, {300, 100, 300}},
                                 {"Short", 100, {0, 300, 0}},
                                 {"Suicide", 0, {0, 0, 0}}});
}

TEST(BatchRun, BenchmarkScoredByHand) {
  Batch batch = MakeBatch(bk_benchmark, {{Short, false}, {Splitter, false}, {Sitter, true}, {Suicide, true}}, 5);
  RunBatch(batch.result, batch.warriors, 3);
  ExpectStandings(batch.result, {{"Splitter", 200, {100, 300}}, {"Short", 150, {0, 300}}});
}

// The same seed gives the same result on any number of threads and in any shards.
TEST(BatchRun, IndependentOfThreadsAndShards) {
  TsimulatorSettings settings;
  const AssemblerSettings assembler = AssemblerSettingsFor(settings, 2);
  Batch batch;
  batch.result.mKind = bk_tournament;
  batch.result.mSettings.mRounds = 12;
  batch.result.mSettings.mCycles = 20000;
  batch.result.mSettings.mSeed = 2024;
  batch.result.mSettings.mRotateFirst = true;
  for (const char* name : {"imp.red", "stone.red", "scanner.red", "paper.red", "switcher.red"}) {
    TBattleWarrior warrior;
    std::string messages;
    ASSERT_TRUE(LoadWarrior(std::string(HALVORN_SOURCE_DIR) + "/samples/" + name, assembler, 8000, warrior, messages));
    batch.result.mEntries.push_back({name, warrior.mName, warrior.mAuthor, false});
    batch.warriors.push_back(warrior);
  }
  batch.result.mPairings = BatchPairings(batch.result.mEntries, bk_tournament);
  TBatchResult one = batch.result;
  RunBatch(one, batch.warriors, 1);
  ASSERT_FALSE(one.Partial());
  for (int threads : {2, 3, 7}) {
    TBatchResult many = batch.result;
    RunBatch(many, batch.warriors, threads);
    EXPECT_EQ(many.mPairings, one.mPairings) << threads;
  }
  for (int shards : {1, 2, 3, 5}) {
    std::vector<TBatchResult> parts;
    for (int k = 1; k <= shards; ++k) {
      TBatchResult part = batch.result;
      part.mShard = k;
      part.mShards = shards;
      RunBatch(part, batch.warriors, 1 + k % 3);
      // What a shard writes is what --merge reads.
      std::ostringstream json;
      PrintBatchJson(json, part);
      TBatchResult read;
      ASSERT_EQ(ReadBatchJson(json.str(), read), "");
      EXPECT_EQ(read, part);
      EXPECT_EQ(part.Partial(), shards > 1);
      parts.push_back(read);
    }
    TBatchResult merged;
    ASSERT_EQ(MergeBatchResults(parts, merged), "") << shards;
    EXPECT_EQ(merged, one) << shards;
  }
  // Results that do not belong together are not merged.
  TBatchResult other = one;
  other.mSettings.mSeed = 1;
  TBatchResult merged;
  EXPECT_NE(MergeBatchResults({one, other}, merged), "");
  EXPECT_NE(MergeBatchResults({one, one}, merged), "");  // every pairing twice
}

// Cancel ends the run at the next round; finished pairings keep their results.
TEST(BatchRun, CancelKeepsFinishedPairings) {
  Batch batch = MakeBatch(bk_tournament, {{Short, false}, {Sitter, false}, {Suicide, false}, {Splitter, false}}, 400);
  batch.result.mSettings.mCycles = 20000;  // the ties take their rounds' every cycle
  TBatchResult full = batch.result;
  RunBatch(full, batch.warriors, 1);
  std::atomic<bool> cancel{false};
  TBatchControl control;
  control.mCancel = &cancel;
  control.mProgress = [&](const TRunProgress& progress) {
    if (progress.mPairingsDone >= 1) cancel.store(true);
  };
  TBatchResult partial = batch.result;
  RunBatch(partial, batch.warriors, 1, control);
  EXPECT_TRUE(partial.Partial());
  int done = 0;
  for (std::size_t p = 0; p < partial.mPairings.size(); ++p) {
    if (!partial.mPairings[p].mDone) continue;
    ++done;
    EXPECT_EQ(partial.mPairings[p], full.mPairings[p]) << p;
  }
  EXPECT_GE(done, 1);
  EXPECT_LT(done, static_cast<int>(partial.mPairings.size()));
  std::ostringstream table;
  PrintBatchTable(table, partial);
  EXPECT_NE(table.str().find("Partial: " + std::to_string(done) + " of 6 pairings"), std::string::npos) << table.str();
}

// Progress comes from the worker threads one call at a time, and its counts reach the
// totals. Each call waits (bounded) for another thread to enter: the runner's lock
// must keep it out, so the wait always runs out; without the lock one gets in.
TEST(BatchRun, ProgressReachesTheEnd) {
  Batch batch = MakeBatch(bk_tournament, {{Short, false}, {Sitter, false}, {Suicide, false}, {Splitter, false}}, 50);
  std::mutex mutex;
  std::condition_variable entered;
  int inside = 0;
  bool overlapped = false;
  TRunProgress last;
  int calls = 0;
  TBatchControl control;
  control.mProgress = [&](const TRunProgress& progress) {
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    entered.notify_all();
    overlapped = entered.wait_for(lock, std::chrono::milliseconds(20), [&] { return inside > 1; }) || overlapped;
    EXPECT_GE(progress.mRoundsDone, last.mRoundsDone) << "progress went back";
    last = progress;
    ++calls;
    --inside;
  };
  RunBatch(batch.result, batch.warriors, 3, control);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(last.mPairingsDone, 6);
  EXPECT_EQ(last.mPairings, 6);
  EXPECT_EQ(last.mRoundsDone, 300);
  EXPECT_EQ(last.mRounds, 300);
  EXPECT_GE(calls, 6);
}

// A listener learns each pairing's result as it finishes, once, as the finished run
// has it, and before the progress that counts it; in a shard by its index in the whole
// batch; after a cancel exactly the pairings that kept their results.
TEST(BatchRun, EachPairingIsReportedAsItFinishes) {
  struct Case {
    int threads;
    int shard;
    int shards;
    bool explain;
    bool cancel;
  };
  for (const Case& c : {Case{1, 1, 1, false, false}, Case{3, 1, 1, true, false}, Case{2, 2, 3, false, false},
                        Case{1, 1, 1, false, true}}) {
    const std::string name = std::to_string(c.threads) + " threads, shard " + std::to_string(c.shard) + " of " +
                             std::to_string(c.shards) + (c.explain ? ", explained" : "") +
                             (c.cancel ? ", cancelled" : "");
    Batch batch = MakeBatch(bk_tournament, {{Short, false}, {Sitter, false}, {Suicide, false}, {Splitter, false}}, 60);
    batch.result.mSettings.mCycles = 2000;
    batch.result.mExplain = c.explain;
    batch.result.mShard = c.shard;
    batch.result.mShards = c.shards;
    std::mutex mutex;
    std::vector<std::pair<int, TBatchPairing>> reported;
    bool countedBeforeReported = false;
    std::atomic<bool> cancel{false};
    TBatchControl control;
    control.mCancel = &cancel;
    control.mPairingDone = [&](int pairing, const TBatchPairing& result) {
      std::lock_guard<std::mutex> lock(mutex);
      reported.emplace_back(pairing, result);
    };
    control.mProgress = [&](const TRunProgress& progress) {
      std::lock_guard<std::mutex> lock(mutex);
      countedBeforeReported = countedBeforeReported || progress.mPairingsDone > static_cast<int>(reported.size());
      if (c.cancel && progress.mPairingsDone >= 1) cancel.store(true);
    };
    RunBatch(batch.result, batch.warriors, c.threads, control);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(countedBeforeReported) << name;
    std::vector<int> times(batch.result.mPairings.size(), 0);
    for (const auto& [pairing, result] : reported) {
      ASSERT_GE(pairing, 0) << name;
      ASSERT_LT(pairing, static_cast<int>(batch.result.mPairings.size())) << name;
      ++times[static_cast<std::size_t>(pairing)];
      EXPECT_EQ(result, batch.result.mPairings[static_cast<std::size_t>(pairing)]) << name << ", pairing " << pairing;
    }
    for (std::size_t p = 0; p < times.size(); ++p)
      EXPECT_EQ(times[p], batch.result.mPairings[p].mDone ? 1 : 0) << name << ", pairing " << p;
    EXPECT_EQ(batch.result.Partial(), c.cancel || c.shards > 1) << name;
    if (c.explain) {
      EXPECT_TRUE(std::any_of(reported.begin(), reported.end(), [](const auto& r) {
        return r.second.mALost != TLossCauses{} || r.second.mBLost != TLossCauses{};
      })) << "the loss causes are reported too";
    }
  }
}

// The batch's own first-mover setting reaches its battles. Two Suicides: the one that
// moves first dies at its first step and the other wins; with the first mover
// rotating each wins every other round.
TEST(BatchRun, FirstMoverFollowsTheSettings) {
  const struct {
    bool mRotate;
    bool mParallel;
    std::array<std::int64_t, 3> mCounts;  // A's wins, B's wins, ties
  } cases[] = {{false, false, {0, 4, 0}}, {true, false, {2, 2, 0}}};
  for (const auto& c : cases) {
    Batch batch = MakeBatch(bk_tournament, {{Suicide, false}, {Suicide, false}}, 4);
    batch.result.mSettings.mRotateFirst = c.mRotate;
    batch.result.mSettings.mParallel = c.mParallel;
    RunBatch(batch.result, batch.warriors, 1);
    const TBatchPairing& p = batch.result.mPairings[0];
    EXPECT_EQ((std::array<std::int64_t, 3>{p.mAWins, p.mBWins, p.mTies}), c.mCounts)
        << "rotate " << c.mRotate << ", parallel " << c.mParallel;
  }
}

// The seed decides the placements: where they matter, two seeds give two results and
// one seed the same result twice. Parallel execution changes what these warriors,
// which split, do.
TEST(BatchRun, TheSeedDecidesThePlacements) {
  TsimulatorSettings settings;
  const AssemblerSettings assembler = AssemblerSettingsFor(settings, 2);
  Batch batch;
  batch.result.mKind = bk_tournament;
  batch.result.mSettings.mRounds = 20;
  batch.result.mSettings.mCycles = 20000;
  for (const char* name : {"stone.red", "scanner.red", "paper.red", "switcher.red"}) {
    TBattleWarrior warrior;
    std::string messages;
    ASSERT_TRUE(LoadWarrior(std::string(HALVORN_SOURCE_DIR) + "/samples/" + name, assembler, 8000, warrior, messages));
    batch.result.mEntries.push_back({name, warrior.mName, warrior.mAuthor, false});
    batch.warriors.push_back(warrior);
  }
  batch.result.mPairings = BatchPairings(batch.result.mEntries, bk_tournament);
  const auto run = [&](std::uint64_t ParaSeed, bool ParaParallel = false) {
    TBatchResult result = batch.result;
    result.mSettings.mSeed = ParaSeed;
    result.mSettings.mParallel = ParaParallel;
    RunBatch(result, batch.warriors, 2);
    return result.mPairings;
  };
  EXPECT_EQ(run(5), run(5));
  EXPECT_NE(run(5), run(6));
  EXPECT_NE(run(5), run(5, true));
}

TEST(BatchProgram, BenchmarkLeavesOutWhatDoesNotAssemble) {
  TempFiles files;
  std::filesystem::create_directory(files.Dir() + "/set");
  files.Write("set/sitter.red", Sitter);
  files.Write("set/suicide.red", Suicide);
  files.Write("set/broken.red", Broken);
  files.Write("set/notes.txt", "not a warrior");
  const std::string shortFile = files.Write("short.red", Short);
  const std::string splitter = files.Write("splitter.red", Splitter);
  std::string out;
  const std::string args = "-r 5 -c 200 --seed 3 --benchmark " + files.Dir() + "/set " + shortFile + " " + splitter;
  EXPECT_EQ(RunProgram(args + " --json", out, "/dev/null"), 1);  // standard error only
  EXPECT_NE(out.find("left out '" + files.Dir() + "/set/broken.red'"), std::string::npos) << out;
  EXPECT_EQ(out.find("pairings "), std::string::npos) << "no progress line when not a terminal: " << out;
  // The JSON on standard output.
  const std::string json = files.Dir() + "/result.json";
  EXPECT_EQ(RunProgram(args + " --json", out, json), 1);
  std::ifstream in(json);
  std::stringstream text;
  text << in.rdbuf();
  TBatchResult result;
  ASSERT_EQ(ReadBatchJson(text.str(), result), "") << text.str();
  ASSERT_EQ(result.mLeftOut.size(), 1u);
  EXPECT_EQ(result.mLeftOut[0].mFile, files.Dir() + "/set/broken.red");
  EXPECT_EQ(result.mSettings.mSeed, 3u);
  EXPECT_EQ(result.mSettings.mRounds, 5);
  ExpectStandings(result, {{"Splitter", 200, {100, 300}}, {"Short", 150, {0, 300}}});
  // The table and the CSV carry the same.
  EXPECT_EQ(RunProgram(args, out), 1);
  EXPECT_LT(out.find("Splitter"), out.find("Short")) << out;
  EXPECT_NE(out.find("200.00"), std::string::npos) << out;
  EXPECT_NE(out.find("Left out: " + files.Dir() + "/set/broken.red"), std::string::npos) << out;
  EXPECT_EQ(RunProgram(args + " --csv", out, json), 1);
  std::ifstream csv(json);
  std::string header, first;
  std::getline(csv, header);
  std::getline(csv, first);
  EXPECT_EQ(header.substr(0, 60), "rank,warrior,warrior_file,opponent,opponent_file,wins,losses");
  EXPECT_EQ(first, "1,Splitter," + splitter + ",Sitter," + files.Dir() + "/set/sitter.red,0,0,5,5,100.00,200.00,3,8000,200,8000,100,100,500,false");
  // A list file names the set as well.
  const std::string list = files.Write("set.txt", "# the set\nset/sitter.red\n\nset/suicide.red\n");
  EXPECT_EQ(RunProgram("-r 5 -c 200 --seed 3 --json --benchmark " + list + " " + shortFile, out, "/dev/null"), 0) << out;
}

TEST(BatchProgram, ProgressOnlyOnATerminal) {
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is needed to make a terminal";
  TempFiles files;
  const std::string a = files.Write("a.red", Sitter);
  const std::string b = files.Write("b.red", Splitter);
  // script(1) gives the program a terminal; its standard output goes to a file.
  std::string out;
  const std::string command = "script -qec \"" + std::string(HALVORN_BATTLE_PATH) + " --tournament -r 20 -c 200 --seed 1 " +
                              a + " " + b + " >" + files.Dir() + "/table.txt\" /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(out.find("pairings 1/1"), std::string::npos) << out;
}

// The many-machine recipe of the README, on this machine: GNU parallel runs the
// shards, --merge gives exactly the unsharded result.
TEST(BatchProgram, ShardsThroughGnuParallelMergeExactly) {
  const char* ci = std::getenv("CI");
  if (std::system("parallel --version >/dev/null 2>&1") != 0) {
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "GNU parallel is missing (scripts/setup.sh installs it)";
    GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
  }
  TempFiles files;
  std::string warriors;
  for (const char* name : {"imp.red", "stone.red", "scanner.red", "paper.red", "switcher.red"})
    warriors += " " + std::string(HALVORN_SOURCE_DIR) + "/samples/" + name;
  const std::string program = HALVORN_BATTLE_PATH;
  const std::string options = " --tournament -r 10 -c 20000 --seed 77 --json" + warriors;
  std::string out;
  ASSERT_EQ(RunProgram("-j 2" + options, out, files.Dir() + "/whole.json"), 0) << out;
  for (int shards : {2, 3, 5}) {
    const std::string n = std::to_string(shards);
    const std::string command = "parallel --will-cite -j 2 '" + program + " -j 1 --shard {}/" + n + options + " > " +
                                files.Dir() + "/shard-{}-of-" + n + ".json' ::: $(seq " + n + ") && " + program +
                                " --json --merge " + files.Dir() + "/shard-*-of-" + n + ".json > " + files.Dir() +
                                "/merged-" + n + ".json && cmp " + files.Dir() + "/whole.json " + files.Dir() +
                                "/merged-" + n + ".json";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

}  // namespace
}  // namespace halvorn::cli
