#include "engine/pmars_placement.h"

#include <utility>

namespace halvorn {

namespace {
// Redraws of one placement before it backs up to the warrior a draw clashed with,
// and back-ups before the draws give way to the sorted gaps.
constexpr int RedrawsBeforeBackUp = 20;
constexpr int BackUps = 4;
}  // namespace

std::int32_t PmarsNextRandom(std::int32_t ParaSeed) {
  constexpr std::int32_t modulus = 2147483647;
  constexpr std::int32_t quotient = modulus / 16807;   // 127773
  constexpr std::int32_t remainder = modulus % 16807;  // 2836
  std::int32_t next = 16807 * (ParaSeed % quotient) - remainder * (ParaSeed / quotient);
  if (next < 0) next += modulus;
  return next;
}

std::int32_t PmarsRandomAfter(std::int32_t ParaSeed, std::int64_t ParaSteps) {
  constexpr std::int64_t modulus = 2147483647;
  std::int64_t s = ParaSeed;
  std::int64_t factor = 16807;
  for (std::int64_t k = ParaSteps; k > 0; k >>= 1) {
    if (k & 1) s = s * factor % modulus;
    factor = factor * factor % modulus;
  }
  return static_cast<std::int32_t>(s);
}

TPmarsPlacement::TPmarsPlacement(int ParaCoreSize, int ParaMinDistance, int ParaWarriors, std::int32_t ParaSeed,
                                 bool ParaPermutate)
    : mCoreSize(ParaCoreSize),
      mMinDistance(ParaMinDistance),
      mWarriors(ParaWarriors),
      mSeed(ParaSeed),
      mPermutate(ParaPermutate && ParaWarriors == 2) {}

std::int64_t TPmarsPlacement::PermutationCount() const {
  return static_cast<std::int64_t>(mWarriors) * (mCoreSize + 1 - 2 * static_cast<std::int64_t>(mMinDistance));
}

void TPmarsPlacement::FillTable() {
  mTable.resize(static_cast<std::size_t>(PermutationCount()));
  for (std::size_t k = 0; k < mTable.size(); ++k) mTable[k] = static_cast<std::int32_t>(k);
  mTableLeft = mTable.size();
}

void TPmarsPlacement::NextRound(std::vector<std::int32_t>& ParaPositions, int& ParaFirstMover) {
  ParaPositions.assign(static_cast<std::size_t>(mWarriors), 0);
  ParaFirstMover = -1;
  if (mWarriors < 2) return;
  const std::int32_t span = mCoreSize + 1 - 2 * mMinDistance;
  if (mPermutate) {
    // A series longer than the table deals it out again.
    if (mTableLeft == 0) FillTable();
    const std::size_t t = static_cast<std::size_t>(mSeed) % mTableLeft;
    const std::int32_t entry = mTable[t];
    ParaPositions[1] = mMinDistance + entry / mWarriors;
    ParaFirstMover = entry % mWarriors;
    mTable[t] = mTable[--mTableLeft];
    mSeed = PmarsNextRandom(mSeed);
    return;
  }
  if (mWarriors == 2) {
    ParaPositions[1] = mMinDistance + mSeed % span;
    mSeed = PmarsNextRandom(mSeed);
    return;
  }
  if (!PlaceByDraws(ParaPositions)) PlaceBySortedGaps(ParaPositions);
}

// Each warrior after the first draws until it keeps the minimum distance from the
// warriors placed before it in this round (measured straight, not around the core).
bool TPmarsPlacement::PlaceByDraws(std::vector<std::int32_t>& ParaPositions) {
  const std::int32_t span = mCoreSize + 1 - 2 * mMinDistance;
  int redraws = RedrawsBeforeBackUp;
  int backUps = BackUps;
  for (int current = 1; current < mWarriors;) {
    mSeed = PmarsNextRandom(mSeed);
    const std::int32_t position = mMinDistance + mSeed % span;
    ParaPositions[static_cast<std::size_t>(current)] = position;
    int clash = 1;
    for (; clash < current; ++clash) {
      std::int32_t gap = position - ParaPositions[static_cast<std::size_t>(clash)];
      if (gap < 0) gap = -gap;
      if (gap < mMinDistance) break;
    }
    if (clash == current) {
      ++current;
    } else if (backUps == 0) {
      return false;
    } else if (redraws == 0) {
      current = clash;
      --backUps;
      redraws = RedrawsBeforeBackUp;
    } else {
      --redraws;
    }
  }
  return true;
}

// The free room beyond the minimum distances is cut at sorted draws; the warriors
// then swap places at random.
void TPmarsPlacement::PlaceBySortedGaps(std::vector<std::int32_t>& ParaPositions) {
  const std::int32_t room = mCoreSize - mMinDistance * mWarriors + 1;
  std::vector<std::int32_t> cuts;
  for (int i = 1; i < mWarriors; ++i) {
    mSeed = PmarsNextRandom(mSeed);
    const std::int32_t cut = room > 0 ? mSeed % room : 0;
    auto at = cuts.end();
    while (at != cuts.begin() && *(at - 1) > cut) --at;
    cuts.insert(at, cut);
  }
  for (int i = 1; i < mWarriors; ++i)
    ParaPositions[static_cast<std::size_t>(i)] = cuts[static_cast<std::size_t>(i - 1)] + mMinDistance * i;
  for (int i = 1; i < mWarriors; ++i) {
    mSeed = PmarsNextRandom(mSeed);
    const int j = i + mSeed % (mWarriors - i);
    std::swap(ParaPositions[static_cast<std::size_t>(i)], ParaPositions[static_cast<std::size_t>(j)]);
  }
}

}  // namespace halvorn
