/*
 * Checks one core cell: a 16-bit word packing opcode, modifier and both addressing modes, plus two
 * signed operand values. The tests go from packing with xSet through normalising, filling and
 * comparing cells to the stream form and back. Expected numbers are written out, so a change to
 * the bit layout or the byte order fails here even if saving and loading still agree with each
 * other.
 */
#include "engine/instruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace halvorn {
namespace {

std::string Bytes(const std::string& s) {
  std::string out;
  char buf[4];
  // The unsigned type keeps a byte such as FF from being sign-extended and printed as more than
  // two digits.
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

TEST(Instruction, PacksAndUnpacksTheWord) {
  // The opcode starts at bit 11, the modifier at bit 6, mode A at bit 3 and mode B at bit 0: 0 +
  // (4 << 6) + (1 << 3) + 1 = 265.
  EXPECT_EQ(EmptyCell.mCompressed, 265);
  EXPECT_EQ(EmptyCell.InstructionCode(), op_dat);
  EXPECT_EQ(EmptyCell.Modifier(), mod_f);
  EXPECT_EQ(EmptyCell.AddressingModeA(), am_direct);
  EXPECT_EQ(EmptyCell.AddressingModeB(), am_direct);

  Tinstruction i{};
  i.xSet(op_mov, mod_i, am_direct, 0, am_direct, 1);
  EXPECT_EQ(i.mCompressed, 2441);
  i.xSet(op_stp, mod_bz, am_a_postincrement, 5, am_a_postincrement, -5);
  // 17 << 11 is 34816, 26 << 6 is 1664 and the two modes of 7 give 63, together 36543.
  EXPECT_EQ(i.mCompressed, 36543);
  EXPECT_EQ(i.mValueA, 5);
  EXPECT_EQ(i.mValueB, -5);
  // Out-of-range numbers are masked to their field and do not spill into neighbours.
  i.xSet(op_dat, 33, am_immediate, 0, 9, 0);
  // 33 & 31 is 1 and 9 & 7 is 1. Unmasked, 33 << 6 would also set bit 11 and turn the opcode into
  // 1.
  EXPECT_EQ(i.Modifier(), 1u);
  EXPECT_EQ(i.AddressingModeB(), 1u);
  EXPECT_EQ(i.InstructionCode(), 0u);
}

// Results lie in 0 to modulus - 1 for negative input too, where C++'s % alone would give -1 for
// the first row. Exact negative multiples must give 0, not the modulus.
TEST(Instruction, WarpAround) {
  struct Row { int value, modulus, expected; };
  for (const Row& r : {Row{-1, 8000, 7999}, Row{-8000, 8000, 0}, Row{8000, 8000, 0},
                       Row{12345, 8000, 4345}, Row{-32768, 16384, 0}, Row{32767, 16384, 16383},
                       Row{5, 1, 0}})
    EXPECT_EQ(WarpAround(r.value, r.modulus), r.expected) << r.value << " mod " << r.modulus;
}

// Sizes around the doubling copies' steps, up to a core of 8000 and the largest core.
TEST(Instruction, FillCellsSetsExactlyTheCountGiven) {
  const Tinstruction cell{-5, 7, PackInstructionWord(op_mov, mod_i, am_direct, am_b_postincrement)};
  const Tinstruction guard{1, 2, 3};
  for (const std::size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 100, 8000, 8001, 32767}) {
    // One guard cell on each side shows a write outside the range; with a count of 0 both must
    // survive.
    std::vector<Tinstruction> cells(count + 2, guard);
    FillCells(cells.data() + 1, count, cell);
    EXPECT_EQ(cells.front(), guard) << count;
    EXPECT_EQ(cells.back(), guard) << count;
    EXPECT_EQ(std::count(cells.begin() + 1, cells.end() - 1, cell), static_cast<std::ptrdiff_t>(count)) << count;
  }
}

TEST(Instruction, SecureNormalisesEveryField) {
  Tinstruction i{};
  // Five-bit fields can hold numbers past the last opcode and modifier. Secure reduces them by
  // remainder: 20 mod 18 = 2 and 30 mod 27 = 3, while 16001 mod 8000 = 1.
  i.mCompressed = static_cast<std::uint16_t>((20 << 11) | (30 << 6) | (3 << 3) | 6);
  i.mValueA = -3;
  i.mValueB = 16001;
  i.Secure(8000);
  EXPECT_EQ(i.InstructionCode(), op_add);
  EXPECT_EQ(i.Modifier(), mod_ba);
  EXPECT_EQ(i.AddressingModeA(), 3u);
  EXPECT_EQ(i.AddressingModeB(), 6u);
  EXPECT_EQ(i.mValueA, 7997);
  EXPECT_EQ(i.mValueB, 1);
}

TEST(Instruction, StreamFormPutsThePackedWordFirst) {
  std::ostringstream out;
  ASSERT_TRUE(EmptyCell.SaveToStream(out));
  // The low byte comes first: 265 is 0x0109, written as 09 01.
  EXPECT_EQ(Bytes(out.str()), "09 01 00 00 00 00 ");

  Tinstruction i{};
  i.xSet(op_mov, mod_i, am_direct, -1, am_direct, 258);
  std::ostringstream out2;
  ASSERT_TRUE(i.SaveToStream(out2));
  EXPECT_EQ(Bytes(out2.str()), "89 09 FF FF 02 01 ");

  std::istringstream in(out2.str());
  Tinstruction back{};
  ASSERT_TRUE(back.LoadFromStream(in));
  EXPECT_EQ(back, i);
}

TEST(Instruction, ShortStreamKeepsWhatWasRead) {
  Tinstruction i{11, 22, 33};
  // Three bytes hold the whole word but only half of the next value. The word is replaced, both
  // values stay, and false is the sole sign that the cell is partly loaded.
  std::istringstream in(std::string("\x89\x09\x05", 3));
  EXPECT_FALSE(i.LoadFromStream(in));
  EXPECT_EQ(i.mCompressed, 0x0989);
  EXPECT_EQ(i.mValueA, 11);
  EXPECT_EQ(i.mValueB, 22);
}

TEST(Instruction, FailingWriteReportsFalse) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(EmptyCell.SaveToStream(out));
}

