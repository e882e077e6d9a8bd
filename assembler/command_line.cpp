/*
 * Turns an argument list into settings, reads one source file, assembles it and writes the outputs
 * asked for, mapping each outcome to an exit status. Parsing settles the defaults that depend on
 * other options after the last argument. The run then keeps a fixed order: read, put in the
 * defined values, assemble, print the diagnostics, prepare the outputs, commit them. A stage that
 * fails ends the run, so a source with errors produces no output file. The outermost function
 * turns exhausted memory into an exit status.
 */
#include "assembler/command_line.h"

#include "assembler/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

namespace halvorn {

namespace {

// Accepts plain decimal digits within the two bounds, and leaves value alone on failure. The digit
// loop comes first because strtol by itself would also take leading blanks and a sign.
bool ParseNumber(const std::string& text, long minimum, long maximum, int& value) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // strtol reports overflow through errno and does not clear it on success, so an old value would
  // make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
  value = static_cast<int>(v);
  return true;
}

// A source larger than this could not be assembled (the assembler's bound on the
// bytes it expands is the same); reading stops there, so that no file, device or
// pipe can make the program read without end.
constexpr std::size_t MaxSourceBytes = 32 * 1024 * 1024;

// Reads a whole file; on failure gives the system's reason.
bool ReadFile(const std::string& path, std::string& bytes, std::string& reason) {
  // Non-blocking, so that a FIFO is refused instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  // The open descriptor is checked, not the path, so that the file tested is the file read even if
  // the name is replaced in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  bytes.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt the read before any byte arrives; that is not an error, so the read
    // is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // Tested before appending, so bytes stays within the bound: a file of exactly 33554432 bytes
    // is accepted, one byte more is refused. Counting what is read also covers a file that grows
    // meanwhile.
    if (bytes.size() + static_cast<std::size_t>(n) > MaxSourceBytes) {
      reason = "larger than " + std::to_string(MaxSourceBytes) + " bytes";
      ::close(fd);
      return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string AssemblerUsage() {
  return "Usage: pmarsw95 INPUT [-W TEXT_OUT] [-A BINARY_OUT] [-L LINES_OUT] [options]\n"
         "Assembles one Redcode warrior.\n"
         "  -W FILE   write the assembled warrior as a load file\n"
         "  -A FILE   write the assembled warrior in binary form\n"
         "  -L FILE   write the source line of each instruction, one number a line\n"
         "  -s N      core size (8000)\n"
         "  -p N      maximum processes per warrior (8000)\n"
         "  -c N      cycles before a tie (80000)\n"
         "  -l N      maximum warrior length (100)\n"
         "  -d N      minimum distance between warriors (the maximum length)\n"
         "  -S N      P-space size (core size / 16)\n"
         "  -r N      rounds (100)\n"
         "  -8        ICWS'88: refuse what the 1988 standard does not allow\n"
         "  --warriors N  warriors in one battle, the value of WARRIORS (1)\n"
         "  --define NAME=VALUE  assemble with VALUE in place of the source's NAME EQU value\n"
         "  --help    show this text\n"
         "Diagnostics go to standard error as FILE:LINE:COLUMN: error: MESSAGE.\n"
         "Exit status: 0 assembled, 1 assembly error or an output that cannot be written,\n"
         "2 usage error, an input that cannot be read, or no memory left.\n";
}

bool ParseAssemblerCommandLine(int argc, const char* const* argv, AssemblerCommandLine& options,
                               std::string& error) {
  // Kept apart from the settings until the loop ends, because their defaults come from -l and -s,
  // which may stand later on the line.
  std::optional<int> minDistance, pSpaceSize;
  int warriors = 1;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help ends the parsing at once with success, so no input file is needed and later arguments
    // are not looked at. An error in an earlier argument still wins.
    if (arg == "--help" || arg == "-h") {
      options.mHelp = true;
      return true;
    }
    if (arg == "-8") {
      options.mSettings.mIcws88 = true;
      continue;
    }
    if (arg == "--define" || arg.rfind("--define=", 0) == 0) {
      std::string text;
      // The bare option has 8 characters, so anything longer has '=' at index 8 and its text from
      // index 9. "--define=" alone passes an empty text on to ParsePredefinedValue.
      if (arg.size() > 8) {
        text = arg.substr(9);
      } else if (i + 1 < argc) {
        text = argv[++i];
      } else {
        error = "option '--define' needs NAME=VALUE";
        return false;
      }
      PredefinedValue value;
      if (!ParsePredefinedValue(text, value, error)) {
        error = "option '--define': " + error;
        return false;
      }
      options.mDefines.push_back(std::move(value));
      continue;
    }
    if (arg == "--warriors" || arg.rfind("--warriors=", 0) == 0) {
      std::string value;
      // As with --define: the name has 10 characters, '=' is at index 10 and the value starts at
      // 11.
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
    // A lone "-" is too short for this branch and is taken as the name of the input file.
    if (arg.size() >= 2 && arg[0] == '-') {
      const char letter = arg[1];
      if (std::string("WALspcldSr").find(letter) == std::string::npos) {
        error = "unknown option '" + arg + "'";
        return false;
      }
      std::string value;
      // "-s8000" and "-s 8000" mean the same. In the second form the next argument is taken
      // whatever it looks like, even with a leading dash.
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
      if (letter == 'L') {
        options.mLinesOutputFile = value;
        continue;
      }
      int number = 0;
      // The core size has a bound of its own; the other numbers may go up to the largest int.
      // Rounds alone may be 0.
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
  // With "-l 200" and no -d the distance becomes 200. The P-space size is a sixteenth of the core,
  // 500 for 8000, but at least 1: a core of 10 gives 10 / 16 = 0 and so 1.
  s.mMinDistance = minDistance.value_or(s.mMaxLength);
  s.mPSpaceSize = pSpaceSize.value_or(s.mCoreSize / 16 > 0 ? s.mCoreSize / 16 : 1);
  s.mWarriors = warriors;
  return true;
}

namespace {

int RunAssembler(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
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
  std::string source, reason;
  if (!ReadFile(options.mInputFile, source, reason)) {
    err << "pmarsw95: cannot read '" << options.mInputFile << "': " << reason << "\n";
    return ExitUsageError;
  }
  // The definitions change the source text itself before assembly, so the assembler needs no
  // knowledge of them. A definition that cannot be applied counts as an assembly error, not a
  // usage error.
  if (!options.mDefines.empty()) {
    std::string defined;
    if (!DefineValues(source, options.mDefines, defined, reason)) {
      err << options.mInputFile << ": error: " << reason << "\n";
      return ExitAssemblyError;
    }
    source = std::move(defined);
  }
  const AssembleResult result = Assemble(source, options.mInputFile, options.mSettings);
  // Printed before the result is judged, so that warnings also appear when the assembly succeeds.
  err << result.DiagnosticsText();
  // Must come before the test for errors: running out of memory also gives an error result, and
  // would otherwise end with status 1 instead of 2.
  if (result.mOutOfMemory) return ExitUsageError;
  if (result.HasErrors()) return ExitAssemblyError;
  // All outputs or none: each is written beside its target and renamed into place
  // only when all are whole. A failure removes only the temporary files.
  TPendingFile text, binary, lines;
  // Reads reason by reference, so it reports what the failing call just stored there. It discards
  // all three files, whichever of them had been prepared.
  const auto fail = [&](const std::string& ParaFile) {
    err << "pmarsw95: cannot write '" << ParaFile << "': " << reason << "\n";
    DiscardFile(text);
    DiscardFile(binary);
    DiscardFile(lines);
    return ExitAssemblyError;
  };
  // An empty name stops the condition early, so the text of an output nobody asked for is not even
  // built.
  if (!options.mTextOutputFile.empty() && !PrepareFile(options.mTextOutputFile, LoadFileText(result), text, reason))
    return fail(options.mTextOutputFile);
  if (!options.mBinaryOutputFile.empty() &&
      !PrepareFile(options.mBinaryOutputFile, BinaryImage(result), binary, reason))
    return fail(options.mBinaryOutputFile);
  if (!options.mLinesOutputFile.empty() &&
      !PrepareFile(options.mLinesOutputFile, InstructionLinesText(result), lines, reason))
    return fail(options.mLinesOutputFile);
  if (!CommitFile(text, reason)) return fail(options.mTextOutputFile);
  if (!CommitFile(binary, reason)) return fail(options.mBinaryOutputFile);
  if (!CommitFile(lines, reason)) return fail(options.mLinesOutputFile);
  return ExitSuccess;
}

}  // namespace

// Strings and vectors report exhaustion in two ways: bad_alloc when the allocation fails,
// length_error when the size asked for exceeds what the container can hold. Both end with the
// status for no memory left; other exceptions pass through to the caller.
int RunAssemblerProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    return RunAssembler(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    err << "pmarsw95: out of memory\n";
  } catch (const std::length_error&) {
    err << "pmarsw95: out of memory\n";
  }
  return ExitUsageError;
}

}  // namespace halvorn
