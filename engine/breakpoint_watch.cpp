/*
 * Watches a round for breakpoints by turning the list into small lookup tables and shadow copies
 * of the watched cells. SetBreakpoints stores the list and drops what belonged to the previous
 * one; Arm then resolves it against one round's core, load positions and P-spaces, and publishes
 * the tables through mFilter. Steps that pass the filter reach Check, which asks the exact rule
 * and then refreshes the copies. RoundEnded handles the breakpoints that no step can trigger.
 */
#include "engine/breakpoint_watch.h"

#include <algorithm>

namespace halvorn {

bool TBreakpointWatch::SetBreakpoints(const std::vector<TBreakpoint>& ParaBreakpoints) {
  mBreakpoints = ParaBreakpoints;
  mActive = std::any_of(mBreakpoints.begin(), mBreakpoints.end(), [](const TBreakpoint& b) { return b.mEnabled; });
  mResolved.clear();
  mExecuted.clear();
  mCells.clear();
  mPSpace.clear();
  mCounts.clear();
  mCycles.clear();
  mPSpaceFrom.clear();
  // The filter points into the vectors cleared above, so it is reset with them; Arm must run
  // before another step is filtered, since MayHit reads mExecuted without a null test.
  mCore = nullptr;
  mFilter = TFilter{};
  return mActive;
}

void TBreakpointWatch::Arm(const Tinstruction* ParaCore, int ParaCoreSize, int ParaWarriorCount,
                           const int* ParaRoster, const int* ParaLoaded, std::int16_t* const* ParaPSpaces,
                           int ParaPSpaceSize) {
  mCore = ParaCore;
  mRoster.assign(ParaRoster, ParaRoster + ParaWarriorCount);
  // Entries that cannot apply in this round are disabled rather than erased, so an index into
  // mResolved is also an index into mBreakpoints.
  mResolved = mBreakpoints;
  mExecuted.assign(static_cast<std::size_t>(std::max(ParaCoreSize, 1)), 0);
  mCells.clear();
  mPSpace.clear();
  mCounts.clear();
  mCycles.clear();
  for (TBreakpoint& bp : mResolved) {
    if (!bp.mEnabled) continue;
    if ((bp.mKind == bpk_executed || bp.mKind == bpk_written) && bp.mWhere >= BreakpointInWarriorCode) {
      // A cell of a warrior's code: where that warrior is loaded in this round; a
      // warrior not in the round has none.
      const auto k = std::find(mRoster.begin(), mRoster.end(), bp.mWarrior);
      if (k == mRoster.end() || ParaCoreSize <= 0) {
        bp.mEnabled = false;
        continue;
      }
      const int loaded = ParaLoaded[k - mRoster.begin()];
      if (loaded < 0) {
        bp.mEnabled = false;
        continue;
      }
      // Wraps around the end of the core: offset 15 in a warrior loaded at 7990 of 8000 cells
      // gives 8005 % 8000 = 5.
      bp.mWhere = (loaded + bp.mWhere - BreakpointInWarriorCode) % ParaCoreSize;
    }
    if ((bp.mKind == bpk_executed || bp.mKind == bpk_written) && (bp.mWhere < 0 || bp.mWhere >= ParaCoreSize)) {
      bp.mEnabled = false;
      continue;
    }
    switch (bp.mKind) {
      case bpk_executed:
        mExecuted[static_cast<std::size_t>(bp.mWhere)] = 1;
        break;
      case bpk_written:
        // One copy per cell is enough, as breakpoints on the same cell share its mChanged flag.
        if (std::none_of(mCells.begin(), mCells.end(), [&](const TShadowCell& c) { return c.mCell == bp.mWhere; }))
          mCells.push_back({bp.mWhere, ParaCore[bp.mWhere], false});
        break;
      case bpk_processes:
        mCounts.push_back(bp.mWhere);
        break;
      case bpk_dies:
        // A death is the process count falling to 0, so it uses the same table as the named
        // counts.
        mCounts.push_back(0);
        break;
      case bpk_cycle:
        mCycles.push_back(bp.mWhere);
        break;
      case bpk_pspace_written:
        // Without a copy, pspaceChanged answers false for this index.
        if (bp.mWhere < 0 || bp.mWhere >= ParaPSpaceSize) break;
        for (int k = 0; k < ParaWarriorCount; ++k)
          if (bp.mWarrior < 0 || bp.mWarrior == mRoster[static_cast<std::size_t>(k)])
            mPSpace.push_back({k, bp.mWhere, ParaPSpaces[k] + bp.mWhere, ParaPSpaces[k][bp.mWhere], false});
        break;
      case bpk_round_ends:
        break;
    }
  }
  std::stable_sort(mPSpace.begin(), mPSpace.end(),
                   [](const TShadowPSpace& a, const TShadowPSpace& b) { return a.mWarrior < b.mWarrior; });
  // Warrior k owns entries From[k] up to but excluding From[k + 1]. Copies for warriors 0, 0 and 2
  // of three give 0, 2, 2, 3, so warrior 1 has an empty range.
  mPSpaceFrom.assign(static_cast<std::size_t>(std::max(ParaWarriorCount, 0)) + 1, 0);
  for (int k = 0, i = 0; k < ParaWarriorCount; ++k) {
    while (i < static_cast<int>(mPSpace.size()) && mPSpace[static_cast<std::size_t>(i)].mWarrior == k) ++i;
    mPSpaceFrom[static_cast<std::size_t>(k) + 1] = i;
  }
  // Taken only now, because a growing vector may move its storage.
  mFilter.mExecuted = mExecuted.data();
  mFilter.mCore = mCore;
  mFilter.mCycles = mCycles.data();
  mFilter.mCycleCount = static_cast<int>(mCycles.size());
  mFilter.mCounts = mCounts.data();
  mFilter.mCountCount = static_cast<int>(mCounts.size());
  mFilter.mCells = mCells.data();
  mFilter.mCellCount = static_cast<int>(mCells.size());
  mFilter.mPSpace = mPSpace.data();
  mFilter.mPSpaceFrom = mPSpaceFrom.data();
}

bool TBreakpointWatch::Check(int ParaRound, int ParaCycle, int ParaWarrior, int ParaPC, int ParaProcessesBefore,
                             int ParaProcessesAfter, bool ParaFirstOfCycle) {
  for (TShadowCell& cell : mCells) cell.mChanged = !(mCore[cell.mCell] == cell.mContents);
  for (TShadowPSpace& cell : mPSpace) cell.mChanged = cell.mWarrior == ParaWarrior && *cell.mValue != cell.mContents;
  const int roster = ParaWarrior < static_cast<int>(mRoster.size()) ? mRoster[static_cast<std::size_t>(ParaWarrior)] : -1;
  const TBreakpointStep step{ParaCycle, roster, ParaPC, ParaProcessesBefore, ParaProcessesAfter, ParaFirstOfCycle};
  const auto cellChanged = [this](int ParaCell) {
    for (const TShadowCell& cell : mCells)
      if (cell.mCell == ParaCell) return cell.mChanged;
    return false;
  };
  const auto pspaceChanged = [this, ParaWarrior](int ParaIndex) {
    for (const TShadowPSpace& cell : mPSpace)
      if (cell.mWarrior == ParaWarrior && cell.mIndex == ParaIndex) return cell.mChanged;
    return false;
  };
  bool hit = false;
  // The earliest breakpoint in the list wins when several match the same step.
  for (std::size_t b = 0; b < mResolved.size() && !hit; ++b) {
    const int cell = BreakpointStepCell(mResolved[b], step, cellChanged, pspaceChanged);
    if (cell >= 0) {
      mHit = TBreakpointHit{static_cast<int>(b), ParaRound, ParaCycle, roster, cell};
      hit = true;
    }
  }
  // The next step compares with the contents this one left.
  for (TShadowCell& cell : mCells)
    if (cell.mChanged) cell.mContents = mCore[cell.mCell];
  for (TShadowPSpace& cell : mPSpace)
    if (cell.mChanged) cell.mContents = *cell.mValue;
  return hit;
}

bool TBreakpointWatch::RoundEnded(int ParaRound) {
  // Makes the next round's first step count as first of its cycle, even if the cycle number
  // repeats.
  mLastCycle = -1;
  for (std::size_t b = 0; b < mBreakpoints.size(); ++b)
    if (BreakpointRoundEnds(mBreakpoints[b])) {
      // No step caused this hit, so warrior and cell are -1.
      mHit = TBreakpointHit{static_cast<int>(b), ParaRound, 0, -1, -1};
      return true;
    }
  return false;
}

}  // namespace halvorn
