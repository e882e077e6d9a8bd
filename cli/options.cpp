/*
 * Turns the halvorn-battle command line into a BattleOptions value and refuses combinations and
 * sizes that cannot run. ParseOptions walks the words once and tests each value against its own
 * bounds. It compares options with each other after the last word, because they may come in any
 * order. CheckLimits comes last and tests the bounds that depend on several values, such as core
 * size and number of warriors. It stands apart so that a caller filling a BattleOptions by other
 * means gets the same limits and messages. FixedPosition and FixedPositionSequence work out where
 * -F puts the second warrior from the round number alone, with no state kept between calls.
 */
#include "cli/options.h"

#include "engine/pmars_placement.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "cli/optimize_command.h"

namespace halvorn::cli {

namespace {

// from_chars accepts no leading blank or plus sign, reports overflow through ec, and refuses a
// minus sign when T is unsigned. Requiring ptr == end rejects trailing text: "100x" fails,
// although value has by then become 100, so callers must not use it after a false return.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The list is cleared first, so a repeated --positions replaces the earlier one instead of adding
// to it. On failure it keeps the numbers read before the bad piece.
bool ParsePositions(std::string_view text, std::vector<int>& positions) {
  positions.clear();
  while (!text.empty()) {
    const auto comma = text.find(',');
    int value = 0;
    // With no comma left, comma is npos and substr takes the whole remainder, which is the last
    // number.
    if (!ParseNumber(text.substr(0, comma), value)) return false;
    positions.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // Text ending in a comma, such as "100,", is empty here. Without this test the loop would
    // simply end and accept it. A doubled comma, as in "100,,200", fails one turn later, when
    // ParseNumber gets an empty piece.
    if (text.empty()) return false;
  }
  return !positions.empty();
}

}  // namespace

// The defaults are written out here by hand, so a changed initialiser in BattleOptions needs the
// same change in this text.
const char* UsageText() {
  return "Usage: halvorn-battle [options] WARRIOR.red WARRIOR.red ...\n"
         "       halvorn-battle [options] --benchmark SET WARRIOR.red ...\n"
         "       halvorn-battle [options] --tournament WARRIOR.red|FOLDER ...\n"
         "       halvorn-battle [--json|--csv] --merge RESULT.json ...\n"
         "\n"
         "Runs Core War battles without a window and prints the scores.\n"
         "A value may follow its letter directly, as in pMARS: -r100.\n"
         "\n"
         "  -r N              rounds (default 100)\n"
         "  -s N              core size (default 8000)\n"
         "  -c N              cycles per round before a tie (default 80000)\n"
         "  -p N              processes per warrior (default 8000)\n"
         "  -l N              maximum warrior length, the placement's block size (default 100)\n"
         "  -d N              minimum distance between warriors, used by -F (default: -l)\n"
         "  -S N              P-space size (default core size / 16)\n"
         "  -F POS            two warriors: the second at POS in round 1, then as pMARS moves it\n"
         "  -8                ICWS'88 Redcode only: refuse what '88 does not allow\n"
         "  --positions P,... two warriors: the second warrior's address in round 1, 2, ...\n"
         "  --rotate-first    the warrior that moves first rotates with each round, as in pMARS\n"
         "  --seed N          seed of the placements (default: from the clock, printed)\n"
         "  --duel            every pairing of two warriors (default: one battle of all)\n"
         "  --scoring RULE    wins | wins-plus-ties (default) | survivors\n"
         "  --parallel        (semi-)parallel execution: one step per process each cycle\n"
         "  -j N              worker threads (default: all cores)\n"
         "  --json            print the result as one JSON object\n"
         "  --per-round       with --json: the survivors of every round\n"
         "  --trace FILE      write one JSON line per step of a round to FILE\n"
         "  --trace-round R   the round to trace (default 1)\n"
         "  --trace-cycles A..B  only the steps of cycles A to B\n"
         "  --explain         who killed whom: how each side's rounds were lost (with\n"
         "                    --per-round --json, every death: cell, instruction, last writer)\n"
         "  --output FILE     write the result to FILE, replacing it only when complete\n"
         "  -h, --help        this text\n"
         "\n"
         "Batches (every pairing a duel of -r rounds; score = (3 x wins + ties) x 100 / rounds):\n"
         "  --benchmark SET   each WARRIOR against every warrior of SET, a folder of .red files\n"
         "                    or a file that lists one warrior file per line\n"
         "  --tournament      every pairing of the warriors given (files or folders)\n"
         "  --csv             print the result as CSV (--json: as JSON, which --merge reads)\n"
         "  --shard K/N       play only the K-th of N fixed, balanced slices of the pairings\n"
         "                    (needs --seed); --merge combines the slices' JSON results\n"
         "  --merge           the files are JSON results of shards: print the whole result\n"
         "\n"
         "Tuning constants (halvorn-battle --optimize WARRIOR.red --vary NAME=LOW..HIGH[:STEP] ...\n"
         "--benchmark SET): each candidate is the warrior with its NAME EQU values set, scored\n"
         "against SET; -r is the rounds per opponent of the last stage.\n"
         "  --optimize FILE   the warrior whose constants are tuned\n"
         "  --vary N=LO..HI[:STEP]  a constant and its values (repeat for more constants)\n"
         "  --budget ROUNDS   rounds to spend in all (default: every candidate, -r rounds each);\n"
         "                    less races random candidates by successive halving\n"
         "  --results FILE    append every candidate's stage; run again to go on after a stop\n"
         "  --write-best FILE the best variant as Redcode (only its EQU values changed)\n"
         "  --shard K/N       play the K-th of N slices of the current stage (needs --results)\n"
         "  --next-stage FILE with --merge: write the next stage to play; with --optimize:\n"
         "                    play the stage that file holds\n"
         "Exit status: 0 done; 1 some warriors were left out (they are named) or a merged\n"
         "result lacks pairings; 2 nothing could run.\n";
}

// A repeated option overwrites its earlier value, except --vary and the plain file words, which
// accumulate. On a false return the options may be partly filled, so the caller should use nothing
// but the error text.
bool ParseOptions(int argc, const char* const* argv, BattleOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // pMARS's letters take their value in the next word or attached ("-r100").
    std::string_view arg = word;
    // Holds the value when it is joined to its letter: "-r100" becomes arg "-r" with attached
    // "100". Words with two dashes are not split, so "--seed=5" ends up as an unknown option.
    std::optional<std::string_view> attached;
    if (word.size() > 2 && word[0] == '-' && word[1] != '-' && std::strchr("rscpldSFj", word[1]) != nullptr) {
      arg = word.substr(0, 2);
      attached = word.substr(2);
    }
    // Fetches the value of the current option. Taking it from the next word advances i, so the
    // loop does not read that word again as an option or a file. The next word is taken even if it
    // starts with a dash. Call this once per option, or a second word is consumed.
    const auto value = [&](std::string_view& out) {
      if (attached) {
        out = *attached;
        return true;
      }
      if (i + 1 >= argc) {
        error = std::string("option ") + std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // Every number is an int. A bound that depends on other options is checked when all
    // are known; the message here gives the option's own bounds.
    const auto number = [&](int& out, int minimum, int maximum = std::numeric_limits<int>::max()) {
      std::string_view text;
      if (!value(text)) return false;
      if (!ParseNumber(text, out) || out < minimum || out > maximum) {
        error = std::string("option ") + std::string(arg) + ": not a whole number from " + std::to_string(minimum) +
                " to " + std::to_string(maximum) + ": " + std::string(text);
        return false;
      }
      return true;
    };
    // Landing place for numbers whose field is optional. The field is assigned once the number has
    // passed, so an option that was not given stays distinguishable from one that was.
    int n = 0;
    if (attached && (arg == "-h" || arg == "-8")) {
      error = "unknown option: " + std::string(word);
      return false;
    }
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-r") {
      if (!number(o.rounds, 1, MaxRounds)) return false;
    } else if (arg == "-s") {
      if (!number(o.coreSize, MinCoreSize, MaxCoreSize)) return false;
    } else if (arg == "-c") {
      if (!number(o.cycles, 1)) return false;
    } else if (arg == "-p") {
      if (!number(o.processes, 1)) return false;
    } else if (arg == "-l") {
      if (!number(o.maxLength, 1)) return false;
    } else if (arg == "-d") {
      if (!number(n, 1)) return false;
      o.minDistance = n;
    } else if (arg == "-S") {
      if (!number(n, 1)) return false;
      o.pspaceSize = n;
    } else if (arg == "-F") {
      // Zero is accepted at this point because the real lower bound is the minimum distance, which
      // a later -d or -l can still change. CheckLimits applies it.
      if (!number(n, 0)) return false;
      o.fixedPosition = n;
    } else if (arg == "-8") {
      o.icws88 = true;
    } else if (arg == "--positions") {
      std::string_view text;
      if (!value(text)) return false;
      if (!ParsePositions(text, o.positions)) {
        error = "--positions: expected numbers separated by commas: " + std::string(text);
        return false;
      }
    } else if (arg == "--rotate-first") {
      o.rotateFirst = true;
    } else if (arg == "--seed") {
      std::string_view text;
      if (!value(text)) return false;
      // The seed has 64 unsigned bits, so "-1" is refused. A seed of 0 is a real choice and
      // differs from no seed, which leaves the optional empty.
      std::uint64_t seed = 0;
      if (!ParseNumber(text, seed)) {
        error = "--seed: not a number: " + std::string(text);
        return false;
      }
      o.seed = seed;
    } else if (arg == "--duel") {
      o.duel = true;
    } else if (arg == "--scoring") {
      std::string_view rule;
      if (!value(rule)) return false;
      // Recorded even when the rule named equals the default, so that a batch can refuse --scoring
      // whatever its value.
      o.scoringGiven = true;
      if (rule == "wins") o.scoring = sst_wins_only;
      else if (rule == "wins-plus-ties") o.scoring = sst_wins_plus_ties;
      else if (rule == "survivors") o.scoring = sst_survivors;
      else {
        error = "--scoring: unknown rule: " + std::string(rule);
        return false;
      }
    } else if (arg == "--parallel") {
      o.parallel = true;
    } else if (arg == "-j") {
      // "-j 0" is refused although a thread count of 0 means all cores in BattleOptions. That
      // setting is reached by leaving the option out.
      if (!number(o.threads, 1, MaxThreads)) return false;
    } else if (arg == "--benchmark") {
      std::string_view set;
      if (!value(set)) return false;
      o.benchmarkSet = std::string(set);
    } else if (arg == "--tournament") {
      o.tournament = true;
    } else if (arg == "--merge") {
      o.merge = true;
    } else if (arg == "--csv") {
      o.csv = true;
    } else if (arg == "--shard") {
      std::string_view text;
      if (!value(text)) return false;
      const auto slash = text.find('/');
      // "3/8" gives shard 3 of 8. The conditions run from left to right, so K is compared with N
      // after both have been parsed. "1/1" leaves the fields at their defaults and therefore acts
      // like no --shard at all.
      if (slash == std::string_view::npos || !ParseNumber(text.substr(0, slash), o.shard) ||
          !ParseNumber(text.substr(slash + 1), o.shards) || o.shards < 1 || o.shards > MaxShards || o.shard < 1 ||
          o.shard > o.shards) {
        error = "--shard: expected K/N with 1 <= K <= N <= " + std::to_string(MaxShards) + ": " + std::string(text);
        return false;
      }
    } else if (arg == "--optimize" || arg == "--vary" || arg == "--results" || arg == "--write-best" ||
               arg == "--next-stage") {
      std::string_view text;
      if (!value(text)) return false;
      if (arg == "--optimize") o.optimize = std::string(text);
      else if (arg == "--vary") o.vary.emplace_back(text);
      else if (arg == "--results") o.results = std::string(text);
      else if (arg == "--write-best") o.writeBest = std::string(text);
      else o.nextStage = std::string(text);
    } else if (arg == "--budget") {
      std::string_view text;
      if (!value(text)) return false;
      // Held in 64 bits because a budget covers the rounds of all candidates together and may
      // exceed an int.
      std::int64_t rounds = 0;
      if (!ParseNumber(text, rounds) || rounds < 1) {
        error = "--budget: not a whole number of rounds from 1: " + std::string(text);
        return false;
      }
      o.budget = rounds;
    } else if (arg == "--output") {
      std::string_view file;
      if (!value(file)) return false;
      // An empty name would still fill the optional and so count as a given --output, hence the
      // separate refusal.
      if (file.empty()) {
        error = "--output needs a file name";
        return false;
      }
      o.output = std::string(file);
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--per-round") {
      o.perRound = true;
    } else if (arg == "--explain") {
      o.explain = true;
    } else if (arg == "--trace") {
      std::string_view file;
      if (!value(file)) return false;
      o.traceFile = std::string(file);
    } else if (arg == "--trace-round") {
      int round = 0;
      // The upper bound is the number of rounds, which a later -r may still change, so it is
      // compared after the loop.
      if (!number(round, 1)) return false;
      o.traceRound = round;
    } else if (arg == "--trace-cycles") {
      std::string_view range;
      if (!value(range)) return false;
      o.traceCycles = std::string(range);
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option: " + std::string(word);
      return false;
    } else {
      o.files.emplace_back(word);
    }
  }
  // Help skips the checks below, so "-h" works without warriors. The loop does not stop at it,
  // however, and a malformed option anywhere on the line still fails.
  if (o.help) return true;
  // Runs for all command lines, not just those with --optimize, because --write-best and
  // --next-stage may also accompany --merge.
  error = CheckOptimizeOptions(o);
  if (!error.empty()) return false;
  // A tuning run names its warrior through --optimize and may have no plain files, so it must
  // leave before the empty-list test. The numeric limits still apply to it.
  if (o.optimize) {
    error = CheckLimits(o);
    return error.empty();
  }
  if (o.files.empty()) {
    error = o.merge ? "no results given" : "no warriors given";
    return false;
  }
  // Zero stands for an ordinary battle. The count is used again below to refuse options that do
  // not suit a batch.
  const int modes = (o.benchmarkSet ? 1 : 0) + (o.tournament ? 1 : 0) + (o.merge ? 1 : 0);
  if (modes > 1) {
    error = "--benchmark, --tournament and --merge exclude each other";
    return false;
  }
  if (o.json && o.csv) {
    error = "--json and --csv exclude each other";
    return false;
  }
  if (o.csv && modes == 0) {
    error = "--csv needs --benchmark, --tournament or --merge";
    return false;
  }
  if (modes > 0 && (o.duel || o.perRound || o.fixedPosition || !o.positions.empty())) {
    error = "--duel, --per-round, -F and --positions are not for batches";
    return false;
  }
  if ((o.traceRound || o.traceCycles) && !o.traceFile) {
    error = "--trace-round and --trace-cycles need --trace";
    return false;
  }
  if (o.traceFile && modes > 0) {
    error = "--trace is for a single battle, not for batches";
    return false;
  }
  // Rounds are counted from 1 here, so with -r 10 the value 10 is the last round and 11 is
  // refused.
  if (o.traceRound && *o.traceRound > o.rounds) {
    error = "--trace-round: the battle has " + std::to_string(o.rounds) + " rounds";
    return false;
  }
  if (o.explain && o.parallel) {
    error = "--explain cannot be combined with --parallel";
    return false;
  }
  if (modes > 0 && o.scoringGiven) {
    error = "--scoring is not for batches: they score every pairing as a hill does, (3 x wins + ties) x 100 / rounds";
    return false;
  }
  // Batch() does not include --merge, so combining --merge with a shard above 1/1 is refused here
  // as well.
  if (o.shards > 1 && !o.Batch()) {
    error = "--shard needs --benchmark or --tournament";
    return false;
  }
  if (o.shards > 1 && !o.seed) {
    error = "--shard needs --seed: every shard must draw the same placements";
    return false;
  }
  // The files of a merge are result files, not warriors. Counting them as warriors of a round, as
  // the checks below do, would give meaningless bounds.
  if (o.merge) return true;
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
  error = CheckLimits(o);
  return error.empty();
}

// Reports the first value that fails. For rounds, processes, warrior length and threads it tests
// the upper bound alone, and the option parsers enforce the lower ones.
std::string CheckLimits(const BattleOptions& o) {
  const auto outside = [](const char* what, long long value, long long low, long long high, const std::string& why) {
    return std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " .. " +
           std::to_string(high) + why;
  };
  if (o.rounds > MaxRounds) return outside("-r: the number of rounds", o.rounds, 1, MaxRounds, "");
  if (o.coreSize < MinCoreSize || o.coreSize > MaxCoreSize)
    return outside("-s: the core size", o.coreSize, MinCoreSize, MaxCoreSize, "");
  // The number of warriors that share a core in one round, unrelated to the perRound option: two
  // in a duel or batch, otherwise all files. The minimum of 1 keeps the division for maxDistance
  // from dividing by zero when the list is empty.
  const long long perRound =
      o.duel || o.Batch() ? 2 : static_cast<long long>(std::max<std::size_t>(o.files.size(), 1));
  // Every warrior's queue is allocated whole; a limit above the core size times the
  // warriors of a round buys nothing. pMARS's default stays allowed in small cores.
  const long long maxProcesses = std::max<long long>(static_cast<long long>(o.coreSize) * perRound, DefaultProcesses);
  if (o.processes > maxProcesses)
    return outside("-p: the process limit", o.processes, 1, maxProcesses,
                   " (the core size times the warriors of a round, at least " + std::to_string(DefaultProcesses) + ")");
  if (o.maxLength > o.coreSize) return outside("-l: the warrior length", o.maxLength, 1, o.coreSize, " (the core size)");
  if (o.PSpaceSize() > o.coreSize)
    return outside("-S: the P-space size", o.PSpaceSize(), 1, o.coreSize, " (no larger than the core)");
  // As in pMARS: warriors keep at least their length apart, and all of them fit.
  const long long maxDistance = o.coreSize / perRound;
  if (o.MinDistance() < o.maxLength || o.MinDistance() > maxDistance)
    return outside("-d: the minimum distance", o.MinDistance(), o.maxLength, std::max<long long>(maxDistance, o.maxLength),
                   " (from the warrior length to the core size divided by the warriors of a round)");
  if (o.fixedPosition) {
    // The second warrior keeps the minimum distance from the first on both sides of
    // the circular core.
    const int low = o.MinDistance();
    const int high = o.coreSize - o.MinDistance();
    if (*o.fixedPosition < low || *o.fixedPosition > high)
      return outside("-F: the second warrior's position", *o.fixedPosition, low, high,
                     " (the minimum distance from the first warrior, at 0, on both sides)");
  }
  if (o.threads > MaxThreads) return outside("-j: the number of threads", o.threads, 1, MaxThreads, "");
  if (o.perRound) {
    const long long files = static_cast<long long>(o.files.size());
    // Duels pair each file with each later one, so 4 files make 6 battles. At 1000 rounds each,
    // that is 6000 recorded rounds.
    const long long battles = o.duel ? files * (files - 1) / 2 : 1;
    const long long recorded = battles * o.rounds;
    if (recorded > MaxRecordedRounds)
      return "--per-round: " + std::to_string(recorded) + " rounds to record is more than " +
             std::to_string(MaxRecordedRounds) + " (rounds times battles)";
  }
  return {};
}

// Example with POS 300, core 8000 and distance 100: round 0 gives 300. For round 1 the start is
// 200, one step makes it 16807 * 200 = 3361400, the span is 7801, the remainder is 6970, and the
// position is 7070.
int FixedPosition(int position, std::int64_t round, int coreSize, int minDistance) {
  if (round <= 0) return position;
  // pMARS's generator, started at POS - d and advanced once a round.
  std::int64_t start = position - minDistance;
  // A position below the minimum distance makes the start negative. Adding the generator's
  // modulus, 2^31 - 1, brings it back into range.
  if (start < 0) start += 2147483647;
  const std::int64_t s = PmarsRandomAfter(static_cast<std::int32_t>(start), round);
  // The number of allowed positions, from the distance up to the core size less the distance, both
  // included. When twice the distance exceeds the core size by one or more cells the span is not
  // positive, and the guard below avoids a modulo by zero and returns the distance itself.
  const std::int64_t span = static_cast<std::int64_t>(coreSize) + 1 - 2 * static_cast<std::int64_t>(minDistance);
  return static_cast<int>(minDistance + (span > 0 ? s % span : 0));
}

// Entry k is the position in round k, counted from 0. Each entry is computed from the start, not
// from the one before it. A count of zero or less gives an empty list.
std::vector<int> FixedPositionSequence(int position, int rounds, int coreSize, int minDistance) {
  std::vector<int> out;
  for (int round = 0; round < rounds; ++round) out.push_back(FixedPosition(position, round, coreSize, minDistance));
  return out;
}

}  // namespace halvorn::cli
