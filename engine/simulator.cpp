#include "engine/simulator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "engine/breakpoint_watch.h"
#include "engine/executor.h"

namespace halvorn {

// Both frames of the thread: the battle loop's hooks and the warrior step's
// frame. It lives on the simulator thread's stack for one battle.
class TSimulator::TFrame {
 public:
  explicit TFrame(TSimulator& ParaSimulator) : mSimulator(ParaSimulator) {}

  // Warrior step frame.
  void Lock() { mSimulator.SectionLock(); }
  void UnLock() { mSimulator.SectionUnLock(); }
  void Mark(int ParaCell, TSimulatorCoreVisualizerCellOperationType ParaOperation) {
    if (mGuide == g_scan && ParaCell == mScanCell && mMoment < mTarget &&
        (ParaOperation == scv_cot_written || ParaOperation == scv_cot_increment ||
         ParaOperation == scv_cot_decrement))
      mFound = mStepMoment;
    if (mTrackWrites && ParaOperation >= scv_cot_written)
      mOpenWritten[static_cast<std::size_t>(ParaCell) / 64] |= std::uint64_t{1} << (static_cast<unsigned>(ParaCell) % 64);
    if (mMarks.mCellMarks == nullptr) return;
    StoreCellMark(mMarks.mCellMarks[ParaCell], mOwner, ParaOperation);
  }
  void Fetched(const Tinstruction& ParaInstruction) {
    // Nothing is heard while the round is taken to a moment.
    if (Guided()) return;
    if (mBatchSound) {
      mFull.FullSpeedFetched(ParaInstruction);
      if (mFull.mSoundNext - mSoundBatch.data() >= SoundBatchSize) FlushSound();
    } else if (mSound != nullptr) {
      mSound->AddInstruction(ParaInstruction);
    }
  }
  // Hands the batched instructions to the sink; without one they are dropped.
  void FlushSound() {
    const auto count = static_cast<std::int32_t>(mFull.mSoundNext - mSoundBatch.data());
    if (count == 0) return;
    if (mBatchSound) mSound->AddInstructions(mSoundBatch.data(), count);
    mFull.mSoundNext = mSoundBatch.data();
  }
  bool PassActionGate() { return AtGate(rgk_action, mSimulator.mActionThrottle); }
  void ActionUsed() {
    if (!Guided()) mSimulator.mActionThrottle.QuantityUsed(1);
  }

  // Battle loop hooks.
  bool Stopped() const { return mUnwinding || mSimulator.mStop.load(std::memory_order_relaxed); }
  bool PassGate(TBattleLevel ParaLevel) {
    switch (ParaLevel) {
      case bl_round:
        return PassRoundGate();
      case bl_cycle:
        return AtGate(rgk_cycle, mSimulator.mCycleThrottle);
      case bl_process:
        return AtGate(rgk_process, mSimulator.mProcessThrottle);
      case bl_warrior:
        break;
    }
    return AtGate(rgk_warrior, mSimulator.mWarriorThrottle);
  }
  void UnitUsed(TBattleLevel ParaLevel) {
    // The units of a round taken to a moment were spent when it first passed.
    if (Guided()) return;
    mSimulator.Throttle(ParaLevel).QuantityUsed(1);
    if (ParaLevel == bl_cycle) mSimulator.EmptyHeldThrottle(ha_cycle_end);
    if (ParaLevel == bl_round) mSimulator.EmptyHeldThrottle(ha_round_end);
  }
  void ResetThrottle(TBattleLevel ParaLevel) { mSimulator.Throttle(ParaLevel).Reset(); }
  bool ParallelExecution() const { return mSimulator.ParallelExecution(); }

