// The private work directory of a running program: where the assembler bridge
// writes the player's source and reads the assembler's outputs. It is removed
// when the program ends normally or on SIGTERM or SIGINT; one left by a program
// that crashed is removed when the next one starts.
#pragma once

#include <string>

namespace halvorn {

// The files the bridge keeps there, and the one that names the owning process.
inline constexpr const char* WorkInputFile = "InputText.red";
inline constexpr const char* WorkOutputTextFile = "OutputText.red";
inline constexpr const char* WorkOutputBinaryFile = "OutputBinary.bin";
inline constexpr const char* WorkOutputLinesFile = "OutputLines.txt";
inline constexpr const char* WorkErrorFile = "ErrorText.txt";
inline constexpr const char* WorkBatchFile = "Compile.bat";
inline constexpr const char* WorkOwnerFile = "Owner";
inline constexpr const char* const WorkFiles[] = {WorkInputFile, WorkOutputTextFile, WorkOutputBinaryFile,
                                                  WorkOutputLinesFile, WorkErrorFile, WorkBatchFile,
                                                  WorkOwnerFile};

// $TMPDIR, or /tmp when it is unset or empty.
std::string WorkDirectoryBase();

// The directory "halvorn-XXXXXX" in WorkDirectoryBase() (mode 0700), made on
// first use, with a trailing '/'. Making it first removes stale ones. Throws
// TFileError when it cannot be made.
const std::string& ProcessWorkDirectory();

// Removes the directories "halvorn-XXXXXX" in ParaBase that belong to this user,
// were made by a process that no longer runs, and hold nothing but work files.
// Returns how many were removed.
int RemoveStaleWorkDirectories(const std::string& ParaBase);

}  // namespace halvorn
