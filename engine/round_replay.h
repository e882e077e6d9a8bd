// Who killed whom for a battle that ran without keeping the cells' writers (the
// simulator thread's): the battle is played again headlessly from the placement draws
// it started with, up to the end of the round asked about, and only that round runs
// through the writers' frame. The battle that ran pays nothing for it.
#pragma once

#include <vector>

#include "engine/cell_writers.h"
#include "engine/random_position_generator.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"
#include "engine/step_watch.h"

namespace halvorn {

struct TRoundReplay {
  bool mReplayed = false;      // false when the battle cannot run or has no such round
  bool mOutOfCycles = false;   // the round ran its every cycle with two or more warriors left
  std::vector<TDeathReport> mDeaths;  // in the order they happened; warriors by index in the round
  std::vector<int> mRoster;    // per index in the round: the warrior's index in the roster
};

// Plays the battle of Roster (copied, so the caller's scores stay as they are) under
// Settings without parallel execution, the placements drawn from a copy of
// StartDraws, up to round Round (from 1) of pairing Pairing (from 1; a multi battle
// has one), and reports that round's deaths.
TRoundReplay ReplayRoundDeaths(const TsimulatorSettings& Settings, const TSimulatorBattle& Roster,
                               const TRandomWarriorPositionGenerator& StartDraws, int Pairing, int Round);

// Plays the same battle and hands Observer every step of that round up to the step of
// warrior LastWarrior (index in the round) in cycle LastCycle, then stops; Observer
// is asked for that round only (WatchesRound, RoundStarting, Step, RoundEnded). False
// when the battle cannot run or has no such round.
bool ReplayRoundSteps(const TsimulatorSettings& Settings, const TSimulatorBattle& Roster,
                      const TRandomWarriorPositionGenerator& StartDraws, int Pairing, int Round, int LastCycle,
                      int LastWarrior, TStepObserver& Observer);

}  // namespace halvorn
