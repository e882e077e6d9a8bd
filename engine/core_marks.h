// What last happened to a core cell, as the core picture records and colours it.
#pragma once

#include <cstdint>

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

}  // namespace halvorn
