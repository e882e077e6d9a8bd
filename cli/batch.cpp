/*
 * Turns a list of warriors into pairings, plays one shard's share of them through RunPairings,
 * joins the results of several shards and ranks the entries by score. A pairing's index in
 * mPairings is its identity throughout: ShardPairings picks indices, RunBatch passes them on as
 * ids and writes outcomes back under them, and MergeBatchResults matches shards by them. So
 * mPairings must be filled before RunBatch is called, and its order must be the same in all
 * shards. Standings reads only finished pairings, so it also works on a partial result.
 */
#include "cli/batch.h"

#include <algorithm>

namespace halvorn::cli {

// A batch without pairings is not partial, since there is nothing left to play.
bool TBatchResult::Partial() const {
  return std::any_of(mPairings.begin(), mPairings.end(), [](const TBatchPairing& p) { return !p.mDone; });
}

// A benchmark pairs each entry that is no opponent with each opponent; any other kind pairs every
// two entries once, the lower index as mA. Four entries then give 0-1, 0-2, 0-3, 1-2, 1-3, 2-3.
std::vector<TBatchPairing> BatchPairings(const std::vector<TBatchEntry>& ParaEntries, TBatchKind ParaKind) {
  std::vector<TBatchPairing> pairings;
  const int count = static_cast<int>(ParaEntries.size());
  for (int a = 0; a < count; ++a) {
    if (ParaKind == bk_benchmark && ParaEntries[static_cast<std::size_t>(a)].mOpponent) continue;
    // A benchmark scans from 0 because an opponent may stand before the challenger in the list.
    for (int b = ParaKind == bk_benchmark ? 0 : a + 1; b < count; ++b) {
      if (ParaKind == bk_benchmark && !ParaEntries[static_cast<std::size_t>(b)].mOpponent) continue;
      TBatchPairing pairing;
      pairing.mA = a;
      pairing.mB = b;
      pairings.push_back(pairing);
    }
  }
  return pairings;
}

// ParaShard counts from 1 and ParaShards must be at least 1, or the loop would not advance. Of 10
// pairings, shard 2 of 3 takes 1, 4 and 7; a shard beyond the pairing count gets none.
std::vector<int> ShardPairings(int ParaPairingCount, int ParaShard, int ParaShards) {
  std::vector<int> slice;
  for (int p = ParaShard - 1; p < ParaPairingCount; p += ParaShards) slice.push_back(p);
  return slice;
}

// The seed, mParallel and mRotateFirst are not carried over here; RunBatch puts them into the plan
// itself.
TsimulatorSettings DuelSettings(const TBatchSettings& ParaSettings) {
  TsimulatorSettings settings;
  settings.SetCoreSize(ParaSettings.mCoreSize);
  settings.SetPSpaceSize(ParaSettings.mPSpaceSize);
  settings.SetMaxWarriorSize(ParaSettings.mMaxLength);
  settings.SetMaxProcesses(ParaSettings.mProcesses);
  settings.SetMaxCycles(ParaSettings.mCycles);
  settings.SetMaxRounds(ParaSettings.mRounds);
  settings.SetMinDistance(ParaSettings.mMinDistance);
  settings.SetBattleType(sbt_duel);
  settings.SetScoringType(sst_wins_plus_ties);
  return settings;
}

namespace {

// A pairing with the result of its finished run.
void TakeOutcome(TBatchPairing& ParaPairing, const TPairingOutcome& ParaOutcome) {
  ParaPairing.mDone = true;
  ParaPairing.mAWins = ParaOutcome.mMembers[0].mWins;
  ParaPairing.mBWins = ParaOutcome.mMembers[1].mWins;
  ParaPairing.mTies = ParaOutcome.mMembers[0].mTies;
  ParaPairing.mRounds = ParaOutcome.mRounds;
  // When mLost is filled it must hold one element per side, in the order of mMembers.
  if (!ParaOutcome.mLost.empty()) {
    ParaPairing.mALost = ParaOutcome.mLost[0];
    ParaPairing.mBLost = ParaOutcome.mLost[1];
  }
}

}  // namespace

void RunBatch(TBatchResult& ParaResult, const std::vector<TBattleWarrior>& ParaWarriors, int ParaThreads,
              const TBatchControl& ParaControl) {
  TBattlePlan plan;
  plan.mSettings = DuelSettings(ParaResult.mSettings);
  plan.mParallelExecution = ParaResult.mSettings.mParallel;
  plan.mRotateFirst = ParaResult.mSettings.mRotateFirst;
  plan.mSeed = ParaResult.mSettings.mSeed;
  plan.mThreads = ParaThreads;
  plan.mExplain = ParaResult.mExplain;
  const std::vector<int> slice =
      ShardPairings(static_cast<int>(ParaResult.mPairings.size()), ParaResult.mShard, ParaResult.mShards);
  std::vector<TPairingPlan> pairings;
  for (int p : slice) {
    const TBatchPairing& pairing = ParaResult.mPairings[static_cast<std::size_t>(p)];
    // The id is the pairing's place in the whole batch: a shard plays it as the whole run does.
    pairings.push_back({{pairing.mA, pairing.mB}, p});
  }
  TRunControl control;
  control.mCancel = ParaControl.mCancel;
  control.mProgress = ParaControl.mProgress;
  if (ParaControl.mPairingDone)
    control.mPairingDone = [&](int ParaSlot, const TPairingOutcome& ParaOutcome) {
      // The result is not written before the run ends: the pairing is read, not raced.
      const int index = slice[static_cast<std::size_t>(ParaSlot)];
      // ParaSlot is a place in the slice, not in the batch: for shard 2 of 3, slot 1 is pairing 4.
      // The caller gets a filled copy under the batch index.
      TBatchPairing pairing = ParaResult.mPairings[static_cast<std::size_t>(index)];
      TakeOutcome(pairing, ParaOutcome);
      ParaControl.mPairingDone(index, pairing);
    };
  const TPairingsResult run = RunPairings(plan, ParaWarriors, pairings, control);
  for (std::size_t k = 0; k < slice.size(); ++k) {
    const TPairingOutcome& outcome = run.mOutcomes[k];
    TBatchPairing& pairing = ParaResult.mPairings[static_cast<std::size_t>(slice[k])];
    // A pairing that did not finish, as after a cancel, keeps its earlier counts but is marked
    // undone; pairings of other shards are not touched.
    pairing.mDone = outcome.mDone;
    if (outcome.mDone) TakeOutcome(pairing, outcome);
  }
}

// Returns an empty string on success. After an error ParaMerged may be half filled and must not be
// used. It must not be an element of ParaShards, since it is cleared before they are read.
std::string MergeBatchResults(const std::vector<TBatchResult>& ParaShards, TBatchResult& ParaMerged) {
  if (ParaShards.empty()) return "no results to merge";
  ParaMerged = ParaShards.front();
  ParaMerged.mShard = 1;
  ParaMerged.mShards = 1;
  // Only who meets whom is kept. The first result is then merged in the loop like the others, so
  // its own finished pairings do not count as repeats.
  for (TBatchPairing& pairing : ParaMerged.mPairings) pairing = {pairing.mA, pairing.mB, false, 0, 0, 0, 0, {}, {}};
  for (std::size_t s = 0; s < ParaShards.size(); ++s) {
    const TBatchResult& shard = ParaShards[s];
    const std::string which = "result " + std::to_string(s + 1);
    if (shard.mKind != ParaMerged.mKind) return which + " is of another kind of batch";
    if (shard.mExplain != ParaMerged.mExplain)
      return which + (shard.mExplain ? " explains its losses and result 1 does not"
                                     : " does not explain its losses and result 1 does");
    if (!(shard.mSettings == ParaMerged.mSettings)) return which + " has other settings or another seed";
    if (shard.mEntries != ParaMerged.mEntries || shard.mLeftOut != ParaMerged.mLeftOut)
      return which + " has other warriors";
    if (shard.mPairings.size() != ParaMerged.mPairings.size()) return which + " has other pairings";
    for (std::size_t p = 0; p < shard.mPairings.size(); ++p) {
      const TBatchPairing& from = shard.mPairings[p];
      TBatchPairing& to = ParaMerged.mPairings[p];
      if (from.mA != to.mA || from.mB != to.mB) return which + " has other pairings";
      // A pairing that no shard finished is no error; it stays undone and Partial() reports it.
      if (!from.mDone) continue;
      if (to.mDone) return which + " repeats pairing " + std::to_string(p + 1) + " of another result";
      to = from;
    }
  }
  return {};
}

// Points per 100 rounds, three for a win and one for a tie: 40 wins and 20 ties in 100 rounds give
// 140.
double PairingScore(std::int64_t ParaWins, std::int64_t ParaTies, std::int64_t ParaRounds) {
  if (ParaRounds <= 0) return 0;
  return static_cast<double>(3 * ParaWins + ParaTies) * 100.0 / static_cast<double>(ParaRounds);
}

std::vector<TStanding> Standings(const TBatchResult& ParaResult) {
  const int count = static_cast<int>(ParaResult.mEntries.size());
  std::vector<TStanding> standings;
  // Maps an entry to its place in standings; -1 marks a benchmark opponent, which gets no standing
  // and whose rows add() drops.
  std::vector<int> place(static_cast<std::size_t>(count), -1);
  for (int e = 0; e < count; ++e) {
    if (ParaResult.mKind == bk_benchmark && ParaResult.mEntries[static_cast<std::size_t>(e)].mOpponent) continue;
    place[static_cast<std::size_t>(e)] = static_cast<int>(standings.size());
    standings.push_back({e, 0, {}});
  }
  const auto add = [&](int ParaEntry, int ParaOpponent, std::int64_t ParaWins, std::int64_t ParaLosses,
                       std::int64_t ParaTies, std::int64_t ParaRounds) {
    const int at = place[static_cast<std::size_t>(ParaEntry)];
    if (at < 0) return;
    standings[static_cast<std::size_t>(at)].mRows.push_back(
        {ParaOpponent, ParaWins, ParaLosses, ParaTies, ParaRounds, PairingScore(ParaWins, ParaTies, ParaRounds)});
  };
  for (const TBatchPairing& p : ParaResult.mPairings) {
    if (!p.mDone) continue;
    add(p.mA, p.mB, p.mAWins, p.mBWins, p.mTies, p.mRounds);
    add(p.mB, p.mA, p.mBWins, p.mAWins, p.mTies, p.mRounds);
  }
  for (TStanding& standing : standings) {
    std::sort(standing.mRows.begin(), standing.mRows.end(),
              [](const TStandingRow& x, const TStandingRow& y) { return x.mOpponent < y.mOpponent; });
    double sum = 0;
    for (const TStandingRow& row : standing.mRows) sum += row.mScore;
    // The average weighs each opponent alike, however many rounds were played against it.
    standing.mAverage = standing.mRows.empty() ? 0 : sum / static_cast<double>(standing.mRows.size());
  }
  // The stable sort leaves entries with equal averages in the order of the entry list.
  std::stable_sort(standings.begin(), standings.end(),
                   [](const TStanding& x, const TStanding& y) { return x.mAverage > y.mAverage; });
  return standings;
}

}  // namespace halvorn::cli
