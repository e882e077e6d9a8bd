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
    bool maybe = mExecuted[static_cast<std::size_t>(ParaPC)] != 0;
    if (firstOfCycle)
      for (const int cycle : mCycles) maybe |= cycle == ParaCycle;
    if (ParaProcessesAfter != ParaProcessesBefore)
      for (const int count : mCounts) maybe |= count == ParaProcessesAfter;
    for (TShadowCell& cell : mCells) {
      cell.mChanged = !(mCore[cell.mCell] == cell.mContents);
      maybe |= cell.mChanged;
    }
    for (TShadowPSpace& cell : mPSpace) {
      cell.mChanged = cell.mWarrior == ParaWarrior && *cell.mValue != cell.mContents;
      maybe |= cell.mChanged;
    }
    if (!maybe) return false;
    return Check(ParaRound, ParaCycle, ParaWarrior, ParaPC, ParaProcessesBefore, ParaProcessesAfter, firstOfCycle);
  }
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
  std::vector<TShadowPSpace> mPSpace;
  std::vector<int> mCounts;  // process counts named, 0 for a death
  std::vector<int> mCycles;  // cycles named
  int mLastCycle = -1;
  TBreakpointHit mHit;
};

}  // namespace halvorn
