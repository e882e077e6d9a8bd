// Who killed whom: which warrior last wrote each core cell in the round, and, when a
// warrior's last process dies, where and on what. Kept only by the runs that ask for
// it: a frame of its own for the executor's full-speed steps and duel loop, and hooks
// that the battle loop runs at full speed; every other frame and loop is untouched.
// The record comes in two kinds, one frame over either: the full one (every death's
// writer whole: warrior, cycle, address, instruction) and a lean one (a byte a cell:
// the writer's warrior) for the runs that only count the losses by cause.
//
// A cell counts as written by a step that the core picture marks as writing it: the
// target of MOV, ADD, SUB, MUL, DIV, MOD, DJN and LDP, and the cell an operand's
// increment or decrement changes. Like the picture, a DIV or MOD whose every divisor
// is 0 counts as writing its target.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/battle_loop.h"
#include "engine/duel_cycles.h"
#include "engine/executor.h"
#include "engine/instruction.h"
#include "engine/process_queue.h"

namespace halvorn {

// How a cell came to hold what it holds in this round.
enum TCellOrigin : std::uint8_t {
  co_empty,    // the core's empty cell: nobody loaded or wrote it
  co_loaded,   // a warrior's code as loaded, not written since
  co_written,  // written by a step
};

// The last writer of a cell.
struct TCellWriter {
  std::uint32_t mCycle = 0;            // the cycle of the write (from 1); 0 unless written
  std::int16_t mAddress = -1;          // the writing step's program counter (loaded: the cell)
  std::uint8_t mWarrior = 0;           // the writer's (or loader's) index in the battle
  TCellOrigin mOrigin = co_empty;
  Tinstruction mInstruction = EmptyCell;  // the instruction the writer executed
};
// The write marks store the first four members as one little-endian word.
static_assert(std::endian::native == std::endian::little && offsetof(TCellWriter, mAddress) == 4 &&
              offsetof(TCellWriter, mWarrior) == 6 && offsetof(TCellWriter, mOrigin) == 7 &&
              offsetof(TCellWriter, mInstruction) == 8);

enum TDeathCause : std::uint8_t {
  dc_executed,         // the process executed a cell that ends it (DAT)
  dc_division_by_zero  // DIV or MOD with a divisor 0
};

// A warrior whose last process died.
struct TDeathReport {
  int mWarrior = 0;       // index in the battle
  std::uint32_t mCycle = 0;
  std::int16_t mCell = 0;  // where the last process died
  Tinstruction mInstruction = EmptyCell;  // what it executed there, as fetched
  TDeathCause mCause = dc_executed;
  TCellWriter mWriter;     // the cell's last writer before that step
};

// "DAT.F #0, #3825": the instruction as the core holds it, values as stored.
std::string FormatInstruction(const Tinstruction& ParaInstruction);

// The lean record of a cell, one byte, for the runs that only count how rounds were
// lost: how the cell came to hold what it holds and, when a step wrote it, which
// warrior wrote it last; no cycle, address, instruction or loader. It fits battles of
// at most LastWriterWarriors warriors. Its deaths carry the writer's origin and (when
// written) warrior, and the instruction as the core holds it after the step: the
// step that ends a process may change its cell's numbers, never its opcode.
struct TCellLastWriter {
  static constexpr std::uint8_t Empty = 0;
  static constexpr std::uint8_t Loaded = 1;
  static constexpr std::uint8_t FirstWritten = 2;  // FirstWritten + W: written last by warrior W
  std::uint8_t mCode = Empty;
};
inline constexpr int LastWriterWarriors = 256 - TCellLastWriter::FirstWritten;

// A cell's writer before the step that wrote the very cell it executed (a DAT that
// increments itself, say): the death that step may be is reported with those. The
// lean record keeps no fetched instruction.
template <class TCell>
struct TCellWriterStashOf {
  std::int16_t mCell = -1;
  std::uint32_t mCycle = 0;
  std::uint8_t mOwner = 0;
  TCell mWriter;
  Tinstruction mFetched = EmptyCell;
};
using TCellWriterStash = TCellWriterStashOf<TCellWriter>;

// The frame of the full-speed steps that keep the writers, TCell a cell's record
// (TCellWriter or TCellLastWriter): each write mark enters the step's warrior and,
// in the full record, its cycle, program counter and fetched instruction (the executed
// mark comes first in a step and gives the last two). The marks live in the step, so
// that the compiler keeps them in registers.
template <class TCell>
struct TCellWriterFrameOf {
  static constexpr bool Full = std::is_same_v<TCell, TCellWriter>;
  struct TMarks {
    TCell* mWriters;
    const Tinstruction* mCore;
    TCellWriterStashOf<TCell>* mStash;
    std::uint32_t mCycle;
    unsigned mOwner;
    mutable TWideAddress mPC = 0;
    mutable Tinstruction mFetched = EmptyCell;

