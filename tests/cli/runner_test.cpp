/*
 * Tests the battle runner from two sides: by calling its functions in this process, and by running
 * the built program through a shell. The in-process tests follow the path of a battle:
 * ParseOptions turns an argument list into BattleOptions, LoadWarrior assembles the sample files,
 * CheckPlan and RunBattles take the plan, and the report functions format text. The program tests
 * look at what only a finished run can show: exit codes, the text printed, and refusals that come
 * before files are opened. Tables of rows drive much of this, with the row printed on failure.
 * Tests that need their own warriors keep a TempFiles object alive for as long as its paths are in
 * use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "cli/battle_runner.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/text_format.h"
#include "cli/warrior_loader.h"
#include "tests/cli/program.h"

namespace halvorn::cli {
namespace {

// Ends with a slash, so a file name can be appended directly.
const std::string Samples = std::string(HALVORN_SOURCE_DIR) + "/samples/";

// Puts a program name in front, since the real argv starts with one and the warriors and options
// follow it. The result holds pointers into the strings of `args` and copies nothing, so `args`
// must outlive it and stay unchanged. There is no closing null pointer; callers pass the size as
// argc.
std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"halvorn-battle"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return argv;
}

// Checks only whether each argument list is accepted. The wording of refusals is left to the next
// test, so a row here may fail for a reason other than the one noted beside it without being
// noticed.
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
  // Options and error text are new for each row, so no value set by one row can reach the next.
  for (const Row& row : rows) {
    auto argv = Argv(row.args);
    BattleOptions options;
    std::string error;
    EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error), row.ok)
        << testing::PrintToString(row.args) << " " << error;
  }
}

// Values that cannot run are refused before anything is loaded, and the message
// names the value's bounds.
TEST(BattleOptions, RefusesValuesThatCannotRun) {
  // A row names a refused argument list and the bounds or rule its message must mention.
  struct Row {
    std::vector<std::string> args;
    std::string message;  // a part of the refusal
  };
  // Several bounds depend on the other options. The process limit is the larger of 8000 and core
  // size times warriors in a round: 3 * 8000 = 24000, but with a core of 800 the product is only
  // 1600, so 8000 holds. A duel counts two warriors however many are given. The distance ends at
  // core size divided by warriors, rounded down: 8000 / 3 = 2666. A fixed position must leave the
  // distance free on both sides, so distance 150 gives 150 .. 8000 - 150 = 7850.
  const Row rows[] = {
      {{"-p", "2000000000", "a.red", "b.red"}, "1 .. 16000"},          // 8000 cells times 2 warriors
      {{"-p", "16001", "a.red", "b.red"}, "1 .. 16000"},
      {{"-p", "24001", "a.red", "b.red", "c.red"}, "1 .. 24000"},     // three warriors in one round
      {{"--duel", "-p", "16001", "a.red", "b.red", "c.red"}, "1 .. 16000"},  // duels: two per round
      {{"-s", "800", "-p", "8001", "a.red", "b.red"}, "1 .. 8000"},   // the default stays allowed
      {{"-S", "2000000000", "a.red", "b.red"}, "1 .. 8000"},          // P-space no larger than the core
      {{"-s", "800", "-S", "801", "a.red", "b.red"}, "1 .. 800"},
      // Each option's own bounds, whatever the number type holds.
      {{"-r", "2000000000", "a.red", "b.red"}, "from 1 to 1000000000"},
      {{"-r", "3000000000", "a.red", "b.red"}, "from 1 to 1000000000"},  // not even an int
      {{"-r", "0", "a.red", "b.red"}, "from 1 to 1000000000"},
      {{"-c", "-5", "a.red", "b.red"}, "1 to 2147483647"},
      {{"-s", "0", "a.red", "b.red"}, "from 32 to 16384"},
      {{"-s", "20", "a.red", "b.red"}, "from 32 to 16384"},
      {{"-s", "100000", "a.red", "b.red"}, "from 32 to 16384"},
      {{"-l", "801", "-s", "800", "-d", "801", "a.red", "b.red"}, "1 .. 800"},
      {{"-j", "100000", "a.red", "b.red"}, "from 1 to 1024"},
      {{"-j", "0", "a.red", "b.red"}, "from 1 to 1024"},
      // pMARS: the distance is at least the warrior length, and all warriors fit.
      {{"-d", "50", "a.red", "b.red"}, "100 .. 4000"},
      {{"-d", "5000", "-F", "100", "a.red", "b.red"}, "100 .. 4000"},
      {{"-d", "3000", "a.red", "b.red", "c.red"}, "100 .. 2666"},
      // -F keeps the distance from the first warrior on both sides of the core.
      {{"-F", "0", "a.red", "b.red"}, "100 .. 7900"},
      {{"-F", "99", "a.red", "b.red"}, "100 .. 7900"},
      {{"-F", "7901", "a.red", "b.red"}, "100 .. 7900"},
      {{"-d", "150", "-F", "7851", "a.red", "b.red"}, "150 .. 7850"},
      {{"-s", "800", "-l", "20", "-F", "781", "a.red", "b.red"}, "20 .. 780"},
      {{"--json", "--per-round", "-r", "1000001", "a.red", "b.red"}, "1000000"},
      {{"--json", "--per-round", "--duel", "-r", "400000", "a.red", "b.red", "c.red"}, "1200000"},
      // Batches: shards draw the same placements only with one seed.
      {{"--tournament", "--shard", "2/3", "a.red", "b.red"}, "--shard needs --seed"},
      {{"--tournament", "--seed", "1", "--shard", "4/3", "a.red", "b.red"}, "1 <= K <= N"},
      {{"--tournament", "--seed", "1", "--shard", "0/3", "a.red", "b.red"}, "1 <= K <= N"},
      {{"--shard", "1/2", "--seed", "1", "a.red", "b.red"}, "--shard needs --benchmark or --tournament"},
      {{"--csv", "a.red", "b.red"}, "--csv needs"},
      {{"--tournament", "--json", "--csv", "a.red", "b.red"}, "exclude each other"},
      {{"--tournament", "--merge", "a.json"}, "exclude each other"},
      {{"--tournament", "--duel", "a.red", "b.red"}, "not for batches"},
      {{"--benchmark", "set", "-p", "16001", "a.red"}, "1 .. 16000"},  // duels: two per round
  };
  for (const Row& row : rows) {
    auto argv = Argv(row.args);
    BattleOptions options;
    std::string error;
    EXPECT_FALSE(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error))
        << testing::PrintToString(row.args);
    // The message shows which check refused, which the return value can't. It also pins an order:
    // for -d 5000 with -F 100 the distance must be reported first, because the position range
    // built from it, 5000 .. 3000, would be empty.
    EXPECT_NE(error.find(row.message), std::string::npos) << testing::PrintToString(row.args) << ": " << error;
  }
  // The largest values of each bound are accepted.
  const std::vector<std::string> largest[] = {
      {"-p", "16000", "-S", "8000", "-r", "1000000000", "-j", "1024", "a.red", "b.red"},
      {"-d", "4000", "-F", "4000", "a.red", "b.red"},
      {"-F", "100", "a.red", "b.red"},
      {"-F", "7900", "a.red", "b.red"},
      {"-s", "800", "-l", "20", "-d", "20", "-F", "780", "a.red", "b.red"},
      {"--json", "--per-round", "--duel", "-r", "333333", "a.red", "b.red", "c.red"},
  };
  // These rows guard against bounds that are off by one in the strict direction, at the low end of
  // -F as well as the high one. The per-round JSON limit counts rounds over all pairings: three
  // warriors make 3 duels, and 3 * 333333 = 999999 still fits under 1000000.
  for (const auto& args : largest) {
    auto argv = Argv(args);
    BattleOptions options;
    std::string error;
    EXPECT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error))
        << testing::PrintToString(args) << ": " << error;
  }
}

// pMARS's forms: a value attached to its letter, and -8.
TEST(BattleOptions, AcceptsPmarsForms) {
  // The values also have to pass the checks that tie options together: distance 60 is not below
  // length 50, and position 4000 lies within 60 .. 7940.
  const std::vector<std::string> args = {"-r100", "-j1",    "-s8000", "-c500", "-p64",  "-l50",
                                         "-d60",  "-S10",   "-F4000", "-8",    "a.red", "b.red"};
  auto argv = Argv(args);
  BattleOptions o;
  std::string error;
  ASSERT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
  EXPECT_EQ(o.rounds, 100);
  EXPECT_EQ(o.threads, 1);
  EXPECT_EQ(o.coreSize, 8000);
  EXPECT_EQ(o.cycles, 500);
  EXPECT_EQ(o.processes, 64);
  EXPECT_EQ(o.maxLength, 50);
  EXPECT_EQ(o.MinDistance(), 60);
  EXPECT_EQ(o.PSpaceSize(), 10);
  EXPECT_EQ(o.fixedPosition, 4000);
  EXPECT_TRUE(o.icws88);
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.red", "b.red"}));
  // Three ways an attached form goes wrong: characters left over after the number, a value on -8,
  // which takes none, and a letter that is no option.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"-r1x", "a.red"},
                                               std::vector<std::string>{"-8x", "a.red"},
                                               std::vector<std::string>{"-x5", "a.red"}}) {
    auto badArgv = Argv(bad);
    BattleOptions options;
    EXPECT_FALSE(ParseOptions(static_cast<int>(badArgv.size()), badArgv.data(), options, error)) << bad[0];
  }
}

// Positions are a contract with pMARS, so the expected numbers must not be adjusted to suit a
// change in the generator.
TEST(BattleOptions, FixedPositionsFollowPmars) {
  // Each state s becomes a position as s mod (8000 - 2 * 100 + 1) + 100. The first state is 4000 -
  // 100 = 3900, which gives back 4000. The second is 3900 * 16807 = 65547300, whose remainder by
  // 7801 is 3298, giving 3398.
  EXPECT_EQ(FixedPositionSequence(4000, 4, 8000, 100), (std::vector<int>{4000, 3398, 1376, 5987}));
  // Any round directly, without the rounds before it: s = (POS - d) * 16807^round mod (2^31 - 1).
  EXPECT_EQ(FixedPosition(4000, 3, 8000, 100), 5987);
  // Round 1000000: 16807^1000000 mod (2^31 - 1) = 1227283347 (Python's pow), times
  // 3900, mod 2^31 - 1, mod 7801, plus 100 = 2072.
  EXPECT_EQ(FixedPosition(4000, 1000000, 8000, 100), 2072);
  // With core 800 and distance 20 the divisor is 761, so remainders run from 0 to 760 and
  // positions from 20 to 780, both ends included.
  for (int position : FixedPositionSequence(150, 1000, 800, 20)) {
    EXPECT_GE(position, 20);
    EXPECT_LE(position, 780);
  }
}

// Assembles the five samples under the battle's own settings; `perBattle` is the number of
// warriors that meet in one round, not the number loaded. The checks are EXPECT because gtest's
// ASSERT can't be used in a function that returns a value. A failed load therefore still adds its
// warrior, which keeps the indexes in step.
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
  // Both battle types run because they divide the work differently: duels have pairings as well as
  // rounds, a multi-warrior battle has rounds only.
  for (TSimulatorBattleType type : {sbt_duel, sbt_multi}) {
    TBattlePlan plan;
    plan.mSettings.SetCoreSize(800);
    plan.mSettings.SetMaxWarriorSize(20);
    plan.mSettings.SetMaxCycles(8000);
    plan.mSettings.SetMaxProcesses(800);
    plan.mSettings.SetMaxRounds(24);
    plan.mSettings.SetBattleType(type);
    plan.mSeed = 42;
    plan.mRecordRounds = true;
    // Loading comes after the settings are complete, since the assembler settings are derived from
    // them.
    const auto warriors = LoadSamples(plan.mSettings, type == sbt_duel ? 2 : 5);
    ASSERT_EQ(CheckPlan(plan, warriors), "");
    plan.mThreads = 1;
    const TBattleResult one = RunBattles(plan, warriors);
    plan.mThreads = 3;
    const TBattleResult three = RunBattles(plan, warriors);
    // Vectors compare element by element, so the rounds must also stand in the same order,
    // whichever thread finished first.
    EXPECT_EQ(one.mRoundSurvivors, three.mRoundSurvivors);
    EXPECT_EQ(one.mExecutedSteps, three.mExecutedSteps);
    // Each of the five warriors meets four others, so in duels its wins, ties and losses add up to
    // 4 * 24 = 96. In a multi-warrior battle it plays each of the 24 rounds once.
    for (std::size_t i = 0; i < warriors.size(); ++i) {
      EXPECT_EQ(one.mWarriors[i].mScore, three.mWarriors[i].mScore);
      EXPECT_EQ(one.mWarriors[i].mWins + one.mWarriors[i].mTies + one.mWarriors[i].mLosses,
                type == sbt_duel ? 4 * 24 : 24);
    }
    // Five warriors make 5 * 4 / 2 = 10 pairings, hence 240 recorded rounds in duels. The exact
    // size also keeps the comparison above from passing on two empty records.
    EXPECT_EQ(static_cast<int>(one.mRoundSurvivors.size()), type == sbt_duel ? 10 * 24 : 24);
    // Another seed must change the rounds; otherwise the equality above would hold even if the
    // seed were ignored.
    plan.mSeed = 43;
    EXPECT_NE(RunBattles(plan, warriors).mRoundSurvivors, one.mRoundSurvivors);
  }
}

// CannotUsePSpace may answer true only if the code can't reach P-space at any time while it runs.
// In the last case the STP has been overwritten and no P-space opcode is left in the code, yet the
// answer must stay false, because running code can build such an instruction.
TEST(BattleRunner, PSpaceWarriorsKeepTheirRoundsInOrder) {
  TinstructionArray code(2, EmptyCell);
  EXPECT_TRUE(CannotUsePSpace(code));
  code[1].xSet(op_stp, mod_ab, am_immediate, 0, am_immediate, 1);
  EXPECT_FALSE(CannotUsePSpace(code));
  code[1].xSet(op_mov, mod_ac, am_immediate, 16, am_direct, 1);  // could make an LDP
  EXPECT_FALSE(CannotUsePSpace(code));
}

// The same plan is refused, accepted and refused again, with one thing changed at a time: the
// first warrior shrinks from 101 cells to 1, then a list with a single position is set against two
// rounds. The empty string is CheckPlan's sign of acceptance, so the middle step shows that
// nothing else in the plan was at fault.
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

// Refusals exit with 2, whether the option, the file or the value is at fault, and --help counts
// as success. `out` can be reused because RunProgram clears it before reading.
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
  // The keys are searched with their colon and single space, so a change in the JSON spacing fails
  // here too.
  for (const char* key : {"\"settings\"", "\"seed\": 7", "\"rounds\": 3", "\"warriors\"", "\"pairings\"",
                          "\"round_results\"", "\"a_wins\""})
    EXPECT_NE(out.find(key), std::string::npos) << key << " in " << out;
}

TEST(BattleProgram, RefusesValuesBeforeLoading) {
  // The warrior files do not exist: a refusal of the values comes first.
  const char* rows[][2] = {
      {"-p 2000000000", "1 .. 16000"},
      {"-S 2000000000", "1 .. 8000"},
      {"-r 2000000000", "from 1 to 1000000000"},
      {"-F 0", "100 .. 7900"},
      {"-d 5000 -F 100", "100 .. 4000"},
  };
  for (const auto& row : rows) {
    std::string out;
    EXPECT_EQ(RunProgram(std::string(row[0]) + " /nonexistent/a.red /nonexistent/b.red", out), 2) << row[0];
    EXPECT_NE(out.find(row[1]), std::string::npos) << row[0] << ": " << out;
    // A missing file also exits with 2, so the exit code can't tell the two refusals apart. The
    // absence of the path in the output is what shows that loading was not tried.
    EXPECT_EQ(out.find("nonexistent"), std::string::npos) << row[0] << ": " << out;
  }
}

// -8 reaches the assembler: the runner refuses under -8 exactly what the assembler
// refuses in ICWS'88 mode, and accepts '88 code.
TEST(BattleProgram, Icws88ReachesTheAssembler) {
  // Declared first so that the folder outlives the runs that read from it; its destructor deletes
  // the folder.
  TempFiles files;
  const std::string imp = files.Write("imp88.red", "mov 0, 1\n");
  const std::string modern = files.Write("modern.red", "spl.b #0, }1\nmov.i 0, 1\n");
  AssemblerSettings icws88;
  icws88.mIcws88 = true;
  std::string out;
  EXPECT_EQ(RunProgram("-8 -r 2 --seed 1 " + imp + " " + imp, out), 0) << out;
  EXPECT_EQ(RunProgram("-r 2 --seed 1 " + imp + " " + modern, out), 0) << out;
  // The expected exit code is taken from the assembler itself, with the same source text as the
  // file, so this test checks that the flag is passed on and doesn't fix which code '88 mode
  // refuses.
  const bool refused = Assemble("spl.b #0, }1\nmov.i 0, 1\n", "modern.red", icws88).HasErrors();
  EXPECT_EQ(RunProgram("-8 -r 2 --seed 1 " + imp + " " + modern, out), refused ? 2 : 0) << out;
}

TEST(BattleProgram, SaysWhatWentWrong) {
  TempFiles files;
  const std::string imp = files.Write("imp.red", "mov 0, 1\n");
  std::string out;
  // A folder given as a warrior.
  EXPECT_EQ(RunProgram(files.Dir() + " " + imp, out), 2);
  EXPECT_NE(out.find("cannot read '" + files.Dir() + "': Is a directory"), std::string::npos) << out;
  // A folder must not be taken for an empty warrior file, which would hide the real reason.
  EXPECT_EQ(out.find("no instructions"), std::string::npos) << out;
  EXPECT_EQ(RunProgram(files.Dir() + "/missing.red " + imp, out), 2);
  EXPECT_NE(out.find("cannot read '" + files.Dir() + "/missing.red': No such file or directory"), std::string::npos)
      << out;
  // Results that cannot be written are a failure with the system's reason: a file
  // size limit of 0 refuses every byte (with its signal ignored, the write fails).
  const std::string results = files.Dir() + "/results.txt";
  // RunProgram puts the program's path first in its command, which leaves no room for this shell
  // setup. An ignored signal stays ignored across exec, so the runner inherits both that and the
  // limit.
  const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 0; exec " + std::string(HALVORN_BATTLE_PATH);
  for (const std::string& format : {std::string(""), std::string("--json ")}) {
    // The redirection to the results file stands inside the quotes and applies to the limited
    // runner, while 2>&1 stands outside, so the error text still reaches the pipe read below.
    const std::string command = limited + " -r 1 --seed 1 " + format + imp + " " + imp + " >" + results + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    // Without this the message of the first run would still be there and satisfy the search after
    // the second.
    out.clear();
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << format << out;
    EXPECT_NE(out.find("cannot write the results to standard output: File too large"), std::string::npos) << out;
  }
}

// Splits at runs of whitespace, so column padding leaves no empty words. A name with spaces gives
// several words, which is why the caller counts from the end of the row.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// A final newline adds no empty last line, so a table of three warriors gives exactly four lines,
// the heading included.
std::vector<std::string> Lines(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Names reach the terminal with their control characters escaped, and large counts
// never run into each other.
TEST(BattleReport, TableEscapesNamesAndKeepsColumnsApart) {
  std::vector<TBattleWarrior> warriors(3);
  warriors[0].mName = "\x1b[2J\x1b]0;owned\x07Red";  // clears the screen, sets the title
  warriors[0].mAuthor = "J\xc3\xb6rg";                 // "Jörg" in UTF-8
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // 31 would become part of \x9b.
  warriors[1].mName = "C1 \xc2\x9b" "31m";            // U+009B, the one-byte CSI
  warriors[1].mAuthor = "Bad \xff byte";
  warriors[2].mName = "Plain";
  warriors[2].mAuthor = "A";
  TBattleResult result;
  result.mWarriors = {{99999999, 33333333, 0, 66666666}, {12345678, 4115226, 0, 95884774}, {0, 0, 0, 0}};
  std::ostringstream out;
  PrintTable(out, warriors, result);
  const std::string text = out.str();
  // The cast matters where char is signed: the bytes of "ö" would be negative there and fail the
  // comparison.
  for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
  // Both bytes of U+009B are above 0x20, so the loop above lets this control character through and
  // it needs its own search.
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);
  // The limit counts the escaped form. Two escapes of 4 characters, "[2J" with 3, "]0;owned" with
  // 8 and \x07 with 4 make 23; the ~ that marks the cut is the 24th, and "Red" is dropped.
  EXPECT_NE(lines[1].find("\\x1B[2J\\x1B]0;owned\\x07~"), std::string::npos) << lines[1];  // cut at 24
  EXPECT_NE(lines[1].find("J\xc3\xb6rg"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("C1 \\u009B31m"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("Bad \\xFF byte"), std::string::npos) << lines[2];
  // The numbers are the last four words of each row, whatever their width.
  const std::vector<std::vector<std::string>> numbers = {{"99999999", "33333333", "0", "66666666"},
                                                         {"12345678", "4115226", "0", "95884774"},
                                                         {"0", "0", "0", "0"}};
  for (std::size_t row = 0; row < 3; ++row) {
    const auto words = Words(lines[row + 1]);
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(words.end() - 4, words.end()), numbers[row]) << lines[row + 1];
  }
  // Columns line up by characters, not bytes: the rows end at the same column.
  EXPECT_EQ(DisplayWidth(lines[1]), DisplayWidth(lines[2]));
  EXPECT_EQ(DisplayWidth(lines[1]), DisplayWidth(lines[3]));
}

TEST(BattleReport, JsonKeepsUtf8AndConvertsLatin1) {
  const struct {
    std::string text, json;
  } rows[] = {
      {"Caf\xc3\xa9", "\"Caf\xc3\xa9\""},            // UTF-8 passes as it is
      {"Caf\xe9", "\"Caf\xc3\xa9\""},                  // a Latin-1 byte becomes UTF-8
      {"\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},         // three bytes
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},    // four bytes
      {"\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},            // an overlong form is not UTF-8
      {"a\"b\\c\n\x01", "\"a\\\"b\\\\c\\n\\u0001\""},
  };
  // Bytes that don't form valid UTF-8 are read as Latin-1 one at a time, so the overlong pair C0
  // AF becomes two characters, C3 80 and C2 AF, and not one.
  for (const auto& row : rows) EXPECT_EQ(JsonQuoted(row.text), row.json) << row.text;
  EXPECT_EQ(CsvField("plain"), "plain");
  // A comma or quote puts the field in quotes, and each quote inside is doubled.
  EXPECT_EQ(CsvField("a,\"b\""), "\"a,\"\"b\"\"\"");
}

TEST(BattleProgram, JsonNamesAndFilesAreUtf8) {
  TempFiles files;
  // The same accented word is in the file's name and in its text, so the path from the command
  // line and the name from the source are both followed through to the JSON.
  const std::string cafe = files.Write("caf\xc3\xa9.red", ";redcode\n;name Caf\xc3\xa9\n;author J\xc3\xb6rg\nmov 0, 1\n");
  std::string out;
  ASSERT_EQ(RunProgram("-r 1 --seed 1 --json " + cafe + " " + cafe, out), 0) << out;
  EXPECT_NE(out.find("\"file\": \"" + cafe + "\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"name\": \"Caf\xc3\xa9\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"author\": \"J\xc3\xb6rg\""), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(cafe));
}

}  // namespace
}  // namespace halvorn::cli
