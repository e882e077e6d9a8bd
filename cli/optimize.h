// The optimiser: a warrior's EQU constants tuned against a benchmark set. Every
// candidate is the warrior with its constants set; small spaces are played whole,
// large ones raced by successive halving. The search depends only on its settings
// and seed: the rounds of a candidate against an opponent are the rounds a
// benchmark of that variant plays with the same seed, so a stage continues the
// rounds of the stage before and every candidate of a stage meets the same
// placements. No Qt: the command line and the window share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assembler/predefined.h"
#include "cli/batch.h"

namespace halvorn::cli {

// --vary NAME=LO..HI[:STEP]
struct TVaryRange {
  std::string mName;
  std::int64_t mLow = 0;
  std::int64_t mHigh = 0;
  std::int64_t mStep = 1;

  std::int64_t Count() const { return (mHigh - mLow) / mStep + 1; }
  friend bool operator==(const TVaryRange&, const TVaryRange&) = default;
};

bool ParseVaryRange(const std::string& ParaText, TVaryRange& ParaRange, std::string& ParaError);

// The candidates: every combination of the ranges' values, the first range varying
// slowest. Refused above this many.
constexpr std::int64_t MaxCandidates = std::int64_t{1} << 48;
std::int64_t SpaceSize(const std::vector<TVaryRange>& ParaRanges);
std::vector<std::int64_t> CandidateValues(const std::vector<TVaryRange>& ParaRanges, std::int64_t ParaIndex);

// A stage: its candidates each play up to mRounds rounds (counted from the first
// round) against every opponent.
struct TStagePlan {
  std::int64_t mCandidates = 0;
  int mRounds = 0;
};

struct TSearchPlan {
  bool mExhaustive = false;
  std::vector<TStagePlan> mStages;
  std::int64_t mCost = 0;  // rounds of the whole search

  // The rounds a stage adds to each of its candidates' pairings.
  int NewRounds(std::size_t ParaStage) const {
    return mStages[ParaStage].mRounds - (ParaStage == 0 ? 0 : mStages[ParaStage - 1].mRounds);
  }
};

// The search a budget of ParaBudget rounds allows for ParaSpace candidates, ParaOpponents
// opponents and ParaRounds rounds a pairing at most: the whole space when it fits;
// otherwise stages that each keep the better half and double the rounds, up to
// ParaRounds in the last: the fewest stages that still race the whole space, or else
// the most whose stages halve to at least two finalists, with as many candidates as
// the budget pays for. Empty stages when even two candidates do not fit.
TSearchPlan PlanSearch(std::int64_t ParaSpace, int ParaOpponents, int ParaRounds, std::int64_t ParaBudget);

// The first stage's candidates: the whole space in order, or ParaCount distinct
// indices drawn from the seed.
std::vector<std::int64_t> DrawCandidates(std::int64_t ParaSpace, std::int64_t ParaCount, bool ParaWhole,
                                         std::uint64_t ParaSeed);

// One opponent's rounds against a candidate, from the candidate's side.
struct TOpponentCount {
  std::int64_t mWins = 0;
  std::int64_t mLosses = 0;
  std::int64_t mTies = 0;

  friend bool operator==(const TOpponentCount&, const TOpponentCount&) = default;
};

// What one candidate played in one stage: the stage's new rounds against every opponent.
struct TStageRecord {
  int mStage = 0;
  std::int64_t mCandidate = 0;  // index in the space
  int mFirstRound = 0;
  int mRounds = 0;
  std::vector<TOpponentCount> mCounts;  // in the set's order
  std::string mError;                   // the variant could not be assembled

  friend bool operator==(const TStageRecord&, const TStageRecord&) = default;
};

// A candidate's rounds summed over the stages it played, and its score: the average
// over the opponents of (3 x wins + ties) x 100 / rounds, with the standard error of
// that average from the rounds' spread.
struct TCandidateScore {
  std::int64_t mCandidate = 0;
  int mStages = 0;  // stages played
  int mRounds = 0;  // rounds against each opponent
  std::vector<TOpponentCount> mCounts;
  double mScore = 0;
  double mStandardError = 0;
  std::string mError;
};

void ScoreCandidate(TCandidateScore& ParaScore);

// Everything the search's result depends on.
struct TOptimizeSetup {
  std::string mWarriorFile;
  std::string mSource;  // the warrior's Redcode
  std::vector<TVaryRange> mRanges;
  std::vector<std::string> mSetFiles;  // the opponents that assembled
  TBatchSettings mSettings;            // mRounds: the rounds of a pairing in the last stage
  std::int64_t mBudget = 0;
  bool mIcws88 = false;
};

// The search's state from the records known so far.
class TOptimizeState {
 public:
  TOptimizeState(const TOptimizeSetup& ParaSetup, const TSearchPlan& ParaPlan);

