// The battle a warrior is assembled for, as the assembler sees it: one mapping
// from the engine's battle settings, used alike by the headless runner (which
// assembles in process), the main window and the editor's bridge (which pass it
// to pmarsw95 as options), so that all three give the same predefined names and
// ';assert' the same values.
#pragma once

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "engine/simulator_settings.h"

namespace halvorn {

// ParaWarriors is the number of warriors in one battle (WARRIORS): 2 for a
// duel, every listed warrior for a multi battle.
AssemblerSettings AssemblerSettingsFor(const TsimulatorSettings& ParaSettings, int ParaWarriors);

// The pmarsw95 options that give these settings, one argument per element.
std::vector<std::string> AssemblerOptions(const AssemblerSettings& ParaSettings);

}  // namespace halvorn
