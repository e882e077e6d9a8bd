/*
 * Converts between Latin-1 and UTF-8 and tests whether bytes are well-formed UTF-8. Latin1ToUtf8
 * accepts every byte, while Utf8ToLatin1 puts '?' where it finds no Latin-1 character and carries
 * on. BytesToUtf8 validates the whole input first, so a single malformed sequence makes all of it
 * be read as Latin-1.
 */
#include "authoring/latin1.h"

#include <cstdint>

namespace halvorn {

std::string Latin1ToUtf8(std::string_view ParaBytes) {
  std::string text;
  text.reserve(ParaBytes.size());
  for (const char c : ParaBytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // The top two bits go into the lead byte and the low six into the trail: 0xE9 becomes 0xC3
      // 0xA9.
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
    // Counts the lead plus the continuation bytes really present, so a broken sequence does not
    // swallow what follows: 0xE2 0x82 0x41 yields "?A".
    std::size_t valid = 1;
    while (length != 0 && valid < length && i + valid < ParaText.size() &&
           (static_cast<unsigned char>(ParaText[i + valid]) & 0xC0) == 0x80)
      ++valid;
    // Leads 0xC2 and 0xC3 cover exactly U+0080 .. U+00FF; 0xC0 and 0xC1 could only start overlong
    // forms.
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

bool IsValidUtf8(std::string_view ParaBytes) {
  std::size_t i = 0;
  while (i < ParaBytes.size()) {
    const auto lead = static_cast<unsigned char>(ParaBytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // The loop below indexes without a bounds test, so a truncated sequence must end here.
    if (i + length > ParaBytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto trail = static_cast<unsigned char>(ParaBytes[i + k]);
      if ((trail & 0xC0) != 0x80) return false;
      // 0xED 0xA0 0x80 passes the trail test but gathers to 0xD800, which the range check then
      // rejects.
      code = (code << 6) | (trail & 0x3F);
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::string BytesToUtf8(std::string_view ParaBytes) {
  return IsValidUtf8(ParaBytes) ? std::string(ParaBytes) : Latin1ToUtf8(ParaBytes);
}

}  // namespace halvorn