    [[gnu::always_inline]] void Mark(TWideAddress ParaCell,
                                     TSimulatorCoreVisualizerCellOperationType ParaOperation) const {
      if (ParaOperation == scv_cot_executed) {
        mPC = ParaCell;
        if constexpr (Full) mFetched = mCore[ParaCell];
      } else if (ParaOperation == scv_cot_written || ParaOperation == scv_cot_decrement ||
                 ParaOperation == scv_cot_increment) {
        TCell& writer = mWriters[ParaCell];
        if constexpr (Full) {
          if (ParaCell == mPC) [[unlikely]]
            Stash(*mStash, static_cast<std::int16_t>(mPC), mCycle, static_cast<std::uint8_t>(mOwner), writer,
                  mFetched);
          // The head in one register and one store: a whole record built first lands on
          // the stack in pieces and is read back at once, which the processor cannot
          // forward and stalls on.
          const std::uint64_t head = mCycle | std::uint64_t{static_cast<std::uint16_t>(mPC)} << 32 |
                                     std::uint64_t{static_cast<std::uint8_t>(mOwner)} << 48 |
                                     std::uint64_t{co_written} << 56;
          std::memcpy(static_cast<void*>(&writer), &head, sizeof head);
          writer.mInstruction = mFetched;
        } else {
          // A few stores in place: a call would make every step keep its registers.
          if (ParaCell == mPC) [[unlikely]] {
            TCellWriterStashOf<TCell>& stash = *mStash;
            if (stash.mCell != static_cast<std::int16_t>(mPC) || stash.mCycle != mCycle || stash.mOwner != mOwner) {
              stash.mCell = static_cast<std::int16_t>(mPC);
              stash.mCycle = mCycle;
              stash.mOwner = static_cast<std::uint8_t>(mOwner);
              stash.mWriter = writer;
            }
          }
          writer.mCode = static_cast<std::uint8_t>(TCellLastWriter::FirstWritten + mOwner);
        }
      }
    }
    // Only the first write of the step to its own cell holds the writer before it. A
    // function of values, not of the marks, so that they need no address and stay in
    // registers.
    [[gnu::noinline, gnu::cold]] static void Stash(TCellWriterStashOf<TCell>& ParaStash, std::int16_t ParaPC,
                                                   std::uint32_t ParaCycle, std::uint8_t ParaOwner,
                                                   TCell ParaWriter, Tinstruction ParaFetched) {
      if (ParaStash.mCell == ParaPC && ParaStash.mCycle == ParaCycle && ParaStash.mOwner == ParaOwner) return;
      ParaStash = {ParaPC, ParaCycle, ParaOwner, ParaWriter, ParaFetched};
    }
  };
  // A step through the table of modes makes the operation's marks afresh, after the
  // operands: they take the step's program counter and fetched instruction from the
  // cell the executor hands over at the fetch (core[PC] itself), or the operation's
  // writes would name cell 0 and the empty cell as their writer.
  TMarks FullSpeedMarks() const { return {mWriters, mCore, mStash, mCycle, mOwner, mPC, mFetched}; }
  void FullSpeedFetched(const Tinstruction& ParaCell) {
    mPC = static_cast<TWideAddress>(&ParaCell - mCore);
    if constexpr (Full) mFetched = ParaCell;
  }
  void StepCompleted(std::int16_t, const Tinstruction&, std::int16_t, std::int16_t) {}

  TCell* mWriters = nullptr;
  const Tinstruction* mCore = nullptr;
  TCellWriterStashOf<TCell>* mStash = nullptr;
  std::uint32_t mCycle = 1;
  unsigned mOwner = 0;
  TWideAddress mPC = 0;
  Tinstruction mFetched = EmptyCell;
};
using TCellWriterFrame = TCellWriterFrameOf<TCellWriter>;
using TLastWriterFrame = TCellWriterFrameOf<TCellLastWriter>;

// The steps of that frame, filled once; and a duel's cycles First .. Last in the
// threaded loop with them (as RunDuelCycles runs them), ring cycle First being the
// round's cycle FirstRoundCycle and the first warrior's index FirstOwner (the other's
// FirstOwner ^ 1).
template <class TCell>
const executor_detail::TFullSpeedSteps<TCellWriterFrameOf<TCell>>& CellWriterSteps();
extern template const executor_detail::TFullSpeedSteps<TCellWriterFrame>& CellWriterSteps<TCellWriter>();
extern template const executor_detail::TFullSpeedSteps<TLastWriterFrame>& CellWriterSteps<TCellLastWriter>();
// The word steps of the forms before this one compile in one file, the others in a second.
inline constexpr std::size_t CellWriterWordStepsSplit = 5;
template <class TCell>
TDuelCyclesEnd RunCellWriterDuelCycles(TCell* Writers, TCellWriterStashOf<TCell>& Stash, unsigned FirstOwner,
                                       std::uint32_t FirstRoundCycle, TDuelRings& Rings,
                                       const executor_detail::TOperationContext (&Contexts)[2], bool OtherWords,
                                       std::uint32_t FirstCycle, std::uint32_t LastCycle);

// The writers and deaths of the running round, and the battle loop's full-speed
// hooks that keep them. A round holds at most one death per warrior.
template <class TCell>
class TCellWriterRecordOf {
 public:
  explicit TCellWriterRecordOf(int ParaCoreSize);

