/*
 * Sends the finished text to its destination in one piece and reports failure through the return
 * value and a message on standard error.
 */
#include "cli/result_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "assembler/file_output.h"
#include "cli/text_format.h"

namespace halvorn::cli {

bool WriteResults(const std::string& ParaText, const std::optional<std::string>& ParaOutput) {
  if (ParaOutput) {
    std::string reason;
    if (ReplaceFile(*ParaOutput, ParaText, reason)) return true;
    std::cerr << "halvorn-battle: cannot write the results to '" << EscapedForTerminal(*ParaOutput)
              << "': " << reason << "\n";
    return false;
  }
  // Cleared so that an error left by an earlier call is not reported; EIO stands in when the
  // failure sets none.
  errno = 0;
  // Without the flush, text still in the buffer would count as written, and a full disk would go
  // unnoticed.
  const bool written = std::fwrite(ParaText.data(), 1, ParaText.size(), stdout) == ParaText.size() &&
                       std::fflush(stdout) == 0;
  if (!written)
    std::cerr << "halvorn-battle: cannot write the results to standard output: "
              << std::strerror(errno != 0 ? errno : EIO) << "\n";
  return written;
}

}  // namespace halvorn::cli