  void BattleStarting(int ParaWarriorsPerRound) {
    ++mSimulator.mBattleNumber;
    mSimulator.mBattleActive = true;
    mSimulator.mStepStatus = {};
    mSimulator.mRound.store(0, std::memory_order_relaxed);
    mSimulator.mCycle.store(0, std::memory_order_relaxed);
    mRecord = mSimulator.CoreVisualizer();
    mSound = mSimulator.CoreSoundalizer();
    mBatchSound = mSound != nullptr && mSound->TakesBatches();
    mFull.mSoundNext = mSoundBatch.data();
    mTrackWrites = mSimulator.mHistoryEnabled;
    mOpenWritten.assign(mTrackWrites ? (static_cast<std::size_t>(std::max(mSimulator.mSettings.CoreSize(), 0)) + 63) / 64 : 0, 0);
    TakeUpBreakpoints();
    mMarks = {};
    if (mRecord != nullptr) {
      const TCoreMarkArrays marks = mRecord->MarkArrays();
      // A record sized for another core or fewer warriors is left alone for this
      // battle rather than written past its end.
      if (marks.mCellMarks == nullptr || marks.mWarriorInstructionPointer == nullptr ||
          marks.mCellCount < mSimulator.mSettings.CoreSize() || marks.mWarriorCount < ParaWarriorsPerRound)
        mRecord = nullptr;
      else
        mMarks = marks;
    }
    // Without a record the full-speed steps mark a scratch copy: no step tests
    // whether there is one.
    if (mRecord == nullptr) {
      const auto cells = static_cast<std::size_t>(std::max(mSimulator.mSettings.CoreSize(), 0));
      mScratchMarks.resize(cells);
      mFull.mCellMarks = mScratchMarks.data();
    } else {
      mFull.mCellMarks = mMarks.mCellMarks;
    }
  }
  void RoundReset() {
    if (mRecord != nullptr) mRecord->Reset();
    if (mSound != nullptr) {
      FlushSound();
      mSound->Reset();
    }
  }
  void MarkLoaded(int ParaCell, int ParaOwner) {
    // A warrior's first cell is where it is loaded.
    if (mLoaded[static_cast<std::size_t>(ParaOwner)] < 0) mLoaded[static_cast<std::size_t>(ParaOwner)] = ParaCell;
    if (mMarks.mCellMarks == nullptr) return;
    StoreCellMark(mMarks.mCellMarks[ParaCell], static_cast<std::uint8_t>(ParaOwner), scv_cot_loaded);
  }
  void SetInstructionPointer(int ParaIndex, std::int16_t ParaAddress) {
    if (mMarks.mWarriorInstructionPointer != nullptr) mMarks.mWarriorInstructionPointer[ParaIndex] = ParaAddress;
  }
  void SetCurrentWarrior(int ParaIndex, TSimulatorWarrior& ParaWarrior) {
    mSimulator.mCurrentWarrior = &ParaWarrior;
    mSimulator.mCurrentWarriorIndex = ParaIndex;
    mOwner = static_cast<std::uint8_t>(ParaIndex);
    mSimulator.mStepStatus.mWarrior = ParaIndex;
    mSimulator.mStepStatus.mStage = sts_none;
  }
  void RoundStarting(int ParaRound) {
    // Only this thread writes the serial.
    mRoundSerial = mSimulator.mRoundSerial.load(std::memory_order_relaxed) + 1;
    mSimulator.mRoundSerial.store(mRoundSerial, std::memory_order_relaxed);
    mSimulator.mHistory.Clear();
    mCycleSeen = 0;
    mOpenFrom = NoRoundMoment;
    // A seek that runs out of the round holds at the first gate it takes in the next.
    mTarget = NoRoundMoment;
    mRound = ParaRound;
    mWatchArmed = false;
    mLoaded.fill(-1);
    mWatch.RoundStarting();
    mSimulator.mRound.store(ParaRound, std::memory_order_relaxed);
    mSimulator.mCycle.store(0, std::memory_order_relaxed);
    mSimulator.mStepStatus = {};
  }
  void CycleStarting(int ParaCycle) {
    mCycleSeen = ParaCycle;
    mSimulator.mCycle.store(ParaCycle, std::memory_order_relaxed);
  }
  // Inside the step's lock sections; a few stores.
  void StepProgress(TStepStage ParaStage, const TExecutorState& ParaState) {
    TSimulatorStepStatus& status = mSimulator.mStepStatus;
    status.mStage = ParaStage;
    if (ParaStage == sts_fetched) {
      status.mInstructionPointer = ParaState.mPC;
      status.mInstruction = ParaState.mInstructionRegister;
    } else if (ParaStage == sts_addressed_a) {
      status.mPointerA = ParaState.mAPointer;
    } else if (ParaStage == sts_addressed_b) {
      status.mPointerB = ParaState.mBPointer;
    }
  }
  // A cycle at full speed: no throttle is enabled (a disabled one passes every
  // unit and ignores a pause), no grant waits for a step's or a cycle's end, the
  // steps are not interleaved by processes, and a sink, if any, takes batches (one
  // that does not is called within each step, as the framed step does).
  bool FullSpeed() const {
    const TSimulator& s = mSimulator;
    return !Guided() && (mSound == nullptr || mBatchSound) && !s.mActionThrottle.EnabledNow() &&
           !s.mWarriorThrottle.EnabledNow() && !s.mProcessThrottle.EnabledNow() && !s.mCycleThrottle.EnabledNow() && s.mHoldAtEnd[ha_step_end].load(std::memory_order_relaxed) == nullptr &&
           s.mHoldAtEnd[ha_cycle_end].load(std::memory_order_relaxed) == nullptr && !s.ParallelExecution() &&
           s.mBreakpointVersion.load(std::memory_order_relaxed) == mWatchVersion;
  }
  bool LockWanted() const { return mSimulator.mLockRequests.load(std::memory_order_relaxed) != 0; }
  // A run of full-speed cycles begins: the status carries on from the current one.
  void FullSpeedStarting() {
    // Its writes are not seen: a search for a cell's last write runs these cycles again.
    mOpenKnown = false;
    const TSimulatorStepStatus& status = mSimulator.mStepStatus;
    mFull.mOwner = mOwner;
    mFull.mStage = status.mStage;
    mFull.mInstructionPointer = status.mInstructionPointer;
    mFull.mPointerA = status.mPointerA;
    mFull.mPointerB = status.mPointerB;
  }
  // Before every full-speed cycle, or a duel's cycles between two looks: room in the
  // batch for a step of every warrior, or for the duel's steps.
  void FullSpeedCycleStarting() {
    if (mFull.mSoundNext - mSoundBatch.data() >= SoundBatchSize) FlushSound();
  }
  // The warrior whose turn it is, as SetCurrentWarrior, and whether it steps;
  // taken over by FullSpeedSync.
  void FullSpeedMover(int ParaIndex, bool ParaSteps) {
    mFull.mOwner = static_cast<std::uint8_t>(ParaIndex);
    mFull.mStage = ParaSteps ? sts_done : sts_none;
  }
  // A sample at every look of a duel, whose looks are far apart, and else every
  // SampleCycles cycles; always at a run's start and end, so that each round's first
  // and last cycle are there.
  template <class TCountOf>
  void FullSpeedProcesses(int ParaCycle, bool ParaAlways, int ParaWarriorCount, const TCountOf& ParaCountOf) {
    if (!ParaAlways && ParaCycle - mSampledCycle < SampleCycles && ParaCycle >= mSampledCycle) return;
    mSampledCycle = ParaCycle;
    mSimulator.mProcessSamples.Publish(mRoundSerial, ParaCycle, ParaWarriorCount, ParaCountOf);
  }
  void FullSpeedStep(const executor_detail::TOperationContext& ParaContext, TProcessQueueCursor& ParaQueue) {
    ExecuteFullSpeedStep(mFull, *mFullSpeedSteps, ParaContext, ParaQueue);
  }
  // A duel's cycles between two looks (RunSimulatorDuelCycles), after room in the
  // sound batch for their steps.
  TDuelCyclesEnd FullSpeedDuelCycles(const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                     const executor_detail::TOperationContext (&ParaContexts)[2], bool ParaOtherWords,
                                     std::uint32_t ParaFirstCycle, std::uint32_t ParaLastCycle) {
    FullSpeedCycleStarting();
    return RunSimulatorDuelCycles(mFull, ParaOwners, ParaRings, ParaContexts, ParaOtherWords, ParaFirstCycle,
                                  ParaLastCycle);
  }
  // The same, each step checked for breakpoints (RunWatchedSimulatorDuelCycles).
  TDuelCyclesEnd FullSpeedWatchedDuelCycles(const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                            const executor_detail::TOperationContext (&ParaContexts)[2],
                                            bool ParaOtherWords, std::uint32_t ParaFirstCycle,
                                            std::uint32_t ParaLastCycle, bool ParaSecondFirst, int ParaCycleOffset) {
    FullSpeedCycleStarting();
    return RunWatchedSimulatorDuelCycles(mFull, ParaOwners, ParaRings, ParaContexts, ParaOtherWords, ParaFirstCycle,
                                         ParaLastCycle, ParaSecondFirst, mWatch, mRound, ParaCycleOffset);
  }
  // Before the lock may be let go: the current warrior and the status as the
  // framed steps would have left them.
  void FullSpeedSync() {
    const int index = mFull.mOwner;
    mSimulator.mCurrentWarrior = mSimulator.mArena.mWarrior[static_cast<std::size_t>(index)];
    mSimulator.mCurrentWarriorIndex = index;
    mOwner = mFull.mOwner;
    TSimulatorStepStatus& status = mSimulator.mStepStatus;
    status.mWarrior = index;
    status.mStage = mFull.mStage;
    status.mInstructionPointer = mFull.mInstructionPointer;
    // The lock goes only after a cycle, or the run's last step: a step has been
    // batched since the cycle's look at the batch, and the last is the status's.
    if (mFull.mSoundNext != mSoundBatch.data()) status.mInstruction = mFull.mSoundNext[-1];
    status.mPointerA = mFull.mPointerA;
    status.mPointerB = mFull.mPointerB;
  }
  void Step(int ParaIndex, TSimulatorWarrior& ParaWarrior, Tinstruction* ParaCore, int ParaCoreSize) {
    mFirstAction = true;
    const int before = ParaWarrior.ProcessQueue().Processes();
    // A seek runs again steps already seen: their breakpoints were met the first time.
    const bool watched = before > 0 && !Guided() && FullSpeedWatched();
    ExecuteStep(*this, ParaCore, ParaCoreSize, ParaWarrior.ProcessQueue(), ParaWarrior.PSpace().data(),
                ParaWarrior.PSpaceSize());
    if (watched &&
        mWatch.AfterStep(mRound, mSimulator.Cycle(), ParaIndex, mSimulator.mStepStatus.mInstructionPointer, before,
                         ParaWarrior.ProcessQueue().Processes())) {
      mSimulator.SectionLock();
      FullSpeedHold();
    }
    if (!Guided()) mSimulator.EmptyHeldThrottle(ha_step_end);
  }

