// The core picture: for every core cell the warrior that last touched it and
// what happened to it, for every warrior its next instruction, rendered into a
// pixel map as a grid of small cells coloured by owner and marked by operation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core_mark_record.h"
#include "visual/pixel_map.h"

namespace halvorn {

class TSimulatorCoreVisualizer : public TCoreMarkRecord {
 public:
  TSimulatorCoreVisualizer() = default;

  std::int32_t CoreSize() const { return mCoreSize; }
  // Also sets the grid height to the rows this core needs, so that every cell
  // lies inside the grid whatever the core size.
  void SetCoreSize(std::int32_t ParaValue);
  std::int32_t WarriorCount() const { return mWarriorCount; }
  void SetWarriorCount(std::int32_t ParaValue);
  std::int32_t DisplayWidth() const { return mDisplayWidth; }
  void SetDisplayWidth(std::int32_t ParaValue);
  std::int32_t DisplayHeight() const { return mDisplayHeight; }
  void SetDisplayHeight(std::int32_t ParaValue);

  // Sizes below 1 (spacings below 0) are ignored.
  std::int32_t CellWidth() const { return mCellWidth; }
  void SetCellWidth(std::int32_t ParaValue) { if (ParaValue >= 1) mCellWidth = ParaValue; }
  std::int32_t CellHeight() const { return mCellHeight; }
  void SetCellHeight(std::int32_t ParaValue) { if (ParaValue >= 1) mCellHeight = ParaValue; }
  std::int32_t CellSpacingWidth() const { return mCellSpacingWidth; }
  void SetCellSpacingWidth(std::int32_t ParaValue) { if (ParaValue >= 0) mCellSpacingWidth = ParaValue; }
  std::int32_t CellSpacingHeight() const { return mCellSpacingHeight; }
  void SetCellSpacingHeight(std::int32_t ParaValue) { if (ParaValue >= 0) mCellSpacingHeight = ParaValue; }
  std::int32_t CoreWidth() const { return mCoreWidth; }
  // The grid height follows, as with SetCoreSize.
  void SetCoreWidth(std::int32_t ParaValue);
  std::int32_t CoreHeight() const { return mCoreHeight; }
  // Never fewer rows than the core needs.
  void SetCoreHeight(std::int32_t ParaValue);
  std::int32_t InstructionPointerWidth() const { return mInstructionPointerWidth; }
  void SetInstructionPointerWidth(std::int32_t ParaValue) { mInstructionPointerWidth = ParaValue; }
  std::int32_t InstructionPointerHeight() const { return mInstructionPointerHeight; }
  void SetInstructionPointerHeight(std::int32_t ParaValue) { mInstructionPointerHeight = ParaValue; }
  std::int32_t ViewerCellStart() const { return mViewerCellStart; }
  void SetViewerCellStart(std::int32_t ParaValue) { mViewerCellStart = ParaValue; }
  std::int32_t ViewerCellStop() const { return mViewerCellStop; }
  void SetViewerCellStop(std::int32_t ParaValue) { mViewerCellStop = ParaValue; }

  std::int32_t MinDisplayWidth() const {
    return mCellSpacingWidth + (mCellWidth + mCellSpacingWidth) * mCoreWidth;
  }
  std::int32_t MinDisplayHeight() const {
    return mCellSpacingHeight + (mCellHeight + mCellSpacingHeight) * mCoreHeight;
  }
  TPixelMap& PixelMap() { return mPixelMap; }
  const TPixelMap& PixelMap() const { return mPixelMap; }
  TPixel PassiveBackgroundColor() const { return mPassiveBackgroundColor; }
  void SetPassiveBackgroundColor(TPixel ParaValue) { mPassiveBackgroundColor = ParaValue; }
  TPixel ActiveBackgroundColor() const { return mActiveBackgroundColor; }
  void SetActiveBackgroundColor(TPixel ParaValue) { mActiveBackgroundColor = ParaValue; }

  // Plain array accesses; the engine keeps its indices in range.
  std::uint8_t& CellWarriorIndex(int ParaIndex) {
    return mCellMarks[static_cast<std::size_t>(ParaIndex)].mWarriorIndex;
  }
  TSimulatorCoreVisualizerCellOperationType& CellOperationType(int ParaIndex) {
    return mCellMarks[static_cast<std::size_t>(ParaIndex)].mOperationType;
  }
  std::int16_t& WarriorInstructionPointer(int ParaIndex) {
    return mWarriorInstructionPointer[static_cast<std::size_t>(ParaIndex)];
  }
  // A colour number: blue in bits 0-7, green 8-15, red 16-23.
  std::uint32_t& WarriorColor(int ParaIndex) { return mWarriorColor[static_cast<std::size_t>(ParaIndex)]; }

  void Reset() override;
  TCoreMarkArrays MarkArrays() override;
  void Draw();
  std::int32_t GetCoreIndex(std::int32_t ParaX, std::int32_t ParaY) const;

 private:
  std::int32_t RowsNeeded() const;

  std::int32_t mCoreSize = 0;
  std::int32_t mDisplayWidth = 0;
  std::int32_t mDisplayHeight = 0;
  std::int32_t mCellWidth = 3;
  std::int32_t mCellHeight = 3;
  std::int32_t mCellSpacingWidth = 1;
  std::int32_t mCellSpacingHeight = 1;
  std::int32_t mCoreWidth = 128;
  std::int32_t mCoreHeight = 63;
  std::int32_t mInstructionPointerWidth = 4;
  std::int32_t mInstructionPointerHeight = 4;
  std::int32_t mViewerCellStart = 0;
  std::int32_t mViewerCellStop = 0;
  std::vector<std::uint32_t> mWarriorColor;
  std::vector<std::int16_t> mWarriorInstructionPointer;
  std::int32_t mWarriorCount = 0;
  // Each cell's owner and operation, side by side (see TCellMark).
  std::vector<TCellMark> mCellMarks;
  TPixelMap mPixelMap;
  TPixel mPassiveBackgroundColor{128, 128, 128, 0};
  TPixel mActiveBackgroundColor{0, 0, 0, 0};
};

}  // namespace halvorn
