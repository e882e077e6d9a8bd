/*
 * Plays a battle again from a copy of its roster and placement draws, to look closely at one round
 * of one pairing. Both entry points set up their own battle and arena, then let a battle loop call
 * back into hooks that count pairings and rounds. To report deaths, the hooks send the wanted
 * round's cycles through a writer record, read the result when the round ends and stop the loop.
 * To report steps, a filter stands before the caller's observer and cuts the battle off after the
 * last wanted step.
 */
#include "engine/round_replay.h"

#include <memory>

#include "engine/battle_loop.h"

namespace halvorn {

namespace {

// The rounds before the one asked about run as the runner runs them, without the
// writers; that one runs through them, and the battle stops at its end.
class TRoundReplayHooks : public TBareBattleHooks {
 public:
  static constexpr bool BareCycles = false;

  TRoundReplayHooks(TCellWriterRecord& ParaRecord, TBattleArena& ParaArena, int ParaPairing, int ParaRound,
                    TRoundReplay& ParaOut)
      : mRecord(ParaRecord), mArena(ParaArena), mPairing(ParaPairing), mRound(ParaRound), mOut(ParaOut) {}

  // Turns true only in RoundEnded of the wanted round, so the result handed in must start with
  // mReplayed false.
  bool Stopped() const { return mOut.mReplayed; }
  bool ParallelExecution() const { return false; }
  bool FullSpeed() const { return true; }
  bool LockWanted() const { return false; }

  void RoundStarting(int ParaRound) {
    // Rounds count from 1 in every pairing of a duel battle.
    if (ParaRound == 1) ++mPairingsSeen;
    // Worked out anew in every round. For pairing 2, round 3, the second round numbered 1 raises
    // mPairingsSeen to 2, and the round numbered 3 after it is kept.
    mKeep = mPairingsSeen == mPairing && ParaRound == mRound;
    // Told of every round, kept or not, because loading marks and a multi battle's steps reach the
    // record in all of them.
    mRecord.RoundStarting();
  }
  void RoundEnded(int) {
    if (!mKeep) return;
    mOut.mDeaths = mRecord.Deaths();
    mOut.mOutOfCycles = mArena.mWarriorsAlive.load(std::memory_order_relaxed) >= 2;
    mOut.mReplayed = true;
  }
  void MarkLoaded(int ParaCell, int ParaOwner) { mRecord.MarkLoaded(ParaCell, ParaOwner); }
  void SetCurrentWarrior(int, TSimulatorWarrior&) {}
  void CycleStarting(int ParaCycle) { mRecord.CycleStarting(ParaCycle); }
  void FullSpeedStarting() { mRecord.FullSpeedStarting(); }
  void FullSpeedCycleStarting() { mRecord.FullSpeedCycleStarting(); }
  void FullSpeedMover(int ParaIndex, bool ParaSteps) { mRecord.FullSpeedMover(ParaIndex, ParaSteps); }
  void FullSpeedSync() {}
  // A multi battle's steps keep the writers in every round: they are the rarer case.
  void FullSpeedStep(const executor_detail::TOperationContext& ParaContext, TProcessQueueCursor& ParaQueue) {
    mRecord.FullSpeedStep(ParaContext, ParaQueue);
  }
  TDuelCyclesEnd FullSpeedDuelCycles(const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                     const executor_detail::TOperationContext (&ParaContexts)[2], bool ParaOtherWords,
                                     std::uint32_t ParaFirstCycle, std::uint32_t ParaLastCycle) {
    // Only the kept round of a duel pays for tracking writers; the others take the plain run,
    // which needs no owners.
    if (mKeep)
      return mRecord.FullSpeedDuelCycles(ParaOwners, ParaRings, ParaContexts, ParaOtherWords, ParaFirstCycle,
                                         ParaLastCycle);
    return RunDuelCycles(ParaRings, ParaContexts[0].mCore, ParaContexts[0].mCoreSize, ParaContexts, ParaOtherWords,
                         ParaFirstCycle, ParaLastCycle);
  }

 private:
  TCellWriterRecord& mRecord;
  TBattleArena& mArena;
  int mPairing;
  int mRound;
  TRoundReplay& mOut;
  int mPairingsSeen = 0;
  bool mKeep = false;
};

// Passes the steps of one round of one pairing up to a given step on to the
// observer, and ends the battle there.
class TRoundStepsObserver : public TStepObserver {
 public:
  TRoundStepsObserver(TStepObserver& ParaInner, int ParaPairing, int ParaRound, int ParaLastCycle,
                      int ParaLastWarrior)
      : mInner(ParaInner), mPairing(ParaPairing), mRound(ParaRound), mLastCycle(ParaLastCycle),
        mLastWarrior(ParaLastWarrior) {}

  bool Found() const { return mFound; }