  // Round history: takes the round back to the state a seek asked for (see AtGate).
  bool Rewind(int& ParaCycle) {
    if (!mUnwinding) return false;
    mUnwinding = false;
    const TRoundState& from = *mRewindFrom;
    Lock();
    from.Restore(mSimulator.mArena, mMarks);
    const TRoundCounters counters = from.Counters<TRoundCounters>();
    TSimulator& s = mSimulator;
    s.mStepStatus = counters.mStatus;
    s.mCurrentWarriorIndex = counters.mCurrentWarrior;
    s.mCurrentWarrior = s.mArena.mWarrior[static_cast<std::size_t>(counters.mCurrentWarrior)];
    s.mCycle.store(counters.mCycle, std::memory_order_relaxed);
    s.mArena.mExecutedSteps.store(counters.mExecutedSteps, std::memory_order_relaxed);
    s.mArena.mWarriorsAlive.store(counters.mAlive, std::memory_order_relaxed);
    mOwner = counters.mOwner;
    UnLock();
    ParaCycle = RoundMomentCycle(from.mMoment) - 1;
    mCycleSeen = counters.mCycle;
    mGuide = mGuideAfter;
    OpenStretch(from.mMoment);
    return true;
  }

  // Breakpoints. Whether steps are to be checked: the list taken up anew if it
  // changed, and the round's warriors armed, with the watched cells as they are now.
  bool FullSpeedWatched() {
    if (mSimulator.mBreakpointVersion.load(std::memory_order_relaxed) != mWatchVersion) TakeUpBreakpoints();
    if (!mWatch.Active()) return false;
    if (!mWatchArmed) {
      const int n = mSimulator.mArena.mWarriorCount;
      std::int16_t* pspaces[MaxBattleWarriorCount];
      int pspaceSize = 0;
      for (int k = 0; k < n; ++k) {
        TSimulatorWarrior* warrior = mSimulator.mArena.mWarrior[static_cast<std::size_t>(k)];
        pspaces[k] = warrior->PSpace().data();
        pspaceSize = warrior->PSpaceSize();
        mRoster[static_cast<std::size_t>(k)] = -1;
        for (int i = 0; i < mSimulator.mBattle.WarriorCount(); ++i)
          if (mSimulator.mBattle.GetWarrior(i) == warrior) mRoster[static_cast<std::size_t>(k)] = i;
      }
      mWatch.Arm(mSimulator.mArena.mCore.data(), static_cast<int>(mSimulator.mArena.mCore.size()), n, mRoster.data(),
                 mLoaded.data(), pspaces, pspaceSize);
      mWatchArmed = true;
    }
    mWatch.Refresh();
    return true;
  }
  bool FullSpeedWatchedStep(int ParaCycle, int ParaIndex, int ParaProcessesBefore, int ParaProcessesAfter) {
    return mWatch.AfterStep(mRound, ParaCycle, ParaIndex, mFull.mInstructionPointer, ParaProcessesBefore,
                            ParaProcessesAfter);
  }
  // Under the lock, after a hit: the sink hears what was executed, and the
  // battle holds.
  void FullSpeedHold() {
    FlushSound();
    const TBreakpointHit& hit = mWatch.Hit();
    mSimulator.HoldAtBreakpoint(hit, mWatch.Breakpoints()[static_cast<std::size_t>(hit.mBreakpoint)]);
  }
  // Under the lock.
  void RoundEnded(int ParaRound) {
    if (mWatch.Active() && mWatch.RoundEnded(ParaRound)) FullSpeedHold();
  }

