// Benchmarks and tournaments: every pairing of a batch as a duel, scored as a hill
// scores it, on worker threads, in fixed shards that merge exactly. No Qt: the
// command line and the window share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/battle_runner.h"

namespace halvorn::cli {

enum TBatchKind : std::uint8_t { bk_benchmark, bk_tournament };

// What a batch's result depends on, besides its warriors.
struct TBatchSettings {
  int mRounds = 100;
  int mCoreSize = 8000;
  int mCycles = 80000;
  int mProcesses = 8000;
  int mMaxLength = 100;
  int mMinDistance = 100;
  int mPSpaceSize = 500;
  bool mParallel = false;
  bool mRotateFirst = false;
  std::uint64_t mSeed = 0;

  friend bool operator==(const TBatchSettings&, const TBatchSettings&) = default;
};

// A warrior of the batch. In a benchmark the challengers come first, then the set.
struct TBatchEntry {
  std::string mFile;
  std::string mName;
  std::string mAuthor;
  bool mOpponent = false;  // a warrior of the benchmark set

  friend bool operator==(const TBatchEntry&, const TBatchEntry&) = default;
};

// A warrior that could not take part, with the reason.
struct TLeftOut {
  std::string mFile;
  std::string mMessage;

  friend bool operator==(const TLeftOut&, const TLeftOut&) = default;
};

struct TBatchPairing {
  int mA = 0;  // entry indices; mA moves first in the first round
  int mB = 0;
  bool mDone = false;
  std::int64_t mAWins = 0;
  std::int64_t mBWins = 0;
  std::int64_t mTies = 0;
  std::int64_t mRounds = 0;
  TLossCauses mALost;  // with mExplain
  TLossCauses mBLost;

  friend bool operator==(const TBatchPairing&, const TBatchPairing&) = default;
};

struct TBatchResult {
  TBatchKind mKind = bk_tournament;
  TBatchSettings mSettings;
  std::vector<TBatchEntry> mEntries;
  std::vector<TLeftOut> mLeftOut;
  std::vector<TBatchPairing> mPairings;  // every pairing of the whole batch, in fixed order
  int mShard = 1;                        // this result ran slice mShard of mShards
  int mShards = 1;
  bool mExplain = false;  // keep how each side's rounds were lost

  // True when some pairing of the batch has no result (a shard, or a cancel).
  bool Partial() const;
  friend bool operator==(const TBatchResult&, const TBatchResult&) = default;
};

// The pairings of a batch in their fixed order: a benchmark pairs every challenger
// with every warrior of the set (challenger first), a tournament every two warriors.
std::vector<TBatchPairing> BatchPairings(const std::vector<TBatchEntry>& ParaEntries, TBatchKind ParaKind);

// The pairing indices of slice ParaShard (1-based) of ParaShards: every ParaShards-th
// pairing, so that slices differ by at most one pairing and mix long and short ones.
std::vector<int> ShardPairings(int ParaPairingCount, int ParaShard, int ParaShards);

// The simulator settings of a batch's duels.
TsimulatorSettings DuelSettings(const TBatchSettings& ParaSettings);

struct TBatchControl {
  const std::atomic<bool>* mCancel = nullptr;
  std::function<void(const TRunProgress&)> mProgress;
  // When set, called with each pairing (its index in the result's mPairings) as soon
  // as it has its result, before the progress that counts it; from a worker thread,
  // one call at a time. The result itself is filled in only when the run ends.
  std::function<void(int ParaPairing, const TBatchPairing&)> mPairingDone;
};

// Plays the pairings of slice ParaResult.mShard of ParaResult.mShards (all by default)
// on ParaThreads threads and fills in their results. ParaWarriors are the assembled
// entries, in entry order. After a cancel the unfinished pairings stay not done.
void RunBatch(TBatchResult& ParaResult, const std::vector<TBattleWarrior>& ParaWarriors, int ParaThreads,
              const TBatchControl& ParaControl = {});

// Combines shard results into the result of the whole batch. Empty when it worked;
// otherwise why not (different settings or warriors, a pairing twice).
std::string MergeBatchResults(const std::vector<TBatchResult>& ParaShards, TBatchResult& ParaMerged);

// A pairing's score for one side: (3 x wins + ties) x 100 / rounds, 0 .. 300.
double PairingScore(std::int64_t ParaWins, std::int64_t ParaTies, std::int64_t ParaRounds);

struct TStandingRow {
  int mOpponent = 0;  // entry index
  std::int64_t mWins = 0;
  std::int64_t mLosses = 0;
  std::int64_t mTies = 0;
  std::int64_t mRounds = 0;
  double mScore = 0;
};

struct TStanding {
  int mEntry = 0;
  double mAverage = 0;  // over the opponents with a result
  std::vector<TStandingRow> mRows;  // in entry order of the opponents
};

// Every challenger (benchmark) or warrior (tournament) with its rows, best average first.
std::vector<TStanding> Standings(const TBatchResult& ParaResult);

}  // namespace halvorn::cli
