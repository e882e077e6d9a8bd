#include "authoring/execute_command_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace halvorn {

namespace {

constexpr std::size_t MaxErrorOutput = 64 * 1024;
// How often a running script is checked for the limit and a cancel request.
constexpr int PollMilliseconds = 20;

void StoreExitStatus(int ParaStatus, TScriptRun& ParaRun) {
  ParaRun.mStatusKnown = true;
  if (WIFEXITED(ParaStatus)) ParaRun.mExitStatus = WEXITSTATUS(ParaStatus);
  if (WIFSIGNALED(ParaStatus)) ParaRun.mSignal = WTERMSIG(ParaStatus);
}

// Reads what the pipe holds now; false at its end (or on an error).
bool DrainPipe(int ParaFd, std::string& ParaText) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(ParaFd, buffer, sizeof buffer);
    if (n > 0) {
      // Past the limit the text is dropped, but the pipe is still emptied so
      // that the script never blocks on it.
      const std::size_t room = MaxErrorOutput - std::min(ParaText.size(), MaxErrorOutput);
      ParaText.append(buffer, std::min(static_cast<std::size_t>(n), room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

}  // namespace

TScriptRun RunScript(const std::string& ParaScript, std::chrono::milliseconds ParaTimeLimit,
                     const std::atomic<bool>* ParaCancel) {
  TScriptRun run;
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    run.mStartError = errno;
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The child inherits none of our open handles: its standard input and output
  // go nowhere, its standard error to us.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
  // A process group of its own, so that stopping it stops the assembler too;
  // no signal blocked that our threads may block.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  std::string shell = "/bin/sh";
  std::string endOfOptions = "--";
  std::string script = ParaScript;
  char* argv[] = {shell.data(), endOfOptions.data(), script.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(errorPipe[1]);
  if (started != 0) {
    ::close(errorPipe[0]);
    run.mStartError = started;
    return run;
  }
  run.mStarted = true;
  ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);

  using TClock = std::chrono::steady_clock;
  const bool limited = ParaTimeLimit != std::chrono::milliseconds::max();
  const TClock::time_point deadline = limited ? TClock::now() + ParaTimeLimit : TClock::time_point::max();
  bool pipeOpen = true;
  for (;;) {
    int status = 0;
    const pid_t reaped = ::waitpid(child, &status, WNOHANG);
    if (reaped == child) {
      StoreExitStatus(status, run);
      break;
    }
    // ECHILD: SIGCHLD is ignored, so the child was reaped without us.
    if (reaped < 0 && errno != EINTR) break;
    const bool cancelled = ParaCancel != nullptr && ParaCancel->load();
    if (cancelled || (limited && TClock::now() >= deadline)) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      run.mCancelled = cancelled;
      run.mTimedOut = !cancelled;
      break;
    }
    pollfd watched{errorPipe[0], POLLIN, 0};
    if (::poll(&watched, pipeOpen ? 1 : 0, PollMilliseconds) > 0 && pipeOpen)
      pipeOpen = DrainPipe(errorPipe[0], run.mErrorOutput);
  }
  // What the script wrote just before it ended.
  if (pipeOpen) DrainPipe(errorPipe[0], run.mErrorOutput);
  ::close(errorPipe[0]);
  return run;
}

bool ExecuteCommandLine(const std::string& ParaCommandLine, std::uint16_t /*ParaShowWindow*/) {
  return RunScript(ParaCommandLine, std::chrono::milliseconds::max()).mStarted;
}

}  // namespace halvorn
