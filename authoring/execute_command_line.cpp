#include "authoring/execute_command_line.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace halvorn {

bool ExecuteCommandLine(const std::string& ParaCommandLine, std::uint16_t /*ParaShowWindow*/) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The child inherits none of our open handles: its standard streams go nowhere.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::string shell = "/bin/sh";
  std::string script = ParaCommandLine;
  char* argv[] = {shell.data(), script.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // ECHILD: SIGCHLD is ignored, so the child was reaped without us.
    if (errno != EINTR) break;
  }
  return true;
}

}  // namespace halvorn
