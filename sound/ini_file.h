// A small profile file of [sections] and key=value lines. Section and key names
// match without regard to letter case; a written key takes the spelling given.
// Lines that are neither are dropped when the file is written back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace halvorn {

class TIniFile {
 public:
  // Reads the file; a missing or unreadable file leaves it empty and returns false.
  // So does a file that is not a regular file or is larger than MaxIniBytes; then
  // ParaWarning (when given) says why, for the one warning the caller shows.
  bool Load(const std::string& ParaPath, std::string* ParaWarning = nullptr);
  // Writes all sections; false with ParaError set when the file cannot be written.
  // Writes a neighbour first and renames it, so a failed write leaves the old file whole.
  bool Save(const std::string& ParaPath, std::string& ParaError) const;

  // The value as a decimal 32-bit integer; a missing or non-integer value gives ParaDefault.
  int ReadInteger(const std::string& ParaSection, const std::string& ParaKey, int ParaDefault) const;
  std::optional<std::string> ReadString(const std::string& ParaSection, const std::string& ParaKey) const;
  void WriteInteger(const std::string& ParaSection, const std::string& ParaKey, int ParaValue);
  void WriteString(const std::string& ParaSection, const std::string& ParaKey, const std::string& ParaValue);

  std::string Text() const;
  void Parse(const std::string& ParaText);
  // The section and key look-ups the last Parse made: one per header or entry line.
  std::size_t ParseWork() const { return mParseWork; }

 private:
  struct TEntry {
    std::string mKey;
    std::string mValue;
  };
  struct TSection {
    std::string mName;
    std::vector<TEntry> mEntries;
  };
  const TEntry* Find(const std::string& ParaSection, const std::string& ParaKey) const;

  std::vector<TSection> mSections;
  std::size_t mParseWork = 0;
};

// Far more than the few settings the program writes; a larger file is no settings file.
inline constexpr std::size_t MaxIniBytes = 1024 * 1024;

// Whole decimal integer with optional sign and surrounding blanks, within 32 bits.
std::optional<int> ParseDecimalInteger(const std::string& ParaText);

}  // namespace halvorn
