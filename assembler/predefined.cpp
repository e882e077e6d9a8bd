#include "assembler/predefined.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "assembler/expression.h"

namespace halvorn {

namespace {

std::string UpperCase(std::string ParaText) {
  for (char& c : ParaText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ParaText;
}

// Where a source line lies in the text: [mStart, mEnd) without its line end.
struct TLineSpan {
  std::size_t mStart = 0;
  std::size_t mEnd = 0;
};

// The lines as the assembler splits them: LF, CR LF or a lone CR; a UTF-8 byte-order
// mark in front is not part of the first line.
std::vector<TLineSpan> SplitLines(const std::string& ParaSource) {
  std::vector<TLineSpan> lines;
  std::size_t start = ParaSource.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (;;) {
    std::size_t end = ParaSource.find_first_of("\r\n", start);
    if (end == std::string::npos) end = ParaSource.size();
    lines.push_back({start, end});
    if (end == ParaSource.size()) break;
    start = end + (ParaSource.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool IsRedcodeLine(const std::string& ParaSource, const TLineSpan& ParaLine) {
  std::size_t p = ParaLine.mStart;
  while (p < ParaLine.mEnd && IsBlank(ParaSource[p])) ++p;
  return ParaLine.mEnd - p >= 8 && ParaSource[p] == ';' && UpperCase(ParaSource.substr(p + 1, 7)) == "REDCODE";
}

// An EQU line: the names in front of EQU and where its value lies.
struct TEquLine {
  std::vector<std::string> mNames;  // empty: continues the EQU above
  std::size_t mValueStart = 0;      // the value's bytes in the source, trimmed
  std::size_t mValueEnd = 0;
  int mLine = 0;
};

// Reads "NAME [:] NAME [:] ... EQU VALUE ; comment"; false for any other line.
bool ReadEquLine(const std::string& ParaSource, const TLineSpan& ParaLine, TEquLine& ParaEqu) {
  std::size_t end = ParaSource.find(';', ParaLine.mStart);
  if (end == std::string::npos || end > ParaLine.mEnd) end = ParaLine.mEnd;
  std::size_t p = ParaLine.mStart;
  ParaEqu.mNames.clear();
  for (;;) {
    while (p < end && IsBlank(ParaSource[p])) ++p;
    if (p >= end || !IsIdentifierStart(ParaSource[p])) return false;
    std::size_t q = p;
    while (q < end && IsIdentifierChar(ParaSource[q])) ++q;
    const std::string word = ParaSource.substr(p, q - p);
    p = q;
    if (UpperCase(word) == "EQU") break;
    ParaEqu.mNames.push_back(word);
    while (p < end && IsBlank(ParaSource[p])) ++p;
    if (p < end && ParaSource[p] == ':') ++p;
  }
  while (p < end && IsBlank(ParaSource[p])) ++p;
  std::size_t valueEnd = end;
  while (valueEnd > p && IsBlank(ParaSource[valueEnd - 1])) --valueEnd;
  ParaEqu.mValueStart = p;
  ParaEqu.mValueEnd = valueEnd;
  return true;
}

// The EQU lines of the warrior's part of the source.
std::vector<TEquLine> EquLines(const std::string& ParaSource) {
  const std::vector<TLineSpan> lines = SplitLines(ParaSource);
  std::size_t first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (IsRedcodeLine(ParaSource, lines[i])) {
      first = i + 1;
      break;
    }
  std::vector<TEquLine> found;
  for (std::size_t i = first; i < lines.size(); ++i) {
    // A second ';redcode' line starts another warrior.
    if (first > 0 && IsRedcodeLine(ParaSource, lines[i])) break;
    TEquLine equ;
    if (!ReadEquLine(ParaSource, lines[i], equ)) continue;
    equ.mLine = static_cast<int>(i) + 1;
    found.push_back(std::move(equ));
  }
  return found;
}

}  // namespace

std::vector<EquConstant> EquConstants(const std::string& ParaSource) {
  std::vector<EquConstant> constants;
  for (const TEquLine& equ : EquLines(ParaSource))
    for (const std::string& name : equ.mNames)
      constants.push_back({name, ParaSource.substr(equ.mValueStart, equ.mValueEnd - equ.mValueStart), equ.mLine});
  return constants;
}

bool ParsePredefinedValue(const std::string& ParaText, PredefinedValue& ParaValue, std::string& ParaError) {
  const std::size_t equals = ParaText.find('=');
  const std::string name = ParaText.substr(0, equals);
  const bool named = !name.empty() && IsIdentifierStart(name[0]) &&
                     std::all_of(name.begin(), name.end(), [](char c) { return IsIdentifierChar(c); });
  if (equals == std::string::npos || !named || equals + 1 == ParaText.size()) {
    ParaError = "expected NAME=VALUE: '" + ParaText + "'";
    return false;
  }
  const std::string value = ParaText.substr(equals + 1);
  // The value goes into one line of Redcode: no line end and no comment.
  if (value.find_first_of("\r\n;") != std::string::npos) {
    ParaError = "the value of " + name + " cannot hold a line end or ';'";
    return false;
  }
  ParaValue = {name, value};
  return true;
}

bool DefineValues(const std::string& ParaSource, const std::vector<PredefinedValue>& ParaValues,
                  std::string& ParaDefined, std::string& ParaError) {
  const std::vector<TEquLine> lines = EquLines(ParaSource);
  // The replacements by position in the source, each value once.
  std::map<std::size_t, std::pair<std::size_t, std::string>> replacements;
  for (const PredefinedValue& value : ParaValues) {
    bool defined = false;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const TEquLine& equ = lines[l];
      if (std::find(equ.mNames.begin(), equ.mNames.end(), value.mName) == equ.mNames.end()) continue;
      if (equ.mNames.size() > 1) {
        ParaError = value.mName + " shares its EQU line (line " + std::to_string(equ.mLine) + ") with other names";
        return false;
      }
      if (l + 1 < lines.size() && lines[l + 1].mNames.empty() && lines[l + 1].mLine == equ.mLine + 1) {
        ParaError = value.mName + " is an EQU of several lines (line " + std::to_string(equ.mLine) + ")";
        return false;
      }
      defined = true;
      replacements[equ.mValueStart] = {equ.mValueEnd, value.mValue};
    }
    if (!defined) {
      std::vector<std::string> names;
      for (const TEquLine& equ : lines)
        for (const std::string& name : equ.mNames)
          if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      ParaError = "the source defines no constant " + value.mName + "; ";
      if (names.empty()) {
        ParaError += "it has no EQU";
      } else {
        ParaError += "it defines:";
        for (const std::string& name : names) ParaError += " " + name;
      }
      return false;
    }
  }
  std::string out;
  out.reserve(ParaSource.size() + 16 * ParaValues.size());
  std::size_t at = 0;
  for (const auto& [start, replacement] : replacements) {
    out.append(ParaSource, at, start - at);
    // A value that the source wrote right after EQU keeps a space from it.
    if (start > 0 && !IsBlank(ParaSource[start - 1])) out += ' ';
    out += replacement.second;
    at = replacement.first;
  }
  out.append(ParaSource, at, std::string::npos);
  ParaDefined = std::move(out);
  return true;
}

}  // namespace halvorn
