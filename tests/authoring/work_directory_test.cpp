#include "authoring/work_directory.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/authoring/temp_directory.h"

extern char** environ;

namespace halvorn {
namespace {

using test::TTempDirectory;
using test::WriteFileBytes;

// The process id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A directory as a program of ours leaves it, owned by ParaOwner.
std::string MakeWorkDirectory(const TTempDirectory& ParaBase, const std::string& ParaName, pid_t ParaOwner,
                              const std::vector<std::string>& ParaFiles) {
  const std::string directory = ParaBase.File(ParaName);
  std::filesystem::create_directory(directory);
  WriteFileBytes(directory + "/" + WorkOwnerFile, std::to_string(ParaOwner) + "\n");
  for (const std::string& file : ParaFiles) WriteFileBytes(directory + "/" + file, "source");
  return directory;
}

TEST(WorkDirectory, StaleDirectoriesOfEndedProgramsAreRemoved) {
  TTempDirectory base;
  const pid_t ended = EndedProcess();
  const std::string stale = MakeWorkDirectory(base, "halvorn-Ab12yZ", ended, {WorkInputFile, WorkBatchFile});
  const std::string empty = MakeWorkDirectory(base, "halvorn-000000", ended, {});
  // Kept: a running owner, no owner, a file that is not ours, a name not ours,
  // and a link to a stale directory.
  const std::string running = MakeWorkDirectory(base, "halvorn-runnin", getpid(), {WorkInputFile});
  const std::string unowned = base.File("halvorn-noOwnr");
  std::filesystem::create_directory(unowned);
  const std::string foreign = MakeWorkDirectory(base, "halvorn-foreig", ended, {WorkInputFile, "notes.txt"});
  const std::string otherName = MakeWorkDirectory(base, "halvorn-test-abcdef", ended, {});
  const std::string target = MakeWorkDirectory(base, "target", ended, {WorkInputFile});
  std::filesystem::create_directory_symlink(target, base.File("halvorn-linked"));

  EXPECT_EQ(RemoveStaleWorkDirectories(base.Path().string()), 2);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(empty));
  for (const std::string& kept : {running, unowned, foreign, otherName, target})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_TRUE(std::filesystem::exists(target + "/" + WorkInputFile));
  EXPECT_TRUE(std::filesystem::exists(foreign + "/notes.txt"));
}

// Run in a process of its own by the test below: makes the work directory,
// reports it on descriptor 3 and waits for a signal.
TEST(WorkDirectoryChild, DISABLED_MakesTheDirectoryAndWaits) {
  if (std::getenv("HALVORN_WORK_DIRECTORY_CHILD") == nullptr) GTEST_SKIP();
  const std::string line = ProcessWorkDirectory() + "\n";
  if (write(3, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
  close(3);
  for (;;) pause();
}

// The player's source does not stay behind when the program is ended by
// SIGTERM or SIGINT, and one left by a crash goes at the next start.
TEST(WorkDirectory, RemovedWhenTheProgramIsEndedBySignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TTempDirectory base;
    const std::string crashed = MakeWorkDirectory(base, "halvorn-crashd", EndedProcess(), {WorkInputFile});

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (report[0] != 3) posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    // A shell may have started us with SIGINT ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> words = {"work_directory_child",
                                      "--gtest_filter=WorkDirectoryChild.DISABLED_MakesTheDirectoryAndWaits",
                                      "--gtest_also_run_disabled_tests"};
    std::vector<std::string> environment = {"HALVORN_WORK_DIRECTORY_CHILD=1", "TMPDIR=" + base.Path().string()};
    for (char** variable = environ; *variable != nullptr; ++variable)
      if (std::string(*variable).rfind("TMPDIR=", 0) != 0) environment.push_back(*variable);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(report[1]);
    // Never left waiting when a check below fails.
    struct TReaper {
      pid_t mChild;
      ~TReaper() {
        if (mChild != 0 && kill(mChild, SIGKILL) == 0) waitpid(mChild, nullptr, 0);
      }
    } reaper{child};

    std::string directory;
    char c = 0;
    while (read(report[0], &c, 1) == 1 && c != '\n') directory += c;
    close(report[0]);
    ASSERT_EQ(directory.rfind(base.Path().string() + "/halvorn-", 0), 0u) << directory;
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_TRUE(std::filesystem::exists(directory + WorkOwnerFile));
    EXPECT_FALSE(std::filesystem::exists(crashed));

    ASSERT_EQ(kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reaper.mChild = 0;
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(std::filesystem::exists(directory));
  }
}

}  // namespace
}  // namespace halvorn
