/*
 * Checks the picture drawn of a simulated core pixel by pixel, and the arithmetic that leads from
 * cells to pixels and back. The fixture gives every test 8000 cells, two coloured warriors and the
 * smallest display that holds the grid. A drawing test sets owners, operations or instruction
 * pointers through the references the visualizer returns, calls Draw, and compares pixels with
 * known colours; the geometry tests need no Draw. Cells lie 4 pixels apart: a 3 by 3 interior plus
 * a one-pixel frame line shared with the neighbour.
 */
#include "visual/core_visualizer.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace halvorn {
namespace {

constexpr std::uint32_t Grey = 0x00808080;
constexpr std::uint32_t Black = 0;
constexpr std::uint32_t Red = 0x00FF0000;
constexpr std::uint32_t Colour1 = 0x0012A0FF;

class CoreVisualizerTest : public ::testing::Test {
 protected:
  void SetUp() override { Configure(8000, 2); }
  // The core size goes first because the minimum display height follows from the number of rows.
  // The warrior count precedes the colours, which are written per warrior.
  void Configure(int ParaCoreSize, int ParaWarriors) {
    mVisualizer.SetCoreSize(ParaCoreSize);
    mVisualizer.SetDisplayWidth(mVisualizer.MinDisplayWidth());
    mVisualizer.SetDisplayHeight(mVisualizer.MinDisplayHeight());
    mVisualizer.SetWarriorCount(ParaWarriors);
    for (int i = 0; i < ParaWarriors; ++i) mVisualizer.WarriorColor(i) = i == 1 ? Colour1 : 0x0000FF00;
    mVisualizer.Reset();
  }
  std::uint32_t At(int x, int y) { return mVisualizer.PixelMap().Pixel(x, y)->Value(); }

