// The bridge to the assembler program pmarsw95: writes the source and a small
// script, runs the script, and reads back the assembled warrior as text and as
// binary, and the assembler's diagnostics.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "authoring/execute_command_line.h"
#include "authoring/redcode_warrior.h"

namespace halvorn {

constexpr std::chrono::milliseconds AssemblerTimeLimit{10000};

class TRedcodeCompiler {
 public:
  // Work files in the process's private work directory, the assembler next to
  // the running executable. Throws TFileError when the directory cannot be made.
  TRedcodeCompiler();
  // Work files in ParaWorkDirectory (which must exist), the given assembler.
  TRedcodeCompiler(const std::string& ParaWorkDirectory, const std::string& ParaAssemblerPath);
  virtual ~TRedcodeCompiler();

  TRedcodeCompiler(const TRedcodeCompiler&) = delete;
  TRedcodeCompiler& operator=(const TRedcodeCompiler&) = delete;

  const std::string& InputText() const { return mInputText; }
  void SetInputText(const std::string& ParaText) { mInputText = ParaText; }
  const std::string& OutputText() const { return mOutputText; }
  void SetOutputText(const std::string& ParaText) { mOutputText = ParaText; }
  const std::string& ErrorText() const { return mErrorText; }
  // True when the last compile read an assembled warrior (the assembler wrote
  // no binary output when the source did not assemble).
  bool Assembled() const { return mAssembled; }
  const TRedcodeWarrior& Warrior() const { return *mWarrior; }
  TRedcodeWarrior& Warrior() { return *mWarrior; }
  // The source line (from 1) of each instruction of the last assembled warrior, as
  // the assembler reports them; empty when it reported none.
  const std::vector<int>& InstructionLines() const { return mInstructionLines; }

  const std::string& InputFilename() const { return mInputFilename; }
  const std::string& OutputTextFilename() const { return mOutputTextFilename; }
  const std::string& OutputBinaryFilename() const { return mOutputBinaryFilename; }
  const std::string& OutputLinesFilename() const { return mOutputLinesFilename; }
  const std::string& ErrorFilename() const { return mErrorFilename; }
  const std::string& BatchFilename() const { return mBatchFilename; }
  // The script text (LF line ends, since /bin/sh reads it).
  const std::string& CommandLine() const { return mCommandLine; }

  const std::string& AssemblerPath() const { return mAssemblerPath; }
  void SetAssemblerPath(const std::string& ParaPath);
  // The battle the warrior is assembled for (see AssemblerSettingsFor), passed
  // to the assembler as its options; without them it uses its own defaults.
  const std::optional<AssemblerSettings>& BattleSettings() const { return mBattleSettings; }
  void SetBattleSettings(const std::optional<AssemblerSettings>& ParaSettings);

  // Writes the input and the script, runs it, reads the three outputs; stops at
  // the first step that fails. Throws TFileError when a work file cannot be
  // created or opened. A script that fails, ends abnormally, or is stopped at
  // the time limit leaves no warrior and says why in the error text.
  bool Compile();

  // Compile in three steps, so that the assembler can run on another thread:
  // BeginCompile and EndCompile on the bridge's thread, RunAssembler anywhere
  // (it touches no bridge). ParaCancel stops the assembler early.
  bool BeginCompile();
  static TScriptRun RunAssembler(const std::string& ParaBatchFilename, std::chrono::milliseconds ParaTimeLimit,
                                 const std::atomic<bool>* ParaCancel = nullptr);
  bool EndCompile(const TScriptRun& ParaRun);

  // The assembler is stopped after this time: a source may ask for more work
  // than is worth waiting for.
  std::chrono::milliseconds TimeLimit() const { return mTimeLimit; }
  void SetTimeLimit(std::chrono::milliseconds ParaLimit) { mTimeLimit = ParaLimit; }

  // The process's private work directory (see work_directory.h).
  static const std::string& ProcessWorkDirectory();
  // The directory of the running executable, with a trailing '/'.
  static std::string ExecutableDirectory();

 protected:
  bool WriteInputFile();
  bool WriteBatchFile();
  bool ReadOutputTextFile();
  bool ReadOutputBinaryFile();
  bool ReadErrorTextFile();
  void ReadOutputLinesFile();

 private:
  void RemoveOutputFiles() const;
  void SetWorkDirectory(const std::string& ParaWorkDirectory);
  void BuildCommandLine();
  bool ReadTextFile(const std::string& ParaPath, std::string& ParaText);

  std::string mInputFilename;
  std::string mOutputTextFilename;
  std::string mOutputBinaryFilename;
  std::string mOutputLinesFilename;
  std::string mErrorFilename;
  std::string mBatchFilename;
  std::string mCommandLine;
  std::string mInputText;
  std::string mOutputText;
  std::string mErrorText;
  std::unique_ptr<TRedcodeWarrior> mWarrior;
  std::vector<int> mInstructionLines;
  std::string mAssemblerPath;
  std::optional<AssemblerSettings> mBattleSettings;
  bool mAssembled = false;
  std::chrono::milliseconds mTimeLimit = AssemblerTimeLimit;
};

// Quotes a word for /bin/sh so that every byte of it stands for itself.
std::string ShellQuote(const std::string& ParaWord);

}  // namespace halvorn
