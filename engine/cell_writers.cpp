/*
 * Renders an instruction as text and keeps, for the running round, who last wrote each core cell
 * and how warriors lost their last process. Battle hooks clear the record, mark the loaded cells,
 * then run single steps or whole stretches of a duel through a frame whose write marks update the
 * writer table in place. When a warrior runs out of processes, the hook that ran the step builds a
 * death report from the table, the core and a stash of the writer that a step displaced from its
 * own cell. The reset has to come before the loading marks, and the cycle counters have to be set
 * before steps run.
 */
#include "engine/cell_writers.h"

#include <algorithm>

namespace halvorn {

std::string FormatInstruction(const Tinstruction& ParaInstruction) {
  const unsigned code = ParaInstruction.InstructionCode();
  const unsigned modifier = ParaInstruction.Modifier();
  std::string text = code < InstructionCodeCountDefined ? InstructionCodeName[code] : "???";
  if (modifier < ModifierCountDefined) {
    std::string name = ModifierName[modifier];
    // The table's names may hold blanks, which would otherwise split the opcode from its modifier.
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    text += name;
  } else {
    text += ".?";
  }
  text += ' ';
  // The mask keeps the index within 0 to 7.
  text += AddressingModeName[ParaInstruction.AddressingModeA() & 7u];
  text += std::to_string(ParaInstruction.mValueA);
  text += ", ";
  text += AddressingModeName[ParaInstruction.AddressingModeB() & 7u];
  text += std::to_string(ParaInstruction.mValueB);
  return text;
}

namespace executor_detail {
// These declarations keep the word steps from being instantiated here. The split at 5 gives one
// instantiation forms 0 to 4 and the other form 5 onwards, so the two ranges meet without overlap.
extern template void FillFullSpeedWordSteps<TCellWriterFrame, 0, CellWriterWordStepsSplit>(
    TFullSpeedSteps<TCellWriterFrame>&);
extern template void FillFullSpeedWordSteps<TCellWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TCellWriterFrame>&);
extern template void FillFullSpeedWordSteps<TLastWriterFrame, 0, CellWriterWordStepsSplit>(
    TFullSpeedSteps<TLastWriterFrame>&);
extern template void FillFullSpeedWordSteps<TLastWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TLastWriterFrame>&);
}  // namespace executor_detail

extern template TDuelCyclesEnd RunCellWriterDuelCycles<TCellWriter>(TCellWriter*, TCellWriterStashOf<TCellWriter>&,
                                                                    unsigned, std::uint32_t, TDuelRings&,
                                                                    const executor_detail::TOperationContext (&)[2],
                                                                    bool, std::uint32_t, std::uint32_t);
extern template TDuelCyclesEnd RunCellWriterDuelCycles<TCellLastWriter>(
    TCellLastWriter*, TCellWriterStashOf<TCellLastWriter>&, unsigned, std::uint32_t, TDuelRings&,
    const executor_detail::TOperationContext (&)[2], bool, std::uint32_t, std::uint32_t);

// Each record kind gets its own table. Initialization of a local static is thread-safe, so battles
// starting at once on several threads still share one filled table.
template <class TCell>
const executor_detail::TFullSpeedSteps<TCellWriterFrameOf<TCell>>& CellWriterSteps() {
  using namespace executor_detail;
  using TFrame = TCellWriterFrameOf<TCell>;
  // Filled once, at the first battle that keeps writers of this kind; never freed.
  static const auto* const steps = [] {
    auto* table = new TFullSpeedSteps<TFrame>;
    FillFullSpeedModeSteps(*table);
    FillFullSpeedWordSteps<TFrame, 0, CellWriterWordStepsSplit>(*table);
    FillFullSpeedWordSteps<TFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(*table);
    return table;
  }();
  return *steps;
}
template const executor_detail::TFullSpeedSteps<TCellWriterFrame>& CellWriterSteps<TCellWriter>();
template const executor_detail::TFullSpeedSteps<TLastWriterFrame>& CellWriterSteps<TCellLastWriter>();

// A negative core size gives an empty writer table. The steps table is requested here so that it
// is filled before the first step runs.
template <class TCell>
TCellWriterRecordOf<TCell>::TCellWriterRecordOf(int ParaCoreSize)
    : mWriters(static_cast<std::size_t>(std::max(ParaCoreSize, 0))) {
  CellWriterSteps<TCell>();
}

template <class TCell>
void TCellWriterRecordOf<TCell>::RoundStarting() {
  std::fill(mWriters.begin(), mWriters.end(), TCell{});
  mDeaths.clear();
  // Cell, cycle and warrior can repeat from one round to the next, so a leftover stash could pass
  // for one made by a step of the new round. The default cell of -1 matches no real cell.
  mStash = {};
  mCycleSeen = 1;
  mCycle = 0;
}

template <class TCell>
void TCellWriterRecordOf<TCell>::MarkLoaded(int ParaCell, int ParaOwner) {
  TCell& writer = mWriters[static_cast<std::size_t>(ParaCell)];
  if constexpr (TCellWriterFrameOf<TCell>::Full) {
    // Clearing first puts the cycle back to 0, which marks the cell as not written by a step.
    writer = {};
    writer.mAddress = static_cast<std::int16_t>(ParaCell);
    writer.mWarrior = static_cast<std::uint8_t>(ParaOwner);
    writer.mOrigin = co_loaded;
  } else {
    // The lean record drops the loader's index and keeps just the fact of loading.
    writer.mCode = TCellLastWriter::Loaded;
  }
}

