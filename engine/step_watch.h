// Watching a battle step by step, for breakpoints and traces: every warrior step runs
// through the executor's framed step with a frame that records what the step did
// (where, what, its pointers, the cells and the P-space cell it wrote, with their
// contents before and after), and an observer hears each step and may hold the
// battle. Only runs that ask for it take this path; no other frame or loop changes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/battle_loop.h"
#include "engine/executor.h"
#include "engine/instruction.h"

namespace halvorn {

// A cell a step wrote (as the core picture marks writes): its contents before and after.
struct TCellWrite {
  std::int16_t mCell = 0;
  Tinstruction mOld = EmptyCell;
  Tinstruction mNew = EmptyCell;
};

// One warrior step.
struct TStepRecord {
  int mRound = 0;
  int mCycle = 0;
  int mWarrior = 0;  // index in the battle
  std::int16_t mPC = 0;
  Tinstruction mInstruction = EmptyCell;  // as fetched
  std::int16_t mAPointer = 0;
  std::int16_t mBPointer = 0;
  int mProcessesBefore = 0;
  int mProcessesAfter = 0;
  int mWriteCount = 0;
  TCellWrite mWrites[3];  // at most both operands' cells and the operation's target
  // The P-space cell STP wrote, if its value changed (index -1: none).
  int mPSpaceIndex = -1;
  std::int16_t mPSpaceOld = 0;
  std::int16_t mPSpaceNew = 0;
};

// The frame of the watched step (see ExecuteStep): no locks, gates or sound.
class TStepWatchFrame {
 public:
  void Begin(TStepRecord& ParaRecord, Tinstruction* ParaCore, int ParaCoreSize, std::int16_t* ParaPSpace,
             int ParaPSpaceSize) {
    mRecord = &ParaRecord;
    mCore = ParaCore;
    mCoreSize = ParaCoreSize;
    mPSpace = ParaPSpace;
    mPSpaceSize = ParaPSpaceSize;
    ParaRecord.mWriteCount = 0;
    ParaRecord.mPSpaceIndex = -1;
  }

  void Lock() {}
  void UnLock() {}
  void Fetched(const Tinstruction&) {}
  bool PassActionGate() { return true; }
  void ActionUsed() {}

  void Mark(int ParaCell, TSimulatorCoreVisualizerCellOperationType ParaOperation) {
    if (ParaOperation != scv_cot_written && ParaOperation != scv_cot_decrement && ParaOperation != scv_cot_increment)
      return;
    TStepRecord& r = *mRecord;
    for (int i = 0; i < r.mWriteCount; ++i)
      if (r.mWrites[i].mCell == ParaCell) return;
    // Only the operands' intermediate cells can have changed before a mark: the
    // operands mark after their change, the operation before its own.
    const Tinstruction old = ParaCell == mIntermediate[0]   ? mBefore[0]
                             : ParaCell == mIntermediate[1] ? mBefore[1]
                                                            : mCore[ParaCell];
    r.mWrites[r.mWriteCount++] = {static_cast<std::int16_t>(ParaCell), old, old};
  }

  void StepProgress(TStepStage ParaStage, const TExecutorState& ParaState) {
    TStepRecord& r = *mRecord;
    if (ParaStage == sts_fetched) {
      r.mPC = ParaState.mPC;
      r.mInstruction = ParaState.mInstructionRegister;
      // The cells an operand's increment or decrement can change, before the step.
      mIntermediate[0] = executor_detail::SumWrap(ParaState.mPC, ParaState.mInstructionRegister.mValueA, mCoreSize);
      mIntermediate[1] = executor_detail::SumWrap(ParaState.mPC, ParaState.mInstructionRegister.mValueB, mCoreSize);
      mBefore[0] = mCore[mIntermediate[0]];
      mBefore[1] = mCore[mIntermediate[1]];
    } else if (ParaStage == sts_addressed_b) {
      mPSpaceBefore.assign(mPSpace, mPSpace + mPSpaceSize);
    } else if (ParaStage == sts_done) {
      r.mAPointer = ParaState.mAPointer;
      r.mBPointer = ParaState.mBPointer;
      for (int i = 0; i < r.mWriteCount; ++i) r.mWrites[i].mNew = mCore[r.mWrites[i].mCell];
      for (int i = 0; i < mPSpaceSize; ++i)
        if (mPSpace[i] != mPSpaceBefore[static_cast<std::size_t>(i)]) {
          r.mPSpaceIndex = i;
          r.mPSpaceOld = mPSpaceBefore[static_cast<std::size_t>(i)];
          r.mPSpaceNew = mPSpace[i];
        }
    }
  }