  // The count of pairings relies on being asked about every round, including each round 1. The
  // inner observer comes last in the condition, so it is asked about the wanted round only.
  bool WatchesRound(int ParaRound) override {
    if (ParaRound == 1) ++mPairingsSeen;
    mWatching = mPairingsSeen == mPairing && ParaRound == mRound && mInner.WatchesRound(ParaRound);
    // Stays true once set. It also stays false if the inner observer declines the wanted round.
    mFound = mFound || mWatching;
    return mWatching;
  }
  void RoundStarting(int ParaRound, const Tinstruction* ParaCore, int ParaCoreSize) override {
    mInner.RoundStarting(ParaRound, ParaCore, ParaCoreSize);
  }
  bool Step(const TStepRecord& ParaRecord) override {
    // With last cycle 10 and last warrior 1, step (10, 1) is still passed on, while (10, 2) and
    // (11, 0) return false without reaching the inner observer.
    if (ParaRecord.mCycle > mLastCycle || (ParaRecord.mCycle == mLastCycle && ParaRecord.mWarrior > mLastWarrior))
      return false;
    return mInner.Step(ParaRecord);
  }
  bool RoundEnded(int ParaRound, int ParaAlive) override {
    // The inner observer's answer is dropped: the battle ends here even if the round was over
    // before the last wanted step.
    mInner.RoundEnded(ParaRound, ParaAlive);
    return false;
  }

 private:
  TStepObserver& mInner;
  int mPairing;
  int mRound;
  int mLastCycle;
  int mLastWarrior;
  int mPairingsSeen = 0;
  bool mWatching = false;
  bool mFound = false;
};

// Hides the base's answer, so the steps are not interleaved by processes whatever the settings
// say.
struct TUnpacedHooks : TBareBattleHooks {
  bool ParallelExecution() const { return false; }
};

// Adds the warriors in roster order to an empty battle, so an index means the same warrior in
// both. Scores are not carried over.
void CopyRoster(const TsimulatorSettings& ParaSettings, const TSimulatorBattle& ParaRoster,
                TSimulatorBattle& ParaCopy) {
  for (int i = 0; i < ParaRoster.WarriorCount(); ++i) {
    const TSimulatorWarrior& source = *ParaRoster.GetWarrior(i);
    TSimulatorWarrior& warrior = ParaCopy.AddWarrior(ParaSettings);
    warrior.Instruction() = source.Instruction();
    warrior.SetInstructionStart(source.InstructionStart());
    warrior.SetName(source.Name());
  }
}

}  // namespace

bool ReplayRoundSteps(const TsimulatorSettings& Settings, const TSimulatorBattle& Roster,
                      const TRandomWarriorPositionGenerator& StartDraws, int Pairing, int Round, int LastCycle,
                      int LastWarrior, TStepObserver& Observer) {
  // A pairing number that is too high passes this check; the battle then runs to its end without a
  // match, and the result is false.
  if (Pairing < 1 || Round < 1 || Round > Settings.MaxRounds()) return false;
  TSimulatorBattle battle;
  CopyRoster(Settings, Roster, battle);
  auto arena = std::make_unique<TBattleArena>();
  // Must be in place before Run, or the warriors would be placed differently from the first time.
  // The caller's generator is left unchanged.
  arena->mRandomWarriorPositionGenerator = StartDraws;
  TRoundStepsObserver observer(Observer, Pairing, Round, LastCycle, LastWarrior);
  TStepWatchHooks<TUnpacedHooks> hooks(observer, *arena);
  TBattleLoop<TStepWatchHooks<TUnpacedHooks>> loop(hooks, *arena, Settings, battle);
  loop.Run();
  return observer.Found();
}

TRoundReplay ReplayRoundDeaths(const TsimulatorSettings& Settings, const TSimulatorBattle& Roster,
                               const TRandomWarriorPositionGenerator& StartDraws, int Pairing, int Round) {
  TRoundReplay out;
  TSimulatorBattle battle;
  CopyRoster(Settings, Roster, battle);
  if (Pairing < 1 || Round < 1 || Round > Settings.MaxRounds()) return out;
  auto arena = std::make_unique<TBattleArena>();
  arena->mRandomWarriorPositionGenerator = StartDraws;
  TCellWriterRecord record(Settings.CoreSize());
  TRoundReplayHooks hooks(record, *arena, Pairing, Round, out);
  TBattleLoop<TRoundReplayHooks> loop(hooks, *arena, Settings, battle);
  loop.Run();
  // Without the wanted round, the arena's warriors say nothing about it, so mRoster stays empty.
  if (!out.mReplayed) return out;
  // The round's warriors by their roster index.
  for (int k = 0; k < arena->mWarriorCount; ++k) {
    // The arena points at warriors of the copied battle, so they are matched by address against
    // that copy, not the caller's roster. A round between roster entries 0 and 2 gives {0, 2},
    // which turns a death report's index 1 into roster index 2.
    const TSimulatorWarrior* warrior = arena->mWarrior[static_cast<std::size_t>(k)];
    int position = -1;
    for (int i = 0; i < battle.WarriorCount(); ++i)
      if (battle.GetWarrior(i) == warrior) position = i;
    out.mRoster.push_back(position);
  }
  return out;
}

}  // namespace halvorn
