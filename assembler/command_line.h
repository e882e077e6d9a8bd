// The pmarsw95 program's command line: parsing the options and running one
// assembly, separate from main() so that tests can drive it in process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/predefined.h"

namespace halvorn {

// Exit statuses of pmarsw95.
constexpr int ExitSuccess = 0;
constexpr int ExitAssemblyError = 1;
constexpr int ExitUsageError = 2;

struct AssemblerCommandLine {
  std::string mInputFile;
  std::string mTextOutputFile;    // -W, empty when not asked for
  std::string mBinaryOutputFile;  // -A, empty when not asked for
  std::string mLinesOutputFile;   // -L, empty when not asked for
  AssemblerSettings mSettings;
  std::vector<PredefinedValue> mDefines;  // --define NAME=VALUE, in order
  bool mHelp = false;
};

// Parses argv[1..]; false with a message on a usage error.
bool ParseAssemblerCommandLine(int argc, const char* const* argv, AssemblerCommandLine& options,
                               std::string& error);

std::string AssemblerUsage();

// Runs the whole program; diagnostics go to err, usage to out. Returns the exit status.
int RunAssemblerProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace halvorn