  const std::vector<TCell>& Writers() const { return mWriters; }
  const std::vector<TDeathReport>& Deaths() const { return mDeaths; }

  // Battle loop hooks.
  void RoundStarting();
  void MarkLoaded(int ParaCell, int ParaOwner);
  void CycleStarting(int ParaCycle) { mCycleSeen = ParaCycle; }
  void FullSpeedStarting() { mRunFirstCycle = static_cast<std::uint32_t>(mCycleSeen); mCycle = mCycleSeen - 1; }
  void FullSpeedCycleStarting() { ++mCycle; }
  void FullSpeedMover(int ParaIndex, bool) { mMover = static_cast<std::uint8_t>(ParaIndex); }
  void FullSpeedSync() {}
  void FullSpeedStep(const executor_detail::TOperationContext& ParaContext, TProcessQueueCursor& ParaQueue);
  TDuelCyclesEnd FullSpeedDuelCycles(const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                     const executor_detail::TOperationContext (&ParaContexts)[2], bool ParaOtherWords,
                                     std::uint32_t ParaFirstCycle, std::uint32_t ParaLastCycle);

 private:
  void RecordDeath(int ParaWarrior, std::uint32_t ParaCycle, std::int16_t ParaCell, const Tinstruction* ParaCore);

  std::vector<TCell> mWriters;
  std::vector<TDeathReport> mDeaths;
  TCellWriterStashOf<TCell> mStash;
  int mCycleSeen = 1;
  int mCycle = 0;
  std::uint32_t mRunFirstCycle = 1;
  std::uint8_t mMover = 0;
};
// The full record, for the deaths reported one by one.
using TCellWriterRecord = TCellWriterRecordOf<TCellWriter>;
// The lean one, for battles of at most LastWriterWarriors warriors whose deaths are only counted by cause.
using TLastWriterRecord = TCellWriterRecordOf<TCellLastWriter>;
extern template class TCellWriterRecordOf<TCellWriter>;
extern template class TCellWriterRecordOf<TCellLastWriter>;

// Battle hooks Base, run at full speed through a writers' record (mWriterRecord,
// TCellWriterRecord or TLastWriterRecord), which the caller reads in RoundEnded or
// after the battle. Base's own cycles hooks, if any, are replaced.
template <class TBase, class TRecord = TCellWriterRecord>
struct TCellWriterHooks : TBase {
  static constexpr bool BareCycles = false;

  template <class... TArgs>
  explicit TCellWriterHooks(TRecord& ParaRecord, TArgs&&... ParaArgs)
      : TBase(static_cast<TArgs&&>(ParaArgs)...), mWriterRecord(ParaRecord) {}

  bool FullSpeed() const { return true; }
  bool LockWanted() const { return false; }
  void RoundStarting(int ParaRound) {
    if constexpr (requires { TBase::RoundStarting(ParaRound); }) TBase::RoundStarting(ParaRound);
    mWriterRecord.RoundStarting();
  }
  void MarkLoaded(int ParaCell, int ParaOwner) { mWriterRecord.MarkLoaded(ParaCell, ParaOwner); }
  void CycleStarting(int ParaCycle) { mWriterRecord.CycleStarting(ParaCycle); }
  void FullSpeedStarting() { mWriterRecord.FullSpeedStarting(); }
  void FullSpeedCycleStarting() { mWriterRecord.FullSpeedCycleStarting(); }
  void FullSpeedMover(int ParaIndex, bool ParaSteps) { mWriterRecord.FullSpeedMover(ParaIndex, ParaSteps); }
  void FullSpeedSync() {}
  void FullSpeedStep(const executor_detail::TOperationContext& ParaContext, TProcessQueueCursor& ParaQueue) {
    mWriterRecord.FullSpeedStep(ParaContext, ParaQueue);
  }
  TDuelCyclesEnd FullSpeedDuelCycles(const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                     const executor_detail::TOperationContext (&ParaContexts)[2], bool ParaOtherWords,
                                     std::uint32_t ParaFirstCycle, std::uint32_t ParaLastCycle) {
    return mWriterRecord.FullSpeedDuelCycles(ParaOwners, ParaRings, ParaContexts, ParaOtherWords, ParaFirstCycle,
                                             ParaLastCycle);
  }

  TRecord& mWriterRecord;
};

}  // namespace halvorn
