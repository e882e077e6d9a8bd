// What the runner's tests share: a temporary folder of warriors written by the test,
// and running halvorn-battle itself.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace halvorn::cli {

// A warrior written into a fresh file of the test's own temporary folder.
class TempFiles {
 public:
  TempFiles() {
    char pattern[] = "/tmp/halvorn-runner-XXXXXX";
    const char* made = mkdtemp(pattern);
    mDir = made != nullptr ? made : "/tmp";
  }
  ~TempFiles() { std::filesystem::remove_all(mDir); }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = mDir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& Dir() const { return mDir; }

 private:
  std::string mDir;
};

// Runs halvorn-battle; `output` receives standard output and error together, or only
// the error when standard output goes to `redirect`.
inline int RunProgram(const std::string& arguments, std::string& output, const std::string& redirect = "") {
  const std::string command = std::string(HALVORN_BATTLE_PATH) + " " + arguments +
                              (redirect.empty() ? " 2>&1" : " 2>&1 >" + redirect);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  output.clear();
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace halvorn::cli
