/*
 * Checks how warrior blocks are placed at random in the core. Initialize lays the core out as free
 * chunks, and each RandomWarriorPosition call takes a block out of one and leaves the usable
 * remains as new chunks. The first cases feed scripted draws and check exact positions and chunks,
 * while the last two seed the real generator and check spacing and repeatability.
 */
#include "engine/random_position_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace halvorn {
namespace {

// Draws a scripted sequence, so that each case knows its random numbers.
class TScriptedGenerator : public TRandomWarriorPositionGenerator {
 public:
  std::deque<std::int32_t> mDraws;
  int mDrawCount = 0;

 protected:
  std::int32_t DrawRandom(std::int32_t ParaRange) override {
    ++mDrawCount;
    // A draw beyond the script fails the test but still yields 0, since front() on an empty deque
    // is undefined.
    EXPECT_FALSE(mDraws.empty());
    const std::int32_t r = mDraws.empty() ? 0 : mDraws.front();
    if (!mDraws.empty()) mDraws.pop_front();
    EXPECT_LT(r, ParaRange);
    return r;
  }
};

TEST(RandomWarriorPositionGenerator, DefaultsSplitTheCoreAroundTheFirstBlock) {
  TScriptedGenerator generator;
  EXPECT_EQ(generator.MaxWarriorCount(), 40);
  EXPECT_EQ(generator.MaxChunkCount(), 42);
  generator.Initialize();
  generator.mDraws = {7950, 3000};  // 7950 would end past the core
  std::int32_t position = -1;
  ASSERT_TRUE(generator.RandomWarriorPosition(position));
  EXPECT_EQ(position, 3000);
  EXPECT_EQ(generator.mDrawCount, 2);
  ASSERT_EQ(generator.ChunkCount(), 2);
  // The block at 3000 covers 3000 to 3099, so the free pieces are 0 to 2999 and 3100 to 7999, 3000
  // and 4900 cells.
  EXPECT_EQ(generator.Chunk(0).mPosition, 0);
  EXPECT_EQ(generator.Chunk(0).mSize, 3000);
  EXPECT_EQ(generator.Chunk(1).mPosition, 3100);
  EXPECT_EQ(generator.Chunk(1).mSize, 4900);
}

TEST(RandomWarriorPositionGenerator, PiecesShorterThanABlockAreDropped) {
  TScriptedGenerator generator;
  generator.SetCoreSize(250);
  generator.SetMaxWarriorSize(100);
  EXPECT_EQ(generator.MaxWarriorCount(), 1);
  EXPECT_EQ(generator.MaxChunkCount(), 3);
  generator.Initialize();
  generator.mDraws = {60};
  std::int32_t position = -1;
  ASSERT_TRUE(generator.RandomWarriorPosition(position));
  EXPECT_EQ(position, 60);
  // The block at 60 leaves 60 cells before it and 90 after, both short of 100.
  EXPECT_EQ(generator.ChunkCount(), 0);
  // With no chunk left the call must fail without drawing, as the script is empty, and leave the
  // position alone.
  EXPECT_FALSE(generator.RandomWarriorPosition(position));
  EXPECT_EQ(position, 60);
}

TEST(RandomWarriorPositionGenerator, SettersChangeOnlyOnADifferentValidValue) {
  TScriptedGenerator generator;
  generator.Initialize();
  generator.SetCoreSize(8000);
  // Setting the size already in force keeps the chunk that Initialize made.
  EXPECT_EQ(generator.ChunkCount(), 1);
  generator.SetMaxWarriorSize(0);
  EXPECT_EQ(generator.MaxWarriorSize(), 0);
  // A size of 0 is stored, yet the counts stay those of 100-cell blocks.
  EXPECT_EQ(generator.MaxWarriorCount(), 40);
  EXPECT_EQ(generator.MaxChunkCount(), 42);
}

TEST(RandomWarriorPositionGenerator, ACoreSmallerThanABlockOffersNoPosition) {
  TRandomWarriorPositionGenerator generator;
  generator.SetCoreSize(50);
  generator.Initialize();
  std::int32_t position = 0;
  EXPECT_FALSE(generator.RandomWarriorPosition(position));
}

TEST(RandomWarriorPositionGenerator, BlocksStayInsideTheCoreAndApart) {
  TRandomWarriorPositionGenerator generator;
  generator.Seed(12345);
  for (int round = 0; round < 200; ++round) {
    generator.Initialize();
    std::vector<std::int32_t> positions;
    std::int32_t position = 0;
    while (static_cast<int>(positions.size()) < generator.MaxWarriorCount() &&
           generator.RandomWarriorPosition(position))
      positions.push_back(position);
    // Without a position the checks below would pass unrun.
    ASSERT_FALSE(positions.empty());
    // Once sorted, comparing neighbours is enough to show that no two blocks overlap.
    std::sort(positions.begin(), positions.end());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      EXPECT_GE(positions[i], 0);
      EXPECT_LE(positions[i] + 100, 8000);
      if (i > 0) {
        EXPECT_GE(positions[i] - positions[i - 1], 100);
      }
    }
  }
}

TEST(RandomWarriorPositionGenerator, TheSameSeedGivesTheSamePlacements) {
  auto draw = [](std::uint32_t seed) {
    TRandomWarriorPositionGenerator generator;
    generator.Seed(seed);
    std::vector<std::int32_t> positions;
    for (int round = 0; round < 5; ++round) {
      generator.Initialize();
      std::int32_t position = 0;
      for (int w = 0; w < 4 && generator.RandomWarriorPosition(position); ++w) positions.push_back(position);
    }
    return positions;
  };
  EXPECT_EQ(draw(7), draw(7));
  EXPECT_NE(draw(7), draw(8));
}

}  // namespace
}  // namespace halvorn
