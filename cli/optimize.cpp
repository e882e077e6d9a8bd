/*
 * Searches the values of a warrior's constants for the variant that scores best against a set of
 * opponents, within a budget of rounds. A candidate is one number that stands for a combination of
 * values. PlanSearch splits the budget into stages with fewer candidates and more rounds each
 * time, and TOptimizeState holds the records played so far and derives from them who enters the
 * next stage. RunSearch asks the state for the current stage, PlayStage assembles and plays its
 * candidates in groups, and the records go back into the state, which must have a stage complete
 * before it accepts records of the next.
 */
#include "cli/optimize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <unordered_set>

#include "assembler/battle_settings.h"
#include "cli/warrior_loader.h"

namespace halvorn::cli {

namespace {

// Stands for every product or sum too large for 64 bits, so that a huge search space still
// compares as larger than a budget instead of wrapping round.
constexpr std::int64_t Saturated = std::numeric_limits<std::int64_t>::max();

// Both factors must not be negative. The limit is tested by division before multiplying, since
// signed overflow is undefined; the early return for zero also keeps that division from dividing
// by zero.
std::int64_t MultiplySaturated(std::int64_t ParaA, std::int64_t ParaB) {
  if (ParaA == 0 || ParaB == 0) return 0;
  return ParaA > Saturated / ParaB ? Saturated : ParaA * ParaB;
}

std::int64_t AddSaturated(std::int64_t ParaA, std::int64_t ParaB) {
  return ParaA > Saturated - ParaB ? Saturated : ParaA + ParaB;
}

// The whole text has to be a number: from_chars takes a minus but no plus and no leading blanks,
// and the end check refuses "12x". ParaValue may already hold the 12 by then, so it means nothing
// after a false.
bool ParseWhole(std::string_view ParaText, std::int64_t& ParaValue) {
  if (ParaText.empty()) return false;
  const char* end = ParaText.data() + ParaText.size();
  const auto [ptr, ec] = std::from_chars(ParaText.data(), end, ParaValue);
  return ec == std::errc() && ptr == end;
}

// Values a constant may take: far inside the assembler's 32-bit arithmetic.
constexpr std::int64_t MaxVaryValue = 1000000000;

// Stage sizes: each stage keeps the better half of the one before.
std::vector<std::int64_t> StageSizes(std::int64_t ParaFirst, int ParaStages) {
  std::vector<std::int64_t> sizes;
  for (int k = 0; k < ParaStages; ++k) {
    // Halving rounds up: 10 candidates in 4 stages give 10, 5, 3 and 2. Stages past 61 are set to
    // one candidate because the shift would no longer fit.
    const std::int64_t size = k < 62 ? (ParaFirst + (std::int64_t{1} << k) - 1) >> k : 1;
    sizes.push_back(std::max<std::int64_t>(1, sizes.empty() ? size : std::min(size, sizes.back())));
  }
  return sizes;
}

// These are totals up to and including each stage, not rounds per stage. 100 rounds in 4 stages
// give 12, 25, 50 and 100, so the stages add 12, 13, 25 and 50 new ones.
std::vector<int> StageRounds(int ParaRounds, int ParaStages) {
  std::vector<int> rounds;
  for (int k = 0; k < ParaStages; ++k) rounds.push_back(std::max(1, ParaRounds >> (ParaStages - 1 - k)));
  return rounds;
}

// Counts only the rounds a stage adds, since its candidates keep those already played. 16
// candidates, 3 stages, 100 rounds and 5 opponents cost (16*25 + 8*25 + 4*50) * 5 = 4000 rounds.
std::int64_t StagesCost(std::int64_t ParaFirst, int ParaStages, int ParaOpponents, int ParaRounds) {
  const std::vector<std::int64_t> sizes = StageSizes(ParaFirst, ParaStages);
  const std::vector<int> rounds = StageRounds(ParaRounds, ParaStages);
  std::int64_t cost = 0;
  for (int k = 0; k < ParaStages; ++k) {
    const int added = rounds[static_cast<std::size_t>(k)] - (k == 0 ? 0 : rounds[static_cast<std::size_t>(k - 1)]);
    cost = AddSaturated(cost, MultiplySaturated(MultiplySaturated(sizes[static_cast<std::size_t>(k)], added),
                                                ParaOpponents));
  }
  return cost;
}

}  // namespace

bool ParseVaryRange(const std::string& ParaText, TVaryRange& ParaRange, std::string& ParaError) {
  // The general message is set up front so that each early return below can leave it as it is;
  // only success clears it.
  ParaError = "--vary: expected NAME=LOW..HIGH or NAME=LOW..HIGH:STEP: '" + ParaText + "'";
  const std::size_t equals = ParaText.find('=');
  if (equals == std::string::npos) return false;
  // The name is checked by the parser for predefined values, with a dummy value of 0, so both
  // accept the same names. Its own message is dropped in favour of the one set above.
  PredefinedValue named;
  std::string ignored;
  if (!ParsePredefinedValue(ParaText.substr(0, equals) + "=0", named, ignored)) return false;
  std::string_view rest = std::string_view(ParaText).substr(equals + 1);
  const std::size_t dots = rest.find("..");
  if (dots == std::string_view::npos) return false;
  TVaryRange range;
  range.mName = named.mName;
  std::string_view high = rest.substr(dots + 2);
  const std::size_t colon = high.find(':');
  if (colon != std::string_view::npos) {
    if (!ParseWhole(high.substr(colon + 1), range.mStep)) return false;
    high = high.substr(0, colon);
  }
  if (!ParseWhole(rest.substr(0, dots), range.mLow) || !ParseWhole(high, range.mHigh)) return false;
  if (range.mStep < 1 || range.mLow > range.mHigh || range.mLow < -MaxVaryValue || range.mHigh > MaxVaryValue) {
    ParaError = "--vary " + ParaText + ": needs LOW <= HIGH within " + std::to_string(-MaxVaryValue) + " .. " +
                std::to_string(MaxVaryValue) + " and a STEP of at least 1";
    return false;
  }
  // The caller's range is written only now, so it is unchanged after a failure.
  ParaRange = range;
  ParaError.clear();
  return true;
}

// The number of value combinations. No ranges give 1: the single candidate that changes nothing.
std::int64_t SpaceSize(const std::vector<TVaryRange>& ParaRanges) {
  std::int64_t size = 1;
  for (const TVaryRange& range : ParaRanges) size = MultiplySaturated(size, range.Count());
  return size;
}

// Reads the index as a number whose digits are the ranges, the last one changing fastest. With
// counts 3 and 4, index 7 gives digit 7 % 4 = 3 for the second range and 7 / 4 = 1 for the first;
// lows 0 and 10 with steps 1 and 5 make that 1 and 25. The order of the ranges is therefore part
// of what an index means.
std::vector<std::int64_t> CandidateValues(const std::vector<TVaryRange>& ParaRanges, std::int64_t ParaIndex) {
  std::vector<std::int64_t> values(ParaRanges.size());
  for (std::size_t r = ParaRanges.size(); r-- > 0;) {
    const std::int64_t count = ParaRanges[r].Count();
    values[r] = ParaRanges[r].mLow + (ParaIndex % count) * ParaRanges[r].mStep;
    ParaIndex /= count;
  }
  return values;
}

// Plays everything in one stage if the budget allows it, and otherwise takes the largest stage
// count that passes the tests below. Space 1000, one opponent, 8 rounds and a budget of 80 pay for
// 10 candidates in one stage, 13 in two, 20 in three and 32 in four. Four is chosen: 32, 16, 8 and
// 4 candidates with 1, 2, 4 and 8 rounds in total.
TSearchPlan PlanSearch(std::int64_t ParaSpace, int ParaOpponents, int ParaRounds, std::int64_t ParaBudget) {
  TSearchPlan plan;
  const std::int64_t whole = StagesCost(ParaSpace, 1, ParaOpponents, ParaRounds);
  if (whole <= ParaBudget) {
    plan.mExhaustive = true;
    plan.mStages.push_back({ParaSpace, ParaRounds});
    plan.mCost = whole;
    return plan;
  }
  // More stages start with fewer rounds each and so pay for more candidates; the
  // last stage should still hold two, or the race decides nothing.
  int chosen = 0;
  std::int64_t chosenFirst = 0;
  // The second condition leaves the first stage at least one round, and the limit of 31 keeps the
  // shift within an int.
  for (int stages = 1; stages <= 31 && (ParaRounds >> (stages - 1)) >= 1; ++stages) {
    std::int64_t low = 0, high = ParaSpace;  // the most candidates the budget pays for
    while (low < high) {
      // The middle is rounded up because low may be set to it: with low 3 and high 4, rounding
      // down would give 3 again and never end.
      const std::int64_t middle = low + (high - low + 1) / 2;
      if (StagesCost(middle, stages, ParaOpponents, ParaRounds) <= ParaBudget)
        low = middle;
      else
        high = middle - 1;
    }
    // 2^stages first candidates are what leaves two in the last stage: 8 in three stages become 4
    // and then 2.
    if (stages < 62 && low >= (std::int64_t{1} << stages)) {
      // Once the whole space fits, fewer stages give its candidates more rounds.
      if (chosen > 0 && chosenFirst == ParaSpace) break;
      chosen = stages;
      chosenFirst = low;
    }
  }
  // The budget does not pay even for the smallest race. The plan goes back without stages, and
  // callers have to expect that.
  if (chosen == 0) return plan;
  const std::vector<std::int64_t> sizes = StageSizes(chosenFirst, chosen);
  const std::vector<int> rounds = StageRounds(ParaRounds, chosen);
  for (int k = 0; k < chosen; ++k)
    plan.mStages.push_back({sizes[static_cast<std::size_t>(k)], rounds[static_cast<std::size_t>(k)]});
  plan.mCost = StagesCost(chosenFirst, chosen, ParaOpponents, ParaRounds);
  return plan;
}

std::vector<std::int64_t> DrawCandidates(std::int64_t ParaSpace, std::int64_t ParaCount, bool ParaWhole,
                                         std::uint64_t ParaSeed) {
  std::vector<std::int64_t> drawn;
  if (ParaWhole || ParaCount >= ParaSpace) {
    for (std::int64_t c = 0; c < ParaSpace; ++c) drawn.push_back(c);
    return drawn;
  }
  // mt19937_64's sequence is fixed by the standard: the draw is the same everywhere.
  std::mt19937_64 generator(ParaSeed ^ 0x6f7074696d697365ull);
  // The remainder is taken by hand because std::uniform_int_distribution may give different
  // numbers with another standard library, and then machines sharing a search would draw different
  // candidates.
  const auto below = [&](std::int64_t ParaLimit) {
    return static_cast<std::int64_t>(generator() % static_cast<std::uint64_t>(ParaLimit));
  };
  // For half the space or more, a shuffle of only the first ParaCount places gives distinct
  // candidates without repeated tries, and the full list is at most twice as long as the result.
  if (ParaCount * 2 >= ParaSpace) {
    std::vector<std::int64_t> all(static_cast<std::size_t>(ParaSpace));
    for (std::int64_t c = 0; c < ParaSpace; ++c) all[static_cast<std::size_t>(c)] = c;
    for (std::int64_t k = 0; k < ParaCount; ++k)
      std::swap(all[static_cast<std::size_t>(k)], all[static_cast<std::size_t>(k + below(ParaSpace - k))]);
    all.resize(static_cast<std::size_t>(ParaCount));
    return all;
  }
  // Fewer than half the candidates are wanted here, so a draw hits a new one more often than not,
  // and repeats are simply drawn again without listing the whole space.
  std::unordered_set<std::int64_t> seen;
  while (static_cast<std::int64_t>(drawn.size()) < ParaCount) {
    const std::int64_t c = below(ParaSpace);
    if (seen.insert(c).second) drawn.push_back(c);
  }
  return drawn;
}

// Each opponent weighs the same, however many rounds were played against it. 2 wins and 2 losses
// against a single opponent give a mean of 150 and a mean square of 45000; the sample variance is
// (45000 - 22500) * 4 / 3 = 30000, and the standard error sqrt(30000 / 4), about 86.6.
void ScoreCandidate(TCandidateScore& ParaScore) {
  double sum = 0, variance = 0;
  int opponents = 0;
  for (const TOpponentCount& count : ParaScore.mCounts) {
    const std::int64_t rounds = count.mWins + count.mLosses + count.mTies;
    if (rounds <= 0) continue;
    const double n = static_cast<double>(rounds);
    // A round scores 300 (won), 100 (tied) or 0 for the candidate.
    const double mean = PairingScore(count.mWins, count.mTies, rounds);
    const double square = (90000.0 * static_cast<double>(count.mWins) + 10000.0 * static_cast<double>(count.mTies)) / n;
    // Rounding can push the difference slightly below zero, which the square root later could not
    // take. A single round says nothing about spread and counts as 0.
    const double spread = rounds > 1 ? std::max(0.0, square - mean * mean) * n / (n - 1) : 0;
    sum += mean;
    variance += spread / n;
    ++opponents;
  }
  ParaScore.mScore = opponents > 0 ? sum / opponents : 0;
  ParaScore.mStandardError = opponents > 0 ? std::sqrt(variance) / opponents : 0;
}

TOptimizeState::TOptimizeState(const TOptimizeSetup& ParaSetup, const TSearchPlan& ParaPlan)
    : mSetup(ParaSetup), mPlan(ParaPlan), mStageCandidates(ParaPlan.mStages.size()), mPlayed(ParaPlan.mStages.size()) {
  // Only the first stage is known from the start. It depends on the seed, the ranges and the plan
  // alone, so a search taken up again or split over machines begins with the same list in the same
  // order.
  if (!mPlan.mStages.empty())
    mStageCandidates[0] = DrawCandidates(SpaceSize(mSetup.mRanges), mPlan.mStages[0].mCandidates, mPlan.mExhaustive,
                                         mSetup.mSettings.mSeed);
}

// Relies on mPlayed being sorted, which Add keeps up.
bool TOptimizeState::Has(std::size_t ParaStage, std::int64_t ParaCandidate) const {
  const auto& played = mPlayed[ParaStage];
  return std::binary_search(played.begin(), played.end(), ParaCandidate);
}

bool TOptimizeState::StageStarted(std::size_t ParaStage) const {
  return ParaStage < mPlayed.size() && !mPlayed[ParaStage].empty();
}

// A later stage is worked out on first request and then kept. Until every candidate of the stage
// before has its record, the answer is an empty list.
const std::vector<std::int64_t>& TOptimizeState::StageCandidates(std::size_t ParaStage) {
  std::vector<std::int64_t>& candidates = mStageCandidates[ParaStage];
  if (!candidates.empty() || ParaStage == 0) return candidates;
  const std::vector<std::int64_t>& before = StageCandidates(ParaStage - 1);
  // Comparing sizes is enough: Add admits only candidates of the stage, and each of them once.
  if (before.empty() || mPlayed[ParaStage - 1].size() < before.size()) return candidates;
  std::vector<TCandidateScore> scores = ScoresThrough(ParaStage - 1, before);
  // A variant that does not assemble goes no further.
  std::erase_if(scores, [](const TCandidateScore& s) { return !s.mError.empty(); });
  // Equal scores go to the lower candidate number, so the order in which records arrived cannot
  // change who advances.
  std::stable_sort(scores.begin(), scores.end(), [](const TCandidateScore& x, const TCandidateScore& y) {
    return x.mScore != y.mScore ? x.mScore > y.mScore : x.mCandidate < y.mCandidate;
  });
  const std::size_t kept = std::min(scores.size(), static_cast<std::size_t>(mPlan.mStages[ParaStage].mCandidates));
  for (std::size_t k = 0; k < kept; ++k) candidates.push_back(scores[k].mCandidate);
  return candidates;
}

// Gives the first stage with candidates still to play, or the number of stages when the search is
// over. It is not const because asking may fill in a stage's list.
std::size_t TOptimizeState::CurrentStage() {
  for (std::size_t k = 0; k < mPlan.mStages.size(); ++k) {
    const std::vector<std::int64_t>& candidates = StageCandidates(k);
    if (mPlayed[k].size() < candidates.size()) return k;
    // Every variant raced out for not assembling: nothing is left to play.
    if (candidates.empty()) return mPlan.mStages.size();
  }
  return mPlan.mStages.size();
}

bool TOptimizeState::Add(const TStageRecord& ParaRecord, std::string& ParaError) {
  const auto stage = static_cast<std::size_t>(ParaRecord.mStage);
  if (ParaRecord.mStage < 0 || stage >= mPlan.mStages.size()) {
    ParaError = "a record of stage " + std::to_string(ParaRecord.mStage + 1) + ", which this search does not have";
    return false;
  }
  // Stage totals include the earlier stages, so the total of the stage before is also the number
  // of the first new round, counted from 0.
  const int first = stage == 0 ? 0 : mPlan.mStages[stage - 1].mRounds;
  if (ParaRecord.mFirstRound != first || ParaRecord.mRounds != mPlan.NewRounds(stage) ||
      ParaRecord.mCounts.size() != mSetup.mSetFiles.size()) {
    ParaError = "a record of stage " + std::to_string(stage + 1) + " with other rounds or opponents";
    return false;
  }
  // The same record may come in twice, for instance from overlapping results, and is accepted
  // without being counted again. Two records that differ for one candidate and stage cannot both
  // be right and are refused.
  for (const TStageRecord& known : mRecords)
    if (known.mStage == ParaRecord.mStage && known.mCandidate == ParaRecord.mCandidate) {
      if (known == ParaRecord) return true;
      ParaError = "two different records of candidate " + std::to_string(ParaRecord.mCandidate) + " in stage " +
                  std::to_string(stage + 1);
      return false;
    }
  // The stage's list is empty while the stage before is incomplete, so records have to be added
  // stage by stage.
  const std::vector<std::int64_t>& candidates = StageCandidates(stage);
  if (std::find(candidates.begin(), candidates.end(), ParaRecord.mCandidate) == candidates.end()) {
    ParaError = "a record of candidate " + std::to_string(ParaRecord.mCandidate) + ", which stage " +
                std::to_string(stage + 1) + " does not hold (or the stage before is not complete)";
    return false;
  }
  mRecords.push_back(ParaRecord);
  auto& played = mPlayed[stage];
  // Inserted in its sorted place, because Has searches this list by halving.
  played.insert(std::upper_bound(played.begin(), played.end(), ParaRecord.mCandidate), ParaRecord.mCandidate);
  return true;
}

// Adds up each candidate's records of all stages up to ParaStage, since later rounds extend the
// earlier ones. The scores come back in the order of ParaCandidates; a candidate without records
// keeps zero counts.
std::vector<TCandidateScore> TOptimizeState::ScoresThrough(std::size_t ParaStage,
                                                           const std::vector<std::int64_t>& ParaCandidates) const {
  std::map<std::int64_t, TCandidateScore> byCandidate;
  for (std::int64_t c : ParaCandidates) {
    TCandidateScore& score = byCandidate[c];
    score.mCandidate = c;
    score.mCounts.resize(mSetup.mSetFiles.size());
  }
  for (const TStageRecord& record : mRecords) {
    if (static_cast<std::size_t>(record.mStage) > ParaStage) continue;
    const auto it = byCandidate.find(record.mCandidate);
    if (it == byCandidate.end()) continue;
    TCandidateScore& score = it->second;
    ++score.mStages;
    score.mRounds += record.mRounds;
    if (!record.mError.empty()) score.mError = record.mError;
    for (std::size_t o = 0; o < record.mCounts.size() && o < score.mCounts.size(); ++o) {
      score.mCounts[o].mWins += record.mCounts[o].mWins;
      score.mCounts[o].mLosses += record.mCounts[o].mLosses;
      score.mCounts[o].mTies += record.mCounts[o].mTies;
    }
  }
  std::vector<TCandidateScore> scores;
  for (std::int64_t c : ParaCandidates) {
    TCandidateScore score = byCandidate[c];
    ScoreCandidate(score);
    scores.push_back(std::move(score));
  }
  return scores;
}

std::vector<TCandidateScore> TOptimizeState::Ranking() const {
  std::vector<std::int64_t> candidates;
  for (const TStageRecord& record : mRecords) candidates.push_back(record.mCandidate);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<TCandidateScore> scores =
      ScoresThrough(mPlan.mStages.empty() ? 0 : mPlan.mStages.size() - 1, candidates);
  // Stages reached come before the score: a candidate that dropped out early may show a high score
  // from few rounds and must not pass one that went further. Those that failed to assemble come
  // last.
  std::stable_sort(scores.begin(), scores.end(), [](const TCandidateScore& x, const TCandidateScore& y) {
    if (x.mError.empty() != y.mError.empty()) return x.mError.empty();
    if (x.mStages != y.mStages) return x.mStages > y.mStages;
    if (x.mScore != y.mScore) return x.mScore > y.mScore;
    return x.mCandidate < y.mCandidate;
  });
  return scores;
}

std::string CheckOpponents(const TOptimizeSetup& ParaSetup, const std::vector<TBattleWarrior>& ParaOpponents) {
  TBattlePlan check;
  check.mSettings = DuelSettings(ParaSetup.mSettings);
  // The candidates are checked one by one as they assemble; an opponent stands in for them.
  std::vector<TBattleWarrior> warriors = ParaOpponents;
  if (!warriors.empty()) warriors.push_back(warriors.front());
  return CheckPlan(check, warriors);
}

bool CandidateSource(const TOptimizeSetup& ParaSetup, std::int64_t ParaCandidate, std::string& ParaSource,
                     std::string& ParaError) {
  const std::vector<std::int64_t> values = CandidateValues(ParaSetup.mRanges, ParaCandidate);
  std::vector<PredefinedValue> defined;
  for (std::size_t r = 0; r < values.size(); ++r)
    defined.push_back({ParaSetup.mRanges[r].mName, std::to_string(values[r])});
  return DefineValues(ParaSetup.mSource, defined, ParaSource, ParaError);
}

// Deals out the list in turn, with shards counted from 1: of 10 candidates, shard 2 of 3 gets
// places 1, 4 and 7, counted from 0. The slices are disjoint and together complete only if every
// shard passes the same list in the same order.
std::vector<std::int64_t> ShardCandidates(const std::vector<std::int64_t>& ParaCandidates, int ParaShard,
                                          int ParaShards) {
  std::vector<std::int64_t> slice;
  for (std::size_t c = static_cast<std::size_t>(ParaShard - 1); c < ParaCandidates.size();
       c += static_cast<std::size_t>(ParaShards))
    slice.push_back(ParaCandidates[c]);
  return slice;
}

bool PlayStage(const TOptimizeSetup& ParaSetup, const TSearchPlan& ParaPlan, std::size_t ParaStage,
               const std::vector<std::int64_t>& ParaCandidates, const std::vector<TBattleWarrior>& ParaOpponents,
               int ParaThreads, const TOptimizeControl& ParaControl) {
  const TsimulatorSettings settings = DuelSettings(ParaSetup.mSettings);
  AssemblerSettings assemblerSettings = AssemblerSettingsFor(settings, 2);
  assemblerSettings.mIcws88 = ParaSetup.mIcws88;
  const int opponents = static_cast<int>(ParaOpponents.size());
  const int first = ParaStage == 0 ? 0 : ParaPlan.mStages[ParaStage - 1].mRounds;
  const int rounds = ParaPlan.NewRounds(ParaStage);

  TBattlePlan plan;
  plan.mSettings = settings;
  plan.mSettings.SetMaxRounds(rounds);
  plan.mParallelExecution = ParaSetup.mSettings.mParallel;
  plan.mRotateFirst = ParaSetup.mSettings.mRotateFirst;
  plan.mSeed = ParaSetup.mSettings.mSeed;
  plan.mThreads = ParaThreads;

  // Candidates go in groups big enough to keep every thread busy to the group's end
  // and small enough that a kill loses little: the records are written per group.
  const std::size_t byThreads = static_cast<std::size_t>((8 * ParaThreads + opponents - 1) / std::max(1, opponents));
  const std::size_t group = std::max<std::size_t>({1, byThreads, ParaCandidates.size() / 32});
  for (std::size_t start = 0; start < ParaCandidates.size(); start += group) {
    if (ParaControl.mCancel != nullptr && ParaControl.mCancel->load()) return false;
    const std::size_t end = std::min(ParaCandidates.size(), start + group);
    // The opponents fill the first places, so the number o below is both an opponent's index in
    // this list and its place in the set.
    std::vector<TBattleWarrior> warriors = ParaOpponents;
    std::vector<TStageRecord> records;
    std::vector<TPairingPlan> pairings;
    for (std::size_t c = start; c < end; ++c) {
      TStageRecord record;
      record.mStage = static_cast<int>(ParaStage);
      record.mCandidate = ParaCandidates[c];
      record.mFirstRound = first;
      record.mRounds = rounds;
      record.mCounts.resize(ParaOpponents.size());
      std::string source;
      // A candidate that cannot be built still gets a record, with an error and zero counts but no
      // pairings; without it the stage would never be complete.
      if (!CandidateSource(ParaSetup, record.mCandidate, source, record.mError)) {
        records.push_back(std::move(record));
        continue;
      }
      const AssembleResult assembled = Assemble(source, ParaSetup.mWarriorFile, assemblerSettings);
      if (assembled.HasErrors()) {
        const std::string text = assembled.DiagnosticsText();
        record.mError = text.substr(0, text.find('\n'));
      } else if (static_cast<int>(assembled.mInstructions.size()) > ParaSetup.mSettings.mMaxLength) {
        record.mError = std::to_string(assembled.mInstructions.size()) + " instructions; at most " +
                        std::to_string(ParaSetup.mSettings.mMaxLength) + " are allowed";
      }
      if (!record.mError.empty()) {
        records.push_back(std::move(record));
        continue;
      }
      warriors.push_back(ToBattleWarrior(assembled, ParaSetup.mWarriorFile, ParaSetup.mSettings.mCoreSize));
      const int member = static_cast<int>(warriors.size()) - 1;
      // The opponent's place in the set is the pairing's id, as in a benchmark of one
      // warrior: every candidate meets the same placements.
      for (int o = 0; o < opponents; ++o) pairings.push_back({{member, o}, o, first});
      records.push_back(std::move(record));
    }
    TRunControl control;
    control.mCancel = ParaControl.mCancel;
    control.mProgress = ParaControl.mProgress;
    const TPairingsResult run = RunPairings(plan, warriors, pairings, control);
    if (run.mCancelled) return false;
    // Outcomes come in the order of the pairings. Records with an error added none, so skipping
    // them without moving next keeps both lists in step. The opponent's wins are the candidate's
    // losses.
    std::size_t next = 0;
    for (TStageRecord& record : records) {
      if (!record.mError.empty()) continue;
      for (int o = 0; o < opponents; ++o, ++next) {
        const TPairingOutcome& outcome = run.mOutcomes[next];
        record.mCounts[static_cast<std::size_t>(o)] = {outcome.mMembers[0].mWins, outcome.mMembers[1].mWins,
                                                       outcome.mMembers[0].mTies};
      }
    }
    if (ParaControl.mRecorded) ParaControl.mRecorded(records);
  }
  return true;
}

bool RunSearch(const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState,
               const std::vector<TBattleWarrior>& ParaOpponents, int ParaThreads, const TSearchControl& ParaControl) {
  const TSearchPlan& plan = ParaState.Plan();
  const std::size_t startStage = ParaState.CurrentStage();
  for (std::size_t stage = startStage; stage < plan.mStages.size(); stage = ParaState.CurrentStage()) {
    // A shard plays its part of one stage; the merge decides the next.
    if (ParaControl.mShards > 1 && stage != startStage) break;
    std::vector<std::int64_t> candidates;
    // The slice is taken from the full list and the played ones are dropped afterwards. The other
    // way round, records already present would shift the places and shards would overlap.
    for (std::int64_t c : ShardCandidates(ParaState.StageCandidates(stage), ParaControl.mShard, ParaControl.mShards))
      if (!ParaState.Has(stage, c)) candidates.push_back(c);
    // A shard that has played its part ends here although the stage is still open; otherwise the
    // loop would come back to the same stage forever.
    if (candidates.empty()) break;
    if (ParaControl.mStage) ParaControl.mStage(stage);
    bool stopped = false;
    TOptimizeControl control;
    control.mCancel = ParaControl.mCancel;
    control.mProgress = ParaControl.mProgress;
    control.mRecorded = [&](const std::vector<TStageRecord>& ParaRecords) {
      std::string ignored;  // the stage's own records always fit
      // The state takes the records first, so a caller told about them already finds them counted
      // there.
      for (const TStageRecord& record : ParaRecords) ParaState.Add(record, ignored);
      if (ParaControl.mRecorded && !ParaControl.mRecorded(ParaRecords)) stopped = true;
      if (ParaControl.mStage) ParaControl.mStage(stage);
    };
    if (!PlayStage(ParaSetup, plan, stage, candidates, ParaOpponents, ParaThreads, control) || stopped) return false;
  }
  // True means that nothing is left for this call to play. With several shards the search itself
  // may still be unfinished.
  return true;
}

}  // namespace halvorn::cli
