/*
 * Stores the picture row by row in one flat vector and draws boxes and lines straight into it.
 * Coordinates become an index without a range test, so callers must clip first. A size change can
 * move the buffer, so pointers obtained earlier from the map must be fetched again.
 */
#include "visual/pixel_map.h"

#include <utility>

namespace halvorn {

void TPixelMap::SetWidth(std::int32_t ParaValue) {
  // A negative size becomes 0, which empties the map.
  mWidth = ParaValue < 0 ? 0 : ParaValue;
  Resize();
}

void TPixelMap::SetHeight(std::int32_t ParaValue) {
  mHeight = ParaValue < 0 ? 0 : ParaValue;
  Resize();
}

void TPixelMap::Resize() {
  // A flat resize: existing pixels keep their linear position, new ones are zero.
  mArea = mWidth * mHeight;
  // Widening a 2 by 2 map to 3 moves pixel (0, 1), index 2, to (2, 0).
  mPixel.resize(static_cast<std::size_t>(mArea));
}

void TPixelMap::FilledBox(std::int32_t ParaX1, std::int32_t ParaY1, std::int32_t ParaX2,
                          std::int32_t ParaY2, TPixel ParaColor) {
  // Corners may come in either order, and both are part of the box.
  if (ParaX2 < ParaX1) std::swap(ParaX1, ParaX2);
  if (ParaY2 < ParaY1) std::swap(ParaY1, ParaY2);
  for (std::int32_t y = ParaY1; y <= ParaY2; ++y) {
    TPixel* row = &At(ParaX1, y);
    for (std::int32_t x = 0; x <= ParaX2 - ParaX1; ++x) row[x] = ParaColor;
  }
}

void TPixelMap::DiagonalLine(std::int32_t ParaX1, std::int32_t ParaY1, std::int32_t ParaX2,
                             std::int32_t ParaY2, TPixel ParaColor) {
  const std::int32_t stepX = ParaX2 > ParaX1 ? 1 : ParaX2 < ParaX1 ? -1 : 0;
  const std::int32_t stepY = ParaY2 > ParaY1 ? 1 : ParaY2 < ParaY1 ? -1 : 0;
  const std::int32_t countX = (ParaX2 > ParaX1 ? ParaX2 - ParaX1 : ParaX1 - ParaX2) + 1;
  const std::int32_t countY = (ParaY2 > ParaY1 ? ParaY2 - ParaY1 : ParaY1 - ParaY2) + 1;
  // Unequal counts mean the line is not at 45 degrees, and nothing is drawn. A single point has
  // both counts 1 and both steps 0.
  if (countX != countY) return;
  std::int32_t x = ParaX1;
  std::int32_t y = ParaY1;
  for (std::int32_t i = 0; i < countX; ++i, x += stepX, y += stepY) At(x, y) = ParaColor;
}

void TPixelMap::HorizontalLine(std::int32_t ParaX1, std::int32_t ParaX2, std::int32_t ParaY,
                               TPixel ParaColor) {
  if (ParaX2 < ParaX1) std::swap(ParaX1, ParaX2);
  // A row is contiguous, so one index lookup serves the whole line.
  TPixel* row = &At(ParaX1, ParaY);
  for (std::int32_t x = 0; x <= ParaX2 - ParaX1; ++x) row[x] = ParaColor;
}

void TPixelMap::VerticalLine(std::int32_t ParaX, std::int32_t ParaY1, std::int32_t ParaY2,
                             TPixel ParaColor) {
  if (ParaY2 < ParaY1) std::swap(ParaY1, ParaY2);
  // Pixels of a column lie a full row apart, so each gets its own lookup.
  for (std::int32_t y = ParaY1; y <= ParaY2; ++y) At(ParaX, y) = ParaColor;
}

}  // namespace halvorn
