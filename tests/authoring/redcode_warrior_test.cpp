#include "authoring/redcode_warrior.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "tests/authoring/warrior_bytes.h"

namespace halvorn {
namespace {

using test::TWarriorBytes;

const TRedcodeInstruction MovI01{1, 6, 1, 1, 0, 1};
const TRedcodeInstruction SplB{11, 1, 1, 4, -3, 7999};

// Two records: MOV.I $0, $1 and SPL.B $-3, >7999.
TWarriorBytes TwoInstructionImage() {
  TWarriorBytes b;
  b.Text("Imp").Text("A. K. Dewdney").I32(1).I32(2);
  b.Record(1, 6, 1, 0, 1, 1).Record(11, 1, 1, -3, 4, 7999);
  return b;
}

bool Load(TRedcodeWarrior& w, const std::string& bytes) {
  std::istringstream in(bytes);
  return w.LoadFromStream(in);
}

TEST(RedcodeWarrior, FreshWarrior) {
  TRedcodeWarrior w;
  EXPECT_EQ(w.Name(), "unknown");
  EXPECT_EQ(w.Author(), "unknown");
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.InstructionStart(), 0);
  EXPECT_EQ(w.Instruction(0), nullptr);
}

TEST(RedcodeWarrior, LoadsACompleteImageAndIgnoresTrailingBytes) {
  TRedcodeWarrior w;
  ASSERT_TRUE(Load(w, TwoInstructionImage().Raw("trailing garbage").Bytes()));
  EXPECT_EQ(w.Name(), "Imp");
  EXPECT_EQ(w.Author(), "A. K. Dewdney");
  EXPECT_EQ(w.InstructionStart(), 1);
  ASSERT_EQ(w.Size(), 2);
  EXPECT_EQ(*w.Instruction(0), MovI01);
  EXPECT_EQ(*w.Instruction(1), SplB);
  EXPECT_EQ(w.Instruction(-1), nullptr);
  EXPECT_EQ(w.Instruction(2), nullptr);
}

TEST(RedcodeWarrior, RecordLayoutIsTheFileLayout) {
  // The twelve bytes of one record, read by the record's own loader.
  TRedcodeInstruction r{};
  std::istringstream in(std::string("\x0B\x01\x01\x04\xFD\xFF\xFF\xFF\x3F\x1F\x00\x00", 12));
  ASSERT_TRUE(r.LoadFromStream(in));
  EXPECT_EQ(r, SplB);
}

// The assembler copies the source's bytes: UTF-8 from the editor, 8-bit text
// (Latin-1) from older files.
TEST(RedcodeWarrior, TextFieldsAreUtf8WhereValidElseLatin1) {
  struct TCase {
    const char* mName;
    const char* mAuthor;
    const char* mExpectedName;
    const char* mExpectedAuthor;
  };
  const TCase cases[] = {
      {"J\xF6rg", "M\xFCller", "J\xC3\xB6rg", "M\xC3\xBCller"},
      {"\xE2\x9C\x93 Check", "\xCE\xB1\xCE\xB2", "\xE2\x9C\x93 Check", "\xCE\xB1\xCE\xB2"},
  };
  for (const TCase& c : cases) {
    TRedcodeWarrior w;
    TWarriorBytes b;
    b.Text(c.mName).Text(c.mAuthor).I32(0).I32(0);
    ASSERT_TRUE(Load(w, b.Bytes()));
    EXPECT_EQ(w.Name(), c.mExpectedName);
    EXPECT_EQ(w.Author(), c.mExpectedAuthor);
  }
}

// A warrior with an empty ;name or ;author has none: the last warrior's texts
// must not stay with it.
TEST(RedcodeWarrior, EmptyOrNegativeLengthsClearThePreviousTexts) {
  struct Case { const char* what; std::int16_t nameLength, authorLength; };
  for (const Case c : {Case{"zero lengths", 0, 0}, Case{"negative lengths", -1, -300}}) {
    SCOPED_TRACE(c.what);
    TRedcodeWarrior w;
    ASSERT_TRUE(Load(w, TwoInstructionImage().Bytes()));
    TWarriorBytes b;
    b.I16(c.nameLength).I16(c.authorLength).I32(0).I32(0);
    ASSERT_EQ(b.Bytes().size(), 12u);
    ASSERT_TRUE(Load(w, b.Bytes()));
    EXPECT_EQ(w.Name(), "");
    EXPECT_EQ(w.Author(), "");
    EXPECT_EQ(w.Size(), 0);
  }
  TRedcodeWarrior fresh;
  EXPECT_EQ(fresh.Name(), "unknown");
  ASSERT_TRUE(Load(fresh, TWarriorBytes().Text("Imp").I16(0).I32(0).I32(0).Bytes()));
  EXPECT_EQ(fresh.Name(), "Imp");
  EXPECT_EQ(fresh.Author(), "");
}

TEST(RedcodeWarrior, InstructionStartUsesTheLowSixteenBits) {
  struct Case { std::string bytes; std::int16_t start; };
  for (const Case& c : {Case{std::string("\x05\x00\x01\x00", 4), 5},
                        Case{std::string("\xFF\xFF\x00\x00", 4), -1},
                        Case{std::string("\x00\x80\xFF\x7F", 4), -32768}}) {
    TRedcodeWarrior w;
    ASSERT_TRUE(Load(w, TWarriorBytes().I16(0).I16(0).Raw(c.bytes).I32(0).Bytes()));
    EXPECT_EQ(w.InstructionStart(), c.start);
  }
}

TEST(RedcodeWarrior, ValuesAndCodesAreStoredUnchecked) {
  TRedcodeWarrior w;
  TWarriorBytes b;
  b.Text("x").Text("y").I32(0).I32(1).Record(31, 255, 9, 123456, 200, -2000000);
  ASSERT_TRUE(Load(w, b.Bytes()));
  EXPECT_EQ(*w.Instruction(0), (TRedcodeInstruction{31, 255, 9, 200, 123456, -2000000}));
}

// Cutting the image after each prefix length shows what every short file
// leaves behind.
TEST(RedcodeWarrior, ShortFilesFailAndLeaveWhatWasRead) {
  const std::string full = TwoInstructionImage().Bytes();
  // Offsets: name length 0, name 2, author length 5, author 7, start 20,
  // count 24, records 28 and 40, end 52.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    TRedcodeWarrior w;
    EXPECT_FALSE(Load(w, full.substr(0, cut)));
    EXPECT_EQ(w.Name(), cut >= 5 ? "Imp" : "unknown");
    EXPECT_EQ(w.Author(), cut >= 20 ? "A. K. Dewdney" : "unknown");
    // A start cut short already holds the low byte it delivered.
    EXPECT_EQ(w.InstructionStart(), cut >= 21 ? 1 : 0);
    // The count is stored only when the stream holds all the records it
    // announces: a file cut anywhere in them leaves the warrior without code.
    EXPECT_EQ(w.Size(), 0);
  }
}

