/*
 * Copies a round's arena and mark record into saved states, puts them back, and keeps those states
 * sorted by moment within a memory budget. Saving runs in a fixed order: Due tells whether a cycle
 * needs a state, Add makes its place, the caller fills it, and Saved recounts the bytes and thins
 * if need be. Each state also carries a bit set of the cells written up to the next state, so that
 * a search for a write can skip whole stretches.
 */
#include "engine/round_history.h"

#include <algorithm>

namespace halvorn {

namespace {

template <class T>
std::size_t VectorBytes(const std::vector<T>& ParaVector) {
  // Capacity, not size: a reused vector still holds its larger allocation, and the budget is about
  // memory held.
  return ParaVector.capacity() * sizeof(T);
}

}  // namespace

std::size_t TRoundState::Bytes() const {
  return sizeof(TRoundState) + VectorBytes(mCore) + VectorBytes(mQueueCounts) + VectorBytes(mQueues) +
         VectorBytes(mPSpace) + VectorBytes(mCellMarks) + VectorBytes(mInstructionPointers) + VectorBytes(mCounters) +
         VectorBytes(mWritten);
}

// The counters are left alone here and in Restore; they go through SetCounters and Counters. A
// reused state therefore keeps its old counters until they are set again.
void TRoundState::Save(const TBattleArena& ParaArena, const TCoreMarkArrays& ParaRecord) {
  mCore.assign(ParaArena.mCore.begin(), ParaArena.mCore.end());
  const int n = ParaArena.mWarriorCount;
  mQueueCounts.resize(static_cast<std::size_t>(n));
  mQueues.clear();
  mPSpace.clear();
  for (int w = 0; w < n; ++w) {
    const TSimulatorWarrior& warrior = *ParaArena.mWarrior[static_cast<std::size_t>(w)];
    const TSimulatorProcessQueue& queue = warrior.ProcessQueue();
    mQueueCounts[static_cast<std::size_t>(w)] = queue.Processes();
    // Read from the head on, so the order survives although the ring may start at another slot
    // once restored.
    for (int p = 0; p < queue.Processes(); ++p) mQueues.push_back(queue.At(p));
    mPSpace.insert(mPSpace.end(), warrior.PSpace().begin(), warrior.PSpace().end());
  }
  if (ParaRecord.mCellMarks != nullptr)
    mCellMarks.assign(ParaRecord.mCellMarks, ParaRecord.mCellMarks + ParaRecord.mCellCount);
  else
    mCellMarks.clear();
  if (ParaRecord.mWarriorInstructionPointer != nullptr)
    mInstructionPointers.assign(ParaRecord.mWarriorInstructionPointer,
                                ParaRecord.mWarriorInstructionPointer + ParaRecord.mWarriorCount);
  else
    mInstructionPointers.clear();
}

// The arena must have the same core size, warriors and P-space sizes as at Save: the flat arrays
// are cut up again by the saved queue counts and by the warriors' present P-space sizes.
void TRoundState::Restore(TBattleArena& ParaArena, const TCoreMarkArrays& ParaRecord) const {
  std::copy(mCore.begin(), mCore.end(), ParaArena.mCore.begin());
  std::size_t queued = 0;
  std::size_t pspace = 0;
  for (std::size_t w = 0; w < mQueueCounts.size(); ++w) {
    TSimulatorWarrior& warrior = *ParaArena.mWarrior[w];
    const int count = mQueueCounts[w];
    std::int16_t* slots = warrior.ProcessQueue().Refill(count);
    std::copy_n(mQueues.begin() + static_cast<std::ptrdiff_t>(queued), count, slots);
    queued += static_cast<std::size_t>(count);
    std::copy_n(mPSpace.begin() + static_cast<std::ptrdiff_t>(pspace), warrior.PSpace().size(),
                warrior.PSpace().begin());
    pspace += warrior.PSpace().size();
  }
  // Marks saved without a record, or for another cell count, are skipped and leave the record as
  // it is.
  if (ParaRecord.mCellMarks != nullptr && mCellMarks.size() == static_cast<std::size_t>(ParaRecord.mCellCount))
    std::copy(mCellMarks.begin(), mCellMarks.end(), ParaRecord.mCellMarks);
  if (ParaRecord.mWarriorInstructionPointer != nullptr &&
      mInstructionPointers.size() == static_cast<std::size_t>(ParaRecord.mWarriorCount))
    std::copy(mInstructionPointers.begin(), mInstructionPointers.end(), ParaRecord.mWarriorInstructionPointer);
}

void TRoundHistory::Clear() {
  for (std::unique_ptr<TRoundState>& state : mStates) mSpare.push_back(std::move(state));
  mStates.clear();
  mBytes = 0;
  mInterval = mFirstInterval;
}

bool TRoundHistory::Due(std::int32_t ParaCycle) const {
  // A round begun at full speed has its history from the first cycle that was not.
  if (mStates.empty()) return true;
  // With an interval of 64, cycles 1, 64 and 128 pass, while 100 does not.
  if (ParaCycle != 1 && ParaCycle % mInterval != 0) return false;
  const TRoundMoment moment = MakeRoundMoment(ParaCycle, 0);
  // Mostly the round goes on past the last state; after a step back it passes
  // saved ones again.
  if (mStates.empty() || mStates.back()->mMoment < moment) return true;
  const auto at = std::lower_bound(mStates.begin(), mStates.end(), moment,
                                   [](const std::unique_ptr<TRoundState>& s, TRoundMoment m) { return s->mMoment < m; });
  return at == mStates.end() || (*at)->mMoment != moment;
}

TRoundState& TRoundHistory::Add(std::int32_t ParaCycle) {
  std::unique_ptr<TRoundState> state;
  if (!mSpare.empty()) {
    state = std::move(mSpare.back());
    mSpare.pop_back();
  } else {
    state = std::make_unique<TRoundState>();
  }
  // A reused state still has the written cells of its former stretch. Until StretchWritten reports
  // on the new one it counts as unknown, so LastStretchWriting will not pass over it.
  state->mMoment = MakeRoundMoment(ParaCycle, 0);
  state->mWritten.clear();
  state->mWrittenKnown = false;
  const auto at = std::lower_bound(mStates.begin(), mStates.end(), state->mMoment,
                                   [](const std::unique_ptr<TRoundState>& s, TRoundMoment m) { return s->mMoment < m; });
  return **mStates.insert(at, std::move(state));
}

// Recounts from scratch, since filling a state changes its size. Thinning may free the very state
// just added, so the reference from Add must not be used afterwards. The last remaining state
// stays even when it alone exceeds the budget.
void TRoundHistory::Saved() {
  std::size_t bytes = 0;
  for (const std::unique_ptr<TRoundState>& state : mStates) bytes += state->Bytes();
  mBytes = bytes;
  while (mBytes > mBudget && mStates.size() > 1) Thin();
}

// Going from 64 to 128, states at cycles 1, 64, 128 and 192 become 1 and 128: 64 joins 1, and 192
// joins 128. The earliest state is kept whatever its cycle, so a dropped one has a predecessor to
// join.
void TRoundHistory::Thin() {
  mInterval *= 2;
  std::vector<std::unique_ptr<TRoundState>> kept;
  for (std::unique_ptr<TRoundState>& state : mStates) {
    const std::int32_t cycle = RoundMomentCycle(state->mMoment);
    if (cycle == 1 || cycle % mInterval == 0 || kept.empty()) {
      kept.push_back(std::move(state));
      continue;
    }
    // Its stretch joins the one before.
    TRoundState& before = *kept.back();
    // One unknown part makes the joined stretch unknown.
    before.mWrittenKnown = before.mWrittenKnown && state->mWrittenKnown;
    if (before.mWritten.size() < state->mWritten.size()) before.mWritten.resize(state->mWritten.size(), 0);
    for (std::size_t i = 0; i < state->mWritten.size(); ++i) before.mWritten[i] |= state->mWritten[i];
    mBytes -= state->Bytes();
  }
  // The spare states would keep the memory the budget frees.
  mStates = std::move(kept);
  mSpare.clear();
}

const TRoundState* TRoundHistory::AtOrBefore(TRoundMoment ParaMoment, bool ParaStrictly) const {
  // The search finds the first state past the moment, and the one before it is the answer. With
  // states at cycles 1 and 64, asking for the gate of 64 gives 64, or 1 when strict.
  const auto after = std::upper_bound(
      mStates.begin(), mStates.end(), ParaMoment, [ParaStrictly](TRoundMoment m, const std::unique_ptr<TRoundState>& s) {
        return ParaStrictly ? m <= s->mMoment : m < s->mMoment;
      });
  if (after == mStates.begin()) return nullptr;
  return std::prev(after)->get();
}

}  // namespace halvorn