// Called after the fatal step, when the table and the core may already show that step's own
// writes. All three of cell, cycle and warrior must match before the stash is believed, since it
// outlives the step that filled it.
template <class TCell>
void TCellWriterRecordOf<TCell>::RecordDeath(int ParaWarrior, std::uint32_t ParaCycle, std::int16_t ParaCell,
                                             const Tinstruction* ParaCore) {
  TDeathReport death;
  death.mWarrior = ParaWarrior;
  death.mCycle = ParaCycle;
  death.mCell = ParaCell;
  // The step wrote the cell it executed: its writer before the step is in the stash.
  const bool stashed = mStash.mCell == ParaCell && mStash.mCycle == ParaCycle && mStash.mOwner == ParaWarrior;
  if constexpr (TCellWriterFrameOf<TCell>::Full) {
    if (stashed) {
      death.mInstruction = mStash.mFetched;
      death.mWriter = mStash.mWriter;
    } else {
      // Without a stash the step left its own cell alone, so the core and the table still show
      // what it met there.
      death.mInstruction = ParaCore[ParaCell];
      death.mWriter = mWriters[static_cast<std::size_t>(ParaCell)];
    }
  } else {
    // The core is read after the step here, which is enough because the step may change the cell's
    // numbers but not its opcode, and the cause below depends on the opcode alone.
    death.mInstruction = ParaCore[ParaCell];
    const std::uint8_t code = (stashed ? mStash.mWriter : mWriters[static_cast<std::size_t>(ParaCell)]).mCode;
    // Codes from 2 up carry the warrior: code 5 gives 5 - 2 = 3. For loaded or empty cells the
    // report's warrior stays at its default 0 and names nobody.
    if (code >= TCellLastWriter::FirstWritten) {
      death.mWriter.mOrigin = co_written;
      death.mWriter.mWarrior = static_cast<std::uint8_t>(code - TCellLastWriter::FirstWritten);
    } else {
      death.mWriter.mOrigin = code == TCellLastWriter::Loaded ? co_loaded : co_empty;
    }
  }
  // Only DIV and MOD end a process besides the cells that are DAT (or act as it).
  const unsigned code = death.mInstruction.InstructionCode();
  death.mCause = code == op_div || code == op_mod ? dc_division_by_zero : dc_executed;
  mDeaths.push_back(death);
}

// Runs one step for the current mover in the current cycle, both set beforehand by the other
// hooks, and reports a death if the queue is empty afterwards.
template <class TCell>
void TCellWriterRecordOf<TCell>::FullSpeedStep(const executor_detail::TOperationContext& ParaContext,
                                               TProcessQueueCursor& ParaQueue) {
  // The process the step takes, read from a copy of the cursor.
  TProcessQueueCursor peek = ParaQueue;
  std::int16_t pc = 0;
  // A warrior with no process left executes nothing, so its death is not reported a second time.
  if (!peek.DeQueue(pc)) return;
  const auto cycle = static_cast<std::uint32_t>(mCycle);
  // The frame lives for one step, but it writes through pointers into the table and the stash,
  // which is how the death report can see what the step displaced.
  TCellWriterFrameOf<TCell> frame{mWriters.data(), ParaContext.mCore, &mStash, cycle, mMover};
  ExecuteFullSpeedStep(frame, CellWriterSteps<TCell>(), ParaContext, ParaQueue);
  if (ParaQueue.Processes() <= 0) RecordDeath(mMover, cycle, pc, ParaContext.mCore);
}

// Just the first owner is passed on, and the loop takes the other as that index ^ 1, so the two
// owners must be such a pair, for example 0 and 1.
template <class TCell>
TDuelCyclesEnd TCellWriterRecordOf<TCell>::FullSpeedDuelCycles(const std::uint8_t (&ParaOwners)[2],
                                                               TDuelRings& ParaRings,
                                                               const executor_detail::TOperationContext (&ParaContexts)[2],
                                                               bool ParaOtherWords, std::uint32_t ParaFirstCycle,
                                                               std::uint32_t ParaLastCycle) {
  // The rings count cycles from the run's first.
  const TDuelCyclesEnd end =
      RunCellWriterDuelCycles(mWriters.data(), mStash, ParaOwners[0], mRunFirstCycle + ParaFirstCycle - 1, ParaRings,
                              ParaContexts, ParaOtherWords, ParaFirstCycle, ParaLastCycle);
  // A negative value means that neither ring ran empty, so there is no death to report.
  if (end.mEmptied >= 0) {
    // The emptied ring's last taken slot still holds the process that ended.
    const int pc = end.mEmptied == 0 ? TDuelRings::TSide<0>(ParaRings, end.Taken(0)).Taken()
                                     : TDuelRings::TSide<1>(ParaRings, end.Taken(1)).Taken();
    // Ring cycles are turned into round cycles: if the run began at round cycle 101, ring cycle 50
    // is 101 + 50 - 1 = 150. The stash was stamped with the same numbering, which the match in the
    // death report relies on.
    RecordDeath(ParaOwners[end.mEmptied], mRunFirstCycle + end.mCycle - 1, static_cast<std::int16_t>(pc),
                ParaContexts[0].mCore);
  }
  return end;
}

// The header declares both kinds extern, so their members are instantiated here, after the
// definitions.
template class TCellWriterRecordOf<TCellWriter>;
template class TCellWriterRecordOf<TCellLastWriter>;

}  // namespace halvorn
