// Runs battles without a window: every pairing (duel) or one battle of all
// warriors, rounds spread over worker threads, with the engine's battle loop and
// headless warrior step. The result for a given seed does not depend on the
// number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/instruction.h"
#include "engine/simulator_settings.h"

namespace halvorn::cli {

struct TBattleWarrior {
  std::string mFile;
  std::string mName;
  std::string mAuthor;
  TinstructionArray mCode;  // values already brought into the core
  std::int32_t mInstructionStart = 0;
};

struct TBattlePlan {
  TsimulatorSettings mSettings;  // battle type, scoring, rounds, sizes
  bool mParallelExecution = false;
  bool mRotateFirst = false;
  std::uint64_t mSeed = 0;
  // For two warriors: the second warrior's load address in each round (the first at 0).
  // Empty: random placement drawn from the seed, or pMARS's -F sequence.
  std::vector<int> mPositions;
  std::optional<int> mFixedPosition;  // -F: the second warrior's address in the first round
  bool mRecordRounds = false;         // keep every round's survivors in the result
  int mThreads = 1;
};

struct TWarriorResult {
  std::int64_t mScore = 0;
  std::int64_t mWins = 0;
  std::int64_t mTies = 0;
  std::int64_t mLosses = 0;
};

struct TPairingResult {
  int mA = 0;
  int mB = 0;
  std::int64_t mAWins = 0;
  std::int64_t mBWins = 0;
  std::int64_t mTies = 0;
};

struct TBattleResult {
  std::vector<TWarriorResult> mWarriors;
  std::vector<TPairingResult> mPairings;               // duel battles only
  std::vector<std::vector<int>> mRoundSurvivors;       // with mRecordRounds: every round, pairings in order
  std::int64_t mExecutedSteps = 0;
  std::int64_t mRounds = 0;
};

// Empty when the battle can run; otherwise a message for the user.
std::string CheckPlan(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors);

TBattleResult RunBattles(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors);

// True when nothing in the code can ever read or write P-space: no LDP or STP, and
// no modifier that could turn another opcode into one. Rounds of such warriors are
// independent of each other and can run on different threads.
bool CannotUsePSpace(const TinstructionArray& ParaCode);

}  // namespace halvorn::cli
