// Small warriors built cell by cell, and running one battle through either
// frame (the headless runner or the simulator thread) to compare outcomes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/headless_battle.h"
#include "engine/instruction.h"
#include "engine/simulator.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"
#include "engine/speed_throttle.h"

namespace halvorn::test {

inline Tinstruction Cell(unsigned ParaCode, unsigned ParaModifier, unsigned ParaModeA, std::int16_t ParaA,
                         unsigned ParaModeB, std::int16_t ParaB) {
  Tinstruction cell{};
  cell.xSet(ParaCode, ParaModifier, ParaModeA, ParaA, ParaModeB, ParaB);
  return cell;
}

// JMP $0, #Id: loops forever on one process.
inline Tinstruction Loop(std::int16_t ParaId) { return Cell(op_jmp, mod_b, am_direct, 0, am_immediate, ParaId); }
// DAT #0, #Id: its process ends at once.
inline Tinstruction Die(std::int16_t ParaId) { return Cell(op_dat, mod_f, am_immediate, 0, am_immediate, ParaId); }

struct TWarriorCode {
  TinstructionArray mCells;
  std::int32_t mStart = 0;
};

// Small warriors the simulator tests share: a stone bombing every fourth cell, an
// imp, and a splitter that keeps copying as it splits.
inline TWarriorCode SampleDwarf() {
  return {{Cell(op_add, mod_ab, am_immediate, 4, am_direct, 3), Cell(op_mov, mod_i, am_direct, 2, am_b_indirect, 2),
           Cell(op_jmp, mod_b, am_direct, -2, am_immediate, 0), Cell(op_dat, mod_f, am_immediate, 0, am_immediate, 0)}};
}
inline TWarriorCode SampleImp() { return {{Cell(op_mov, mod_i, am_direct, 0, am_direct, 1)}}; }
inline TWarriorCode SampleSplitter() {
  return {{Cell(op_spl, mod_b, am_direct, 0, am_immediate, 0), Cell(op_mov, mod_i, am_direct, -1, am_b_postincrement, 3),
           Cell(op_djn, mod_b, am_direct, -1, am_b_predecrement, 9)}};
}

inline void FillRoster(TSimulatorBattle& ParaBattle, const TsimulatorSettings& ParaSettings,
                       const std::vector<TWarriorCode>& ParaWarriors) {
  ParaBattle.Reset();
  for (const TWarriorCode& code : ParaWarriors) {
    TSimulatorWarrior& warrior = ParaBattle.AddWarrior(ParaSettings);
    warrior.SetSize(static_cast<int>(code.mCells.size()));
    warrior.Instruction() = code.mCells;
    warrior.SetInstructionStart(code.mStart);
  }
}

// What a battle leaves behind, per roster warrior.
struct TBattleOutcome {
  std::vector<std::int32_t> mScore, mWins, mTies, mLosses;
  std::vector<TPSpaceArray> mPSpace;
  std::vector<std::vector<std::int16_t>> mQueue;
  TinstructionArray mCore;
  std::int64_t mExecutedSteps = 0;
  int mWarriorsAlive = 0;

  bool operator==(const TBattleOutcome&) const = default;
};

template <class TRunner>
TBattleOutcome Collect(const TSimulatorBattle& ParaBattle, const TRunner& ParaRunner) {
  TBattleOutcome outcome;
  for (int i = 0; i < ParaBattle.WarriorCount(); ++i) {
    const TSimulatorWarrior& w = *ParaBattle.GetWarrior(i);
    outcome.mScore.push_back(w.Score());
    outcome.mWins.push_back(w.Wins());
    outcome.mTies.push_back(w.Ties());
    outcome.mLosses.push_back(w.Losses());
    outcome.mPSpace.push_back(w.PSpace());
    std::vector<std::int16_t> queue;
    for (int p = 0; p < w.ProcessQueue().Processes(); ++p) queue.push_back(w.ProcessQueue().At(p));
    outcome.mQueue.push_back(queue);
  }
  outcome.mCore = ParaRunner.Core();
  outcome.mExecutedSteps = ParaRunner.ExecutedSteps();
  outcome.mWarriorsAlive = ParaRunner.WarriorsAlive();
  return outcome;
}

inline TBattleOutcome RunHeadless(const TsimulatorSettings& ParaSettings,
                                  const std::vector<TWarriorCode>& ParaWarriors, std::uint32_t ParaSeed = 1,
                                  bool ParaParallel = false) {
  TSimulatorBattle battle;
  FillRoster(battle, ParaSettings, ParaWarriors);
  THeadlessBattle runner(ParaSettings, battle);
  runner.SetRandomSeed(ParaSeed);
  runner.SetParallelExecution(ParaParallel);
  runner.Run();
  return Collect(battle, runner);
}

// Runs on the thread at full speed: every throttle disabled. Paced, the warrior
// throttle grants every step at once, so that the loop looks at each step's gate
// without ever waiting there.
inline TBattleOutcome RunThreaded(TsimulatorSettings& ParaSettings, const std::vector<TWarriorCode>& ParaWarriors,
                                  std::uint32_t ParaSeed = 1, bool ParaParallel = false,
                                  TCoreMarkRecord* ParaRecord = nullptr, TCoreSoundSink* ParaSound = nullptr,
                                  bool ParaPaced = false) {
  TSimulator simulator(ParaSettings);
  simulator.CycleThrottle().SetEnabled(false);
  if (ParaPaced) {
    TSpeedThrottle& warriors = simulator.WarriorThrottle();
    warriors.SetSpeed(0);
    warriors.SetMaximumExtractionQuantity(1e9);
    warriors.SetEnabled(true);
    warriors.SetQuantity(1e9);
  }
  simulator.SetCoreVisualizer(ParaRecord);
  simulator.SetCoreSoundalizer(ParaSound);
  FillRoster(simulator.Battle(), ParaSettings, ParaWarriors);
  simulator.SetRandomSeed(ParaSeed);
  simulator.SetParallelExecution(ParaParallel);
  simulator.Start();
  simulator.WaitForDone();
  return Collect(simulator.Battle(), simulator);
}

// Places warrior I at mPositions[I]; warrior 0 moves first.
struct TPlacedHooks : TBareBattleHooks {
  std::vector<int> mPositions;
  bool ParallelExecution() const { return false; }
  bool PlaceWarrior(int, int ParaIndex, std::int32_t& ParaPosition) {
    ParaPosition = mPositions[static_cast<std::size_t>(ParaIndex)];
    return true;
  }
};

}  // namespace halvorn::test
