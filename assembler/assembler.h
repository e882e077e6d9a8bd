// The Redcode assembler: reads the pMARS dialect of ICWS'94 (and '88) Redcode plus
// the twenty extended modifiers, and gives the assembled warrior with the system's
// numbering of opcodes, modifiers and modes. Used by the pmarsw95 program and, in
// process, by the headless battle runner.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace halvorn {

// The battle settings that the predefined names and ';assert' see.
struct AssemblerSettings {
  int mCoreSize = 8000;
  int mMaxProcesses = 8000;
  int mMaxCycles = 80000;
  int mMaxLength = 100;
  int mMinDistance = 100;
  int mPSpaceSize = 500;
  int mRounds = 100;
  int mWarriors = 1;
  bool mIcws88 = false;  // refuse what ICWS'88 does not allow, as pMARS -8 does

  friend bool operator==(const AssemblerSettings&, const AssemblerSettings&) = default;
};

enum TDiagnosticSeverity { ds_error, ds_warning };

struct AssemblerDiagnostic {
  std::string mFile;
  int mLine = 0;    // 1-based line of the source file
  int mColumn = 0;  // 1-based byte column in that line
  TDiagnosticSeverity mSeverity = ds_error;
  std::string mMessage;

  // "FILE:LINE:COLUMN: error: MESSAGE" (or "warning:").
  std::string Text() const;
};

// One assembled instruction; numbers as the engine numbers them, values as the
// source means them (signed, not reduced modulo the core size).
struct AssembledInstruction {
  std::uint8_t mCode = 0;
  std::uint8_t mModifier = 0;
  std::uint8_t mAddressingModeA = 0;
  std::uint8_t mAddressingModeB = 0;
  std::int32_t mValueA = 0;
  std::int32_t mValueB = 0;

  friend bool operator==(const AssembledInstruction&, const AssembledInstruction&) = default;
};

struct AssembleResult {
  std::string mName = "Unknown";
  std::string mAuthor = "Anonymous";
  int mStart = 0;  // offset of the first process from the first instruction
  std::vector<AssembledInstruction> mInstructions;
  // The indices of the instructions written as CMP (assembled as SEQ), for listings and
  // checksums that tell the two names apart.
  std::vector<std::size_t> mWrittenCmp;
  // The source line (from 1) each instruction was written on: the line of the use for
  // one out of a multi-line EQU; the lines of a FOR body give an instruction per turn.
  std::vector<int> mInstructionLines;
  std::vector<AssemblerDiagnostic> mDiagnostics;
  bool mOutOfMemory = false;  // memory ran out; the one diagnostic says so

  bool HasErrors() const;
  // Every diagnostic as a line of text, in source order.
  std::string DiagnosticsText() const;
};

// Assembles one warrior. fileName only labels the diagnostics. The work is bounded
// whatever the source; running out of memory gives an error result, not an exception.
AssembleResult Assemble(const std::string& source, const std::string& fileName,
                        const AssemblerSettings& settings);

// The assembled warrior as a load file (explicit modifiers and modes, numeric
// values, ORG and END) that assembles again to the same instructions.
std::string LoadFileText(const AssembleResult& result);

// mInstructionLines as text: one decimal number a line, an instruction's a line.
std::string InstructionLinesText(const AssembleResult& result);

// The binary warrior image: name and author with 16-bit lengths, 32-bit start,
// 32-bit count, then 12 bytes per instruction; all little-endian.
std::string BinaryImage(const AssembleResult& result);

// The ICWS'94 modifier for an instruction written without one.
std::uint8_t DefaultModifier(std::uint8_t code, std::uint8_t modeA, std::uint8_t modeB);

}  // namespace halvorn
