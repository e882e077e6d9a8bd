/*
 * Turns an assembled warrior into CR LF text: head lines first, then each instruction formatted
 * through the name tables, then a closing END.
 */
#include "authoring/warrior_listing.h"

#include <cstdio>

#include "engine/instruction.h"

namespace halvorn {

namespace {

const char* TableName(const char* const* ParaTable, int ParaCount, unsigned ParaIndex,
                      const char* ParaUnknown) {
  // The index is unsigned, so one comparison covers both ends: a negative number converted on the
  // way in becomes huge and yields ParaUnknown.
  return ParaIndex < static_cast<unsigned>(ParaCount) ? ParaTable[ParaIndex] : ParaUnknown;
}

}  // namespace

std::string FormatListingInstruction(const TRedcodeInstruction& ParaInstruction) {
  const TRedcodeInstruction& r = ParaInstruction;
  char line[160];
  // Widths are minimums: -2 is padded to "   -2", while a six-digit value would shift the columns,
  // not lose digits.
  std::snprintf(line, sizeof line, "%s(%2d)%s(%2d) %s(%2d) %5d, %s(%2d) %5d",
                TableName(InstructionCodeName, InstructionCodeCountDefined, r.mCode, "???"),
                r.mCode, TableName(ModifierName, ModifierCountDefined, r.mModifier, ".??"),
                r.mModifier,
                TableName(AddressingModeName, AddressingModeCountDefined, r.mAddressingModeA, "?"),
                r.mAddressingModeA, static_cast<int>(r.mValueA),
                TableName(AddressingModeName, AddressingModeCountDefined, r.mAddressingModeB, "?"),
                r.mAddressingModeB, static_cast<int>(r.mValueB));
  return line;
}

std::string BuildWarriorListing(const TRedcodeWarrior& ParaWarrior) {
  std::string listing;
  listing += "Size: " + std::to_string(ParaWarrior.Size()) + "\r\n";
  listing += "Name: " + ParaWarrior.Name() + "\r\n";
  listing += "Author: " + ParaWarrior.Author() + "\r\n";
  listing += "Version: N.A.\r\n";
  listing += "Date: N.A.\r\n";
  listing += "InstructionStart: " + std::to_string(ParaWarrior.InstructionStart()) + "\r\n";
  // Instruction() is dereferenced unchecked, so the index must stay below Size(); at size 0 END
  // directly follows the head lines.
  for (int index = 0; index < ParaWarrior.Size(); ++index)
    listing += FormatListingInstruction(*ParaWarrior.Instruction(index)) + "\r\n";
  listing += "END\r\n";
  return listing;
}

}  // namespace halvorn
