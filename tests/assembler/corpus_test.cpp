// Every warrior of the community corpus, assembled with the settings it was listed
// with, must give pMARS's listing: name, author, start and every instruction.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/command_line.h"
#include "engine/instruction.h"
#include "tests/corpus_directory.h"

namespace halvorn {
namespace {

// Checks the assembler against listings saved from pMARS, one parameterized test for each usable
// manifest row. ReadManifest turns the rows into CorpusEntry values, and the test feeds each
// entry's flags through pmarsw95's own command-line parser to get the settings. ParseListing reads
// the expected program, Assemble produces the actual one, and the two are compared field by field.
// Operand values are compared modulo the core size. Finally the load file is assembled again and
// must give the same binary image.
const std::string CorpusDir = test::CorpusDirectory();

// A file that cannot be opened reads as an empty string, not as an error. The callers notice it
// later: ParseListing reports "no Program line", and an empty manifest gives no entries.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct CorpusEntry {
  std::string mFile;
  std::string mFlags;
  bool mMissingAssertWarning = false;  // pMARS warned about a missing ';assert'
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CorpusEntry. Failure messages then show the file and its flags instead of raw bytes.
void PrintTo(const CorpusEntry& entry, std::ostream* os) { *os << entry.mFile << " " << entry.mFlags; }

// The first row names the columns, so the flags and the warning may stand in any column; the file
// name is taken from the first. Rows too short to reach the flags column, and rows with an empty
// first field such as a blank line, are skipped.
std::vector<CorpusEntry> ReadManifest() {
  std::vector<CorpusEntry> entries;
  std::istringstream manifest(ReadFile(CorpusDir + "MANIFEST.tsv"));
  std::string line;
  std::vector<std::string> header;
  std::size_t flagsColumn = 0;
  std::size_t warningColumn = 0;
  bool first = true;
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at each tab and keeps empty fields, so that later columns do not shift: "a.red", tab,
    // tab, "x" gives three fields, the second empty. The last field has no tab after it and ends
    // the loop.
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (first) {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == "pmars_flags") flagsColumn = i;
        else if (fields[i] == "pmars_warning") warningColumn = i;
      first = false;
      continue;
    }
    if (fields.size() > flagsColumn && !fields[0].empty())
      entries.push_back({fields[0], fields[flagsColumn],
                         fields.size() > warningColumn &&
                             fields[warningColumn].find("missing-assert") != std::string::npos});
  }
  return entries;
}

// One instruction of a pMARS listing; '88 listings leave the modifier out (-1).
struct ListedInstruction {
  int mCode = -1;
  int mModifier = -1;
  int mModeA = -1;
  long mValueA = 0;
  int mModeB = -1;
  long mValueB = 0;
};

struct Listing {
  std::string mName;
  std::string mAuthor;
  int mStart = 0;
  std::vector<ListedInstruction> mInstructions;
};

// Returns the position of text in a name table, or -1. Table entries may be padded with blanks at
// the end, which are removed from a copy before comparing; text itself must come without padding.
int IndexOf(const char* const* table, int count, const std::string& text) {
  for (int i = 0; i < count; ++i) {
    std::string entry = table[i];
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (entry == text) return i;
  }
  return -1;
}

// Listing lines: a 7-column label field ("START" marks the start), the opcode with
// its modifier, then "M VALUE, M VALUE".
bool ParseListing(const std::string& text, Listing& listing, std::string& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line.rfind("Program \"", 0) != 0) {
    error = "no Program line";
    return false;
  }
  const std::size_t nameEnd = line.rfind("\" (length ");
  // Searching from nameEnd keeps a ") by" inside the program name from matching. When nameEnd is
  // npos this search fails too, and the test below catches both.
  const std::size_t by = line.find(") by \"", nameEnd);
  if (nameEnd == std::string::npos || by == std::string::npos || line.back() != '"') {
    error = "bad Program line: " + line;
    return false;
  }
  // The opening 'Program "' is 9 characters long and ') by "' is 6; the 7 also takes off the
  // closing quote. For 'Program "Imp" (length 1) by "X"', nameEnd is 12 and by is 23, so the name
  // has 12 - 9 = 3 characters and the author 31 - 23 - 7 = 1.
  listing.mName = line.substr(9, nameEnd - 9);
  listing.mAuthor = line.substr(by + 6, line.size() - by - 7);
  while (std::getline(in, line)) {
    // The length test must come first: compare(7, ...) and substr(7) throw on a line shorter than
    // 7 characters.
    if (line.size() < 30 || line.compare(7, 3, "ORG") == 0 || line.compare(7, 3, "END") == 0) continue;
    const std::string label = line.substr(0, 7);
    std::istringstream fields(line.substr(7));
    std::string op;
    fields >> op;
    ListedInstruction i;
    const std::size_t dot = op.find('.');
    const std::string mnemonic = op.substr(0, dot);
    // CMP is another name for SEQ, so both give the same code.
    i.mCode = mnemonic == "CMP" ? op_seq : IndexOf(InstructionCodeName, 18, mnemonic);
    if (i.mCode < 0) continue;  // the score line of a listing made with rounds
    // The dot stays in the text that is looked up, because the table's names include it.
    if (dot != std::string::npos) i.mModifier = IndexOf(ModifierName, 27, op.substr(dot));
    std::string rest;
    std::getline(fields, rest);
    char modeA = 0, modeB = 0, comma = 0;
    std::istringstream operands(rest);
    // Extraction skips the blanks that align the columns, so "$     0, $    -1" gives '$', 0, ',',
    // '$', -1. Reaching the end of the line after the last number does not set the fail state.
    operands >> modeA >> i.mValueA >> comma >> modeB >> i.mValueB;
    if (!operands || comma != ',') {
      error = "bad instruction line: " + line;
      return false;
    }
    i.mModeA = IndexOf(AddressingModeName, 8, std::string(1, modeA));
    i.mModeB = IndexOf(AddressingModeName, 8, std::string(1, modeB));
    // The size before push_back is the index of this instruction: START on the third one gives 2.
    // Without a START label mStart stays 0.
    if (label.rfind("START", 0) == 0) listing.mStart = static_cast<int>(listing.mInstructions.size());
    listing.mInstructions.push_back(i);
  }
  return true;
}

