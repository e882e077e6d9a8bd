#include "cli/batch_report.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <string_view>

#include "cli/explain_report.h"
#include "cli/text_format.h"

namespace halvorn::cli {

namespace {

std::string Score(double ParaScore) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", ParaScore);
  return buffer;
}

const TBatchEntry& Entry(const TBatchResult& ParaResult, int ParaIndex) {
  return ParaResult.mEntries[static_cast<std::size_t>(ParaIndex)];
}

std::string Right(const std::string& ParaText, std::size_t ParaWidth) {
  return ParaText.size() >= ParaWidth ? ParaText : std::string(ParaWidth - ParaText.size(), ' ') + ParaText;
}

std::size_t Digits(std::int64_t ParaValue) { return std::to_string(ParaValue).size(); }

}  // namespace

void PrintBatchTable(std::ostream& ParaOut, const TBatchResult& ParaResult) {
  const auto standings = Standings(ParaResult);
  std::size_t width = 6;  // the width of "Losses"
  for (const TBatchPairing& p : ParaResult.mPairings)
    width = std::max({width, Digits(p.mAWins), Digits(p.mBWins), Digits(p.mTies)});
  const auto numbers = [&](std::int64_t w, std::int64_t l, std::int64_t t, const std::string& score) {
    return "  " + Right(std::to_string(w), width) + "  " + Right(std::to_string(l), width) + "  " +
           Right(std::to_string(t), width) + "  " + Right(score, 6);
  };
  const std::string captions = "  " + Right("Wins", width) + "  " + Right("Losses", width) + "  " +
                               Right("Ties", width) + "  " + Right("Score", 6);
  ParaOut << (ParaResult.mKind == bk_benchmark ? "Benchmark" : "Tournament") << ": "
          << ParaResult.mSettings.mRounds << " rounds per pairing, seed " << ParaResult.mSettings.mSeed;
  if (ParaResult.mShards > 1) ParaOut << ", shard " << ParaResult.mShard << " of " << ParaResult.mShards;
  ParaOut << "\n";
  // The ranking first, as a hill shows it.
  ParaOut << "\n Rank  " << FitColumn("Name", 30) << " " << FitColumn("Author", 20) << "  Average\n";
  for (std::size_t r = 0; r < standings.size(); ++r) {
    const TBatchEntry& entry = Entry(ParaResult, standings[r].mEntry);
    ParaOut << Right(std::to_string(r + 1), 5) << "  " << FitColumn(entry.mName, 30) << " "
            << FitColumn(entry.mAuthor, 20) << "  " << Right(Score(standings[r].mAverage), 7) << "\n";
  }
  for (const TStanding& standing : standings) {
    const TBatchEntry& entry = Entry(ParaResult, standing.mEntry);
    ParaOut << "\n" << EscapedForTerminal(entry.mName) << " (" << EscapedForTerminal(entry.mFile) << ")\n";
    ParaOut << "  " << FitColumn("Opponent", 30) << captions << "\n";
    for (const TStandingRow& row : standing.mRows)
      ParaOut << "  " << FitColumn(Entry(ParaResult, row.mOpponent).mName, 30)
              << numbers(row.mWins, row.mLosses, row.mTies, Score(row.mScore)) << "\n";
    ParaOut << "  " << FitColumn("Average", 30) << std::string(3 * (width + 2), ' ') << "  "
            << Right(Score(standing.mAverage), 6) << "\n";
  }
  if (ParaResult.mExplain) {
    ParaOut << "\nHow the rounds were lost\n";
    for (const TBatchPairing& p : ParaResult.mPairings) {
      if (!p.mDone) continue;
      const TBatchEntry& a = Entry(ParaResult, p.mA);
      const TBatchEntry& b = Entry(ParaResult, p.mB);
      ParaOut << "  " << EscapedForTerminal(a.mName) << " against " << EscapedForTerminal(b.mName) << ": "
              << LossCausesText(p.mALost) << "\n  " << EscapedForTerminal(b.mName) << " against "
              << EscapedForTerminal(a.mName) << ": " << LossCausesText(p.mBLost) << "\n";
    }
  }
  if (ParaResult.Partial()) {
    std::size_t done = 0;
    for (const TBatchPairing& p : ParaResult.mPairings) done += p.mDone ? 1 : 0;
    ParaOut << "\nPartial: " << done << " of " << ParaResult.mPairings.size() << " pairings have a result.\n";
  }
  for (const TLeftOut& left : ParaResult.mLeftOut)
    ParaOut << "\nLeft out: " << EscapedForTerminal(left.mFile) << ": " << EscapedForTerminal(left.mMessage) << "\n";
}

