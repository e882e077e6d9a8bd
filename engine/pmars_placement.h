// Where pMARS puts the warriors of each round, so that its fixed series (a seed
// given, or drawn from the warriors' code) give its very battles here: its
// "minimal standard" generator, the placement of two or more warriors, and the
// table of every position and first mover that its permutation mode deals out.
#pragma once

#include <cstdint>
#include <vector>

namespace halvorn {

// One step of the Park-Miller generator: 16807 * s mod (2^31 - 1), by Schrage's method.
std::int32_t PmarsNextRandom(std::int32_t ParaSeed);
// The generator's state ParaSteps steps after ParaSeed, in log(ParaSteps) time:
// ParaSeed * 16807^ParaSteps mod (2^31 - 1), by squaring.
std::int32_t PmarsRandomAfter(std::int32_t ParaSeed, std::int64_t ParaSteps);

class TPmarsPlacement {
 public:
  // ParaSeed is the generator's state before the first round. With ParaPermutate
  // (two warriors only) every pair of position and first mover is dealt once before
  // any comes again.
  TPmarsPlacement(int ParaCoreSize, int ParaMinDistance, int ParaWarriors, std::int32_t ParaSeed,
                  bool ParaPermutate);

  // The number of pairs the permutation table holds: its rounds when none are asked.
  std::int64_t PermutationCount() const;

  // The next round: the load address of every warrior (the first at 0) and, in the
  // permutation mode, the warrior that moves first (otherwise -1: the caller rotates).
  void NextRound(std::vector<std::int32_t>& ParaPositions, int& ParaFirstMover);

 private:
  bool PlaceByDraws(std::vector<std::int32_t>& ParaPositions);
  void PlaceBySortedGaps(std::vector<std::int32_t>& ParaPositions);
  void FillTable();

  int mCoreSize;
  int mMinDistance;
  int mWarriors;
  std::int32_t mSeed;
  bool mPermutate;
  std::vector<std::int32_t> mTable;  // permutation entries: position index * warriors + first mover
  std::size_t mTableLeft = 0;
};

}  // namespace halvorn
