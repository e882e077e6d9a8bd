// halvorn-battle called as pmars: pMARS's options, its output for its own recorded
// command lines, its listings, its -f checksum and its score formulas.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/battle_settings.h"
#include "cli/pmars_options.h"
#include "cli/pmars_report.h"
#include "tests/cli/program.h"
#include "tests/corpus_directory.h"

namespace halvorn::cli {
namespace {

// A file that cannot be opened reads as an empty string rather than an error, so a missing
// expected file shows up as a failed comparison in the caller.
std::string ReadFile(const std::string& ParaPath) {
  std::ifstream in(ParaPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command line in ParaDirectory; standard output only (errors to ParaErrors).
int RunIn(const std::string& ParaDirectory, const std::string& ParaCommand, std::string& ParaOutput,
          const std::string& ParaErrors = "/dev/null") {
  // The redirection binds to ParaCommand alone, not to the cd. ParaDirectory goes inside single
  // quotes, so it must not contain one itself; ParaCommand is passed as it is, so callers quote
  // their own paths and may use shell redirections.
  const std::string command = "cd '" + ParaDirectory + "' && " + ParaCommand + " 2>" + ParaErrors;
  FILE* pipe = popen(command.c_str(), "r");
  // -1 can never equal an exit status, which lies in 0..255, so a pipe that did not open fails the
  // caller's status check.
  if (pipe == nullptr) return -1;
  char buffer[4096];
  ParaOutput.clear();
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) ParaOutput.append(buffer, n);
  // The pipe has been read to its end by now, so the child cannot be stuck writing to a full pipe
  // while pclose waits for it.
  const int status = pclose(pipe);
  // A command ended by a signal has no exit status of its own and gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Links named as scripts call the program.
class PmarsLinks {
 public:
  // The target is made absolute because the tests run the links after changing to other
  // directories, and a relative target would be resolved from the folder of the link.
  PmarsLinks() {
    for (const char* name : {"pmars", "halvorn-pmars", "pmars-old"})
      std::filesystem::create_symlink(std::filesystem::absolute(HALVORN_BATTLE_PATH), mFiles.Dir() + "/" + name);
  }
  // The path comes back without quotes; callers add single quotes when they put it in a shell
  // command.
  std::string Path(const std::string& ParaName) const { return mFiles.Dir() + "/" + ParaName; }
  const TempFiles& Files() const { return mFiles; }

 private:
  // The links live in this folder, so an object must outlive every command that runs one of its
  // paths.
  TempFiles mFiles;
};

// ParaStdin stands in for standard input, so options such as "-@ -" can be tested without a
// process. The stream is gone on return; what the parser left unread is checked through streamRest
// in the result.
PmarsCommandLine Parse(const std::vector<std::string>& ParaArguments, const std::string& ParaStdin = "") {
  std::istringstream in(ParaStdin);
  return ParsePmarsOptions(ParaArguments, in);
}

// Replays a table of command lines: each row after the heading is an id, a tab and the arguments.
// The id names two files under expected, ".out" with the exact standard output and ".rc" with the
// exit status.
TEST(PmarsRecorded, EveryRecordedCommandLinePrintsWhatPmarsPrinted) {
  HALVORN_REQUIRE_CORPUS();
  const std::string corpus = test::CorpusDirectory();
  std::ifstream cases(corpus + "pmars-cli/cases.tsv");
  ASSERT_TRUE(cases) << "no pmars-cli/cases.tsv in " << corpus;
  PmarsLinks links;
  std::string row;
  std::getline(cases, row);  // the heading
  int replayed = 0;
  while (std::getline(cases, row)) {
    const std::size_t tab = row.find('\t');
    ASSERT_NE(tab, std::string::npos) << row;
    // Only the first tab separates, so the arguments may hold further tabs.
    const std::string id = row.substr(0, tab);
    const std::string arguments = row.substr(tab + 1);
    SCOPED_TRACE(id + ": pmars " + arguments);
    std::string output;
    // The arguments reach the shell unquoted, so any quoting in the table works as typed, and
    // running inside the corpus lets them name warriors by relative path.
    const int status = RunIn(corpus, "'" + links.Path("pmars") + "' " + arguments, output);
    EXPECT_EQ(output, ReadFile(corpus + "pmars-cli/expected/" + id + ".out"));
    std::string expectedStatus = ReadFile(corpus + "pmars-cli/expected/" + id + ".rc");
    // Drops the line end so the texts compare equal: in "3\n" the last kept character is at 0, and
    // erasing from 1 leaves "3". If nothing but blanks is there, npos + 1 wraps to 0 and the whole
    // text goes.
    expectedStatus.erase(expectedStatus.find_last_not_of(" \r\n") + 1);
    EXPECT_EQ(std::to_string(status), expectedStatus);
    ++replayed;
  }
  // Without this a table holding just its heading would pass with nothing compared.
  EXPECT_GT(replayed, 0);
}

TEST(PmarsRecorded, EveryWayOfCallingItActsAlike) {
  HALVORN_REQUIRE_CORPUS();
  const std::string corpus = test::CorpusDirectory();
  PmarsLinks links;
  // Recorded output of the same duel, so the calls are held to pMARS's text and not merely to one
  // another.
  const std::string expected = ReadFile(corpus + "pmars-cli/expected/koth.out");
  const std::string arguments = " -b -k -r 20 -F 3000 94_blurstone.red 94_cbd.red";
  for (const std::string& call : {"'" + links.Path("pmars") + "'", "'" + links.Path("halvorn-pmars") + "'",
                                  std::string("'") + HALVORN_BATTLE_PATH + "' --pmars",
                                  "'" + links.Path("pmars") + "' --pmars"}) {
    std::string output;
    EXPECT_EQ(RunIn(corpus, call + arguments, output), 0) << call;
    EXPECT_EQ(output, expected) << call;
  }
  // Any other name keeps halvorn-battle's own command line, which has no -b or -k.
  std::string output;
  // The same arguments must now be refused with status 2 and nothing on standard output, which
  // shows that the name has to match as a whole and not just begin with "pmars".
  EXPECT_EQ(RunIn(corpus, "'" + links.Path("pmars-old") + "'" + arguments, output), 2);
  EXPECT_EQ(output, "");
}

TEST(PmarsOptions, ParsesPmarsCommandLines) {
  // Defaults first, as pMARS's manual gives them.
  {
    const PmarsCommandLine line = Parse({"a.red", "b.red"});
    ASSERT_EQ(line.error, "");
    const PmarsOptions& o = line.options;
    EXPECT_EQ(o.rounds, 1);
    EXPECT_EQ(o.coreSize, 8000);
    EXPECT_EQ(o.cycles, 80000);
    EXPECT_EQ(o.processes, 8000);
    EXPECT_EQ(o.maxLength, 100);
    // MinDistance() and PSpaceSize() are derived when -d and -S are absent: the distance equals
    // the maximum length, here 100, and the P-space is 8000 / 16 = 500.
    EXPECT_EQ(o.MinDistance(), 100);
    EXPECT_EQ(o.PSpaceSize(), 500);
    EXPECT_EQ(o.formula, "(W*W-1)/S");
    EXPECT_FALSE(o.brief || o.koth || o.ordered || o.fixedSeries || o.permutate || o.icws88 || o.verbose);
    EXPECT_FALSE(o.fixedPosition || o.query);
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.red", "b.red"}));
  }
  // Parses one command line, requires that it has no error and hands the options to ParaCheck,
  // with the joined arguments as the message that tells which line failed. The error check does
  // not stop the test, so ParaCheck runs even after a parse error.
  const auto expectOptions = [](const std::vector<std::string>& ParaArguments, auto ParaCheck) {
    const PmarsCommandLine line = Parse(ParaArguments);
    std::string joined;
    for (const auto& a : ParaArguments) joined += a + " ";
    EXPECT_EQ(line.error, "") << joined;
    ParaCheck(line.options, joined);
  };
  expectOptions({"-r", "250", "-s", "55440", "-c", "500000", "-p", "10000", "-l", "200", "-d", "300", "-S", "10", "x"},
                [](const PmarsOptions& o, const std::string& a) {
                  EXPECT_EQ(o.rounds, 250) << a;
                  EXPECT_TRUE(o.roundsGiven) << a;
                  EXPECT_EQ(o.coreSize, 55440) << a;
                  EXPECT_EQ(o.cycles, 500000) << a;
                  EXPECT_EQ(o.processes, 10000) << a;
                  EXPECT_EQ(o.maxLength, 200) << a;
                  EXPECT_EQ(o.MinDistance(), 300) << a;
                  // The given -S wins over the derived size, which would be 55440 / 16 = 3465.
                  EXPECT_EQ(o.PSpaceSize(), 10) << a;
                });
  // Attached values and grouped letters, a value letter ending a group.
  expectOptions({"-r7", "-s800", "-bkoF", "250", "-8V", "x"}, [](const PmarsOptions& o, const std::string& a) {
    EXPECT_EQ(o.rounds, 7) << a;
    EXPECT_EQ(o.coreSize, 800) << a;
    EXPECT_TRUE(o.brief && o.koth && o.ordered && o.icws88 && o.verbose) << a;
    // Guards the case of the letter: the F that ends "-bkoF" takes 250 as a fixed position and
    // must not also turn on the lower-case -f.
    EXPECT_FALSE(o.fixedSeries) << a;
    EXPECT_EQ(o.fixedPosition, 250) << a;
  });
  // The value after "-=" is taken whole, although it holds parentheses and operators.
  expectOptions({"-fbP", "-=", "(x=W-S+1)*(x+1)/2", "-Q", "101", "x", "y"}, [](const PmarsOptions& o, const std::string& a) {
    EXPECT_TRUE(o.fixedSeries && o.brief && o.permutate) << a;
    EXPECT_EQ(o.formula, "(x=W-S+1)*(x+1)/2") << a;
    EXPECT_EQ(o.query, 101) << a;
  });
  // Both values are attached here, and the line parses without error although it names no warrior.
  expectOptions({"-=W", "-Q1000"}, [](const PmarsOptions& o, const std::string& a) {
    EXPECT_EQ(o.formula, "W") << a;
    EXPECT_EQ(o.query, 1000) << a;
  });
  // "N-" stands for N warriors from standard input; a longer warrior length raises the distance.
  expectOptions({"-l", "150", "2-", "a.red", "-"}, [](const PmarsOptions& o, const std::string& a) {
    // "2-" expands in place into two "-" entries, so the order of the warriors on the command line
    // is kept.
    EXPECT_EQ(o.files, (std::vector<std::string>{"-", "-", "a.red", "-"})) << a;
    EXPECT_EQ(o.MinDistance(), 150) << a;
  });
}

TEST(PmarsOptions, RefusesWhatPmarsRefusesAndWhatWeDoNotOffer) {
  struct Row {
    std::vector<std::string> arguments;
    const char* message;  // a part of the message
  };
  // Several rows lean on the defaults: -F 99 is below the default distance of 100, and -d 50 is
  // below the default length of 100. In "-s -5" the "-5" is read as the value of -s and refused as
  // a number, not taken for an option.
  const Row rows[] = {
      {{"-e", "a.red", "b.red"}, "window"},
      {{"-bev", "a.red"}, "debugger"},
      {{"-v", "103", "a.red"}, "core display"},
      {{"-x", "a.red"}, "unknown option: -x"},
      {{"-bx", "a.red"}, "unknown option: -x"},
      {{"-f", "-F", "200", "a.red", "b.red"}, "-f and -F"},
      {{"-F", "99", "a.red", "b.red"}, "minimum distance"},
      {{"-d", "50", "a.red", "b.red"}, "warrior length"},
      {{"-P", "a.red", "b.red", "c.red"}, "two warriors"},
      {{"-P", "a.red"}, "two warriors"},
      {{"-r"}, "needs a value"},
      {{"a.red", "-bkF"}, "needs a value"},
      {{"-r", "many", "a.red"}, "not a whole number"},
      {{"-s", "-5", "a.red"}, "not a whole number"},
      {{"-Q", "x", "a.red"}, "not a whole number"},
      {{"-@", "/nonexistent/params"}, "cannot read"},
  };
  for (const Row& row : rows) {
    std::string joined;
    for (const auto& a : row.arguments) joined += a + " ";
    const PmarsCommandLine line = Parse(row.arguments);
    // An accepted line has an empty error, in which no message part is found, so this also catches
    // a line that should have been refused.
    EXPECT_NE(line.error.find(row.message), std::string::npos) << joined << "-> " << line.error;
  }
}

TEST(PmarsOptions, ReadsParameterFilesAndStandardInput) {
  TempFiles files;
  const std::string inner = files.Write("inner.par", "-k ; KotH lines\n");
  // One file covers comments from ";" to the line end, options spread over lines, a nested -@, and
  // a quoted name with a blank in it.
  const std::string outer =
      files.Write("outer.par", "; a duel\n-b -r 12\n-F 2500 -@ " + inner + "\n\"with blank.red\" b.red $ c.red\n");
  PmarsCommandLine line = Parse({"-@", outer, "-o"});
  ASSERT_EQ(line.error, "");
  // brief comes from the outer file, koth from the inner one and ordered from the argument after
  // -@, so parsing must carry on at each level once a parameter file ends.
  EXPECT_TRUE(line.options.brief && line.options.koth && line.options.ordered);
  EXPECT_EQ(line.options.rounds, 12);
  EXPECT_EQ(line.options.fixedPosition, 2500);
  EXPECT_EQ(line.options.files, (std::vector<std::string>{"with blank.red", "b.red"})) << "'$' ends the options";

  line = Parse({"-@", "-"}, "-r 3 -b 2- $\n;redcode\n;name A\nmov 0, 1\nend\n");
  ASSERT_EQ(line.error, "");
  EXPECT_TRUE(line.streamUsed);
  EXPECT_EQ(line.options.rounds, 3);
  EXPECT_EQ(line.options.files.size(), 2u);
  // The rest starts right after "$", line end included, because the warriors' source follows the
  // options in the same stream.
  EXPECT_EQ(line.streamRest, "\n;redcode\n;name A\nmov 0, 1\nend\n");

  // The file includes itself; the parser must stop with an error about nesting instead of
  // recursing without end.
  const std::string loop = files.Write("loop.par", "-@ " + files.Dir() + "/loop.par\n");
  EXPECT_NE(Parse({"-@", loop}).error.find("nest"), std::string::npos);
}

TEST(PmarsOptions, PSpaceIsTheFirstEvenFractionFromASixteenth) {
  // The size is the core divided by the first divisor from 16 upwards that leaves no remainder.
  // For 100 the divisors 16 to 19 fail and 20 gives 5; 17 divides by itself and gives 1; 7 has no
  // divisor that large and gives 1 too.
  const std::pair<int, int> rows[] = {{8000, 500}, {800, 50}, {55440, 3465}, {8192, 512}, {100, 5}, {7, 1}, {17, 1}};
  for (const auto& [core, pspace] : rows) {
    PmarsOptions o;
    o.coreSize = core;
    EXPECT_EQ(o.PSpaceSize(), pspace) << core;
  }
}

TEST(PmarsProgram, ExitStatusesAndRefusals) {
  PmarsLinks links;
  const std::string samples = std::string(HALVORN_SOURCE_DIR) + "/samples/";
  const std::string pmars = "'" + links.Path("pmars") + "' ";
  const std::string duel = " " + samples + "imp.red " + samples + "stone.red";
  const std::string imps = " " + samples + "imp.red " + samples + "imp.red";
  struct Row {
    std::string arguments;
    int status;
    const char* errorPart;  // in standard error; empty: nothing asked
  };
  const Row rows[] = {
      {"-Q 1000", 94, ""},      // the version, as pMARS 0.9.4's VERSION spells it
      {"-Q 1001", 0, ""},       // the variant without the debugger
      {"-Q 1002", 94, ""},      // 10 * variant + version
      {"-Q 1003", 4, ""},       // bytes of a core address
      {"-Q 2000", 0, ""},       // warriors that share a P-space
      {"", 2, "Usage"},
      {"-b -r 2 -Q 3" + duel, 2, "-Q 3"},
      {"-b -e" + duel, 2, "window"},
      {"-b -v 103" + duel, 2, "window"},
      {"-b -x" + duel, 2, "unknown option"},
      {"-b -= 'W/(S-1)'" + duel, 2, "-="},
      {"-b -s 20" + duel, 2, "-s"},
      {"-b /nonexistent/a.red" + duel, 3, "/nonexistent/a.red"},
      {"-b -r 0" + duel, 0, ""},
      {"-b -r 5 -Q 2" + imps, 5, ""},    // the second warrior's score: five ties, a point each
      {"-b -r 5 -Q 102" + imps, 2, ""},  // the second warrior's place on the command line
  };
  for (const Row& row : rows) {
    std::string output;
    const std::string errors = links.Files().Dir() + "/errors.txt";
    EXPECT_EQ(RunIn(links.Files().Dir(), pmars + row.arguments, output, errors), row.status) << row.arguments;
    // Searching for an empty part succeeds at position 0, so rows that ask nothing of standard
    // error pass here. Each run truncates errors.txt, so no row sees the errors of an earlier one.
    EXPECT_NE(ReadFile(errors).find(row.errorPart), std::string::npos) << row.arguments << ": " << ReadFile(errors);
    // A refused call must print nothing on standard output, and neither may a battle of zero
    // rounds; the other rows are judged by their status alone.
    if (*row.errorPart != '\0' || row.arguments.find("-r 0") != std::string::npos) {
      EXPECT_EQ(output, "") << row.arguments;
    }
  }
}

TEST(PmarsProgram, ReadsWarriorsFromStandardInput) {
  PmarsLinks links;
  // Two imps that cannot kill each other: every round a tie, 1 point each under (W*W-1)/S.
  const std::string stream =
      "-r 4 -b -F 4000 2- $\n;redcode\n;name Imp 1\n;assert 1\nmov 0,1\nend\n"
      ";redcode\n;name Imp 2\n;assert 1\nmov 0,2\nmov 0,2\nend\n";
  const std::string input = links.Files().Write("stream.txt", stream);
  std::string output;
  EXPECT_EQ(RunIn(links.Files().Dir(), "'" + links.Path("pmars") + "' -@ - < '" + input + "'", output), 0);
  EXPECT_EQ(output,
            "Imp 1 by Anonymous scores 4\n"
            "Imp 2 by Anonymous scores 4\n"
            "Results: 0 0 4\n");
}

TEST(PmarsFormula, EvaluatesCsOperatorsWithWAndS) {
  struct Row {
    const char* formula;
    int warriors;
    std::vector<std::int64_t> points;  // for S = 1 .. W
  };
  // Division drops the fraction: (W+1)/S with W = 4 gives 5, 2, 1, 1. The assignment must take
  // effect before x is read again: with W = 3 and S = 1, x becomes 3 and 3*4/2 is 6. Logical
  // operators yield 0 or 1, so the 7 from !(S-1) * 7 at S = 1 ends as 1.
  const Row rows[] = {
      {"(W*W-1)/S", 2, {3, 1}},
      {"(W*W-1)/S", 3, {8, 4, 2}},
      {"W*W-S", 3, {8, 7, 6}},
      {"10", 3, {10, 10, 10}},
      {"(W+1)/S", 4, {5, 2, 1, 1}},
      {"(x=W-S+1)*(x+1)/2", 3, {6, 3, 1}},
      {"(S==3)*5 + (S==2)*3 + (S==1)", 3, {1, 3, 5}},
      {"(S == 1)*W + (S != 1)", 4, {4, 1, 1, 1}},
      {"S>1 && W%2 || !(S-1) * 7", 3, {1, 1, 1}},
      {"W-S*2 < 0 || S == W", 4, {0, 0, 1, 1}},
  };
  for (const Row& row : rows) {
    PmarsFormula formula;
    std::string error;
    ASSERT_TRUE(formula.Compile(row.formula, row.warriors, error)) << row.formula << ": " << error;
    for (int s = 1; s <= row.warriors; ++s)
      EXPECT_EQ(formula.Points(s), row.points[static_cast<std::size_t>(s - 1)]) << row.formula << " S=" << s;
  }
  // "W/(S-1)" is well formed but divides by zero at S = 1, so Compile has to refuse formulas that
  // fail for a possible S, not just those with bad syntax.
  for (const char* bad : {"W/(S-1)", "W*", "(W", "W S", ""}) {
    PmarsFormula formula;
    std::string error;
    EXPECT_FALSE(formula.Compile(bad, 2, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(PmarsReport, ChecksumFollowsPmarsNumbering) {
  // Per instruction: op * 8 + modifier, mode A, mode B, value A, value B, each XORed
  // with a counter over all terms; pMARS numbers DAT 12, CMP 9, SEQ 14, '*' 0x82.
  struct Row {
    const char* source;
    std::int32_t checksum;
  };
  // The sums are written out term by term. DAT.F is 12 * 8 + 4 = 100, so the first row is 100 + 1
  // + 2 + 3 + 4 = 110. A negative value counts modulo the core size, which makes -1 into 7999.
  const Row rows[] = {
      {"dat.f #0, #0", (100 ^ 0) + (0 ^ 1) + (0 ^ 2) + (0 ^ 3) + (0 ^ 4)},
      {"cmp.i $1, $2", (78 ^ 0) + (1 ^ 1) + (1 ^ 2) + (1 ^ 3) + (2 ^ 4)},
      {"seq.i $1, $2", (118 ^ 0) + (1 ^ 1) + (1 ^ 2) + (1 ^ 3) + (2 ^ 4)},
      {"mov.i *1, }-1", (6 ^ 0) + (0x82 ^ 1) + (0x84 ^ 2) + (1 ^ 3) + (7999 ^ 4)},
      {"jmp 0\ndat #1, <2", (13 * 8 + 1) + (1 ^ 1) + (1 ^ 2) + (0 ^ 3) + (0 ^ 4) +  // JMP.B $0, $0
                                 ((12 * 8 + 4) ^ 5) + (0 ^ 6) + (3 ^ 7) + (1 ^ 8) + (2 ^ 9)},
  };
  AssemblerSettings settings;
  for (const Row& row : rows) {
    const AssembleResult warrior = Assemble(std::string(row.source) + "\n", "t.red", settings);
    ASSERT_FALSE(warrior.HasErrors()) << row.source << warrior.DiagnosticsText();
    EXPECT_EQ(PmarsChecksum({&warrior}, 8000), row.checksum) << row.source;
  }
  // The counter runs on from one warrior to the next.
  const AssembleResult a = Assemble("dat.f #0, #0\n", "a.red", settings);
  const AssembleResult b = Assemble("dat.f #0, #0\n", "b.red", settings);
  // The first warrior used counters 0 to 4 and adds 110, so the second starts at 5 and the same
  // instruction adds a different amount.
  EXPECT_EQ(PmarsChecksum({&a, &b}, 8000), 110 + ((100 ^ 5) + (0 ^ 6) + (0 ^ 7) + (0 ^ 8) + (0 ^ 9)));
}

// Our listing of every corpus warrior against pMARS's, assembled with the same options.
TEST(PmarsReport, ListingsMatchPmarsListings) {
  HALVORN_REQUIRE_CORPUS();
  const std::string corpus = test::CorpusDirectory();
  std::ifstream manifest(corpus + "MANIFEST.tsv");
  std::string row;
  std::getline(manifest, row);
  int compared = 0;
  while (std::getline(manifest, row)) {
    std::vector<std::string> columns;
    std::istringstream fields(row);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    // Column 0 is the warrior's file and column 8 the pMARS flags its listing was made with, so a
    // shorter row cannot be used.
    ASSERT_GE(columns.size(), 9u) << row;
    const std::string file = columns[0];
    std::vector<std::string> arguments;
    std::istringstream flags(columns[8]);
    for (std::string word; flags >> word;) arguments.push_back(word);
    arguments.push_back(file);
    // The flags go through the real option parser, so derived values such as the distance and the
    // P-space size reach the assembler just as they follow from the command line.
    const PmarsCommandLine line = Parse(arguments);
    ASSERT_EQ(line.error, "") << file;
    const PmarsOptions& o = line.options;
    AssemblerSettings settings;
    settings.mCoreSize = o.coreSize;
    settings.mMaxProcesses = o.processes;
    settings.mMaxCycles = o.cycles;
    settings.mMaxLength = o.maxLength;
    settings.mMinDistance = o.MinDistance();
    settings.mPSpaceSize = o.PSpaceSize();
    settings.mRounds = o.rounds;
    // Each warrior is assembled and listed alone, whatever number of rounds its flags give.
    settings.mWarriors = 1;
    settings.mIcws88 = o.icws88;
    const AssembleResult warrior = Assemble(ReadFile(corpus + file), file, settings);
    if (warrior.HasErrors()) continue;  // the assembler's own corpus test reports these
    std::ostringstream listing;
    PrintPmarsListing(listing, warrior, o.coreSize, o.icws88);
    // The listing proper ends with a blank line. When the recorded text does not, everything after
    // its last blank line is cut: "...\n\nscores\n" becomes "...\n\n".
    std::string expected = ReadFile(corpus + "listings/" + file.substr(0, file.rfind('.')) + ".txt");
    // A listing made with rounds ends with the score line that follows the listing.
    if (expected.size() < 2 || expected.compare(expected.size() - 2, 2, "\n\n") != 0)
      expected.erase(expected.rfind("\n\n") + 2);
    EXPECT_EQ(listing.str(), expected) << file;
    ++compared;
  }
  // Warriors with assembly errors are skipped above, so this makes sure that at least one listing
  // was really compared.
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace halvorn::cli
