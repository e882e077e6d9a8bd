// Traces for scripts: one JSON line per step of one round and range of cycles.
#pragma once

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/battle_runner.h"
#include "engine/step_watch.h"

namespace halvorn::cli {

struct TTraceRange {
  int mRound = 1;
  int mFirstCycle = 1;
  int mLastCycle = INT_MAX;
};

// Writes the steps it hears of round ParaRange.mRound, in ParaRange's cycles, in the
// form below; a failed write stops the battle (Step returns false) and stays failed.
class TTraceWriter : public TStepObserver {
 public:
  TTraceWriter(const TTraceRange& ParaRange, std::ostream& ParaOut);

  bool Failed() const { return mFailed; }

  bool WatchesRound(int ParaRound) override;
  void RoundStarting(int ParaRound, const Tinstruction* ParaCore, int ParaCoreSize) override;
  bool Step(const TStepRecord& ParaRecord) override;

 private:
  bool Write(const nlohmann::json& ParaLine);

  TTraceRange mRange;
  std::ostream& mOut;
  bool mFailed = false;
};

// Plays the plan's first pairing up to the end of ParaRange.mRound and writes to
// ParaOut a line {"round", "core_size", "cells"} with the round's core as loaded
// (the cells that are not the empty cell), then one line per step of that round in
// the range: {"cycle", "warrior", "processes" (after the step), "pc", "instruction",
// "a_pointer", "b_pointer", "writes": [{"cell", "old", "new"}], "pspace" if STP changed
// a cell}, an instruction being {"text", "word", "a", "b"}. Stops at the first failed
// write and returns false; ParaFinalCore gets the core the round left.
bool WriteTrace(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                const TTraceRange& ParaRange, std::ostream& ParaOut, TinstructionArray* ParaFinalCore = nullptr);

// "A..B" into a range's cycles; false when it is not two numbers 1 <= A <= B.
bool ParseCycleRange(const std::string& ParaText, TTraceRange& ParaRange);

}  // namespace halvorn::cli