 private:
  // The runner's own counters, saved with the round's states.
  struct TRoundCounters {
    TSimulatorStepStatus mStatus;
    std::int64_t mExecutedSteps;
    std::int32_t mCurrentWarrior;
    std::int32_t mCycle;
    std::int32_t mAlive;
    std::uint8_t mOwner;
  };
  // How the thread is being taken through the round: freely to a moment, to the next
  // gate of a kind, or through the gates up to now, looking for the moment a seek wants.
  enum TGuide : std::uint8_t { g_none, g_to, g_forward, g_scan };
  bool Guided() const { return mGuide != g_none || mUnwinding; }

  // Between rounds the battle holds only as the round throttle says, and a seek is refused.
  bool PassRoundGate() {
    TSpeedThrottle& throttle = mSimulator.mRoundThrottle;
    for (;;) {
      if (TSimulator::GateOpen(throttle)) return true;
      FlushSound();
      switch (mSimulator.WaitAtGate(throttle, NoRoundMoment)) {
        case TSimulator::gw_passed:
          return true;
        case TSimulator::gw_stopped:
          return false;
        case TSimulator::gw_seek:
          break;
      }
      TRoundSeek seek;
      if (mSimulator.TakeSeek(seek)) mSimulator.SeekAnswered(false, NoRoundMoment);
    }
  }

