/*
 * Plays battles on several threads and adds up their outcomes. RunPairings cuts each pairing's
 * rounds into jobs, threads draw jobs from a shared counter, and RunJob plays one job in a battle
 * and arena of its own, with hooks that place the warriors and collect the scores. A random
 * placement depends only on the seed, the pairing and the round, and stretches are added in round
 * order, so the split does not alter placements. CheckPlan has to pass first, since the hooks
 * index the plan's lists unchecked.
 */
#include "cli/battle_runner.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/battle_loop.h"
#include "engine/executor.h"
#include "cli/options.h"
#include "engine/simulator_warrior.h"

namespace halvorn::cli {

namespace {

// A stretch of rounds of one pairing, run on one thread.
struct TJob {
  int mPairing = 0;                  // index in the list of pairings
  int mPairingId = 0;                // what the placements are drawn from
  std::vector<int> mMembers;  // warrior indices of the battle, in battle order
  int mFirstRound = 0;        // 0-based index of the pairing's round
  int mRoundCount = 0;
};

// What one job brings back. mMembers and mLost are indexed by place in the battle, while the
// survivors and deaths recorded per round name warriors by their index in the caller's list.
struct TJobResult {
  std::vector<TWarriorResult> mMembers;
  std::int64_t mRounds = 0;
  std::vector<std::vector<int>> mRoundSurvivors;
  std::int64_t mExecutedSteps = 0;
  std::vector<TLossCauses> mLost;  // by member
  std::vector<TRoundDeaths> mRoundDeaths;
};

// Mixes 64 bits so that inputs one apart, as neighbouring rounds are, give results that look
// unrelated. The arithmetic is meant to wrap modulo 2^64, which unsigned types guarantee.
std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Each round's placement comes from the seed, the pairing and the round alone.
std::uint32_t RoundSeed(std::uint64_t ParaSeed, int ParaPairing, int ParaRound) {
  // The pairing enters the upper 32 bits before the first mix and the round is added before the
  // second, so swapping the two numbers does not give the same input. Folding the halves together
  // lets all 64 bits reach the 32-bit seed.
  const std::uint64_t mixed =
      SplitMix64(SplitMix64(ParaSeed ^ (static_cast<std::uint64_t>(ParaPairing) << 32)) +
                 static_cast<std::uint64_t>(ParaRound));
  return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

// What the battle loop asks and tells during one job: whether to stop, where warriors start, who
// moves first, and that a round has ended. It keeps only references and a pointer, so the plan,
// job, arena and result must outlive it.
class TRunnerHooks : public TBareBattleHooks {
 public:
  // The runner reports the rounds' outcomes and counts, never a core or queue a round
  // leaves.
  static constexpr bool EndsSettledTies = true;

  TRunnerHooks(const TBattlePlan& ParaPlan, const TJob& ParaJob, TBattleArena& ParaArena,
               TJobResult& ParaResult)
      : mPlan(ParaPlan), mJob(ParaJob), mArena(ParaArena), mResult(ParaResult) {}

  // Read before every round: a cancelled battle ends at the next round.
  bool Stopped() const { return mCancel != nullptr && mCancel->load(std::memory_order_relaxed); }
  void SetCancel(const std::atomic<bool>* ParaCancel) { mCancel = ParaCancel; }

  bool ParallelExecution() const { return mPlan.mParallelExecution; }

  // Takes the start from the first source the plan offers: positions for every warrior and round,
  // then one position a round for the second warrior, then a fixed position, and last a random
  // one. Only the random branch can pass on a failure.
  bool PlaceWarrior(int ParaRound, int ParaIndex, std::int32_t& ParaPosition) {
    const int round = GlobalRound(ParaRound);
    const int coreSize = mPlan.mSettings.CoreSize();
    if (!mPlan.mRoundPositions.empty()) {
      const std::size_t warriors = mJob.mMembers.size();
      // Stored round by round, one entry per warrior: with 2 warriors, round 3, warrior 1 is entry
      // 3 * 2 + 1 = 7.
      ParaPosition = mPlan.mRoundPositions[static_cast<std::size_t>(round) * warriors + static_cast<std::size_t>(ParaIndex)];
      return true;
    }
    if (!mPlan.mPositions.empty()) {
      ParaPosition = ParaIndex == 0 ? 0 : WarpAround(mPlan.mPositions[static_cast<std::size_t>(round)], coreSize);
      return true;
    }
    if (mPlan.mFixedPosition) {
      ParaPosition = ParaIndex == 0 ? 0
                                    : FixedPosition(*mPlan.mFixedPosition, round, coreSize,
                                                    mPlan.mSettings.MinDistance());
      return true;
    }
    TRandomWarriorPositionGenerator& generator = mArena.mRandomWarriorPositionGenerator;
    // The generator is seeded anew at warrior 0 of each round and the others draw on from there,
    // so warrior 0 must be placed first. Without the reseeding a round's placement would depend on
    // the rounds played before it in the same arena.
    if (ParaIndex == 0) {
      generator.Seed(RoundSeed(mPlan.mSeed, mJob.mPairingId, round));
      generator.Initialize();
    }
    return generator.RandomWarriorPosition(ParaPosition);
  }

  // A listed first mover wins over rotation. With rotation the round's index itself is returned,
  // growing past the number of warriors; it is not reduced here.
  int FirstMover(int ParaRound) const {
    if (!mPlan.mFirstMovers.empty()) return mPlan.mFirstMovers[static_cast<std::size_t>(GlobalRound(ParaRound))];
    return mPlan.mRotateFirst ? GlobalRound(ParaRound) : 0;
  }

  // The loop's counts are 32-bit; they are moved into the 64-bit totals every round
  // so that no number of rounds can overflow them.
  void RoundEnded(int) {
    std::vector<int> survivors;
    for (int l = 0; l < mArena.mWarriorCount; ++l) {
      TSimulatorWarrior& warrior = *mArena.mWarrior[static_cast<std::size_t>(l)];
      if (mPlan.mRecordRounds && warrior.IsAlive()) survivors.push_back(mJob.mMembers[static_cast<std::size_t>(l)]);
      TWarriorResult& sum = mResult.mMembers[static_cast<std::size_t>(l)];
      sum.mScore += warrior.Score();
      sum.mWins += warrior.Wins();
      sum.mTies += warrior.Ties();
      sum.mLosses += warrior.Losses();
      warrior.ClearScores();
    }
    // RunPairings compares this count with the job's length to tell a finished job from one that
    // was stopped.
    ++mResult.mRounds;
    if (mPlan.mRecordRounds) mResult.mRoundSurvivors.push_back(std::move(survivors));
  }

 protected:
  // The loop counts rounds from 1 and afresh in each job, while the plan's lists and the seeds use
  // the pairing's round from 0. In a job starting at round 143, loop round 1 is 143 and loop round
  // 2 is 144.
  int GlobalRound(int ParaRound) const { return mJob.mFirstRound + ParaRound - 1; }

  const TBattlePlan& mPlan;
  const TJob& mJob;
  TBattleArena& mArena;
  TJobResult& mResult;
  const std::atomic<bool>* mCancel = nullptr;
};

// The runner's hooks that also take each round's deaths from the cells' writers
// (run at full speed through them by TCellWriterHooks, which fill Deaths).
class TExplainingRunnerHooks : public TRunnerHooks {
 public:
  TExplainingRunnerHooks(const TBattlePlan& ParaPlan, const TJob& ParaJob, TBattleArena& ParaArena,
                         TJobResult& ParaResult, const std::vector<TDeathReport>& ParaDeaths)
      : TRunnerHooks(ParaPlan, ParaJob, ParaArena, ParaResult), mDeaths(ParaDeaths) {}

  void RoundEnded(int ParaRound) {
    TRunnerHooks::RoundEnded(ParaRound);
    const auto member = [&](int ParaIndex) { return mJob.mMembers[static_cast<std::size_t>(ParaIndex)]; };
    TRoundDeaths round;
    for (TDeathReport death : mDeaths) {
      // Counted before the numbers are changed: mLost goes by place in the battle, and Count
      // compares the writer with the victim, so both must still be in the same numbering.
      mResult.mLost[static_cast<std::size_t>(death.mWarrior)].Count(death);
      if (!mPlan.mRecordRounds) continue;
      // From here on the death names warriors by the caller's index. With members {2, 5}, a death
      // at place 1 on a cell written by place 0 is stored as warrior 5 and writer 2.
      death.mWarrior = member(death.mWarrior);
      if (death.mWriter.mOrigin != co_empty) death.mWriter.mWarrior = static_cast<std::uint8_t>(member(death.mWriter.mWarrior));
      round.mDeaths.push_back(death);
    }
    if (!mPlan.mRecordRounds) return;
    // Two or more alive at the end means the round left no sole survivor. A battle of one warrior
    // never sets this.
    round.mOutOfCycles = mArena.mWarriorsAlive.load(std::memory_order_relaxed) >= 2;
    mResult.mRoundDeaths.push_back(std::move(round));
  }

 private:
  const std::vector<TDeathReport>& mDeaths;
};

// A job's battle with its deaths kept in a writers' record of kind TRecord.
template <class TRecord>
void RunExplainingJob(const TBattlePlan& ParaPlan, const TJob& ParaJob, const TsimulatorSettings& ParaSettings,
                      TSimulatorBattle& ParaBattle, TBattleArena& ParaArena, TJobResult& ParaResult,
                      const std::atomic<bool>* ParaCancel) {
  // Built before the hooks, which hold on to it and to its list of deaths, and so destroyed after
  // them.
  TRecord record(ParaSettings.CoreSize());
  TCellWriterHooks<TExplainingRunnerHooks, TRecord> hooks(record, ParaPlan, ParaJob, ParaArena, ParaResult,
                                                          record.Deaths());
  hooks.SetCancel(ParaCancel);
  TBattleLoop<TCellWriterHooks<TExplainingRunnerHooks, TRecord>> loop(hooks, ParaArena, ParaSettings, ParaBattle);
  loop.Run();
}

// A job's battle: its members, in order, as one multi battle of its rounds (the battle
// loop then plays a pairing's rounds whatever the settings' battle type).
TsimulatorSettings JobBattle(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                             const std::vector<int>& ParaMembers, int ParaRounds, TSimulatorBattle& ParaBattle) {
  TsimulatorSettings settings = ParaPlan.mSettings;
  settings.SetBattleType(sbt_multi);
  settings.SetMaxRounds(ParaRounds);
  for (int member : ParaMembers) {
    const TBattleWarrior& source = ParaWarriors[static_cast<std::size_t>(member)];
    TSimulatorWarrior& warrior = ParaBattle.AddWarrior(settings);
    warrior.Instruction() = source.mCode;
    warrior.SetInstructionStart(source.mInstructionStart);
    warrior.SetName(source.mName);
  }
  return settings;
}

// Everything written to here is local to the call: battle, arena and result. The plan and the
// warriors are only read, which lets several threads run jobs at once without a lock.
TJobResult RunJob(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                  const TJob& ParaJob, const std::atomic<bool>* ParaCancel) {
  TSimulatorBattle battle;
  const TsimulatorSettings settings = JobBattle(ParaPlan, ParaWarriors, ParaJob.mMembers, ParaJob.mRoundCount, battle);
  TJobResult result;
  result.mMembers.resize(ParaJob.mMembers.size());
  if (ParaPlan.mRecordRounds) result.mRoundSurvivors.reserve(static_cast<std::size_t>(ParaJob.mRoundCount));
  auto arena = std::make_unique<TBattleArena>();
  if (ParaPlan.mExplain) {
    result.mLost.resize(ParaJob.mMembers.size());
    // Counting the losses by cause needs only which warrior last wrote each cell: the
    // lean record, a byte a cell, costs a fraction of the full one's time.
    if (ParaPlan.mRecordRounds || ParaJob.mMembers.size() > static_cast<std::size_t>(LastWriterWarriors))
      RunExplainingJob<TCellWriterRecord>(ParaPlan, ParaJob, settings, battle, *arena, result, ParaCancel);
    else
      RunExplainingJob<TLastWriterRecord>(ParaPlan, ParaJob, settings, battle, *arena, result, ParaCancel);
  } else {
    TRunnerHooks hooks(ParaPlan, ParaJob, *arena, result);
    hooks.SetCancel(ParaCancel);
    TBattleLoop<TRunnerHooks> loop(hooks, *arena, settings, battle);
    loop.Run();
  }
  result.mExecutedSteps = arena->mExecutedSteps.load(std::memory_order_relaxed);
  return result;
}

// A duel pairs each warrior with every later one: 4 warriors give 0-1, 0-2, 0-3, 1-2, 1-3, 2-3.
// Other battle types make a single pairing of everyone. A duel with fewer than two warriors gives
// an empty list.
std::vector<std::vector<int>> Pairings(const TBattlePlan& ParaPlan, int ParaCount) {
  std::vector<std::vector<int>> pairings;
  if (ParaPlan.mSettings.BattleType() == sbt_duel) {
    for (int i = 0; i < ParaCount; ++i)
      for (int j = i + 1; j < ParaCount; ++j) pairings.push_back({i, j});
  } else {
    std::vector<int> all(static_cast<std::size_t>(ParaCount));
    for (int i = 0; i < ParaCount; ++i) all[static_cast<std::size_t>(i)] = i;
    pairings.push_back(std::move(all));
  }
  return pairings;
}

// A pairing's outcome so far: its members and, with mExplain, their losses, empty.
TPairingOutcome EmptyOutcome(const TBattlePlan& ParaPlan, std::size_t ParaMembers) {
  TPairingOutcome outcome;
  outcome.mMembers.resize(ParaMembers);
  if (ParaPlan.mExplain) outcome.mLost.resize(ParaMembers);
  return outcome;
}

// Adds a finished stretch of a pairing's rounds; the stretches are added in round order.
void AddJobResult(TPairingOutcome& ParaOutcome, const TJobResult& ParaResult) {
  for (std::size_t m = 0; m < ParaResult.mMembers.size(); ++m) {
    TWarriorResult& sum = ParaOutcome.mMembers[m];
    sum.mScore += ParaResult.mMembers[m].mScore;
    sum.mWins += ParaResult.mMembers[m].mWins;
    sum.mTies += ParaResult.mMembers[m].mTies;
    sum.mLosses += ParaResult.mMembers[m].mLosses;
  }
  ParaOutcome.mRoundSurvivors.insert(ParaOutcome.mRoundSurvivors.end(), ParaResult.mRoundSurvivors.begin(),
                                     ParaResult.mRoundSurvivors.end());
  for (std::size_t m = 0; m < ParaResult.mLost.size(); ++m) ParaOutcome.mLost[m].Add(ParaResult.mLost[m]);
  ParaOutcome.mRoundDeaths.insert(ParaOutcome.mRoundDeaths.end(), ParaResult.mRoundDeaths.begin(),
                                  ParaResult.mRoundDeaths.end());
  ParaOutcome.mExecutedSteps += ParaResult.mExecutedSteps;
  ParaOutcome.mRounds += ParaResult.mRounds;
}

}  // namespace

// Puts each death under exactly one cause. Division by zero is tested first, whoever wrote the
// cell, and the writer's number matters only for a written cell. Warrior 1 dying on a cell written
// by warrior 0 adds to mOpponentWritten.
void TLossCauses::Count(const TDeathReport& ParaDeath) {
  if (ParaDeath.mCause == dc_division_by_zero) ++mDivisionByZero;
  else if (ParaDeath.mWriter.mOrigin != co_written) ++mUnwritten;
  else if (ParaDeath.mWriter.mWarrior == ParaDeath.mWarrior) ++mSelfWritten;
  else ++mOpponentWritten;
}

// Relies on the order of the modifiers: any that comes after mod_i makes the answer false.
// RunPairings asks this of every member, since warriors share a core and one can copy and run
// another's instructions.
bool CannotUsePSpace(const TinstructionArray& ParaCode) {
  return std::none_of(ParaCode.begin(), ParaCode.end(), [](const Tinstruction& cell) {
    return cell.InstructionCode() == op_ldp || cell.InstructionCode() == op_stp ||
           cell.Modifier() > mod_i;
  });
}

// Returns an empty text when no objection is found, otherwise the first one. The battle built here
// is never played; it is there for CheckBattle to look at. Lists longer than needed are accepted.
std::string CheckPlan(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors) {
  TSimulatorBattle battle;
  for (const TBattleWarrior& source : ParaWarriors) {
    TSimulatorWarrior& warrior = battle.AddWarrior(ParaPlan.mSettings);
    warrior.Instruction() = source.mCode;
    warrior.SetName(source.mName);
  }
  std::string message = CheckBattle(ParaPlan.mSettings, battle);
  if (!message.empty()) return message;
  if (ParaPlan.mSettings.BattleType() == sbt_duel && ParaWarriors.size() < 2)
    return "A duel battle needs at least two warriors.";
  if (ParaPlan.mFixedPosition && ParaWarriors.size() != 2) return "Fixed positions need exactly two warriors.";
  const auto rounds = static_cast<std::size_t>(ParaPlan.mSettings.MaxRounds());
  // Every warrior needs an entry in every round: 100 rounds of 3 warriors take 300. The index has
  // no part for the pairing, so the list cannot tell a duel battle's pairings apart.
  if (!ParaPlan.mRoundPositions.empty() &&
      (ParaPlan.mSettings.BattleType() == sbt_duel || ParaPlan.mRoundPositions.size() < rounds * ParaWarriors.size()))
    return "Placements are not given for every round of one battle.";
  if (!ParaPlan.mFirstMovers.empty() && ParaPlan.mFirstMovers.size() < rounds)
    return "First movers are not given for every round.";
  if (ParaPlan.mExplain && ParaPlan.mParallelExecution)
    return "Who killed whom is kept only for battles without parallel execution.";
  if (!ParaPlan.mPositions.empty()) {
    if (ParaWarriors.size() != 2) return "Fixed positions need exactly two warriors.";
    if (static_cast<int>(ParaPlan.mPositions.size()) < ParaPlan.mSettings.MaxRounds())
      return "Fixed positions are given for " + std::to_string(ParaPlan.mPositions.size()) +
             " rounds, but the battle has " + std::to_string(ParaPlan.mSettings.MaxRounds()) + ".";
  }
  return {};
}

// Returns the outcomes in the order of ParaPairings once all threads are done; the calling thread
// works too. mPairingDone and mProgress may be called from any of these threads, but one call at a
// time.
TPairingsResult RunPairings(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                            const std::vector<TPairingPlan>& ParaPairings, const TRunControl& ParaControl) {
  const int rounds = ParaPlan.mSettings.MaxRounds();
  const int threads = std::max(1, ParaPlan.mThreads);
  const std::int64_t pairingCount = static_cast<std::int64_t>(ParaPairings.size());

  // Rounds of warriors that keep nothing between rounds are spread in chunks small
  // enough that rounds of very different lengths still even out over the threads
  // (about 16 jobs per thread in all); a pairing that may use P-space runs its rounds
  // in order on one thread.
  const std::int64_t wanted = static_cast<std::int64_t>(threads) * 16;
  // Both divisions round up: 4 threads want 64 jobs, so 10 pairings get 7 chunks each, and 1000
  // rounds make chunks of 143, the last holding 142. With at least as many pairings as wanted
  // jobs, one chunk holds all of a pairing's rounds.
  const std::int64_t chunksPerPairing = pairingCount > 0 ? std::max<std::int64_t>(1, (wanted + pairingCount - 1) / pairingCount) : 1;
  const int chunk = static_cast<int>(std::max<std::int64_t>(1, (rounds + chunksPerPairing - 1) / chunksPerPairing));
  std::vector<TJob> jobs;
  std::vector<int> jobsLeft(ParaPairings.size(), 0);
  std::vector<std::size_t> firstJob(ParaPairings.size() + 1, 0);  // a pairing's jobs are jobs[first, next first)
  for (std::size_t p = 0; p < ParaPairings.size(); ++p) {
    firstJob[p] = jobs.size();
    const auto& members = ParaPairings[p].mMembers;
    const bool independent = std::all_of(members.begin(), members.end(), [&](int member) {
      return CannotUsePSpace(ParaWarriors[static_cast<std::size_t>(member)].mCode);
    });
    const int size = independent ? chunk : std::max(rounds, 1);
    for (int first = 0; first < rounds; first += size) {
      jobs.push_back({static_cast<int>(p), ParaPairings[p].mId, members, ParaPairings[p].mFirstRound + first,
                      std::min(size, rounds - first)});
      ++jobsLeft[p];
    }
  }
  firstJob[ParaPairings.size()] = jobs.size();

  // Whole pairings start first, so that no long job is left for the end while the
  // other threads idle; the results keep the jobs' own order.
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) order[j] = j;
  std::stable_partition(order.begin(), order.end(),
                        [&](std::size_t j) { return jobs[j].mRoundCount == rounds && rounds > 1; });
  // One slot a job, never resized while threads run, so each thread can store its own result
  // without the lock.
  std::vector<TJobResult> results(jobs.size());
  std::vector<char> complete(jobs.size(), 0);
  std::atomic<std::size_t> next{0};
  std::mutex progressMutex;
  TRunProgress progress;
  progress.mPairings = static_cast<int>(pairingCount);
  progress.mRounds = pairingCount * rounds;
  const auto cancelled = [&] {
    return ParaControl.mCancel != nullptr && ParaControl.mCancel->load(std::memory_order_relaxed);
  };
  const auto work = [&] {
    // Each fetch_add hands out a number once, so no job is played twice. After a cancel a thread
    // drops the job it just drew.
    for (std::size_t k = next.fetch_add(1); k < order.size() && !cancelled(); k = next.fetch_add(1)) {
      const TJob& job = jobs[order[k]];
      results[order[k]] = RunJob(ParaPlan, ParaWarriors, job, ParaControl.mCancel);
      if (results[order[k]].mRounds != job.mRoundCount) continue;  // stopped by a cancel
      // Guards jobsLeft and progress. It is held through the callbacks, so a slow callback holds
      // up every other thread that finishes a job.
      std::lock_guard<std::mutex> lock(progressMutex);
      complete[order[k]] = 1;
      progress.mRoundsDone += job.mRoundCount;
      const auto pairing = static_cast<std::size_t>(job.mPairing);
      if (--jobsLeft[pairing] == 0) {
        ++progress.mPairingsDone;
        // Every stretch of the pairing was stored before its thread took this lock.
        if (ParaControl.mPairingDone) {
          TPairingOutcome outcome = EmptyOutcome(ParaPlan, ParaPairings[pairing].mMembers.size());
          outcome.mDone = true;
          for (std::size_t j = firstJob[pairing]; j < firstJob[pairing + 1]; ++j) AddJobResult(outcome, results[j]);
          // Passes the position in ParaPairings, not the pairing's mId. Pairings arrive as they
          // finish, which need not be their order in the list.
          ParaControl.mPairingDone(job.mPairing, outcome);
        }
      }
      if (ParaControl.mProgress) ParaControl.mProgress(progress);
    }
  };
  std::vector<std::thread> pool;
  // The calling thread is one of the workers, hence the minus one. With no jobs this is -1 and no
  // thread is started.
  const int helpers = std::min<int>(threads, static_cast<int>(jobs.size())) - 1;
  // A thread that cannot start (a job's memory or thread limit) is done without: the
  // threads that did start, and this one, share its work.
  for (int t = 0; t < helpers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  // After the joins no other thread touches results or jobsLeft, so they are read below without
  // the lock.
  for (std::thread& thread : pool) thread.join();

  TPairingsResult total;
  total.mOutcomes.resize(ParaPairings.size());
  for (std::size_t p = 0; p < ParaPairings.size(); ++p) {
    TPairingOutcome& outcome = total.mOutcomes[p];
    outcome = EmptyOutcome(ParaPlan, ParaPairings[p].mMembers.size());
    outcome.mDone = jobsLeft[p] == 0;
    // An unfinished pairing stays empty even when some of its stretches were completed, so no
    // outcome rests on part of the rounds.
    if (!outcome.mDone) continue;
    for (std::size_t j = firstJob[p]; j < firstJob[p + 1]; ++j) AddJobResult(outcome, results[j]);
  }
  // Goes by what was finished, not by the flag: a cancel that arrives after the last pairing is
  // done changes nothing.
  total.mCancelled = progress.mPairingsDone < progress.mPairings;
  return total;
}

// Plays rounds 1 to ParaLastRound of the first pairing under the observer and returns the core as
// the last one leaves it. Pairing id 0 and first round 0 match the first pairing of RunBattles, so
// random placements are the same in both. The scores are collected for the hooks' sake and
// dropped.
TinstructionArray RunWatchedBattle(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                                   int ParaLastRound, TStepObserver& ParaObserver) {
  const auto pairings = Pairings(ParaPlan, static_cast<int>(ParaWarriors.size()));
  if (pairings.empty() || ParaLastRound < 1) return {};
  const TJob job{0, 0, pairings.front(), 0, ParaLastRound};
  TSimulatorBattle battle;
  const TsimulatorSettings settings = JobBattle(ParaPlan, ParaWarriors, job.mMembers, ParaLastRound, battle);
  TJobResult result;
  result.mMembers.resize(job.mMembers.size());
  auto arena = std::make_unique<TBattleArena>();
  TStepWatchHooks<TRunnerHooks> hooks(ParaObserver, *arena, ParaPlan, job, *arena, result);
  TBattleLoop<TStepWatchHooks<TRunnerHooks>> loop(hooks, *arena, settings, battle);
  loop.Run();
  return arena->mCore;
}

TBattleResult RunBattles(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors) {
  std::vector<TPairingPlan> pairings;
  for (auto& members : Pairings(ParaPlan, static_cast<int>(ParaWarriors.size())))
    pairings.push_back({std::move(members), static_cast<int>(pairings.size())});
  const TPairingsResult run = RunPairings(ParaPlan, ParaWarriors, pairings, {});

  TBattleResult total;
  total.mWarriors.resize(ParaWarriors.size());
  if (ParaPlan.mExplain) total.mLost.resize(ParaWarriors.size());
  for (std::size_t p = 0; p < pairings.size(); ++p) {
    const TPairingOutcome& outcome = run.mOutcomes[p];
    const auto& members = pairings[p].mMembers;
    for (std::size_t m = 0; m < members.size(); ++m) {
      TWarriorResult& sum = total.mWarriors[static_cast<std::size_t>(members[m])];
      sum.mScore += outcome.mMembers[m].mScore;
      sum.mWins += outcome.mMembers[m].mWins;
      sum.mTies += outcome.mMembers[m].mTies;
      sum.mLosses += outcome.mMembers[m].mLosses;
    }
    for (std::size_t m = 0; m < outcome.mLost.size(); ++m)
      total.mLost[static_cast<std::size_t>(members[m])].Add(outcome.mLost[m]);
    // The tie count is taken from the first member alone, as a round tied between two is tied for
    // both.
    if (ParaPlan.mSettings.BattleType() == sbt_duel)
      total.mPairings.push_back({members[0], members[1], outcome.mMembers[0].mWins, outcome.mMembers[1].mWins,
                                 outcome.mMembers[0].mTies,
                                 outcome.mLost.empty() ? TLossCauses{} : outcome.mLost[0],
                                 outcome.mLost.empty() ? TLossCauses{} : outcome.mLost[1]});
    // Recorded rounds follow one another pairing by pairing: with 100 rounds each and counting
    // from 0, round 5 of the second pairing is at 105.
    total.mRoundDeaths.insert(total.mRoundDeaths.end(), outcome.mRoundDeaths.begin(), outcome.mRoundDeaths.end());
    total.mRoundSurvivors.insert(total.mRoundSurvivors.end(), outcome.mRoundSurvivors.begin(),
                                 outcome.mRoundSurvivors.end());
    total.mExecutedSteps += outcome.mExecutedSteps;
    total.mRounds += outcome.mRounds;
  }
  return total;
}

}  // namespace halvorn::cli
