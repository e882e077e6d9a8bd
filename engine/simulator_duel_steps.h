// The steps of the simulator thread's duel loop (duel_loop.h), for the two files that
// run it: unwatched, and watched for breakpoints. Include it in place of duel_loop.h.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/simulator.h"

// These bodies are larger than the headless loop's (each also marks the record and
// adds to the sound batch), so the sanitizer builds keep fewer.
#define HALVORN_DUEL_SANITIZER_FORMS(FORM, SIDE) \
  FORM(SIDE, op_mov, mod_i)                      \
  FORM(SIDE, op_spl, mod_b)

#include "engine/duel_loop.h"

namespace halvorn {
namespace simulator_duel_detail {

using executor_detail::TOperationContext;

// The frame of the loop's bodies, held by the loop in registers: the marks' array,
// the first warrior's owner, the sound batch's next slot and the last step's report.
// A call gets a frame of its own, with its warrior's owner.
struct TSimulatorDuelSteps {
  // The bodies mark the record and fill the sound batch: they read the next step late.
  [[maybe_unused]] static constexpr bool ReadsNextEarly = false;
  TCellMark* mCellMarks;
  Tinstruction* mSoundNext;
  const executor_detail::TFullSpeedSteps<TSimulatorFullSpeedFrame>* mTable;
  // The second warrior's owner is the first's with the lowest bit flipped (a duel's
  // warriors are its battle's two). One register for both: the loop is short of
  // registers, and one for each measured slower.
  unsigned mFirstOwner;
  std::int16_t mInstructionPointer;
  std::int16_t mPointerA;
  std::int16_t mPointerB;

  TSimulatorDuelSteps(const TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2])
      : mCellMarks(Frame.mCellMarks),
        mSoundNext(Frame.mSoundNext),
        mTable(&SimulatorFullSpeedSteps()),
        mFirstOwner(Owners[0]),
        mInstructionPointer(Frame.mInstructionPointer),
        mPointerA(Frame.mPointerA),
        mPointerB(Frame.mPointerB) {
    assert(Owners[1] == (Owners[0] ^ 1u));
  }

  template <unsigned Side>
  unsigned Owner() const {
    return mFirstOwner ^ Side;
  }
  void FullSpeedFetched(const Tinstruction& ParaInstruction) { *mSoundNext++ = ParaInstruction; }
  void StepCompleted(std::int16_t ParaPC, const Tinstruction&, std::int16_t ParaPointerA, std::int16_t ParaPointerB) {
    mInstructionPointer = ParaPC;
    mPointerA = ParaPointerA;
    mPointerB = ParaPointerB;
  }

  template <unsigned Side, unsigned Code, unsigned Modifier, unsigned ModeA, unsigned ModeB>
  [[gnu::always_inline]] std::int32_t Body(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                           const TOperationContext& C) {
    const TSimulatorFullSpeedFrame::TMarks marks{mCellMarks, Owner<Side>()};
    return executor_detail::FullSpeedWordFollowOns<Code, Modifier, ModeA, ModeB>(*this, marks, Core, CoreSize, PC,
                                                                                  C);
  }
  template <unsigned Side>
  [[gnu::always_inline]] std::int32_t Call(Tinstruction* Core, TWideAddress CoreSize, TWideAddress PC,
                                           const TOperationContext& C) {
    TSimulatorFullSpeedFrame frame;
    frame.mCellMarks = mCellMarks;
    frame.mSoundNext = mSoundNext;
    frame.mOwner = static_cast<std::uint8_t>(Owner<Side>());
    const std::int32_t followOns = (*mTable)[Core[PC].mCompressed](frame, Core, CoreSize, PC, C);
    mSoundNext = frame.mSoundNext;
    StepCompleted(frame.mInstructionPointer, EmptyCell, frame.mPointerA, frame.mPointerB);
    return followOns;
  }

  // Frame as the run's last step left it, with its warrior as the current.
  void GiveBack(TSimulatorFullSpeedFrame& Frame, const std::uint8_t (&Owners)[2], const TDuelCyclesEnd& End) const {
    Frame.mSoundNext = mSoundNext;
    Frame.StepCompleted(mInstructionPointer, EmptyCell, mPointerA, mPointerB);
    // Warrior 1 did not step in the cycle in which warrior 0 emptied its ring or hit
    // a breakpoint.
    Frame.mOwner = Owners[End.mEmptied == 0 || End.mHeld == 0 ? 0 : 1];
    Frame.mStage = sts_done;
  }
};

}  // namespace simulator_duel_detail
}  // namespace halvorn
