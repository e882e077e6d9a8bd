// halvorn-battle --optimize, and --merge of the optimiser's result files.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/optimize.h"

namespace halvorn::cli {

// Empty when the optimiser's options go together; otherwise why not.
std::string CheckOptimizeOptions(const BattleOptions& ParaOptions);

// Runs --optimize; returns the exit status.
int RunOptimizeCommand(const BattleOptions& ParaOptions);

// True when the file starts as an optimiser's result file does.
bool IsOptimizeResultFile(const std::string& ParaFile);

// Runs --merge of optimiser result files; returns the exit status.
int RunOptimizeMerge(const BattleOptions& ParaOptions);

}  // namespace halvorn::cli
