// pMARS's placement: its generator, and the properties every round's placement must
// have whatever the draws: warrior 1 at 0, the others within the core and the
// minimum distance apart; the permutation table deals every pair once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/pmars_placement.h"

namespace halvorn {
namespace {

TEST(PmarsRandom, IsTheMinimalStandardGenerator) {
  // Park and Miller's published check: from seed 1, the 10000th value is 1043618065.
  EXPECT_EQ(PmarsNextRandom(1), 16807);
  EXPECT_EQ(PmarsNextRandom(16807), 282475249);
  std::int32_t s = 1;
  for (int k = 0; k < 10000; ++k) s = PmarsNextRandom(s);
  EXPECT_EQ(s, 1043618065);
  // The largest state stays below the modulus without overflow.
  EXPECT_EQ(PmarsNextRandom(2147483646), 2147483647 - 16807);
}

TEST(PmarsRandom, JumpsAheadAsManyStepsAsAsked) {
  // Park and Miller's check again, reached in one jump; and jumps from other seeds.
  EXPECT_EQ(PmarsRandomAfter(1, 10000), 1043618065);
  for (const std::int32_t seed : {1, 2900, 7899, 2147483646}) {
    std::int32_t s = seed;
    for (int steps = 0; steps <= 300; ++steps) {
      ASSERT_EQ(PmarsRandomAfter(seed, steps), s) << "seed " << seed << ", " << steps << " steps";
      s = PmarsNextRandom(s);
    }
  }
}

TEST(PmarsPlacement, TwoWarriorsFollowTheSeed) {
  // -F 3000 with d = 100: seed 2900; round 1 at 3000, then d + s mod (8000 + 1 - 200).
  TPmarsPlacement placement(8000, 100, 2, 2900, false);
  std::vector<std::int32_t> positions;
  int first = 0;
  std::int32_t s = 2900;
  for (int round = 0; round < 50; ++round) {
    placement.NextRound(positions, first);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[1], 100 + s % 7801) << "round " << round;
    EXPECT_EQ(first, -1);
    s = PmarsNextRandom(s);
  }
}

void ExpectApart(const std::vector<std::int32_t>& ParaPositions, int ParaCoreSize, int ParaDistance) {
  ASSERT_EQ(ParaPositions[0], 0);
  for (std::size_t i = 1; i < ParaPositions.size(); ++i) {
    EXPECT_GE(ParaPositions[i], ParaDistance);
    EXPECT_LE(ParaPositions[i], ParaCoreSize - ParaDistance);
    for (std::size_t j = 1; j < i; ++j) EXPECT_GE(std::abs(ParaPositions[i] - ParaPositions[j]), ParaDistance);
  }
}

TEST(PmarsPlacement, ManyWarriorsKeepTheMinimumDistance) {
  struct Row {
    int coreSize, distance, warriors;
  };
  // Roomy cores place by draws; crowded ones need back-ups or the sorted gaps.
  const Row rows[] = {{8000, 100, 3}, {8000, 100, 4}, {8000, 100, 36}, {8000, 100, 70},
                      {800, 20, 10},  {800, 20, 35},  {8000, 200, 30}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.coreSize << "/" << row.distance << "/" << row.warriors);
    TPmarsPlacement placement(row.coreSize, row.distance, row.warriors, 12345, false);
    std::vector<std::int32_t> positions;
    int first = 0;
    for (int round = 0; round < 200; ++round) {
      placement.NextRound(positions, first);
      ASSERT_EQ(static_cast<int>(positions.size()), row.warriors);
      ExpectApart(positions, row.coreSize, row.distance);
      EXPECT_EQ(first, -1);
    }
  }
}

TEST(PmarsPlacement, AFullCoreLeavesOnlyTheSortedGaps) {
  // Four warriors of distance 100 in 400 cells: the only placement is 100, 200, 300 in
  // some order, which only the sorted gaps find (room for cuts: 400 - 400 + 1 = 1).
  TPmarsPlacement placement(400, 100, 4, 777, false);
  std::vector<std::int32_t> positions;
  int first = 0;
  std::set<std::vector<std::int32_t>> orders;
  for (int round = 0; round < 100; ++round) {
    placement.NextRound(positions, first);
    std::vector<std::int32_t> sorted(positions.begin() + 1, positions.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::int32_t>{100, 200, 300}));
    orders.insert(positions);
  }
  EXPECT_GT(orders.size(), 1u) << "the warriors swap places at random";
}

TEST(PmarsPlacement, PermutationsDealEveryPairOnce) {
  struct Row {
    int coreSize, distance;
  };
  for (const Row row : {Row{8000, 100}, Row{800, 20}, Row{250, 100}}) {
    TPmarsPlacement placement(row.coreSize, row.distance, 2, 4242, true);
    const std::int64_t count = placement.PermutationCount();
    EXPECT_EQ(count, 2 * (row.coreSize + 1 - 2 * row.distance));
    std::set<std::pair<std::int32_t, int>> dealt;
    std::vector<std::int32_t> positions;
    int first = 0;
    for (std::int64_t round = 0; round < count; ++round) {
      placement.NextRound(positions, first);
      ASSERT_TRUE(first == 0 || first == 1);
      ASSERT_GE(positions[1], row.distance);
      ASSERT_LE(positions[1], row.coreSize - row.distance);
      EXPECT_TRUE(dealt.insert({positions[1], first}).second) << "dealt twice: " << positions[1] << "/" << first;
    }
    EXPECT_EQ(static_cast<std::int64_t>(dealt.size()), count);
    // A longer series deals the table again.
    placement.NextRound(positions, first);
    EXPECT_TRUE(dealt.count({positions[1], first}));
  }
}

}  // namespace
}  // namespace halvorn
