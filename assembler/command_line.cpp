#include "assembler/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace halvorn {

namespace {

bool ParseNumber(const std::string& text, long minimum, long maximum, int& value) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
  value = static_cast<int>(v);
  return true;
}

// Writes a whole file; on failure removes what was written and returns false.
bool WriteFile(const std::string& path, const std::string& bytes) {
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      file.close();
      if (file) return true;
    }
  }
  std::remove(path.c_str());
  return false;
}

}  // namespace

std::string AssemblerUsage() {
  return "Usage: pmarsw95 INPUT [-W TEXT_OUT] [-A BINARY_OUT] [options]\n"
         "Assembles one Redcode warrior.\n"
         "  -W FILE   write the assembled warrior as a load file\n"
         "  -A FILE   write the assembled warrior in binary form\n"
         "  -s N      core size (8000)\n"
         "  -p N      maximum processes per warrior (8000)\n"
         "  -c N      cycles before a tie (80000)\n"
         "  -l N      maximum warrior length (100)\n"
         "  -d N      minimum distance between warriors (the maximum length)\n"
         "  -S N      P-space size (core size / 16)\n"
         "  -r N      rounds (100)\n"
         "  --warriors N  warriors in one battle, the value of WARRIORS (1)\n"
         "  -8        accepted for compatibility; changes nothing\n"
         "  --help    show this text\n"
         "Diagnostics go to standard error as FILE:LINE:COLUMN: error: MESSAGE.\n"
         "Exit status: 0 assembled, 1 assembly error, 2 usage error.\n";
}

bool ParseAssemblerCommandLine(int argc, const char* const* argv, AssemblerCommandLine& options,
                               std::string& error) {
  std::optional<int> minDistance, pSpaceSize;
  int warriors = 1;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.mHelp = true;
      return true;
    }
    if (arg == "-8") continue;
    if (arg == "--warriors" || arg.rfind("--warriors=", 0) == 0) {
      std::string value;
      if (arg.size() > 10) {
        value = arg.substr(11);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = "option '--warriors' needs a value";
        return false;
      }
      constexpr long maximum = std::numeric_limits<int>::max();
      if (!ParseNumber(value, 1, maximum, warriors)) {
        error = "option '--warriors' needs a number from 1 to " + std::to_string(maximum) + ", not '" +
                value + "'";
        return false;
      }
      continue;
    }
    if (arg.size() >= 2 && arg[0] == '-') {
      const char letter = arg[1];
      if (std::string("WAspcldSr").find(letter) == std::string::npos) {
        error = "unknown option '" + arg + "'";
        return false;
      }
      std::string value;
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = "option '" + arg + "' needs a value";
        return false;
      }
      if (letter == 'W') {
        options.mTextOutputFile = value;
        continue;
      }
      if (letter == 'A') {
        options.mBinaryOutputFile = value;
        continue;
      }
      int number = 0;
      const long maximum = letter == 's' ? 1048576 : std::numeric_limits<int>::max();
      const long minimum = letter == 'r' ? 0 : 1;
      if (!ParseNumber(value, minimum, maximum, number)) {
        error = "option '-" + std::string(1, letter) + "' needs a number from " + std::to_string(minimum) +
                " to " + std::to_string(maximum) + ", not '" + value + "'";
        return false;
      }
      AssemblerSettings& s = options.mSettings;
      switch (letter) {
        case 's': s.mCoreSize = number; break;
        case 'p': s.mMaxProcesses = number; break;
        case 'c': s.mMaxCycles = number; break;
        case 'l': s.mMaxLength = number; break;
        case 'd': minDistance = number; break;
        case 'S': pSpaceSize = number; break;
        case 'r': s.mRounds = number; break;
        default: break;
      }
      continue;
    }
    if (haveInput) {
      error = "more than one input file ('" + options.mInputFile + "' and '" + arg + "')";
      return false;
    }
    options.mInputFile = arg;
    haveInput = true;
  }
  if (!haveInput) {
    error = "no input file";
    return false;
  }
  AssemblerSettings& s = options.mSettings;
  s.mMinDistance = minDistance.value_or(s.mMaxLength);
  s.mPSpaceSize = pSpaceSize.value_or(s.mCoreSize / 16 > 0 ? s.mCoreSize / 16 : 1);
  s.mWarriors = warriors;
  return true;
}

int RunAssemblerProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  AssemblerCommandLine options;
  std::string error;
  if (!ParseAssemblerCommandLine(argc, argv, options, error)) {
    err << "pmarsw95: " << error << "\n" << AssemblerUsage();
    return ExitUsageError;
  }
  if (options.mHelp) {
    out << AssemblerUsage();
    return ExitSuccess;
  }
  std::ifstream input(options.mInputFile, std::ios::binary);
  if (!input) {
    err << "pmarsw95: cannot read '" << options.mInputFile << "'\n";
    return ExitUsageError;
  }
  const std::string source((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  const AssembleResult result = Assemble(source, options.mInputFile, options.mSettings);
  err << result.DiagnosticsText();
  if (result.HasErrors()) return ExitAssemblyError;
  bool written = true;
  if (!options.mTextOutputFile.empty() && !WriteFile(options.mTextOutputFile, LoadFileText(result))) {
    err << "pmarsw95: cannot write '" << options.mTextOutputFile << "'\n";
    written = false;
  }
  if (written && !options.mBinaryOutputFile.empty() &&
      !WriteFile(options.mBinaryOutputFile, BinaryImage(result))) {
    err << "pmarsw95: cannot write '" << options.mBinaryOutputFile << "'\n";
    if (!options.mTextOutputFile.empty()) std::remove(options.mTextOutputFile.c_str());
    written = false;
  }
  return written ? ExitSuccess : ExitAssemblyError;
}

}  // namespace halvorn
