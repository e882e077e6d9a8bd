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

// Watches every round for the breakpoints of the list and holds at the first hit.
class TBreakpointObserver : public TStepObserver {
 public:
  explicit TBreakpointObserver(std::vector<TBreakpoint> ParaBreakpoints) : mBreakpoints(std::move(ParaBreakpoints)) {}

  const std::optional<TBreakpointHit>& Hit() const { return mHit; }

  bool Step(const TStepRecord& R) override {
    for (std::size_t b = 0; b < mBreakpoints.size(); ++b) {
      const TBreakpoint& bp = mBreakpoints[b];
      if (!bp.mEnabled || (bp.mWarrior >= 0 && bp.mWarrior != R.mWarrior)) continue;
      int cell = -1;
      switch (bp.mKind) {
        case bpk_executed:
          if (R.mPC == bp.mWhere) cell = R.mPC;
          break;
        case bpk_written:
          for (int w = 0; w < R.mWriteCount; ++w)
            if (R.mWrites[w].mCell == bp.mWhere && !(R.mWrites[w].mOld == R.mWrites[w].mNew)) cell = bp.mWhere;
          break;
        case bpk_processes:
          if (R.mProcessesAfter == bp.mWhere && R.mProcessesBefore != bp.mWhere) cell = R.mPC;
          break;
        case bpk_dies:
          if (R.mProcessesAfter == 0) cell = R.mPC;
          break;
        case bpk_cycle:
          if (R.mCycle == bp.mWhere && R.mCycle != mLastCycle) cell = R.mPC;
          break;
        case bpk_pspace_written:
          if (R.mPSpaceIndex >= 0 && R.mPSpaceIndex == bp.mWhere) cell = R.mPSpaceIndex;
          break;
        case bpk_round_ends:
          break;
      }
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
      if (mBreakpoints[b].mEnabled && mBreakpoints[b].mKind == bpk_round_ends) {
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

}  // namespace halvorn
