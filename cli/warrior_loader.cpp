#include "cli/warrior_loader.h"

#include <fstream>
#include <sstream>

namespace halvorn::cli {

TBattleWarrior ToBattleWarrior(const AssembleResult& ParaAssembled, const std::string& ParaFile,
                               int ParaCoreSize) {
  TBattleWarrior warrior;
  warrior.mFile = ParaFile;
  warrior.mName = ParaAssembled.mName;
  warrior.mAuthor = ParaAssembled.mAuthor;
  warrior.mInstructionStart = WarpAround(ParaAssembled.mStart % ParaCoreSize, ParaCoreSize);
  warrior.mCode.reserve(ParaAssembled.mInstructions.size());
  for (const AssembledInstruction& in : ParaAssembled.mInstructions) {
    Tinstruction cell{};
    // The full 32-bit values are reduced, not their low 16 bits.
    cell.xSet(in.mCode, in.mModifier, in.mAddressingModeA, WarpAround(in.mValueA % ParaCoreSize, ParaCoreSize),
              in.mAddressingModeB, WarpAround(in.mValueB % ParaCoreSize, ParaCoreSize));
    warrior.mCode.push_back(cell);
  }
  return warrior;
}

bool LoadWarrior(const std::string& ParaFile, const AssemblerSettings& ParaSettings, int ParaCoreSize,
                 TBattleWarrior& ParaWarrior, std::string& ParaMessages) {
  std::ifstream in(ParaFile, std::ios::binary);
  if (!in) {
    ParaMessages = ParaFile + ": cannot be read\n";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const AssembleResult assembled = Assemble(text.str(), ParaFile, ParaSettings);
  ParaMessages = assembled.DiagnosticsText();
  if (assembled.HasErrors()) return false;
  ParaWarrior = ToBattleWarrior(assembled, ParaFile, ParaCoreSize);
  return true;
}

}  // namespace halvorn::cli
