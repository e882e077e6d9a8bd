#include "sound/ini_file.h"

#include <gtest/gtest.h>

namespace halvorn {
namespace {

TEST(IniFile, ReadsIntegersOnlyWhenTheWholeValueIsOne) {
  TIniFile ini;
  ini.Parse("[S]\r\nplain=12\r\nblanks =  -7 \r\nplus=+3\r\nword=12a\r\nempty=\r\n"
            "huge=99999999999\r\nfloat=1.5\r\n");
  const std::pair<const char*, int> cases[] = {{"plain", 12}, {"blanks", -7}, {"plus", 3},
                                               {"word", 42},  {"empty", 42},  {"huge", 42},
                                               {"float", 42}, {"absent", 42}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(ini.ReadInteger("s", key, 42), expected) << key;
}

TEST(IniFile, FirstOccurrenceWinsAndSectionsMerge) {
  TIniFile ini;
  ini.Parse("[A]\nk=1\nK=2\n; a comment\n[b]\nk=3\n[a]\nother=4\n");
  EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
  EXPECT_EQ(ini.ReadInteger("A", "other", 0), 4);
  EXPECT_EQ(ini.ReadInteger("B", "K", 0), 3);
  EXPECT_EQ(ini.Text(), "[A]\r\nk=1\r\nother=4\r\n\r\n[b]\r\nk=3\r\n");
}

TEST(IniFile, WritingRespellsAnExistingKeyAndAppendsNewOnes) {
  TIniFile ini;
  ini.Parse("[Audio]\nAsio Driver=3\nOther=x\n");
  ini.WriteInteger("Audio", "ASIO Driver", 5);
  ini.WriteInteger("Layout", "Audio Left", -20);
  EXPECT_EQ(ini.Text(), "[Audio]\r\nASIO Driver=5\r\nOther=x\r\n\r\n[Layout]\r\nAudio Left=-20\r\n");
}

TEST(IniFile, MissingFileLoadsEmptyAndUnwritablePathFails) {
  TIniFile ini;
  EXPECT_FALSE(ini.Load("/nonexistent-folder-of-halvorn/x.ini"));
  EXPECT_EQ(ini.ReadInteger("Audio", "Channels", 0), 0);
  std::string error;
  EXPECT_FALSE(ini.Save("/nonexistent-folder-of-halvorn/x.ini", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace halvorn
