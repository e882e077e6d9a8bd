#include "authoring/work_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "authoring/file_error.h"

namespace halvorn {

namespace {

constexpr const char* DirectoryPrefix = "halvorn-";
constexpr std::size_t RandomPartLength = 6;  // mkdtemp's XXXXXX

// What the signal handler removes, prepared before it is installed: it may only
// call functions that are safe in a handler, so no allocation and no strings.
constexpr int WorkFileCount = static_cast<int>(std::size(WorkFiles));
char SignalPaths[WorkFileCount + 1][PATH_MAX];
volatile std::sig_atomic_t SignalPathsReady = 0;

void RemoveOnSignal(int ParaSignal) {
  if (SignalPathsReady) {
    for (int i = 0; i < WorkFileCount; ++i) ::unlink(SignalPaths[i]);
    ::rmdir(SignalPaths[WorkFileCount]);
  }
  // The handler was reset to the default when it ran: the signal ends the
  // program as it would have without us.
  ::raise(ParaSignal);
}

void RemoveOnSignals(const std::string& ParaDirectory) {
  for (int i = 0; i <= WorkFileCount; ++i) {
    const std::string path = i < WorkFileCount ? ParaDirectory + WorkFiles[i] : ParaDirectory;
    if (path.size() >= PATH_MAX) return;
    std::memcpy(SignalPaths[i], path.c_str(), path.size() + 1);
  }
  SignalPathsReady = 1;
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    // A signal the program ignores, or handles itself, is left to it.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

bool IsWorkDirectoryName(const std::string& ParaName) {
  const std::size_t prefix = std::strlen(DirectoryPrefix);
  if (ParaName.size() != prefix + RandomPartLength || ParaName.compare(0, prefix, DirectoryPrefix) != 0)
    return false;
  for (std::size_t i = prefix; i < ParaName.size(); ++i) {
    const char c = ParaName[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// True when the directory's owner file names a process that no longer runs.
bool OwnerHasEnded(const std::string& ParaDirectory) {
  std::ifstream owner(ParaDirectory + WorkOwnerFile);
  long pid = 0;
  if (!(owner >> pid) || pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

class TProcessWorkDirectory {
 public:
  TProcessWorkDirectory() {
    const std::string base = WorkDirectoryBase();
    RemoveStaleWorkDirectories(base);
    std::string pattern = base + DirectoryPrefix + std::string(RandomPartLength, 'X');
    if (::mkdtemp(pattern.data()) == nullptr) ThrowFileError("Cannot create directory", pattern);
    mPath = pattern + '/';
    std::ofstream(mPath + WorkOwnerFile) << ::getpid() << '\n';
    RemoveOnSignals(mPath);
  }
  ~TProcessWorkDirectory() {
    SignalPathsReady = 0;
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

}  // namespace

std::string WorkDirectoryBase() {
  const char* base = std::getenv("TMPDIR");
  std::string directory = (base != nullptr && *base != '\0') ? base : "/tmp";
  if (directory.back() != '/') directory += '/';
  return directory;
}

const std::string& ProcessWorkDirectory() {
  static const TProcessWorkDirectory directory;
  return directory.Path();
}

int RemoveStaleWorkDirectories(const std::string& ParaBase) {
  std::string base = ParaBase;
  if (base.empty() || base.back() != '/') base += '/';
  DIR* listing = ::opendir(base.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsWorkDirectoryName(name)) continue;
    const std::string directory = base + name + '/';
    struct stat info {};
    // Only real directories of ours; never follow a link.
    if (::lstat((base + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
      continue;
    if (!OwnerHasEnded(directory)) continue;
    // Anything but our own files stays, and with it the directory.
    for (const char* file : WorkFiles) ::unlink((directory + file).c_str());
    if (::rmdir((base + name).c_str()) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace halvorn
