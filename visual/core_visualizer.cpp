/*
 * Turns the marks kept for cells and warriors into a picture, and turns a picture position back
 * into a cell address. MarkArrays gives direct access to the same vectors that Draw reads, so
 * marks written there appear at the next Draw without a copy step. Sizes come first: changing the
 * core size or warrior count can move those vectors. Draw and GetCoreIndex share one grid layout
 * and must change together.
 */
#include "visual/core_visualizer.h"

#include <algorithm>

namespace halvorn {

namespace {

constexpr TPixel InstructionPointerColor{0, 0, 255, 0};

}  // namespace

std::int32_t TSimulatorCoreVisualizer::RowsNeeded() const {
  // Rounds up: 128 cells at width 128 need one row, 129 need two.
  return std::max<std::int32_t>(1, (mCoreSize + mCoreWidth - 1) / mCoreWidth);
}

void TSimulatorCoreVisualizer::SetCoreSize(std::int32_t ParaValue) {
  if (ParaValue < 0) return;
  // A new cell has owner 0 but no operation, so Draw leaves it as plain background.
  mCellMarks.resize(static_cast<std::size_t>(ParaValue), TCellMark{0, scv_cot_none});
  mCoreSize = ParaValue;
  mCoreHeight = RowsNeeded();
}

void TSimulatorCoreVisualizer::SetWarriorCount(std::int32_t ParaValue) {
  if (ParaValue < 0) return;
  mWarriorColor.resize(static_cast<std::size_t>(ParaValue), 0);
  mWarriorInstructionPointer.resize(static_cast<std::size_t>(ParaValue), 0);
  mWarriorCount = ParaValue;
}

void TSimulatorCoreVisualizer::SetDisplayWidth(std::int32_t ParaValue) {
  mPixelMap.SetWidth(ParaValue);
  // Read back from the map, which turns a negative width into 0, so both always agree.
  mDisplayWidth = mPixelMap.Width();
}

void TSimulatorCoreVisualizer::SetDisplayHeight(std::int32_t ParaValue) {
  mPixelMap.SetHeight(ParaValue);
  mDisplayHeight = mPixelMap.Height();
}

void TSimulatorCoreVisualizer::SetCoreWidth(std::int32_t ParaValue) {
  if (ParaValue < 1) return;
  mCoreWidth = ParaValue;
  mCoreHeight = RowsNeeded();
}

void TSimulatorCoreVisualizer::SetCoreHeight(std::int32_t ParaValue) {
  mCoreHeight = std::max(ParaValue, RowsNeeded());
}

void TSimulatorCoreVisualizer::Reset() {
  // Sizes and warrior colours survive a reset.
  std::fill(mCellMarks.begin(), mCellMarks.end(), TCellMark{NoCellOwner, scv_cot_none});
  std::fill(mWarriorInstructionPointer.begin(), mWarriorInstructionPointer.end(), std::int16_t(-1));
}

TCoreMarkArrays TSimulatorCoreVisualizer::MarkArrays() {
  // The pointers hold only until SetCoreSize or SetWarriorCount resizes a vector; fetch them again
  // after either.
  return {mCellMarks.data(), mCoreSize, mWarriorInstructionPointer.data(), mWarriorCount};
}

void TSimulatorCoreVisualizer::Draw() {
  // The grid must lie inside the picture; a display sized before the core grew is enlarged.
  if (mDisplayWidth < MinDisplayWidth()) SetDisplayWidth(MinDisplayWidth());
  // The display only grows here; a larger one keeps its size and shows the passive background
  // around the grid.
  if (mDisplayHeight < MinDisplayHeight()) SetDisplayHeight(MinDisplayHeight());
  if (mDisplayWidth <= 0 || mDisplayHeight <= 0) return;
  mPixelMap.FilledBox(0, 0, mDisplayWidth - 1, mDisplayHeight - 1, mPassiveBackgroundColor);
  if (mWarriorCount < 1) return;

  const std::int32_t w = mCellWidth;
  const std::int32_t h = mCellHeight;
  const std::int32_t sw = mCellSpacingWidth;
  const std::int32_t sh = mCellSpacingHeight;
  for (std::int32_t i = 0; i < mCoreSize; ++i) {
    const std::int32_t x = sw + (i % mCoreWidth) * (w + sw);
    const std::int32_t y = sh + (i / mCoreWidth) * (h + sh);
    // Covers the cell and the spacing on all sides. Neighbouring boxes overlap in the spacing
    // only, so they never erase a mark: by default cell 0 fills 0 to 4, cell 1 fills 4 to 8, and
    // the mark of cell 0 lies in 1 to 3.
    mPixelMap.FilledBox(x - sw, y - sh, x + w - 1 + sw, y + h - 1 + sh, mActiveBackgroundColor);
    const TCellMark mark = mCellMarks[static_cast<std::size_t>(i)];
    const std::uint8_t owner = mark.mWarriorIndex;
    // The second test also protects the colour lookup when a mark names a warrior beyond the
    // present count.
    if (owner == NoCellOwner || owner >= mWarriorCount) continue;
    const TPixel color = TPixel::FromValue(mWarriorColor[owner]);
    switch (mark.mOperationType) {
      case scv_cot_none:
        break;
      case scv_cot_read:
        mPixelMap.PutPixel(x + w / 2, y + h / 2, color);
        break;
      case scv_cot_loaded:
      case scv_cot_executed:
        mPixelMap.FilledBox(x, y, x + w - 1, y + h - 1, color);
        break;
      case scv_cot_written:
        // The cross relies on cells as wide as they are high, since DiagonalLine draws only
        // 45-degree lines.
        mPixelMap.DiagonalLine(x, y, x + w - 1, y + h - 1, color);
        mPixelMap.DiagonalLine(x + w - 1, y, x, y + h - 1, color);
        break;
      case scv_cot_decrement:
        mPixelMap.HorizontalLine(x, x + w - 1, y + h / 2, color);
        break;
      case scv_cot_increment:
        mPixelMap.HorizontalLine(x, x + w - 1, y + h / 2, color);
        mPixelMap.VerticalLine(x + w / 2, y, y + h - 1, color);
        break;
    }
  }

  // Instruction pointers lie on top of the cells, one pixel wider and taller
  // than a cell (kept inside the picture when the grid has no spacing).
  for (std::int32_t k = 0; k < mWarriorCount; ++k) {
    const std::int32_t p = mWarriorInstructionPointer[static_cast<std::size_t>(k)];
    // Skips warriors without a pointer (-1) and pointers beyond the present core.
    if (p < 0 || p >= mCoreSize) continue;
    const std::int32_t x = sw + (p % mCoreWidth) * (w + sw);
    const std::int32_t y = sh + (p / mCoreWidth) * (h + sh);
    mPixelMap.FilledBox(x, y, std::min(x + w, mDisplayWidth - 1), std::min(y + h, mDisplayHeight - 1),
                        InstructionPointerColor);
  }
}

// Inverse of the layout in Draw: by default the point (9, 5) gives column 2, row 1, address 130.
// The gap to the right of or below a cell counts as that cell, so x = 12 still gives column 2.
// Without a core the result is -1.
std::int32_t TSimulatorCoreVisualizer::GetCoreIndex(std::int32_t ParaX, std::int32_t ParaY) const {
  if (mCoreSize <= 0) return -1;
  const std::int32_t column = (ParaX - mCellSpacingWidth) / (mCellWidth + mCellSpacingWidth);
  const std::int32_t row = (ParaY - mCellSpacingHeight) / (mCellHeight + mCellSpacingHeight);
  // 64 bits keep a position far outside the picture from overflowing before it is limited to the
  // first or last cell.
  const std::int64_t index = static_cast<std::int64_t>(column) + static_cast<std::int64_t>(row) * mCoreWidth;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(index, 0, mCoreSize - 1));
}

}  // namespace halvorn
