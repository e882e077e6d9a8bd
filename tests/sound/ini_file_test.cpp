/*
 * Tests a settings store that parses INI text, looks up sections and keys without regard to case,
 * and writes the result back with CRLF line ends. Most cases work on strings in memory; the last
 * ones use real paths to check that loading and saving report failure. Integer reads take a
 * default, which is what comes back when a value is absent or unusable.
 */
#include "sound/ini_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace halvorn {
namespace {

TEST(IniFile, ReadsIntegersOnlyWhenTheWholeValueIsOne) {
  TIniFile ini;
  ini.Parse("[S]\r\nplain=12\r\nblanks =  -7 \r\nplus=+3\r\nword=12a\r\nempty=\r\n"
            "huge=99999999999\r\nfloat=1.5\r\n");
  // 42 is the default passed below, so it marks every value that was refused. Blanks around key
  // and value are dropped, and 99999999999 is refused because it does not fit a 32-bit int.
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
  // K=2 is lost as a repeat of k, the comment line is not kept, and the key from [a] joins [A]
  // under the first spelling. A blank line parts the sections.
  EXPECT_EQ(ini.Text(), "[A]\r\nk=1\r\nother=4\r\n\r\n[b]\r\nk=3\r\n");
}

TEST(IniFile, WritingRespellsAnExistingKeyAndAppendsNewOnes) {
  TIniFile ini;
  ini.Parse("[Audio]\nAsio Driver=3\nOther=x\n");
  ini.WriteInteger("Audio", "ASIO Driver", 5);
  ini.WriteInteger("Layout", "Audio Left", -20);
  // The existing key keeps its place and takes the new spelling and value; the unknown section
  // goes to the end.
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

// 100,000 keys (about 2 MB) are parsed with one look-up a line, not one per earlier key.
TEST(IniFile, ParsingGrowsWithTheLinesNotTheirSquare) {
  std::string text = "[Audio]\r\n";
  constexpr int keys = 100000;
  for (int k = 0; k < keys; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
  text += "key7=repeated\r\n[audio]\r\nChannels=3\r\n";
  TIniFile ini;
  ini.Parse(text);
  // The text has keys + 4 lines, and two units of work are allowed for each. Counting work instead
  // of time keeps the result independent of the machine; comparing with each earlier key would
  // take about 5,000,000,000 steps.
  EXPECT_LE(ini.ParseWork(), 2u * (keys + 4));
  EXPECT_EQ(ini.ReadInteger("AUDIO", "key99999", -1), 99999);
  EXPECT_EQ(ini.ReadInteger("audio", "KEY7", -1), 7);  // the first occurrence wins
  EXPECT_EQ(ini.ReadInteger("Audio", "channels", -1), 3);  // sections merge
}

// A settings file that is no regular file or is past the bound is ignored with a
// reason, and never blocks the start.
TEST(IniFile, OnlyRegularFilesOfASaneSizeAreRead) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/halvorn-ini-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string fifo = dir + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir + "/big.ini";
  { std::ofstream(big) << "[Audio]\r\nChannels=3\r\n"; }
  // The file starts with valid settings and is one byte over the bound, so size alone is the
  // reason to refuse it.
  fs::resize_file(big, MaxIniBytes + 1);
  const std::string good = dir + "/good.ini";
  { std::ofstream(good) << "[Audio]\r\nChannels=3\r\n"; }
  const struct {
    std::string mPath;
    bool mLoaded;
    std::string mWarning;
  } cases[] = {{fifo, false, "is not a regular file"},
               {"/dev/zero", false, "is not a regular file"},
               {big, false, "is larger than " + std::to_string(MaxIniBytes) + " bytes"},
               {dir, false, "is not a regular file"},
               {dir + "/missing.ini", false, ""},
               {good, true, ""}};
  for (const auto& c : cases) {
    // Opening a FIFO for reading can wait forever for a writer, so each load runs on its own
    // thread with a time limit.
    auto loading = std::async(std::launch::async, [&] {
      TIniFile ini;
      std::string warning;
      const bool loaded = ini.Load(c.mPath, &warning);
      return std::make_pair(loaded && ini.ReadInteger("Audio", "Channels", 0) == 3, warning);
    });
    if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // Release a reader blocked on the FIFO, then fail.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // Opening the write end lets the blocked reader go on, and closing it gives end of file;
      // without this, the get below would never return. With no reader waiting, the non-blocking
      // open fails, hence the check.
      if (writer >= 0) close(writer);
      ADD_FAILURE() << c.mPath << " blocked";
    }
    const auto [loaded, warning] = loading.get();
    EXPECT_EQ(loaded, c.mLoaded) << c.mPath;
    if (c.mWarning.empty()) {
      EXPECT_EQ(warning, "") << c.mPath;
    } else {
      EXPECT_NE(warning.find(c.mWarning), std::string::npos) << c.mPath << ": " << warning;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace halvorn
