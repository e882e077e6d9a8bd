/*
 * Checks which combinations of opcode, modifier and two addressing modes a table enables after a
 * standard is chosen. SetInstructionSetType fills the flags and the totals per level; the count
 * getters read the totals, while EnabledCombinations walks the flags themselves. Comparing the two
 * views shows when they agree and when a single edit makes them differ.
 */
#include "engine/instruction_set.h"

#include <gtest/gtest.h>

#include "engine/instruction.h"

namespace halvorn {
namespace {

int EnabledCombinations(const TredcodeInstructionSet& set) {
  int n = 0;
  // The bounds cover 18 * 27 * 8 * 8 = 31104 combinations, and each enabled one adds 1.
  for (int o = 0; o < 18; ++o)
    for (int m = 0; m < 27; ++m)
      for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) n += set.GetInstructionEnabled(o, m, a, b);
  return n;
}

// A new table already reports rist_standard_88 but enables nothing, so the type must still be set
// before use.
TEST(InstructionSet, NewTableIsAllZero) {
  TredcodeInstructionSet set;
  EXPECT_EQ(set.InstructionSetType(), rist_standard_88);
  EXPECT_EQ(set.InstructionCodeCount(), 0);
  EXPECT_EQ(EnabledCombinations(set), 0);
}

TEST(InstructionSet, Standard88Counts) {
  TredcodeInstructionSet set;
  set.SetInstructionSetType(rist_standard_88);
  EXPECT_EQ(set.InstructionCodeCount(), 11);
  for (int o : {op_dat, op_jmp, op_jmz, op_jmn, op_djn, op_spl})
    EXPECT_EQ(set.GetInstructionCodeModifierCount(o), 1) << o;
  for (int o : {op_mov, op_add, op_sub, op_slt, op_seq})
    EXPECT_EQ(set.GetInstructionCodeModifierCount(o), 2) << o;
  // These seven opcodes stay off; with the 6 and 5 above they make up the 18, of which 11 are on.
  for (int o : {op_mul, op_div, op_mod, op_sne, op_nop, op_ldp, op_stp}) {
    EXPECT_EQ(set.GetInstructionCodeModifierCount(o), 0) << o;
    EXPECT_FALSE(set.GetInstructionCodeEnabled(o));
  }
  EXPECT_EQ(set.GetInstructionCodeModifierAddressingACount(op_mov, mod_ab), 1);
  EXPECT_EQ(set.GetInstructionCodeModifierAddressingACount(op_mov, mod_i), 3);
  EXPECT_EQ(set.GetInstructionCodeModifierAddressingAAddressingBCount(op_jmp, mod_b, am_direct), 4);
  EXPECT_EQ(set.GetInstructionCodeModifierAddressingAAddressingBCount(op_dat, mod_f, am_immediate), 2);
  EXPECT_EQ(set.GetInstructionCodeModifierAddressingAAddressingBCount(op_mov, mod_ab, am_immediate), 3);
  // An immediate B operand is refused for op_mov under both modifiers but accepted for op_djn, so
  // B modes depend on the opcode.
  EXPECT_FALSE(set.GetInstructionEnabled(op_mov, mod_ab, am_immediate, am_immediate));
  EXPECT_FALSE(set.GetInstructionEnabled(op_mov, mod_i, am_direct, am_immediate));
  EXPECT_TRUE(set.GetInstructionEnabled(op_djn, mod_b, am_direct, am_immediate));
  EXPECT_TRUE(set.GetInstructionCodeModifierAddressingAEnabled(op_spl, mod_b, am_b_predecrement));
  EXPECT_FALSE(set.GetInstructionCodeModifierAddressingAEnabled(op_spl, mod_b, am_immediate));
}

TEST(InstructionSet, Standard94EnablesEverythingAndSwitchingBackLeaves124) {
  TredcodeInstructionSet set;
  set.SetInstructionSetType(rist_standard_94);
  EXPECT_EQ(set.InstructionCodeCount(), 18);
  for (int o = 0; o < 18; ++o) {
    EXPECT_EQ(set.GetInstructionCodeModifierCount(o), 27);
    for (int m = 0; m < 27; ++m) {
      EXPECT_EQ(set.GetInstructionCodeModifierAddressingACount(o, m), 8);
      for (int a = 0; a < 8; ++a)
        EXPECT_EQ(set.GetInstructionCodeModifierAddressingAAddressingBCount(o, m, a), 8);
    }
  }
  // Switching must clear the old flags: leftovers from the full table would keep the total at
  // 31104 instead of 124.
  set.SetInstructionSetType(rist_standard_88);
  EXPECT_EQ(EnabledCombinations(set), 124);
  EXPECT_EQ(set.InstructionSetType(), rist_standard_88);
}

TEST(InstructionSet, SetInstructionEnabledLeavesDerivedValues) {
  TredcodeInstructionSet set;
  set.SetInstructionSetType(rist_standard_88);
  // Only the one flag changes. The totals and the opcode's own enabled state keep the values from
  // SetInstructionSetType, so they no longer match the flags.
  set.SetInstructionEnabled(op_nop, mod_f, am_direct, am_direct, true);
  EXPECT_TRUE(set.GetInstructionEnabled(op_nop, mod_f, am_direct, am_direct));
  EXPECT_EQ(set.InstructionCodeCount(), 11);
  EXPECT_EQ(set.GetInstructionCodeModifierCount(op_nop), 0);
  EXPECT_FALSE(set.GetInstructionCodeEnabled(op_nop));
}

}  // namespace
}  // namespace halvorn