  TSimulatorCoreVisualizer mVisualizer;
};

TEST_F(CoreVisualizerTest, DefaultGeometry) {
  // 8000 cells at 128 a row fill 62.5 rows, hence 63. Each side takes 4 pixels per cell and one
  // closing frame line: 4 * 128 + 1 = 513 and 4 * 63 + 1 = 253.
  EXPECT_EQ(mVisualizer.CoreWidth(), 128);
  EXPECT_EQ(mVisualizer.CoreHeight(), 63);
  EXPECT_EQ(mVisualizer.MinDisplayWidth(), 513);
  EXPECT_EQ(mVisualizer.MinDisplayHeight(), 253);
  const TCoreMarkArrays marks = mVisualizer.MarkArrays();
  EXPECT_EQ(marks.mCellCount, 8000);
  EXPECT_EQ(marks.mWarriorCount, 2);
  EXPECT_EQ(marks.mCellMarks[7999].mWarriorIndex, NoCellOwner);
  EXPECT_EQ(marks.mWarriorInstructionPointer[1], -1);
}

TEST_F(CoreVisualizerTest, AResetCoreIsABlackGridOnGrey) {
  mVisualizer.Draw();
  // Cell 0 with its frame, cell 127 and cell 7999 are black.
  for (auto [x, y] : {std::pair{0, 0}, {4, 4}, {1, 1}, {509, 1}, {512, 0}, {253, 249}, {256, 252}})
    EXPECT_EQ(At(x, y), Black) << x << "," << y;
  // Grid positions past the core (8000 .. 8063) and the area below stay grey.
  for (auto [x, y] : {std::pair{258, 249}, {260, 250}, {512, 252}, {300, 252}})
    EXPECT_EQ(At(x, y), Grey) << x << "," << y;
}

// Cell 0 gets an owner and an operation so that a mark would show if Draw still painted cells;
// without warriors even the black grid is left out.
TEST_F(CoreVisualizerTest, NoWarriorsGiveAPlainGreyPicture) {
  mVisualizer.SetWarriorCount(0);
  mVisualizer.CellWarriorIndex(0) = 0;
  mVisualizer.CellOperationType(0) = scv_cot_executed;
  mVisualizer.Draw();
  for (int y = 0; y < mVisualizer.DisplayHeight(); ++y)
    for (int x = 0; x < mVisualizer.DisplayWidth(); ++x) ASSERT_EQ(At(x, y), Grey);
}

TEST_F(CoreVisualizerTest, EachOperationDrawsItsMarkInTheOwnersColour) {
  using TPoints = std::set<std::pair<int, int>>;
  const TPoints whole = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  const struct {
    TSimulatorCoreVisualizerCellOperationType mOperation;
    TPoints mInked;
  } cases[] = {
      {scv_cot_none, {}},
      {scv_cot_read, {{1, 1}}},
      {scv_cot_loaded, whole},
      {scv_cot_executed, whole},
      {scv_cot_written, {{0, 0}, {1, 1}, {2, 2}, {2, 0}, {0, 2}}},
      {scv_cot_decrement, {{0, 1}, {1, 1}, {2, 1}}},
      {scv_cot_increment, {{0, 1}, {1, 1}, {2, 1}, {1, 0}, {1, 2}}},
  };
  // Column 1, row 1, so 1 + 1 * 4 = 5 both ways.
  const int cell = 129;  // top-left pixel (5, 5)
  for (const auto& c : cases) {
    mVisualizer.Reset();
    mVisualizer.CellWarriorIndex(cell) = 1;
    mVisualizer.CellOperationType(cell) = c.mOperation;
    mVisualizer.Draw();
    // Offsets -1 and 3 are the frame lines around the interior, which must stay black whatever the
    // mark.
    for (int dy = -1; dy <= 3; ++dy)
      for (int dx = -1; dx <= 3; ++dx) {
        const bool inked = c.mInked.count({dx, dy}) != 0;
        EXPECT_EQ(At(5 + dx, 5 + dy), inked ? Colour1 : Black)
            << "operation " << int(c.mOperation) << " at " << dx << "," << dy;
      }
  }
}

TEST_F(CoreVisualizerTest, AnOwnerWithoutAColourLeavesTheCellBlack) {
  // Only warriors 0 and 1 have colours, so index 7 is out of range.
  mVisualizer.CellWarriorIndex(129) = 7;
  mVisualizer.CellOperationType(129) = scv_cot_executed;
  mVisualizer.Draw();
  EXPECT_EQ(At(6, 6), Black);
}

TEST_F(CoreVisualizerTest, InstructionPointersAreRedBoxesOnTop) {
  mVisualizer.CellWarriorIndex(0) = 1;
  mVisualizer.CellOperationType(0) = scv_cot_executed;
  mVisualizer.CellWarriorIndex(1) = 1;
  mVisualizer.CellOperationType(1) = scv_cot_executed;
  mVisualizer.WarriorInstructionPointer(0) = 0;
  mVisualizer.Draw();
  for (int y = 0; y <= 5; ++y)
    for (int x = 0; x <= 5; ++x) {
      // The box is 4 by 4, one pixel more than the interior: it covers the frame line to the right
      // and below, but leaves cell 1's own pixels, from x = 5, alone.
      const bool box = x >= 1 && x <= 4 && y >= 1 && y <= 4;
      const std::uint32_t other = (x == 5 && y >= 1 && y <= 3) ? Colour1 : Black;
      EXPECT_EQ(At(x, y), box ? Red : other) << x << "," << y;
    }
}

TEST_F(CoreVisualizerTest, GetCoreIndexMapsPixelsToCells) {
  // Pixel 600 gives column (600 - 1) / 4 = 149, which is not held to the 128 columns and so runs
  // on into row 1. Only the final index is clamped, to 0 or 7999.
  const struct {
    int x, y, index;
  } cases[] = {{0, 0, 0}, {5, 1, 1}, {1, 5, 128}, {600, 1, 149}, {1000, 1000, 7999}, {-50, -50, 0}};
  for (const auto& c : cases) EXPECT_EQ(mVisualizer.GetCoreIndex(c.x, c.y), c.index) << c.x << "," << c.y;
  mVisualizer.SetCoreSize(0);
  EXPECT_EQ(mVisualizer.GetCoreIndex(0, 0), -1);
}

TEST_F(CoreVisualizerTest, NegativeSizesAreIgnored) {
  mVisualizer.SetCoreSize(-5);
  mVisualizer.SetWarriorCount(-1);
  EXPECT_EQ(mVisualizer.CoreSize(), 8000);
  EXPECT_EQ(mVisualizer.WarriorCount(), 2);
}

TEST_F(CoreVisualizerTest, TheGridHoldsEveryCoreSize) {
  // 8064 fills exactly 63 rows and 8065 needs a 64th, so the sizes straddle the rounding.
  for (int coreSize : {32, 100, 128, 129, 8000, 8064, 8065, 12345, 16384}) {
    Configure(coreSize, 2);
    const int rows = (coreSize + 127) / 128;
    EXPECT_EQ(mVisualizer.CoreHeight(), rows) << coreSize;
    for (int i = 0; i < coreSize; ++i) {
      mVisualizer.CellWarriorIndex(i) = static_cast<std::uint8_t>(i % 2);
      mVisualizer.CellOperationType(i) = static_cast<TSimulatorCoreVisualizerCellOperationType>(i % 7);
    }
    mVisualizer.WarriorInstructionPointer(0) = static_cast<std::int16_t>(coreSize - 1);
    mVisualizer.Draw();
    const int last = coreSize - 1;
    EXPECT_EQ(At(1 + (last % 128) * 4, 1 + (last / 128) * 4), Red) << coreSize;
    EXPECT_EQ(mVisualizer.PixelMap().Height(), 1 + 4 * rows);
  }
}

TEST_F(CoreVisualizerTest, AnExplicitGridHeightNeverDropsRowsTheCoreNeeds) {
  mVisualizer.SetCoreHeight(10);
  EXPECT_EQ(mVisualizer.CoreHeight(), 63);
  mVisualizer.SetCoreHeight(70);
  EXPECT_EQ(mVisualizer.CoreHeight(), 70);
  // 100 cells a row need 80 rows, more than the 70 asked for, so the height grows again.
  mVisualizer.SetCoreWidth(100);
  EXPECT_EQ(mVisualizer.CoreHeight(), 80);
}

TEST_F(CoreVisualizerTest, DrawEnlargesADisplayTooSmallForTheGrid) {
  mVisualizer.SetDisplayWidth(100);
  mVisualizer.SetDisplayHeight(100);
  // The last cell's box starts at (253, 249), outside a 100 by 100 picture, so it shows only if
  // Draw enlarges the display first.
  mVisualizer.WarriorInstructionPointer(1) = 7999;
  mVisualizer.Draw();
  EXPECT_EQ(mVisualizer.PixelMap().Width(), 513);
  EXPECT_EQ(mVisualizer.PixelMap().Height(), 253);
  EXPECT_EQ(At(253, 249), Red);
}

}  // namespace
}  // namespace halvorn
