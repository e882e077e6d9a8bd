#include "authoring/redcode_compiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/execute_command_line.h"
#include "authoring/file_error.h"
#include "authoring/latin1.h"
#include "authoring/work_directory.h"
#include "assembler/battle_settings.h"

namespace halvorn {

namespace {

// Creates or truncates ParaPath and writes all of ParaBytes. Throws when the file
// cannot be created; false when not every byte could be written.
bool WriteWholeFile(const std::string& ParaPath, const std::string& ParaBytes) {
  const int fd = ::open(ParaPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) ThrowFileError("Cannot create file", ParaPath);
  std::size_t written = 0;
  while (written < ParaBytes.size()) {
    const ssize_t n = ::write(fd, ParaBytes.data() + written, ParaBytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return written == ParaBytes.size();
}

std::string FormatDuration(std::chrono::milliseconds ParaDuration) {
  const long long ms = ParaDuration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

bool FileExists(const std::string& ParaPath) {
  struct stat info {};
  return ::stat(ParaPath.c_str(), &info) == 0;
}

}  // namespace

std::string ShellQuote(const std::string& ParaWord) {
  // Inside single quotes /bin/sh takes every byte literally (newlines too);
  // a single quote itself is closed, escaped and reopened.
  std::string quoted = "'";
  for (const char c : ParaWord) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

const std::string& TRedcodeCompiler::ProcessWorkDirectory() { return halvorn::ProcessWorkDirectory(); }

std::string TRedcodeCompiler::ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  std::string directory = executable.parent_path().string();
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

TRedcodeCompiler::TRedcodeCompiler()
    : TRedcodeCompiler(ProcessWorkDirectory(), ExecutableDirectory() + "pmarsw95") {}

TRedcodeCompiler::TRedcodeCompiler(const std::string& ParaWorkDirectory,
                                   const std::string& ParaAssemblerPath)
    : mWarrior(std::make_unique<TRedcodeWarrior>()), mAssemblerPath(ParaAssemblerPath) {
  SetWorkDirectory(ParaWorkDirectory);
  BuildCommandLine();
}

TRedcodeCompiler::~TRedcodeCompiler() = default;

void TRedcodeCompiler::SetWorkDirectory(const std::string& ParaWorkDirectory) {
  // A relative directory (from a relative TMPDIR) would make the paths depend
  // on the current directory, and one starting with '-' look like an option to
  // the shell and the assembler.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(ParaWorkDirectory, error);
  std::string directory = error ? ParaWorkDirectory : absolute.string();
  if (directory.empty() || directory.back() != '/') directory += '/';
  mInputFilename = directory + WorkInputFile;
  mOutputTextFilename = directory + WorkOutputTextFile;
  mOutputBinaryFilename = directory + WorkOutputBinaryFile;
  mOutputLinesFilename = directory + WorkOutputLinesFile;
  mErrorFilename = directory + WorkErrorFile;
  mBatchFilename = directory + WorkBatchFile;
}

void TRedcodeCompiler::SetAssemblerPath(const std::string& ParaPath) {
  mAssemblerPath = ParaPath;
  BuildCommandLine();
}

void TRedcodeCompiler::SetBattleSettings(const std::optional<AssemblerSettings>& ParaSettings) {
  mBattleSettings = ParaSettings;
  BuildCommandLine();
}

void TRedcodeCompiler::BuildCommandLine() {
  // Paths are written as the file system's bytes, every one quoted.
  std::string script;
  script += "rm -f -- " + ShellQuote(mOutputTextFilename) + "\n";
  script += "rm -f -- " + ShellQuote(mOutputBinaryFilename) + "\n";
  script += "rm -f -- " + ShellQuote(mOutputLinesFilename) + "\n";
  script += "rm -f -- " + ShellQuote(mErrorFilename) + "\n";
  script += ShellQuote(mAssemblerPath) + " " + ShellQuote(mInputFilename) + " -W " +
            ShellQuote(mOutputTextFilename) + " -A " + ShellQuote(mOutputBinaryFilename) + " -L " +
            ShellQuote(mOutputLinesFilename);
  if (mBattleSettings)
    for (const std::string& option : AssemblerOptions(*mBattleSettings)) script += " " + option;
  script += " 2> " + ShellQuote(mErrorFilename) + "\n";
  mCommandLine = script;
}

bool TRedcodeCompiler::Compile() {
  return BeginCompile() && EndCompile(RunAssembler(mBatchFilename, mTimeLimit));
}

bool TRedcodeCompiler::BeginCompile() {
  mAssembled = false;
  mInstructionLines.clear();
  // The script deletes them too; but a script that never runs must not leave
  // the outputs of the last compile to be taken for this one's.
  RemoveOutputFiles();
  return WriteInputFile() && WriteBatchFile();
}

TScriptRun TRedcodeCompiler::RunAssembler(const std::string& ParaBatchFilename,
                                          std::chrono::milliseconds ParaTimeLimit,
                                          const std::atomic<bool>* ParaCancel) {
  return RunScript(ParaBatchFilename, ParaTimeLimit, ParaCancel);
}

bool TRedcodeCompiler::EndCompile(const TScriptRun& ParaRun) {
  if (!ParaRun.mStarted) return false;
  if (ParaRun.mTimedOut || ParaRun.mCancelled) {
    // What a stopped assembler left is incomplete.
    RemoveOutputFiles();
    mOutputText.clear();
    mErrorText = ParaRun.mCancelled ? "Compiling was cancelled.\n"
                                    : "The source was too expensive to assemble: the assembler did not finish "
                                      "within " + FormatDuration(mTimeLimit) + " and was stopped.\n";
    return true;
  }
  if (!(ReadOutputTextFile() && ReadOutputBinaryFile() && ReadErrorTextFile())) return false;
  ReadOutputLinesFile();
  // The shell's own complaints (a script it cannot read, an assembler it cannot
  // run) and an abnormal end belong to the messages.
  if (!ParaRun.mErrorOutput.empty()) {
    if (!mErrorText.empty() && mErrorText.back() != '\n') mErrorText += '\n';
    mErrorText += BytesToUtf8(ParaRun.mErrorOutput);
  }
  std::string ending;
  if (ParaRun.mSignal != 0)
    ending = "The assembler was ended by signal " + std::to_string(ParaRun.mSignal) + " (" +
             strsignal(ParaRun.mSignal) + ").";
  else if (ParaRun.mStatusKnown && ParaRun.mExitStatus > 1)
    ending = "The assembler ended with exit status " + std::to_string(ParaRun.mExitStatus) + ".";
  if (!ending.empty()) {
    if (!mErrorText.empty() && mErrorText.back() != '\n') mErrorText += '\n';
    mErrorText += ending + "\n";
  }
  return true;
}

void TRedcodeCompiler::RemoveOutputFiles() const {
  for (const std::string* path : {&mOutputTextFilename, &mOutputBinaryFilename, &mOutputLinesFilename, &mErrorFilename})
    ::unlink(path->c_str());
}

bool TRedcodeCompiler::WriteInputFile() {
  // The editor's text as it stands, UTF-8: a ';name' beyond Latin-1 comes
  // back whole in the listing and the binary.
  return WriteWholeFile(mInputFilename, mInputText);
}

bool TRedcodeCompiler::WriteBatchFile() {
  if (mCommandLine.empty()) return false;
  return WriteWholeFile(mBatchFilename, mCommandLine);
}

bool TRedcodeCompiler::ReadTextFile(const std::string& ParaPath, std::string& ParaText) {
  ParaText.clear();
  if (!FileExists(ParaPath)) return true;
  const int fd = ::open(ParaPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("Cannot open file", ParaPath);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return true;
  }
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != size) return false;
  ParaText = BytesToUtf8(bytes);
  return true;
}

bool TRedcodeCompiler::ReadOutputTextFile() { return ReadTextFile(mOutputTextFilename, mOutputText); }

bool TRedcodeCompiler::ReadErrorTextFile() { return ReadTextFile(mErrorFilename, mErrorText); }

void TRedcodeCompiler::ReadOutputLinesFile() {
  // Only for an assembled warrior, and only a number for each of its instructions:
  // anything else says nothing about its lines.
  mInstructionLines.clear();
  std::string text;
  if (!mAssembled || !ReadTextFile(mOutputLinesFilename, text)) return;
  std::istringstream stream(text);
  std::vector<int> lines;
  int line = 0;
  while (stream >> line) {
    if (line < 1) return;
    lines.push_back(line);
  }
  if (!stream.eof() || static_cast<std::int32_t>(lines.size()) != mWarrior->Size()) return;
  mInstructionLines = std::move(lines);
}

bool TRedcodeCompiler::ReadOutputBinaryFile() {
  if (!FileExists(mOutputBinaryFilename)) return true;
  std::ifstream file(mOutputBinaryFilename, std::ios::binary);
  if (!file.is_open()) ThrowFileError("Cannot open file", mOutputBinaryFilename);
  mAssembled = mWarrior->LoadFromStream(file);
  return mAssembled;
}

}  // namespace halvorn
