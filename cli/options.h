// Command-line options of halvorn-battle, with pMARS's letters where pMARS has one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/simulator_settings.h"

namespace halvorn::cli {

struct BattleOptions {
  int rounds = 100;
  int coreSize = 8000;
  int cycles = 80000;
  int processes = 8000;
  int maxLength = 100;
  std::optional<int> minDistance;  // defaults to maxLength, as in pMARS
  std::optional<int> pspaceSize;   // defaults to coreSize / 16
  std::optional<int> fixedPosition;           // -F
  std::vector<int> positions;                 // --positions
  bool rotateFirst = false;
  std::optional<std::uint64_t> seed;
  bool duel = false;
  TSimulatorScoringType scoring = sst_wins_plus_ties;
  bool parallel = false;
  int threads = 0;  // 0: all cores
  bool json = false;
  bool perRound = false;
  bool help = false;
  std::vector<std::string> files;

  int MinDistance() const { return minDistance.value_or(maxLength); }
  int PSpaceSize() const { return pspaceSize.value_or(coreSize / 16); }
};

// Parses argv; on a usage error returns false with a message in `error`.
bool ParseOptions(int argc, const char* const* argv, BattleOptions& options, std::string& error);

const char* UsageText();

// The load address of the second warrior in round `round` (0-based) under pMARS's
// -F rule: POS in the first round, then d + (s mod (N + 1 - 2d)) with s starting at
// POS - d and advanced as 16807 * s mod (2^31 - 1) after each round.
std::vector<int> FixedPositionSequence(int position, int rounds, int coreSize, int minDistance);

}  // namespace halvorn::cli