void PrintBatchJson(std::ostream& ParaOut, const TBatchResult& ParaResult) {
  const TBatchSettings& s = ParaResult.mSettings;
  ParaOut << "{\"kind\": \"" << (ParaResult.mKind == bk_benchmark ? "benchmark" : "tournament") << "\""
          << ", \"settings\": {\"rounds\": " << s.mRounds << ", \"core_size\": " << s.mCoreSize
          << ", \"cycles\": " << s.mCycles << ", \"processes\": " << s.mProcesses << ", \"max_length\": "
          << s.mMaxLength << ", \"min_distance\": " << s.mMinDistance << ", \"pspace_size\": " << s.mPSpaceSize
          << ", \"parallel\": " << (s.mParallel ? "true" : "false")
          << ", \"rotate_first\": " << (s.mRotateFirst ? "true" : "false") << "}"
          << ", \"seed\": " << s.mSeed << ", \"shard\": [" << ParaResult.mShard << ", " << ParaResult.mShards << "]"
          << ", \"partial\": " << (ParaResult.Partial() ? "true" : "false") << ",\n \"warriors\": [";
  for (std::size_t e = 0; e < ParaResult.mEntries.size(); ++e) {
    const TBatchEntry& entry = ParaResult.mEntries[e];
    ParaOut << (e ? ",\n  " : "\n  ") << "{\"file\": " << JsonQuoted(entry.mFile)
            << ", \"name\": " << JsonQuoted(entry.mName) << ", \"author\": " << JsonQuoted(entry.mAuthor)
            << ", \"opponent\": " << (entry.mOpponent ? "true" : "false") << "}";
  }
  ParaOut << "],\n \"left_out\": [";
  for (std::size_t l = 0; l < ParaResult.mLeftOut.size(); ++l)
    ParaOut << (l ? ",\n  " : "\n  ") << "{\"file\": " << JsonQuoted(ParaResult.mLeftOut[l].mFile)
            << ", \"message\": " << JsonQuoted(ParaResult.mLeftOut[l].mMessage) << "}";
  ParaOut << "],\n \"pairings\": [";
  for (std::size_t p = 0; p < ParaResult.mPairings.size(); ++p) {
    const TBatchPairing& pairing = ParaResult.mPairings[p];
    ParaOut << (p ? ",\n  " : "\n  ") << "{\"a\": " << pairing.mA << ", \"b\": " << pairing.mB
            << ", \"done\": " << (pairing.mDone ? "true" : "false") << ", \"a_wins\": " << pairing.mAWins
            << ", \"b_wins\": " << pairing.mBWins << ", \"ties\": " << pairing.mTies
            << ", \"rounds\": " << pairing.mRounds;
    if (ParaResult.mExplain) {
      ParaOut << ", \"a_lost\": ";
      PrintLossCausesJson(ParaOut, pairing.mALost);
      ParaOut << ", \"b_lost\": ";
      PrintLossCausesJson(ParaOut, pairing.mBLost);
    }
    ParaOut << "}";
  }
  ParaOut << "],\n \"standings\": [";
  const auto standings = Standings(ParaResult);
  for (std::size_t r = 0; r < standings.size(); ++r) {
    ParaOut << (r ? ",\n  " : "\n  ") << "{\"warrior\": " << standings[r].mEntry
            << ", \"average\": " << Score(standings[r].mAverage) << ", \"opponents\": [";
    for (std::size_t o = 0; o < standings[r].mRows.size(); ++o) {
      const TStandingRow& row = standings[r].mRows[o];
      ParaOut << (o ? ", " : "") << "{\"opponent\": " << row.mOpponent << ", \"wins\": " << row.mWins
              << ", \"losses\": " << row.mLosses << ", \"ties\": " << row.mTies << ", \"score\": " << Score(row.mScore)
              << "}";
    }
    ParaOut << "]}";
  }
  ParaOut << "]}\n";
}

void PrintBatchCsv(std::ostream& ParaOut, const TBatchResult& ParaResult) {
  const TBatchSettings& s = ParaResult.mSettings;
  ParaOut << "rank,warrior,warrior_file,opponent,opponent_file,wins,losses,ties,rounds,score,average,"
             "seed,core_size,cycles,processes,max_length,min_distance,pspace_size,partial\n";
  const std::string settings = std::to_string(s.mSeed) + "," + std::to_string(s.mCoreSize) + "," +
                               std::to_string(s.mCycles) + "," + std::to_string(s.mProcesses) + "," +
                               std::to_string(s.mMaxLength) + "," + std::to_string(s.mMinDistance) + "," +
                               std::to_string(s.mPSpaceSize) + "," + (ParaResult.Partial() ? "true" : "false");
  const auto standings = Standings(ParaResult);
  for (std::size_t r = 0; r < standings.size(); ++r) {
    const TBatchEntry& entry = Entry(ParaResult, standings[r].mEntry);
    for (const TStandingRow& row : standings[r].mRows) {
      const TBatchEntry& opponent = Entry(ParaResult, row.mOpponent);
      ParaOut << r + 1 << "," << CsvField(entry.mName) << "," << CsvField(entry.mFile) << ","
              << CsvField(opponent.mName) << "," << CsvField(opponent.mFile) << "," << row.mWins << ","
              << row.mLosses << "," << row.mTies << "," << row.mRounds << "," << Score(row.mScore) << ","
              << Score(standings[r].mAverage) << "," << settings << "\n";
    }
  }
}