  // Every gate inside a round: its moment, the history's state at a cycle's gate, and
  // then either a seek's way through the round or the throttle. A sink hears everything
  // executed before the thread waits. False ends the cycles: a stop, or a step back.
  bool AtGate(TRoundGateKind ParaKind, TSpeedThrottle& ParaThrottle) {
    if (ParaKind == rgk_cycle) {
      mMoment = MakeRoundMoment(mCycleSeen + 1, 0);
      if (mTrackWrites) {
        SaveIfDue();
        // A state here ends the stretch of writes from the one before.
        if (const TRoundState* state = mSimulator.mHistory.AtOrBefore(mMoment);
            state != nullptr && state->mMoment == mMoment) {
          if (mOpenFrom != NoRoundMoment) mSimulator.mHistory.StretchWritten(mOpenFrom, mOpenWritten, mOpenKnown);
          OpenStretch(mMoment);
        }
      }
    } else {
      ++mMoment;
      if (ParaKind == rgk_action && mFirstAction) {
        mFirstAction = false;
        mStepMoment = mMoment;
      }
    }
    for (;;) {
      bool reached = false;
      switch (mGuide) {
        case g_to:
          if (mMoment < mTarget) return true;
          reached = true;
          break;
        case g_forward:
          if (mMoment <= mTarget || (mGateKind >= 0 && ParaKind != mGateKind)) return true;
          reached = true;
          break;
        case g_scan:
          if (mMoment < mTarget) {
            if (mScanCell < 0 && (mGateKind < 0 || ParaKind == mGateKind)) mFound = mMoment;
            return true;
          }
          // Up to the end of the stretch: back to what was found; else the stretch
          // before, from the state before; else back to where the seek began.
          if (mFound != NoRoundMoment) {
            RewindTo(mFound, true);
          } else if (const TRoundState* before = EarlierStretch()) {
            ScanFrom(*before);
          } else {
            RewindTo(mScanNow, false);
          }
          return false;
        case g_none:
          break;
      }
      TSimulator::TGateWait wait;
      if (reached) {
        mGuide = g_none;
        ReleaseSectionLockForHold();
        mSimulator.SeekAnswered(mSeekDone, mMoment);
        wait = mSimulator.HoldAt(mMoment);
        // Let go: the gate is then passed as the throttle says, as at any gate.
        if (wait == TSimulator::gw_passed) continue;
      } else {
        if (TSimulator::GateOpen(ParaThrottle)) return true;
        FlushSound();
        wait = mSimulator.WaitAtGate(ParaThrottle, mMoment);
      }
      if (wait == TSimulator::gw_passed) return true;
      if (wait == TSimulator::gw_stopped) return false;
      TRoundSeek seek;
      if (mSimulator.TakeSeek(seek) && !StartSeek(seek)) return false;
    }
  }

  void ReleaseSectionLockForHold() { mSimulator.ReleaseSectionLock(); }

  // Sets the way a seek takes from the moment the thread holds at; false when it
  // goes back (the cycles then stop for Rewind).
  bool StartSeek(const TRoundSeek& ParaSeek) {
    const TRoundHistory& history = mSimulator.mHistory;
    mGateKind = ParaSeek.mGateKind;
    mScanCell = -1;
    switch (ParaSeek.mKind) {
      case rsk_to:
        if (ParaSeek.mMoment >= mMoment) return GoTo(ParaSeek.mMoment, true);
        return RewindTo(ParaSeek.mMoment, true);
      case rsk_forward:
        mGuide = g_forward;
        mTarget = mMoment;
        mSeekDone = true;
        return true;
      case rsk_back:
      case rsk_last_write: {
        // Through the gates up to now from the last state before now, and then
        // stretch by stretch further back until found.
        const TRoundState* from = history.AtOrBefore(mMoment, true);
        if (from == nullptr || (ParaSeek.mKind == rsk_last_write && ParaSeek.mCell < 0)) return GoTo(mMoment, false);
        if (ParaSeek.mKind == rsk_last_write) mScanCell = ParaSeek.mCell;
        mScanNow = mMoment;
        mTarget = mMoment;
        ScanFrom(*from);
        return false;
      }
    }
    return GoTo(mMoment, false);
  }
  // The stretch before the one scanned that the seek is to look through (mTarget set
  // to its end): for a cell's last write, the last one not known to leave it alone.
  const TRoundState* EarlierStretch() {
    const TRoundHistory& history = mSimulator.mHistory;
    if (mScanCell >= 0) return history.LastStretchWriting(mScanCell, mScanFrom, mTarget);
    mTarget = mScanFrom;
    return history.AtOrBefore(mScanFrom, true);
  }
  // The writes from a state on are gathered anew.
  void OpenStretch(TRoundMoment ParaFrom) {
    mOpenFrom = ParaFrom;
    mOpenKnown = true;
    std::fill(mOpenWritten.begin(), mOpenWritten.end(), 0);
  }
  // Through the gates from a state up to mTarget, looking for what the seek wants.
  void ScanFrom(const TRoundState& ParaState) {
    mFound = NoRoundMoment;
    mScanFrom = ParaState.mMoment;
    mRewindFrom = &ParaState;
    mGuideAfter = g_scan;
    mUnwinding = true;
  }
  // On to a moment (now: at once); Done is the seek's answer there.
  bool GoTo(TRoundMoment ParaMoment, bool ParaDone) {
    mGuide = g_to;
    mTarget = ParaMoment;
    mSeekDone = ParaDone;
    return true;
  }
  // Back to an earlier moment: from the last state at or before it.
  bool RewindTo(TRoundMoment ParaMoment, bool ParaDone) {
    const TRoundState* from = mSimulator.mHistory.AtOrBefore(ParaMoment);
    if (from == nullptr) return GoTo(mMoment, false);
    mRewindFrom = from;
    mTarget = ParaMoment;
    mSeekDone = ParaDone;
    mGuideAfter = g_to;
    mUnwinding = true;
    return false;
  }

