// Batch results under hostile and unlucky conditions: results that cannot be, files
// that are not files or are too large, signals from a scheduler, shared output paths.
// Every expected count follows from the warriors' rule: a warrior whose first
// instruction is DAT dies at its first step, JMP 0 and SPL 0 never die.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/batch.h"
#include "cli/batch_report.h"
#include "tests/cli/program.h"

namespace halvorn::cli {
namespace {

namespace fs = std::filesystem;

// Checks batch results at two levels. The reader and CSV tests fill a TBatchResult in memory,
// print it and read it back, or change the printed text by a replacement and look for the expected
// message. The program tests run the battle runner as a process of its own on warriors written
// into a temporary folder, then check its exit status, its messages and the result it wrote. Small
// warriors with a known outcome link the two, so that the expected counts can be written down
// beforehand.
const char* const Sitter = ";redcode-94\n;name Sitter\n;author Test\njmp 0\n";
// Neither jmp 0 nor spl 0 writes to the core, so this warrior and Sitter cannot harm each other,
// and each round between them runs to the cycle limit and ties.
const char* const Splitter = ";redcode-94\n;name Splitter\n;author Test\nspl 0\n";
const char* const Suicide = ";redcode-94\n;name Suicide\n;author Test\ndat 0, 0\n";
// Dies at its first step too; its STP makes the runner play its pairings whole, first.
const char* const PSuicide = ";redcode-94\n;name PSuicide\n;author Test\ndat 0, 0\nstp 0, 0\n";

// A file that cannot be opened gives an empty string rather than an error, so a caller notices it
// only through its checks on the text.
std::string ReadFile(const std::string& ParaPath) {
  std::ifstream in(ParaPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A tournament of Suicide, Sitter and Splitter, 4 rounds, in JSON, as the runner writes it:
// pairings Suicide-Sitter {0, 4, 0}, Suicide-Splitter {0, 4, 0}, Sitter-Splitter {0, 0, 4}.
// Explained, Suicide loses its 8 rounds on its own loaded DAT, which nobody wrote.
std::string SmallResult(bool ParaExplain = false) {
  TBatchResult result;
  result.mKind = bk_tournament;
  result.mSettings.mRounds = 4;
  result.mSettings.mSeed = 4;
  result.mEntries = {{"suicide.red", "Suicide", "Test", false},
                     {"sitter.red", "Sitter", "Test", false},
                     {"splitter.red", "Splitter", "Test", false}};
  // BatchPairings supplies the pairs and their order; the loop below keeps each mA and mB and
  // fills in only the counts.
  result.mPairings = BatchPairings(result.mEntries, bk_tournament);
  // Each row holds A's wins, B's wins and ties, and adds up to the 4 rounds of the settings, as
  // the reader demands.
  const std::int64_t counts[3][3] = {{0, 4, 0}, {0, 4, 0}, {0, 0, 4}};
  for (std::size_t p = 0; p < 3; ++p)
    result.mPairings[p] = {result.mPairings[p].mA, result.mPairings[p].mB, true, counts[p][0], counts[p][1],
                           counts[p][2], 4, {}, {}};
  result.mExplain = ParaExplain;
  // Suicide is side A in the first two pairings, so its 4 + 4 lost rounds are both entered under
  // mALost.
  if (ParaExplain) result.mPairings[0].mALost.mUnwritten = result.mPairings[1].mALost.mUnwritten = 4;
  std::ostringstream out;
  PrintBatchJson(out, result);
  return out.str();
}

// Changes the first occurrence only, which is why edits of repeated text land in pairing 1. Text
// that is not found fails the test, so a change in the JSON layout cannot quietly turn a damaged
// case back into the good one.
std::string Replaced(std::string ParaText, const std::string& ParaFrom, const std::string& ParaTo) {
  const auto at = ParaText.find(ParaFrom);
  EXPECT_NE(at, std::string::npos) << ParaFrom;
  if (at != std::string::npos) ParaText.replace(at, ParaFrom.size(), ParaTo);
  return ParaText;
}

TEST(BatchResultReader, RefusesWhatNoBatchCanProduce) {
  // The undamaged text must be accepted first; otherwise the refusals below could come from
  // something other than the damage.
  const std::string good = SmallResult();
  TBatchResult read;
  ASSERT_EQ(ReadBatchJson(good, read), "") << good;
  // This has to match the printed pairing to the character, spaces included, because the cases
  // below find and replace it as plain text.
  const std::string first = "{\"a\": 0, \"b\": 1, \"done\": true, \"a_wins\": 0, \"b_wins\": 4, \"ties\": 0, \"rounds\": 4}";
  ASSERT_NE(good.find(first), std::string::npos) << good;
  // Keeps the two warriors and the done flag of pairing 1 and swaps everything after them, so a
  // case states only its counts.
  const auto pairing = [&](const std::string& ParaCounts) {
    return Replaced(good, first, "{\"a\": 0, \"b\": 1, \"done\": true, " + ParaCounts + "}");
  };
  // 20,000 warriors and no pairings: refused on the counts, without building 2 x 10^8 pairings.
  std::string many = "{\"kind\": \"tournament\", \"settings\": {\"rounds\": 4, \"core_size\": 8000, \"cycles\": 80000, "
                     "\"processes\": 8000, \"max_length\": 100, \"min_distance\": 100, \"pspace_size\": 500, "
                     "\"parallel\": false, \"rotate_first\": false}, \"seed\": 4, \"shard\": [1, 1], \"partial\": false, "
                     "\"warriors\": [";
  // The expected message follows from n(n - 1) / 2: 20000 * 19999 / 2 = 199990000 pairings.
  for (int w = 0; w < 20000; ++w)
    many += std::string(w ? "," : "") + "{\"file\": \"w.red\", \"name\": \"W\", \"author\": \"\", \"opponent\": false}";
  many += "], \"left_out\": [], \"pairings\": [], \"standings\": []}";
  // Each text differs from a good result in a chosen way, and mError is the part of the message
  // that must appear. The two limit cases stop at different steps: 9223372036854775807 still fits
  // a signed 64-bit count and fails the check against 0 .. 4, while 18446744073709551615 does not
  // fit and is refused as a number.
  const struct {
    const char* mCase;
    std::string mText;
    std::string mError;
  } cases[] = {
      {"a key twice", Replaced(good, "\"seed\": 4,", "\"seed\": 4, \"seed\": 2,"), "the member 'seed' appears twice"},
      {"a key twice in a pairing", pairing("\"a_wins\": 0, \"a_wins\": 0, \"b_wins\": 4, \"ties\": 0, \"rounds\": 4"),
       "the member 'a_wins' appears twice"},
      {"negative wins", pairing("\"a_wins\": -1, \"b_wins\": 5, \"ties\": 0, \"rounds\": 4"),
       "pairing 1: a count of -1 outside 0 .. 4"},
      {"more wins than rounds", pairing("\"a_wins\": 0, \"b_wins\": 150, \"ties\": 0, \"rounds\": 4"),
       "pairing 1: a count of 150 outside 0 .. 4"},
      {"counts at the 64-bit limit",
       pairing("\"a_wins\": 9223372036854775807, \"b_wins\": 9223372036854775807, \"ties\": 0, \"rounds\": 4"),
       "pairing 1: a count of 9223372036854775807 outside 0 .. 4"},
      {"counts past the 64-bit limit", pairing("\"a_wins\": 18446744073709551615, \"b_wins\": 4, \"ties\": 0, \"rounds\": 4"),
       "'a_wins' is not a whole number in range"},
      {"counts that add up to more than the rounds", pairing("\"a_wins\": 3, \"b_wins\": 3, \"ties\": 0, \"rounds\": 4"),
       "pairing 1: wins and ties add up to 6, more than 4 rounds"},
      {"rounds other than the settings'", pairing("\"a_wins\": 0, \"b_wins\": 3, \"ties\": 0, \"rounds\": 3"),
       "pairing 1: 3 rounds where the settings have 4"},
      {"a pairing not done with counts",
       Replaced(good, first, "{\"a\": 0, \"b\": 1, \"done\": false, \"a_wins\": 0, \"b_wins\": 4, \"ties\": 0, \"rounds\": 4}"),
       "pairing 1: counts for a pairing that is not done"},
      {"negative rounds in the settings", Replaced(good, "\"rounds\": 4, \"core", "\"rounds\": -20, \"core"),
       "settings that cannot run"},
      {"a shard that cannot be", Replaced(good, "\"shard\": [1, 1]", "\"shard\": [7, -3]"), "shard 7 of -3 cannot be"},
      {"a shard of three numbers", Replaced(good, "\"shard\": [1, 1]", "\"shard\": [1, 1, 1]"),
       "'shard' is not a pair of numbers"},
      {"a done pairing of another shard", Replaced(good, "\"shard\": [1, 1], \"partial\": false", "\"shard\": [2, 3], \"partial\": false"),
       "pairing 1: done, but not a pairing of shard 2 of 3"},
      {"partial that is not", Replaced(good, "\"partial\": false", "\"partial\": true"), "'partial' is true"},
      {"an unknown member", Replaced(good, "\"seed\": 4,", "\"seed\": 4, \"extra\": 1,"), "an unknown member 'extra'"},
      {"a member missing", Replaced(good, "\"seed\": 4,", ""), "the result has no 'seed'"},
      {"a fraction", pairing("\"a_wins\": 0.5, \"b_wins\": 4, \"ties\": 0, \"rounds\": 4"),
       "'a_wins' is not a whole number in range"},
      {"many warriors and no pairings", many, "0 pairings where its 20000 warriors make 199990000"},
      {"not an object", "[1, 2]", "not a JSON object"},
      {"nested deeply", std::string(200, '[') + std::string(200, ']'), "not a JSON object"},
      {"cut short", good.substr(0, good.size() / 2), "not valid JSON"},
  };
  for (const auto& c : cases) {
    // A fresh result for each case keeps what an earlier read left behind from affecting the next.
    TBatchResult result;
    const std::string error = ReadBatchJson(c.mText, result);
    EXPECT_NE(error, "") << c.mCase;
    if (!c.mError.empty()) { EXPECT_NE(error.find(c.mError), std::string::npos) << c.mCase << ": " << error; }
  }
  // Losses by cause, as --explain writes them: read back whole, or refused when they
  // cannot be a batch's.
  const std::string explained = SmallResult(true);
  // As above, the explained text has to be accepted unchanged before its damaged forms mean
  // anything.
  ASSERT_EQ(ReadBatchJson(explained, read), "") << explained;
  EXPECT_TRUE(read.mExplain);
  // The third count is mUnwritten, the one SmallResult set to 4 for Suicide in both of its
  // pairings.
  EXPECT_EQ(read.mPairings[0].mALost, (TLossCauses{0, 0, 4, 0}));
  EXPECT_EQ(read.mPairings[1].mALost, (TLossCauses{0, 0, 4, 0}));
  // Sitter against Splitter only ties, so there are no losses to put under a cause.
  EXPECT_EQ(read.mPairings[2].mBLost, TLossCauses{});
  const std::string lost =
      "\"a_lost\": {\"opponent_written\": 0, \"self_written\": 0, \"unwritten\": 4, \"division_by_zero\": 0}";
  const std::string none = "{\"opponent_written\": 0, \"self_written\": 0, \"unwritten\": 0, \"division_by_zero\": 0}";
  // This tail stands in pairings 1 and 2 alike, and Replaced changes only the first. Taking the
  // losses out therefore leaves pairing 1 without and pairing 2 with them, which is why the
  // message names pairing 2.
  const std::string lostPairing = "\"rounds\": 4, " + lost + ", \"b_lost\": " + none + "}";
  ASSERT_NE(explained.find(lostPairing), std::string::npos) << explained;
  // Swaps A's losses in pairing 1 and leaves its 4 lost rounds as they are, so causes of 0 + 1 + 4
  // + 0 = 5 no longer match.
  const auto alsoLost = [&](const std::string& ParaLost) { return Replaced(explained, lost, ParaLost); };
  const struct {
    const char* mCase;
    std::string mText;
    std::string mError;
  } explainedCases[] = {
      {"losses that do not add up to the wins",
       alsoLost("\"a_lost\": {\"opponent_written\": 0, \"self_written\": 1, \"unwritten\": 4, \"division_by_zero\": 0}"),
       "pairing 1: 'a_lost' counts 5 lost rounds where the wins say 4"},
      {"a negative loss count",
       alsoLost("\"a_lost\": {\"opponent_written\": -1, \"self_written\": 1, \"unwritten\": 4, \"division_by_zero\": 0}"),
       "pairing 1: a loss count of -1 outside 0 .. 4"},
      {"a cause missing", alsoLost("\"a_lost\": {\"opponent_written\": 0, \"self_written\": 0, \"unwritten\": 4}"),
       "has no 'division_by_zero'"},
      {"an unknown cause",
       alsoLost("\"a_lost\": {\"opponent_written\": 0, \"self_written\": 0, \"unwritten\": 4, "
                "\"division_by_zero\": 0, \"drowned\": 0}"),
       "an unknown member 'drowned'"},
      {"losses as a number", alsoLost("\"a_lost\": 4"), "'a_lost' is not an object"},
      {"one pairing without its losses", Replaced(explained, lostPairing, "\"rounds\": 4}"),
       "pairing 2: losses by cause where pairing 1 has none"},
      {"one side's losses only", Replaced(explained, lostPairing, "\"rounds\": 4, " + lost + "}"),
       "pairing 1: the losses of one side only"},
      {"one pairing with losses among none", Replaced(good, first, first.substr(0, first.size() - 1) + ", " +
                                                                     lost + ", \"b_lost\": " + none + "}"),
       "pairing 2: no losses by cause where pairing 1 has them"},
      {"losses of parallel execution", Replaced(explained, "\"parallel\": false", "\"parallel\": true"),
       "losses by cause in a batch of parallel execution"},
      {"losses of a pairing not done",
       Replaced(Replaced(explained, "\"shard\": [1, 1], \"partial\": false", "\"shard\": [1, 1], \"partial\": true"),
                "\"done\": true, \"a_wins\": 0, \"b_wins\": 4, \"ties\": 0, \"rounds\": 4, " + lost,
                "\"done\": false, \"a_wins\": 0, \"b_wins\": 0, \"ties\": 0, \"rounds\": 0, " + lost),
       "pairing 1: counts for a pairing that is not done"},
  };
  for (const auto& c : explainedCases) {
    TBatchResult result;
    const std::string error = ReadBatchJson(c.mText, result);
    EXPECT_NE(error.find(c.mError), std::string::npos) << c.mCase << ": " << error;
  }
  // A benchmark of no challengers has no pairings: nothing to merge, refused.
  TBatchResult empty;
  empty.mKind = bk_benchmark;
  // The only entry is marked as an opponent, which leaves no challenger to pair it with.
  empty.mEntries = {{"x.red", "X", "", true}};
  std::ostringstream text;
  PrintBatchJson(text, empty);
  EXPECT_EQ(ReadBatchJson(text.str(), read), "no pairings");
}

TEST(BatchResultReader, FileNamesThatAreNotUtf8StayDistinct) {
  TBatchResult result;
  result.mKind = bk_tournament;
  result.mSettings.mRounds = 1;
  // The first name holds é as the single byte E9, which is not valid UTF-8 there; the second holds
  // it as the pair C3 A9, which is. A reader or writer that replaced or converted the odd byte
  // could make both names the same.
  result.mEntries = {{"caf\xE9.red", "Caf\xE9", "", false}, {"caf\xC3\xA9.red", "Caf\xC3\xA9", "", false}};
  result.mPairings = BatchPairings(result.mEntries, bk_tournament);
  result.mPairings[0] = {0, 1, true, 0, 0, 1, 1, {}, {}};
  std::ostringstream json, csv;
  PrintBatchJson(json, result);
  TBatchResult read;
  ASSERT_EQ(ReadBatchJson(json.str(), read), "") << json.str();
  // The file is found again byte for byte; the names differ as shown.
  EXPECT_EQ(read.mEntries[0].mFile, "caf\xE9.red");
  // The valid name must come back unchanged too, so that marking the odd byte does not disturb
  // proper UTF-8.
  EXPECT_EQ(read.mEntries[1].mFile, "caf\xC3\xA9.red");
  EXPECT_NE(read.mEntries[0].mName, read.mEntries[1].mName);
  PrintBatchCsv(csv, result);
  // In CSV the odd byte is written out as the four characters \xE9, while the valid name passes
  // through as it is.
  EXPECT_NE(csv.str().find(",caf\\xE9.red,"), std::string::npos) << csv.str();
  EXPECT_NE(csv.str().find(",caf\xC3\xA9.red,"), std::string::npos) << csv.str();
}

TEST(BatchCsv, EndsWithALineThatSaysItIsWhole) {
  TBatchResult result;
  result.mKind = bk_tournament;
  result.mSettings.mRounds = 2;
  // The first name carries an escape sequence that would colour a terminal, to show that names are
  // not printed raw.
  result.mEntries = {{"a.red", "A\x1b[31m", "", false}, {"b.red", "B", "", false}, {"c.red", "C", "", false}};
  result.mPairings = BatchPairings(result.mEntries, bk_tournament);
  result.mPairings[0] = {0, 1, true, 2, 0, 0, 2, {}, {}};
  // Three warriors make three pairings. The third is left as BatchPairings made it, so 2 pairings
  // * 2 sides = 4 rows are expected, and the end line must say partial.
  result.mPairings[1] = {0, 2, true, 0, 0, 2, 2, {}, {}};
  std::ostringstream out;
  PrintBatchCsv(out, result);
  const std::string csv = out.str();
  // Two pairings done, each a row for both sides; the third is not done.
  EXPECT_NE(csv.find("\n# end: 4 rows, 2 of 3 pairings, partial\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find('\x1b'), std::string::npos) << "control characters are escaped: " << csv;
  EXPECT_NE(csv.find("A\\x1B[31m"), std::string::npos) << csv;
  // Whole here means that the text was not cut off; a batch with pairings still to play counts as
  // whole as well.
  EXPECT_TRUE(CsvIsWhole(csv));
  // Cut at any line boundary (or within a line), it no longer claims to be whole.
  for (std::size_t at = csv.find('\n'); at + 1 < csv.size(); at = csv.find('\n', at + 1))
    EXPECT_FALSE(CsvIsWhole(csv.substr(0, at + 1))) << at;
  // Losing just the last newline must already count as cut, although the words of the end line are
  // all there.
  EXPECT_FALSE(CsvIsWhole(csv.substr(0, csv.size() - 1)));
}

TEST(BatchProgram, FilesThatAreNotFilesOrTooLargeAreNamedAndLeftOut) {
  TempFiles files;
  const std::string sitter = files.Write("sitter.red", Sitter);
  const std::string suicide = files.Write("suicide.red", Suicide);
  // The folder gets two playable warriors beside the two bad entries, so the test can tell leaving
  // out a file from giving up the whole folder.
  fs::create_directory(files.Dir() + "/folder");
  files.Write("folder/sitter.red", Sitter);
  files.Write("folder/suicide.red", Suicide);
  const std::string fifo = files.Dir() + "/folder/fifo.red";
  // Opening a FIFO to read normally blocks until somebody opens it to write, and nobody does here,
  // so a runner that simply opened it would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A sparse file past the bound costs no disk.
  const std::string huge = files.Dir() + "/folder/huge.red";
  { std::ofstream(huge) << ""; }
  // 32 << 20 is 33554432 bytes, the bound named in the message; one byte more is the smallest size
  // that must be refused.
  fs::resize_file(huge, (std::uintmax_t{32} << 20) + 1);
  // Ends a runner that hangs after a minute. The timeout command then exits with 124, which none
  // of the cases expects, so a hang shows up as a failure.
  const std::string timeout = "timeout 60 ";
  const std::string program = HALVORN_BATTLE_PATH;
  const auto run = [&](const std::string& ParaArguments, std::string& ParaOutput) {
    // The order of the redirections matters: standard error first goes to the pipe, then standard
    // output is thrown away. The other way round both would be lost and no message could be
    // checked.
    const std::string command = timeout + program + " " + ParaArguments + " 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    ParaOutput.clear();
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) ParaOutput.append(buffer, n);
    const int status = pclose(pipe);
    // A shell that did not exit normally gives -1, which can match no expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Status 1 goes with a batch that ran but left something out, status 2 with a run that was
  // refused because a file it was told to use could not be read.
  const struct {
    const char* mCase;
    std::string mArguments;
    int mExit;
    std::string mMessage;
  } cases[] = {
      {"a FIFO in a tournament's folder", "-r 2 --seed 1 --tournament " + files.Dir() + "/folder", 1,
       "left out '" + fifo + "'"},
      {"a file past 32 MiB in the folder", "-r 2 --seed 1 --tournament " + files.Dir() + "/folder", 1,
       "cannot read '" + huge + "': larger than 33554432 bytes (32 MiB)"},
      {"a FIFO as a warrior", "-r 2 --seed 1 " + sitter + " " + fifo, 2, "cannot read '" + fifo + "': not a regular file"},
      {"a device as a warrior", "-r 2 --seed 1 " + sitter + " /dev/zero", 2,
       "cannot read '/dev/zero': not a regular file"},
      {"a FIFO as a set", "-r 2 --seed 1 --benchmark " + fifo + " " + sitter, 2,
       "cannot read '" + fifo + "': not a regular file"},
      {"a device as a set", "-r 2 --seed 1 --benchmark /dev/zero " + sitter, 2,
       "cannot read '/dev/zero': not a regular file"},
      {"a FIFO as a result", "--merge " + fifo, 2, "cannot read '" + fifo + "': not a regular file"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.mArguments, out), c.mExit) << c.mCase << ": " << out;
    EXPECT_NE(out.find(c.mMessage), std::string::npos) << c.mCase << ": " << out;
  }
  // The rest of the folder plays: Sitter beats Suicide in both rounds.
  const std::string json = files.Dir() + "/result.json";
  std::string out;
  // The status is 1 although the result is complete for those that played, because two entries of
  // the folder were left out.
  ASSERT_EQ(run("-r 2 --seed 1 --json --output " + json + " --tournament " + files.Dir() + "/folder", out), 1) << out;
  TBatchResult result;
  ASSERT_EQ(ReadBatchJsonFile(json, result), "");
  ASSERT_EQ(result.mEntries.size(), 2u);
  // The two left out are the FIFO and the file past the bound.
  EXPECT_EQ(result.mLeftOut.size(), 2u);
  EXPECT_EQ(result.mPairings[0], (TBatchPairing{0, 1, true, 2, 0, 0, 2, {}, {}}));  // sitter, suicide by name
  // A result past its bound is refused before it is read.
  const std::string big = files.Dir() + "/big.json";
  { std::ofstream(big) << ""; }
  // The size is set without writing data, so the file is one byte too large at no cost, and its
  // content, being no JSON, never comes into question.
  fs::resize_file(big, MaxResultBytes + 1);
  EXPECT_EQ(run("--merge " + big, out), 2);
  EXPECT_NE(out.find("cannot read '" + big + "': larger than"), std::string::npos) << out;
}

// The README's promises about --merge, through the program: each exit and message.
TEST(BatchProgram, MergeExitsAndRefusals) {
  TempFiles files;
  // Each name has a space before it, so the list can be appended to any options. Suicide comes
  // first and is therefore side A in its pairings.
  const std::string warriors = " " + files.Write("suicide.red", Suicide) + " " + files.Write("sitter.red", Sitter) +
                               " " + files.Write("splitter.red", Splitter);
  // The low cycle limit keeps Sitter against Splitter short, since that pairing always runs to the
  // limit.
  const std::string base = "-r 4 -c 200 --json --tournament";
  std::string out;
  // Runs one batch into a named file and returns the path with a leading space, ready to be strung
  // together after --merge. It expects status 0, so a shard on its own counts as a success even
  // though it holds only part of the pairings.
  const auto shard = [&](const std::string& ParaName, const std::string& ParaOptions) {
    const std::string path = files.Dir() + "/" + ParaName;
    EXPECT_EQ(RunProgram(base + " " + ParaOptions + warriors + " --output " + path, out), 0) << out;
    return " " + path;
  };
  const std::string one = shard("1.json", "--seed 5 --shard 1/2");
  const std::string two = shard("2.json", "--seed 5 --shard 2/2");
  const std::string seed = shard("seed.json", "--seed 6 --shard 2/2");
  // The -r 5 follows the -r 4 of the base options and has to win, or this shard would have the
  // same settings as the first and the merge below would not be refused.
  const std::string rounds = shard("rounds.json", "-r 5 --seed 5 --shard 2/2");
  const std::string whole = shard("whole.json", "--seed 5");
  const std::string explainedOne = shard("explained1.json", "--explain --seed 5 --shard 1/2");
  const std::string explainedTwo = shard("explained2.json", "--explain --seed 5 --shard 2/2");
  const std::string explainedWhole = shard("explained.json", "--explain --seed 5");
  // Built by hand because the shard helper appends all three warriors, and this result needs a
  // list of two.
  std::string fewer;
  {
    const std::string path = files.Dir() + "/fewer.json";
    EXPECT_EQ(RunProgram(base + " --seed 5 --shard 2/2 " + files.Dir() + "/suicide.red " + files.Dir() +
                             "/sitter.red --output " + path, out), 0);
    fewer = " " + path;
  }
  // Results are numbered in the order given, so the first file sets what the others must match and
  // the messages speak of result 2. Status 1 means merged but still lacking pairings, status 2
  // means refused.
  const struct {
    const char* mCase;
    std::string mFiles;
    int mExit;
    std::string mMessage;
  } cases[] = {
      {"both shards", one + two, 0, ""},
      {"a shard lacking", one, 1, ""},
      {"another seed", one + seed, 2, "cannot merge: result 2 has other settings or another seed"},
      {"other settings", one + rounds, 2, "cannot merge: result 2 has other settings or another seed"},
      {"other warriors", one + fewer, 2, "cannot merge: result 2 has other warriors"},
      {"a pairing twice", one + whole, 2, "cannot merge: result 2 repeats pairing 1 of another result"},
      {"shards that explain their losses", explainedOne + explainedTwo, 0, ""},
      {"one shard explained, one not", explainedOne + two, 2,
       "cannot merge: result 2 does not explain its losses and result 1 does"},
      {"one shard not explained, one explained", one + explainedTwo, 2,
       "cannot merge: result 2 explains its losses and result 1 does not"},
      {"a file that is not there", one + " " + files.Dir() + "/none.json", 2,
       "cannot read '" + files.Dir() + "/none.json'"},
  };
  for (const auto& c : cases) {
    // Standard output goes to a file of its own, which keeps the merged JSON apart from the
    // messages in out and lets it be read back below.
    EXPECT_EQ(RunProgram("--json --merge" + c.mFiles, out, files.Dir() + "/merged.json"), c.mExit) << c.mCase << out;
    if (!c.mMessage.empty()) { EXPECT_NE(out.find(c.mMessage), std::string::npos) << c.mCase << ": " << out; }
  }
  // Merged shards keep the losses by cause: the same result as one run of the whole.
  EXPECT_EQ(RunProgram("--json --merge" + explainedOne + explainedTwo, out, files.Dir() + "/merged.json"), 0) << out;
  TBatchResult merged;
  TBatchResult single;
  ASSERT_EQ(ReadBatchJsonFile(files.Dir() + "/merged.json", merged), "");
  // The stored name begins with the separating space, which has to go before it can be used as a
  // path.
  ASSERT_EQ(ReadBatchJsonFile(explainedWhole.substr(1), single), "");
  EXPECT_TRUE(merged.mExplain);
  // The whole pairings are compared, causes included, so a merge that dropped or mixed up losses
  // would show here and not only in the wins.
  EXPECT_EQ(merged.mPairings, single.mPairings);
  EXPECT_EQ(merged.mPairings[0].mALost.mUnwritten, 4);  // Suicide dies on its own loaded DAT
  // A lacking shard is marked partial in what is written.
  EXPECT_EQ(RunProgram("--json --merge" + one, out, files.Dir() + "/merged.json"), 1);
  EXPECT_NE(ReadFile(files.Dir() + "/merged.json").find("\"partial\": true"), std::string::npos);
}

TEST(BatchProgram, OptionsThatBatchesCannotHonourOrOutputsThatFail) {
  TempFiles files;
  const std::string warriors = " " + files.Write("a.red", Sitter) + " " + files.Write("b.red", Suicide);
  std::string out;
  EXPECT_EQ(RunProgram("--tournament --scoring wins" + warriors, out), 2);
  EXPECT_NE(out.find("--scoring is not for batches"), std::string::npos) << out;
  // Here the status alone is checked; the benchmark must refuse the option just as the tournament
  // does.
  EXPECT_EQ(RunProgram("--benchmark " + files.Dir() + " --scoring survivors" + warriors, out), 2);
  // Help that cannot be written is no success.
  if (fs::exists("/dev/full")) { EXPECT_EQ(RunProgram("--help", out, "/dev/full"), 2) << out; }
  // --output into a folder that is not there: a message, status 2, nothing left behind.
  EXPECT_EQ(RunProgram("-r 2 --tournament" + warriors + " --output " + files.Dir() + "/no/result.txt", out), 2);
  // The message names the path as it was given, so the user can see which output failed.
  EXPECT_NE(out.find("cannot write the results to '" + files.Dir() + "/no/result.txt'"), std::string::npos) << out;
  // --output replaces a file whole and leaves no temporary file beside it.
  const std::string target = files.Write("result.txt", "old");
  EXPECT_EQ(RunProgram("-r 2 --seed 1 --csv --tournament" + warriors + " --output " + target, out), 0) << out;
  const std::string csv = ReadFile(target);
  EXPECT_TRUE(CsvIsWhole(csv)) << csv;
  int entries = 0;
  // The comparison adds 0 or 1, so entries counts the names that begin with a dot. A leftover
  // under any other name would not be noticed here.
  for (const auto& entry : fs::directory_iterator(files.Dir())) entries += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);
}

// "Left out" shows the first error with its line, not the first message; a file given
// twice plays once, with a warning.
TEST(BatchProgram, LeftOutShowsTheErrorAndAFileGivenTwicePlaysOnce) {
  TempFiles files;
  const std::string sitter = files.Write("sitter.red", Sitter);
  const std::string suicide = files.Write("suicide.red", Suicide);
  // No ';assert' (a warning on line 2) before the error on line 3.
  const std::string bad = files.Write("bad.red", ";redcode-94\n;name Bad\nhere 0\n");
  const std::string json = files.Dir() + "/result.json";
  std::string out;
  // The last argument spells the path of sitter.red with an extra "/./", so comparing the names as
  // plain strings would miss that it is the same file.
  EXPECT_EQ(RunProgram("-r 2 --seed 1 --json --output " + json + " --tournament " + sitter + " " + suicide + " " + bad +
                           " " + files.Dir() + "/./sitter.red",
                       out),
            1);
  EXPECT_NE(out.find("'" + files.Dir() + "/./sitter.red' is given twice; it plays once"), std::string::npos) << out;
  TBatchResult result;
  ASSERT_EQ(ReadBatchJsonFile(json, result), "");
  // Four files were given: one is a repeat and one does not assemble, which leaves Sitter and
  // Suicide.
  ASSERT_EQ(result.mEntries.size(), 2u);
  ASSERT_EQ(result.mLeftOut.size(), 1u);
  EXPECT_EQ(result.mLeftOut[0].mMessage, bad + ":3:1: error: unknown opcode 'here'");
  // Entries keep the order of the command line here, so Sitter is side A and wins both rounds.
  EXPECT_EQ(result.mPairings[0], (TBatchPairing{0, 1, true, 2, 0, 0, 2, {}, {}}));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under a memory limit most of 400 threads cannot start: the run goes on with those
// that did and gives the result a single thread gives.
TEST(BatchProgram, ThreadsThatCannotStartAreDoneWithout) {
  TempFiles files;
  const std::string warriors = " " + files.Write("a.red", Sitter) + " " + files.Write("b.red", Suicide);
  std::string out;
  // The limit is in KiB and covers address space, about 390 MiB. With the usual 8 MiB of stack for
  // each thread on Linux, 400 threads would need around 3200 MiB. It is set inside the shell that
  // starts the runner, so the test program itself is not limited.
  const std::string command = "ulimit -v 400000; " + std::string(HALVORN_BATTLE_PATH) +
                              " -r 64 --seed 1 --json -j 400 --tournament" + warriors + " 2>&1";
  // The command is wrapped in single quotes, so no path in it may contain one.
  FILE* pipe = popen(("sh -c '" + command + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  TBatchResult result;
  // Standard error was joined to standard output, so a complaint about threads would stand in the
  // text that has to parse as JSON.
  ASSERT_EQ(ReadBatchJson(out, result), "") << out;
  // Sitter wins all 64 rounds, which also shows that no round was lost or played twice when
  // threads were missing.
  EXPECT_EQ(result.mPairings[0], (TBatchPairing{0, 1, true, 64, 0, 0, 64, {}, {}}));
}
#endif

// A scheduler's signal during a long tournament: the pairings done are written as a
// partial result to --output, and the process ends by that signal.
TEST(BatchProgram, SignalWritesThePartialResultAndEndsByTheSignal) {
  TempFiles files;
  const std::string pSuicide = files.Write("p.red", PSuicide);
  const std::string sitter = files.Write("sitter.red", Sitter);
  const std::string splitter = files.Write("splitter.red", Splitter);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // Each signal gets its own output file, so a result left by an earlier pass cannot be taken
    // for this one's.
    const std::string output = files.Dir() + "/result-" + std::to_string(signal) + ".json";
    // PSuicide's two pairings are played whole and first; Sitter against Splitter ties
    // 20,000 rounds of 80,000 cycles, far longer than the test waits.
    const std::string program = HALVORN_BATTLE_PATH;
    // A single thread plays the pairings one after another, so the long one cannot hold up the
    // reports of the short ones.
    const char* const argv[] = {program.c_str(), "-j",    "1",          "-r",           "20000", "--seed",
                                "3",             "--json", "--output",  output.c_str(), "--tournament",
                                pSuicide.c_str(), sitter.c_str(), splitter.c_str(), nullptr};
    int terminal = -1;
    // The child's standard error is a terminal, so that it shows its progress.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    // execv returns only when it fails. _exit then leaves at once, without running the exit
    // handlers or flushing the buffers that the child copied from the test program.
    if (child == 0) {
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    // Wait (bounded) until the first pairing is reported done.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Either count will do, because the second pairing is short and the display may have moved
    // past 1/3 before it is seen.
    while (shown.find("pairings 1/3") == std::string::npos && shown.find("pairings 2/3") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd wait{terminal, POLLIN, 0};
      // A quiet second is no failure; going round again checks the deadline.
      if (poll(&wait, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      // On Linux reading the terminal fails once the child has closed its side, so a runner that
      // ends too early stops the wait instead of using up the full minute.
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("pairings "), std::string::npos) << shown;
    // By now at least one pairing is done and the endless one is still to come or in play, so the
    // result has to be partial but not empty.
    kill(child, signal);
    // The child ends by the signal within a bounded time, or the test ends it.
    int status = 0;
    pid_t ended = 0;
    for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         ended == 0 && std::chrono::steady_clock::now() < limit;) {
      char buffer[256];
      pollfd wait{terminal, POLLIN, 0};
      // The terminal is still read while waiting, because a child blocked on writing progress to a
      // full terminal could not get to its end.
      if (poll(&wait, 1, 100) > 0 && read(terminal, buffer, sizeof buffer) <= 0) {
        // The terminal closed: the child is ending.
      }
      // WNOHANG makes this return 0 while the child still runs, which keeps the loop going; the
      // process id ends it.
      ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      // The killed child has to be waited for as well, or it would stay as a zombie for the rest
      // of the test run.
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the runner did not end after signal " << signal;
    }
    close(terminal);
    // WIFSIGNALED holds only if the signal itself ended the process. A runner that caught it and
    // called exit, even with 128 plus the signal number, would fail here, and a scheduler could
    // not tell what had happened.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " status " << status;
    TBatchResult result;
    // The file must be complete JSON that the reader accepts, not whatever had been written when
    // the signal came.
    ASSERT_EQ(ReadBatchJsonFile(output, result), "") << signal;
    EXPECT_TRUE(result.Partial());
    // PSuicide dies at its first step, every round; Sitter against Splitter is not done.
    ASSERT_EQ(result.mPairings.size(), 3u);
    // PSuicide is side A, so its 20000 lost rounds appear as wins of side B.
    EXPECT_EQ(result.mPairings[0], (TBatchPairing{0, 1, true, 0, 20000, 0, 20000, {}, {}})) << signal;
    // Whether the second pairing finished depends on when the signal arrived, so its counts are
    // checked only if it is marked done.
    if (result.mPairings[1].mDone) { EXPECT_EQ(result.mPairings[1], (TBatchPairing{0, 2, true, 0, 20000, 0, 20000, {}, {}})); }
    // This pairing would take 20000 * 80000 = 1.6 * 10^9 cycles, so it cannot have finished before
    // the signal.
    EXPECT_FALSE(result.mPairings[2].mDone);
  }
}

}  // namespace
}  // namespace halvorn::cli
