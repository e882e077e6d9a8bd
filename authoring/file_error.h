// The error a file operation raises when a file cannot be created, opened, read
// or written. It is not caught where it arises: the application's general error
// report shows its message.
#pragma once

#include <stdexcept>
#include <string>

namespace halvorn {

class TFileError : public std::runtime_error {
 public:
  explicit TFileError(const std::string& ParaMessage) : std::runtime_error(ParaMessage) {}
};

// "Cannot open file "PATH": REASON" with the reason of the current errno.
[[noreturn]] void ThrowFileError(const char* ParaWhat, const std::string& ParaPath);

}  // namespace halvorn
