#include "authoring/latin1.h"

namespace halvorn {

std::string Latin1ToUtf8(std::string_view ParaBytes) {
  std::string text;
  text.reserve(ParaBytes.size());
  for (const char c : ParaBytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

std::string Utf8ToLatin1(std::string_view ParaText) {
  std::string bytes;
  bytes.reserve(ParaText.size());
  std::size_t i = 0;
  while (i < ParaText.size()) {
    const auto lead = static_cast<unsigned char>(ParaText[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Length of the sequence from its lead byte; 0 for a byte that cannot lead.
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4 : 0;
    std::size_t valid = 1;
    while (length != 0 && valid < length && i + valid < ParaText.size() &&
           (static_cast<unsigned char>(ParaText[i + valid]) & 0xC0) == 0x80)
      ++valid;
    if (length == 2 && valid == 2 && lead <= 0xC3 && lead >= 0xC2) {
      const auto trail = static_cast<unsigned char>(ParaText[i + 1]);
      bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) | (trail & 0x3F)));
    } else {
      bytes.push_back('?');
    }
    i += (length != 0 && valid == length) ? length : valid;
  }
  return bytes;
}

}  // namespace halvorn