namespace {

// Just enough JSON for reading results back: objects, arrays, strings, numbers, literals.
struct TJson {
  enum TType { j_null, j_bool, j_number, j_string, j_array, j_object } mType = j_null;
  bool mBool = false;
  std::string mText;  // a string's value or a number's digits
  std::vector<TJson> mItems;
  std::map<std::string, TJson> mMembers;

  const TJson* Member(const std::string& ParaKey) const {
    const auto it = mMembers.find(ParaKey);
    return it == mMembers.end() ? nullptr : &it->second;
  }
};

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& ParaText) : mText(ParaText) {}

  bool Read(TJson& ParaValue) {
    if (!Value(ParaValue, 0)) return false;
    Space();
    return mAt == mText.size();
  }

 private:
  void Space() {
    while (mAt < mText.size() && (mText[mAt] == ' ' || mText[mAt] == '\n' || mText[mAt] == '\r' || mText[mAt] == '\t'))
      ++mAt;
  }
  bool Literal(const char* ParaWord) {
    const std::string word = ParaWord;
    if (mText.compare(mAt, word.size(), word) != 0) return false;
    mAt += word.size();
    return true;
  }
  bool String(std::string& ParaOut) {
    if (mAt >= mText.size() || mText[mAt] != '"') return false;
    ++mAt;
    while (mAt < mText.size() && mText[mAt] != '"') {
      char c = mText[mAt++];
      if (c != '\\') {
        ParaOut += c;
        continue;
      }
      if (mAt >= mText.size()) return false;
      c = mText[mAt++];
      switch (c) {
        case 'n': ParaOut += '\n'; break;
        case 'r': ParaOut += '\r'; break;
        case 't': ParaOut += '\t'; break;
        case 'b': ParaOut += '\b'; break;
        case 'f': ParaOut += '\f'; break;
        case 'u': {
          unsigned code = 0;
          if (mAt + 4 > mText.size()) return false;
          const auto [end, ec] = std::from_chars(mText.data() + mAt, mText.data() + mAt + 4, code, 16);
          if (ec != std::errc() || end != mText.data() + mAt + 4 || code >= 0x80) return false;  // we write only these
          ParaOut += static_cast<char>(code);
          mAt += 4;
          break;
        }
        default: ParaOut += c;
      }
    }
    if (mAt >= mText.size()) return false;
    ++mAt;
    return true;
  }
  bool Value(TJson& ParaValue, int ParaDepth) {
    if (ParaDepth > 16) return false;
    Space();
    if (mAt >= mText.size()) return false;
    const char c = mText[mAt];
    if (c == '{') {
      ParaValue.mType = TJson::j_object;
      ++mAt;
      Space();
      if (mAt < mText.size() && mText[mAt] == '}') return ++mAt, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(key)) return false;
        Space();
        if (mAt >= mText.size() || mText[mAt++] != ':') return false;
        if (!Value(ParaValue.mMembers[key], ParaDepth + 1)) return false;
        Space();
        if (mAt >= mText.size()) return false;
        if (mText[mAt] == ',') { ++mAt; continue; }
        if (mText[mAt] == '}') return ++mAt, true;
        return false;
      }
    }
    if (c == '[') {
      ParaValue.mType = TJson::j_array;
      ++mAt;
      Space();
      if (mAt < mText.size() && mText[mAt] == ']') return ++mAt, true;
      for (;;) {
        ParaValue.mItems.emplace_back();
        if (!Value(ParaValue.mItems.back(), ParaDepth + 1)) return false;
        Space();
        if (mAt >= mText.size()) return false;
        if (mText[mAt] == ',') { ++mAt; continue; }
        if (mText[mAt] == ']') return ++mAt, true;
        return false;
      }
    }
    if (c == '"') {
      ParaValue.mType = TJson::j_string;
      return String(ParaValue.mText);
    }
    if (Literal("true")) return ParaValue.mType = TJson::j_bool, ParaValue.mBool = true, true;
    if (Literal("false")) return ParaValue.mType = TJson::j_bool, ParaValue.mBool = false, true;
    if (Literal("null")) return ParaValue.mType = TJson::j_null, true;
    ParaValue.mType = TJson::j_number;
    while (mAt < mText.size() && std::string_view("+-.0123456789eE").find(mText[mAt]) != std::string_view::npos)
      ParaValue.mText += mText[mAt++];
    return !ParaValue.mText.empty();
  }

  const std::string& mText;
  std::size_t mAt = 0;
};

