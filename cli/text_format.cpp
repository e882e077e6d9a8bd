/*
 * Prepares text of any bytes for terminals, table columns, JSON and CSV. The public functions go
 * through ForEachCharacter, which decodes with Utf8Length and hands over one code point at a time
 * with a flag for valid UTF-8. The writers encode again with AppendUtf8, so their output is valid
 * UTF-8 even when the input is not. FitColumn builds on EscapedForTerminal and measures the
 * escaped form.
 */
#include "cli/text_format.h"

#include <cstdio>

namespace halvorn::cli {

namespace {

// The length of the valid UTF-8 sequence at ParaText[ParaAt], 0 when there is none
// (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t Utf8Length(std::string_view ParaText, std::size_t ParaAt, char32_t& ParaCode) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would turn negative and fail
  // the range checks.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(ParaText[i]); };
  const unsigned char lead = byte(ParaAt);
  if (lead < 0x80) {
    ParaCode = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  // C0 and C1 are excluded because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before its missing bytes are read.
  if (ParaAt + length > ParaText.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(ParaAt + i);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0 80 gives the
  // surrogate D800. ParaCode is written only after these checks.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  ParaCode = code;
  return length;
}

// Splits the code into groups of six bits behind a lead byte: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& ParaOut, char32_t ParaCode) {
  if (ParaCode < 0x80) {
    ParaOut += static_cast<char>(ParaCode);
  } else if (ParaCode < 0x800) {
    ParaOut += static_cast<char>(0xC0 | (ParaCode >> 6));
    ParaOut += static_cast<char>(0x80 | (ParaCode & 0x3F));
  } else if (ParaCode < 0x10000) {
    ParaOut += static_cast<char>(0xE0 | (ParaCode >> 12));
    ParaOut += static_cast<char>(0x80 | ((ParaCode >> 6) & 0x3F));
    ParaOut += static_cast<char>(0x80 | (ParaCode & 0x3F));
  } else {
    ParaOut += static_cast<char>(0xF0 | (ParaCode >> 18));
    ParaOut += static_cast<char>(0x80 | ((ParaCode >> 12) & 0x3F));
    ParaOut += static_cast<char>(0x80 | ((ParaCode >> 6) & 0x3F));
    ParaOut += static_cast<char>(0x80 | (ParaCode & 0x3F));
  }
}

// The format must consume exactly one unsigned value; results longer than 15 characters would be
// cut.
std::string Hex(const char* ParaFormat, unsigned ParaValue) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, ParaFormat, ParaValue);
  return buffer;
}

// Every character of the text as UTF-8, bytes outside UTF-8 read as Latin-1.
template <class TVisit>
void ForEachCharacter(std::string_view ParaText, TVisit ParaVisit) {
  for (std::size_t i = 0; i < ParaText.size();) {
    char32_t code = 0;
    const std::size_t length = Utf8Length(ParaText, i, code);
    if (length == 0) {
      // A bad byte is consumed alone, so decoding resumes at the very next one: C3 41 yields
      // U+00C3 marked invalid, then a valid "A".
      ParaVisit(static_cast<char32_t>(static_cast<unsigned char>(ParaText[i])), false);
      ++i;
    } else {
      ParaVisit(code, true);
      i += length;
    }
  }
}

bool IsControl(char32_t ParaCode) { return ParaCode < 0x20 || (ParaCode >= 0x7F && ParaCode <= 0x9F); }

}  // namespace

// Backslashes are doubled so that a literal "\x1B" in the text stays distinct from an escaped
// control byte. An invalid byte E9 appears as \xE9, while a valid U+00E9 is kept as it is.
std::string EscapedForTerminal(std::string_view ParaText) {
  std::string out;
  ForEachCharacter(ParaText, [&](char32_t code, bool valid) {
    if (!valid) {
      out += Hex("\\x%02X", static_cast<unsigned>(code));
    } else if (code == '\\') {
      out += "\\\\";
    } else if (code < 0x80 && IsControl(code)) {
      out += Hex("\\x%02X", static_cast<unsigned>(code));
    } else if (IsControl(code)) {
      out += Hex("\\u%04X", static_cast<unsigned>(code));
    } else {
      AppendUtf8(out, code);
    }
  });
  return out;
}

// Counts code points, not terminal cells: a combining mark or a double-width character counts as
// one.
std::size_t DisplayWidth(std::string_view ParaText) {
  std::size_t width = 0;
  ForEachCharacter(ParaText, [&](char32_t, bool) { ++width; });
  return width;
}

std::string FitColumn(std::string_view ParaText, std::size_t ParaWidth) {
  // Escaping comes before measuring because it lengthens the text.
  const std::string escaped = EscapedForTerminal(ParaText);
  const std::size_t width = DisplayWidth(escaped);
  if (width <= ParaWidth) return escaped + std::string(ParaWidth - width, ' ');
  std::string out;
  std::size_t taken = 0;
  ForEachCharacter(escaped, [&](char32_t code, bool) {
    // Keeps ParaWidth - 1 characters, leaving one for the "~": "abcdefg" in 5 columns becomes
    // "abcd~". Adding to taken instead of subtracting from ParaWidth avoids wrapping at width 0.
    if (taken + 1 < ParaWidth) AppendUtf8(out, code);
    ++taken;
  });
  return ParaWidth > 0 ? out + "~" : out;
}

// The validity flag is ignored, so a stray byte E9 comes out as the character U+00E9 and the JSON
// stays valid UTF-8.
std::string JsonQuoted(std::string_view ParaText) {
  std::string out = "\"";
  ForEachCharacter(ParaText, [&](char32_t code, bool) {
    switch (code) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (code < 0x20 || code == 0x7F)
          out += Hex("\\u%04x", static_cast<unsigned>(code));
        else
          AppendUtf8(out, code);
    }
  });
  return out + "\"";
}

// An empty text counts as valid, since no character clears the flag.
bool IsUtf8(std::string_view ParaText) {
  bool valid = true;
  ForEachCharacter(ParaText, [&](char32_t, bool ParaValid) { valid = valid && ParaValid; });
  return valid;
}

// Quotes are doubled while copying, and the field is wrapped only if it holds a separator, quote
// or line break: a"b becomes "a""b", while plain text is not wrapped.
std::string CsvField(std::string_view ParaText) {
  std::string text;
  bool quote = false;
  ForEachCharacter(ParaText, [&](char32_t code, bool) {
    if (code == ',' || code == '"' || code == '\n' || code == '\r') quote = true;
    if (code == '"') text += '"';
    AppendUtf8(text, code);
  });
  return quote ? "\"" + text + "\"" : text;
}

}  // namespace halvorn::cli