namespace halvorn {

void TRoundHistory::StretchWritten(TRoundMoment ParaFrom, const std::vector<std::uint64_t>& ParaWritten,
                                   bool ParaKnown) {
  const TRoundState* found = AtOrBefore(ParaFrom);
  if (found == nullptr) return;
  auto& state = const_cast<TRoundState&>(*found);
  if (state.mMoment == ParaFrom) {
    state.mWritten = ParaWritten;
    state.mWrittenKnown = ParaKnown;
    return;
  }
  // The state it began at was thinned away: its stretch is part of this one's.
  if (state.mWritten.size() < ParaWritten.size()) state.mWritten.resize(ParaWritten.size(), 0);
  // Bits are only added, because the stretch reported covers just a part of this state's.
  for (std::size_t i = 0; i < ParaWritten.size(); ++i) state.mWritten[i] |= ParaWritten[i];
  state.mWrittenKnown = state.mWrittenKnown && ParaKnown;
}

const TRoundState* TRoundHistory::LastStretchWriting(int ParaCell, TRoundMoment ParaBefore,
                                                     TRoundMoment& ParaEnd) const {
  // Cell 130 is bit 2 of word 2. A word past the end of a state's bit set counts as not written.
  const auto word = static_cast<std::size_t>(ParaCell) / 64;
  const std::uint64_t bit = std::uint64_t{1} << (static_cast<unsigned>(ParaCell) % 64);
  auto at = std::lower_bound(mStates.begin(), mStates.end(), ParaBefore,
                             [](const std::unique_ptr<TRoundState>& s, TRoundMoment m) { return s->mMoment < m; });
  while (at != mStates.begin()) {
    const auto next = at;
    --at;
    const TRoundState& state = **at;
    if (!state.mWrittenKnown || (word < state.mWritten.size() && (state.mWritten[word] & bit) != 0)) {
      // The end is the next state's moment, which can lie after ParaBefore: with states at cycles
      // 64 and 128 and a search from within cycle 100, it is the gate of 128.
      ParaEnd = next == mStates.end() ? ParaBefore : (*next)->mMoment;
      return &state;
    }
  }
  return nullptr;
}

}  // namespace halvorn
