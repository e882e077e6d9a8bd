/*
 * Carries the engine's battle settings over to the assembler, and writes assembler settings out as
 * the arguments that ParseAssemblerCommandLine reads back.
 */
#include "assembler/battle_settings.h"

namespace halvorn {

// mIcws88 keeps its default of false here, since nothing in the engine's settings is mapped to it.
AssemblerSettings AssemblerSettingsFor(const TsimulatorSettings& ParaSettings, int ParaWarriors) {
  AssemblerSettings settings;
  settings.mCoreSize = ParaSettings.CoreSize();
  settings.mMaxProcesses = ParaSettings.MaxProcesses();
  settings.mMaxCycles = ParaSettings.MaxCycles();
  settings.mMaxLength = ParaSettings.MaxWarriorSize();
  settings.mMinDistance = ParaSettings.MinDistance();
  settings.mPSpaceSize = ParaSettings.PSpaceSize();
  settings.mRounds = ParaSettings.MaxRounds();
  settings.mWarriors = ParaWarriors;
  return settings;
}

// Distance and P-space size are given outright, because the parser would otherwise derive them
// from -l and -s.
std::vector<std::string> AssemblerOptions(const AssemblerSettings& ParaSettings) {
  const AssemblerSettings& s = ParaSettings;
  std::vector<std::string> options = {
      "-s", std::to_string(s.mCoreSize),    "-p", std::to_string(s.mMaxProcesses),
      "-c", std::to_string(s.mMaxCycles),   "-l", std::to_string(s.mMaxLength),
      "-d", std::to_string(s.mMinDistance), "-S", std::to_string(s.mPSpaceSize),
      "-r", std::to_string(s.mRounds),      "--warriors", std::to_string(s.mWarriors)};
  if (s.mIcws88) options.push_back("-8");
  return options;
}

}  // namespace halvorn
