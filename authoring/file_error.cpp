/*
 * Turns the current errno into a thrown TFileError, copying it before string building can change
 * it.
 */
#include "authoring/file_error.h"

#include <cerrno>
#include <cstring>

namespace halvorn {

void ThrowFileError(const char* ParaWhat, const std::string& ParaPath) {
  const int error = errno;
  throw TFileError(std::string(ParaWhat) + " \"" + ParaPath + "\": " + std::strerror(error));
}

}  // namespace halvorn
