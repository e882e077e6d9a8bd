/*
 * Decides whether a roster can run under the given settings and words the reason when it cannot.
 * CheckBattle goes from the settings to the number of warriors per round, then to each warrior and
 * its code, and returns the first problem found. Later checks rely on earlier ones, so their order
 * matters.
 */
#include "engine/battle_loop.h"

namespace halvorn {

namespace {

std::string WarriorLabel(const TSimulatorWarrior& ParaWarrior, int ParaIndex) {
  std::string label = "Warrior " + std::to_string(ParaIndex + 1);
  if (!ParaWarrior.Name().empty()) label += " (" + ParaWarrior.Name() + ")";
  return label;
}

}  // namespace

// A duel of five warriors still has 2 in a round, since they meet in pairs; with fewer than two
// there is no pairing and the answer is 0.
int WarriorsPerRound(const TsimulatorSettings& ParaSettings, const TSimulatorBattle& ParaBattle) {
  const int count = ParaBattle.WarriorCount();
  if (ParaSettings.BattleType() == sbt_duel) return count < 2 ? 0 : 2;
  return count;
}

std::string CheckBattle(const TsimulatorSettings& ParaSettings, const TSimulatorBattle& ParaBattle) {
  const int coreSize = ParaSettings.CoreSize();
  if (coreSize < MinCoreSize || coreSize > MaxCoreSize)
    return "The core size " + std::to_string(coreSize) + " is outside " +
           std::to_string(MinCoreSize) + " .. " + std::to_string(MaxCoreSize) + ".";
  const int maxWarriorSize = ParaSettings.MaxWarriorSize();
  // The lower bound also keeps the divisor 2 * maxWarriorSize - 1 further down at 1 or more.
  if (maxWarriorSize < 1 || maxWarriorSize > coreSize)
    return "The maximum warrior size " + std::to_string(maxWarriorSize) +
           " must lie between 1 and the core size " + std::to_string(coreSize) + ".";
  if (ParaSettings.PSpaceSize() < 1)
    return "The P-space size " + std::to_string(ParaSettings.PSpaceSize()) + " must be at least 1.";
  if (ParaSettings.MaxProcesses() < 1)
    return "The maximum number of processes " + std::to_string(ParaSettings.MaxProcesses()) +
           " must be at least 1.";
  if (ParaSettings.BattleType() != sbt_duel && ParaSettings.BattleType() != sbt_multi)
    return "The battle type " + std::to_string(ParaSettings.BattleType()) + " is unknown.";

  // The placement and the current-battle slots hold this many warriors per round.
  const int fitting = std::min(coreSize / (2 * maxWarriorSize - 1), ParaSettings.MaxWarriorCount());
  // With a core of 8000 and warriors of up to 100 instructions, 8000 / 199 lets 40 fit, or fewer
  // if MaxWarriorCount is smaller.
  const int perRound = WarriorsPerRound(ParaSettings, ParaBattle);
  if (perRound > MaxBattleWarriorCount)
    return "A battle of " + std::to_string(perRound) + " warriors cannot run: at most " +
           std::to_string(MaxBattleWarriorCount) + " warriors can take part at once.";
  if (perRound > fitting)
    return "A round of " + std::to_string(perRound) + " warriors does not fit: a core of " +
           std::to_string(coreSize) + " cells holds at most " + std::to_string(std::max(fitting, 0)) +
           " warriors of up to " + std::to_string(maxWarriorSize) + " instructions.";

  // The whole roster is checked, not just one round's share, because a duel battle brings every
  // warrior into some pairing.
  for (int i = 0; i < ParaBattle.WarriorCount(); ++i) {
    const TSimulatorWarrior* warrior = ParaBattle.GetWarrior(i);
    // TBattleLoop's PrepareBattle dereferences every warrior without a test of its own and relies
    // on this refusal.
    if (warrior == nullptr) return "Warrior " + std::to_string(i + 1) + " is missing.";
    if (warrior->Size() > maxWarriorSize)
      return WarriorLabel(*warrior, i) + " has " + std::to_string(warrior->Size()) +
             " instructions; at most " + std::to_string(maxWarriorSize) + " are allowed.";
    for (int m = 0; m < warrior->Size(); ++m) {
      const Tinstruction& cell = warrior->Instruction()[static_cast<std::size_t>(m)];
      if (cell.InstructionCode() >= static_cast<unsigned>(InstructionCodeCountDefined))
        return WarriorLabel(*warrior, i) + ", instruction " + std::to_string(m + 1) +
               ": the opcode number " + std::to_string(cell.InstructionCode()) + " is not defined.";
      if (cell.Modifier() >= static_cast<unsigned>(ModifierCountDefined))
        return WarriorLabel(*warrior, i) + ", instruction " + std::to_string(m + 1) +
               ": the modifier number " + std::to_string(cell.Modifier()) + " is not defined.";
    }
  }
  // The empty text is the go-ahead: TBattleLoop::Run prepares and plays the battle only when it
  // gets one.
  return {};
}

}  // namespace halvorn
