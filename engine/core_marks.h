// What last happened to a core cell, as the core picture records and colours it.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvorn {

enum TSimulatorCoreVisualizerCellOperationType : std::uint8_t {
  scv_cot_none = 0,
  scv_cot_read,
  scv_cot_loaded,
  scv_cot_executed,
  scv_cot_written,
  scv_cot_decrement,
  scv_cot_increment
};

// A cell's mark: the warrior that last touched it and what it did there. The two lie
// side by side, so that a step marks a cell with one store.
struct TCellMark {
  std::uint8_t mWarriorIndex;
  TSimulatorCoreVisualizerCellOperationType mOperationType;
};
static_assert(sizeof(TCellMark) == 2);

// Marks Cell with one 16-bit store, the two bytes put together in a register: the
// compiler writes the fields of a plain assignment one by one. WarriorIndex is below
// 256; taken as a full register, it needs no widening on the hot paths.
inline void StoreCellMark(TCellMark& Cell, unsigned WarriorIndex,
                          TSimulatorCoreVisualizerCellOperationType OperationType) {
  static_assert(offsetof(TCellMark, mWarriorIndex) == 0 && offsetof(TCellMark, mOperationType) == 1);
  assert(WarriorIndex < 256);
  constexpr bool ownerFirst = std::endian::native == std::endian::little;
  const auto bits = static_cast<std::uint16_t>(ownerFirst ? WarriorIndex + (unsigned{OperationType} << 8)
                                                          : (WarriorIndex << 8) + OperationType);
  std::memcpy(&Cell, &bits, sizeof bits);
}

}  // namespace halvorn
