/*
 * Writes an output file in two steps, so that several files can be prepared before the first is
 * put in place. PrepareFile fills and syncs a temporary file and records it in a TPendingFile;
 * CommitFile renames it over the target, and DiscardFile unlinks it instead. A non-empty mTemp
 * means a temporary file still awaits one of the two, so a caller that prepares must end with
 * either.
 */
#include "assembler/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace halvorn {

namespace {

namespace fs = std::filesystem;

// Repeats write from where the last one stopped, since one call may take only part of the bytes.
// ParaError is set only on failure.
bool WriteAll(int ParaFd, const std::string& ParaBytes, int& ParaError) {
  std::size_t done = 0;
  while (done < ParaBytes.size()) {
    const ssize_t n = ::write(ParaFd, ParaBytes.data() + done, ParaBytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in for it.
      ParaError = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Paths that name a stream of this process or a device are written where they are.
bool InPlace(const std::string& ParaPath) {
  // Tested by prefix because stat follows /dev/stdout to a redirected regular file, which would
  // then look replaceable.
  if (ParaPath.rfind("/dev/", 0) == 0 || ParaPath.rfind("/proc/", 0) == 0) return true;
  struct stat info {};
  return ::stat(ParaPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

bool PrepareFile(const std::string& ParaPath, const std::string& ParaBytes, TPendingFile& ParaPending,
                 std::string& ParaReason) {
  ParaPending = {};
  if (InPlace(ParaPath)) {
    const int fd = ::open(ParaPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      ParaReason = std::strerror(errno);
      return false;
    }
    int error = 0;
    WriteAll(fd, ParaBytes, error);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) ParaReason = std::strerror(error);
    ParaPending.mTarget = ParaPath;
    return error == 0;
  }
  // A symbolic link keeps pointing at the file it named; that file is replaced.
  std::error_code ignored;
  fs::path target = ParaPath;
  if (fs::is_symlink(target, ignored)) target = fs::weakly_canonical(target, ignored);
  if (target.empty()) target = ParaPath;
  // The same folder keeps the rename within one file system: "out.txt" gives "./.out.txt.XXXXXX".
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: GCC 12 misreads "." + std::string as an overlapping copy.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp overwrites the X's in its argument, hence the writable, null-terminated copy.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    ParaReason = std::strerror(errno);
    return false;
  }
  ParaPending.mTarget = target.string();
  ParaPending.mTemp = name.data();
  // The new file gets the old one's permissions, or those a new file would get.
  struct stat old {};
  mode_t mode = 0;
  if (::stat(ParaPending.mTarget.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once; 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = 0;
  if (::fchmod(fd, mode) != 0) error = errno;
  if (error == 0) WriteAll(fd, ParaBytes, error);
  // Synced before any rename, so that the new name does not reach the disk ahead of its contents.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return true;
  ParaReason = std::strerror(error);
  DiscardFile(ParaPending);
  return false;
}

bool CommitFile(TPendingFile& ParaPending, std::string& ParaReason) {
  if (ParaPending.mTemp.empty()) return true;
  if (::rename(ParaPending.mTemp.c_str(), ParaPending.mTarget.c_str()) != 0) {
    ParaReason = std::strerror(errno);
    DiscardFile(ParaPending);
    return false;
  }
  // Cleared so that a later DiscardFile has nothing to unlink.
  ParaPending.mTemp.clear();
  return true;
}

void DiscardFile(TPendingFile& ParaPending) {
  if (!ParaPending.mTemp.empty()) ::unlink(ParaPending.mTemp.c_str());
  ParaPending.mTemp.clear();
}

bool ReplaceFile(const std::string& ParaPath, const std::string& ParaBytes, std::string& ParaReason) {
  TPendingFile pending;
  return PrepareFile(ParaPath, ParaBytes, pending, ParaReason) && CommitFile(pending, ParaReason);
}

}  // namespace halvorn
