// Runs a script and waits for it: how the assembler bridge starts the assembler.
#pragma once

#include <cstdint>
#include <string>

namespace halvorn {

// Window-show states; a script has no window here, so the state only documents
// the caller's intent.
constexpr std::uint16_t sw_hide = 0;
constexpr std::uint16_t sw_show_normal = 1;

// Runs the script file ParaCommandLine with /bin/sh (the path is one argument,
// never parsed by a shell) in the parent's environment and current directory,
// with standard input and output on /dev/null, and waits for it without a time
// limit. True when the process could be started; its exit status is not read.
bool ExecuteCommandLine(const std::string& ParaCommandLine, std::uint16_t ParaShowWindow);

}  // namespace halvorn
