/*
 * Underlines the cells of one core range in a bitmap and keeps a copy of what those cells hold, to
 * be turned into listing text. RangeCellCount decides for both jobs which cells belong, so an
 * invalid range yields neither marks nor lines. CaptureRange has to run before LineText, which
 * formats the copied lines and touches neither simulator nor visualizer. Draw needs no capture: it
 * works from range, core size and grid geometry alone. The size setters and Resize keep the arrays
 * and the bitmap in step with the counts that the loops rely on.
 */
#include "visual/core_viewer.h"

#include <algorithm>
#include <cstring>

#include "visual/core_visualizer.h"

namespace halvorn {

namespace {

constexpr TPixel RangeMarkColor{0, 0, 255, 0};

// Counts by repeated division: 7999 gives 4. Zero and negative values give 1.
int DecimalDigits(std::int32_t ParaValue) {
  int digits = 1;
  for (; ParaValue >= 10; ParaValue /= 10) ++digits;
  return digits;
}

}  // namespace

// Division rounded up: 8000 cells at width 128 give 8127 / 128 = 63 rows. An empty core still gets
// one row. The width is never 0, since SetCoreWidth refuses values below 1.
std::int32_t TSimulatorCoreViewer::RowsNeeded() const {
  return std::max<std::int32_t>(1, (mCoreSize + mCoreWidth - 1) / mCoreWidth);
}

void TSimulatorCoreViewer::SetCoreSize(std::int32_t ParaValue) {
  if (ParaValue < 0) return;
  // Cells that stay keep their owner. The range is left as it is, so a smaller core can make it
  // invalid and RangeCellCount then returns 0.
  mCellWarriorIndex.resize(static_cast<std::size_t>(ParaValue), NoCellOwner);
  mCoreSize = ParaValue;
  // Replaces a larger height set earlier through SetCoreHeight.
  mCoreHeight = RowsNeeded();
}

void TSimulatorCoreViewer::SetWarriorCount(std::int32_t ParaValue) {
  if (ParaValue < 0) return;
  mWarriorColor.resize(static_cast<std::size_t>(ParaValue), 0);
  // -1 lies outside the core, so CaptureRange passes over a warrior whose pointer has not been
  // filled in.
  mWarriorInstructionPointer.resize(static_cast<std::size_t>(ParaValue), -1);
  mWarriorCount = ParaValue;
}

void TSimulatorCoreViewer::SetCoreWidth(std::int32_t ParaValue) {
  if (ParaValue < 1) return;
  mCoreWidth = ParaValue;
  mCoreHeight = RowsNeeded();
}

void TSimulatorCoreViewer::SetCoreHeight(std::int32_t ParaValue) {
  mCoreHeight = std::max(ParaValue, RowsNeeded());
}

void TSimulatorCoreViewer::Resize(std::int32_t ParaWidth, std::int32_t ParaHeight) {
  ParaWidth = std::max(ParaWidth, 0);
  ParaHeight = std::max(ParaHeight, 0);
  if (ParaWidth == mDisplayWidth && ParaHeight == mDisplayHeight) return;
  // The pixel map resizes as a flat array, which would shear the old picture;
  // a window shows its old picture in the new size until it is drawn again.
  const std::int32_t oldWidth = mBitmap.Width();
  const std::int32_t oldHeight = mBitmap.Height();
  // The copy must be taken before SetWidth, which already changes the row length and may move the
  // pixels.
  if (mBitmap.Area() > 0)
    mResizeBuffer.assign(mBitmap.Memory(), mBitmap.Memory() + mBitmap.Area());
  else
    mResizeBuffer.clear();
  mBitmap.SetWidth(ParaWidth);
  mBitmap.SetHeight(ParaHeight);
  mDisplayWidth = ParaWidth;
  mDisplayHeight = ParaHeight;
  // With no pixels there is nothing to fill, and FilledBox would index an empty buffer. The old
  // picture is lost here; the next resize finds no kept rows or columns.
  if (ParaWidth == 0 || ParaHeight == 0) return;
  mBitmap.FilledBox(0, 0, ParaWidth - 1, ParaHeight - 1, mBackgroundColor);
  const std::int32_t keptWidth = std::min(oldWidth, ParaWidth);
  const std::int32_t keptHeight = std::min(oldHeight, ParaHeight);
  if (keptWidth <= 0) return;
  // Copied row by row because the row lengths differ: going from 4 to 6 pixels wide, row 2 moves
  // from index 8 to index 12.
  for (std::int32_t y = 0; y < keptHeight; ++y)
    std::memcpy(mBitmap.Pixel(0, y),
                &mResizeBuffer[static_cast<std::size_t>(y) * static_cast<std::size_t>(oldWidth)],
                static_cast<std::size_t>(keptWidth) * sizeof(TPixel));
}

// Colours, captured lines and the bitmap stay as they were.
void TSimulatorCoreViewer::Reset() {
  std::fill(mCellWarriorIndex.begin(), mCellWarriorIndex.end(), NoCellOwner);
  std::fill(mWarriorInstructionPointer.begin(), mWarriorInstructionPointer.end(), std::int16_t(-1));
}

std::int32_t TSimulatorCoreViewer::RangeCellCount() const {
  const std::int32_t start = mCellRangeStart;
  const std::int32_t stop = mCellRangeStop;
  if (start < 0 || start >= mCoreSize || stop < 0 || stop >= mCoreSize) return 0;
  // Both ends count. In a core of 8000, start 7998 and stop 1 give 8000 - 7998 + 1 + 1 = 4 cells:
  // 7998, 7999, 0 and 1. Equal ends give one cell.
  return stop >= start ? stop - start + 1 : mCoreSize - start + stop + 1;
}

void TSimulatorCoreViewer::Draw() {
  if (mCoreSize <= 0) return;
  if (mDisplayWidth <= 0 || mDisplayHeight <= 0) return;
  mBitmap.FilledBox(0, 0, mDisplayWidth - 1, mDisplayHeight - 1, mBackgroundColor);
  const std::int32_t count = RangeCellCount();
  for (std::int32_t k = 0; k < count; ++k) {
    // The remainder carries a wrapping range on at address 0; a count above 0 implies a core size
    // above 0.
    const std::int32_t i = (mCellRangeStart + k) % mCoreSize;
    // With the default sizes, address 130 is column 2, row 1, so x = 1 + 2 * 4 = 9 and y = 5, and
    // its line lies in row 8.
    const std::int32_t x = mCellSpacingWidth + (i % mCoreWidth) * (mCellWidth + mCellSpacingWidth);
    const std::int32_t y = mCellSpacingHeight + (i / mCoreWidth) * (mCellHeight + mCellSpacingHeight);
    // A line one pixel high in the spacing row under the cell, clipped by the bitmap.
    const std::int32_t lineY = y + mCellHeight;
    // HorizontalLine does not clip, so both directions are limited here. Skipping rather than
    // stopping matters: a wrapped range returns to the top of the grid.
    if (lineY < 0 || lineY >= mDisplayHeight) continue;
    const std::int32_t x1 = std::max(x, 0);
    // One pixel longer than the cell is wide, so that with a spacing of 1 the lines of neighbours
    // join: 9 to 12, then 13 to 16.
    const std::int32_t x2 = std::min(x + mCellWidth, mDisplayWidth - 1);
    if (x1 > x2) continue;
    mBitmap.HorizontalLine(x1, x2, lineY, RangeMarkColor);
  }
}

void TSimulatorCoreViewer::CaptureRange(const TinstructionArray& ParaCore,
                                        TSimulatorCoreVisualizer* ParaVisualizer) {
  const std::int32_t count = RangeCellCount();
  // Lines left from an earlier capture are reused, so the loop below must set every field.
  mLines.resize(static_cast<std::size_t>(count));

  if (ParaVisualizer != nullptr) {
    const std::int32_t warriors = ParaVisualizer->WarriorCount();
    // The arrays need the visualizer's count before they are filled by index.
    if (warriors != mWarriorCount) SetWarriorCount(warriors);
    for (std::int32_t w = 0; w < warriors; ++w) {
      mWarriorColor[static_cast<std::size_t>(w)] = ParaVisualizer->WarriorColor(w);
      mWarriorInstructionPointer[static_cast<std::size_t>(w)] = ParaVisualizer->WarriorInstructionPointer(w);
    }
  } else if (mWarriorCount != 0) {
    // Without a visualizer no warriors remain, and the pointer count at the end has nothing to do.
    SetWarriorCount(0);
  }
  // The simulator's core and the visualizer's record take up a new core size at
  // their own moments; a cell either does not reach yet shows as unknown.
  const auto coreCells = static_cast<std::int32_t>(ParaCore.size());
  const std::int32_t recordCells = ParaVisualizer != nullptr ? ParaVisualizer->CoreSize() : 0;

  for (std::int32_t k = 0; k < count; ++k) {
    TCoreViewerLine& line = mLines[static_cast<std::size_t>(k)];
    const std::int32_t address = (mCellRangeStart + k) % mCoreSize;
    line.mAddress = address;
    line.mHasInstruction = address < coreCells;
    line.mInstruction = line.mHasInstruction ? ParaCore[static_cast<std::size_t>(address)] : EmptyCell;
    if (address < recordCells) {
      line.mOwner = ParaVisualizer->CellWarriorIndex(address);
      line.mOperation = ParaVisualizer->CellOperationType(address);
    } else {
      line.mOwner = NoCellOwner;
      line.mOperation = scv_cot_none;
    }
    // Only cells in the range are refreshed; owners elsewhere keep their earlier value.
    mCellWarriorIndex[static_cast<std::size_t>(address)] = line.mOwner;
    // Cleared here because the loop over the warriors only adds; several warriors on one cell are
    // all counted.
    line.mInstructionPointers = 0;
  }
  for (std::int32_t w = 0; w < mWarriorCount; ++w) {
    const std::int32_t pointer = mWarriorInstructionPointer[static_cast<std::size_t>(w)];
    if (pointer < 0 || pointer >= mCoreSize) continue;
    const std::int32_t offset = (pointer - mCellRangeStart + mCoreSize) % mCoreSize;
    if (offset < count) ++mLines[static_cast<std::size_t>(offset)].mInstructionPointers;
  }
}

std::string TSimulatorCoreViewer::LineText(int ParaLine) const {
  // at() throws std::out_of_range for a line beyond the last capture; a negative number becomes a
  // huge index and throws too.
  const TCoreViewerLine& line = mLines.at(static_cast<std::size_t>(ParaLine));
  std::string text = line.mInstructionPointers > 0 ? ">" : " ";
  const std::string address = std::to_string(line.mAddress);
  // Right-aligns addresses to the widest one in the core: at size 8000, address 42 gets two blanks
  // of padding plus one separator. The limit at 0 below covers an address captured before the core
  // shrank, which may have more digits than the present width.
  const int width = DecimalDigits(std::max(mCoreSize - 1, 0));
  text.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(address.size()))) + 1, ' ');
  text += address;
  if (line.mHasInstruction) text += "  " + FormatInstruction(line.mInstruction, mCoreSize);
  const char* operation = CellOperationName(line.mOperation);
  if (*operation != '\0') {
    text += "  ";
    text += operation;
  }
  return text;
}

