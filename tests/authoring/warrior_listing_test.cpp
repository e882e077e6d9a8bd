#include "authoring/warrior_listing.h"

#include <gtest/gtest.h>

namespace halvorn {
namespace {

TEST(WarriorListing, InstructionLines) {
  struct Case { TRedcodeInstruction record; const char* line; };
  const Case cases[] = {
      {{1, 6, 1, 1, 0, 1}, "MOV( 1).I ( 6) $( 1)     0, $( 1)     1"},
      {{11, 1, 1, 4, -3, 7999}, "SPL(11).B ( 1) $( 1)    -3, >( 4)  7999"},
      {{17, 26, 7, 7, 123456, -5}, "STP(17).BZ(26) }( 7) 123456, }( 7)    -5"},
      {{0, 4, 0, 0, -100000, 2147483647}, "DAT( 0).F ( 4) #( 0) -100000, #( 0) 2147483647"},
      // Codes beyond the tables are shown by their numbers alone (the literals
      // are split so that no "??(" reads as a trigraph).
      {{18, 27, 8, 255, 0, 0}, "??" "?(18).?" "?(27) ?( 8)     0, ?(255)     0"},
      {{255, 255, 1, 1, 0, 0}, "??" "?(255).?" "?(255) $( 1)     0, $( 1)     0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatListingInstruction(c.record), c.line);
}

TEST(WarriorListing, WholeListing) {
  TRedcodeWarrior warrior;
  EXPECT_EQ(BuildWarriorListing(warrior),
            "Size: 0\r\nName: unknown\r\nAuthor: unknown\r\nVersion: N.A.\r\nDate: N.A.\r\n"
            "InstructionStart: 0\r\nEND\r\n");
  warrior.SetName("Imp");
  warrior.SetAuthor("A. K. Dewdney");
  warrior.SetInstructionStart(-2);
  warrior.SetSize(2);
  *warrior.Instruction(0) = {1, 6, 1, 1, 0, 1};
  EXPECT_EQ(BuildWarriorListing(warrior),
            "Size: 2\r\nName: Imp\r\nAuthor: A. K. Dewdney\r\nVersion: N.A.\r\nDate: N.A.\r\n"
            "InstructionStart: -2\r\n"
            "MOV( 1).I ( 6) $( 1)     0, $( 1)     1\r\n"
            "DAT( 0).A ( 0) #( 0)     0, #( 0)     0\r\n"
            "END\r\n");
}

}  // namespace
}  // namespace halvorn
