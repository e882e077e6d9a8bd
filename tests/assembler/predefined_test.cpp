// Predefined values: the value replaces the source's own EQU value, every other byte
// stays, and a name the source does not define is refused with the names it does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "assembler/assembler.h"
#include "assembler/predefined.h"

namespace halvorn {
namespace {

// Tests how a constant of a warrior's source is given another value, from the text functions up to
// the program. ParsePredefinedValue splits NAME=VALUE, DefineValues rewrites the matching EQU
// lines, and EquConstants lists the names that can be changed. The first tests compare rewritten
// text and assembled instructions, the middle ones cover refusals and the list of constants, and
// the last runs pmarsw95 through the shell and checks its exit status and files.
struct DefineCase {
  const char* mWhat;
  std::string mSource;
  std::vector<PredefinedValue> mValues;
  std::string mExpected;  // the source as it should read after the change
};

TEST(Predefined, ReplacesOnlyTheEquValues) {
  const std::string stone =
      ";redcode-94\n;name Stone\nstep  EQU 3044   ; the gap\ngap equ step*2\n"
      "start add #step, ptr\nptr mov bomb, @bomb\n jmp start\nbomb dat #0, #0\nend start\n";
  // Each case pins down one rule of the rewriting. In the "k EQU(7)" case a blank has to be added,
  // because "EQU8" would read as a single word. A name defined on two lines is changed on both,
  // while an EQU above ";redcode" keeps its value.
  const std::vector<DefineCase> cases = {
      {"one value, comment and blanks kept", stone, {{"step", "17"}},
       ";redcode-94\n;name Stone\nstep  EQU 17   ; the gap\ngap equ step*2\n"
       "start add #step, ptr\nptr mov bomb, @bomb\n jmp start\nbomb dat #0, #0\nend start\n"},
      {"two values, lower-case equ", stone, {{"step", "-5"}, {"gap", "(step+1)"}},
       ";redcode-94\n;name Stone\nstep  EQU -5   ; the gap\ngap equ (step+1)\n"
       "start add #step, ptr\nptr mov bomb, @bomb\n jmp start\nbomb dat #0, #0\nend start\n"},
      {"CR LF lines and a colon after the name", "x: EQU 1\r\nmov x, 1\r\n", {{"x", "2"}}, "x: EQU 2\r\nmov x, 1\r\n"},
      {"value written against EQU", "k EQU(7)\ndat k\n", {{"k", "8"}}, "k EQU 8\ndat k\n"},
      {"every line that defines the name", "a EQU 1\ndat a\na EQU 2\ndat a\n", {{"a", "9"}},
       "a EQU 9\ndat a\na EQU 9\ndat a\n"},
      {"text before ';redcode' is not the warrior", "a EQU 1 mail header\n;redcode\na EQU 2\ndat a\n",
       {{"a", "3"}}, "a EQU 1 mail header\n;redcode\na EQU 3\ndat a\n"},
  };
  for (const DefineCase& c : cases) {
    std::string defined, error;
    ASSERT_TRUE(DefineValues(c.mSource, c.mValues, defined, error)) << c.mWhat << ": " << error;
    // Comparing the whole text also covers the blanks, comments and line ends that must survive.
    EXPECT_EQ(defined, c.mExpected) << c.mWhat;
  }
}

// The defined warrior assembles exactly as the warrior written with that value.
TEST(Predefined, AssemblesAsIfWrittenWithTheValue) {
  // Uses step as an immediate value, as a plain operand, inside a product and after a minus sign,
  // so that a compound or negative value meets each of these contexts.
  const auto source = [](const std::string& step) {
    return ";redcode-94\nstep EQU " + step + "\nadd #step, 1\nmov 0, step\ndat #step*2, #-step\n";
  };
  // No result is written down for a value such as "3+4*2" in step*2; the test demands only that
  // the replaced source and the one written by hand agree.
  for (const char* value : {"17", "-1", "8000", "3+4*2"}) {
    std::string defined, error;
    ASSERT_TRUE(DefineValues(source("3044"), {{"step", value}}, defined, error)) << error;
    const AssembleResult got = Assemble(defined, "w.red", AssemblerSettings{});
    const AssembleResult want = Assemble(source(value), "w.red", AssemblerSettings{});
    // If the hand-written source failed to assemble, comparing the instructions would prove
    // little.
    ASSERT_FALSE(want.HasErrors()) << value;
    EXPECT_EQ(got.mInstructions, want.mInstructions) << value;
  }
}

// Refusal has two stages. Texts in the first table are well formed, so parsing must succeed and
// DefineValues must refuse them for what the source contains. Those in the second list fail in
// parsing, before any source is involved.
TEST(Predefined, RefusesWhatItCannotReplace) {
  struct Refusal {
    std::string mSource;
    std::string mText;                 // NAME=VALUE
    std::vector<std::string> mInMessage;
  };
  // The first case fixes the list in the message: constants in source order, "step gap", without
  // the label step2.
  const std::vector<Refusal> cases = {
      {"step EQU 5\ngap EQU 7\nstep2 dat 0\ndat step\n", "steq=1", {"steq", "defines: step gap"}},
      // Labels of instructions and names in comments are no constants.
      {"loop jmp loop\n; x EQU 4\n", "loop=1", {"loop", "no EQU"}},
      {"step EQU 5\n", "STEP=1", {"STEP", "step"}},  // names keep their case
      {"a b EQU 5\ndat a\n", "a=1", {"shares"}},
      {"m EQU mov 0, 1\n  EQU dat 0\nm\n", "m=1", {"several lines"}},
  };
  for (const Refusal& c : cases) {
    PredefinedValue value;
    std::string error, defined;
    ASSERT_TRUE(ParsePredefinedValue(c.mText, value, error)) << error;
    EXPECT_FALSE(DefineValues(c.mSource, {value}, defined, error)) << c.mText;
    // Only fragments are checked, so the rest of the wording may change freely.
    for (const std::string& part : c.mInMessage) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
  // In turn: no '=', no name, a name starting with a digit, no value, a ';', which starts a
  // comment in Redcode, and a blank inside the name.
  for (const char* bad : {"step", "=3", "1x=3", "step=", "step=1;2", "a b=1"}) {
    PredefinedValue value;
    std::string error;
    EXPECT_FALSE(ParsePredefinedValue(bad, value, error)) << bad;
  }
}

TEST(Predefined, ListsTheConstants) {
  const auto constants = EquConstants("a EQU 1 ; one\nmov 0, 1\nb: EQU a+1\n  EQU more\n");
  ASSERT_EQ(constants.size(), 2u);
  EXPECT_EQ(constants[0].mName, "a");
  EXPECT_EQ(constants[0].mValue, "1");
  EXPECT_EQ(constants[0].mLine, 1);
  EXPECT_EQ(constants[1].mName, "b");
  EXPECT_EQ(constants[1].mValue, "a+1");
  EXPECT_EQ(constants[1].mLine, 3);
}

// pmarsw95 --define writes the load file of the variant; an unknown name is an error.
TEST(Predefined, Pmarsw95Define) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "pmarsw95-define-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so dir holds the real name only after this call.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::ofstream(dir + "/w.red") << ";redcode-94\nstep EQU 5\nmov 0, step\n";
  std::ofstream(dir + "/want.red") << ";redcode-94\nstep EQU 17\nmov 0, step\n";
  // Returns the exit status, or -1 when the shell did not exit normally. Each run overwrites the
  // err file, so its text must be read before the next run.
  const auto run = [&](const std::string& arguments) {
    const int status = std::system((std::string(PMARSW95_PATH) + " " + arguments + " 2>" + dir + "/err").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto read = [&](const std::string& name) {
    std::ifstream file(dir + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(run(dir + "/w.red --define step=17 -W " + dir + "/got.txt"), 0);
  EXPECT_EQ(run(dir + "/want.red -W " + dir + "/want.txt"), 0);
  EXPECT_EQ(read("got.txt"), read("want.txt"));
  // Two missing output files would both read as empty and compare equal; finding the new value
  // rules that out.
  EXPECT_NE(read("got.txt").find("17"), std::string::npos);
  // Here the first '=' belongs to the option and the second separates name and value. A
  // well-formed but unknown name gives status 1, while the malformed definition below gives 2.
  EXPECT_EQ(run(dir + "/w.red --define=stp=17 -W " + dir + "/none.txt"), 1);
  EXPECT_NE(read("err").find("defines: step"), std::string::npos) << read("err");
  EXPECT_FALSE(fs::exists(dir + "/none.txt"));
  EXPECT_EQ(run(dir + "/w.red --define step"), 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace halvorn
