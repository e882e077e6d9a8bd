/*
 * Checks a pixel's byte layout and a map that stores its pixels in one flat array. The drawing
 * tests render each shape on a fresh map and read it back as a set of coordinates, so missing and
 * stray pixels both fail. The last test covers transparency, which is decided by comparison with
 * the top-left pixel.
 */
#include "visual/pixel_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace halvorn {
namespace {

using TPoints = std::set<std::pair<int, int>>;

// Ink must not be zero, since new maps are zero-filled and untouched pixels would count as drawn.
constexpr TPixel Ink = TPixel::FromValue(0x00123456);

TPixelMap Map(int ParaWidth, int ParaHeight) {
  TPixelMap map;
  map.SetWidth(ParaWidth);
  map.SetHeight(ParaHeight);
  return map;
}

TPoints Inked(TPixelMap& ParaMap) {
  TPoints points;
  for (int y = 0; y < ParaMap.Height(); ++y)
    for (int x = 0; x < ParaMap.Width(); ++x)
      if (*ParaMap.Pixel(x, y) == Ink) points.insert({x, y});
  return points;
}

TEST(Pixel, BlueIsTheFirstByteAndTheLowByteOfTheValue) {
  const TPixel cyan = TPixel::FromValue(0x0000FFFF);
  EXPECT_EQ(cyan.mBlue, 255);
  EXPECT_EQ(cyan.mGreen, 255);
  EXPECT_EQ(cyan.mRed, 0);
  const TPixel red = TPixel::FromValue(0x00FF0000);
  unsigned char bytes[4];
  // Copying the object shows its real memory order, which Value() alone would not reveal.
  std::memcpy(bytes, &red, 4);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(red.Value(), 0x00FF0000u);
}

TEST(PixelMap, ResizesAsAFlatZeroFilledArray) {
  TPixelMap map;
  EXPECT_EQ(map.Width(), 0);
  EXPECT_EQ(map.Height(), 0);
  EXPECT_EQ(map.Memory(), nullptr);
  map.SetWidth(513);
  map.SetHeight(253);
  // 513 * 253 = 129789, so rows carry no padding and Lixel can run straight through them.
  EXPECT_EQ(map.Area(), 129789);
  for (int i = 0; i < map.Area(); ++i) ASSERT_EQ(map.Lixel(i)->Value(), 0u);
  EXPECT_NE(map.Memory(), nullptr);
}

struct TShapeCase {
  const char* mName;
  // A plain function pointer is enough because the lambdas below capture nothing.
  void (*mDraw)(TPixelMap&);
  TPoints mExpected;
};

TEST(PixelMap, DrawsTheShapesBetweenTheirEnds) {
  // Ends are inclusive and may come in either order. DiagonalLine draws only when the horizontal
  // and vertical distances are equal: (0,0) to (2,1) leaves the map empty, while a single point
  // has 0 and 0 and is drawn.
  const TShapeCase cases[] = {
      {"box with corners swapped", [](TPixelMap& m) { m.FilledBox(5, 5, 2, 3, Ink); },
       [] {
         // Corners (5,5) and (2,3) span 4 columns and 3 rows, so 12 points.
         TPoints p;
         for (int y = 3; y <= 5; ++y)
           for (int x = 2; x <= 5; ++x) p.insert({x, y});
         return p;
       }()},
      {"box of one pixel", [](TPixelMap& m) { m.FilledBox(1, 1, 1, 1, Ink); }, {{1, 1}}},
      {"falling diagonal", [](TPixelMap& m) { m.DiagonalLine(0, 0, 2, 2, Ink); }, {{0, 0}, {1, 1}, {2, 2}}},
      {"rising diagonal", [](TPixelMap& m) { m.DiagonalLine(2, 0, 0, 2, Ink); }, {{2, 0}, {1, 1}, {0, 2}}},
      {"not 45 degrees", [](TPixelMap& m) { m.DiagonalLine(0, 0, 2, 1, Ink); }, {}},
      {"horizontal through the diagonal", [](TPixelMap& m) { m.DiagonalLine(0, 0, 3, 0, Ink); }, {}},
      {"diagonal of one point", [](TPixelMap& m) { m.DiagonalLine(3, 3, 3, 3, Ink); }, {{3, 3}}},
      {"horizontal line", [](TPixelMap& m) { m.HorizontalLine(4, 1, 0, Ink); }, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {"vertical line", [](TPixelMap& m) { m.VerticalLine(0, 4, 1, Ink); }, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      {"one pixel", [](TPixelMap& m) { m.PutPixel(6, 5, Ink); }, {{6, 5}}},
  };
  for (const TShapeCase& c : cases) {
    // Valid coordinates run to (6, 5), the corner that the one-pixel case uses.
    TPixelMap map = Map(7, 6);
    c.mDraw(map);
    EXPECT_EQ(Inked(map), c.mExpected) << c.mName;
  }
}

TEST(PixelMap, TheTopLeftPixelIsTheTransparentKey) {
  TPixelMap map = Map(4, 3);
  // The fill includes (0, 0), so the key itself becomes Ink and all 12 pixels match it.
  map.FilledBox(0, 0, 3, 2, Ink);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(map.IsTransparent(x, y));
  // Changing a pixel other than the corner leaves the key alone, so only that pixel turns opaque.
  map.PutPixel(2, 2, TPixel::FromValue(1));
  EXPECT_FALSE(map.IsTransparent(2, 2));
}

}  // namespace
}  // namespace halvorn
