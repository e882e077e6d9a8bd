// The pmarsw95 program as the assembler bridge calls it: exit statuses, the two
// output files, and nothing written after an error.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assembler/assembler.h"

namespace halvorn {
namespace {

// Joins the pieces by appending: GCC 12 at -O3 misreads "literal" + std::string as an
// overlapping copy (-Wrestrict).
template <class... TPiece>
std::string Cat(const TPiece&... ParaPieces) {
  std::string joined;
  (joined.append(ParaPieces), ...);
  return joined;
}

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pmarsw95-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override { fs::remove_all(mDir); }

  std::string Path(const std::string& name) const { return (mDir / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::string Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // Runs pmarsw95 with the arguments (already quoted where needed); standard output
  // and standard error go to files of the test directory. Returns the exit status.
  int Run(const std::string& arguments) const {
    const std::string command = Cat("'", PMARSW95_PATH, "' ", arguments, " >", Quoted("stdout"), " 2>", Quoted("stderr"));
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Outputs() const { return Cat("-W ", Quoted("out.red"), " -A ", Quoted("out.bin")); }

  // The test directory's file in single quotes, for the shell.
  std::string Quoted(const std::string& name) const { return Cat("'", Path(name), "'"); }

  fs::path mDir;
};

TEST_F(ProgramTest, WritesBothOutputs) {
  Write("in.red", ";redcode-94\n;name Imp\n;author A. K. Dewdney\n;assert 1\nimp mov.i imp, imp+1\n end imp\n");
  EXPECT_EQ(Run(Cat(Quoted("in.red"), " ", Outputs())), 0);
  EXPECT_EQ(Read("stderr"), "");
  const std::string expectedBinary(
      "\x03\x00"
      "Imp"
      "\x0D\x00"
      "A. K. Dewdney"
      "\x00\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x01\x06\x01\x01\x00\x00\x00\x00\x01\x00\x00\x00",
      2 + 3 + 2 + 13 + 4 + 4 + 12);
  EXPECT_EQ(Read("out.bin"), expectedBinary);
  // The load file assembles again to the same binary.
  const AssembleResult again = Assemble(Read("out.red"), "out.red", AssemblerSettings{});
  EXPECT_EQ(BinaryImage(again), expectedBinary) << Read("out.red");
}

// Each instruction's line is where the player wrote it: comments, EQU lines, FOR and
// ROF give none, a FOR body line one each turn, a multi-line EQU one per line at its use.
TEST_F(ProgramTest, WritesTheSourceLineOfEachInstruction) {
  Write("in.red",
        ";redcode-94\n"               // 1
        ";assert 1\n"                 // 2
        "step equ 4\n"                // 3
        "\n"                          // 4
        "start mov.i 0, step ; go\n"  // 5
        "; a comment\n"               // 6
        "       for 2\n"              // 7
        "       add.ab #1, start\n"   // 8
        "       rof\n"                // 9
        "pair   equ dat 0, 0\n"       // 10
        "       equ dat 1, 1\n"       // 11
        "       pair\n"               // 12
        "       end start\n");        // 13
  EXPECT_EQ(Run(Cat(Quoted("in.red"), " ", Outputs(), " -L ", Quoted("out.lines"))), 0) << Read("stderr");
  EXPECT_EQ(Read("out.lines"), "5\n8\n8\n12\n12\n");
  // Not written after an error, like the other outputs.
  Write("bad.red", ";assert 1\n mov 0, 1\n  mvo 0, 1\n");
  EXPECT_EQ(Run(Cat(Quoted("bad.red"), " -L ", Quoted("bad.lines"))), 1);
  EXPECT_FALSE(fs::exists(Path("bad.lines")));
}

TEST_F(ProgramTest, SettingsReachTheSource) {
  Write("in.red", ";assert CORESIZE == 800 && MAXLENGTH == 20 && MINDISTANCE == 20 && PSPACESIZE == 50\n"
                  " dat #ROUNDS, #MAXPROCESSES\n");
  EXPECT_EQ(Run(Cat("-8 -s 800 -l 20 -r 7 -p 64 -c 8000 ", Quoted("in.red"), " ", Outputs())), 0) << Read("stderr");
  const std::string binary = Read("out.bin");
  ASSERT_EQ(binary.size(), 2u + 7 + 2 + 9 + 4 + 4 + 12);
  EXPECT_EQ(binary.substr(binary.size() - 8), std::string("\x07\x00\x00\x00\x40\x00\x00\x00", 8));
}

TEST_F(ProgramTest, Icws88RefusesWhatItDoesNotAllow) {
  Write("in.red", ";assert 1\n mul #2, 1\n");
  EXPECT_EQ(Run(Cat(Quoted("in.red"), " ", Outputs())), 0) << Read("stderr");
  fs::remove(Path("out.red"));
  fs::remove(Path("out.bin"));
  EXPECT_EQ(Run(Cat("-8 ", Quoted("in.red"), " ", Outputs())), 1);
  EXPECT_EQ(Read("stderr"), Path("in.red") + ":2:2: error: ICWS'88 has no opcode MUL\n");
  EXPECT_FALSE(fs::exists(Path("out.bin")));
}

TEST_F(ProgramTest, AnErrorWritesNeitherOutput) {
  Write("in.red", ";assert 1\n mov 0, 1\n  mvo 0, 1\n");
  EXPECT_EQ(Run(Cat(Quoted("in.red"), " ", Outputs())), 1);
  EXPECT_EQ(Read("stderr"), Path("in.red") + ":3:3: error: unknown opcode 'mvo'\n");
  EXPECT_FALSE(fs::exists(Path("out.red")));
  EXPECT_FALSE(fs::exists(Path("out.bin")));
}

TEST_F(ProgramTest, WarningsDoNotStopAssembly) {
  Write("in.red", " dat 0, 0\n");
  EXPECT_EQ(Run(Cat(Quoted("in.red"), " ", Outputs())), 0);
  EXPECT_EQ(Read("stderr"), Path("in.red") + ":1:1: warning: Missing ';assert'\n");
  EXPECT_TRUE(fs::exists(Path("out.red")));
  EXPECT_TRUE(fs::exists(Path("out.bin")));
}

TEST_F(ProgramTest, UsageErrors) {
  Write("in.red", ";assert 1\n dat 0, 0\n");
  const std::string in = Quoted("in.red");
  const std::string cases[] = {
      "",                                   // no input
      in + " -W",                           // option without its value
      in + " -q 3",                         // unknown option
      in + " -s 0",                         // core size out of range
      in + " -l twelve",                    // not a number
      in + " " + in,                        // two inputs
      Cat(Quoted("missing.red"), " ", Outputs()),  // unreadable input
  };
  for (const std::string& arguments : cases) {
    EXPECT_EQ(Run(arguments.find("-W") == std::string::npos ? Cat(arguments, " ", Outputs()) : arguments), 2)
        << arguments;
    EXPECT_NE(Read("stderr").find("pmarsw95: "), std::string::npos) << arguments;
    EXPECT_FALSE(fs::exists(Path("out.bin"))) << arguments;
  }
}

// What went wrong, in the system's words, and exit status 2.
TEST_F(ProgramTest, ReadErrorsGiveTheSystemsReason) {
  fs::create_directory(Path("dir.red"));
  Write("locked.red", ";assert 1\n dat 0\n");
  fs::permissions(Path("locked.red"), fs::perms::none);
  struct {
    std::string mInput;
    int mErrno;
  } cases[] = {{Path("dir.red"), EISDIR}, {Path("missing.red"), ENOENT}, {Path("locked.red"), EACCES}};
  for (const auto& c : cases) {
    if (c.mErrno == EACCES && geteuid() == 0) continue;  // permissions do not stop root
    EXPECT_EQ(Run(Cat("'", c.mInput, "' ", Outputs())), 2) << c.mInput;
    EXPECT_EQ(Read("stderr"), Cat("pmarsw95: cannot read '", c.mInput, "': ", std::strerror(c.mErrno), "\n"));
    EXPECT_FALSE(fs::exists(Path("out.red")));
    EXPECT_FALSE(fs::exists(Path("out.bin")));
  }
  // A device is no source: it is refused before a byte is read.
  if (fs::exists("/dev/zero")) {
    EXPECT_EQ(Run("/dev/zero " + Outputs()), 2);
    EXPECT_EQ(Read("stderr"), "pmarsw95: cannot read '/dev/zero': not a regular file\n");
  }
}

TEST_F(ProgramTest, WriteErrorsGiveTheSystemsReasonAndTouchNothingElse) {
  Write("in.red", ";assert 1\n dat 0\n");
  const std::string in = Cat(Quoted("in.red"), " ");
  // An output naming a directory leaves the directory as it was, even an empty one.
  fs::create_directory(Path("empty"));
  EXPECT_EQ(Run(Cat(in, "-W ", Quoted("empty"), " -A ", Quoted("out.bin"))), 1);
  EXPECT_EQ(Read("stderr"), Cat("pmarsw95: cannot write '", Path("empty"), "': ", std::strerror(EISDIR), "\n"));
  EXPECT_TRUE(fs::is_directory(Path("empty")));
  EXPECT_FALSE(fs::exists(Path("out.bin")));
  // A full device: the reason is given, the text output written before is removed
  // (both outputs or neither), and the device stays.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(Run(Cat(in, "-W ", Quoted("out.red"), " -A /dev/full")), 1);
    EXPECT_EQ(Read("stderr"), "pmarsw95: cannot write '/dev/full': " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_FALSE(fs::exists(Path("out.red")));
    EXPECT_TRUE(fs::exists("/dev/full"));
  }
}

TEST_F(ProgramTest, Help) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_EQ(Read("stdout").rfind("Usage: pmarsw95 INPUT", 0), 0u) << Read("stdout");
}

}  // namespace
}  // namespace halvorn