 private:
  TStepRecord* mRecord = nullptr;
  Tinstruction* mCore = nullptr;
  int mCoreSize = 0;
  std::int16_t* mPSpace = nullptr;
  int mPSpaceSize = 0;
  int mIntermediate[2] = {-1, -1};
  Tinstruction mBefore[2] = {EmptyCell, EmptyCell};
  std::vector<std::int16_t> mPSpaceBefore;
};

// What hears the watched steps. Step returns false to hold the battle right after
// that step (the battle then ends there, as a stop ends it); RoundEnded likewise.
class TStepObserver {
 public:
  virtual ~TStepObserver() = default;
  // Whether the steps of this round are to be watched; the others run unwatched.
  virtual bool WatchesRound(int ParaRound) { return ParaRound > 0; }
  virtual void RoundStarting(int, const Tinstruction*, int) {}
  virtual bool Step(const TStepRecord& ParaRecord) = 0;
  virtual bool RoundEnded(int, int) { return true; }
};

// Battle hooks Base, run cycle by cycle (never at full speed) with every step of the
// rounds the observer watches through the watched step. The battle ends after the
// step or round at which the observer says so.
template <class TBase>
struct TStepWatchHooks : TBase {
  static constexpr bool BareCycles = false;

  template <class... TArgs>
  explicit TStepWatchHooks(TStepObserver& ParaObserver, TBattleArena& ParaArena, TArgs&&... ParaArgs)
      : TBase(static_cast<TArgs&&>(ParaArgs)...), mObserver(ParaObserver), mWatchArena(ParaArena) {}

  bool Stopped() const {
    if constexpr (requires(const TBase& b) { b.Stopped(); }) {
      if (TBase::Stopped()) return true;
    }
    return mHeld;
  }
  void RoundStarting(int ParaRound) {
    if constexpr (requires(TBase& b) { b.RoundStarting(ParaRound); }) TBase::RoundStarting(ParaRound);
    mRound = ParaRound;
    mCycle = 0;
    mWatching = mObserver.WatchesRound(ParaRound);
    mRoundAnnounced = false;
  }
  void CycleStarting(int ParaCycle) { mCycle = ParaCycle; }
  void RoundEnded(int ParaRound) {
    if constexpr (requires(TBase& b) { b.RoundEnded(ParaRound); }) TBase::RoundEnded(ParaRound);
    if (mWatching && !mObserver.RoundEnded(ParaRound, mWatchArena.mWarriorsAlive.load(std::memory_order_relaxed)))
      mHeld = true;
  }
  void Step(int ParaIndex, TSimulatorWarrior& ParaWarrior, Tinstruction* ParaCore, int ParaCoreSize) {
    // A warrior without processes takes no step.
    if (!mWatching || mHeld || !ParaWarrior.IsAlive()) {
      TBase::Step(ParaIndex, ParaWarrior, ParaCore, ParaCoreSize);
      return;
    }
    if (!mRoundAnnounced) {
      mRoundAnnounced = true;
      mObserver.RoundStarting(mRound, ParaCore, ParaCoreSize);
    }
    TSimulatorProcessQueue& queue = ParaWarrior.ProcessQueue();
    mRecord.mRound = mRound;
    mRecord.mCycle = mCycle;
    mRecord.mWarrior = ParaIndex;
    mRecord.mProcessesBefore = queue.Processes();
    mFrame.Begin(mRecord, ParaCore, ParaCoreSize, ParaWarrior.PSpace().data(), ParaWarrior.PSpaceSize());
    ExecuteStep(mFrame, ParaCore, ParaCoreSize, queue, ParaWarrior.PSpace().data(), ParaWarrior.PSpaceSize());
    mRecord.mProcessesAfter = queue.Processes();
    if (!mObserver.Step(mRecord)) mHeld = true;
  }
  // Whether the observer held the battle.
  bool Held() const { return mHeld; }

 private:
  TStepObserver& mObserver;
  TBattleArena& mWatchArena;
  TStepWatchFrame mFrame;
  TStepRecord mRecord;
  int mRound = 0;
  int mCycle = 0;
  bool mWatching = false;
  bool mRoundAnnounced = false;
  bool mHeld = false;
};

}  // namespace halvorn
