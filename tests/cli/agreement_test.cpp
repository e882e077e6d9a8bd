// Every recorded pMARS outcome of corpus warriors, replayed at pMARS's positions with
// pMARS's rotation of the first mover.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/battle_runner.h"
#include "cli/options.h"
#include "cli/warrior_loader.h"
#include "tests/corpus_directory.h"

namespace halvorn::cli {
namespace {

// Replays each readable row of a recorded outcome table and compares wins and ties with the
// recorded numbers. A row passes through ReadOutcomes, then SettingsOf turns its flags into
// simulator settings, and Run loads both warriors and fights them at the recorded positions.
// CheckAgreement drives this for a whole file, once plainly and once with losses explained, and
// both ways must give the same counts.
const std::string Corpus = test::CorpusDirectory();

struct OutcomeRow {
  std::string kind, a, b, flags;
  int rounds = 0;
  std::vector<int> positions;
  int aWins = 0, bWins = 0, ties = 0;
};

std::vector<std::string> Split(const std::string& line, char separator) {
  // An empty field between two separators is kept, but a trailing one is not: "a,,b," gives "a",
  // "" and "b".
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  return fields;
}

std::vector<OutcomeRow> ReadOutcomes(const std::string& file) {
  std::ifstream in(Corpus + file);
  std::vector<OutcomeRow> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto f = Split(line, '\t');
    // Short rows are dropped without a message, while a field that should be a number and is not
    // makes std::stoi throw.
    if (f.size() < 9) continue;
    OutcomeRow row{f[0], f[1], f[2], f[3], std::stoi(f[4]), {}, std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8])};
    for (const auto& p : Split(f[5], ',')) row.positions.push_back(std::stoi(p));
    rows.push_back(row);
  }
  return rows;
}

// The settings of a row's pMARS flags ("-s 8000 -c 80000 -p 8000 -l 100 -d 100").
TsimulatorSettings SettingsOf(const OutcomeRow& row) {
  // The first word stands for the program name, and the two file names at the end are there for
  // the parser only, since Run loads the row's own warriors.
  std::vector<std::string> args = {"halvorn-battle"};
  for (const auto& word : Split(row.flags, ' '))
    if (!word.empty()) args.push_back(word);
  args.push_back("a.red");
  args.push_back("b.red");
  // The pointers refer to the strings in args, so args must be complete before they are collected;
  // a later push_back could move the strings.
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  BattleOptions options;
  std::string error;
  EXPECT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
  TsimulatorSettings settings;
  settings.SetCoreSize(options.coreSize);
  settings.SetMaxWarriorSize(options.maxLength);
  settings.SetMaxProcesses(options.processes);
  settings.SetMaxCycles(options.cycles);
  settings.SetMinDistance(options.MinDistance());
  settings.SetMaxRounds(row.rounds);
  settings.SetBattleType(sbt_multi);
  return settings;
}

struct Replay {
  std::int64_t aWins = 0, bWins = 0, ties = 0;
};

// With Explain the rounds run through the steps that keep the cells' writers; every
// round a warrior lost is then counted under one cause.
Replay Run(const OutcomeRow& row, bool Explain) {
  TBattlePlan plan;
  plan.mSettings = SettingsOf(row);
  plan.mRotateFirst = true;
  plan.mPositions = row.positions;
  plan.mThreads = 2;
  plan.mRecordRounds = true;
  plan.mExplain = Explain;
  const AssemblerSettings assembler = AssemblerSettingsFor(plan.mSettings, 2);
  std::vector<TBattleWarrior> warriors(2);
  std::string messages;
  EXPECT_TRUE(LoadWarrior(Corpus + row.a, assembler, plan.mSettings.CoreSize(), warriors[0], messages)) << messages;
  EXPECT_TRUE(LoadWarrior(Corpus + row.b, assembler, plan.mSettings.CoreSize(), warriors[1], messages)) << messages;
  EXPECT_EQ(CheckPlan(plan, warriors), "");
  const TBattleResult result = RunBattles(plan, warriors);
  Replay replay;
  replay.aWins = result.mWarriors[0].mWins;
  replay.bWins = result.mWarriors[1].mWins;
  // With two warriors a tie belongs to both, so one side's count is enough.
  replay.ties = result.mWarriors[0].mTies;
  if (Explain) {
    for (std::size_t w = 0; w < 2; ++w) {
      // Each lost round must fall under exactly one cause, so the four counts have to add up to
      // the losses.
      const TLossCauses& lost = result.mLost[w];
      EXPECT_EQ(lost.mOpponentWritten + lost.mSelfWritten + lost.mUnwritten + lost.mDivisionByZero,
                result.mWarriors[w].mLosses)
          << row.a << " vs " << row.b << ", warrior " << w;
    }
  }
  return replay;
}

void CheckAgreement(const std::string& file, bool Explain) {
  const auto rows = ReadOutcomes(file);
  // Without this an unreadable or empty table would pass, as the loop would compare nothing.
  ASSERT_FALSE(rows.empty());
  int exact = 0;
  for (const OutcomeRow& row : rows) {
    const Replay ours = Run(row, Explain);
    const bool same = ours.aWins == row.aWins && ours.bWins == row.bWins && ours.ties == row.ties;
    EXPECT_TRUE(same) << row.kind << " " << row.a << " vs " << row.b << " at " << row.flags << ": pMARS "
                      << row.aWins << "/" << row.bWins << "/" << row.ties << ", ours " << ours.aWins << "/"
                      << ours.bWins << "/" << ours.ties;
    if (same) ++exact;
  }
  ::testing::Test::RecordProperty("exact", exact);
}

TEST(AgreementWithPmars, Outcomes) {
  HALVORN_REQUIRE_CORPUS();
  CheckAgreement("outcomes.tsv", false);
}

TEST(AgreementWithPmars, OutcomesWhileKeepingWhoKilledWhom) {
  HALVORN_REQUIRE_CORPUS();
  CheckAgreement("outcomes.tsv", true);
}

}  // namespace
}  // namespace halvorn::cli
