// Reads and assembles the warriors of a battle in process.
#pragma once

#include <string>

#include "assembler/assembler.h"
#include "assembler/battle_settings.h"
#include "cli/battle_runner.h"

namespace halvorn::cli {

// Converts an assembled warrior into core cells for a core of ParaCoreSize cells.
TBattleWarrior ToBattleWarrior(const AssembleResult& ParaAssembled, const std::string& ParaFile,
                               int ParaCoreSize);

// The whole file; false with "cannot read 'FILE': REASON" (the system's reason, such
// as "Is a directory") when it cannot be read.
bool ReadWholeFile(const std::string& ParaFile, std::string& ParaText, std::string& ParaError);

// Reads and assembles one file. False with the diagnostics (or the read error) in
// ParaMessages when it cannot be used; warnings alone are returned with true.
bool LoadWarrior(const std::string& ParaFile, const AssemblerSettings& ParaSettings, int ParaCoreSize,
                 TBattleWarrior& ParaWarrior, std::string& ParaMessages);

}  // namespace halvorn::cli
