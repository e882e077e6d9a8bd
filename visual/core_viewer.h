// The picture and the cell copy behind a Core View window: the cells of one
// core range marked by a short red line under each, on the same grid as the
// overview picture, and what those cells hold, copied from the simulator for the
// window's listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core_marks.h"
#include "engine/instruction.h"
#include "visual/pixel_map.h"

namespace halvorn {

class TSimulator;
class TSimulatorCoreVisualizer;

// One cell of the range as it was when the range was last captured.
struct TCoreViewerLine {
  std::int32_t mAddress = 0;
  // False while the simulator's core does not reach this address yet (before
  // the first battle, or with a core size not yet taken up by the simulator).
  bool mHasInstruction = false;
  Tinstruction mInstruction = EmptyCell;
  std::uint8_t mOwner = 255;  // 255: no owner
  TSimulatorCoreVisualizerCellOperationType mOperation = scv_cot_none;
  // Warriors whose next instruction is this cell.
  std::int32_t mInstructionPointers = 0;
};

class TSimulatorCoreViewer {
 public:
  TSimulatorCoreViewer() = default;

  // Not owned, and not used by the viewer itself.
  TSimulator* Simulator() const { return mSimulator; }
  void SetSimulator(TSimulator* ParaValue) { mSimulator = ParaValue; }

  std::int32_t CellRangeStart() const { return mCellRangeStart; }
  void SetCellRangeStart(std::int32_t ParaValue) { mCellRangeStart = ParaValue; }
  std::int32_t CellRangeStop() const { return mCellRangeStop; }
  void SetCellRangeStop(std::int32_t ParaValue) { mCellRangeStop = ParaValue; }

  std::int32_t CoreSize() const { return mCoreSize; }
  // Negative values are ignored. The grid height follows, so that every cell of
  // any core lies inside the grid.
  void SetCoreSize(std::int32_t ParaValue);
  std::int32_t WarriorCount() const { return mWarriorCount; }
  void SetWarriorCount(std::int32_t ParaValue);

  // Resizing keeps the old picture at the top left; new pixels take the
  // background colour. Nothing is drawn anew until the next Draw.
  std::int32_t DisplayWidth() const { return mDisplayWidth; }
  void SetDisplayWidth(std::int32_t ParaValue) { Resize(ParaValue, mDisplayHeight); }
  std::int32_t DisplayHeight() const { return mDisplayHeight; }
  void SetDisplayHeight(std::int32_t ParaValue) { Resize(mDisplayWidth, ParaValue); }
  void SetDisplaySize(std::int32_t ParaWidth, std::int32_t ParaHeight) { Resize(ParaWidth, ParaHeight); }

  std::int32_t CellWidth() const { return mCellWidth; }
  void SetCellWidth(std::int32_t ParaValue) { mCellWidth = ParaValue; }
  std::int32_t CellHeight() const { return mCellHeight; }
  void SetCellHeight(std::int32_t ParaValue) { mCellHeight = ParaValue; }
  std::int32_t CellSpacingWidth() const { return mCellSpacingWidth; }
  void SetCellSpacingWidth(std::int32_t ParaValue) { mCellSpacingWidth = ParaValue; }
  std::int32_t CellSpacingHeight() const { return mCellSpacingHeight; }
  void SetCellSpacingHeight(std::int32_t ParaValue) { mCellSpacingHeight = ParaValue; }
  std::int32_t CoreWidth() const { return mCoreWidth; }
  // Values below 1 are ignored; the grid height follows, as with SetCoreSize.
  void SetCoreWidth(std::int32_t ParaValue);
  std::int32_t CoreHeight() const { return mCoreHeight; }
  // Never fewer rows than the core needs.
  void SetCoreHeight(std::int32_t ParaValue);
  std::int32_t InstructionPointerWidth() const { return mInstructionPointerWidth; }
  void SetInstructionPointerWidth(std::int32_t ParaValue) { mInstructionPointerWidth = ParaValue; }
  std::int32_t InstructionPointerHeight() const { return mInstructionPointerHeight; }
  void SetInstructionPointerHeight(std::int32_t ParaValue) { mInstructionPointerHeight = ParaValue; }

