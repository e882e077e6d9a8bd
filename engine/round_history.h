// The history of the round in progress, for going back to any earlier moment of it:
// the round's whole state saved at the start of every few cycles, from which the
// battle loop re-executes deterministically to the exact gate asked for.
//
// A moment is a gate of the battle loop or of the step (a cycle's gate, a pass's, a
// warrior's turn, an action of a step): the cycle it lies in and its number within
// the cycle, the cycle's own gate being 0. The same battle passes the same gates in
// the same order whatever paces it, so a moment names one state of the round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/battle_loop.h"
#include "engine/core_mark_record.h"
#include "engine/instruction.h"

namespace halvorn {

using TRoundMoment = std::int64_t;
constexpr TRoundMoment NoRoundMoment = -1;
constexpr TRoundMoment MakeRoundMoment(std::int32_t ParaCycle, std::int32_t ParaGate) {
  return static_cast<TRoundMoment>(ParaCycle) * (TRoundMoment{1} << 32) + ParaGate;
}
constexpr std::int32_t RoundMomentCycle(TRoundMoment ParaMoment) {
  return static_cast<std::int32_t>(ParaMoment >> 32);
}
constexpr std::int32_t RoundMomentGate(TRoundMoment ParaMoment) {
  return static_cast<std::int32_t>(ParaMoment & 0xFFFFFFFF);
}
// The first moment of a round: the gate of its first cycle, the warriors just placed.
constexpr TRoundMoment RoundStartMoment = MakeRoundMoment(1, 0);

// The kinds of gate, by the level they pace.
enum TRoundGateKind : std::uint8_t { rgk_cycle, rgk_process, rgk_warrior, rgk_action };

// Everything of a round that its steps change, at a cycle's gate: the core, every
// warrior's queue and P-space, the picture record (marks and instruction pointers),
// and the runner's own counters as bytes.
struct TRoundState {
  TRoundMoment mMoment = NoRoundMoment;
  TinstructionArray mCore;
  std::vector<std::int32_t> mQueueCounts;  // by warrior
  std::vector<std::int16_t> mQueues;       // every warrior's processes, head first
  std::vector<std::int16_t> mPSpace;       // every warrior's P-space, one after the other
  std::vector<TCellMark> mCellMarks;       // empty without a record
  std::vector<std::int16_t> mInstructionPointers;
  std::vector<std::byte> mCounters;
  // The cells written (as the picture marks writes) from this state to the next one,
  // a bit each, when the whole stretch was run step by step; a search for a cell's
  // last write passes over the stretches known not to write it.
  std::vector<std::uint64_t> mWritten;
  bool mWrittenKnown = false;

  std::size_t Bytes() const;
  // The state of the arena's current warriors and the record (its arrays may be null).
  void Save(const TBattleArena& ParaArena, const TCoreMarkArrays& ParaRecord);
  // Back into the arena and the record the state was saved from.
  void Restore(TBattleArena& ParaArena, const TCoreMarkArrays& ParaRecord) const;

  template <class TCounters>
  void SetCounters(const TCounters& ParaCounters) {
    static_assert(std::is_trivially_copyable_v<TCounters>);
    mCounters.resize(sizeof(TCounters));
    std::memcpy(mCounters.data(), &ParaCounters, sizeof(TCounters));
  }
  template <class TCounters>
  TCounters Counters() const {
    static_assert(std::is_trivially_copyable_v<TCounters>);
    TCounters counters{};
    if (mCounters.size() == sizeof(TCounters)) std::memcpy(&counters, mCounters.data(), sizeof(TCounters));
    return counters;
  }
};

// The saved states of one round, in order of their moments, each at a cycle's gate:
// the round's start always, then every Interval cycles. Past the memory budget the
// interval doubles and the states off the new spacing go, so that a long round keeps
// a sparser history rather than more of it.
class TRoundHistory {
 public:
  // What the states of an 80,000-cycle round on a core of 8,000 may take together.
  static constexpr std::size_t DefaultBudget = std::size_t{48} << 20;
  static constexpr std::int32_t DefaultInterval = 64;

  explicit TRoundHistory(std::size_t ParaBudget = DefaultBudget, std::int32_t ParaInterval = DefaultInterval)
      : mBudget(ParaBudget), mFirstInterval(ParaInterval < 1 ? 1 : ParaInterval), mInterval(mFirstInterval) {}

  // A new round: no states, the first spacing.
  void Clear();
  // Whether a state is to be saved at the gate of this cycle (none saved there yet).
  bool Due(std::int32_t ParaCycle) const;
  // A state to fill for the gate of this cycle, kept in order; then Saved.
  TRoundState& Add(std::int32_t ParaCycle);
  // Once the added state is filled: thins the history while it is over the budget.
  void Saved();
  // The latest state at or before the moment (before it, when Strictly); null if none.
  const TRoundState* AtOrBefore(TRoundMoment ParaMoment, bool ParaStrictly = false) const;
  // The cells written in the stretch from the state at From to the next state, run
  // step by step if Known; a stretch thinned into the one before is added to it.
  void StretchWritten(TRoundMoment ParaFrom, const std::vector<std::uint64_t>& ParaWritten, bool ParaKnown);
  // The latest state before the moment whose stretch may have written the cell (not
  // known not to); End is where the stretch ends. Null if none.
  const TRoundState* LastStretchWriting(int ParaCell, TRoundMoment ParaBefore, TRoundMoment& ParaEnd) const;

  int Count() const { return static_cast<int>(mStates.size()); }
  const TRoundState& State(int ParaIndex) const { return *mStates[static_cast<std::size_t>(ParaIndex)]; }
  std::size_t Bytes() const { return mBytes; }
  std::size_t Budget() const { return mBudget; }
  std::int32_t Interval() const { return mInterval; }

 private:
  void Thin();

  std::size_t mBudget;
  std::int32_t mFirstInterval;
  std::int32_t mInterval;
  std::size_t mBytes = 0;
  std::vector<std::unique_ptr<TRoundState>> mStates;
  // States dropped by thinning or clearing, kept to be filled again without allocating.
  std::vector<std::unique_ptr<TRoundState>> mSpare;
};

}  // namespace halvorn
