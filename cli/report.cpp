#include "cli/report.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace halvorn::cli {

namespace {

// JSON string with the control characters, quotes and backslashes escaped; other
// bytes pass as they are (names are Latin-1 in the source files).
std::string Quoted(const std::string& ParaText) {
  std::string out = "\"";
  for (unsigned char c : ParaText) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else if (c >= 0x80) {
          // Latin-1 to UTF-8, so that the output is valid JSON text.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Fit(const std::string& ParaText, std::size_t ParaWidth) {
  if (ParaText.size() <= ParaWidth) return ParaText + std::string(ParaWidth - ParaText.size(), ' ');
  return ParaText.substr(0, ParaWidth - 1) + "~";
}

}  // namespace

void PrintTable(std::ostream& ParaOut, const std::vector<TBattleWarrior>& ParaWarriors,
                const TBattleResult& ParaResult) {
  ParaOut << " #  " << Fit("Name", 24) << " " << Fit("Author", 20)
          << "     Score    Wins    Ties  Losses\n";
  for (std::size_t i = 0; i < ParaWarriors.size(); ++i) {
    const TWarriorResult& r = ParaResult.mWarriors[i];
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%10lld%8lld%8lld%8lld", static_cast<long long>(r.mScore),
                  static_cast<long long>(r.mWins), static_cast<long long>(r.mTies),
                  static_cast<long long>(r.mLosses));
    char index[24];
    std::snprintf(index, sizeof index, "%2zu", i + 1);
    ParaOut << index << "  " << Fit(ParaWarriors[i].mName, 24) << " " << Fit(ParaWarriors[i].mAuthor, 20)
            << numbers << "\n";
  }
  if (ParaWarriors.size() == 2) {
    const TWarriorResult& first = ParaResult.mWarriors[0];
    ParaOut << "Results: " << first.mWins << " " << first.mLosses << " " << first.mTies << "\n";
  }
}

void PrintJson(std::ostream& ParaOut, const BattleOptions& ParaOptions, std::uint64_t ParaSeed,
               const std::vector<TBattleWarrior>& ParaWarriors, const TBattleResult& ParaResult) {
  const char* scoring = ParaOptions.scoring == sst_wins_only        ? "wins"
                        : ParaOptions.scoring == sst_wins_plus_ties ? "wins-plus-ties"
                                                                    : "survivors";
  ParaOut << "{\"settings\": {\"core_size\": " << ParaOptions.coreSize << ", \"cycles\": " << ParaOptions.cycles
          << ", \"processes\": " << ParaOptions.processes << ", \"max_length\": " << ParaOptions.maxLength
          << ", \"min_distance\": " << ParaOptions.MinDistance() << ", \"pspace_size\": " << ParaOptions.PSpaceSize()
          << ", \"battle\": \"" << (ParaOptions.duel ? "duel" : "multi") << "\", \"scoring\": \"" << scoring
          << "\", \"parallel\": " << (ParaOptions.parallel ? "true" : "false")
          << ", \"rotate_first\": " << (ParaOptions.rotateFirst ? "true" : "false") << "}";
  ParaOut << ", \"seed\": " << ParaSeed << ", \"rounds\": " << ParaOptions.rounds
          << ", \"instructions\": " << ParaResult.mExecutedSteps << ", \"warriors\": [";
  for (std::size_t i = 0; i < ParaWarriors.size(); ++i) {
    const TWarriorResult& r = ParaResult.mWarriors[i];
    ParaOut << (i ? ", " : "") << "{\"file\": " << Quoted(ParaWarriors[i].mFile)
            << ", \"name\": " << Quoted(ParaWarriors[i].mName) << ", \"author\": " << Quoted(ParaWarriors[i].mAuthor)
            << ", \"score\": " << r.mScore << ", \"wins\": " << r.mWins << ", \"ties\": " << r.mTies
            << ", \"losses\": " << r.mLosses << "}";
  }
  ParaOut << "]";
  if (ParaOptions.duel) {
    ParaOut << ", \"pairings\": [";
    for (std::size_t p = 0; p < ParaResult.mPairings.size(); ++p) {
      const TPairingResult& r = ParaResult.mPairings[p];
      ParaOut << (p ? ", " : "") << "{\"a\": " << r.mA << ", \"b\": " << r.mB << ", \"a_wins\": " << r.mAWins
              << ", \"b_wins\": " << r.mBWins << ", \"ties\": " << r.mTies << "}";
    }
    ParaOut << "]";
  }
  if (ParaOptions.perRound) {
    ParaOut << ", \"round_results\": [";
    for (std::size_t r = 0; r < ParaResult.mRoundSurvivors.size(); ++r) {
      ParaOut << (r ? ", " : "") << "[";
      const auto& survivors = ParaResult.mRoundSurvivors[r];
      for (std::size_t s = 0; s < survivors.size(); ++s) ParaOut << (s ? ", " : "") << survivors[s];
      ParaOut << "]";
    }
    ParaOut << "]";
  }
  ParaOut << "}\n";
}

}  // namespace halvorn::cli