  std::int32_t MinDisplayWidth() const {
    return mCellSpacingWidth + (mCellWidth + mCellSpacingWidth) * mCoreWidth;
  }
  std::int32_t MinDisplayHeight() const {
    return mCellSpacingHeight + (mCellHeight + mCellSpacingHeight) * mCoreHeight;
  }

  TPixelMap& Bitmap() { return mBitmap; }
  const TPixelMap& Bitmap() const { return mBitmap; }
  TPixel BackgroundColor() const { return mBackgroundColor; }
  void SetBackgroundColor(TPixel ParaValue) { mBackgroundColor = ParaValue; }

  // Plain array accesses without a range test.
  std::uint8_t& CellWarriorIndex(int ParaIndex) {
    return mCellWarriorIndex[static_cast<std::size_t>(ParaIndex)];
  }
  // A colour number: blue in bits 0-7, green 8-15, red 16-23.
  std::uint32_t& WarriorColor(int ParaIndex) { return mWarriorColor[static_cast<std::size_t>(ParaIndex)]; }
  std::uint32_t WarriorColor(int ParaIndex) const {
    return mWarriorColor[static_cast<std::size_t>(ParaIndex)];
  }
  std::int16_t& WarriorInstructionPointer(int ParaIndex) {
    return mWarriorInstructionPointer[static_cast<std::size_t>(ParaIndex)];
  }
  std::int16_t WarriorInstructionPointer(int ParaIndex) const {
    return mWarriorInstructionPointer[static_cast<std::size_t>(ParaIndex)];
  }

  // Every cell owner 255, every instruction pointer -1.
  void Reset();
  // Background, then a red line under each cell of a valid range; whatever
  // falls outside the bitmap is left out.
  void Draw();

  // Cells in the range: 0 when an end lies outside the core; it runs forward
  // from start and wraps past the last address when stop is below start.
  std::int32_t RangeCellCount() const;

  // Copies the range's cells from the core, with owner, last operation and
  // instruction pointers from the visualizer (which may be null). The caller
  // holds the simulator's lock. Allocates only when the range grows.
  void CaptureRange(const TinstructionArray& ParaCore, TSimulatorCoreVisualizer* ParaVisualizer);
  // The range's cells as last captured, in range order.
  const std::vector<TCoreViewerLine>& Lines() const { return mLines; }
  // One line as text: instruction-pointer marker, address, instruction, last operation.
  std::string LineText(int ParaLine) const;

 private:
  std::int32_t RowsNeeded() const;
  void Resize(std::int32_t ParaWidth, std::int32_t ParaHeight);

  TSimulator* mSimulator = nullptr;
  std::int32_t mCellRangeStart = -1;
  std::int32_t mCellRangeStop = -1;
  std::int32_t mCoreSize = 0;
  std::int32_t mDisplayWidth = 0;
  std::int32_t mDisplayHeight = 0;
  std::int32_t mCellWidth = 3;
  std::int32_t mCellHeight = 3;
  std::int32_t mCellSpacingWidth = 1;
  std::int32_t mCellSpacingHeight = 1;
  std::int32_t mCoreWidth = 128;
  std::int32_t mCoreHeight = 63;
  std::int32_t mInstructionPointerWidth = 0;
  std::int32_t mInstructionPointerHeight = 0;
  std::vector<std::uint32_t> mWarriorColor;
  std::vector<std::int16_t> mWarriorInstructionPointer;
  std::int32_t mWarriorCount = 0;
  std::vector<std::uint8_t> mCellWarriorIndex;
  TPixelMap mBitmap;
  TPixel mBackgroundColor{0, 0, 0, 0};
  std::vector<TCoreViewerLine> mLines;
  std::vector<TPixel> mResizeBuffer;
};

// A core value as a player reads it: in (-CoreSize/2, CoreSize/2], as pMARS
// prints it. Without a core size the value is shown as it is.
std::int32_t SignedCoreValue(std::int32_t ParaValue, std::int32_t ParaCoreSize);
// An instruction as a player writes it: "MOV.I $0, $1". A number outside the
// opcode or modifier table shows as "op<n>" or ".mod<n>", which no player writes.
std::string FormatInstruction(const Tinstruction& ParaInstruction, std::int32_t ParaCoreSize);
// "read", "loaded", "executed", "written", "decremented", "incremented"; empty for none.
const char* CellOperationName(TSimulatorCoreVisualizerCellOperationType ParaOperation);

}  // namespace halvorn
