// Runs a script and waits for it: how the assembler bridge starts the assembler.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace halvorn {

// Window-show states; a script has no window here, so the state only documents
// the caller's intent.
constexpr std::uint16_t sw_hide = 0;
constexpr std::uint16_t sw_show_normal = 1;

// How a script run ended.
struct TScriptRun {
  bool mStarted = false;
  int mStartError = 0;        // errno when it could not be started
  bool mTimedOut = false;     // stopped at the time limit
  bool mCancelled = false;    // stopped on request
  bool mStatusKnown = false;  // false when the child was reaped without us
  int mExitStatus = -1;       // when it exited
  int mSignal = 0;            // when a signal ended it
  std::string mErrorOutput;   // what /bin/sh itself wrote to standard error (the first 64 KB)
};

// Runs the script file ParaScript with /bin/sh (the path is one argument after
// "--", never parsed by a shell or taken for an option) in the parent's
// environment and current directory, with standard input and output on
// /dev/null, and waits for it. The script and everything it started are killed
// when ParaTimeLimit has passed or *ParaCancel becomes true (checked every few
// milliseconds); then the run counts as timed out or cancelled.
TScriptRun RunScript(const std::string& ParaScript, std::chrono::milliseconds ParaTimeLimit,
                     const std::atomic<bool>* ParaCancel = nullptr);

// RunScript without a time limit. True when the process could be started; its
// exit status is not read.
bool ExecuteCommandLine(const std::string& ParaCommandLine, std::uint16_t ParaShowWindow);

}  // namespace halvorn
