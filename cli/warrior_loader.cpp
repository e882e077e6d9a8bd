/*
 * Turns a warrior's source file into core cells. LoadWarrior reads the text with ReadWholeFile,
 * assembles it and, if there are no errors, converts the result with ToBattleWarrior.
 * ReadWholeFile gets its descriptor from OpenRegularFile, which settles the file's kind and size
 * before a byte is read. Failures travel back as text in an output parameter.
 */
#include "cli/warrior_loader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/text_format.h"

namespace halvorn::cli {

TBattleWarrior ToBattleWarrior(const AssembleResult& ParaAssembled, const std::string& ParaFile,
                               int ParaCoreSize) {
  TBattleWarrior warrior;
  warrior.mFile = ParaFile;
  warrior.mName = ParaAssembled.mName;
  warrior.mAuthor = ParaAssembled.mAuthor;
  // The division needs a core size other than zero. It leaves WarpAround a value less than one
  // core size away from zero.
  warrior.mInstructionStart = WarpAround(ParaAssembled.mStart % ParaCoreSize, ParaCoreSize);
  warrior.mCode.reserve(ParaAssembled.mInstructions.size());
  for (const AssembledInstruction& in : ParaAssembled.mInstructions) {
    // In a core of 8000 cells a value of 70000 becomes 6000; its low 16 bits alone would give
    // 4464, a different cell.
    Tinstruction cell{};
    // The full 32-bit values are reduced, not their low 16 bits.
    cell.xSet(in.mCode, in.mModifier, in.mAddressingModeA, WarpAround(in.mValueA % ParaCoreSize, ParaCoreSize),
              in.mAddressingModeB, WarpAround(in.mValueB % ParaCoreSize, ParaCoreSize));
    warrior.mCode.push_back(cell);
  }
  return warrior;
}

namespace {

std::string TooLarge(std::size_t ParaMaxBytes) {
  return "larger than " + std::to_string(ParaMaxBytes) + " bytes (" + std::to_string(ParaMaxBytes >> 20) + " MiB)";
}

}  // namespace

// On success the caller owns the descriptor and must close it; each failure after the open closes
// it here before returning -1.
int OpenRegularFile(const std::string& ParaFile, std::size_t ParaMaxBytes, std::string& ParaError) {
  const auto fail = [&](const std::string& ParaReason) {
    ParaError = "cannot read '" + EscapedForTerminal(ParaFile) + "': " + ParaReason;
    return -1;
  };
  // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file
  // reads the same either way.
  const int fd = ::open(ParaFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // Saved first, because close may overwrite errno.
    const int reason = errno;
    ::close(fd);
    return fail(std::strerror(reason));
  }
  // Kind and size are asked of the open descriptor, not of the name, so they describe the very
  // file that will be read even if the name is replaced meanwhile.
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  if (static_cast<std::uint64_t>(status.st_size) > ParaMaxBytes) {
    ::close(fd);
    return fail(TooLarge(ParaMaxBytes));
  }
  return fd;
}

bool ReadWholeFile(const std::string& ParaFile, std::string& ParaText, std::string& ParaError,
                   std::size_t ParaMaxBytes) {
  const int fd = OpenRegularFile(ParaFile, ParaMaxBytes, ParaError);
  if (fd < 0) return false;
  // A file that cannot be opened leaves ParaText as it was; a failure further on leaves the part
  // read so far in it.
  ParaText.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before it delivered anything, so it is simply repeated.
      if (errno == EINTR) continue;
      const int reason = errno;
      ::close(fd);
      ParaError = "cannot read '" + EscapedForTerminal(ParaFile) + "': " + std::strerror(reason);
      return false;
    }
    // A file that grows while it is read is still held to the bound.
    if (ParaText.size() + static_cast<std::size_t>(n) > ParaMaxBytes) {
      ::close(fd);
      ParaError = "cannot read '" + EscapedForTerminal(ParaFile) + "': " + TooLarge(ParaMaxBytes);
      return false;
    }
    ParaText.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool LoadWarrior(const std::string& ParaFile, const AssemblerSettings& ParaSettings, int ParaCoreSize,
                 TBattleWarrior& ParaWarrior, std::string& ParaMessages) {
  std::string text;
  std::string error;
  if (!ReadWholeFile(ParaFile, text, error)) {
    ParaMessages = error + "\n";
    return false;
  }
  const AssembleResult assembled = Assemble(text, ParaFile, ParaSettings);
  ParaMessages = assembled.DiagnosticsText();
  // ParaWarrior is assigned only past this point, so a failed load leaves the caller's warrior
  // unchanged.
  if (assembled.HasErrors()) return false;
  ParaWarrior = ToBattleWarrior(assembled, ParaFile, ParaCoreSize);
  return true;
}

}  // namespace halvorn::cli
