// halvorn-battle --optimize, and --merge of the optimiser's result files.
#pragma once

#include <ostream>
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

// One row per candidate, best first, with the search's settings on every row (as the
// batch's CSV carries them) so that a row means something on its own: --csv, and the
// window's "Save results...".
void PrintOptimizeCsv(std::ostream& ParaOut, const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState);

// Runs --merge of optimiser result files; returns the exit status.
int RunOptimizeMerge(const BattleOptions& ParaOptions);

}  // namespace halvorn::cli
