// halvorn-battle's batch modes: --benchmark, --tournament and --merge.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"

namespace halvorn::cli {

// The warrior files of a folder (its .red files, by name) or of a list file (one
// path per line, relative to the list's folder; empty lines and '#' lines skipped).
// False with the reason when it cannot be read.
bool BatchFiles(const std::string& ParaPath, std::vector<std::string>& ParaFiles, std::string& ParaError);

// The batch's settings from the options (the seed already chosen).
TBatchSettings BatchSettingsFor(const BattleOptions& ParaOptions, std::uint64_t ParaSeed);

// Runs --benchmark or --tournament and writes the result; returns the exit status.
int RunBatchCommand(const BattleOptions& ParaOptions);

// Runs --merge; returns the exit status.
int RunMergeCommand(const BattleOptions& ParaOptions);

}  // namespace halvorn::cli