// Brings a value into 0 to coreSize - 1. The % operator keeps the sign of the dividend, so in a
// core of 8000, -1 stays -1 and becomes 7999 by the addition. coreSize must not be 0.
long Reduced(long value, long coreSize) {
  long r = value % coreSize;
  return r < 0 ? r + coreSize : r;
}

class CorpusTest : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusTest, AssemblesToPmarsListing) {
  const CorpusEntry& entry = GetParam();
  std::vector<std::string> args{"pmarsw95", entry.mFile};
  std::istringstream flags(entry.mFlags);
  for (std::string flag; flags >> flag;) args.push_back(flag);
  std::vector<const char*> argv;
  // argv points into the strings of args, so args must not change from here until the parser has
  // returned.
  for (const auto& a : args) argv.push_back(a.c_str());
  AssemblerCommandLine options;
  std::string error;
  ASSERT_TRUE(ParseAssemblerCommandLine(static_cast<int>(argv.size()), argv.data(), options, error)) << error;

  Listing listing;
  const std::string listingFile = entry.mFile.substr(0, entry.mFile.rfind('.')) + ".txt";
  ASSERT_TRUE(ParseListing(ReadFile(CorpusDir + "listings/" + listingFile), listing, error)) << error;

  const AssembleResult result = Assemble(ReadFile(CorpusDir + entry.mFile), entry.mFile, options.mSettings);
  ASSERT_FALSE(result.HasErrors()) << result.DiagnosticsText();
  const bool warned = result.DiagnosticsText().find("Missing ';assert'") != std::string::npos;
  // Checked both ways: a missing warning fails the test just as an unexpected one does.
  EXPECT_EQ(warned, entry.mMissingAssertWarning) << result.DiagnosticsText();
  EXPECT_EQ(result.mName, listing.mName);
  EXPECT_EQ(result.mAuthor, listing.mAuthor);
  EXPECT_EQ(result.mStart, listing.mStart);
  // Must stop the test on a mismatch, since the loop below indexes both lists up to the listing's
  // size.
  ASSERT_EQ(result.mInstructions.size(), listing.mInstructions.size());
  const long coreSize = options.mSettings.mCoreSize;
  for (std::size_t n = 0; n < listing.mInstructions.size(); ++n) {
    const ListedInstruction& want = listing.mInstructions[n];
    const AssembledInstruction& got = result.mInstructions[n];
    // A listing without modifiers is compared with the default that follows from its opcode and
    // both modes.
    const int modifier = want.mModifier >= 0
                             ? want.mModifier
                             : DefaultModifier(static_cast<std::uint8_t>(want.mCode),
                                               static_cast<std::uint8_t>(want.mModeA),
                                               static_cast<std::uint8_t>(want.mModeB));
    EXPECT_EQ(got.mCode, want.mCode) << "instruction " << n;
    EXPECT_EQ(got.mModifier, modifier) << "instruction " << n;
    EXPECT_EQ(got.mAddressingModeA, want.mModeA) << "instruction " << n;
    EXPECT_EQ(got.mAddressingModeB, want.mModeB) << "instruction " << n;
    EXPECT_EQ(Reduced(got.mValueA, coreSize), Reduced(want.mValueA, coreSize)) << "instruction " << n;
    EXPECT_EQ(Reduced(got.mValueB, coreSize), Reduced(want.mValueB, coreSize)) << "instruction " << n;
  }

  // The load file assembles again, with the same settings, to the same binary. It is
  // written in '94 notation (every modifier named, an ORG), so '88 rules do not apply to it.
  const std::string loadFile = LoadFileText(result);
  AssemblerSettings loadSettings = options.mSettings;
  loadSettings.mIcws88 = false;
  const AssembleResult again = Assemble(loadFile, "load.red", loadSettings);
  EXPECT_FALSE(again.HasErrors()) << again.DiagnosticsText() << loadFile;
  EXPECT_EQ(BinaryImage(again), BinaryImage(result)) << loadFile;
}

// GoogleTest accepts only letters, digits and underscores here, so "a-b.red" becomes "a_b". Names
// must also be unique, so two files may not differ only in their punctuation or extension.
std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
  std::string name = info.param.mFile.substr(0, info.param.mFile.rfind('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(ReadManifest()), EntryName);
// Without the corpus there is nothing to instantiate; the test below says so.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTest);

TEST(CorpusManifest, IsReadable) {
  HALVORN_REQUIRE_CORPUS();
  // An unreadable manifest would otherwise just leave the suite above without tests, and the run
  // would still pass.
  EXPECT_FALSE(ReadManifest().empty()) << "cannot read " << CorpusDir << "MANIFEST.tsv";
}

}  // namespace
}  // namespace halvorn
