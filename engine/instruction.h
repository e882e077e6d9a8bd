// One Redcode instruction as a core cell holds it: two values and a packed word
// with opcode, modifier and both addressing modes. Shared by the engine, the
// assembler and every window that shows instructions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace halvorn {

// Opcode numbers.
enum : std::uint16_t {
  op_dat = 0, op_mov, op_add, op_sub, op_mul, op_div, op_mod, op_jmp, op_jmz,
  op_jmn, op_djn, op_spl, op_slt, op_seq, op_sne, op_nop, op_ldp, op_stp
};
constexpr int InstructionCodeCountDefined = 18;

// Modifier numbers: the seven ICWS'94 ones, then the twenty on the C, M, Y, Z fields.
enum : std::uint16_t {
  mod_a = 0, mod_b, mod_ab, mod_ba, mod_f, mod_x, mod_i,
  mod_c, mod_ca, mod_cb, mod_ac, mod_bc,
  mod_m, mod_ma, mod_mb, mod_am, mod_bm,
  mod_y, mod_ya, mod_yb, mod_ay, mod_by,
  mod_z, mod_za, mod_zb, mod_az, mod_bz
};
constexpr int ModifierCountDefined = 27;

// Addressing mode numbers.
enum : std::uint16_t {
  am_immediate = 0,      // #
  am_direct,             // $
  am_b_indirect,         // @
  am_b_predecrement,     // <
  am_b_postincrement,    // >
  am_a_indirect,         // *
  am_a_predecrement,     // {
  am_a_postincrement     // }
};
constexpr int AddressingModeCountDefined = 8;

// Bit layout of the packed word.
constexpr std::uint16_t InstructionCodeMask = 0xF800;
constexpr int InstructionCodeShift = 11;
constexpr std::uint16_t ModifierMask = 0x07C0;
constexpr int ModifierShift = 6;
constexpr std::uint16_t AddressingModeAMask = 0x0038;
constexpr int AddressingModeAShift = 3;
constexpr std::uint16_t AddressingModeBMask = 0x0007;
constexpr std::uint16_t InstructionCodeModifierMask = 0xFFC0;

constexpr std::uint16_t PackInstructionWord(unsigned code, unsigned modifier, unsigned modeA,
                                            unsigned modeB) {
  return static_cast<std::uint16_t>(((code & 31u) << InstructionCodeShift) |
                                    ((modifier & 31u) << ModifierShift) |
                                    ((modeA & 7u) << AddressingModeAShift) | (modeB & 7u));
}

// The empty core cell, DAT.F $0, $0.
constexpr std::uint16_t EmptyCellCompressed = 265;

extern const char* const InstructionCodeName[18];
extern const char* const ModifierName[27];
extern const char* const AddressingModeName[8];

// Brings a value into 0 .. ParaModulus - 1 with one truncating remainder and one
// correction. ParaModulus must lie in 1 .. 32767.
std::int16_t WarpAround(int ParaValue, int ParaModulus);

struct Tinstruction {
  std::int16_t mValueA;
  std::int16_t mValueB;
  std::uint16_t mCompressed;

  unsigned InstructionCode() const { return (mCompressed & InstructionCodeMask) >> InstructionCodeShift; }
  unsigned Modifier() const { return (mCompressed & ModifierMask) >> ModifierShift; }
  unsigned AddressingModeA() const { return (mCompressed & AddressingModeAMask) >> AddressingModeAShift; }
  unsigned AddressingModeB() const { return mCompressed & AddressingModeBMask; }

  // Writes each number into its bit range (masked to the field's width) and both values.
  void xSet(unsigned ParaInstructionCode, unsigned ParaModifier, unsigned ParaAddressingModeA,
            std::int16_t ParaValueA, unsigned ParaAddressingModeB, std::int16_t ParaValueB);
  // Normalises every field into its defined range.
  void Secure(int ParaCoreSize);
  // Stream form: packed word, A value, B value; 16-bit little-endian each.
  bool SaveToStream(std::ostream& ParaStream) const;
  bool LoadFromStream(std::istream& ParaStream);
  // Likeness of two instructions from 0 (farthest apart) to 100 (equal).
  double SimilarityPercentage(const Tinstruction& ParaInstruction, int ParaCoreSize) const;

  friend bool operator==(const Tinstruction&, const Tinstruction&) = default;
};

static_assert(sizeof(Tinstruction) == 6, "a core cell is six bytes");
static_assert(offsetof(Tinstruction, mValueA) == 0 && offsetof(Tinstruction, mValueB) == 2 &&
                  offsetof(Tinstruction, mCompressed) == 4,
              "field order mValueA, mValueB, mCompressed");

constexpr Tinstruction EmptyCell{0, 0, EmptyCellCompressed};

// Sets ParaCount cells from ParaBegin on to ParaCell. Each copy doubles the cells
// already set, and so moves whole blocks, where a loop over six-byte cells stores one
// cell at a time: refilling a core of 8000 takes a fraction of the time.
inline void FillCells(Tinstruction* ParaBegin, std::size_t ParaCount, const Tinstruction& ParaCell) {
  if (ParaCount == 0) return;
  ParaBegin[0] = ParaCell;
  for (std::size_t filled = 1; filled < ParaCount;) {
    const std::size_t copied = std::min(filled, ParaCount - filled);
    std::memcpy(ParaBegin + filled, ParaBegin, copied * sizeof(Tinstruction));
    filled += copied;
  }
}

using TinstructionArray = std::vector<Tinstruction>;
using TPSpaceArray = std::vector<std::int16_t>;

// Little-endian 16-bit transfer through a byte stream; true only when both bytes moved.
bool WriteLE16(std::ostream& ParaStream, std::uint16_t ParaValue);
bool ReadLE16(std::istream& ParaStream, std::uint16_t& ParaValue);

}  // namespace halvorn
