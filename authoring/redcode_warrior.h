// An assembled warrior as the assembler's binary output holds it: name, author,
// start offset and the instructions with their fields still unpacked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace halvorn {

// One assembled instruction; the same 12 bytes in memory and in the file.
// Codes use the instruction model's numbering; values are as the assembler wrote
// them, not yet reduced to a core size.
struct TRedcodeInstruction {
  std::uint8_t mCode;
  std::uint8_t mModifier;
  std::uint8_t mAddressingModeA;
  std::uint8_t mAddressingModeB;
  std::int32_t mValueA;
  std::int32_t mValueB;

  // Reads the six fields one by one; false at the first short read, the fields
  // read before it keeping their new values.
  bool LoadFromStream(std::istream& ParaStream);

  friend bool operator==(const TRedcodeInstruction&, const TRedcodeInstruction&) = default;
};

static_assert(sizeof(TRedcodeInstruction) == 12, "a record is twelve bytes");
static_assert(offsetof(TRedcodeInstruction, mValueA) == 4 &&
                  offsetof(TRedcodeInstruction, mValueB) == 8,
              "record layout of the binary file");

using PRedcodeInstruction = TRedcodeInstruction*;

class TRedcodeWarrior {
 public:
  TRedcodeWarrior();

  const std::string& Name() const { return mName; }
  void SetName(const std::string& ParaName) { mName = ParaName; }
  const std::string& Author() const { return mAuthor; }
  void SetAuthor(const std::string& ParaAuthor) { mAuthor = ParaAuthor; }
  std::int32_t Size() const { return mSize; }
  // Keeps the first min(old, new) records; new records are all zero. A negative
  // size is taken as 0.
  void SetSize(std::int32_t ParaSize);
  std::int16_t InstructionStart() const { return mInstructionStart; }
  void SetInstructionStart(std::int16_t ParaStart) { mInstructionStart = ParaStart; }

  // Null when ParaIndex lies outside 0 .. Size - 1.
  PRedcodeInstruction GetInstructionPointer(int ParaIndex);
  const TRedcodeInstruction* GetInstructionPointer(int ParaIndex) const;
  PRedcodeInstruction Instruction(int ParaIndex) { return GetInstructionPointer(ParaIndex); }
  const TRedcodeInstruction* Instruction(int ParaIndex) const {
    return GetInstructionPointer(ParaIndex);
  }

  // Reads one binary warrior file from the stream's position, storing each field
  // as soon as it is read. False when the stream ends early (the warrior is then
  // partly updated) and when the instruction count is negative or exceeds the
  // records left in the stream (then nothing from the count on is stored).
  bool LoadFromStream(std::istream& ParaStream);

 private:
  bool LoadInstructions(std::istream& ParaStream, std::int32_t ParaCount);

  std::string mName;
  std::string mAuthor;
  std::int32_t mSize = 0;
  std::int16_t mInstructionStart = 0;
  std::vector<TRedcodeInstruction> mInstruction;
};

}  // namespace halvorn
