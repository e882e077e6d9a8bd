/*
 * Plays one battle of all the given warriors under pMARS's command line and prints the outcome in
 * its format. RunPmarsCommand parses the words, checks them with CheckLimits, assembles the
 * warriors, fills a TBattlePlan with the positions of all rounds, runs it and ranks the result.
 * The order is fixed by two dependencies: the number of rounds must be known before assembly
 * because warriors can read it, and the -f seed comes after assembly because it is computed from
 * the assembled code. Listings and results collect in one stream and reach standard output in a
 * single write, while errors go to standard error.
 */
#include "cli/pmars_command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "assembler/battle_settings.h"
#include "cli/battle_runner.h"
#include "cli/options.h"
#include "cli/pmars_options.h"
#include "cli/pmars_report.h"
#include "cli/warrior_loader.h"
#include "engine/pmars_placement.h"

namespace halvorn::cli {

namespace {

// Also the status when no warrior is given or the results cannot be written, not just for a bad
// option.
constexpr int ExitCommandLine = 2;
constexpr int ExitAssembly = 3;

int CommandLineError(const std::string& ParaMessage) {
  std::cerr << "pmars: " << ParaMessage << "\n";
  return ExitCommandLine;
}

// ParaWord must be in lower case, since the characters of the line alone are converted. The cast
// to unsigned char is needed because tolower is undefined for negative char values.
bool StartsWithNoCase(const std::string& ParaLine, std::size_t ParaAt, const char* ParaWord) {
  const std::size_t n = std::strlen(ParaWord);
  if (ParaLine.size() < ParaAt + n) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(ParaLine[ParaAt + k])) != ParaWord[k]) return false;
  return true;
}

// The warriors of a stream: each starts at a ";redcode" line and runs to its END line,
// or to the next ";redcode" line.
std::vector<std::string> StreamWarriors(const std::string& ParaText) {
  std::vector<std::string> warriors;
  std::istringstream in(ParaText);
  std::string line;
  std::string current;
  bool inside = false;
  while (std::getline(in, line)) {
    if (StartsWithNoCase(line, 0, ";redcode")) {
      // A new ";redcode" line closes a warrior that had no END line.
      if (inside) warriors.push_back(current);
      current.clear();
      inside = true;
    }
    // Text before the first ";redcode" line, or between an END line and the next ";redcode",
    // belongs to no warrior and is dropped.
    if (!inside) continue;
    current += line + "\n";
    // An END line, with or without a label before it.
    std::istringstream words(line);
    std::string word;
    bool ends = false;
    for (int k = 0; k < 2 && words >> word; ++k) {
      // The rest of the line is a comment, so an END inside it does not close the warrior.
      if (word[0] == ';') break;
      std::string upper;
      for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "END") ends = true;
    }
    if (ends) {
      warriors.push_back(current);
      current.clear();
      inside = false;
    }
  }
  // The last warrior may lack an END line and still counts.
  if (inside) warriors.push_back(current);
  return warriors;
}

bool WriteAll(const std::string& ParaText) {
  // Cleared so that the message below cannot show an error left by an earlier call. If the library
  // sets none, EIO is reported. The flush is part of the test because buffered output may fail no
  // sooner than that.
  errno = 0;
  const bool written = std::fwrite(ParaText.data(), 1, ParaText.size(), stdout) == ParaText.size() &&
                       std::fflush(stdout) == 0;
  if (!written)
    std::cerr << "pmars: cannot write the results to standard output: " << std::strerror(errno != 0 ? errno : EIO)
              << "\n";
  return written;
}

}  // namespace

bool CalledAsPmars(int argc, const char* const* argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--pmars") == 0) return true;
  // A program can be started with an empty argument list, so argv[0] is tested before use.
  if (argc < 1 || argv[0] == nullptr) return false;
  // Keeps what follows the last slash: "/usr/bin/pmars" is compared as "pmars". This lets a link
  // with that name select the pMARS command line.
  const char* name = std::strrchr(argv[0], '/');
  name = name != nullptr ? name + 1 : argv[0];
  return std::strcmp(name, "pmars") == 0 || std::strcmp(name, "halvorn-pmars") == 0;
}

