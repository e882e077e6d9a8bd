#include "cli/warrior_loader.h"

#include <cerrno>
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
  warrior.mInstructionStart = WarpAround(ParaAssembled.mStart % ParaCoreSize, ParaCoreSize);
  warrior.mCode.reserve(ParaAssembled.mInstructions.size());
  for (const AssembledInstruction& in : ParaAssembled.mInstructions) {
    Tinstruction cell{};
    // The full 32-bit values are reduced, not their low 16 bits.
    cell.xSet(in.mCode, in.mModifier, in.mAddressingModeA, WarpAround(in.mValueA % ParaCoreSize, ParaCoreSize),
              in.mAddressingModeB, WarpAround(in.mValueB % ParaCoreSize, ParaCoreSize));
    warrior.mCode.push_back(cell);
  }
  return warrior;
}

bool ReadWholeFile(const std::string& ParaFile, std::string& ParaText, std::string& ParaError) {
  const auto fail = [&](int ParaErrno) {
    ParaError = "cannot read '" + EscapedForTerminal(ParaFile) + "': " + std::strerror(ParaErrno);
    return false;
  };
  const int fd = ::open(ParaFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(reason);
  }
  ParaText.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int reason = errno;
      ::close(fd);
      return fail(reason);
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
  if (assembled.HasErrors()) return false;
  ParaWarrior = ToBattleWarrior(assembled, ParaFile, ParaCoreSize);
  return true;
}

}  // namespace halvorn::cli
