/*
 * Reads profile text into a list of sections, each with its own list of entries, and answers
 * queries and takes changes there until the list is written out again. Load fetches the bytes
 * within a size limit and hands them to Parse, which replaces whatever was held before. The
 * integer calls work on the stored text: reading converts it, writing formats the number and goes
 * through WriteString. Input order is kept, new names go to the end, and the disk is not touched
 * before Save. No lock is taken, so a call that changes an object must not overlap another call on
 * it.
 */
#include "sound/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace halvorn {

namespace {

// Folds ASCII letters only; other bytes, such as those of UTF-8 text, must match exactly.
bool SameName(const std::string& ParaLeft, const std::string& ParaRight) {
  if (ParaLeft.size() != ParaRight.size()) return false;
  for (std::size_t i = 0; i < ParaLeft.size(); ++i) {
    auto l = static_cast<unsigned char>(ParaLeft[i]);
    auto r = static_cast<unsigned char>(ParaRight[i]);
    if (l >= 'A' && l <= 'Z') l = static_cast<unsigned char>(l - 'A' + 'a');
    if (r >= 'A' && r <= 'Z') r = static_cast<unsigned char>(r - 'A' + 'a');
    if (l != r) return false;
  }
  return true;
}

// Must fold exactly as SameName does: Parse detects duplicates with this form, Find and
// WriteString match with that one.
std::string Lower(std::string ParaText) {
  for (char& c : ParaText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ParaText;
}

std::string Trim(const std::string& ParaText) {
  const char* blanks = " \t\r\n";
  const auto first = ParaText.find_first_not_of(blanks);
  // Empty or all blank. Past this test a last non-blank exists too, so the length below is at
  // least 1.
  if (first == std::string::npos) return {};
  const auto last = ParaText.find_last_not_of(blanks);
  return ParaText.substr(first, last - first + 1);
}

}  // namespace

std::optional<int> ParseDecimalInteger(const std::string& ParaText) {
  std::string text = Trim(ParaText);
  // from_chars accepts no plus sign, so it is removed first: " +12 " gives 12.
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, 10);
  // Conversion stops at the first character that is no digit, so "12x" is caught by the pointer
  // test. A number too large for int sets ec instead of wrapping.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

bool TIniFile::Load(const std::string& ParaPath, std::string* ParaWarning) {
  // Cleared before the file is opened, so a failed load leaves no settings from an earlier one.
  mSections.clear();
  // Only a regular file is read: a FIFO would block the start, a device never end.
  const int fd = ::open(ParaPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // No warning here: a file that does not exist yet ends up in this branch.
  if (fd < 0) return false;
  struct stat status {};
  const auto refuse = [&](const std::string& ParaWhy) {
    ::close(fd);
    if (ParaWarning != nullptr) *ParaWarning = "\"" + ParaPath + "\" " + ParaWhy + "; its settings are ignored";
    return false;
  };
  // Asks the open descriptor, not the path, so the answer holds for the very file that is read
  // below.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return refuse("is not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > MaxIniBytes)
    return refuse("is larger than " + std::to_string(MaxIniBytes) + " bytes");
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal came before any data did; the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // The file can grow after fstat, so the bytes really read are counted as well. Exactly
    // MaxIniBytes still pass.
    if (content.size() + static_cast<std::size_t>(n) > MaxIniBytes)
      return refuse("is larger than " + std::to_string(MaxIniBytes) + " bytes");
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Parse(content);
  return true;
}

void TIniFile::Parse(const std::string& ParaText) {
  mSections.clear();
  mParseWork = 0;
  // Names in lower case, to find a section or a key at once: the work grows with the
  // lines, not with their square.
  std::unordered_map<std::string, std::size_t> sections;
  // keys[i] holds the lower-case key names of mSections[i]. Both grow together, so current indexes
  // either one.
  std::vector<std::unordered_set<std::string>> keys;
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t current = none;
  std::size_t start = 0;
  while (start < ParaText.size()) {
    std::size_t end = ParaText.find('\n', start);
    if (end == std::string::npos) end = ParaText.size();
    const std::string line = Trim(ParaText.substr(start, end - start));
    // Without a final newline end is the text's size, and this steps past it, which ends the loop.
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      current = none;  // a broken header: its entries belong to no section
      if (close == std::string::npos) continue;
      // In "[Sound]" the bracket closes at 6, so 5 characters from position 1 are taken. Text
      // after the bracket is ignored.
      const std::string name = Trim(line.substr(1, close - 1));
      ++mParseWork;
      // A repeated header leads back to its first section: [A], [B], [a] make two sections, and
      // entries after [a] join A, which keeps its spelling.
      const auto [at, added] = sections.try_emplace(Lower(name), mSections.size());
      if (added) {
        mSections.push_back({name, {}});
        keys.emplace_back();
      }
      current = at->second;
      continue;
    }
    const auto equals = line.find('=');
    if (current == none || equals == std::string::npos) continue;
    // Splits at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c".
    const std::string key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    const std::string value = Trim(line.substr(equals + 1));
    // The first occurrence of a key wins, as profile readers do.
    ++mParseWork;
    if (keys[current].insert(Lower(key)).second) mSections[current].mEntries.push_back({key, value});
  }
}

std::string TIniFile::Text() const {
  std::string text;
  for (std::size_t i = 0; i < mSections.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += "[" + mSections[i].mName + "]\r\n";
    for (const auto& entry : mSections[i].mEntries) {
      text += entry.mKey + "=" + entry.mValue + "\r\n";
    }
  }
  return text;
}

bool TIniFile::Save(const std::string& ParaPath, std::string& ParaError) const {
  const std::string temporary = ParaPath + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      ParaError = "Cannot write \"" + temporary + "\": " + std::strerror(errno);
      return false;
    }
    const std::string text = Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a full disk may show only now. The stream is
    // therefore tested again before the rename.
    out.close();
    if (!out) {
      ParaError = "Cannot write \"" + temporary + "\"";
      std::remove(temporary.c_str());
      return false;
    }
  }
  // The temporary file lies in the same directory, so the rename stays within one directory and
  // replaces the old file in one step.
  if (std::rename(temporary.c_str(), ParaPath.c_str()) != 0) {
    ParaError = "Cannot replace \"" + ParaPath + "\": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The pointer leads into the vectors of mSections, so a later write, Parse or Load can invalidate
// it. The readers below use it at once.
const TIniFile::TEntry* TIniFile::Find(const std::string& ParaSection, const std::string& ParaKey) const {
  for (const auto& section : mSections) {
    if (!SameName(section.mName, ParaSection)) continue;
    for (const auto& entry : section.mEntries) {
      if (SameName(entry.mKey, ParaKey)) return &entry;
    }
  }
  return nullptr;
}

std::optional<std::string> TIniFile::ReadString(const std::string& ParaSection,
                                                const std::string& ParaKey) const {
  const TEntry* entry = Find(ParaSection, ParaKey);
  if (entry == nullptr) return std::nullopt;
  return entry->mValue;
}

int TIniFile::ReadInteger(const std::string& ParaSection, const std::string& ParaKey,
                          int ParaDefault) const {
  const TEntry* entry = Find(ParaSection, ParaKey);
  if (entry == nullptr) return ParaDefault;
  // Text such as "on" or "3.5" gives the default, just as a missing key does.
  return ParseDecimalInteger(entry->mValue).value_or(ParaDefault);
}

void TIniFile::WriteInteger(const std::string& ParaSection, const std::string& ParaKey, int ParaValue) {
  WriteString(ParaSection, ParaKey, std::to_string(ParaValue));
}

void TIniFile::WriteString(const std::string& ParaSection, const std::string& ParaKey,
                           const std::string& ParaValue) {
  TSection* target = nullptr;
  for (auto& section : mSections) {
    if (SameName(section.mName, ParaSection)) target = &section;
  }
  if (target == nullptr) {
    mSections.push_back({ParaSection, {}});
    // Taken after push_back, which may move the sections to new memory.
    target = &mSections.back();
  }
  for (auto& entry : target->mEntries) {
    if (SameName(entry.mKey, ParaKey)) {
      entry.mKey = ParaKey;
      entry.mValue = ParaValue;
      return;
    }
  }
  target->mEntries.push_back({ParaKey, ParaValue});
}

}  // namespace halvorn
