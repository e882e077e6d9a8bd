#include "authoring/latin1.h"
#include "authoring/redcode_compiler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "assembler/battle_settings.h"
#include "assembler/command_line.h"
#include "authoring/execute_command_line.h"
#include "authoring/file_error.h"
#include "engine/simulator_settings.h"
#include "tests/authoring/temp_directory.h"
#include "tests/authoring/warrior_bytes.h"

namespace halvorn {
namespace {

using test::ReadFileBytes;
using test::TTempDirectory;
using test::TWarriorBytes;
using test::WriteFileBytes;

// Every character that could change what a careless script does.
const std::string HostileName = "work dir 'single' \"double\" $HOME `true` \\ ; & | * ?\nnewline";

// The stand-in assembler records its arguments separated by NUL bytes, since
// they may hold newlines.
std::vector<std::string> Arguments(const std::string& text) {
  // A NUL ends an argument, so text after the last NUL is dropped and an empty argument still
  // counts: "a\0\0" gives "a" and "".
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\0') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

TEST(ShellQuote, EveryCharacterStandsForItself) {
  TTempDirectory dir;
  // The empty word must survive as an argument, quotes must not end the quoting, and "-n" must not
  // be lost as an option.
  for (const std::string& word : {std::string(""), std::string("plain"), HostileName,
                                  std::string("'"), std::string("''\\'"), std::string("-n")}) {
    SCOPED_TRACE(word);
    const std::string out = dir.File("out");
    const std::string script = dir.File("script.sh");
    // printf with '%s' adds no newline and interprets nothing in the word, so the output file must
    // match it byte for byte.
    WriteFileBytes(script, "printf '%s' " + ShellQuote(word) + " > " + ShellQuote(out) + "\n");
    ASSERT_TRUE(ExecuteCommandLine(script, sw_hide));
    EXPECT_EQ(ReadFileBytes(out), word);
  }
}

TEST(ExecuteCommandLine, WaitsForTheScriptToEnd) {
  TTempDirectory dir;
  const std::string script = dir.File("script with blank.sh");
  const std::string done = dir.File("done");
  // The pause makes an early return visible, since "done" would not exist yet. The exit status 3
  // shows that a true result means the script was run, not that it succeeded.
  WriteFileBytes(script, "sleep 0.2\necho finished > " + ShellQuote(done) + "\nexit 3\n");
  ASSERT_TRUE(ExecuteCommandLine(script, sw_hide));
  EXPECT_EQ(ReadFileBytes(done), "finished\n");
}

// A stand-in assembler: records its arguments, copies its input to
// the text output, writes the binary image prepared in "binary" if that exists,
// and writes a diagnostic to standard error.
class FakeAssemblerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds no slash, so it is a single directory level despite its other characters.
    std::filesystem::create_directory(dir.Path() / HostileName);
    workDirectory = (dir.Path() / HostileName).string();
    assembler = dir.File("fake pmarsw95 $x");
    // The positions follow the compiler's argument order: $1 is the source, $3 the file after -W
    // and $5 the file after -A. The script ends with printf, so its exit status is 0 even when
    // there is no "binary" to copy.
    WriteFileBytes(assembler,
                   "#!/bin/sh\n"
                   "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > " + ShellQuote(dir.File("args")) + "\n"
                   "cp \"$1\" \"$3\"\n"
                   "[ -f " + ShellQuote(dir.File("binary")) + " ] && cp " +
                   ShellQuote(dir.File("binary")) + " \"$5\"\n"
                   "printf '%s:1:1: error: fake\\n' \"$1\" >&2\n");
    // A file written through a stream is not executable, so the script needs the permission before
    // it can be run by name.
    std::filesystem::permissions(assembler, std::filesystem::perms::owner_all);
  }

