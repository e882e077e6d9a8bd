// Reads and assembles the warriors of a battle in process.
#pragma once

#include <cstddef>
#include <string>

#include "assembler/assembler.h"
#include "assembler/battle_settings.h"
#include "cli/battle_runner.h"

namespace halvorn::cli {

// Converts an assembled warrior into core cells for a core of ParaCoreSize cells.
TBattleWarrior ToBattleWarrior(const AssembleResult& ParaAssembled, const std::string& ParaFile,
                               int ParaCoreSize);

// The assembler's own bound on a source: the runner reads no larger file (a warrior,
// a set's list), so that no file or device can exhaust its memory.
constexpr std::size_t MaxInputBytes = 32 * 1024 * 1024;

// Opens a regular file of at most ParaMaxBytes for reading and returns its descriptor;
// -1 with "cannot read 'FILE': REASON" otherwise. A FIFO or a device is refused
// without waiting for a writer.
int OpenRegularFile(const std::string& ParaFile, std::size_t ParaMaxBytes, std::string& ParaError);

// The whole file; false with "cannot read 'FILE': REASON" (the system's reason, such
// as "Is a directory", or "not a regular file", or its size) when it cannot be read.
bool ReadWholeFile(const std::string& ParaFile, std::string& ParaText, std::string& ParaError,
                   std::size_t ParaMaxBytes = MaxInputBytes);

// Reads and assembles one file. False with the diagnostics (or the read error) in
// ParaMessages when it cannot be used; warnings alone are returned with true.
bool LoadWarrior(const std::string& ParaFile, const AssemblerSettings& ParaSettings, int ParaCoreSize,
                 TBattleWarrior& ParaWarrior, std::string& ParaMessages);

}  // namespace halvorn::cli
