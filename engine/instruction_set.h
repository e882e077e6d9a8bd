// Which opcode, modifier and mode combinations belong to an instruction-set
// standard, with the counts derived from that table.
#pragma once

#include <cstdint>

namespace halvorn {

enum TredcodeInstructionSetType : std::uint8_t { rist_standard_88 = 0, rist_standard_94 = 1 };

// Holds one flag for each opcode, modifier, A mode and B mode, plus summaries that answer whether
// a prefix of such a combination leads anywhere and how many choices follow it. Everything starts
// at zero, so SetInstructionSetType has to run before the queries describe a standard.
class TredcodeInstructionSet {
 public:
  // Readers test against zero, so any nonzero byte would count as enabled.
  static constexpr std::uint8_t FlagTrue = 255;

  TredcodeInstructionSetType InstructionSetType() const { return mInstructionSetType; }
  void SetInstructionSetType(TredcodeInstructionSetType ParaValue);

  int InstructionCodeCount() const { return GetInstructionCodeCount(); }
  int GetInstructionCodeCount() const { return mInstructionCodeCount; }

  // Indexes are not checked: opcode must lie in 0 to 17, modifier in 0 to 26 and modes in 0 to 7.
  // The fields of a Tinstruction meet this after Secure.
  bool GetInstructionEnabled(int code, int modifier, int modeA, int modeB) const {
    return mInstructionEnabled[code][modifier][modeA][modeB] != 0;
  }
  // Changes the flag alone; the derived counts follow at the next SetInstructionSetType.
  void SetInstructionEnabled(int code, int modifier, int modeA, int modeB, bool ParaValue) {
    mInstructionEnabled[code][modifier][modeA][modeB] = ParaValue ? FlagTrue : 0;
  }
  int GetInstructionCodeModifierCount(int code) const { return mInstructionCodeModifierCount[code]; }
  int GetInstructionCodeModifierAddressingACount(int code, int modifier) const {
    return mInstructionCodeModifierAddressingACount[code][modifier];
  }
  // Number of B modes allowed once the other three are fixed; 2 for DAT.F with an immediate A
  // operand under 88.
  int GetInstructionCodeModifierAddressingAAddressingBCount(int code, int modifier, int modeA) const {
    return mInstructionCodeModifierAddressingAAddressingBCount[code][modifier][modeA];
  }
  bool GetInstructionCodeEnabled(int code) const { return mInstructionCodeEnabled[code] != 0; }
  bool GetInstructionCodeModifierEnabled(int code, int modifier) const {
    return mInstructionCodeModifierEnabled[code][modifier] != 0;
  }
  bool GetInstructionCodeModifierAddressingAEnabled(int code, int modifier, int modeA) const {
    return mInstructionCodeModifierAddressingAEnabled[code][modifier][modeA] != 0;
  }

 private:
  void EnableStandard88();
  void EnableStandard94();
  void UpdateCounts();

  TredcodeInstructionSetType mInstructionSetType = rist_standard_88;
  // The source for all the arrays and counts below, indexed by opcode, modifier, A mode, B mode.
  std::uint8_t mInstructionEnabled[18][27][8][8] = {};
  // Counts reach at most 27, so a byte is enough for each.
  std::uint8_t mInstructionCodeCount = 0;
  std::uint8_t mInstructionCodeModifierCount[18] = {};
  std::uint8_t mInstructionCodeModifierAddressingACount[18][27] = {};
  std::uint8_t mInstructionCodeModifierAddressingAAddressingBCount[18][27][8] = {};
  // Nonzero when at least one full combination below that prefix is enabled.
  std::uint8_t mInstructionCodeEnabled[18] = {};
  std::uint8_t mInstructionCodeModifierEnabled[18][27] = {};
  std::uint8_t mInstructionCodeModifierAddressingAEnabled[18][27][8] = {};
};

}  // namespace halvorn
