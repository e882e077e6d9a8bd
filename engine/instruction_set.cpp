/*
 * Builds the table of permitted instruction combinations for a chosen standard and derives its
 * summaries. SetInstructionSetType clears the table, lets one of the Enable methods fill it, then
 * has UpdateCounts rescan it, so the summaries match the flags when it returns.
 */
#include "engine/instruction_set.h"

#include <cstring>
#include <initializer_list>

#include "engine/instruction.h"

namespace halvorn {

void TredcodeInstructionSet::SetInstructionSetType(TredcodeInstructionSetType ParaValue) {
  // The 88 rows only switch flags on, so the old set must go first; this also drops single changes
  // made through SetInstructionEnabled.
  std::memset(mInstructionEnabled, 0, sizeof mInstructionEnabled);
  if (ParaValue == rist_standard_88) EnableStandard88();
  else if (ParaValue == rist_standard_94) EnableStandard94();
  UpdateCounts();
  mInstructionSetType = ParaValue;
}

// Each row enables the cross product of its lists. The 88 standard writes no modifiers, so a row
// names the one its operands imply: MOV with an immediate A operand gets .AB, otherwise .I.
void TredcodeInstructionSet::EnableStandard88() {
  struct Row {
    std::initializer_list<int> codes;
    int modifier;
    std::initializer_list<int> modesA;
    std::initializer_list<int> modesB;
  };
  const int imm = am_immediate, dir = am_direct, ind = am_b_indirect, dec = am_b_predecrement;
  const Row rows[] = {
      {{op_dat}, mod_f, {imm, dec}, {imm, dec}},
      {{op_mov, op_add, op_sub, op_slt, op_seq}, mod_ab, {imm}, {dir, ind, dec}},
      {{op_mov, op_seq}, mod_i, {dir, ind, dec}, {dir, ind, dec}},
      {{op_add, op_sub}, mod_f, {dir, ind, dec}, {dir, ind, dec}},
      {{op_slt}, mod_b, {dir, ind, dec}, {dir, ind, dec}},
      {{op_jmp, op_jmz, op_jmn, op_djn, op_spl}, mod_b, {dir, ind, dec}, {imm, dir, ind, dec}},
  };
  for (const Row& row : rows)
    for (int code : row.codes)
      for (int a : row.modesA)
        for (int b : row.modesB) mInstructionEnabled[code][row.modifier][a][b] = FlagTrue;
}

void TredcodeInstructionSet::EnableStandard94() {
  // A byte fill works because each flag is one byte wide.
  std::memset(mInstructionEnabled, FlagTrue, sizeof mInstructionEnabled);
}

// Works from the flag table alone, at four depths. The 88 set yields 11 opcodes, the 94 set all
// 18.
void TredcodeInstructionSet::UpdateCounts() {
  mInstructionCodeCount = 0;
  for (int o = 0; o < 18; ++o) {
    // The loops stop at the first hit, so the plain assignment cannot overwrite a true result.
    bool any = false;
    for (int m = 0; m < 27 && !any; ++m)
      for (int a = 0; a < 8 && !any; ++a)
        for (int b = 0; b < 8 && !any; ++b) any = mInstructionEnabled[o][m][a][b] != 0;
    mInstructionCodeEnabled[o] = any ? FlagTrue : 0;
    if (any) ++mInstructionCodeCount;
  }
  for (int o = 0; o < 18; ++o) {
    // Under 88, MOV counts two modifiers (.AB and .I) and JMP one.
    mInstructionCodeModifierCount[o] = 0;
    for (int m = 0; m < 27; ++m) {
      bool any = false;
      for (int a = 0; a < 8 && !any; ++a)
        for (int b = 0; b < 8 && !any; ++b) any = mInstructionEnabled[o][m][a][b] != 0;
      mInstructionCodeModifierEnabled[o][m] = any ? FlagTrue : 0;
      if (any) ++mInstructionCodeModifierCount[o];
    }
  }
  for (int o = 0; o < 18; ++o)
    for (int m = 0; m < 27; ++m) {
      // Each A mode is visited, since the count needs them all; only the B scan stops early. Under
      // 88, MOV.AB counts one A mode and MOV.I three.
      mInstructionCodeModifierAddressingACount[o][m] = 0;
      for (int a = 0; a < 8; ++a) {
        bool any = false;
        for (int b = 0; b < 8 && !any; ++b) any = mInstructionEnabled[o][m][a][b] != 0;
        mInstructionCodeModifierAddressingAEnabled[o][m][a] = any ? FlagTrue : 0;
        if (any) ++mInstructionCodeModifierAddressingACount[o][m];
      }
    }
  for (int o = 0; o < 18; ++o)
    for (int m = 0; m < 27; ++m)
      for (int a = 0; a < 8; ++a) {
        int count = 0;
        // The comparison adds 0 or 1, not the stored 255.
        for (int b = 0; b < 8; ++b) count += mInstructionEnabled[o][m][a][b] != 0;
        mInstructionCodeModifierAddressingAAddressingBCount[o][m][a] = static_cast<std::uint8_t>(count);
      }
}

}  // namespace halvorn
