// Runs battles without a window: every pairing (duel) or one battle of all
// warriors, rounds spread over worker threads, with the engine's battle loop and
// headless warrior step. The result for a given seed does not depend on the
// number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/cell_writers.h"
#include "engine/instruction.h"
#include "engine/simulator_settings.h"
#include "engine/step_watch.h"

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
  // For one battle of all warriors: every round's load address of each warrior (round
  // by round, warriors in order) and, when not empty, every round's first mover.
  std::vector<std::int32_t> mRoundPositions;
  std::vector<int> mFirstMovers;
  bool mRecordRounds = false;         // keep every round's survivors in the result
  // Keep who killed whom: every warrior's losses by cause, and with mRecordRounds
  // every round's deaths. Not with mParallelExecution.
  bool mExplain = false;
  int mThreads = 1;
};

struct TWarriorResult {
  std::int64_t mScore = 0;
  std::int64_t mWins = 0;
  std::int64_t mTies = 0;
  std::int64_t mLosses = 0;
};

// How a warrior's rounds were lost: on cells its opponents wrote, on cells it wrote
// itself, on cells nobody wrote (the core's empty cells or loaded code), by dividing
// by zero.
struct TLossCauses {
  std::int64_t mOpponentWritten = 0;
  std::int64_t mSelfWritten = 0;
  std::int64_t mUnwritten = 0;
  std::int64_t mDivisionByZero = 0;

  void Add(const TLossCauses& ParaOther) {
    mOpponentWritten += ParaOther.mOpponentWritten;
    mSelfWritten += ParaOther.mSelfWritten;
    mUnwritten += ParaOther.mUnwritten;
    mDivisionByZero += ParaOther.mDivisionByZero;
  }
  // Counts one death under its cause.
  void Count(const TDeathReport& ParaDeath);
  friend bool operator==(const TLossCauses&, const TLossCauses&) = default;
};

// The deaths of one round, warriors (the dead and the cells' writers) by their index
// in the warrior list; and whether the round ran out of cycles with warriors left.
struct TRoundDeaths {
  std::vector<TDeathReport> mDeaths;
  bool mOutOfCycles = false;
};

struct TPairingResult {
  int mA = 0;
  int mB = 0;
  std::int64_t mAWins = 0;
  std::int64_t mBWins = 0;
  std::int64_t mTies = 0;
  TLossCauses mALost;  // with mExplain
  TLossCauses mBLost;
};

struct TBattleResult {
  std::vector<TWarriorResult> mWarriors;
  std::vector<TPairingResult> mPairings;               // duel battles only
  std::vector<std::vector<int>> mRoundSurvivors;       // with mRecordRounds: every round, pairings in order
  std::int64_t mExecutedSteps = 0;
  std::int64_t mRounds = 0;
  // With mExplain: each warrior's losses, and with mRecordRounds each round's deaths.
  std::vector<TLossCauses> mLost;
  std::vector<TRoundDeaths> mRoundDeaths;
};

// Empty when the battle can run; otherwise a message for the user.
std::string CheckPlan(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors);

TBattleResult RunBattles(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors);

// One battle of a batch: the warriors that meet (indices into the warrior list, in
// battle order) and the number the round placements are drawn from, so that a
// pairing is played alike whatever else runs and on whichever machine.
struct TPairingPlan {
  std::vector<int> mMembers;
  int mId = 0;
  // The pairing's first round: a later stretch of a pairing started earlier plays
  // the rounds a longer run would play there.
  int mFirstRound = 0;
};

struct TRunProgress {
  int mPairingsDone = 0;
  int mPairings = 0;
  std::int64_t mRoundsDone = 0;
  std::int64_t mRounds = 0;
};

struct TPairingOutcome;

struct TRunControl {
  // Set to end the run: running rounds finish, nothing new starts; the pairings
  // finished so far keep their results.
  const std::atomic<bool>* mCancel = nullptr;
  // Called after every finished stretch of rounds, from a worker thread, one call at a time.
  std::function<void(const TRunProgress&)> mProgress;
  // When set, called with each pairing (its index in the list of pairings) and its
  // outcome as soon as its last round is in, before the progress that counts it; from
  // a worker thread, one call at a time, together with mProgress. Unset, the outcomes
  // are put together only at the end.
  std::function<void(int ParaPairing, const TPairingOutcome&)> mPairingDone;
};

struct TPairingOutcome {
  bool mDone = false;  // every round was played (false after a cancel)
  std::vector<TWarriorResult> mMembers;
  std::vector<std::vector<int>> mRoundSurvivors;
  std::int64_t mExecutedSteps = 0;
  std::int64_t mRounds = 0;
  std::vector<TLossCauses> mLost;  // by member, with mExplain
  std::vector<TRoundDeaths> mRoundDeaths;
};

struct TPairingsResult {
  std::vector<TPairingOutcome> mOutcomes;  // in the order of the pairings
  bool mCancelled = false;
};

// Every pairing, ParaPlan.mSettings.MaxRounds() rounds each (as a multi battle of its
// members), on ParaPlan.mThreads threads. The outcome of a pairing depends only on
// the plan's seed, the pairing's id and its members.
TPairingsResult RunPairings(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                            const std::vector<TPairingPlan>& ParaPairings, const TRunControl& ParaControl);

// Rounds 1 .. LastRound of the plan's first pairing (or its one battle of all
// warriors) as RunBattles plays them, with the steps of the rounds the observer
// watches heard by it (step_watch.h). Returns the core the last round played left.
TinstructionArray RunWatchedBattle(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                                   int ParaLastRound, TStepObserver& ParaObserver);

// True when nothing in the code can ever read or write P-space: no LDP or STP, and
// no modifier that could turn another opcode into one. Rounds of such warriors are
// independent of each other and can run on different threads.
bool CannotUsePSpace(const TinstructionArray& ParaCode);

}  // namespace halvorn::cli
