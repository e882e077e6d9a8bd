// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace halvorn::test {

class TTempDirectory {
 public:
  TTempDirectory() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string and
    // holds the directory's final name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "halvorn-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
  }
  ~TTempDirectory() {
    // The overload with an error code does not throw on file system errors, which a destructor
    // must not let out.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  // A copy would remove the directory while the original still uses it.
  TTempDirectory(const TTempDirectory&) = delete;
  TTempDirectory& operator=(const TTempDirectory&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  // Only builds the path; nothing is created.
  std::string File(const std::string& ParaName) const { return (mPath / ParaName).string(); }

 private:
  std::filesystem::path mPath;
};

// A missing file reads as "", just like an empty one.
inline std::string ReadFileBytes(const std::string& ParaPath) {
  std::ifstream in(ParaPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFileBytes(const std::string& ParaPath, const std::string& ParaBytes) {
  std::ofstream out(ParaPath, std::ios::binary | std::ios::trunc);
  out << ParaBytes;
}

}  // namespace halvorn::test
