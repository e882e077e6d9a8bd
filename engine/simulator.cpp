#include "engine/simulator.h"

#include <algorithm>
#include <array>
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
    if (mMarks.mCellMarks == nullptr) return;
    StoreCellMark(mMarks.mCellMarks[ParaCell], mOwner, ParaOperation);
  }
  void Fetched(const Tinstruction& ParaInstruction) {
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
  bool PassActionGate() { return PassGate(mSimulator.mActionThrottle); }
  void ActionUsed() { mSimulator.mActionThrottle.QuantityUsed(1); }

  // Battle loop hooks.
  bool Stopped() const { return mSimulator.mStop.load(std::memory_order_relaxed); }
  bool PassGate(TBattleLevel ParaLevel) { return PassGate(mSimulator.Throttle(ParaLevel)); }
  void UnitUsed(TBattleLevel ParaLevel) {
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
    mRound = ParaRound;
    mWatchArmed = false;
    mLoaded.fill(-1);
    mWatch.RoundStarting();
    mSimulator.mRound.store(ParaRound, std::memory_order_relaxed);
    mSimulator.mCycle.store(0, std::memory_order_relaxed);
    mSimulator.mStepStatus = {};
  }
  void CycleStarting(int ParaCycle) { mSimulator.mCycle.store(ParaCycle, std::memory_order_relaxed); }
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
    return (mSound == nullptr || mBatchSound) && !s.mActionThrottle.EnabledNow() &&
           !s.mWarriorThrottle.EnabledNow() && !s.mProcessThrottle.EnabledNow() && !s.mCycleThrottle.EnabledNow() && s.mHoldAtEnd[ha_step_end].load(std::memory_order_relaxed) == nullptr &&
           s.mHoldAtEnd[ha_cycle_end].load(std::memory_order_relaxed) == nullptr && !s.ParallelExecution() &&
           s.mBreakpointVersion.load(std::memory_order_relaxed) == mWatchVersion;
  }
  bool LockWanted() const { return mSimulator.mLockRequests.load(std::memory_order_relaxed) != 0; }
  // A run of full-speed cycles begins: the status carries on from the current one.
  void FullSpeedStarting() {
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
    const int before = ParaWarrior.ProcessQueue().Processes();
    const bool watched = before > 0 && FullSpeedWatched();
    ExecuteStep(*this, ParaCore, ParaCoreSize, ParaWarrior.ProcessQueue(), ParaWarrior.PSpace().data(),
                ParaWarrior.PSpaceSize());
    if (watched &&
        mWatch.AfterStep(mRound, mSimulator.Cycle(), ParaIndex, mSimulator.mStepStatus.mInstructionPointer, before,
                         ParaWarrior.ProcessQueue().Processes())) {
      mSimulator.SectionLock();
      FullSpeedHold();
    }
    mSimulator.EmptyHeldThrottle(ha_step_end);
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
  // A sink hears everything executed before the thread waits.
  bool PassGate(TSpeedThrottle& ParaThrottle) {
    if (TSimulator::GateOpen(ParaThrottle)) return true;
    FlushSound();
    return mSimulator.WaitAtGate(ParaThrottle);
  }

  // Some microseconds of full speed; small enough that the audio callback never
  // waits long for the sink's lock.
  static constexpr std::int32_t SoundBatchSize = 512;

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

bool TSimulator::WaitAtGate(TSpeedThrottle& ParaThrottle) {
  // Never hold the lock while waiting: the window draws paused and paced battles.
  ReleaseSectionLock();
  for (;;) {
    if (mStop.load(std::memory_order_relaxed)) return false;
    ParaThrottle.SleepIfWaitingTimeAvailable(1);
    if (static_cast<std::int64_t>(ParaThrottle.GetQuantityAvailable()) != 0) return true;
  }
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