template <class T>
bool Number(const TJson* ParaValue, T& ParaOut) {
  if (ParaValue == nullptr || ParaValue->mType != TJson::j_number) return false;
  const std::string& text = ParaValue->mText;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ParaOut);
  return ec == std::errc() && end == text.data() + text.size();
}

bool Bool(const TJson* ParaValue, bool& ParaOut) {
  if (ParaValue == nullptr || ParaValue->mType != TJson::j_bool) return false;
  ParaOut = ParaValue->mBool;
  return true;
}

bool Text(const TJson* ParaValue, std::string& ParaOut) {
  if (ParaValue == nullptr || ParaValue->mType != TJson::j_string) return false;
  ParaOut = ParaValue->mText;
  return true;
}

}  // namespace

std::string ReadBatchJson(const std::string& ParaText, TBatchResult& ParaResult) {
  TJson root;
  if (!TJsonReader(ParaText).Read(root) || root.mType != TJson::j_object) return "not a JSON object";
  TBatchResult result;
  std::string kind;
  if (!Text(root.Member("kind"), kind) || (kind != "benchmark" && kind != "tournament"))
    return "not the result of a benchmark or tournament";
  result.mKind = kind == "benchmark" ? bk_benchmark : bk_tournament;
  const TJson* settings = root.Member("settings");
  if (settings == nullptr) return "no settings";
  TBatchSettings& s = result.mSettings;
  if (!Number(settings->Member("rounds"), s.mRounds) || !Number(settings->Member("core_size"), s.mCoreSize) ||
      !Number(settings->Member("cycles"), s.mCycles) || !Number(settings->Member("processes"), s.mProcesses) ||
      !Number(settings->Member("max_length"), s.mMaxLength) ||
      !Number(settings->Member("min_distance"), s.mMinDistance) ||
      !Number(settings->Member("pspace_size"), s.mPSpaceSize) || !Bool(settings->Member("parallel"), s.mParallel) ||
      !Bool(settings->Member("rotate_first"), s.mRotateFirst) || !Number(root.Member("seed"), s.mSeed))
    return "incomplete settings";
  const TJson* shard = root.Member("shard");
  if (shard == nullptr || shard->mItems.size() != 2 || !Number(&shard->mItems[0], result.mShard) ||
      !Number(&shard->mItems[1], result.mShards))
    return "no shard";
  const TJson* warriors = root.Member("warriors");
  const TJson* leftOut = root.Member("left_out");
  const TJson* pairings = root.Member("pairings");
  if (warriors == nullptr || leftOut == nullptr || pairings == nullptr) return "no warriors or pairings";
  for (const TJson& item : warriors->mItems) {
    TBatchEntry entry;
    if (!Text(item.Member("file"), entry.mFile) || !Text(item.Member("name"), entry.mName) ||
        !Text(item.Member("author"), entry.mAuthor) || !Bool(item.Member("opponent"), entry.mOpponent))
      return "an incomplete warrior";
    result.mEntries.push_back(entry);
  }
  for (const TJson& item : leftOut->mItems) {
    TLeftOut left;
    if (!Text(item.Member("file"), left.mFile) || !Text(item.Member("message"), left.mMessage))
      return "an incomplete warrior left out";
    result.mLeftOut.push_back(left);
  }
  const int entries = static_cast<int>(result.mEntries.size());
  for (const TJson& item : pairings->mItems) {
    TBatchPairing p;
    if (!Number(item.Member("a"), p.mA) || !Number(item.Member("b"), p.mB) || !Bool(item.Member("done"), p.mDone) ||
        !Number(item.Member("a_wins"), p.mAWins) || !Number(item.Member("b_wins"), p.mBWins) ||
        !Number(item.Member("ties"), p.mTies) || !Number(item.Member("rounds"), p.mRounds))
      return "an incomplete pairing";
    if (p.mA < 0 || p.mA >= entries || p.mB < 0 || p.mB >= entries) return "a pairing of unknown warriors";
    result.mPairings.push_back(p);
  }
  const std::vector<TBatchPairing> expected = BatchPairings(result.mEntries, result.mKind);
  bool same = expected.size() == result.mPairings.size();
  for (std::size_t p = 0; same && p < expected.size(); ++p)
    same = expected[p].mA == result.mPairings[p].mA && expected[p].mB == result.mPairings[p].mB;
  if (!same) return "the pairings are not those of its warriors";
  ParaResult = std::move(result);
  return {};
}

}  // namespace halvorn::cli
