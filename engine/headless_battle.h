// Runs whole battles without a thread, locks, pacing, picture or sound: the
// same battle loop and the same warrior step as the simulator thread, for the
// command-line runner, benchmarks and tests.
#pragma once

#include <cstdint>
#include <string>

#include "engine/battle_loop.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"

namespace halvorn {

class THeadlessBattle {
 public:
  // Keeps references to both; neither may change while Run works.
  THeadlessBattle(const TsimulatorSettings& ParaSettings, TSimulatorBattle& ParaBattle);

  void SetRandomSeed(std::uint32_t ParaSeed) { mArena.mRandomWarriorPositionGenerator.Seed(ParaSeed); }
  bool ParallelExecution() const { return mParallelExecution; }
  void SetParallelExecution(bool ParaValue) { mParallelExecution = ParaValue; }

  std::string Check() const { return CheckBattle(mSettings, mBattle); }
  // One battle over the roster; false, with nothing run, when Check refuses it.
  bool Run();

  // The state the last round left.
  const TinstructionArray& Core() const { return mArena.mCore; }
  int WarriorCount() const { return mArena.mWarriorCount; }
  const TSimulatorWarrior* Warrior(int ParaIndex) const {
    return mArena.mWarrior[static_cast<std::size_t>(ParaIndex)];
  }
  int WarriorsAlive() const { return mArena.mWarriorsAlive.load(std::memory_order_relaxed); }
  std::int64_t ExecutedSteps() const { return mArena.mExecutedSteps.load(std::memory_order_relaxed); }

 private:
  const TsimulatorSettings& mSettings;
  TSimulatorBattle& mBattle;
  TBattleArena mArena;
  bool mParallelExecution = false;
};

}  // namespace halvorn
