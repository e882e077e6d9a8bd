// Where the runner's results go: standard output, or with --output a file that is
// replaced whole, so that a reader sees the old file or the complete new one.
#pragma once

#include <optional>
#include <string>

namespace halvorn::cli {

// Writes the text; false, after a message on standard error, when it did not arrive
// whole (a full disk, a closed pipe). A failed --output leaves the old file as it was.
bool WriteResults(const std::string& ParaText, const std::optional<std::string>& ParaOutput);

}  // namespace halvorn::cli
