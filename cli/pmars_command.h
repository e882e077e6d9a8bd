// halvorn-battle called as pmars (or halvorn-pmars, or with --pmars first): pMARS's
// command line and output over our own runner.
#pragma once

#include <string>
#include <vector>

namespace halvorn::cli {

// True when the program's name or first argument asks for pMARS's command line.
bool CalledAsPmars(int argc, const char* const* argv);

// Runs pMARS's command line (the arguments after the program name, without --pmars);
// returns pMARS's exit status.
int RunPmarsCommand(const std::vector<std::string>& ParaArguments);

}  // namespace halvorn::cli
