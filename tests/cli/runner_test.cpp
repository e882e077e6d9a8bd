#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "cli/battle_runner.h"
#include "cli/options.h"
#include "cli/warrior_loader.h"

namespace halvorn::cli {
namespace {

const std::string Samples = std::string(HALVORN_SOURCE_DIR) + "/samples/";

std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"halvorn-battle"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return argv;
}

TEST(BattleOptions, ParsesAndRefuses) {
  struct Row {
    std::vector<std::string> args;
    bool ok;
  };
  const Row rows[] = {
      {{"a.red"}, true},
      {{"-r", "10", "-s", "800", "-c", "8000", "-p", "800", "-l", "20", "-d", "20", "-S", "50", "a.red", "b.red"}, true},
      {{"--positions", "100,200,300", "a.red", "b.red"}, true},
      {{"-F", "4000", "--rotate-first", "a.red", "b.red"}, true},
      {{"--scoring", "survivors", "--duel", "--parallel", "-j", "2", "--json", "--per-round", "a.red", "b.red"}, true},
      {{}, false},                                          // no warriors
      {{"-r", "x", "a.red"}, false},                        // not a number
      {{"-r", "0", "a.red"}, false},                        // below the minimum
      {{"-s"}, false},                                      // value missing
      {{"--bogus", "a.red"}, false},                        // unknown option
      {{"--scoring", "most", "a.red"}, false},              // unknown rule
      {{"--positions", "1,,2", "a.red", "b.red"}, false},   // malformed list
      {{"--positions", "100", "a.red"}, false},             // needs two warriors
      {{"-F", "100", "a.red", "b.red", "c.red"}, false},    // needs two warriors
      {{"--duel", "-F", "100", "a.red", "b.red"}, false},   // no fixed positions in duels
  };
  for (const Row& row : rows) {
    auto argv = Argv(row.args);
    BattleOptions options;
    std::string error;
    EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error), row.ok)
        << testing::PrintToString(row.args) << " " << error;
  }
}

TEST(BattleOptions, FixedPositionsFollowPmars) {
  EXPECT_EQ(FixedPositionSequence(4000, 4, 8000, 100), (std::vector<int>{4000, 3398, 1376, 5987}));
  for (int position : FixedPositionSequence(150, 1000, 800, 20)) {
    EXPECT_GE(position, 20);
    EXPECT_LE(position, 780);
  }
}

std::vector<TBattleWarrior> LoadSamples(const TsimulatorSettings& settings, int perBattle) {
  std::vector<TBattleWarrior> warriors;
  for (const char* name : {"imp.red", "stone.red", "scanner.red", "paper.red", "switcher.red"}) {
    TBattleWarrior warrior;
    std::string messages;
    EXPECT_TRUE(LoadWarrior(Samples + name, AssemblerSettingsFor(settings, perBattle), settings.CoreSize(), warrior,
                            messages))
        << messages;
    warriors.push_back(warrior);
  }
  return warriors;
}

// The result of a seeded battle is the same whatever the number of threads.
TEST(BattleRunner, ResultDoesNotDependOnThreads) {
  for (TSimulatorBattleType type : {sbt_duel, sbt_multi}) {
    TBattlePlan plan;
    plan.mSettings.SetCoreSize(800);
    plan.mSettings.SetMaxWarriorSize(20);
    plan.mSettings.SetMaxCycles(8000);
    plan.mSettings.SetMaxProcesses(800);
    plan.mSettings.SetMaxRounds(24);
    plan.mSettings.SetBattleType(type);
    plan.mSeed = 42;
    const auto warriors = LoadSamples(plan.mSettings, type == sbt_duel ? 2 : 5);
    ASSERT_EQ(CheckPlan(plan, warriors), "");
    plan.mThreads = 1;
    const TBattleResult one = RunBattles(plan, warriors);
    plan.mThreads = 3;
    const TBattleResult three = RunBattles(plan, warriors);
    EXPECT_EQ(one.mRoundSurvivors, three.mRoundSurvivors);
    EXPECT_EQ(one.mExecutedSteps, three.mExecutedSteps);
    for (std::size_t i = 0; i < warriors.size(); ++i) {
      EXPECT_EQ(one.mWarriors[i].mScore, three.mWarriors[i].mScore);
      EXPECT_EQ(one.mWarriors[i].mWins + one.mWarriors[i].mTies + one.mWarriors[i].mLosses,
                type == sbt_duel ? 4 * 24 : 24);
    }
    EXPECT_EQ(static_cast<int>(one.mRoundSurvivors.size()), type == sbt_duel ? 10 * 24 : 24);
    plan.mSeed = 43;
    EXPECT_NE(RunBattles(plan, warriors).mRoundSurvivors, one.mRoundSurvivors);
  }
}

TEST(BattleRunner, PSpaceWarriorsKeepTheirRoundsInOrder) {
  TinstructionArray code(2, EmptyCell);
  EXPECT_TRUE(CannotUsePSpace(code));
  code[1].xSet(op_stp, mod_ab, am_immediate, 0, am_immediate, 1);
  EXPECT_FALSE(CannotUsePSpace(code));
  code[1].xSet(op_mov, mod_ac, am_immediate, 16, am_direct, 1);  // could make an LDP
  EXPECT_FALSE(CannotUsePSpace(code));
}

TEST(BattleRunner, RefusesWhatCannotRun) {
  TBattlePlan plan;
  std::vector<TBattleWarrior> warriors(2);
  warriors[0].mCode.assign(101, EmptyCell);
  warriors[0].mName = "Long";
  warriors[1].mCode.assign(1, EmptyCell);
  EXPECT_NE(CheckPlan(plan, warriors).find("101"), std::string::npos);
  warriors[0].mCode.assign(1, EmptyCell);
  EXPECT_EQ(CheckPlan(plan, warriors), "");
  plan.mPositions = {100};
  plan.mSettings.SetMaxRounds(2);
  EXPECT_NE(CheckPlan(plan, warriors), "");
}

int RunProgram(const std::string& arguments, std::string& output) {
  const std::string command = std::string(HALVORN_BATTLE_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  output.clear();
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BattleProgram, ExitCodesAndOutput) {
  std::string out;
  EXPECT_EQ(RunProgram("--help", out), 0);
  EXPECT_NE(out.find("Usage"), std::string::npos);
  EXPECT_EQ(RunProgram("--bogus " + Samples + "imp.red", out), 2);
  EXPECT_NE(out.find("Usage"), std::string::npos);
  EXPECT_EQ(RunProgram("/nonexistent/x.red " + Samples + "imp.red", out), 2);
  EXPECT_EQ(RunProgram("-s 20 " + Samples + "imp.red", out), 2);

  EXPECT_EQ(RunProgram("-r 4 --seed 7 " + Samples + "imp.red " + Samples + "stone.red", out), 0);
  EXPECT_NE(out.find("Halvorn Stone"), std::string::npos);
  EXPECT_NE(out.find("Results: "), std::string::npos);

  EXPECT_EQ(RunProgram("-r 3 --seed 7 --json --per-round --duel " + Samples + "imp.red " + Samples + "stone.red " +
                           Samples + "paper.red",
                       out),
            0);
  for (const char* key : {"\"settings\"", "\"seed\": 7", "\"rounds\": 3", "\"warriors\"", "\"pairings\"",
                          "\"round_results\"", "\"a_wins\""})
    EXPECT_NE(out.find(key), std::string::npos) << key << " in " << out;
}

}  // namespace
}  // namespace halvorn::cli
