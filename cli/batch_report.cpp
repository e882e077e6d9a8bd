/*
 * Turns the result of a batch into three forms: an aligned table for people, JSON that can be read
 * back, and CSV rows. Each form asks Standings for the ranking and follows its indices back into
 * the result's entries to find names and files. File names and messages pass through an escaping
 * helper suited to the form before they are written. The CSV form ends with a line that counts its
 * rows, and CsvIsWhole recounts them to tell a complete text from one that was cut off.
 */
#include "cli/batch_report.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "cli/explain_report.h"
#include "cli/text_format.h"

namespace halvorn::cli {

namespace {

// Two decimals, rounded: 133.337 gives "133.34". snprintf cuts off whatever does not fit in the
// buffer.
std::string Score(double ParaScore) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", ParaScore);
  return buffer;
}

// Standings and pairings name warriors by index into mEntries. The index is not checked here, so
// it must come from the same result.
const TBatchEntry& Entry(const TBatchResult& ParaResult, int ParaIndex) {
  return ParaResult.mEntries[static_cast<std::size_t>(ParaIndex)];
}

// Pads on the left to align numbers. Text already as wide as the column is returned whole, so a
// large number pushes its row out of line but loses no digit.
std::string Right(const std::string& ParaText, std::size_t ParaWidth) {
  return ParaText.size() >= ParaWidth ? ParaText : std::string(ParaWidth - ParaText.size(), ' ') + ParaText;
}

std::size_t Digits(std::int64_t ParaValue) { return std::to_string(ParaValue).size(); }

// A name as JSON text. A name that is not UTF-8 is written with its odd bytes as \xNN
// (and backslashes doubled), so that it differs from every UTF-8 name.
std::string JsonText(const std::string& ParaText) {
  return JsonQuoted(IsUtf8(ParaText) ? ParaText : EscapedForTerminal(ParaText));
}

// A file name as JSON members: "file", and when the name is not UTF-8 also its bytes
// in hex, which the reader takes as the name, so that the file can be found again.
std::string JsonFile(const std::string& ParaFile) {
  std::string out = "\"file\": " + JsonText(ParaFile);
  if (IsUtf8(ParaFile)) return out;
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // Two hex digits a byte, high half first. The cast matters where char is signed: byte 0xE9 would
  // otherwise be negative and index before the table; as 233 it gives 14 and 9, so "e9".
  for (const char c : ParaFile) {
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return out + ", \"file_bytes\": \"" + hex + "\"";
}

// A CSV field that a spreadsheet shows as it is: control characters and bytes that
// are not UTF-8 written as \xNN, backslashes doubled, so that no two names look alike.
std::string CsvText(const std::string& ParaText) { return CsvField(EscapedForTerminal(ParaText)); }

}  // namespace

void PrintBatchTable(std::ostream& ParaOut, const TBatchResult& ParaResult) {
  const auto standings = Standings(ParaResult);
  std::size_t width = 6;  // the width of "Losses"
  // One width serves all three count columns: six for the caption, or more when a count is longer,
  // so 1234567 wins make it 7.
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
    // An average has no counts, so blanks fill the three count columns, each two spaces and width
    // wide: 24 blanks at width 6. The average then falls under the Score caption.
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

// Pairings and standings refer to warriors by number, which is the position in the "warriors"
// list, so that list must keep the order of mEntries and leave none out. A member renamed or
// dropped here has to be matched in ReadBatchJson.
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
    // The separator goes before every element but the first, so a list of one has no stray comma
    // and an empty list closes at once as [].
    ParaOut << (e ? ",\n  " : "\n  ") << "{" << JsonFile(entry.mFile)
            << ", \"name\": " << JsonText(entry.mName) << ", \"author\": " << JsonText(entry.mAuthor)
            << ", \"opponent\": " << (entry.mOpponent ? "true" : "false") << "}";
  }
  ParaOut << "],\n \"left_out\": [";
  for (std::size_t l = 0; l < ParaResult.mLeftOut.size(); ++l)
    ParaOut << (l ? ",\n  " : "\n  ") << "{" << JsonFile(ParaResult.mLeftOut[l].mFile)
            << ", \"message\": " << JsonText(ParaResult.mLeftOut[l].mMessage) << "}";
  ParaOut << "],\n \"pairings\": [";
  for (std::size_t p = 0; p < ParaResult.mPairings.size(); ++p) {
    const TBatchPairing& pairing = ParaResult.mPairings[p];
    ParaOut << (p ? ",\n  " : "\n  ") << "{\"a\": " << pairing.mA << ", \"b\": " << pairing.mB
            << ", \"done\": " << (pairing.mDone ? "true" : "false") << ", \"a_wins\": " << pairing.mAWins
            << ", \"b_wins\": " << pairing.mBWins << ", \"ties\": " << pairing.mTies
            << ", \"rounds\": " << pairing.mRounds;
    // Without mExplain the two members are absent, not written as zeros.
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
  // Eight values, the same on every row, in the order of the header's last eight columns from seed
  // to partial. A change to one needs the other changed too.
  const std::string settings = std::to_string(s.mSeed) + "," + std::to_string(s.mCoreSize) + "," +
                               std::to_string(s.mCycles) + "," + std::to_string(s.mProcesses) + "," +
                               std::to_string(s.mMaxLength) + "," + std::to_string(s.mMinDistance) + "," +
                               std::to_string(s.mPSpaceSize) + "," + (ParaResult.Partial() ? "true" : "false");
  const auto standings = Standings(ParaResult);
  std::size_t rows = 0;
  for (std::size_t r = 0; r < standings.size(); ++r) {
    const TBatchEntry& entry = Entry(ParaResult, standings[r].mEntry);
    for (const TStandingRow& row : standings[r].mRows) {
      const TBatchEntry& opponent = Entry(ParaResult, row.mOpponent);
      // Addition binds tighter than <<, so r + 1 is written as the rank. Names and files go
      // through CsvText, which turns a line break into \xNN, so a row stays on one line.
      ParaOut << r + 1 << "," << CsvText(entry.mName) << "," << CsvText(entry.mFile) << ","
              << CsvText(opponent.mName) << "," << CsvText(opponent.mFile) << "," << row.mWins << ","
              << row.mLosses << "," << row.mTies << "," << row.mRounds << "," << Score(row.mScore) << ","
              << Score(standings[r].mAverage) << "," << settings << "\n";
      ++rows;
    }
  }
  // The last line says the file is whole: a file cut at a line boundary lacks it.
  std::size_t done = 0;
  for (const TBatchPairing& p : ParaResult.mPairings) done += p.mDone ? 1 : 0;
  ParaOut << CsvEndLine(rows, done, ParaResult.mPairings.size()) << "\n";
}

// Gives the closing line without its line end. 2 rows with 1 of 3 pairings done give "# end: 2
// rows, 1 of 3 pairings, partial". CsvIsWhole looks for the "# end: " head and the " rows" after
// the number, so the two must change together.
std::string CsvEndLine(std::size_t ParaRows, std::size_t ParaDone, std::size_t ParaPairings) {
  return "# end: " + std::to_string(ParaRows) + " rows, " + std::to_string(ParaDone) + " of " +
         std::to_string(ParaPairings) + " pairings" + (ParaDone < ParaPairings ? ", partial" : "");
}

// Walks the text line by line, keeping the count and the last line, then compares that line's
// number with the count. A header, two rows and a closing line make four lines, and 4 - 2 = 2 must
// be the number given. A partial batch can still be whole, since only rows are compared. Empty
// text gives false.
bool CsvIsWhole(const std::string& ParaText) {
  // The rows between the header and the closing line must be as many as it says.
  std::size_t lines = 0;
  std::size_t start = 0;
  std::string last;
  while (start < ParaText.size()) {
    std::size_t end = start;
    bool quoted = false;
    // A line end inside quotes belongs to a field and does not end the row. A doubled quote within
    // a field flips the flag twice and so leaves it as it was.
    while (end < ParaText.size() && (quoted || ParaText[end] != '\n')) {
      if (ParaText[end] == '"') quoted = !quoted;
      ++end;
    }
    if (end >= ParaText.size()) return false;  // the last line has no line end
    last = ParaText.substr(start, end - start);
    ++lines;
    start = end + 1;
  }
  const std::string head = "# end: ";
  // At least a header and a closing line are needed; this also keeps lines - 2 below from wrapping
  // around.
  if (lines < 2 || last.rfind(head, 0) != 0) return false;
  std::size_t rows = 0;
  // from_chars stops at the first character that is no digit, and reports an error when there is
  // no digit or the number is too large for size_t. ptr points into last, whose ending null bounds
  // the string_view.
  const auto [ptr, ec] = std::from_chars(last.data() + head.size(), last.data() + last.size(), rows);
  return ec == std::errc() && std::string_view(ptr).rfind(" rows", 0) == 0 && rows == lines - 2;
}

}  // namespace halvorn::cli