  // At a cycle's gate: the round's state, every few cycles, while the history is kept
  // and the cycles are not run at full speed.
  void SaveIfDue() {
    if (mUnwinding) return;
    const std::int32_t cycle = RoundMomentCycle(mMoment);
    TRoundHistory& history = mSimulator.mHistory;
    if (!history.Due(cycle) || FullSpeed()) return;
    const TSimulator& s = mSimulator;
    TRoundCounters counters{};
    counters.mStatus = s.mStepStatus;
    counters.mExecutedSteps = s.mArena.mExecutedSteps.load(std::memory_order_relaxed);
    counters.mCurrentWarrior = s.mCurrentWarriorIndex;
    counters.mCycle = mCycleSeen;
    counters.mAlive = s.mArena.mWarriorsAlive.load(std::memory_order_relaxed);
    counters.mOwner = mOwner;
    Lock();
    TRoundState& state = history.Add(cycle);
    state.Save(s.mArena, mMarks);
    state.SetCounters(counters);
    history.Saved();
    UnLock();
  }

  // Some microseconds of full speed; small enough that the audio callback never
  // waits long for the sink's lock.
  static constexpr std::int32_t SoundBatchSize = 512;
  // Some hundred samples in a round of the usual 80000 cycles.
  static constexpr int SampleCycles = 256;

  TSimulator& mSimulator;
  TCoreMarkRecord* mRecord = nullptr;
  TCoreSoundSink* mSound = nullptr;
  bool mBatchSound = false;
  // A batch is handed over once SoundBatchSize instructions wait; a full-speed
  // cycle, which looks before it starts, may add one per warrior on top, and a
  // duel's run between two looks two per cycle.
  static constexpr std::int32_t SoundBatchRoom = std::max(MaxBattleWarriorCount, 2 * FullSpeedDuelCyclesBetweenLooks);
  std::array<Tinstruction, SoundBatchSize + SoundBatchRoom> mSoundBatch;
  TCoreMarkArrays mMarks;
  TSimulatorFullSpeedFrame mFull;
  const executor_detail::TFullSpeedSteps<TSimulatorFullSpeedFrame>* mFullSpeedSteps = &SimulatorFullSpeedSteps();
  std::vector<TCellMark> mScratchMarks;
  std::uint8_t mOwner = 0;
  std::int64_t mRoundSerial = 0;
  int mSampledCycle = 0;

  // Round history: the moment of the last gate, the cycle it lies in (the last one
  // begun), and the first action's moment of the step in progress.
  TRoundMoment mMoment = NoRoundMoment;
  std::int32_t mCycleSeen = 0;
  bool mFirstAction = false;
  TRoundMoment mStepMoment = NoRoundMoment;
  // A seek's way: the moment it goes to (g_to), starts from (g_forward) or scans up
  // to (g_scan), the kind of gate or the cell it looks for, what it found, and the
  // answer it gives where it holds.
  TGuide mGuide = g_none;
  TRoundMoment mTarget = NoRoundMoment;
  int mGateKind = -1;
  int mScanCell = -1;
  TRoundMoment mFound = NoRoundMoment;
  TRoundMoment mScanFrom = NoRoundMoment;
  TRoundMoment mScanNow = NoRoundMoment;
  bool mSeekDone = false;
  // The cycles are stopping for Rewind, which restores the state and sets the guide.
  bool mUnwinding = false;
  const TRoundState* mRewindFrom = nullptr;
  TGuide mGuideAfter = g_none;
  // While the history is kept: the cells written since the state at mOpenFrom, and
  // whether every step since was seen.
  bool mTrackWrites = false;
  std::vector<std::uint64_t> mOpenWritten;
  TRoundMoment mOpenFrom = NoRoundMoment;
  bool mOpenKnown = false;

