/*
 * Tunes a warrior's constants from the command line and merges the result files of partial runs. A
 * run builds a TOptimizeSetup from the options, plans the search, replays the records already on
 * file into a TOptimizeState and then hands over to RunSearch, whose callbacks append each new
 * record to the result file as a JSON line. A merge rebuilds the setup from a file's header, adds
 * the records of all its files, and can write a file from which the next stage starts. Both end in
 * Finish, which prints the ranking and may write the best variant. Records are taken up only when
 * the headers compare equal. RunOptimizeCommand relies on options that CheckOptimizeOptions has
 * accepted.
 */
#include "cli/optimize_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/batch_command.h"
#include "cli/result_output.h"
#include "cli/text_format.h"
#include "cli/warrior_loader.h"

namespace halvorn::cli {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Written into each header and compared by every reader of one, so changing it makes existing
// result files unrecognisable.
constexpr const char* FormatName = "halvorn-optimize";

std::string BaseName(const std::string& ParaFile) { return fs::path(ParaFile).filename().string(); }

// FNV-1a: tells an opponent file changed since the results were written.
std::string ContentHash(const std::string& ParaText) {
  // The product wraps modulo 2^64, which unsigned arithmetic defines. Taking the characters as
  // unsigned keeps bytes from 0x80 up from being sign-extended into the high bits of the hash.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : ParaText) hash = (hash ^ c) * 0x100000001b3ull;
  // Sixteen zero-padded hex digits and the terminator, so a hash has the same length whatever its
  // value.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
  return buffer;
}

// Leaves the judgement to the JSON library: dump() in its default strict mode throws on a string
// that is not UTF-8. The dumped text itself is thrown away.
bool ValidUtf8(const std::string& ParaText) {
  try {
    (void)json(ParaText).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// Two lower-case digits a byte, high half first: the byte 0x4a gives "4a". The unsigned loop
// variable keeps both table indices within 0 to 15.
std::string Hex(const std::string& ParaBytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : ParaBytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The inverse of Hex, and as strict: an odd length, an upper-case letter or another character
// gives false. On a bad digit ParaBytes keeps the bytes decoded before it, so the caller must not
// use it then.
bool FromHex(const std::string& ParaHex, std::string& ParaBytes) {
  if (ParaHex.size() % 2 != 0) return false;
  ParaBytes.clear();
  for (std::size_t i = 0; i < ParaHex.size(); i += 2) {
    int value = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      const char c = ParaHex[k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      // "4a" goes 0 * 16 + 4 = 4, then 4 * 16 + 10 = 74, which is 0x4a.
      value = value * 16 + digit;
    }
    ParaBytes += static_cast<char>(value);
  }
  return true;
}

// What the search depends on, as the first line of a result file. Two runs whose
// headers are equal make the same search; paths are left out so that a cluster's
// machines may keep the files in different folders.
json Header(const TOptimizeSetup& ParaSetup, const std::vector<std::string>& ParaSetTexts) {
  // This JSON type keeps its keys sorted, so a header built here equals one parsed from a file
  // whatever the order the fields are set in. A field added or changed here makes the headers of
  // existing files unequal.
  json header;
  header["format"] = FormatName;
  header["version"] = 1;
  header["warrior"] = BaseName(ParaSetup.mWarriorFile);
  // dump() would throw on a source that is not UTF-8, so such a source is stored as hex under a
  // key of its own. SetupFromHeader tells the two cases apart by which key is there.
  if (ValidUtf8(ParaSetup.mSource))
    header["source"] = ParaSetup.mSource;
  else
    header["source_bytes"] = Hex(ParaSetup.mSource);
  // ParaSetTexts runs parallel to mSetFiles. The order of the array counts in the comparison of
  // headers, as it must: a record's counts name their opponents only by position.
  json set = json::array();
  for (std::size_t o = 0; o < ParaSetup.mSetFiles.size(); ++o)
    set.push_back({{"file", BaseName(ParaSetup.mSetFiles[o])}, {"hash", ContentHash(ParaSetTexts[o])}});
  header["set"] = set;
  json vary = json::array();
  for (const TVaryRange& r : ParaSetup.mRanges)
    vary.push_back({{"name", r.mName}, {"low", r.mLow}, {"high", r.mHigh}, {"step", r.mStep}});
  header["vary"] = vary;
  const TBatchSettings& s = ParaSetup.mSettings;
  header["settings"] = {{"rounds", s.mRounds},         {"core_size", s.mCoreSize},     {"cycles", s.mCycles},
                        {"processes", s.mProcesses},   {"max_length", s.mMaxLength},   {"min_distance", s.mMinDistance},
                        {"pspace_size", s.mPSpaceSize}, {"parallel", s.mParallel},     {"rotate_first", s.mRotateFirst},
                        {"icws88", ParaSetup.mIcws88}};
  header["seed"] = s.mSeed;
  header["budget"] = ParaSetup.mBudget;
  return header;
}

// The setup a header describes (the merge has nothing else).
bool SetupFromHeader(const json& ParaHeader, TOptimizeSetup& ParaSetup, std::string& ParaError) {
  // at() and get() throw on an absent key or a wrong type, so the single catch below covers each
  // field read here. On false ParaSetup may be partly filled.
  try {
    if (ParaHeader.at("format") != FormatName || ParaHeader.at("version") != 1) {
      ParaError = "not a result file of the optimiser";
      return false;
    }
    // Only the file's base name was stored, so what a merge prints shows no folder.
    ParaSetup.mWarriorFile = ParaHeader.at("warrior").get<std::string>();
    if (ParaHeader.contains("source")) {
      ParaSetup.mSource = ParaHeader.at("source").get<std::string>();
    } else if (!FromHex(ParaHeader.at("source_bytes").get<std::string>(), ParaSetup.mSource)) {
      ParaError = "the warrior's source is damaged";
      return false;
    }
    // The hashes are not read back: a merge plays nothing and needs only the number and names of
    // the opponents. Changed opponent files show up in the comparison of whole headers.
    ParaSetup.mSetFiles.clear();
    for (const json& o : ParaHeader.at("set")) ParaSetup.mSetFiles.push_back(o.at("file").get<std::string>());
    ParaSetup.mRanges.clear();
    for (const json& r : ParaHeader.at("vary")) {
      TVaryRange range;
      range.mName = r.at("name").get<std::string>();
      range.mLow = r.at("low").get<std::int64_t>();
      range.mHigh = r.at("high").get<std::int64_t>();
      range.mStep = r.at("step").get<std::int64_t>();
      // TVaryRange::Count() divides by the step and presumes low <= high: 1..10 in steps of 3
      // holds (10 - 1) / 3 + 1 = 4 values, while a step of 0 would divide by zero.
      if (range.mStep < 1 || range.mLow > range.mHigh) {
        ParaError = "a range of the header is damaged";
        return false;
      }
      ParaSetup.mRanges.push_back(range);
    }
    const json& s = ParaHeader.at("settings");
    TBatchSettings& t = ParaSetup.mSettings;
    t.mRounds = s.at("rounds").get<int>();
    t.mCoreSize = s.at("core_size").get<int>();
    t.mCycles = s.at("cycles").get<int>();
    t.mProcesses = s.at("processes").get<int>();
    t.mMaxLength = s.at("max_length").get<int>();
    t.mMinDistance = s.at("min_distance").get<int>();
    t.mPSpaceSize = s.at("pspace_size").get<int>();
    t.mParallel = s.at("parallel").get<bool>();
    t.mRotateFirst = s.at("rotate_first").get<bool>();
    ParaSetup.mIcws88 = s.at("icws88").get<bool>();
    t.mSeed = ParaHeader.at("seed").get<std::uint64_t>();
    ParaSetup.mBudget = ParaHeader.at("budget").get<std::int64_t>();
    // Without a round, a range or an opponent there is nothing to plan or to rank, so this is
    // refused before PlanSearch sees it.
    if (t.mRounds < 1 || ParaSetup.mRanges.empty() || ParaSetup.mSetFiles.empty()) {
      ParaError = "the header is damaged";
      return false;
    }
  } catch (const json::exception& e) {
    ParaError = std::string("the header is damaged: ") + e.what();
    return false;
  }
  return true;
}

json RecordJson(const TOptimizeSetup& ParaSetup, const TStageRecord& ParaRecord) {
  json counts = json::array();
  // Each opponent becomes an array of three numbers without names. RecordFromJson reads them by
  // position, so wins, losses, ties must stay in this order.
  for (const TOpponentCount& c : ParaRecord.mCounts) counts.push_back({c.mWins, c.mLosses, c.mTies});
  // Stages count from 0 in memory and from 1 in the file. The values are there for readers of the
  // file; RecordFromJson ignores them and relies on the candidate's index.
  json record = {{"stage", ParaRecord.mStage + 1},
                 {"candidate", ParaRecord.mCandidate},
                 {"values", CandidateValues(ParaSetup.mRanges, ParaRecord.mCandidate)},
                 {"first_round", ParaRecord.mFirstRound},
                 {"rounds", ParaRecord.mRounds},
                 {"counts", counts}};
  if (!ParaRecord.mError.empty()) record["error"] = ParaRecord.mError;
  return record;
}

// Checks only that the fields are there and have the right type. Whether the stage, rounds and
// candidate belong to the search is for TOptimizeState::Add to decide.
bool RecordFromJson(const json& ParaJson, TStageRecord& ParaRecord) {
  try {
    ParaRecord.mStage = ParaJson.at("stage").get<int>() - 1;
    ParaRecord.mCandidate = ParaJson.at("candidate").get<std::int64_t>();
    ParaRecord.mFirstRound = ParaJson.at("first_round").get<int>();
    ParaRecord.mRounds = ParaJson.at("rounds").get<int>();
    ParaRecord.mCounts.clear();
    // at() throws when an opponent has fewer than three counts, which makes the whole record
    // invalid.
    for (const json& c : ParaJson.at("counts"))
      ParaRecord.mCounts.push_back({c.at(0).get<std::int64_t>(), c.at(1).get<std::int64_t>(), c.at(2).get<std::int64_t>()});
    ParaRecord.mError = ParaJson.value("error", std::string());
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

// A result file: its header and records. Only whole lines count: a line cut short by
// a kill is not part of it (its length is in ParaWhole).
struct TResultFile {
  // Stays null while no header has been read; RunOptimizeCommand uses that to skip a file that was
  // not given or holds no whole line.
  json mHeader;
  std::vector<TStageRecord> mRecords;
  // TResultWriter::Open cuts the file to this length before appending.
  std::size_t mWhole = 0;  // bytes of whole lines
  bool mEmpty = false;     // not even the header is whole: a run killed as it began
};

// Each line is a JSON value of its own: the header first, then records, and perhaps a line with
// the next stage's candidates. A malformed whole line fails the entire read rather than being
// skipped, so no played rounds vanish unnoticed.
bool ReadResultFile(const std::string& ParaFile, TResultFile& ParaResult, std::string& ParaError) {
  std::string text;
  if (!ReadWholeFile(ParaFile, text, ParaError)) return false;
  const std::string name = "'" + EscapedForTerminal(ParaFile) + "'";
  ParaResult = {};
  // The offset just after the last newline. In "ab\ncd" the newline is at 2, so 3 bytes are whole
  // and "cd" is dropped. Without a newline nothing is whole.
  ParaResult.mWhole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  std::size_t start = 0;
  int line = 0;
  while (start < ParaResult.mWhole) {
    // Always finds a newline, because mWhole ends just after one.
    const std::size_t end = text.find('\n', start);
    ++line;
    // With exceptions turned off a bad line gives a discarded value, for which is_object() is
    // false, so the checks below handle it like any other wrong line.
    const json parsed = json::parse(text.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (line == 1) {
      if (!parsed.is_object() || parsed.value("format", std::string()) != FormatName) {
        ParaError = name + " is not a result file of the optimiser";
        return false;
      }
      ParaResult.mHeader = parsed;
      continue;
    }
    // WriteNextStage puts this line at the end. It has no "stage" field, so it has to be skipped
    // before RecordFromJson would refuse it.
    if (parsed.is_object() && parsed.contains("next_stage")) continue;  // for people and scripts
    TStageRecord record;
    if (!parsed.is_object() || !RecordFromJson(parsed, record)) {
      ParaError = name + ": line " + std::to_string(line) + " is not a record";
      return false;
    }
    ParaResult.mRecords.push_back(std::move(record));
  }
  // Set only after a successful read. A failed one leaves it false, which lets callers tell
  // "cannot be read" from "empty".
  ParaResult.mEmpty = line == 0;
  return true;
}

// Built by appending: GCC 12 misreads "literal" + std::string as an overlapping copy.
std::string EmptyFile(const std::string& ParaFile) {
  std::string message = "'";
  message += EscapedForTerminal(ParaFile);
  message += "' is empty";
  return message;
}

// The optimiser's result file, appended to as records come.
class TResultWriter {
 public:
  // The file is null when Open was never called, as in a run without --results, or when it failed.
  ~TResultWriter() {
    if (mFile != nullptr) std::fclose(mFile);
  }
  // Opens the file to append after its whole lines; a new file gets the header.
  bool Open(const std::string& ParaPath, std::size_t ParaWhole, const json* ParaHeader, std::string& ParaError) {
    // No header means an existing file is continued. The torn end must go first, or the next
    // record would be glued to the half line and spoil both.
    if (ParaHeader == nullptr && ::truncate(ParaPath.c_str(), static_cast<off_t>(ParaWhole)) != 0) {
      ParaError = "cannot write '" + EscapedForTerminal(ParaPath) + "': " + std::strerror(errno);
      return false;
    }
    // With a header the file is created or emptied and ParaWhole plays no part. Otherwise writing
    // goes on at the end, which the truncation has just put after the last whole line.
    mFile = std::fopen(ParaPath.c_str(), ParaHeader != nullptr ? "w" : "a");
    mPath = ParaPath;
    if (mFile == nullptr) {
      ParaError = "cannot write '" + EscapedForTerminal(ParaPath) + "': " + std::strerror(errno);
      return false;
    }
    return ParaHeader == nullptr || Line(ParaHeader->dump(), ParaError);
  }
  // One line, out of the process at once: a kill after it keeps it.
  bool Line(const std::string& ParaText, std::string& ParaError) {
    // The newline is written last, and ReadResultFile takes a line for whole only by its newline,
    // so a record cut short by a kill is dropped instead of misread.
    const std::string line = ParaText + "\n";
    if (std::fwrite(line.data(), 1, line.size(), mFile) != line.size() || std::fflush(mFile) != 0) {
      // errno can still be 0 after a short write; EIO then stands in, so that the message does not
      // report success.
      ParaError = "cannot write '" + EscapedForTerminal(mPath) + "': " + std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    return true;
  }

 private:
  std::FILE* mFile = nullptr;
  std::string mPath;
};

// Two decimals for the text and CSV output. ResultJson writes the unrounded numbers instead.
std::string Fixed(double ParaValue) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", ParaValue);
  return buffer;
}

// Pads on the left: "42" in a width of 5 gets three blanks before it. A longer text is kept whole
// and pushes the row out of line rather than losing digits.
std::string Right(const std::string& ParaText, std::size_t ParaWidth) {
  return ParaText.size() >= ParaWidth ? ParaText : std::string(ParaWidth - ParaText.size(), ' ') + ParaText;
}

std::string ValuesText(const TOptimizeSetup& ParaSetup, std::int64_t ParaCandidate) {
  const auto values = CandidateValues(ParaSetup.mRanges, ParaCandidate);
  std::string text;
  for (std::size_t r = 0; r < values.size(); ++r)
    text += (r ? " " : "") + ParaSetup.mRanges[r].mName + "=" + std::to_string(values[r]);
  return text;
}

// The rounds listed are totals for a pairing, not what a stage adds: in "8 x 100, 4 x 200 rounds"
// the second stage plays only 100 new rounds in each of its pairings.
std::string SearchText(const TSearchPlan& ParaPlan) {
  std::string text = ParaPlan.mExhaustive ? "every candidate" : "successive halving";
  text += ", " + std::to_string(ParaPlan.mStages.size()) + (ParaPlan.mStages.size() == 1 ? " stage" : " stages") + " (";
  for (std::size_t k = 0; k < ParaPlan.mStages.size(); ++k)
    text += (k ? ", " : "") + std::to_string(ParaPlan.mStages[k].mCandidates) + " x " +
            std::to_string(ParaPlan.mStages[k].mRounds);
  return text + " rounds), " + std::to_string(ParaPlan.mCost) + " rounds in all";
}

constexpr std::size_t BestShown = 10;

// The state cannot be const here, because CurrentStage() may first have to work out a later
// stage's candidates.
void PrintText(std::ostream& ParaOut, const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState) {
  const std::vector<TCandidateScore> ranking = ParaState.Ranking();
  const TSearchPlan& plan = ParaState.Plan();
  ParaOut << "Optimizing " << EscapedForTerminal(ParaSetup.mWarriorFile) << " against "
          << ParaSetup.mSetFiles.size() << " warriors, seed " << ParaSetup.mSettings.mSeed << "\n";
  ParaOut << "Search: " << SearchText(plan) << "\n";
  // Equals the number of stages once everything is played, so the comparison below doubles as the
  // test for a complete search.
  const std::size_t stage = ParaState.CurrentStage();
  if (stage < plan.mStages.size())
    ParaOut << "Incomplete: stage " << stage + 1 << " of " << plan.mStages.size() << " is not played yet\n";
  if (ranking.empty()) return;
  const TCandidateScore& best = ranking.front();
  // The first in the ranking can still be a variant that did not assemble. It then gets no "Best"
  // line, but the tables show it with its error.
  if (best.mError.empty())
    ParaOut << "Best: " << ValuesText(ParaSetup, best.mCandidate) << "  score " << Fixed(best.mScore) << " +- "
            << Fixed(best.mStandardError) << " (" << best.mRounds << " rounds against each)\n";
  // One width for all constants' columns: the longest name, and at least 5.
  std::size_t width = 5;
  for (const TVaryRange& r : ParaSetup.mRanges) width = std::max(width, r.mName.size());
  const auto row = [&](std::size_t rank, const TCandidateScore& s) {
    std::ostringstream line;
    line << Right(std::to_string(rank), 5);
    for (std::int64_t v : CandidateValues(ParaSetup.mRanges, s.mCandidate)) line << "  " << Right(std::to_string(v), width);
    line << "  " << Right(Fixed(s.mScore), 7) << "  " << Right(Fixed(s.mStandardError), 6) << "  "
         << Right(std::to_string(s.mRounds), 7) << "  " << Right(std::to_string(s.mStages), 5);
    if (!s.mError.empty()) line << "  " << EscapedForTerminal(s.mError);
    return line.str() + "\n";
  };
  std::string captions = " Rank";
  for (const TVaryRange& r : ParaSetup.mRanges) captions += "  " + Right(r.mName, width);
  // These captions must match the widths in row: each column is two blanks plus its field, of 7,
  // 6, 7 and 5 characters.
  captions += "    Score      SE   Rounds  Stage\n";
  ParaOut << "\nThe best:\n" << captions;
  for (std::size_t r = 0; r < ranking.size() && r < BestShown; ++r) ParaOut << row(r + 1, ranking[r]);
  ParaOut << "\nEvery candidate played (" << ranking.size() << "):\n" << captions;
  for (std::size_t r = 0; r < ranking.size(); ++r) ParaOut << row(r + 1, ranking[r]);
}

ordered_json ResultJson(const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState) {
  const TSearchPlan& plan = ParaState.Plan();
  // The ordered type writes the keys as they are inserted, so the order of the statements here is
  // the order in the output.
  ordered_json out;
  out["warrior"] = ParaSetup.mWarriorFile;
  ordered_json set = ordered_json::array();
  for (const std::string& f : ParaSetup.mSetFiles) set.push_back(f);
  out["set"] = set;
  ordered_json vary = ordered_json::array();
  for (const TVaryRange& r : ParaSetup.mRanges)
    vary.push_back({{"name", r.mName}, {"low", r.mLow}, {"high", r.mHigh}, {"step", r.mStep}});
  out["vary"] = vary;
  const TBatchSettings& s = ParaSetup.mSettings;
  out["settings"] = {{"rounds", s.mRounds},         {"core_size", s.mCoreSize},     {"cycles", s.mCycles},
                     {"processes", s.mProcesses},   {"max_length", s.mMaxLength},   {"min_distance", s.mMinDistance},
                     {"pspace_size", s.mPSpaceSize}, {"parallel", s.mParallel},     {"rotate_first", s.mRotateFirst}};
  out["seed"] = s.mSeed;
  out["budget"] = ParaSetup.mBudget;
  out["search"] = plan.mExhaustive ? "exhaustive" : "successive-halving";
  ordered_json stages = ordered_json::array();
  for (const TStagePlan& st : plan.mStages) stages.push_back({{"candidates", st.mCandidates}, {"rounds", st.mRounds}});
  out["stages"] = stages;
  out["complete"] = ParaState.CurrentStage() >= plan.mStages.size();
  // Keyed by the constant's name, which works because CheckOptimizeOptions refuses a name given
  // twice; a second value would overwrite the first.
  const auto named = [&](std::int64_t c) {
    ordered_json values = ordered_json::object();
    const auto v = CandidateValues(ParaSetup.mRanges, c);
    for (std::size_t r = 0; r < v.size(); ++r) values[ParaSetup.mRanges[r].mName] = v[r];
    return values;
  };
  ordered_json candidates = ordered_json::array();
  std::int64_t played = 0;
  for (const TCandidateScore& c : ParaState.Ranking()) {
    ordered_json counts = ordered_json::array();
    for (const TOpponentCount& n : c.mCounts) counts.push_back({{"wins", n.mWins}, {"losses", n.mLosses}, {"ties", n.mTies}});
    ordered_json entry = {{"values", named(c.mCandidate)}, {"score", c.mScore},       {"standard_error", c.mStandardError},
                  {"rounds", c.mRounds},           {"stages", c.mStages},     {"opponents", counts}};
    if (!c.mError.empty()) entry["error"] = c.mError;
    // mRounds is per opponent: 200 rounds against 12 opponents add 2400. The cast comes before the
    // product so that it is formed in 64 bits.
    played += static_cast<std::int64_t>(c.mRounds) * static_cast<std::int64_t>(c.mCounts.size());
    candidates.push_back(entry);
  }
  out["rounds_played"] = played;
  // The ranking's first entry, or null when nothing has been played.
  out["best"] = candidates.empty() ? ordered_json() : candidates.front();
  out["candidates"] = candidates;
  return out;
}

}  // namespace

void PrintOptimizeCsv(std::ostream& ParaOut, const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState) {
  const TBatchSettings& s = ParaSetup.mSettings;
  ParaOut << "rank,";
  for (const TVaryRange& r : ParaSetup.mRanges) ParaOut << CsvField(r.mName) << ",";
  // The column names, the fields of each row and the settings string below have to be kept in the
  // same order; the settings string covers the columns from "warrior" to "complete".
  ParaOut << "score,standard_error,rounds,stages,error,warrior,seed,budget,search,last_stage_rounds,core_size,cycles,"
             "processes,max_length,min_distance,pspace_size,complete\n";
  // Built once and repeated on each row, so a row still tells which search it came from when
  // tables of several runs are joined.
  const std::string settings =
      CsvField(ParaSetup.mWarriorFile) + "," + std::to_string(s.mSeed) + "," + std::to_string(ParaSetup.mBudget) + "," +
      (ParaState.Plan().mExhaustive ? "exhaustive" : "successive-halving") + "," + std::to_string(s.mRounds) + "," +
      std::to_string(s.mCoreSize) + "," + std::to_string(s.mCycles) + "," + std::to_string(s.mProcesses) + "," +
      std::to_string(s.mMaxLength) + "," + std::to_string(s.mMinDistance) + "," + std::to_string(s.mPSpaceSize) + "," +
      (ParaState.CurrentStage() >= ParaState.Plan().mStages.size() ? "true" : "false");
  std::size_t rank = 0;
  for (const TCandidateScore& c : ParaState.Ranking()) {
    ParaOut << ++rank << ",";
    for (std::int64_t v : CandidateValues(ParaSetup.mRanges, c.mCandidate)) ParaOut << v << ",";
    ParaOut << Fixed(c.mScore) << "," << Fixed(c.mStandardError) << "," << c.mRounds << "," << c.mStages << ","
            << CsvField(c.mError) << "," << settings << "\n";
  }
}

namespace {

// Prints the result and writes the best variant; returns the exit status.
int Finish(const BattleOptions& ParaOptions, const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState) {
  // The result is put together in memory first, so WriteResults gets it in one piece.
  std::ostringstream out;
  if (ParaOptions.json)
    out << ResultJson(ParaSetup, ParaState).dump(1) << "\n";
  else if (ParaOptions.csv)
    PrintOptimizeCsv(out, ParaSetup, ParaState);
  else
    PrintText(out, ParaSetup, ParaState);
  if (!WriteResults(out.str(), ParaOptions.output)) return 2;
  if (!ParaOptions.writeBest.empty()) {
    const auto ranking = ParaState.Ranking();
    // Returns 1 rather than 2: the results above were written, only the variant has nothing to be
    // made from.
    if (ranking.empty() || !ranking.front().mError.empty()) {
      std::cerr << "halvorn-battle: no variant to write: none was played\n";
      return 1;
    }
    std::string source, error;
    if (!CandidateSource(ParaSetup, ranking.front().mCandidate, source, error)) {
      std::cerr << "halvorn-battle: " << error << "\n";
      return 2;
    }
    // Binary mode keeps the source's line ends as they are.
    std::ofstream file(ParaOptions.writeBest, std::ios::binary);
    file << source;
    // Closing flushes what is still buffered, so the stream is tested only afterwards; a full disk
    // may not show before this.
    file.close();
    if (!file) {
      std::cerr << "halvorn-battle: cannot write '" << EscapedForTerminal(ParaOptions.writeBest) << "'\n";
      return 2;
    }
  }
  return 0;
}

// The stage, the best so far and the time left, on one line of a terminal.
class TOptimizeProgress {
 public:
  TOptimizeProgress(bool ParaShown, std::int64_t ParaTotal, std::int64_t ParaDone)
      : mShown(ParaShown), mTotal(ParaTotal), mDone(ParaDone), mStart(Clock::now()) {}
  // Nothing in this class locks. Stage() and Group() come from the calling thread and Update()
  // from a worker, so they must not overlap.
  void Stage(std::size_t ParaStage, std::size_t ParaStages, std::string ParaBest) {
    mStage = ParaStage;
    mStages = ParaStages;
    mBest = std::move(ParaBest);
  }
  // Moves finished rounds from the running group to the totals. mInGroup goes back to 0 because
  // the same rounds would otherwise count twice.
  void Group(std::int64_t ParaRounds) { mDone += ParaRounds; mPlayed += ParaRounds; mInGroup = 0; }
  void Update(const TRunProgress& ParaProgress) {
    if (!mShown) return;
    mInGroup = ParaProgress.mRoundsDone;
    const auto now = Clock::now();
    // At most five lines a second, however often the workers report.
    if (now - mLast < std::chrono::milliseconds(200)) return;
    mLast = now;
    const double seconds = std::chrono::duration<double>(now - mStart).count();
    // Only rounds of this run make the rate. With 10000 rounds in all, 4000 done of which 1000 in
    // this run, 500 in the group and 30 seconds gone, the rate is 1500 / 30 = 50, and (10000 -
    // 4000 - 500) / 50 = 110 seconds are left, shown as 1:50.
    const double played = static_cast<double>(mPlayed + mInGroup);
    const double rate = seconds > 0 ? played / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(mTotal - mDone - mInGroup) / rate : 0;
    // Never below zero, and rounded to the nearest second.
    const long long whole = static_cast<long long>(std::max(0.0, left) + 0.5);
    char line[200];
    // The carriage return rewrites the same terminal line, and the blanks at the end cover what a
    // longer text left behind. The best is cut to 60 characters so that the line fits the buffer.
    std::snprintf(line, sizeof line, "\rstage %zu/%zu  best %s  %lld:%02lld left   ", mStage + 1, mStages,
                  mBest.substr(0, 60).c_str(), whole / 60, whole % 60);
    std::cerr << line << std::flush;
    mWritten = true;
  }
  void Finish() {
    // Blanks the line only if one was written, so a stderr that is not a terminal receives
    // nothing.
    if (mWritten) std::cerr << "\r" << std::string(100, ' ') << "\r" << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool mShown;
  // All in rounds. mDone starts with what the result files already held, mPlayed at 0, since
  // earlier rounds took none of this run's time.
  std::int64_t mTotal, mDone, mPlayed = 0, mInGroup = 0;
  std::size_t mStage = 0, mStages = 0;
  std::string mBest = "-";
  bool mWritten = false;
  Clock::time_point mStart, mLast{};
};

// Sorts records by stage, so that each stage's candidates are known when its
// records are added.
bool AddAll(TOptimizeState& ParaState, std::vector<TStageRecord> ParaRecords, std::string& ParaError) {
  // Add refuses a record whose candidate its stage does not hold, and a stage's candidates follow
  // from the complete stage before. The files may hold the stages in mixed order, above all after
  // a merge. The stable sort keeps the order within a stage.
  std::stable_sort(ParaRecords.begin(), ParaRecords.end(),
                   [](const TStageRecord& x, const TStageRecord& y) { return x.mStage < y.mStage; });
  for (const TStageRecord& record : ParaRecords)
    if (!ParaState.Add(record, ParaError)) return false;
  return true;
}

// A dash stands for "nothing yet", also when the first in the ranking did not assemble.
std::string BestText(const TOptimizeSetup& ParaSetup, TOptimizeState& ParaState) {
  const auto ranking = ParaState.Ranking();
  if (ranking.empty() || !ranking.front().mError.empty()) return "-";
  return ValuesText(ParaSetup, ranking.front().mCandidate) + " " + Fixed(ranking.front().mScore);
}

// Writes a result file that ends where the next stage begins: every record so far and,
// for the reader, the next stage's candidates.
bool WriteNextStage(const std::string& ParaPath, const json& ParaHeader, const TOptimizeSetup& ParaSetup,
                    TOptimizeState& ParaState, std::size_t ParaStage, std::string& ParaError) {
  TResultWriter writer;
  // An existing file is replaced. The header is the merged files' own, unchanged, so the run that
  // continues from this file finds it equal to the header it builds.
  if (!writer.Open(ParaPath, 0, &ParaHeader, ParaError)) return false;
  for (const TStageRecord& record : ParaState.Records())
    if (!writer.Line(RecordJson(ParaSetup, record).dump(), ParaError)) return false;
  json candidates = json::array();
  // Values rather than indices, for readers only. ReadResultFile skips the line, and a run works
  // out the candidates again from the records.
  for (std::int64_t c : ParaState.StageCandidates(ParaStage)) candidates.push_back(CandidateValues(ParaSetup.mRanges, c));
  return writer.Line(json{{"next_stage", ParaStage + 1}, {"candidates", candidates}}.dump(), ParaError);
}

}  // namespace

// Returns the first conflict as a message, or an empty string when the options fit together. It
// also runs through for commands without --optimize, to refuse options that would have no effect
// there.
std::string CheckOptimizeOptions(const BattleOptions& o) {
  if (!o.optimize) {
    if (!o.vary.empty() || o.budget || !o.results.empty()) return "--vary, --budget and --results need --optimize";
    // A merge takes both options too, but --next-stage changes its meaning: RunOptimizeCommand
    // reads that file, RunOptimizeMerge writes it.
    if ((!o.writeBest.empty() || !o.nextStage.empty()) && !o.merge)
      return "--write-best and --next-stage need --optimize or --merge";
    return {};
  }
  if (!o.files.empty()) return "--optimize takes one warrior, not also '" + o.files.front() + "'";
  if (!o.benchmarkSet) return "--optimize needs --benchmark SET, the opponents";
  if (o.tournament || o.merge) return "--optimize excludes --tournament and --merge";
  if (o.vary.empty()) return "--optimize needs at least one --vary NAME=LOW..HIGH";
  if (o.json && o.csv) return "--json and --csv exclude each other";
  if (o.duel || o.perRound || o.fixedPosition || !o.positions.empty())
    return "--duel, --per-round, -F and --positions are not for --optimize";
  // A shard prints no ranking, so without a result file its records would be lost.
  if (o.shards > 1 && o.results.empty()) return "--shard with --optimize needs --results FILE for the shard's records";
  // Without --seed a fresh run takes its seed from the clock, which would differ from shard to
  // shard.
  if (o.shards > 1 && !o.seed) return "--shard needs --seed: every shard must draw the same candidates";
  std::vector<std::string> names;
  for (const std::string& text : o.vary) {
    TVaryRange range;
    std::string error;
    if (!ParseVaryRange(text, range, error)) return error;
    if (std::find(names.begin(), names.end(), range.mName) != names.end()) return "--vary " + range.mName + " twice";
    names.push_back(range.mName);
  }
  return {};
}

// Returns 0 on success, 1 when the search ran but an opponent was left out or no variant could be
// written, and 2 when an input, a setting or an output failed.
int RunOptimizeCommand(const BattleOptions& o) {
  TOptimizeSetup setup;
  setup.mWarriorFile = *o.optimize;
  setup.mIcws88 = o.icws88;
  std::string error;
  if (!ReadWholeFile(setup.mWarriorFile, setup.mSource, error)) {
    std::cerr << "halvorn-battle: " << error << "\n";
    return 2;
  }
  for (const std::string& text : o.vary) {
    TVaryRange range;
    // The result is not looked at, because CheckOptimizeOptions has already parsed the same texts.
    ParseVaryRange(text, range, error);
    setup.mRanges.push_back(range);
  }
  // Every constant must be one the source defines.
  {
    // Candidate 0 serves as a probe, as each range holds at least one value. Its source is thrown
    // away; only the error matters.
    std::string defined;
    if (!CandidateSource(setup, 0, defined, error)) {
      std::cerr << "halvorn-battle: " << EscapedForTerminal(setup.mWarriorFile) << ": " << error << "\n";
      return 2;
    }
  }
  const std::int64_t space = SpaceSize(setup.mRanges);
  if (space > MaxCandidates) {
    std::cerr << "halvorn-battle: the ranges hold more than " << MaxCandidates << " candidates\n";
    return 2;
  }

  // The previous records: the next-stage file of a merge, and this run's own file.
  TResultFile given, own;
  const bool haveGiven = !o.nextStage.empty();
  // An empty next-stage file is an error, since it has nothing to continue. ReadResultFile
  // succeeds on it without a message, so the message is made here.
  if (haveGiven && (!ReadResultFile(o.nextStage, given, error) || given.mEmpty)) {
    if (given.mEmpty) error = EmptyFile(o.nextStage);
    std::cerr << "halvorn-battle: " << error << "\n";
    return 2;
  }
  std::error_code exists;
  // This overload of exists() reports a failure through the error code instead of throwing.
  bool haveOwn = !o.results.empty() && fs::exists(o.results, exists);
  // Stops before the file is opened for writing, so a file that is not a result file is not
  // overwritten by a mistyped name.
  if (haveOwn && !ReadResultFile(o.results, own, error)) {
    std::cerr << "halvorn-battle: " << error << "\n";
    return 2;
  }
  // A file without a whole line was cut short before its header was out: start it anew.
  if (haveOwn && own.mEmpty) haveOwn = false;
  // Without --seed a run goes on with the seed of the records it continues.
  std::uint64_t seed = 0;
  // The order is --seed, this run's own file, the next-stage file, the clock. A --seed that
  // differs from a file's is not settled here: the comparison of headers below refuses it.
  if (o.seed)
    seed = *o.seed;
  else if (haveOwn && own.mHeader.contains("seed") && own.mHeader["seed"].is_number_unsigned())
    seed = own.mHeader["seed"].get<std::uint64_t>();
  else if (haveGiven && given.mHeader.contains("seed") && given.mHeader["seed"].is_number_unsigned())
    seed = given.mHeader["seed"].get<std::uint64_t>();
  else
    seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  setup.mSettings = BatchSettingsFor(o, seed);

  // The opponents, assembled as a benchmark assembles them.
  std::vector<std::string> setFiles;
  if (!BatchFiles(*o.benchmarkSet, setFiles, error)) {
    std::cerr << "halvorn-battle: " << error << "\n";
    return 2;
  }
  const TsimulatorSettings settings = DuelSettings(setup.mSettings);
  AssemblerSettings assemblerSettings = AssemblerSettingsFor(settings, 2);
  assemblerSettings.mIcws88 = o.icws88;
  std::vector<TBattleWarrior> opponents;
  std::vector<std::string> setTexts;
  bool leftOut = false;
  for (const std::string& file : setFiles) {
    TBattleWarrior warrior;
    std::string messages, text;
    // The text is read here for the header's hash, and LoadWarrior assembles the file only if that
    // read worked.
    bool loaded = ReadWholeFile(file, text, messages) &&
                  LoadWarrior(file, assemblerSettings, o.coreSize, warrior, messages);
    if (loaded && static_cast<int>(warrior.mCode.size()) > o.maxLength) {
      messages = std::to_string(warrior.mCode.size()) + " instructions; at most " + std::to_string(o.maxLength) +
                 " are allowed\n";
      loaded = false;
    }
    // An opponent that fails is left out and the search goes on, with exit status 1 at the end.
    // The header lists only those that loaded, so a later run in which another set of files loads
    // counts as another search.
    if (!loaded) {
      std::cerr << messages << (messages.empty() || messages.back() == '\n' ? "" : "\n")
                << "halvorn-battle: left out '" << EscapedForTerminal(file) << "'\n";
      leftOut = true;
      continue;
    }
    // These three lists grow together and share their indices; Header and the counts of each
    // record depend on that.
    opponents.push_back(std::move(warrior));
    setup.mSetFiles.push_back(file);
    setTexts.push_back(text);
  }
  if (opponents.empty()) {
    std::cerr << "halvorn-battle: the benchmark set '" << EscapedForTerminal(*o.benchmarkSet)
              << "' holds no warrior that assembles\n";
    return 2;
  }
  error = CheckOpponents(setup, opponents);
  if (!error.empty()) {
    std::cerr << "halvorn-battle: " << error << "\n";
    return 2;
  }

  const int opponentCount = static_cast<int>(opponents.size());
  // With an unlimited budget the plan is the whole space at full rounds, and its cost is the
  // default budget: 10 candidates against 3 opponents over 100 rounds make 3000.
  const TSearchPlan exhaustive = PlanSearch(space, opponentCount, o.rounds, std::numeric_limits<std::int64_t>::max());
  setup.mBudget = o.budget ? *o.budget : exhaustive.mCost;
  const TSearchPlan plan = PlanSearch(space, opponentCount, o.rounds, setup.mBudget);
  // The least budget in the message is the cost of a space of two candidates: with 3 opponents and
  // 100 rounds, 2 x 3 x 100 = 600.
  if (plan.mStages.empty()) {
    std::cerr << "halvorn-battle: a budget of " << setup.mBudget << " rounds cannot race even two candidates: "
              << "it needs at least " << PlanSearch(2, opponentCount, o.rounds, std::numeric_limits<std::int64_t>::max()).mCost
              << " (2 candidates x " << opponentCount << " opponents x " << o.rounds << " rounds)\n";
    return 2;
  }

  // Built only now because it includes the budget and the opponents that loaded.
  const json header = Header(setup, setTexts);
  for (const TResultFile* file : {&given, &own}) {
    if (file->mHeader.is_null() || file->mHeader == header) continue;
    const std::string& name = file == &given ? o.nextStage : o.results;
    std::cerr << "halvorn-battle: '" << EscapedForTerminal(name)
              << "' holds results of another search (another warrior, set, ranges, budget, seed or settings); "
                 "it is left as it is\n";
    return 2;
  }
  // The state keeps a reference to setup, so setup must outlive it and must not change from here
  // on.
  TOptimizeState state(setup, plan);
  // The same record can come twice, since a result file started from a next-stage file begins with
  // a copy of that file's records.
  std::vector<TStageRecord> known = given.mRecords;
  known.insert(known.end(), own.mRecords.begin(), own.mRecords.end());
  if (!AddAll(state, known, error)) {
    std::cerr << "halvorn-battle: the result files do not fit this search: " << error << "\n";
    return 2;
  }

  TResultWriter writer;
  if (!o.results.empty()) {
    // A null header tells the writer to continue the file after its whole lines.
    if (!writer.Open(o.results, own.mWhole, haveOwn ? nullptr : &header, error)) {
      std::cerr << "halvorn-battle: " << error << "\n";
      return 2;
    }
    // A new file starts with what it continues, so that it alone can be resumed or merged.
    if (!haveOwn)
      for (const TStageRecord& record : given.mRecords)
        if (!writer.Line(RecordJson(setup, record).dump(), error)) {
          std::cerr << "halvorn-battle: " << error << "\n";
          return 2;
        }
  }

  // May be 0 when the number of cores is unknown; one thread is used then.
  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = o.threads > 0 ? o.threads : static_cast<int>(cores > 0 ? cores : 1);
  // A record holds only the rounds its stage added, so the sum counts none twice: two records of
  // 100 rounds against 3 opponents make 600.
  std::int64_t done = 0;
  for (const TStageRecord& record : state.Records())
    done += static_cast<std::int64_t>(record.mRounds) * opponentCount;
  TOptimizeProgress progress(isatty(STDERR_FILENO) == 1, plan.mCost, done);
  bool failed = false;
  // Taken before the search moves the state on, for the shard's closing message.
  const std::size_t startStage = state.CurrentStage();
  TSearchControl control;
  control.mShard = o.shard;
  control.mShards = o.shards;
  control.mStage = [&](std::size_t ParaStage) {
    progress.Stage(ParaStage, plan.mStages.size(), BestText(setup, state));
  };
  control.mProgress = [&](const TRunProgress& p) { progress.Update(p); };
  // After a failed write nothing more is written, so the file holds no records beyond the gap. The
  // false returned stops the search when the stage ends, and the run exits with 2.
  control.mRecorded = [&](const std::vector<TStageRecord>& records) {
    for (const TStageRecord& record : records) {
      std::string why;
      if (!o.results.empty() && !failed && !writer.Line(RecordJson(setup, record).dump(), why)) {
        std::cerr << "\nhalvorn-battle: " << why << "\n";
        failed = true;
      }
      progress.Group(static_cast<std::int64_t>(record.mRounds) * opponentCount);
    }
    return !failed;
  };
  // The callbacks refer to locals of this function, which is fine because they are used only
  // during this call. The return value is not needed: no cancel flag is set, and a failed write is
  // noted in failed.
  RunSearch(setup, state, opponents, threads, control);
  progress.Finish();
  if (failed) return 2;
  // A seed taken from the clock or a file is told here so that the run can be repeated; the JSON
  // and CSV output carry it themselves.
  if (!o.seed && !o.json && !o.csv) std::cerr << "Seed: " << seed << "\n";
  if (o.shards > 1) {
    // startStage is one past the last stage when the files already held the whole search, hence
    // the limit.
    const std::size_t stage = std::min(startStage, plan.mStages.size() - 1);
    std::cerr << "halvorn-battle: shard " << o.shard << " of " << o.shards << " played its part of stage "
              << stage + 1 << " of " << plan.mStages.size() << "; merge the shards' result files with --merge\n";
    return leftOut ? 1 : 0;
  }
  const int status = Finish(o, setup, state);
  return status != 0 ? status : leftOut ? 1 : 0;
}

// Looks at no more than the first line to tell the optimiser's result files from others. A file
// that cannot be opened gives false and its message is dropped.
bool IsOptimizeResultFile(const std::string& ParaFile) {
  // Only a regular file is looked into: a FIFO would hold the run before the merge's
  // own reader could refuse it. The header is the first line, never megabytes long.
  std::string error;
  const int descriptor = OpenRegularFile(ParaFile, std::numeric_limits<std::size_t>::max(), error);
  if (descriptor < 0) return false;
  std::string line;
  char buffer[4096];
  // 1048576 bytes, or 256 full buffers. A first line that has not ended by then counts as no
  // header.
  constexpr std::size_t MaxHeaderBytes = 1 << 20;
  for (ssize_t got = 0; line.find('\n') == std::string::npos && line.size() < MaxHeaderBytes;) {
    got = ::read(descriptor, buffer, sizeof buffer);
    // The end of the file and a read error both stop here; whether a newline was found decides the
    // rest.
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  const std::size_t end = line.find('\n');
  if (end == std::string::npos) return false;
  line.resize(end);
  const json header = json::parse(line, nullptr, false);
  return header.is_object() && header.value("format", std::string()) == FormatName;
}

// Needs at least one file, as the first one's header describes the search. Returns 0 when the
// files complete a stage or the search, 1 when a stage is only partly there or no variant could be
// written, and 2 on an error.
int RunOptimizeMerge(const BattleOptions& o) {
  std::vector<TResultFile> files;
  std::string error;
  for (const std::string& name : o.files) {
    TResultFile file;
    if (!ReadResultFile(name, file, error) || file.mEmpty) {
      if (file.mEmpty) error = EmptyFile(name);
      std::cerr << "halvorn-battle: " << error << "\n";
      return 2;
    }
    // Comparing with the first file is enough, since equality carries over to all the others.
    if (!files.empty() && !(file.mHeader == files.front().mHeader)) {
      std::cerr << "halvorn-battle: cannot merge: '" << EscapedForTerminal(name)
                << "' holds results of another search than '" << EscapedForTerminal(o.files.front()) << "'\n";
      return 2;
    }
    files.push_back(std::move(file));
  }
  TOptimizeSetup setup;
  if (!SetupFromHeader(files.front().mHeader, setup, error)) {
    std::cerr << "halvorn-battle: '" << EscapedForTerminal(o.files.front()) << "': " << error << "\n";
    return 2;
  }
  // PlanSearch gets the same four inputs as in the runs: space, opponents, rounds and budget, all
  // from the header. So the stages come out the same without the plan being stored.
  const TSearchPlan plan = PlanSearch(SpaceSize(setup.mRanges), static_cast<int>(setup.mSetFiles.size()),
                                      setup.mSettings.mRounds, setup.mBudget);
  if (plan.mStages.empty()) {
    std::cerr << "halvorn-battle: the header's budget allows no search\n";
    return 2;
  }
  TOptimizeState state(setup, plan);
  std::vector<TStageRecord> records;
  for (const TResultFile& file : files) records.insert(records.end(), file.mRecords.begin(), file.mRecords.end());
  if (!AddAll(state, records, error)) {
    std::cerr << "halvorn-battle: cannot merge: " << error << "\n";
    return 2;
  }
  const std::size_t stage = state.CurrentStage();
  if (stage < plan.mStages.size()) {
    const std::size_t wanted = state.StageCandidates(stage).size();
    std::size_t have = 0;
    for (std::int64_t c : state.StageCandidates(stage)) have += state.Has(stage, c) ? 1 : 0;
    // Some of the stage's candidates are played, but not all. The ranking is still printed, and
    // the status is at least 1 so that a script does not go on to the next stage.
    if (have > 0) {
      std::cerr << "halvorn-battle: stage " << stage + 1 << " lacks " << wanted - have << " of its " << wanted
                << " candidates: a shard's results are missing\n";
      const int status = Finish(o, setup, state);
      return status != 0 ? status : 1;
    }
    // No candidate of the first stage is played, so there is nothing to rank.
    if (stage == 0) {
      std::cerr << "halvorn-battle: the files hold no records\n";
      return 2;
    }
    if (!o.nextStage.empty()) {
      if (!WriteNextStage(o.nextStage, files.front().mHeader, setup, state, stage, error)) {
        std::cerr << "halvorn-battle: " << error << "\n";
        return 2;
      }
      // stage counts from 0, so it is also the 1-based number of the stage just completed: with
      // stage = 1, stage 1 is complete and stage 2 is written.
      std::cerr << "halvorn-battle: stage " << stage << " of " << plan.mStages.size() << " is complete; stage "
                << stage + 1 << " (" << wanted << " candidates) is in '" << EscapedForTerminal(o.nextStage) << "'\n";
    } else {
      std::cerr << "halvorn-battle: stage " << stage << " of " << plan.mStages.size()
                << " is complete; --next-stage FILE writes the next one\n";
    }
  }
  // Reached with a finished search and also between two stages, where the ranking, and a variant
  // asked for with --write-best, are the best so far.
  return Finish(o, setup, state);
}

}  // namespace halvorn::cli
