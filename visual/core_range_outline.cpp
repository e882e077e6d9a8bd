/*
 * Draws a line around the range of core cells selected in the viewer, straight onto the
 * visualizer's pixel map. It walks the selected addresses and gives each cell only those sides
 * whose neighbour is not selected, so the pieces join into one outline. The range may wrap past
 * the end of the core, and lines are clipped to the map before they are drawn.
 */
#include "visual/core_range_outline.h"

#include <algorithm>

#include "visual/core_visualizer.h"

namespace halvorn {

namespace {

// The drawing area with its clipping; the pixel map itself does not clip.
struct TClippedMap {
  TPixelMap& mMap;
  TPixel mColor;

  void Horizontal(std::int32_t ParaX1, std::int32_t ParaX2, std::int32_t ParaY) const {
    if (ParaY < 0 || ParaY >= mMap.Height()) return;
    ParaX1 = std::max(ParaX1, 0);
    ParaX2 = std::min(ParaX2, mMap.Width() - 1);
    if (ParaX1 <= ParaX2) mMap.HorizontalLine(ParaX1, ParaX2, ParaY, mColor);
  }
  void Vertical(std::int32_t ParaX, std::int32_t ParaY1, std::int32_t ParaY2) const {
    if (ParaX < 0 || ParaX >= mMap.Width()) return;
    ParaY1 = std::max(ParaY1, 0);
    ParaY2 = std::min(ParaY2, mMap.Height() - 1);
    if (ParaY1 <= ParaY2) mMap.VerticalLine(ParaX, ParaY1, ParaY2, mColor);
  }
};

}  // namespace

void DrawCoreRangeOutline(TSimulatorCoreVisualizer& ParaVisualizer, TPixel ParaColor) {
  const std::int32_t coreSize = ParaVisualizer.CoreSize();
  const std::int32_t start = ParaVisualizer.ViewerCellStart();
  const std::int32_t stop = ParaVisualizer.ViewerCellStop();
  // Either end outside the core means there is no range to outline.
  if (start < 0 || start >= coreSize || stop < 0 || stop >= coreSize) return;
  // A stop below the start means the range wraps: in a core of 8000, 7998 to 1 gives 8000 - 7998 +
  // 1 + 1 = 4 cells.
  const std::int32_t count = stop >= start ? stop - start + 1 : coreSize - start + stop + 1;
  const auto selected = [&](std::int32_t ParaAddress) {
    return start <= stop ? ParaAddress >= start && ParaAddress <= stop
                         : ParaAddress >= start || ParaAddress <= stop;
  };

  const TClippedMap map{ParaVisualizer.PixelMap(), ParaColor};
  const std::int32_t coreWidth = ParaVisualizer.CoreWidth();
  const std::int32_t w = ParaVisualizer.CellWidth();
  const std::int32_t h = ParaVisualizer.CellHeight();
  const std::int32_t sw = ParaVisualizer.CellSpacingWidth();
  const std::int32_t sh = ParaVisualizer.CellSpacingHeight();
  // The outline lies in the spacing just outside the cell; a grid without
  // spacing gets it on the cell's own edge pixels.
  const std::int32_t outX = std::min(sw, 1);
  const std::int32_t outY = std::min(sh, 1);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t i = (start + k) % coreSize;
    const std::int32_t column = i % coreWidth;
    // Spacing comes before each column: with width 4 and spacing 1, column 2 starts at x = 11, and
    // its outline runs from 10 to 15.
    const std::int32_t x = sw + column * (w + sw);
    const std::int32_t y = sh + (i / coreWidth) * (h + sh);
    const std::int32_t left = x - outX;
    const std::int32_t right = x + w - 1 + outX;
    const std::int32_t top = y - outY;
    const std::int32_t bottom = y + h - 1 + outY;
    // The column test comes first because the address before a row's first cell lies at the end of
    // the row above, not beside it. It also keeps address -1 away from selected, which would
    // accept it for a wrapped range.
    if (column == 0 || !selected(i - 1)) map.Vertical(left, top, bottom);
    if (column == coreWidth - 1 || i + 1 >= coreSize || !selected(i + 1)) map.Vertical(right, top, bottom);
    if (i < coreWidth || !selected(i - coreWidth)) map.Horizontal(left, right, top);
    if (i + coreWidth >= coreSize || !selected(i + coreWidth)) map.Horizontal(left, right, bottom);
  }
}

}  // namespace halvorn
