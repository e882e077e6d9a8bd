/*
 * Writes one watched round as JSON lines. WriteTrace passes a TTraceWriter to RunWatchedBattle as
 * its observer, which hears of the loaded core and then of the steps, and sends its lines through
 * Write. Write's failure flag ties them together: once set it stays set, Step returns it as false,
 * and WriteTrace reports it. ParseCycleRange fills the cycles that Step filters by.
 */
#include "cli/trace.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace halvorn::cli {

namespace {

nlohmann::json InstructionJson(const Tinstruction& ParaInstruction) {
  return {{"text", FormatInstruction(ParaInstruction)},
          {"word", ParaInstruction.mCompressed},
          {"a", ParaInstruction.mValueA},
          {"b", ParaInstruction.mValueB}};
}

}  // namespace

TTraceWriter::TTraceWriter(const TTraceRange& ParaRange, std::ostream& ParaOut) : mRange(ParaRange), mOut(ParaOut) {}

bool TTraceWriter::WatchesRound(int ParaRound) { return ParaRound == mRange.mRound; }

void TTraceWriter::RoundStarting(int ParaRound, const Tinstruction* ParaCore, int ParaCoreSize) {
  nlohmann::json cells = nlohmann::json::array();
  for (int c = 0; c < ParaCoreSize; ++c)
    if (!(ParaCore[c] == EmptyCell)) cells.push_back({{"cell", c}, {"instruction", InstructionJson(ParaCore[c])}});
  // The result is dropped because this method returns nothing; a failure stays in mFailed and
  // makes the next step in range return false.
  Write({{"round", ParaRound}, {"core_size", ParaCoreSize}, {"cells", std::move(cells)}});
}

bool TTraceWriter::Step(const TStepRecord& R) {
  // Steps outside the range answer true, so the battle plays on and the final core is that of the
  // round's end.
  if (R.mCycle < mRange.mFirstCycle || R.mCycle > mRange.mLastCycle) return true;
  nlohmann::json writes = nlohmann::json::array();
  for (int w = 0; w < R.mWriteCount; ++w)
    writes.push_back({{"cell", R.mWrites[w].mCell},
                      {"old", InstructionJson(R.mWrites[w].mOld)},
                      {"new", InstructionJson(R.mWrites[w].mNew)}});
  nlohmann::json line = {{"cycle", R.mCycle},
                         {"warrior", R.mWarrior},
                         {"processes", R.mProcessesAfter},
                         {"pc", R.mPC},
                         {"instruction", InstructionJson(R.mInstruction)},
                         {"a_pointer", R.mAPointer},
                         {"b_pointer", R.mBPointer},
                         {"writes", std::move(writes)}};
  if (R.mPSpaceIndex >= 0) line["pspace"] = {{"index", R.mPSpaceIndex}, {"old", R.mPSpaceOld}, {"new", R.mPSpaceNew}};
  return Write(line);
}

bool TTraceWriter::Write(const nlohmann::json& ParaLine) {
  if (mFailed) return false;
  mOut << ParaLine.dump() << '\n';
  if (!mOut) mFailed = true;
  return !mFailed;
}

bool WriteTrace(const TBattlePlan& ParaPlan, const std::vector<TBattleWarrior>& ParaWarriors,
                const TTraceRange& ParaRange, std::ostream& ParaOut, TinstructionArray* ParaFinalCore) {
  TTraceWriter writer(ParaRange, ParaOut);
  TinstructionArray core = RunWatchedBattle(ParaPlan, ParaWarriors, ParaRange.mRound, writer);
  if (ParaFinalCore != nullptr) *ParaFinalCore = std::move(core);
  // Buffered output may fail only when it is flushed, after the last Write has looked at the
  // stream, so the stream itself is tested once more below.
  ParaOut.flush();
  return !writer.Failed() && static_cast<bool>(ParaOut);
}

bool ParseCycleRange(const std::string& ParaText, TTraceRange& ParaRange) {
  const auto dots = ParaText.find("..");
  if (dots == std::string::npos) return false;
  int first = 0;
  int last = 0;
  const char* begin = ParaText.data();
  const char* middle = begin + dots;
  const char* end = begin + ParaText.size();
  // Each number must use up its part of the text: "10..20" gives 10 and 20, while "1x..5", "1...5"
  // and "..5" fail, as does a number too large for int. ParaRange is written only after all
  // checks.
  const auto a = std::from_chars(begin, middle, first);
  const auto b = std::from_chars(middle + 2, end, last);
  if (a.ec != std::errc{} || a.ptr != middle || b.ec != std::errc{} || b.ptr != end || first < 1 || last < first)
    return false;
  ParaRange.mFirstCycle = first;
  ParaRange.mLastCycle = last;
  return true;
}

}  // namespace halvorn::cli
