// Breakpoints on a watched battle (step_watch.h): the battle holds right after the
// step, or at the end of the round, that hits one.
#pragma once

#include <optional>
#include <vector>

#include "engine/step_watch.h"

namespace halvorn {

enum TBreakpointKind : std::uint8_t {
  bpk_executed,       // cell mWhere is executed
  bpk_written,        // a field of cell mWhere changes
  bpk_processes,      // a warrior's process count becomes mWhere
  bpk_dies,           // a warrior's last process ends
  bpk_round_ends,     // a round ends
  bpk_cycle,          // the first step of cycle mWhere
  bpk_pspace_written  // a warrior's P-space cell mWhere changes
};

struct TBreakpoint {
  TBreakpointKind mKind = bpk_executed;
  int mWhere = 0;      // the cell, count, cycle or P-space index the kind names
  int mWarrior = -1;   // the warrior (index in the battle) it is for; -1: any
  bool mEnabled = true;
};

// Where a breakpoint was hit: the step (or round end) and the cell it names (the
// executed or written cell, the P-space index, or the stepping cell; -1 at a round's end).
struct TBreakpointHit {
  int mBreakpoint = 0;  // index in the list
  int mRound = 0;
  int mCycle = 0;
  int mWarrior = -1;
  int mCell = -1;
};

// What a step did, as far as a breakpoint looks at it. Which cells and P-space
// cells it changed are asked of the caller (CellChanged(cell), PSpaceChanged(index)),
// so that a watcher may keep them as it likes.
struct TBreakpointStep {
  int mCycle = 0;
  int mWarrior = 0;  // as the breakpoints name warriors
  int mPC = 0;
  int mProcessesBefore = 0;
  int mProcessesAfter = 0;
  bool mFirstOfCycle = false;
};

// The cell a step hits a breakpoint at (see TBreakpointHit), or -1: the rule of
// every kind but the round's end, for every watcher.
template <class TCellChanged, class TPSpaceChanged>
int BreakpointStepCell(const TBreakpoint& ParaBreakpoint, const TBreakpointStep& ParaStep,
                       const TCellChanged& CellChanged, const TPSpaceChanged& PSpaceChanged) {
  const TBreakpoint& bp = ParaBreakpoint;
  if (!bp.mEnabled || (bp.mWarrior >= 0 && bp.mWarrior != ParaStep.mWarrior)) return -1;
  switch (bp.mKind) {
    case bpk_executed:
      return ParaStep.mPC == bp.mWhere ? ParaStep.mPC : -1;
    case bpk_written:
      return CellChanged(bp.mWhere) ? bp.mWhere : -1;
    case bpk_processes:
      return ParaStep.mProcessesAfter == bp.mWhere && ParaStep.mProcessesBefore != bp.mWhere ? ParaStep.mPC : -1;
    case bpk_dies:
      return ParaStep.mProcessesAfter == 0 ? ParaStep.mPC : -1;
    case bpk_cycle:
      return ParaStep.mCycle == bp.mWhere && ParaStep.mFirstOfCycle ? ParaStep.mPC : -1;
    case bpk_pspace_written:
      return PSpaceChanged(bp.mWhere) ? bp.mWhere : -1;
    case bpk_round_ends:
      break;
  }
  return -1;
}

// Whether the end of a round hits the breakpoint.
inline bool BreakpointRoundEnds(const TBreakpoint& ParaBreakpoint) {
  return ParaBreakpoint.mEnabled && ParaBreakpoint.mKind == bpk_round_ends;
}

// Watches every round for the breakpoints of the list and holds at the first hit.
class TBreakpointObserver : public TStepObserver {
 public:
  explicit TBreakpointObserver(std::vector<TBreakpoint> ParaBreakpoints) : mBreakpoints(std::move(ParaBreakpoints)) {}

  const std::optional<TBreakpointHit>& Hit() const { return mHit; }

  bool Step(const TStepRecord& R) override {
    const TBreakpointStep step{R.mCycle, R.mWarrior, R.mPC, R.mProcessesBefore, R.mProcessesAfter,
                               R.mCycle != mLastCycle};
    const auto cellChanged = [&R](int ParaCell) {
      for (int w = 0; w < R.mWriteCount; ++w)
        if (R.mWrites[w].mCell == ParaCell && !(R.mWrites[w].mOld == R.mWrites[w].mNew)) return true;
      return false;
    };
    const auto pspaceChanged = [&R](int ParaIndex) { return R.mPSpaceIndex >= 0 && R.mPSpaceIndex == ParaIndex; };
    for (std::size_t b = 0; b < mBreakpoints.size(); ++b) {
      const int cell = BreakpointStepCell(mBreakpoints[b], step, cellChanged, pspaceChanged);
      if (cell >= 0) {
        mHit = TBreakpointHit{static_cast<int>(b), R.mRound, R.mCycle, R.mWarrior, cell};
        return false;
      }
    }
    mLastCycle = R.mCycle;
    return true;
  }

  bool RoundEnded(int ParaRound, int) override {
    mLastCycle = 0;
    for (std::size_t b = 0; b < mBreakpoints.size(); ++b)
      if (BreakpointRoundEnds(mBreakpoints[b])) {
        mHit = TBreakpointHit{static_cast<int>(b), ParaRound, 0, -1, -1};
        return false;
      }
    return true;
  }

 private:
  std::vector<TBreakpoint> mBreakpoints;
  std::optional<TBreakpointHit> mHit;
  int mLastCycle = 0;
};

// The list after the warrior at roster position ParaPosition left the roster: its
// own breakpoints go, and those of the warriors after it follow them down a place,
// so that none comes to name another warrior.
inline void BreakpointsWithoutWarrior(std::vector<TBreakpoint>& ParaBreakpoints, int ParaPosition) {
  std::erase_if(ParaBreakpoints,
                [&](const TBreakpoint& ParaBreakpoint) { return ParaBreakpoint.mWarrior == ParaPosition; });
  for (TBreakpoint& bp : ParaBreakpoints)
    if (bp.mWarrior > ParaPosition) --bp.mWarrior;
}

}  // namespace halvorn