  void TakeUpBreakpoints() {
    mWatchVersion = mSimulator.mBreakpointVersion.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(mSimulator.mBreakpointMutex);
    mWatch.SetBreakpoints(mSimulator.mBreakpoints);
    mWatchArmed = false;
  }
  TBreakpointWatch mWatch;
  int mWatchVersion = -1;
  bool mWatchArmed = false;
  int mRound = 0;
  // By battle index, in the current round: the roster position, the first cell.
  std::array<int, MaxBattleWarriorCount> mRoster{};
  std::array<int, MaxBattleWarriorCount> mLoaded{};
};

namespace {

void Configure(TSpeedThrottle& ParaThrottle, double ParaMaximumExtractionQuantity, bool ParaEnabled) {
  ParaThrottle.SetSpeed(1);
  ParaThrottle.SetMaximumExtractionQuantity(ParaMaximumExtractionQuantity);
  ParaThrottle.SetMaximumWaitingTime(1);
  ParaThrottle.SetEnabled(ParaEnabled);
}

}  // namespace

TSimulator::TSimulator(TsimulatorSettings& ParaSettings) : mSettings(ParaSettings) {
  mArena.mRandomWarriorPositionGenerator.SetCoreSize(mSettings.CoreSize());
  mArena.mRandomWarriorPositionGenerator.SetMaxWarriorSize(mSettings.MaxWarriorSize());
  Configure(mActionThrottle, 1, false);
  Configure(mWarriorThrottle, 1, false);
  Configure(mProcessThrottle, 1, false);
  Configure(mCycleThrottle, 80000, true);
  Configure(mRoundThrottle, 1, false);
  mThread = std::thread([this] { Execute(); });
}

TSimulator::~TSimulator() {
  // A battle still running would otherwise keep the join waiting for its end.
  mStop.store(true);
  Terminate();
  WakeThrottles();
  WakeHolds();
  if (mThread.joinable()) mThread.join();
}

void TSimulator::SetRandomSeed(std::uint32_t ParaSeed) {
  Lock();
  mArena.mRandomWarriorPositionGenerator.Seed(ParaSeed);
  UnLock();
}

std::string TSimulator::CheckBattle() const { return halvorn::CheckBattle(mSettings, mBattle); }

void TSimulator::Start() { mStartSignal.Set(); }

void TSimulator::Stop() {
  // A start the thread has not taken up yet is withdrawn; the battle it would
  // have run counts as done, so that the waiter for done is released.
  if (mStartSignal.Reset()) mDoneSignal.Set();
  mStop.store(true);
  WakeThrottles();
  WakeHolds();
}

void TSimulator::WaitForDone() {
  mDoneSignal.Wait();
  mStop.store(false);
}

bool TSimulator::WaitForDone(int ParaMilliseconds) { return mDoneSignal.WaitFor(ParaMilliseconds); }

void TSimulator::Pause() {
  mActionThrottle.SetPaused(true);
  mWarriorThrottle.SetPaused(true);
  mProcessThrottle.SetPaused(true);
  mCycleThrottle.SetPaused(true);
  mRoundThrottle.SetPaused(true);
}

void TSimulator::UnPause() {
  mActionThrottle.SetPaused(false);
  mWarriorThrottle.SetPaused(false);
  mProcessThrottle.SetPaused(false);
  mCycleThrottle.SetPaused(false);
  mRoundThrottle.SetPaused(false);
}

void TSimulator::HoldAtEnd(TSpeedThrottle& ParaThrottle, THoldAt ParaLevel) {
  mHoldAtEnd[ParaLevel].store(&ParaThrottle, std::memory_order_release);
}

void TSimulator::EmptyHeldThrottle(THoldAt ParaLevel) {
  // One atomic read per level end while nothing waits for it.
  if (mHoldAtEnd[ParaLevel].load(std::memory_order_relaxed) == nullptr) return;
  if (TSpeedThrottle* throttle = mHoldAtEnd[ParaLevel].exchange(nullptr, std::memory_order_acq_rel))
    throttle->SetQuantity(0);
}

void TSimulator::Terminate() {
  mTerminated.store(true);
  mStartSignal.Set();
  mDoneSignal.Set();
}

void TSimulator::Lock() {
  mLockRequests.fetch_add(1, std::memory_order_acq_rel);
  mCriticalSection.lock();
  mLockRequests.fetch_sub(1, std::memory_order_acq_rel);
}

void TSimulator::UnLock() { mCriticalSection.unlock(); }

void TSimulator::SectionLock() {
  if (mSectionLockHeld) return;
  // Let a waiting Lock take the lock first, so that the window is not starved.
  while (mLockRequests.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  mCriticalSection.lock();
  mSectionLockHeld = true;
}

void TSimulator::SectionUnLock() {
  if (mLockRequests.load(std::memory_order_relaxed) != 0) ReleaseSectionLock();
}

void TSimulator::ReleaseSectionLock() {
  if (!mSectionLockHeld) return;
  mSectionLockHeld = false;
  mCriticalSection.unlock();
}

TSimulator::TGateWait TSimulator::WaitAtGate(TSpeedThrottle& ParaThrottle, TRoundMoment ParaMoment) {
  // Never hold the lock while waiting: the window draws paused and paced battles.
  ReleaseSectionLock();
  Held(ParaMoment);
  TGateWait result = gw_passed;
  for (;;) {
    if (mStop.load(std::memory_order_relaxed)) {
      result = gw_stopped;
      break;
    }
    if (mSeekPending.load(std::memory_order_acquire)) {
      result = gw_seek;
      break;
    }
    ParaThrottle.SleepIfWaitingTimeAvailable(1);
    if (static_cast<std::int64_t>(ParaThrottle.GetQuantityAvailable()) != 0) break;
  }
  mHeldMoment.store(NoRoundMoment, std::memory_order_release);
  return result;
}

void TSimulator::Held(TRoundMoment ParaMoment) {
  {
    std::lock_guard<std::mutex> lock(mHoldMutex);
    mHeldMoment.store(ParaMoment, std::memory_order_release);
    ++mHolds;
  }
  mHoldChanged.notify_all();
}

TSimulator::TGateWait TSimulator::HoldAt(TRoundMoment ParaMoment) {
  ReleaseSectionLock();
  Held(ParaMoment);
  std::unique_lock<std::mutex> lock(mHoldMutex);
  mHoldChanged.wait(lock, [this] {
    return mHoldReleased || mStop.load(std::memory_order_relaxed) || mSeekPending.load(std::memory_order_relaxed);
  });
  mHeldMoment.store(NoRoundMoment, std::memory_order_release);
  if (mStop.load(std::memory_order_relaxed)) return gw_stopped;
  if (mSeekPending.load(std::memory_order_relaxed)) return gw_seek;
  mHoldReleased = false;
  return gw_passed;
}

bool TSimulator::TakeSeek(TRoundSeek& ParaSeek) {
  std::lock_guard<std::mutex> lock(mHoldMutex);
  mSeekPending.store(false, std::memory_order_relaxed);
  if (!mSeek) return false;
  ParaSeek = *mSeek;
  mSeek.reset();
  return true;
}

void TSimulator::SeekAnswered(bool ParaDone, TRoundMoment ParaMoment) {
  {
    std::lock_guard<std::mutex> lock(mHoldMutex);
    mSeekDone = ParaDone;
    mSeekReached = ParaMoment;
    // Held from here on: the next seek may come before the thread waits.
    mHeldMoment.store(ParaMoment, std::memory_order_release);
    ++mSeeksAnswered;
    // A release meant for an earlier hold does not end the one that follows.
    mHoldReleased = false;
  }
  mHoldChanged.notify_all();
}

std::int64_t TSimulator::Holds() {
  std::lock_guard<std::mutex> lock(mHoldMutex);
  return mHolds;
}

bool TSimulator::WaitForHold(std::int64_t ParaAfter, int ParaMilliseconds) {
  std::unique_lock<std::mutex> lock(mHoldMutex);
  return mHoldChanged.wait_for(lock, std::chrono::milliseconds(ParaMilliseconds),
                               [&] { return mHolds > ParaAfter; });
}

bool TSimulator::Seek(const TRoundSeek& ParaSeek, int ParaMilliseconds, TRoundMoment* ParaReached) {
  std::unique_lock<std::mutex> lock(mHoldMutex);
  if (mHeldMoment.load(std::memory_order_acquire) == NoRoundMoment) {
    if (ParaReached != nullptr) *ParaReached = NoRoundMoment;
    return false;
  }
  const std::int64_t answered = mSeeksAnswered;
  mSeek = ParaSeek;
  mSeekPending.store(true, std::memory_order_release);
  mHoldChanged.notify_all();
  lock.unlock();
  WakeThrottles();
  lock.lock();
  if (!mHoldChanged.wait_for(lock, std::chrono::milliseconds(ParaMilliseconds),
                             [&] { return mSeeksAnswered != answered; })) {
    // Not taken up yet: withdrawn.
    mSeek.reset();
    mSeekPending.store(false, std::memory_order_relaxed);
    if (ParaReached != nullptr) *ParaReached = NoRoundMoment;
    return false;
  }
  if (ParaReached != nullptr) *ParaReached = mSeekReached;
  return mSeekDone;
}

void TSimulator::ReleaseHold() {
  {
    std::lock_guard<std::mutex> lock(mHoldMutex);
    mHoldReleased = true;
  }
  mHoldChanged.notify_all();
}

void TSimulator::WakeHolds() {
  // Taken and let go, so that a hold that has not seen the flag yet waits only after
  // this notification could reach it.
  { std::lock_guard<std::mutex> lock(mHoldMutex); }
  mHoldChanged.notify_all();
}

TSpeedThrottle& TSimulator::Throttle(TBattleLevel ParaLevel) {
  switch (ParaLevel) {
    case bl_round:
      return mRoundThrottle;
    case bl_cycle:
      return mCycleThrottle;
    case bl_process:
      return mProcessThrottle;
    case bl_warrior:
      break;
  }
  return mWarriorThrottle;
}

void TSimulator::SetBreakpoints(std::vector<TBreakpoint> ParaBreakpoints) {
  {
    std::lock_guard<std::mutex> lock(mBreakpointMutex);
    mBreakpoints = std::move(ParaBreakpoints);
  }
  mBreakpointVersion.fetch_add(1, std::memory_order_acq_rel);
}

std::vector<TBreakpoint> TSimulator::Breakpoints() const {
  std::lock_guard<std::mutex> lock(mBreakpointMutex);
  return mBreakpoints;
}

void TSimulator::HoldAtBreakpoint(const TBreakpointHit& ParaHit, const TBreakpoint& ParaBreakpoint) {
  mLastBreakpointHit = ParaHit;
  mLastBreakpoint = ParaBreakpoint;
  mBreakHeld.store(true, std::memory_order_release);
  mBreakpointHits.fetch_add(1, std::memory_order_acq_rel);
  // The window draws and reads the held battle meanwhile.
  ReleaseSectionLock();
  while (mBreakHeld.load(std::memory_order_acquire) && !mStop.load(std::memory_order_acquire))
    mBreakHeld.wait(true, std::memory_order_acquire);
  mBreakHeld.store(false, std::memory_order_release);
  SectionLock();
}

void TSimulator::ContinueFromBreakpoint() {
  mBreakHeld.store(false, std::memory_order_release);
  mBreakHeld.notify_all();
}

void TSimulator::WakeThrottles() {
  // A battle held at a breakpoint sees the stop too.
  mBreakHeld.store(false, std::memory_order_release);
  mBreakHeld.notify_all();
  mActionThrottle.WakeUp();
  mWarriorThrottle.WakeUp();
  mProcessThrottle.WakeUp();
  mCycleThrottle.WakeUp();
  mRoundThrottle.WakeUp();
}

void TSimulator::Execute() {
  for (;;) {
    mStartSignal.Wait();
    if (mTerminated.load()) break;
    {
      TFrame frame(*this);
      TBattleLoop<TFrame> loop(frame, mArena, mSettings, mBattle);
      loop.Run();
      frame.FlushSound();
      ReleaseSectionLock();
    }
    Lock();
    mBattleActive = false;
    UnLock();
    mDoneSignal.Set();
  }
}

}  // namespace halvorn
