// Breakpoints as the simulator thread checks them between its steps, without a
// watched frame: which cell a step executed and how many processes its warrior
// has are known after the step anyway, and the few watched cells and P-space cells
// are compared with a copy taken before. Only when one of these facts concerns
// some breakpoint is the rule itself (BreakpointStepCell) asked, so a step costs
// a lookup and a few comparisons.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/breakpoints.h"
#include "engine/instruction.h"

namespace halvorn {

// Executed and written breakpoints may name a cell of a warrior's own code: mWhere
// is then the offset in its code, wherever the warrior is loaded in the round.
constexpr int BreakpointInWarriorCode = 1 << 20;

class TBreakpointWatch {
  struct TShadowCell;
  struct TShadowPSpace;

 public:
  // The list; warriors are named by their roster position. False when no
  // breakpoint is enabled: then nothing needs watching.
  bool SetBreakpoints(const std::vector<TBreakpoint>& ParaBreakpoints);
  bool Active() const { return mActive; }
  const std::vector<TBreakpoint>& Breakpoints() const { return mBreakpoints; }

  // The warriors of a round (battle index k: roster position Roster[k], loaded at
  // Loaded[k], its P-space PSpaces[k]) and the core as it is now; before the round's
  // steps are checked.
  void Arm(const Tinstruction* ParaCore, int ParaCoreSize, int ParaWarriorCount, const int* ParaRoster,
           const int* ParaLoaded, std::int16_t* const* ParaPSpaces, int ParaPSpaceSize);

  // The watched cells as they are now, before steps are checked again after
  // something else may have changed them (the end of the last round).
  void Refresh() {
    for (TShadowCell& cell : mCells) cell.mContents = mCore[cell.mCell];
    for (TShadowPSpace& cell : mPSpace) cell.mContents = *cell.mValue;
  }
  // A new round's first step is the first of its cycle.
  void RoundStarting() { mLastCycle = -1; }

  // After a step of battle index ParaWarrior that executed ParaPC: whether it hit a
  // breakpoint (then Hit() says which).
  bool AfterStep(int ParaRound, int ParaCycle, int ParaWarrior, int ParaPC, int ParaProcessesBefore,
                 int ParaProcessesAfter) {
    const bool firstOfCycle = ParaCycle != mLastCycle;
    mLastCycle = ParaCycle;
    if (__builtin_expect(
            !mFilter.MayHit(ParaCycle, firstOfCycle, ParaWarrior, ParaPC, ParaProcessesBefore, ParaProcessesAfter), 1))
      return false;
    return Check(ParaRound, ParaCycle, ParaWarrior, ParaPC, ParaProcessesBefore, ParaProcessesAfter, firstOfCycle);
  }

  // Which steps may concern some breakpoint, so that only those are checked: the
  // watch's tables as it holds them for the round, without the watch, for a loop that
  // keeps a copy where its stores to the core cannot reach it (its registers). Only
  // compares: which cells changed is worked out again where one may have.
  class TFilter {
   public:
    bool MayHit(int ParaCycle, bool ParaFirstOfCycle, int ParaWarrior, int ParaPC, int ParaProcessesBefore,
                int ParaProcessesAfter) const {
      bool maybe = mExecuted[ParaPC] != 0;
      if (ParaFirstOfCycle)
        for (int i = 0; i < mCycleCount; ++i) maybe |= mCycles[i] == ParaCycle;
      if (ParaProcessesAfter != ParaProcessesBefore)
        for (int i = 0; i < mCountCount; ++i) maybe |= mCounts[i] == ParaProcessesAfter;
      for (int i = 0; i < mCellCount; ++i) maybe |= !(mCore[mCells[i].mCell] == mCells[i].mContents);
      // Only the stepping warrior's P-space.
      for (int i = mPSpaceFrom[ParaWarrior]; i < mPSpaceFrom[ParaWarrior + 1]; ++i)
        maybe |= *mPSpace[i].mValue != mPSpace[i].mContents;
      return maybe;
    }

   private:
    friend class TBreakpointWatch;
    const std::uint8_t* mExecuted = nullptr;
    const Tinstruction* mCore = nullptr;
    const int* mCycles = nullptr;
    const int* mCounts = nullptr;
    const TShadowCell* mCells = nullptr;
    const TShadowPSpace* mPSpace = nullptr;
    const int* mPSpaceFrom = nullptr;
    int mCycleCount = 0;
    int mCountCount = 0;
    int mCellCount = 0;
  };
  // Valid from Arm on, while the breakpoints stay.
  const TFilter& Filter() const { return mFilter; }
  // For a loop that filters steps itself (Filter()) and knows which is the first of
  // its cycle: a step that may hit, checked as AfterStep checks it.
  bool CheckStep(int ParaRound, int ParaCycle, int ParaWarrior, int ParaPC, int ParaProcessesBefore,
                 int ParaProcessesAfter, bool ParaFirstOfCycle) {
    mLastCycle = ParaCycle;
    return Check(ParaRound, ParaCycle, ParaWarrior, ParaPC, ParaProcessesBefore, ParaProcessesAfter,
                 ParaFirstOfCycle);
  }
  // After such a loop's steps: the last was of cycle ParaCycle.
  void StepsChecked(int ParaCycle) { mLastCycle = ParaCycle; }
  // At the end of a round.
  bool RoundEnded(int ParaRound);

  const TBreakpointHit& Hit() const { return mHit; }

 private:
  bool Check(int ParaRound, int ParaCycle, int ParaWarrior, int ParaPC, int ParaProcessesBefore,
             int ParaProcessesAfter, bool ParaFirstOfCycle);

  struct TShadowCell {
    int mCell;
    Tinstruction mContents;
    bool mChanged;
  };
  struct TShadowPSpace {
    int mWarrior;  // battle index
    int mIndex;
    std::int16_t* mValue;
    std::int16_t mContents;
    bool mChanged;
  };

  std::vector<TBreakpoint> mBreakpoints;  // as set
  std::vector<TBreakpoint> mResolved;     // cells of warriors' code as loaded in the round
  bool mActive = false;
  const Tinstruction* mCore = nullptr;
  std::vector<int> mRoster;
  std::vector<std::uint8_t> mExecuted;  // by cell: an executed breakpoint names it
  std::vector<TShadowCell> mCells;
  std::vector<TShadowPSpace> mPSpace;  // by warrior
  std::vector<int> mPSpaceFrom;        // by warrior: its first in mPSpace, then the end
  std::vector<int> mCounts;  // process counts named, 0 for a death
  std::vector<int> mCycles;  // cycles named
  int mLastCycle = -1;
  TFilter mFilter;
  TBreakpointHit mHit;
};

}  // namespace halvorn
