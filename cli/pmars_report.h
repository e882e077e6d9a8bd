// What pMARS prints: warrior listings, the "scores" and "Results:" lines, KotH lines,
// and the scores its formula (-=) gives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "assembler/assembler.h"

namespace halvorn::cli {

// A score formula in W (warriors) and S (survivors of a round) with C's operators,
// evaluated once for every number of survivors of a battle of W warriors.
class PmarsFormula {
 public:
  // False with a message when the formula cannot be read or has no value for some S.
  bool Compile(const std::string& ParaFormula, int ParaWarriors, std::string& ParaError);
  // The points of each survivor of a round that S warriors survived (1 <= S <= W).
  std::int64_t Points(int ParaSurvivors) const { return mPoints[static_cast<std::size_t>(ParaSurvivors - 1)]; }

 private:
  std::vector<std::int64_t> mPoints;
};

// One warrior's totals as pMARS reports them.
struct PmarsStanding {
  int mWarrior = 0;  // 0-based position on the command line
  std::string mName;
  std::string mAuthor;
  std::vector<std::int64_t> mSurvived;  // [S - 1]: rounds it survived together with S - 1 others
  std::int64_t mLosses = 0;
  std::int64_t mScore = 0;
};

// The standings from every round's survivors (indices into the warriors), in
// command-line order, or by decreasing score with ParaOrdered (-o).
std::vector<PmarsStanding> PmarsStandings(const std::vector<std::string>& ParaNames,
                                          const std::vector<std::string>& ParaAuthors,
                                          const std::vector<std::vector<int>>& ParaRoundSurvivors,
                                          const PmarsFormula& ParaFormula, bool ParaOrdered);

// The result lines: "NAME by AUTHOR scores N" (with "  Results: ..." for each of more
// than two warriors, one "Results: W1 W2 TIES" after two), or the KotH lines.
void PrintPmarsResults(std::ostream& ParaOut, const std::vector<PmarsStanding>& ParaStandings, bool ParaKoth);

// A warrior's listing as pMARS prints it after assembly, blank line included.
void PrintPmarsListing(std::ostream& ParaOut, const AssembleResult& ParaWarrior, int ParaCoreSize, bool ParaIcws88);

// The exit status of -Q CODE after the battle: a score (1..W) or a command-line
// position (101..100+W) in the order the results are printed; nothing for other codes.
std::optional<int> PmarsQueryAfterBattle(int ParaCode, const std::vector<PmarsStanding>& ParaStandings);

// pMARS's checksum of the warriors' code (opcode, modes and values in pMARS's own
// numbering), from which -f draws its fixed series.
std::int32_t PmarsChecksum(const std::vector<const AssembleResult*>& ParaWarriors, int ParaCoreSize);

}  // namespace halvorn::cli