// The count is weighed against whole records, not bytes: three records
// announced where two and a piece follow store none of them.
TEST(RedcodeWarrior, ShortFileInTheThirdRecordStoresNoRecord) {
  TRedcodeWarrior w;
  TWarriorBytes b;
  b.Text("n").Text("a").I32(0).I32(3).Record(1, 6, 1, 0, 1, 1).Record(11, 1, 1, -3, 4, 7999);
  b.I8(2).I8(4).I8(1);
  EXPECT_FALSE(Load(w, b.Bytes()));
  EXPECT_EQ(w.Name(), "n");
  EXPECT_EQ(w.Size(), 0);
}

TEST(RedcodeWarrior, ImpossibleCountsFailWithoutTouchingTheWarrior) {
  struct Case { const char* what; std::int32_t count; std::string tail; };
  for (const Case& c : {Case{"negative", -1, ""}, Case{"most negative", INT32_MIN, ""},
                        Case{"beyond the stream", 1000, std::string(999, '\0')},
                        Case{"more records than follow, fewer than the bytes", 3, std::string(35, '\0')},
                        Case{"huge", INT32_MAX, std::string(24, '\0')}}) {
    SCOPED_TRACE(c.what);
    TRedcodeWarrior w;
    ASSERT_TRUE(Load(w, TwoInstructionImage().Bytes()));
    EXPECT_FALSE(Load(w, TWarriorBytes().Text("B").Text("C").I32(7).I32(c.count).Raw(c.tail).Bytes()));
    EXPECT_EQ(w.Name(), "B");
    EXPECT_EQ(w.InstructionStart(), 7);
    ASSERT_EQ(w.Size(), 2);
    EXPECT_EQ(*w.Instruction(1), SplB);
  }
}

// A stream that cannot seek, as a pipe would be.
class TForwardOnlyBuffer : public std::streambuf {
 public:
  explicit TForwardOnlyBuffer(std::string bytes) : mBytes(std::move(bytes)) {
    setg(mBytes.data(), mBytes.data(), mBytes.data() + mBytes.size());
  }
 private:
  std::string mBytes;
};

TEST(RedcodeWarrior, StreamsWithoutPositionsLoadTheSame) {
  const std::string full = TwoInstructionImage().Bytes();
  for (const std::size_t cut : {full.size(), std::size_t{29}, std::size_t{45}}) {
    SCOPED_TRACE(cut);
    TRedcodeWarrior seekable, forward;
    std::istringstream a(full.substr(0, cut));
    TForwardOnlyBuffer buffer(full.substr(0, cut));
    std::istream b(&buffer);
    EXPECT_EQ(seekable.LoadFromStream(a), forward.LoadFromStream(b));
    ASSERT_EQ(seekable.Size(), forward.Size());
    for (int i = 0; i < seekable.Size(); ++i)
      EXPECT_EQ(*seekable.Instruction(i), *forward.Instruction(i));
  }
  TRedcodeWarrior w;
  TForwardOnlyBuffer huge(TWarriorBytes().I16(0).I16(0).I32(0).I32(INT32_MAX).Raw("abc").Bytes());
  std::istream in(&huge);
  EXPECT_FALSE(w.LoadFromStream(in));
  EXPECT_EQ(w.Size(), 0);
}

TEST(RedcodeWarrior, WritingSizeKeepsThePrefixAndZeroesTheTail) {
  TRedcodeWarrior w;
  ASSERT_TRUE(Load(w, TwoInstructionImage().Bytes()));
  w.SetSize(1);
  ASSERT_EQ(w.Size(), 1);
  EXPECT_EQ(*w.Instruction(0), MovI01);
  w.SetSize(3);
  ASSERT_EQ(w.Size(), 3);
  EXPECT_EQ(*w.Instruction(0), MovI01);
  EXPECT_EQ(*w.Instruction(1), TRedcodeInstruction{});
  EXPECT_EQ(*w.Instruction(2), TRedcodeInstruction{});
}

}  // namespace
}  // namespace halvorn