int RunPmarsCommand(const std::vector<std::string>& ParaArguments) {
  const PmarsCommandLine line = ParsePmarsOptions(ParaArguments, std::cin);
  if (!line.error.empty()) return CommandLineError(line.error);
  const PmarsOptions& o = line.options;
  // Queries about the program itself are answered before the files are looked at, so "-Q 1000"
  // needs no warrior.
  if (o.query) {
    if (const std::optional<int> status = PmarsQueryWithoutBattle(*o.query)) return *status;
  }
  if (o.files.empty()) {
    std::cerr << PmarsUsageText();
    return ExitCommandLine;
  }
  const int warriorCount = static_cast<int>(o.files.size());
  // With two warriors the accepted codes here are 1, 2, 101 and 102. The codes that need no battle
  // have already returned.
  if (o.query && !((*o.query >= 1 && *o.query <= warriorCount) || (*o.query >= 101 && *o.query <= 100 + warriorCount)))
    return CommandLineError("-Q " + std::to_string(*o.query) + ": no such query for " + std::to_string(warriorCount) +
                            " warriors (1..W, 101..100+W, 1000..1003, 2000)");

  // The bounds the engine can run, checked as halvorn-battle checks them.
  BattleOptions bounds;
  // Zero rounds is a valid request on this command line, so the copy that is checked gets 1
  // instead.
  bounds.rounds = std::max(o.rounds, 1);
  bounds.coreSize = o.coreSize;
  bounds.cycles = o.cycles;
  bounds.processes = o.processes;
  bounds.maxLength = o.maxLength;
  bounds.minDistance = o.MinDistance();
  // Passed as a resolved value because BattleOptions would otherwise derive its own default, which
  // can differ from the pMARS one.
  bounds.pspaceSize = o.PSpaceSize();
  bounds.files = o.files;
  if (const std::string refusal = CheckLimits(bounds); !refusal.empty()) return CommandLineError(refusal);

  // Compiled before any assembly or battle, so a faulty formula is reported at once and not after
  // the rounds have been played.
  PmarsFormula formula;
  std::string formulaError;
  if (!formula.Compile(o.formula, warriorCount, formulaError)) return CommandLineError(formulaError);

  TBattlePlan plan;
  TsimulatorSettings& settings = plan.mSettings;
  settings.SetCoreSize(o.coreSize);
  settings.SetPSpaceSize(o.PSpaceSize());
  settings.SetMaxWarriorSize(o.maxLength);
  settings.SetMaxProcesses(o.processes);
  settings.SetMaxCycles(o.cycles);
  settings.SetMinDistance(o.MinDistance());
  settings.SetBattleType(sbt_multi);
  settings.SetScoringType(sst_survivors);

  std::int64_t rounds = o.rounds;
  std::int32_t seed = 0;
  if (o.fixedPosition) {
    // The same start value, POS less the distance, that FixedPosition uses. ParsePmarsOptions has
    // refused positions below the distance, so it is not negative.
    seed = *o.fixedPosition - o.MinDistance();
  }
  // The rounds to play are known before assembly: warriors read ROUNDS.
  if (o.permutate && !o.roundsGiven)
    rounds = TPmarsPlacement(o.coreSize, o.MinDistance(), warriorCount, 0, true).PermutationCount();
  if (rounds > MaxRecordedRounds)
    return CommandLineError("-r: " + std::to_string(rounds) + " rounds is more than " +
                            std::to_string(MaxRecordedRounds));
  settings.SetMaxRounds(static_cast<int>(rounds));

  AssemblerSettings assemblerSettings = AssemblerSettingsFor(settings, warriorCount);
  assemblerSettings.mIcws88 = o.icws88;
  std::vector<std::string> streamed;
  // Each "-" among the files takes the next warrior of the stream, which is read once, at the
  // first "-".
  std::size_t nextStreamed = 0;
  bool streamRead = false;
  std::vector<AssembleResult> assembled;
  std::vector<TBattleWarrior> warriors;
  bool failed = false;
  for (const std::string& file : o.files) {
    std::string text;
    if (file == "-") {
      if (!streamRead) {
        // If "-@ -" has already read standard input to its end, the warriors are in the text kept
        // after its "$" word, and reading again would yield nothing.
        const std::string input = line.streamUsed
                                      ? line.streamRest
                                      : std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        streamed = StreamWarriors(input);
        streamRead = true;
      }
      if (nextStreamed >= streamed.size()) {
        std::cerr << "pmars: standard input holds no further warrior (;redcode ... END)\n";
        failed = true;
        // An empty entry keeps this list in step with o.files. The loop goes on so that one run
        // reports the errors of all warriors.
        assembled.emplace_back();
        continue;
      }
      text = streamed[nextStreamed++];
    } else {
      std::string error;
      if (!ReadWholeFile(file, text, error)) {
        std::cerr << error << "\n";
        failed = true;
        assembled.emplace_back();
        continue;
      }
    }
    assembled.push_back(Assemble(text, file, assemblerSettings));
    std::cerr << assembled.back().DiagnosticsText();
    if (assembled.back().HasErrors()) failed = true;
  }
  if (failed) return ExitAssembly;
  for (std::size_t w = 0; w < assembled.size(); ++w) warriors.push_back(ToBattleWarrior(assembled[w], o.files[w], o.coreSize));

  std::ostringstream out;
  if (!o.brief)
    for (const AssembleResult& warrior : assembled) PrintPmarsListing(out, warrior, o.coreSize, o.icws88);
  // Zero rounds assembles and lists the warriors without a battle.
  if (rounds == 0) return WriteAll(out.str()) ? 0 : ExitCommandLine;

  if (o.fixedSeries) {
    std::vector<const AssembleResult*> all;
    for (const AssembleResult& warrior : assembled) all.push_back(&warrior);
    seed = PmarsNextRandom(PmarsChecksum(all, o.coreSize));
  } else if (!o.fixedPosition) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Masking to 31 bits keeps the clock value non-negative when it is narrowed to 32 bits.
    seed = PmarsNextRandom(static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() &
                                                     0x7fffffff));
  }
  if (o.permutate && o.fixedPosition)
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) * static_cast<std::uint32_t>(warriorCount));

  TPmarsPlacement placement(o.coreSize, o.MinDistance(), warriorCount, seed, o.permutate);
  std::vector<std::int32_t> positions;
  plan.mRoundPositions.reserve(static_cast<std::size_t>(rounds) * warriors.size());
  for (std::int64_t round = 0; round < rounds; ++round) {
    int firstMover = -1;
    placement.NextRound(positions, firstMover);
    plan.mRoundPositions.insert(plan.mRoundPositions.end(), positions.begin(), positions.end());
    if (o.permutate) plan.mFirstMovers.push_back(firstMover);
  }
  plan.mRotateFirst = true;
  // The standings are computed from the survivors of each round, so these must be recorded.
  plan.mRecordRounds = true;
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown.
  plan.mThreads = static_cast<int>(cores > 0 ? cores : 1);

  if (const std::string refusal = CheckPlan(plan, warriors); !refusal.empty()) return CommandLineError(refusal);
  const TBattleResult result = RunBattles(plan, warriors);

  std::vector<std::string> names;
  std::vector<std::string> authors;
  for (const TBattleWarrior& warrior : warriors) {
    names.push_back(warrior.mName);
    authors.push_back(warrior.mAuthor);
  }
  const std::vector<PmarsStanding> standings =
      PmarsStandings(names, authors, result.mRoundSurvivors, formula, o.ordered);
  PrintPmarsResults(out, standings, o.koth);
  if (!WriteAll(out.str())) return ExitCommandLine;
  // The exit status carries the answer to -Q, but a failed write above takes precedence over it.
  if (o.query) return PmarsQueryAfterBattle(*o.query, standings).value_or(0);
  return 0;
}

}  // namespace halvorn::cli
