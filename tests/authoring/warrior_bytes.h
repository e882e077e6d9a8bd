// Builds binary warrior images byte by byte for the loader and bridge tests.
#pragma once

#include <cstdint>
#include <string>

namespace halvorn::test {

// Appends values to one string and returns itself each time, so a whole image reads as a single
// chain; integers go in low byte first.
class TWarriorBytes {
 public:
  TWarriorBytes& I8(std::uint8_t v) { mBytes.push_back(static_cast<char>(v)); return *this; }
  TWarriorBytes& I16(std::int16_t v) {
    // Going through unsigned keeps the bit pattern of negatives: -2 becomes 0xFFFE, stored as FE
    // then FF.
    const auto u = static_cast<std::uint16_t>(v);
    return I8(u & 0xFF).I8(static_cast<std::uint8_t>(u >> 8));
  }
  TWarriorBytes& I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) I8(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  TWarriorBytes& Text(const std::string& s) {
    I16(static_cast<std::int16_t>(s.size()));
    mBytes += s;
    return *this;
  }
  // Both modes are stored before both values, unlike the parameter order; a record takes 4 + 8 =
  // 12 bytes.
  TWarriorBytes& Record(int code, int modifier, int modeA, int valueA, int modeB, int valueB) {
    return I8(static_cast<std::uint8_t>(code)).I8(static_cast<std::uint8_t>(modifier))
        .I8(static_cast<std::uint8_t>(modeA)).I8(static_cast<std::uint8_t>(modeB))
        .I32(valueA).I32(valueB);
  }
  TWarriorBytes& Raw(const std::string& s) { mBytes += s; return *this; }
  const std::string& Bytes() const { return mBytes; }

 private:
  std::string mBytes;
};

}  // namespace halvorn::test
