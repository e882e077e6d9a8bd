// Command-line options of halvorn-battle, with pMARS's letters where pMARS has one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/simulator_settings.h"

namespace halvorn::cli {

constexpr int DefaultProcesses = 8000;

struct BattleOptions {
  int rounds = 100;
  int coreSize = 8000;
  int cycles = 80000;
  int processes = DefaultProcesses;
  int maxLength = 100;
  std::optional<int> minDistance;  // defaults to maxLength, as in pMARS
  std::optional<int> pspaceSize;   // defaults to coreSize / 16
  std::optional<int> fixedPosition;           // -F
  std::vector<int> positions;                 // --positions
  bool rotateFirst = false;
  std::optional<std::uint64_t> seed;
  bool duel = false;
  TSimulatorScoringType scoring = sst_wins_plus_ties;
  bool scoringGiven = false;  // batches score as a hill does and refuse --scoring
  bool parallel = false;
  int threads = 0;  // 0: all cores
  bool json = false;
  bool perRound = false;
  bool explain = false;  // who killed whom
  // --trace FILE --trace-round R --trace-cycles A..B
  std::optional<std::string> traceFile;
  std::optional<int> traceRound;
  std::optional<std::string> traceCycles;
  bool icws88 = false;  // -8
  // Batches: --benchmark SET (files are the challengers), --tournament (files and
  // folders are the warriors), --merge (files are results in JSON).
  std::optional<std::string> benchmarkSet;
  bool tournament = false;
  bool merge = false;
  bool csv = false;
  int shard = 1;  // --shard K/N
  int shards = 1;
  bool help = false;
  std::optional<std::string> output;  // --output FILE: replaced whole when the result is complete
  std::vector<std::string> files;
  // The optimiser: --optimize WARRIOR with --vary and --benchmark; --write-best and
  // --next-stage also go with --merge of its result files.
  std::optional<std::string> optimize;
  std::vector<std::string> vary;  // NAME=LOW..HIGH[:STEP]
  std::optional<std::int64_t> budget;
  std::string results;
  std::string writeBest;
  std::string nextStage;

  bool Batch() const { return benchmarkSet.has_value() || tournament; }
  int MinDistance() const { return minDistance.value_or(maxLength); }
  int PSpaceSize() const { return pspaceSize.value_or(coreSize / 16); }
};

// Upper bounds of the values that are not bound by the settings themselves.
constexpr int MaxRounds = 1000000000;
constexpr int MaxThreads = 1024;
// --per-round keeps every round's survivors until the end.
constexpr long long MaxRecordedRounds = 1000000;
constexpr int MaxShards = 1000000;

// Parses argv; on a usage error or a value that cannot run returns false with a
// message in `error`.
bool ParseOptions(int argc, const char* const* argv, BattleOptions& options, std::string& error);

// Empty when every value can run; otherwise a message naming the value and its bounds.
std::string CheckLimits(const BattleOptions& options);

const char* UsageText();

// The load address of the second warrior in round `round` (0-based) under pMARS's
// -F rule: POS in the first round, then d + (s mod (N + 1 - 2d)) with s starting at
// POS - d and advanced as 16807 * s mod (2^31 - 1) after each round. Computed for
// any round directly, so that no list of every round's position is needed.
int FixedPosition(int position, std::int64_t round, int coreSize, int minDistance);
std::vector<int> FixedPositionSequence(int position, int rounds, int coreSize, int minDistance);

}  // namespace halvorn::cli