  // False with a message when the record does not fit the search (another stage's
  // rounds, a candidate the stage does not hold) or contradicts one already known.
  bool Add(const TStageRecord& ParaRecord, std::string& ParaError);

  // The candidates of the stage, in order; empty while the stage before is not complete.
  const std::vector<std::int64_t>& StageCandidates(std::size_t ParaStage);
  bool Has(std::size_t ParaStage, std::int64_t ParaCandidate) const;
  // The first stage with a candidate not played; the number of stages when all are.
  std::size_t CurrentStage();
  bool StageStarted(std::size_t ParaStage) const;

  // Every candidate played, best first: those that reached later stages before
  // those raced out, then by score, then by index.
  std::vector<TCandidateScore> Ranking() const;
  const std::vector<TStageRecord>& Records() const { return mRecords; }
  const TSearchPlan& Plan() const { return mPlan; }

 private:
  const TOptimizeSetup& mSetup;
  TSearchPlan mPlan;
  std::vector<TStageRecord> mRecords;
  std::vector<std::vector<std::int64_t>> mStageCandidates;  // filled as stages become known
  std::vector<std::vector<std::int64_t>> mPlayed;           // per stage, sorted
  std::vector<TCandidateScore> ScoresThrough(std::size_t ParaStage, const std::vector<std::int64_t>& ParaCandidates) const;
};

// Empty when the settings can play the opponents; otherwise a message. Every duel
// has a candidate beside its opponent, so one opponent is enough.
std::string CheckOpponents(const TOptimizeSetup& ParaSetup, const std::vector<TBattleWarrior>& ParaOpponents);

// The candidate's Redcode: the source with the constants' EQU values set.
bool CandidateSource(const TOptimizeSetup& ParaSetup, std::int64_t ParaCandidate, std::string& ParaSource,
                     std::string& ParaError);

struct TOptimizeControl {
  const std::atomic<bool>* mCancel = nullptr;
  // After each group of candidates, with their records, from the calling thread.
  std::function<void(const std::vector<TStageRecord>&)> mRecorded;
  // Rounds of the current group, from a worker thread.
  std::function<void(const TRunProgress&)> mProgress;
};

// Plays the candidates of a stage (those given) against the opponents on ParaThreads
// threads, a group at a time. Returns false when cancelled; the groups finished
// before were reported.
bool PlayStage(const TOptimizeSetup& ParaSetup, const TSearchPlan& ParaPlan, std::size_t ParaStage,
               const std::vector<std::int64_t>& ParaCandidates, const std::vector<TBattleWarrior>& ParaOpponents,
               int ParaThreads, const TOptimizeControl& ParaControl);

// The candidates of a stage that shard ParaShard (1-based) of ParaShards plays:
// every ParaShards-th, as batches slice their pairings.
std::vector<std::int64_t> ShardCandidates(const std::vector<std::int64_t>& ParaCandidates, int ParaShard,
                                          int ParaShards);

struct TSearchControl {
  const std::atomic<bool>* mCancel = nullptr;
  // A shard of several plays its part of the first stage it finds unplayed, and stops.
  int mShard = 1;
  int mShards = 1;
  // As a stage's candidates begin (again after each group), from the calling thread.
  std::function<void(std::size_t)> mStage;
  // A group's records, as the state has just taken them, from the calling thread;
  // false stops the search when the stage ends.
  std::function<bool(const std::vector<TStageRecord>&)> mRecorded;
  // Rounds of the current group, from a worker thread.
  std::function<void(const TRunProgress&)> mProgress;
};

// Plays the search from where the state stands to its end on ParaThreads threads: the
// one search of the command line and the window. False when cancelled or stopped; the
// groups finished before are in the state.
bool RunSearch(const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState,
               const std::vector<TBattleWarrior>& ParaOpponents, int ParaThreads, const TSearchControl& ParaControl);

}  // namespace halvorn::cli
