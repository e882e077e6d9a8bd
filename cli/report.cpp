/*
 * Renders a finished battle either as an aligned text table or as a single JSON object on one
 * line. Both forms walk the warriors and read the result entry at the same index, so the result
 * must hold an entry for each warrior in the same order. The table collects all its cells before
 * printing, since the column widths depend on every row, while the JSON is streamed piece by
 * piece. Names and authors pass through FitColumn or JsonQuoted on the way out.
 */
#include "cli/report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/explain_report.h"
#include "cli/text_format.h"

namespace halvorn::cli {

namespace {

// Right-aligned numbers in columns as wide as their widest entry or caption, always
// apart by two spaces.
std::string NumberColumns(const std::vector<std::string>& ParaCells, const std::vector<std::size_t>& ParaWidths) {
  // Each width must be at least the size of its cell, because the unsigned subtraction would
  // otherwise wrap to a huge padding. PrintTable ensures this by measuring captions and rows
  // first.
  std::string out;
  for (std::size_t c = 0; c < ParaCells.size(); ++c)
    out += "  " + std::string(ParaWidths[c] - ParaCells[c].size(), ' ') + ParaCells[c];
  return out;
}

}  // namespace

void PrintTable(std::ostream& ParaOut, const std::vector<TBattleWarrior>& ParaWarriors,
                const TBattleResult& ParaResult) {
  const std::vector<std::string> captions = {"Score", "Wins", "Ties", "Losses"};
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> widths;
  // The captions set the smallest widths: "Score" reserves 5 characters, and a score of 12345678
  // later widens that column to 8.
  for (const std::string& caption : captions) widths.push_back(caption.size());
  for (std::size_t i = 0; i < ParaWarriors.size(); ++i) {
    const TWarriorResult& r = ParaResult.mWarriors[i];
    rows.push_back({std::to_string(r.mScore), std::to_string(r.mWins), std::to_string(r.mTies),
                    std::to_string(r.mLosses)});
    for (std::size_t c = 0; c < captions.size(); ++c) widths[c] = std::max(widths[c], rows.back()[c].size());
  }
  const std::string number = std::to_string(ParaWarriors.size());
  // Two characters suffice up to 99 warriors; 120 warriors make the column three wide.
  const std::size_t indexWidth = std::max<std::size_t>(2, number.size());
  // The "#" fills the last place of the index column, hence one space fewer than its width.
  ParaOut << std::string(indexWidth - 1, ' ') << "#  " << FitColumn("Name", 24) << " " << FitColumn("Author", 20)
          << NumberColumns(captions, widths) << "\n";
  for (std::size_t i = 0; i < ParaWarriors.size(); ++i) {
    const std::string index = std::to_string(i + 1);
    ParaOut << std::string(indexWidth - index.size(), ' ') << index << "  " << FitColumn(ParaWarriors[i].mName, 24)
            << " " << FitColumn(ParaWarriors[i].mAuthor, 20) << NumberColumns(rows[i], widths) << "\n";
  }
  // Only the first warrior's entry is read: with two warriors, its losses stand for the wins of
  // the second.
  if (ParaWarriors.size() == 2) {
    const TWarriorResult& first = ParaResult.mWarriors[0];
    ParaOut << "Results: " << first.mWins << " " << first.mLosses << " " << first.mTies << "\n";
  }
}

// Writes the braces, keys and separators by hand, so each optional section brings its own leading
// comma and closes its own bracket. That lets sections be left out without breaking the JSON.
void PrintJson(std::ostream& ParaOut, const BattleOptions& ParaOptions, std::uint64_t ParaSeed,
               const std::vector<TBattleWarrior>& ParaWarriors, const TBattleResult& ParaResult) {
  // Any scoring other than the two named here is reported as "survivors".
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
    // The separator goes before every element except the first, so no comma trails the last one;
    // the loops below do the same.
    ParaOut << (i ? ", " : "") << "{\"file\": " << JsonQuoted(ParaWarriors[i].mFile)
            << ", \"name\": " << JsonQuoted(ParaWarriors[i].mName) << ", \"author\": " << JsonQuoted(ParaWarriors[i].mAuthor)
            << ", \"score\": " << r.mScore << ", \"wins\": " << r.mWins << ", \"ties\": " << r.mTies
            << ", \"losses\": " << r.mLosses;
    // The loss causes may cover fewer warriors than took part; the key is left out for those
    // without an entry.
    if (ParaOptions.explain && i < ParaResult.mLost.size()) {
      ParaOut << ", \"lost\": ";
      PrintLossCausesJson(ParaOut, ParaResult.mLost[i]);
    }
    ParaOut << "}";
  }
  ParaOut << "]";
  // The key is absent outside duels, rather than present with an empty list.
  if (ParaOptions.duel) {
    ParaOut << ", \"pairings\": [";
    for (std::size_t p = 0; p < ParaResult.mPairings.size(); ++p) {
      const TPairingResult& r = ParaResult.mPairings[p];
      ParaOut << (p ? ", " : "") << "{\"a\": " << r.mA << ", \"b\": " << r.mB << ", \"a_wins\": " << r.mAWins
              << ", \"b_wins\": " << r.mBWins << ", \"ties\": " << r.mTies;
      if (ParaOptions.explain) {
        ParaOut << ", \"a_lost\": ";
        PrintLossCausesJson(ParaOut, r.mALost);
        ParaOut << ", \"b_lost\": ";
        PrintLossCausesJson(ParaOut, r.mBLost);
      }
      ParaOut << "}";
    }
    ParaOut << "]";
  }
  // One inner array per round, holding the survivors as stored; a round without survivors prints
  // as [].
  if (ParaOptions.perRound) {
    ParaOut << ", \"round_results\": [";
    for (std::size_t r = 0; r < ParaResult.mRoundSurvivors.size(); ++r) {
      ParaOut << (r ? ", " : "") << "[";
      const auto& survivors = ParaResult.mRoundSurvivors[r];
      for (std::size_t s = 0; s < survivors.size(); ++s) ParaOut << (s ? ", " : "") << survivors[s];
      ParaOut << "]";
    }
    ParaOut << "]";
    // Nested in the per-round section, so explain alone adds the causes of loss but no
    // round_deaths.
    if (ParaOptions.explain) {
      // Beside round_results, round by round: who died where, on what, written by whom.
      ParaOut << ", \"round_deaths\": [";
      // Runs over the length of its own list, not that of the survivors, so the two arrays match
      // only as far as the result filled both.
      for (std::size_t r = 0; r < ParaResult.mRoundDeaths.size(); ++r) {
        if (r) ParaOut << ", ";
        PrintRoundDeathsJson(ParaOut, ParaResult.mRoundDeaths[r]);
      }
      ParaOut << "]";
    }
  }
  ParaOut << "}\n";
}

}  // namespace halvorn::cli