  TTempDirectory dir;
  std::string workDirectory;
  std::string assembler;
};

TEST_F(FakeAssemblerTest, ScriptNamesEveryPathQuotedAndRunsTheAssembler) {
  TRedcodeCompiler compiler(workDirectory, assembler);
  EXPECT_EQ(compiler.InputFilename(), workDirectory + "/InputText.red");
  EXPECT_EQ(compiler.BatchFilename(), workDirectory + "/Compile.bat");

  // Outputs of an earlier run are deleted first, also when some are missing.
  WriteFileBytes(compiler.OutputBinaryFilename(), "stale");
  // A complete image without code: name "N", author "A", start 0 and an instruction count of 0.
  WriteFileBytes(dir.File("binary"), TWarriorBytes().Text("N").Text("A").I32(0).I32(0).Bytes());
  compiler.SetInputText("mov 0, 1\r\n");
  ASSERT_TRUE(compiler.Compile());

  EXPECT_EQ(ReadFileBytes(compiler.BatchFilename()), compiler.CommandLine());
  // Without battle settings there are exactly these seven arguments; other tests rely on that
  // number to find the options behind them. Paths with blanks, quotes and a newline must each
  // arrive as one argument.
  EXPECT_EQ(Arguments(ReadFileBytes(dir.File("args"))),
            (std::vector<std::string>{compiler.InputFilename(), "-W", compiler.OutputTextFilename(),
                                      "-A", compiler.OutputBinaryFilename(), "-L",
                                      compiler.OutputLinesFilename()}));
  EXPECT_EQ(ReadFileBytes(compiler.InputFilename()), "mov 0, 1\r\n");
  EXPECT_EQ(compiler.OutputText(), "mov 0, 1\r\n");
  // The comparison is exact, so a run that ends with status 0 adds no message of its own to the
  // assembler's diagnostics.
  EXPECT_EQ(compiler.ErrorText(), compiler.InputFilename() + ":1:1: error: fake\n");
  EXPECT_EQ(compiler.Warrior().Name(), "N");
}

TEST_F(FakeAssemblerTest, BattleSettingsBecomeAssemblerOptions) {
  TRedcodeCompiler compiler(workDirectory, assembler);
  TsimulatorSettings settings;
  settings.SetCoreSize(800);
  settings.SetMaxWarriorSize(20);
  compiler.SetBattleSettings(AssemblerSettingsFor(settings, 2));
  ASSERT_TRUE(compiler.Compile());
  const std::vector<std::string> args = Arguments(ReadFileBytes(dir.File("args")));
  // Skips the source name and the three pairs of output options, which take up the first seven
  // places.
  const std::vector<std::string> options(args.begin() + 7, args.end());
  // The whole list is compared, so settings left untouched above are passed on explicitly too, and
  // the assembler does not have to share the engine's defaults.
  EXPECT_EQ(options, (std::vector<std::string>{"-s", "800", "-p", "8000", "-c", "80000", "-l", "20",
                                               "-d", "100", "-S", "50", "-r", "100", "--warriors", "2"}));
  // Taking the settings away must drop the options again, leaving the seven fixed arguments.
  compiler.SetBattleSettings(std::nullopt);
  ASSERT_TRUE(compiler.Compile());
  EXPECT_EQ(Arguments(ReadFileBytes(dir.File("args"))).size(), 7u);
}

// The one mapping of a battle to the assembler: every engine setting lands in
// the field of the same meaning, and the options the bridge passes to pmarsw95
// parse back to exactly those settings.
TEST(AssemblerSettingsFor, ReachPmarsw95FieldByField) {
  // Each setting gets a different value, so two fields swapped in the mapping would show up.
  TsimulatorSettings engine;
  engine.SetCoreSize(1000);
  engine.SetPSpaceSize(7);
  engine.SetMaxProcesses(3);
  engine.SetMaxCycles(2);
  engine.SetMaxWarriorSize(4);
  engine.SetMinDistance(5);
  engine.SetMaxRounds(6);
  // 2 and 7 also occur as the cycle limit and the P-space size; running with several counts proves
  // that mWarriors comes from the argument.
  for (const int warriors : {1, 2, 7}) {
    SCOPED_TRACE(warriors);
    const AssemblerSettings s = AssemblerSettingsFor(engine, warriors);
    EXPECT_EQ(s.mCoreSize, 1000);
    EXPECT_EQ(s.mPSpaceSize, 7);
    EXPECT_EQ(s.mMaxProcesses, 3);
    EXPECT_EQ(s.mMaxCycles, 2);
    EXPECT_EQ(s.mMaxLength, 4);
    EXPECT_EQ(s.mMinDistance, 5);
    EXPECT_EQ(s.mRounds, 6);
    EXPECT_EQ(s.mWarriors, warriors);
    EXPECT_FALSE(s.mIcws88);

    // Laid out like a real command line, with the program name first and the source file ahead of
    // the options.
    std::vector<std::string> words = {"pmarsw95", "in.red"};
    for (const std::string& option : AssemblerOptions(s)) words.push_back(option);
    // The pointers lead into the strings of words, so they are collected only after the last
    // push_back, which could have moved them.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    AssemblerCommandLine parsed;
    std::string error;
    ASSERT_TRUE(ParseAssemblerCommandLine(static_cast<int>(argv.size()), argv.data(), parsed, error)) << error;
    // Comparing whole settings also catches a field that AssemblerOptions does not pass on.
    EXPECT_EQ(parsed.mSettings, s);
  }
}

TEST(AssemblerSettingsFor, Pmarsw95TakesTheNumberOfWarriors) {
  struct TCase {
    std::vector<const char*> mOptions;
    int mWarriors;  // 0: refused
  };
  // Covers the default of 1, both spellings of the option, and its place among others. Refused are
  // zero, negative numbers, text, a number too large for a 32-bit int, and a missing value.
  const TCase cases[] = {
      {{}, 1},
      {{"--warriors", "2"}, 2},
      {{"--warriors=36"}, 36},
      {{"-s", "800", "--warriors", "5", "-r", "3"}, 5},
      {{"--warriors", "0"}, 0},
      {{"--warriors", "-2"}, 0},
      {{"--warriors=x"}, 0},
      {{"--warriors", "99999999999"}, 0},
      {{"--warriors"}, 0},
  };
  for (const TCase& c : cases) {
    std::vector<const char*> argv = {"pmarsw95", "in.red"};
    std::string trace;
    for (const char* option : c.mOptions) {
      argv.push_back(option);
      trace += std::string(option) + " ";
    }
    SCOPED_TRACE(trace);
    AssemblerCommandLine parsed;
    std::string error;
    const bool accepted = ParseAssemblerCommandLine(static_cast<int>(argv.size()), argv.data(), parsed, error);
    EXPECT_EQ(accepted, c.mWarriors != 0) << error;
    // A refusal must name the option at fault, so that the user can find it.
    if (accepted) EXPECT_EQ(parsed.mSettings.mWarriors, c.mWarriors);
    else EXPECT_NE(error.find("--warriors"), std::string::npos) << error;
  }
}

// The source goes to the assembler as UTF-8, so that a ';name' beyond Latin-1
// comes back whole; what comes back is read as UTF-8 where it is, else as the
// 8-bit text of an older file.
TEST_F(FakeAssemblerTest, TextsAreUtf8OnDiskAndOlder8BitTextIsLatin1) {
  struct TCase {
    const char* mSource;    // the editor's text, UTF-8
    const char* mOnDisk;    // the assembler's input file
    const char* mReadBack;  // the output text, copied from the input by the fake
  };
  // The euro sign, the check mark and the Greek letter lie beyond U+00FF, so a detour through
  // Latin-1 would lose them.
  const TCase cases[] = {
      {";author J\xC3\xB6rg \xE2\x82\xAC\n", ";author J\xC3\xB6rg \xE2\x82\xAC\n", ";author J\xC3\xB6rg \xE2\x82\xAC\n"},
      {";name \xE2\x9C\x93 \xCE\xB1\n", ";name \xE2\x9C\x93 \xCE\xB1\n", ";name \xE2\x9C\x93 \xCE\xB1\n"},
      {"mov 0, 1\n", "mov 0, 1\n", "mov 0, 1\n"},
  };
  for (const TCase& c : cases) {
    // A new compiler for each case, so no text can be left over from the case before.
    TRedcodeCompiler compiler(workDirectory, assembler);
    compiler.SetInputText(c.mSource);
    ASSERT_TRUE(compiler.Compile());
    EXPECT_EQ(ReadFileBytes(compiler.InputFilename()), c.mOnDisk);
    EXPECT_EQ(compiler.OutputText(), c.mReadBack);
  }
  // F6 cannot begin a UTF-8 sequence, so the text is taken as Latin-1 and the one byte becomes the
  // pair C3 B6.
  EXPECT_EQ(BytesToUtf8(";author J\xF6rg\n"), ";author J\xC3\xB6rg\n");  // not UTF-8: Latin-1
  EXPECT_EQ(BytesToUtf8("\xC3\xA9"), "\xC3\xA9");
  // In turn an overlong form of '/', the surrogate U+D800, a sequence cut after two of three
  // bytes, and a lead byte for values above U+10FFFF.
  for (const char* invalid : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80"})
    EXPECT_FALSE(IsValidUtf8(invalid)) << invalid;
}

TEST_F(FakeAssemblerTest, EmptySourceStillRunsTheAssembler) {
  TRedcodeCompiler compiler(workDirectory, assembler);
  // No input text was set; the source file must still be written, since the assembler is given its
  // name.
  ASSERT_TRUE(compiler.Compile());
  EXPECT_TRUE(std::filesystem::exists(compiler.InputFilename()));
  EXPECT_EQ(ReadFileBytes(compiler.InputFilename()), "");
  EXPECT_EQ(compiler.OutputText(), "");
  EXPECT_FALSE(compiler.ErrorText().empty());
}

TEST_F(FakeAssemblerTest, NoBinaryOutputKeepsThePreviousWarrior) {
  TRedcodeCompiler compiler(workDirectory, assembler);
  WriteFileBytes(dir.File("binary"), TWarriorBytes().Text("Old").Text("A").I32(0).I32(1)
                                         .Record(1, 6, 1, 0, 1, 1).Bytes());
  ASSERT_TRUE(compiler.Compile());
  std::filesystem::remove(dir.File("binary"));
  compiler.SetInputText("new source");
  ASSERT_TRUE(compiler.Compile());
  // The first compile did leave this file, so its absence shows that old outputs are cleared
  // before a run. Otherwise the old image would pass for the result of the new source.
  EXPECT_FALSE(std::filesystem::exists(compiler.OutputBinaryFilename()));
  EXPECT_EQ(compiler.OutputText(), "new source");
  EXPECT_FALSE(compiler.ErrorText().empty());
  // The text output is already the new one while the warrior is still that of the last successful
  // compile.
  EXPECT_EQ(compiler.Warrior().Name(), "Old");
  EXPECT_EQ(compiler.Warrior().Size(), 1);
}

TEST_F(FakeAssemblerTest, ShortBinaryFailsAndLeavesTheErrorTextAlone) {
  TRedcodeCompiler compiler(workDirectory, assembler);
  ASSERT_TRUE(compiler.Compile());
  const std::string previousErrors = compiler.ErrorText();
  // Announces two records but holds one whole record of twelve bytes and two bytes of a second.
  WriteFileBytes(dir.File("binary"), TWarriorBytes().Text("Cut").Text("A").I32(0).I32(2)
                                         .Record(1, 6, 1, 0, 1, 1).Raw("xx").Bytes());
  // Overwriting keeps the file's execute permission. The diagnostic differs from the fixture's, so
  // an error text that was replaced would be noticed.
  WriteFileBytes(assembler, "#!/bin/sh\ncp " + ShellQuote(dir.File("binary")) +
                                " \"$5\"\necho other >&2\n");
  // Unlike a missing binary output, a damaged one makes Compile itself return false.
  EXPECT_FALSE(compiler.Compile());
  EXPECT_EQ(compiler.ErrorText(), previousErrors);
  // The name stands ahead of the records in the image and is therefore taken over before the
  // shortage is found.
  EXPECT_EQ(compiler.Warrior().Name(), "Cut");
  // Two records announced, one and a piece delivered: none is stored.
  EXPECT_EQ(compiler.Warrior().Size(), 0);
}

TEST_F(FakeAssemblerTest, MissingAssemblerIsReportedInTheErrorText) {
  TRedcodeCompiler compiler(workDirectory, dir.File("no such assembler"));
  compiler.SetInputText("mov 0, 1\n");
  // The shell starts but cannot find the program, so Compile still returns true and the reason has
  // to be looked up in the error text.
  ASSERT_TRUE(compiler.Compile());
  EXPECT_NE(compiler.ErrorText().find("no such assembler"), std::string::npos);
  EXPECT_EQ(compiler.OutputText(), "");
  EXPECT_EQ(compiler.Warrior().Size(), 0);
}

// How the assembler's run ends reaches the messages; only a binary output
// counts as assembled.
TEST_F(FakeAssemblerTest, AFailedRunIsNeverTakenForSuccess) {
  struct TCase {
    const char* mWhat;
    std::string mAssembler;  // the stand-in's script
    std::vector<std::string> mMessages;
  };
  // The shell reports a program killed by a signal as 128 plus the signal's number, so SIGSEGV,
  // number 11 on Linux, gives 139. Status 126 means that the file was found but could not be
  // executed.
  const TCase cases[] = {
      {"usage error", "#!/bin/sh\necho 'pmarsw95: cannot read it' >&2\nexit 2\n",
       {"pmarsw95: cannot read it\n", "The assembler ended with exit status 2.\n"}},
      {"signal", "#!/bin/sh\nkill -SEGV $$\n", {"The assembler ended with exit status " + std::to_string(128 + SIGSEGV)}},
      {"not executable", "", {"exit status 126"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    TRedcodeCompiler compiler(workDirectory, assembler);
    // An image lies ready, but none of these runs copies it, so Assembled has nothing to go by.
    WriteFileBytes(dir.File("binary"), TWarriorBytes().Text("N").Text("A").I32(0).I32(0).Bytes());
    // An empty script marks the case that only takes the execute permission away; the file keeps
    // the contents from the case before.
    if (c.mAssembler.empty()) {
      std::filesystem::permissions(assembler, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } else {
      WriteFileBytes(assembler, c.mAssembler);
      std::filesystem::permissions(assembler, std::filesystem::perms::owner_all);
    }
    // True for each of these failures: the run was carried out and its messages were collected.
    ASSERT_TRUE(compiler.Compile());
    EXPECT_FALSE(compiler.Assembled());
    for (const std::string& message : c.mMessages)
      EXPECT_NE(compiler.ErrorText().find(message), std::string::npos) << compiler.ErrorText();
  }
}

// A work directory whose name starts with '-' (a relative TMPDIR such as
// "-tmp") must not be read as an option of /bin/sh: the script runs.
TEST_F(FakeAssemblerTest, AWorkDirectoryThatLooksLikeAnOptionStillCompiles) {
  // The current directory belongs to the whole process, so it is remembered here and put back
  // before the test ends.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  std::filesystem::create_directory("-n work");
  TRedcodeCompiler compiler("-n work", assembler);
  // The relative name is made absolute, so the path begins with a slash and the shell cannot take
  // it for an option.
  EXPECT_EQ(compiler.BatchFilename(), (std::filesystem::current_path() / "-n work/Compile.bat").string());
  WriteFileBytes(dir.File("binary"), TWarriorBytes().Text("Ran").Text("A").I32(0).I32(0).Bytes());
  // The result is only stored here. An ASSERT at this point could leave the test before the old
  // directory is restored, and later tests would run in a deleted one.
  const bool compiled = compiler.Compile();
  std::filesystem::current_path(here);
  ASSERT_TRUE(compiled);
  EXPECT_TRUE(compiler.Assembled()) << compiler.ErrorText();
  EXPECT_EQ(compiler.Warrior().Name(), "Ran");
}

// An assembler that does not finish is stopped at the time limit (10 s unless
// chosen otherwise), says why, and leaves the warrior as it was.
TEST_F(FakeAssemblerTest, TheAssemblerIsStoppedAtTheTimeLimit) {
  TRedcodeCompiler compiler(workDirectory, assembler);
  EXPECT_EQ(compiler.TimeLimit(), std::chrono::seconds(10));
  // The first compile succeeds, so there is a warrior that the stopped run could wrongly replace.
  WriteFileBytes(dir.File("binary"), TWarriorBytes().Text("Old").Text("A").I32(0).I32(0).Bytes());
  ASSERT_TRUE(compiler.Compile());
  ASSERT_TRUE(compiler.Assembled());

  // Writes part of its outputs, then never ends.
  WriteFileBytes(assembler, "#!/bin/sh\necho partial > \"$3\"\nexec sleep 100000\n");
  // Short enough for a quick test and far below the sleep, so that only the limit can end the run.
  compiler.SetTimeLimit(std::chrono::milliseconds(300));
  // A run that was stopped still counts as carried out; Assembled and the error text tell the
  // difference.
  ASSERT_TRUE(compiler.Compile());
  EXPECT_FALSE(compiler.Assembled());
  EXPECT_EQ(compiler.ErrorText(),
            "The source was too expensive to assemble: the assembler did not finish within 300 ms and was "
            "stopped.\n");
  EXPECT_EQ(compiler.OutputText(), "");
  EXPECT_FALSE(std::filesystem::exists(compiler.OutputTextFilename()));
  EXPECT_EQ(compiler.Warrior().Name(), "Old");

  // Stopped on request before the limit.
  compiler.SetTimeLimit(AssemblerTimeLimit);
  // Here the compile is taken in steps. RunAssembler is static and gets just the script's name,
  // the limit and the flag; EndCompile then turns the returned run into results and messages, so
  // it has to come last.
  ASSERT_TRUE(compiler.BeginCompile());
  const std::atomic<bool> cancel{true};
  const TScriptRun run = TRedcodeCompiler::RunAssembler(compiler.BatchFilename(), compiler.TimeLimit(), &cancel);
  // The two reasons for stopping are reported apart, because each leads to a different message.
  EXPECT_TRUE(run.mCancelled);
  EXPECT_FALSE(run.mTimedOut);
  ASSERT_TRUE(compiler.EndCompile(run));
  EXPECT_EQ(compiler.ErrorText(), "Compiling was cancelled.\n");
}

TEST(RedcodeCompiler, WorkFilesThatCannotBeCreatedRaiseAFileError) {
  TTempDirectory dir;
  // The directory is never created, so writing the source, the first work file named in the error,
  // must fail.
  TRedcodeCompiler compiler(dir.File("missing"), "/bin/true");
  try {
    compiler.Compile();
    FAIL() << "no error raised";
  } catch (const TFileError& error) {
    EXPECT_NE(std::string(error.what()).find("InputText.red"), std::string::npos);
  }
}

TEST(RedcodeCompiler, ProcessWorkDirectoryIsPrivateAndShared) {
  TRedcodeCompiler first;
  TRedcodeCompiler second;
  const std::string& directory = TRedcodeCompiler::ProcessWorkDirectory();
  // The shared directory's name already ends with a slash, so file names are appended directly.
  EXPECT_EQ(first.InputFilename(), directory + "InputText.red");
  // Compilers made without a directory use the same files, so one compile overwrites the outputs
  // of another.
  EXPECT_EQ(first.ErrorFilename(), second.ErrorFilename());
  struct stat info {};
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask removes the file type bits; 0700 gives access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // By default the assembler is expected next to the running executable.
  EXPECT_EQ(first.AssemblerPath(), TRedcodeCompiler::ExecutableDirectory() + "pmarsw95");
  EXPECT_EQ(first.Warrior().Name(), "unknown");
  EXPECT_EQ(first.InputText(), "");
}

#ifdef HALVORN_PMARSW95
// The bridge with the real assembler program.
class RealAssemblerTest : public ::testing::Test {
 protected:
  TTempDirectory dir;
};

TEST_F(RealAssemblerTest, CompilesFromAHostileDirectoryAndKeepsTheWarriorOnError) {
  // The plain directory comes first, so a failure in the second round alone points to the handling
  // of special characters.
  for (const bool hostile : {false, true}) {
    SCOPED_TRACE(hostile);
    std::string workDirectory = dir.File(hostile ? HostileName : "plain");
    std::filesystem::create_directory(workDirectory);
    // The program itself may live in such a directory too.
    const std::string assembler = workDirectory + "/pmarsw95";
    // copy_file takes the permissions along, so the copy can be executed.
    std::filesystem::copy_file(HALVORN_PMARSW95, assembler);
    TRedcodeCompiler compiler(workDirectory, assembler);

    compiler.SetInputText(";redcode-94\n;name Imp\n;author A. K. Dewdney\n;assert 1\n"
                          "start mov.i 0, 1\nend start\n");
    ASSERT_TRUE(compiler.Compile());
    EXPECT_EQ(compiler.ErrorText(), "");
    EXPECT_NE(compiler.OutputText().find("MOV.I"), std::string::npos) << compiler.OutputText();
    const TRedcodeWarrior& warrior = compiler.Warrior();
    EXPECT_EQ(warrior.Name(), "Imp");
    EXPECT_EQ(warrior.Author(), "A. K. Dewdney");
    ASSERT_EQ(warrior.Size(), 1);
    // The members are ordered with both modes ahead of both values, here 1, 0 and 0, 1.
    // TWarriorBytes::Record instead takes each mode together with its value.
    EXPECT_EQ(*warrior.Instruction(0), (TRedcodeInstruction{1, 6, 1, 1, 0, 1}));
    // The imp's one instruction is on line 5.
    EXPECT_EQ(compiler.InstructionLines(), std::vector<int>{5});

    compiler.SetInputText(";redcode-94\n;name Broken\n;assert 1\nmov 0, 1\nbogus 1, 2\n");
    ASSERT_TRUE(compiler.Compile());
    // The faulty "bogus" is on the fifth line, and the message must give the full path of the
    // source even in the hostile directory.
    EXPECT_NE(compiler.ErrorText().find(compiler.InputFilename() + ":5:"), std::string::npos)
        << compiler.ErrorText();
    EXPECT_NE(compiler.ErrorText().find("error:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(compiler.OutputBinaryFilename()));
    // The failed compile keeps the imp, but not its line numbers, which would no longer fit the
    // source in the editor.
    EXPECT_EQ(compiler.Warrior().Name(), "Imp");
    EXPECT_EQ(compiler.Warrior().Size(), 1);
    // No lines from a compile that assembled nothing.
    EXPECT_TRUE(compiler.InstructionLines().empty());
  }
}

TEST_F(RealAssemblerTest, BattleSettingsReachTheAssembler) {
  TRedcodeCompiler compiler(dir.Path().string(), HALVORN_PMARSW95);
  compiler.SetInputText(";redcode-94\n;name Size\n;assert CORESIZE == 800\ndat 0, CORESIZE\n");
  ASSERT_TRUE(compiler.Compile());
  // Without settings the assembler's own core size applies; it is not 800, so the ;assert fails.
  EXPECT_NE(compiler.ErrorText().find("error:"), std::string::npos) << compiler.ErrorText();
  AssemblerSettings settings;
  settings.mCoreSize = 800;
  settings.mPSpaceSize = 50;
  compiler.SetBattleSettings(settings);
  ASSERT_TRUE(compiler.Compile());
  EXPECT_EQ(compiler.ErrorText(), "");
  ASSERT_EQ(compiler.Warrior().Size(), 1);
  // CORESIZE is stored as 800 and not reduced to 0, the address it stands for in a core of that
  // size.
  EXPECT_EQ(compiler.Warrior().Instruction(0)->mValueB, 800);
}

// An empty ;name or ;author after a compile clears the old one.
TEST_F(RealAssemblerTest, AnEmptyNameOrAuthorClearsTheOldOne) {
  TRedcodeCompiler compiler(dir.Path().string(), HALVORN_PMARSW95);
  compiler.SetInputText(";redcode-94\n;name Imp\n;author A. K. Dewdney\n;assert 1\nmov.i 0, 1\n");
  ASSERT_TRUE(compiler.Compile());
  ASSERT_EQ(compiler.Warrior().Name(), "Imp");
  compiler.SetInputText(";redcode-94\n;name\n;author\n;assert 1\nmov.i 0, 1\n");
  ASSERT_TRUE(compiler.Compile());
  // Checked first, because a compile that failed would keep "Imp" and the comparisons below would
  // mislead.
  ASSERT_TRUE(compiler.Assembled()) << compiler.ErrorText();
  EXPECT_EQ(compiler.Warrior().Name(), "");
  EXPECT_EQ(compiler.Warrior().Author(), "");
}

// Warriors choose their code by the number of warriors in the battle.
TEST_F(RealAssemblerTest, WarriorsIsTheNumberOfWarriorsOfTheBattle) {
  TRedcodeCompiler compiler(dir.Path().string(), HALVORN_PMARSW95);
  compiler.SetInputText(";redcode-94\n;name Two\n;assert WARRIORS == 2\ndat 0, WARRIORS\n");
  ASSERT_TRUE(compiler.Compile());
  // Without the option the assembler counts one warrior, so the ;assert fails.
  EXPECT_NE(compiler.ErrorText().find("error:"), std::string::npos) << compiler.ErrorText();
  TsimulatorSettings engine;
  compiler.SetBattleSettings(AssemblerSettingsFor(engine, 2));
  ASSERT_TRUE(compiler.Compile());
  EXPECT_EQ(compiler.ErrorText(), "");
  ASSERT_EQ(compiler.Warrior().Size(), 1);
  EXPECT_EQ(compiler.Warrior().Instruction(0)->mValueB, 2);
  // A third warrior makes the same source fail again, so the exact number arrives and a later
  // setting replaces the earlier one.
  compiler.SetBattleSettings(AssemblerSettingsFor(engine, 3));
  ASSERT_TRUE(compiler.Compile());
  EXPECT_NE(compiler.ErrorText().find("error:"), std::string::npos) << compiler.ErrorText();
}
#endif

}  // namespace
}  // namespace halvorn
