// Where the tests find the community warrior corpus, and what they do without it.
// A fresh clone has no corpus beside it: the tests that need it skip with a line that
// says where they looked. Under CI the corpus must be there, so a missing one fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace halvorn::test {

// HALVORN_CORPUS_DIR in the environment wins over the folder the build was configured
// with (-DHALVORN_SHARED_DIR=..., whose corpus/ subfolder is used).
inline std::string CorpusDirectory() {
  if (const char* dir = std::getenv("HALVORN_CORPUS_DIR"); dir != nullptr && *dir != '\0')
    return std::string(dir) + "/";
  return std::string(HALVORN_SHARED_DIR) + "/corpus/";
}

inline bool CorpusPresent() {
  std::error_code error;
  return std::filesystem::is_regular_file(CorpusDirectory() + "MANIFEST.tsv", error);
}

inline bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

inline std::string CorpusMissingMessage() {
  return "community corpus not found at " + CorpusDirectory() +
         " (set HALVORN_CORPUS_DIR to its folder, or configure with -DHALVORN_SHARED_DIR=...)";
}

}  // namespace halvorn::test

// Ends the current test when the corpus is missing: a skip, or a failure under CI.
#define HALVORN_REQUIRE_CORPUS()                                                      \
  do {                                                                                \
    if (!::halvorn::test::CorpusPresent()) {                                          \
      if (::halvorn::test::RunningUnderCi()) FAIL() << ::halvorn::test::CorpusMissingMessage(); \
      GTEST_SKIP() << ::halvorn::test::CorpusMissingMessage();                        \
    }                                                                                 \
  } while (false)
