// The optimiser end to end: warriors built so that their score as a function of a
// constant is known, scores that must equal a benchmark of the written variant,
// resuming after a stop, and stages split over shards and merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "assembler/predefined.h"
#include "cli/optimize.h"
#include "tests/cli/program.h"

namespace halvorn::cli {
namespace {

using nlohmann::json;

// Jumps to the cell EXPR cells ahead; only cell ParaAlive holds "jmp 0", every other
// cell (and the empty core beyond the warrior) kills the process. Against warriors
// that never die and never write, it ties (100) when EXPR is ParaAlive and loses (0)
// otherwise, wherever it is placed.
std::string Jumper(const std::string& ParaExpression, const std::string& ParaConstants, int ParaAlive) {
  std::string source = ";redcode-94\n;name Jumper\n" + ParaConstants + "        jmp " + ParaExpression + "\n";
  for (int cell = 1; cell <= ParaAlive + 2; ++cell) source += cell == ParaAlive ? "        jmp 0\n" : "        dat 0, 0\n";
  return source;
}

const char* const Sitter = ";redcode-94\n;name Sitter\njmp 0\n";
const char* const Splitter = ";redcode-94\n;name Splitter\nspl 0\n";

std::string ReadFile(const std::string& ParaPath) {
  std::ifstream file(ParaPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& ParaText) {
  std::vector<std::string> lines;
  std::istringstream in(ParaText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs halvorn-battle and reads its standard output as JSON.
json RunJson(const TempFiles& ParaFiles, const std::string& ParaArguments, int ParaStatus = 0) {
  std::string errors;
  const std::string out = ParaFiles.Dir() + "/out.json";
  const int status = RunProgram(ParaArguments, errors, out);
  EXPECT_EQ(status, ParaStatus) << ParaArguments << "\n" << errors;
  return json::parse(ReadFile(out), nullptr, false);
}

TEST(Optimize, FindsTheConstantThatSurvives) {
  struct Case {
    const char* mWhat;
    std::string mSource;
    std::string mVary;
    std::string mBudget;
    json mBest;
    const char* mSearch;
  };
  const std::vector<Case> cases = {
      {"one constant, every value", Jumper("step", "step EQU 4\n", 17), "--vary step=1..40", "",
       {{"step", 17}}, "exhaustive"},
      {"two constants, every pair", Jumper("step*10+gap", "step EQU 1\ngap EQU 0\n", 73),
       "--vary step=1..9 --vary gap=0..9", "", {{"step", 7}, {"gap", 3}}, "exhaustive"},
      {"every other value, stepped", Jumper("step", "step EQU 4\n", 17), "--vary step=1..39:2", "",
       {{"step", 17}}, "exhaustive"},
      // 100 candidates x 2 opponents x 8 rounds is 1600; 600 races all of them.
      {"raced", Jumper("step*10+gap", "step EQU 1\ngap EQU 0\n", 73), "--vary step=1..9 --vary gap=0..9",
       "--budget 600", {{"step", 7}, {"gap", 3}}, "successive-halving"},
  };
  for (const Case& c : cases) {
    TempFiles files;
    const std::string warrior = files.Write("jumper.red", c.mSource);
    std::filesystem::create_directory(files.Dir() + "/set");
    files.Write("set/sitter.red", Sitter);
    files.Write("set/splitter.red", Splitter);
    const json result = RunJson(files, "--optimize " + warrior + " " + c.mVary + " --benchmark " + files.Dir() +
                                           "/set -r 8 -c 500 --seed 5 --json " + c.mBudget);
    ASSERT_TRUE(result.is_object()) << c.mWhat;
    EXPECT_EQ(result["search"], c.mSearch) << c.mWhat;
    EXPECT_EQ(result["best"]["values"], c.mBest) << c.mWhat;
    EXPECT_EQ(result["best"]["score"], 100.0) << c.mWhat;
    EXPECT_EQ(result["best"]["standard_error"], 0.0) << c.mWhat;
    EXPECT_EQ(result["best"]["rounds"], 8) << c.mWhat;
    EXPECT_TRUE(result["complete"].get<bool>()) << c.mWhat;
    // Every other candidate dies in every round: it scores 0 whatever its rounds.
    for (const json& candidate : result["candidates"]) {
      if (candidate["values"] == c.mBest) continue;
      EXPECT_EQ(candidate["score"], 0.0) << c.mWhat << " " << candidate["values"].dump();
    }
    if (std::string(c.mSearch) == "exhaustive") {
      for (const json& candidate : result["candidates"]) EXPECT_EQ(candidate["rounds"], 8) << c.mWhat;
    }
    // The CSV: a header, then every candidate best first, every row as wide as the header.
    std::string csv;
    const std::string csvFile = files.Dir() + "/out.csv";
    RunProgram("--optimize " + warrior + " " + c.mVary + " --benchmark " + files.Dir() + "/set -r 8 -c 500 --seed 5 --csv " +
                   c.mBudget,
               csv, csvFile);
    const std::vector<std::string> rows = Lines(ReadFile(csvFile));
    ASSERT_EQ(rows.size(), result["candidates"].size() + 1) << c.mWhat;
    std::string bestRow = "1,";
    for (const json& range : result["vary"]) bestRow += std::to_string(c.mBest[range["name"].get<std::string>()].get<int>()) + ",";
    EXPECT_EQ(rows[1].rfind(bestRow + "100.00,0.00,8,", 0), 0u) << c.mWhat << ": " << rows[1];
    for (const std::string& row : rows)
      EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(rows[0].begin(), rows[0].end(), ',')) << row;
    // The best variant as Redcode: the source with only its EQU values changed.
    const std::string best = files.Dir() + "/best.red";
    RunJson(files, "--optimize " + warrior + " " + c.mVary + " --benchmark " + files.Dir() +
                       "/set -r 8 -c 500 --seed 5 --json --write-best " + best + " " + c.mBudget);
    std::vector<PredefinedValue> values;
    for (const auto& [name, value] : c.mBest.items()) values.push_back({name, std::to_string(value.get<int>())});
    std::string expected, error;
    ASSERT_TRUE(DefineValues(c.mSource, values, expected, error)) << error;
    EXPECT_EQ(ReadFile(best), expected) << c.mWhat;
  }
}

// Opponents whose results depend on the placements, so that a wrong round or seed shows.
const char* const Imp = ";redcode-94\n;name Imp\nmov 0, 1\n";
const char* const Dwarf = ";redcode-94\n;name Dwarf\nadd #4, 3\nmov 2, @2\njmp -2\ndat #0, #0\n";
const char* const Stone =
    ";redcode-94\n;name Stone\nstep EQU 5\nhop EQU 2\nadd #step, 3\nmov hop, @2\njmp -2\ndat #0, #0\nspl 0\n";

struct Raced {
  TempFiles mFiles;
  std::string mWarrior;
  std::string mArguments;  // everything but the output options
};

void MakeRaced(Raced& ParaRaced, const std::string& ParaBudget = "--budget 3000") {
  ParaRaced.mWarrior = ParaRaced.mFiles.Write("stone.red", Stone);
  std::filesystem::create_directory(ParaRaced.mFiles.Dir() + "/set");
  ParaRaced.mFiles.Write("set/imp.red", Imp);
  ParaRaced.mFiles.Write("set/dwarf.red", Dwarf);
  ParaRaced.mFiles.Write("set/sitter.red", Sitter);
  ParaRaced.mArguments = "--optimize " + ParaRaced.mWarrior + " --vary step=1..60 --vary hop=1..3 --benchmark " +
                         ParaRaced.mFiles.Dir() + "/set -r 16 -c 2000 --seed 77 " + ParaBudget;
}

// A candidate's rounds are those of a benchmark of its variant with the same seed and
// as many rounds, whichever stage it reached; and -j changes nothing.
TEST(Optimize, ScoresEqualTheBenchmarkOfTheVariant) {
  Raced raced;
  MakeRaced(raced);
  const json result = RunJson(raced.mFiles, raced.mArguments + " -j 2 --json");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["search"], "successive-halving");
  ASSERT_GE(result["stages"].size(), 3u);
  EXPECT_EQ(json::diff(RunJson(raced.mFiles, raced.mArguments + " -j 1 --json"), result), json::array());
  // The best, and the first candidates raced out at each stage.
  std::vector<json> checked;
  std::set<int> stages;
  for (const json& candidate : result["candidates"])
    if (stages.insert(candidate["stages"].get<int>()).second) checked.push_back(candidate);
  ASSERT_GE(checked.size(), 3u);
  for (const json& candidate : checked) {
    std::string variant, error;
    ASSERT_TRUE(DefineValues(Stone,
                             {{"step", std::to_string(candidate["values"]["step"].get<int>())},
                              {"hop", std::to_string(candidate["values"]["hop"].get<int>())}},
                             variant, error));
    const std::string file = raced.mFiles.Write("variant.red", variant);
    const json benchmark = RunJson(raced.mFiles, "--benchmark " + raced.mFiles.Dir() + "/set " + file + " -r " +
                                                     std::to_string(candidate["rounds"].get<int>()) +
                                                     " -c 2000 --seed 77 --json");
    ASSERT_EQ(benchmark["pairings"].size(), 3u);
    for (std::size_t o = 0; o < 3; ++o) {
      const json& pairing = benchmark["pairings"][o];
      const json& counts = candidate["opponents"][o];
      EXPECT_EQ(counts["wins"], pairing["a_wins"]) << candidate.dump();
      EXPECT_EQ(counts["losses"], pairing["b_wins"]) << candidate.dump();
      EXPECT_EQ(counts["ties"], pairing["ties"]) << candidate.dump();
    }
    EXPECT_NEAR(candidate["score"].get<double>(), benchmark["standings"][0]["average"].get<double>(), 0.005);
  }
}

// A set of one warrior is a benchmark as any other: each duel has the candidate beside it.
TEST(Optimize, PlaysASetOfOneOpponent) {
  TempFiles files;
  const std::string warrior = files.Write("jumper.red", Jumper("step", "step EQU 4\n", 17));
  std::filesystem::create_directory(files.Dir() + "/set");
  files.Write("set/sitter.red", Sitter);
  const json result =
      RunJson(files, "--optimize " + warrior + " --vary step=1..30 --benchmark " + files.Dir() + "/set -r 4 -c 500 --seed 2 --json");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["best"]["values"], json({{"step", 17}}));
  EXPECT_EQ(result["best"]["score"], 100.0);
  EXPECT_EQ(result["candidates"].size(), 30u);
}

TEST(Optimize, RefusesWhatItCannotTune) {
  Raced raced;
  MakeRaced(raced);
  struct Refusal {
    std::string mArguments;
    const char* mMessage;
  };
  const std::string set = " --benchmark " + raced.mFiles.Dir() + "/set";
  const std::vector<Refusal> cases = {
      {"--optimize " + raced.mWarrior + " --vary stpe=1..5" + set, "it defines: step hop"},
      {"--optimize " + raced.mWarrior + " --vary step=5..1" + set, "LOW <= HIGH"},
      {"--optimize " + raced.mWarrior + " --vary step=1..5:0" + set, "STEP of at least 1"},
      {"--optimize " + raced.mWarrior + set, "--vary"},
      {"--optimize " + raced.mWarrior + " --vary step=1..5", "--benchmark"},
      {"--optimize " + raced.mWarrior + " --vary step=1..50" + set + " -r 10 --budget 50", "at least 60"},
      {"--optimize " + raced.mWarrior + " --vary step=1..5" + set + " --shard 1/2 --seed 1", "--results"},
  };
  for (const Refusal& c : cases) {
    std::string output;
    EXPECT_EQ(RunProgram(c.mArguments, output), 2) << c.mArguments;
    EXPECT_NE(output.find(c.mMessage), std::string::npos) << c.mArguments << "\n" << output;
  }
}

// The records of a stopped run, as a kill leaves them: whole lines, and perhaps a
// line cut short.
std::string Truncated(const std::vector<std::string>& ParaLines, std::size_t ParaWhole, bool ParaCut) {
  std::string text;
  for (std::size_t l = 0; l < ParaWhole; ++l) text += ParaLines[l] + "\n";
  if (ParaCut && ParaWhole < ParaLines.size()) text += ParaLines[ParaWhole].substr(0, ParaLines[ParaWhole].size() / 2);
  return text;
}

std::multiset<std::string> LineSet(const std::string& ParaText) {
  const auto lines = Lines(ParaText);
  return {lines.begin(), lines.end()};
}

TEST(Optimize, ResumesWhereItStopped) {
  Raced raced;
  MakeRaced(raced);
  const std::string full = raced.mFiles.Dir() + "/full.jsonl";
  const json whole = RunJson(raced.mFiles, raced.mArguments + " --json --results " + full);
  const std::vector<std::string> lines = Lines(ReadFile(full));
  // Where each stage's records end.
  std::vector<std::size_t> stageEnds;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const int stage = json::parse(lines[l])["stage"].get<int>();
    if (static_cast<std::size_t>(stage) > stageEnds.size()) stageEnds.push_back(l);
  }
  ASSERT_GE(stageEnds.size(), 3u);
  struct Stop {
    const char* mWhat;
    std::size_t mWhole;
    bool mCut;
  };
  const std::vector<Stop> stops = {
      {"as it began, the header cut short", 0, true},
      {"before any record", 1, false},
      {"after the first stage", stageEnds[1], false},
      {"in the middle of the second stage, a line cut short", (stageEnds[1] + stageEnds[2]) / 2, true},
      {"in the first stage, a line cut short", stageEnds[1] / 2, true},
      {"after the last record", lines.size(), false},
  };
  for (const Stop& stop : stops) {
    const std::string partial = raced.mFiles.Write("partial.jsonl", Truncated(lines, stop.mWhole, stop.mCut));
    EXPECT_EQ(json::diff(RunJson(raced.mFiles, raced.mArguments + " --json --results " + partial), whole), json::array())
        << stop.mWhat;
    EXPECT_EQ(LineSet(ReadFile(partial)), LineSet(ReadFile(full))) << stop.mWhat;
  }
  // A file of another search is refused and left as it is.
  const std::vector<std::string> others = {raced.mArguments + " --seed 78", raced.mArguments + " -r 32",
                                           "--optimize " + raced.mWarrior + " --vary step=1..61 --vary hop=1..3" +
                                               " --benchmark " + raced.mFiles.Dir() + "/set -r 16 -c 2000 --budget 3000"};
  for (const std::string& other : others) {
    const std::string partial = raced.mFiles.Write("partial.jsonl", Truncated(lines, stageEnds[1], false));
    std::string output;
    EXPECT_EQ(RunProgram(other + " --json --results " + partial, output), 2) << other;
    EXPECT_NE(output.find("another search"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(partial), Truncated(lines, stageEnds[1], false));
  }
  raced.mFiles.Write("stone.red", std::string(Stone) + "; changed\n");
  std::string output;
  EXPECT_EQ(RunProgram(raced.mArguments + " --results " + full, output), 2);
  EXPECT_NE(output.find("another search"), std::string::npos) << output;
}

// A run killed for real while it writes, then started again.
TEST(Optimize, ResumesAfterAKill) {
  Raced raced;
  MakeRaced(raced, "--budget 20000");
  const std::string dir = raced.mFiles.Dir();
  const json whole = RunJson(raced.mFiles, raced.mArguments + " --json");
  const std::string file = dir + "/killed.jsonl";
  const std::string start = std::string(HALVORN_BATTLE_PATH) + " " + raced.mArguments + " -j 1 --results " + file +
                            " >/dev/null 2>&1 & echo $! > " + dir + "/pid";
  ASSERT_EQ(std::system(start.c_str()), 0);
  const pid_t pid = static_cast<pid_t>(std::stol(ReadFile(dir + "/pid")));
  // Bounded wait for some records, then the kill.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Lines(ReadFile(file)).size() < 30 && std::chrono::steady_clock::now() < deadline && kill(pid, 0) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGKILL);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::size_t kept = Lines(ReadFile(file)).size();
  EXPECT_EQ(json::diff(RunJson(raced.mFiles, raced.mArguments + " --json --results " + file), whole), json::array())
      << kept << " lines were kept";
}

// What a merge can know of a search: the files' names, not the folders they were in.
json WithoutFolders(json ParaResult) {
  if (!ParaResult.is_object()) return ParaResult;
  ParaResult["warrior"] = std::filesystem::path(ParaResult["warrior"].get<std::string>()).filename().string();
  for (json& file : ParaResult["set"]) file = std::filesystem::path(file.get<std::string>()).filename().string();
  return ParaResult;
}

// Runs the search stage by stage as on a cluster: every stage's shards, then a merge
// that writes the next stage. `ParaShardCommand` runs the shards of one stage, given
// the arguments that every shard shares and the results file name with {} for K.
json RunStaged(Raced& ParaRaced, int ParaShards,
               const std::function<void(const std::string&, const std::string&)>& ParaShardCommand) {
  std::string next;
  for (int stage = 1; stage <= 20; ++stage) {
    const std::string parts = ParaRaced.mFiles.Dir() + "/part-" + std::to_string(stage) + "-{}.jsonl";
    ParaShardCommand(ParaRaced.mArguments + (next.empty() ? "" : " --next-stage " + next), parts);
    std::string files;
    for (int k = 1; k <= ParaShards; ++k) {
      std::string name = parts;
      name.replace(name.find("{}"), 2, std::to_string(k));
      files += " " + name;
    }
    const std::string written = ParaRaced.mFiles.Dir() + "/next-" + std::to_string(stage) + ".jsonl";
    const json merged = RunJson(ParaRaced.mFiles, "--merge" + files + " --json --next-stage " + written);
    if (!merged.is_object() || merged["complete"].get<bool>()) return merged;
    next = written;
  }
  ADD_FAILURE() << "the stages did not end";
  return {};
}

TEST(Optimize, MergedShardsEqualOneMachine) {
  Raced raced;
  MakeRaced(raced);
  const json whole = RunJson(raced.mFiles, raced.mArguments + " --json");
  for (int shards : {1, 2, 3}) {
    const json merged = RunStaged(raced, shards, [&](const std::string& arguments, const std::string& parts) {
      for (int k = 1; k <= shards; ++k) {
        std::string name = parts;
        name.replace(name.find("{}"), 2, std::to_string(k));
        std::string output;
        EXPECT_EQ(RunProgram(arguments + " --shard " + std::to_string(k) + "/" + std::to_string(shards) +
                                 " --results " + name,
                             output),
                  0)
            << output;
      }
    });
    EXPECT_EQ(json::diff(WithoutFolders(merged), WithoutFolders(whole)), json::array()) << shards << " shards";
  }
  // A merge that lacks a shard says so and fails.
  std::string output;
  const std::string part = raced.mFiles.Dir() + "/lone.jsonl";
  ASSERT_EQ(RunProgram(raced.mArguments + " --shard 1/2 --results " + part, output), 0) << output;
  EXPECT_EQ(RunProgram("--merge " + part, output, raced.mFiles.Dir() + "/out.txt"), 1);
  EXPECT_NE(output.find("lacks"), std::string::npos) << output;
}

// The README's GNU parallel recipe: the shards of a stage as parallel jobs.
TEST(Optimize, GnuParallelRecipe) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << "GNU parallel is missing";
    GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
  }
  Raced raced;
  MakeRaced(raced);
  const json whole = RunJson(raced.mFiles, raced.mArguments + " --json");
  const json merged = RunStaged(raced, 2, [&](const std::string& arguments, const std::string& parts) {
    const std::string command = "parallel --will-cite --halt now,fail=1 " + std::string(HALVORN_BATTLE_PATH) + " " +
                                arguments + " --shard {}/2 --results " + parts + " ::: 1 2 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  });
  EXPECT_EQ(json::diff(WithoutFolders(merged), WithoutFolders(whole)), json::array());
}

// The README's Slurm recipe for real, on a one-node cluster started in the test's
// folder: a job array per stage, the merge a job that depends on it.
TEST(Optimize, SlurmRecipe) {
  Raced raced;
  MakeRaced(raced);
  const std::string dir = raced.mFiles.Dir();
  raced.mFiles.Write("stage.sbatch",
                     "#!/bin/sh\n#SBATCH --array=1-3\n#SBATCH --cpus-per-task=1\n"
                     "halvorn-battle $OPT ${NEXT:+--next-stage \"$NEXT\"} -j \"$SLURM_CPUS_PER_TASK\" \\\n"
                     "  --shard \"$SLURM_ARRAY_TASK_ID/3\" --results \"part-$STAGE-$SLURM_ARRAY_TASK_ID.jsonl\"\n");
  raced.mFiles.Write("merge.sbatch",
                     "#!/bin/sh\nhalvorn-battle --merge part-$STAGE-*.jsonl --next-stage \"next-$STAGE.jsonl\" "
                     "--json > result.json\n");
  const std::string program = HALVORN_BATTLE_PATH;
  raced.mFiles.Write("driver.sh",
                     "#!/bin/sh\ncd '" + dir + "'\nexport PATH='" + std::filesystem::path(program).parent_path().string() +
                         "':$PATH\nexport OPT='" + raced.mArguments + "'\nNEXT=\"\"\n"
                         "for STAGE in $(seq 20); do\n  export STAGE NEXT\n"
                         "  jid=$(sbatch --parsable -D . -o /dev/null stage.sbatch) || exit 1\n"
                         "  sbatch --wait --kill-on-invalid-dep=yes -D . -o merge.out --dependency=afterok:$jid "
                         "merge.sbatch >/dev/null || exit 1\n"
                         "  grep -q '\"complete\": true' result.json && exit 0\n  NEXT=next-$STAGE.jsonl\ndone\nexit 1\n");
  const std::string command = "timeout 600 '" + std::string(HALVORN_SOURCE_DIR) + "/tests/cli/slurm_cluster.sh' '" +
                              dir + "/cluster' sh '" + dir + "/driver.sh' 2>'" + dir + "/cluster.err'";
  const int status = std::system(command.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) {
    const std::string why = ReadFile(dir + "/cluster.err");
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
      FAIL() << "Slurm cannot start: " << why;
    GTEST_SKIP() << "a one-node Slurm cluster cannot start here: " << why;
  }
  ASSERT_EQ(code, 0) << ReadFile(dir + "/cluster.err") << ReadFile(dir + "/merge.out");
  const json merged = json::parse(ReadFile(dir + "/result.json"), nullptr, false);
  const json whole = RunJson(raced.mFiles, raced.mArguments + " --json");
  EXPECT_EQ(json::diff(WithoutFolders(merged), WithoutFolders(whole)), json::array());
}

// The search's plan: the whole space when the budget covers it, else stages that
// halve the candidates, double the rounds and stay within the budget.
TEST(Optimize, PlansWithinTheBudget) {
  struct Case {
    std::int64_t mSpace;
    int mOpponents, mRounds;
    std::int64_t mBudget;
  };
  for (const Case& c : std::vector<Case>{{40, 2, 8, 640}, {100, 2, 8, 600}, {1000000, 10, 200, 5000000},
                                          {180, 3, 16, 3000}, {7, 1, 1, 3}}) {
    const TSearchPlan plan = PlanSearch(c.mSpace, c.mOpponents, c.mRounds, c.mBudget);
    ASSERT_FALSE(plan.mStages.empty()) << c.mSpace;
    EXPECT_LE(plan.mCost, c.mBudget);
    EXPECT_EQ(plan.mStages.back().mRounds, c.mRounds);
    EXPECT_EQ(plan.mExhaustive, c.mSpace * c.mOpponents * c.mRounds <= c.mBudget);
    std::int64_t cost = 0;
    for (std::size_t k = 0; k < plan.mStages.size(); ++k) {
      cost += plan.mStages[k].mCandidates * plan.NewRounds(k) * c.mOpponents;
      EXPECT_GT(plan.NewRounds(k), 0);
      if (k > 0) {
        EXPECT_EQ(plan.mStages[k].mCandidates, (plan.mStages[k - 1].mCandidates + 1) / 2);
      }
    }
    EXPECT_EQ(cost, plan.mCost);
    EXPECT_GE(plan.mStages.back().mCandidates, plan.mExhaustive ? c.mSpace : 2);
  }
  EXPECT_TRUE(PlanSearch(50, 1, 10, 19).mStages.empty());  // two candidates need 20
}

}  // namespace
}  // namespace halvorn::cli
