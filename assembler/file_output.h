// Writing an output file so that a reader sees either the old file or the whole new
// one: the bytes go to a temporary file beside the target, which is renamed over it
// when complete. A failure removes only that temporary file, never the target.
#pragma once

#include <string>

namespace halvorn {

struct TPendingFile {
  std::string mTarget;  // the file the rename replaces (a symbolic link's target)
  std::string mTemp;    // empty when written in place (a device, a FIFO, /dev/stdout)
};

// Writes ParaBytes for ParaPath; false with the system's reason. Nothing is visible at
// ParaPath until CommitFile, except for devices and FIFOs, which are written directly.
bool PrepareFile(const std::string& ParaPath, const std::string& ParaBytes, TPendingFile& ParaPending,
                 std::string& ParaReason);

// Renames the prepared file into place; false with the system's reason (the temporary
// file is then removed).
bool CommitFile(TPendingFile& ParaPending, std::string& ParaReason);

// Removes a prepared file that will not be committed.
void DiscardFile(TPendingFile& ParaPending);

// PrepareFile and CommitFile together.
bool ReplaceFile(const std::string& ParaPath, const std::string& ParaBytes, std::string& ParaReason);

}  // namespace halvorn