TEST(Instruction, SimilarityPercentage) {
  Tinstruction a{};
  a.xSet(op_dat, mod_a, am_immediate, 0, am_immediate, 0);
  Tinstruction b{};
  b.xSet(op_stp, mod_bz, am_a_postincrement, 7999, am_a_postincrement, 7999);
  EXPECT_DOUBLE_EQ(a.SimilarityPercentage(a, 8000), 100.0);
  EXPECT_DOUBLE_EQ(b.SimilarityPercentage(b, 2), 100.0);
  EXPECT_NEAR(a.SimilarityPercentage(b, 8000), 0.0, 1e-9);
  Tinstruction c = a;
  c.xSet(op_dat, mod_a, am_immediate, 0, am_immediate, 7999);
  // Six fields weigh the same: five match and the sixth adds nothing, giving 500 / 6. Values 0 and
  // 7999 count as farthest apart, although they are neighbours around the core.
  EXPECT_NEAR(a.SimilarityPercentage(c, 8000), 500.0 / 6.0, 1e-9);
}

TEST(Instruction, NameTables) {
  EXPECT_STREQ(InstructionCodeName[op_stp], "STP");
  EXPECT_STREQ(ModifierName[mod_f], ".F ");
  EXPECT_STREQ(ModifierName[mod_bz], ".BZ");
  EXPECT_STREQ(AddressingModeName[am_a_postincrement], "}");
  for (const char* name : ModifierName) EXPECT_EQ(std::string(name).size(), 3u);
}

}  // namespace
}  // namespace halvorn
