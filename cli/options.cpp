#include "cli/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace halvorn::cli {

namespace {

template <class T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ParsePositions(std::string_view text, std::vector<int>& positions) {
  positions.clear();
  while (!text.empty()) {
    const auto comma = text.find(',');
    int value = 0;
    if (!ParseNumber(text.substr(0, comma), value)) return false;
    positions.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return false;
  }
  return !positions.empty();
}

}  // namespace

const char* UsageText() {
  return "Usage: halvorn-battle [options] WARRIOR.red WARRIOR.red ...\n"
         "\n"
         "Runs Core War battles without a window and prints the scores.\n"
         "\n"
         "  -r N              rounds (default 100)\n"
         "  -s N              core size (default 8000)\n"
         "  -c N              cycles per round before a tie (default 80000)\n"
         "  -p N              processes per warrior (default 8000)\n"
         "  -l N              maximum warrior length, the placement's block size (default 100)\n"
         "  -d N              minimum distance between warriors, used by -F (default: -l)\n"
         "  -S N              P-space size (default core size / 16)\n"
         "  -F POS            two warriors: the second at POS in round 1, then as pMARS moves it\n"
         "  --positions P,... two warriors: the second warrior's address in round 1, 2, ...\n"
         "  --rotate-first    the warrior that moves first rotates with each round, as in pMARS\n"
         "  --seed N          seed of the placements (default: from the clock, printed)\n"
         "  --duel            every pairing of two warriors (default: one battle of all)\n"
         "  --scoring RULE    wins | wins-plus-ties (default) | survivors\n"
         "  --parallel        (semi-)parallel execution: one step per process each cycle\n"
         "  -j N              worker threads (default: all cores)\n"
         "  --json            print the result as one JSON object\n"
         "  --per-round       with --json: the survivors of every round\n"
         "  -h, --help        this text\n";
}

bool ParseOptions(int argc, const char* const* argv, BattleOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](const char*& out) {
      if (i + 1 >= argc) {
        error = std::string("option ") + std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    const auto number = [&](int& out, int minimum) {
      const char* text = nullptr;
      if (!value(text)) return false;
      if (!ParseNumber(std::string_view(text), out) || out < minimum) {
        error = std::string("option ") + std::string(arg) + ": not a number of at least " +
                std::to_string(minimum) + ": " + text;
        return false;
      }
      return true;
    };
    int n = 0;
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-r") {
      if (!number(o.rounds, 1)) return false;
    } else if (arg == "-s") {
      if (!number(o.coreSize, 1)) return false;
    } else if (arg == "-c") {
      if (!number(o.cycles, 1)) return false;
    } else if (arg == "-p") {
      if (!number(o.processes, 1)) return false;
    } else if (arg == "-l") {
      if (!number(o.maxLength, 1)) return false;
    } else if (arg == "-d") {
      if (!number(n, 0)) return false;
      o.minDistance = n;
    } else if (arg == "-S") {
      if (!number(n, 1)) return false;
      o.pspaceSize = n;
    } else if (arg == "-F") {
      if (!number(n, 0)) return false;
      o.fixedPosition = n;
    } else if (arg == "--positions") {
      const char* text = nullptr;
      if (!value(text)) return false;
      if (!ParsePositions(text, o.positions)) {
        error = std::string("--positions: expected numbers separated by commas: ") + text;
        return false;
      }
    } else if (arg == "--rotate-first") {
      o.rotateFirst = true;
    } else if (arg == "--seed") {
      const char* text = nullptr;
      if (!value(text)) return false;
      std::uint64_t seed = 0;
      if (!ParseNumber(std::string_view(text), seed)) {
        error = std::string("--seed: not a number: ") + text;
        return false;
      }
      o.seed = seed;
    } else if (arg == "--duel") {
      o.duel = true;
    } else if (arg == "--scoring") {
      const char* text = nullptr;
      if (!value(text)) return false;
      const std::string_view rule = text;
      if (rule == "wins") o.scoring = sst_wins_only;
      else if (rule == "wins-plus-ties") o.scoring = sst_wins_plus_ties;
      else if (rule == "survivors") o.scoring = sst_survivors;
      else {
        error = std::string("--scoring: unknown rule: ") + text;
        return false;
      }
    } else if (arg == "--parallel") {
      o.parallel = true;
    } else if (arg == "-j") {
      if (!number(o.threads, 1)) return false;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--per-round") {
      o.perRound = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option: " + std::string(arg);
      return false;
    } else {
      o.files.emplace_back(arg);
    }
  }
  if (o.help) return true;
  if (o.files.empty()) {
    error = "no warriors given";
    return false;
  }
  const bool placed = o.fixedPosition.has_value() || !o.positions.empty();
  if (placed && o.files.size() != 2) {
    error = "-F and --positions need exactly two warriors";
    return false;
  }
  if (o.fixedPosition && !o.positions.empty()) {
    error = "-F and --positions exclude each other";
    return false;
  }
  if (o.duel && placed) {
    error = "--duel cannot be combined with -F or --positions";
    return false;
  }
  return true;
}

std::vector<int> FixedPositionSequence(int position, int rounds, int coreSize, int minDistance) {
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(rounds > 0 ? rounds : 0));
  const std::int64_t span = static_cast<std::int64_t>(coreSize) + 1 - 2 * minDistance;
  std::int64_t s = position - minDistance;
  if (s < 0) s += 2147483647;
  for (int round = 0; round < rounds; ++round) {
    if (round == 0) {
      out.push_back(position);
    } else {
      out.push_back(static_cast<int>(minDistance + (span > 0 ? s % span : 0)));
    }
    // 16807 * s fits in 64 bits for every s below 2^31 - 1.
    s = (16807 * s) % 2147483647;
  }
  return out;
}

}  // namespace halvorn::cli
