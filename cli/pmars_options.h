// pMARS 0.9.4's command line, with its meanings and defaults, for halvorn-battle
// called as pmars: scripts written for pMARS run unchanged.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace halvorn::cli {

struct PmarsOptions {
  int rounds = 1;
  bool roundsGiven = false;  // -P plays every combination unless -r says otherwise
  int coreSize = 8000;
  int cycles = 80000;
  int processes = 8000;
  int maxLength = 100;
  std::optional<int> minDistance;  // -d; 100, or the warrior length when that is larger
  std::optional<int> pspaceSize;   // -S; see PSpaceSize()
  std::optional<int> fixedPosition;  // -F
  bool fixedSeries = false;        // -f
  bool permutate = false;          // -P
  bool brief = false;              // -b
  bool koth = false;               // -k
  bool ordered = false;            // -o
  bool verbose = false;            // -V: accepted; our assembler has no trace to show
  bool icws88 = false;             // -8
  std::string formula = "(W*W-1)/S";  // -=
  std::optional<int> query;        // -Q
  // Warrior files; "-" reads the next warrior from standard input.
  std::vector<std::string> files;

  int MinDistance() const { return minDistance.value_or(maxLength > 100 ? maxLength : 100); }
  // 1/16 of the core, or the next larger fraction that divides the core evenly.
  int PSpaceSize() const;
};

// What reading the command line asks for.
struct PmarsCommandLine {
  PmarsOptions options;
  std::string error;  // not empty: a command-line error (pMARS's exit status 2)
  // The rest of a stream whose options ended at '$': the warriors ("-") come from it.
  std::string streamRest;
  bool streamUsed = false;  // the options came from standard input
};

// Reads pMARS's arguments (without the program name). ParaStdin is read when
// "-@ -" asks for options from standard input.
PmarsCommandLine ParsePmarsOptions(const std::vector<std::string>& ParaArguments, std::istream& ParaStdin);

// The usage text pMARS users know, in our words.
const char* PmarsUsageText();

// The exit status of a -Q code that needs no battle (the version, the variant, ...),
// or nothing when the code asks about the scores.
std::optional<int> PmarsQueryWithoutBattle(int ParaCode);

}  // namespace halvorn::cli
