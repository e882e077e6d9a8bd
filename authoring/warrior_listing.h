// The text listing of an assembled warrior that the editor's "Binary" tab shows.
#pragma once

#include <string>

#include "authoring/redcode_warrior.h"

namespace halvorn {

// One instruction, e.g. "MOV( 1).I ( 6) $( 1)     0, $( 1)     1". A code
// outside the name tables is shown as question marks of the name's width; its
// number is listed as always.
std::string FormatListingInstruction(const TRedcodeInstruction& ParaInstruction);

// The head lines, one line per instruction and "END", each ended by CR LF.
std::string BuildWarriorListing(const TRedcodeWarrior& ParaWarrior);

}  // namespace halvorn
