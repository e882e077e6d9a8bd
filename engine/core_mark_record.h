// The per-cell record of owner and last operation, and the per-warrior
// instruction pointers, as the simulator writes them. The core visualizer
// implements it; the engine itself knows nothing of pictures.
#pragma once

#include <cstdint>

#include "engine/core_marks.h"

namespace halvorn {

// Plain arrays that the simulator writes directly while it holds its lock.
struct TCoreMarkArrays {
  TCellMark* mCellMarks = nullptr;  // owner 255: none
  std::int32_t mCellCount = 0;
  std::int16_t* mWarriorInstructionPointer = nullptr;  // -1: none
  std::int32_t mWarriorCount = 0;
};

class TCoreMarkRecord {
 public:
  virtual ~TCoreMarkRecord() = default;
  // No owners, no operations, no instruction pointers.
  virtual void Reset() = 0;
  // The arrays stay valid until the record is resized, which happens only
  // while no battle runs.
  virtual TCoreMarkArrays MarkArrays() = 0;
};

// The mark owner value of a cell nobody touched.
constexpr std::uint8_t NoCellOwner = 255;

}  // namespace halvorn