// First brings the value into 0 to ParaCoreSize - 1, then moves the upper half below zero. At size
// 8000, 4000 stays, 4001 becomes -3999, and both 7999 and -1 give -1.
std::int32_t SignedCoreValue(std::int32_t ParaValue, std::int32_t ParaCoreSize) {
  if (ParaCoreSize <= 0) return ParaValue;
  std::int32_t value = ParaValue % ParaCoreSize;
  if (value < 0) value += ParaCoreSize;
  return value > ParaCoreSize / 2 ? value - ParaCoreSize : value;
}

std::string FormatInstruction(const Tinstruction& ParaInstruction, std::int32_t ParaCoreSize) {
  const unsigned code = ParaInstruction.InstructionCode();
  const unsigned modifier = ParaInstruction.Modifier();
  // The code is unsigned, so one comparison guards the table index.
  std::string text = code < static_cast<unsigned>(InstructionCodeCountDefined)
                         ? std::string(InstructionCodeName[code])
                         : "op" + std::to_string(code);
  if (modifier < static_cast<unsigned>(ModifierCountDefined)) {
    // The table pads one-letter names with a blank.
    const char* name = ModifierName[modifier];
    for (const char* c = name; *c != '\0' && *c != ' '; ++c) text += *c;
  } else {
    text += ".mod" + std::to_string(modifier);
  }
  text += ' ';
  text += AddressingModeName[ParaInstruction.AddressingModeA()];
  text += std::to_string(SignedCoreValue(ParaInstruction.mValueA, ParaCoreSize));
  text += ", ";
  text += AddressingModeName[ParaInstruction.AddressingModeB()];
  text += std::to_string(SignedCoreValue(ParaInstruction.mValueB, ParaCoreSize));
  return text;
}

const char* CellOperationName(TSimulatorCoreVisualizerCellOperationType ParaOperation) {
  // No default case, so a compiler that checks enum switches can point out a missing operation.
  // Other values end at the empty string, never null, which LineText relies on when it reads the
  // first character.
  switch (ParaOperation) {
    case scv_cot_none:
      break;
    case scv_cot_read:
      return "read";
    case scv_cot_loaded:
      return "loaded";
    case scv_cot_executed:
      return "executed";
    case scv_cot_written:
      return "written";
    case scv_cot_decrement:
      return "decremented";
    case scv_cot_increment:
      return "incremented";
  }
  return "";
}

}  // namespace halvorn
