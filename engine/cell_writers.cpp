#include "engine/cell_writers.h"

#include <algorithm>

namespace halvorn {

std::string FormatInstruction(const Tinstruction& ParaInstruction) {
  const unsigned code = ParaInstruction.InstructionCode();
  const unsigned modifier = ParaInstruction.Modifier();
  std::string text = code < InstructionCodeCountDefined ? InstructionCodeName[code] : "???";
  if (modifier < ModifierCountDefined) {
    std::string name = ModifierName[modifier];
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    text += name;
  } else {
    text += ".?";
  }
  text += ' ';
  text += AddressingModeName[ParaInstruction.AddressingModeA() & 7u];
  text += std::to_string(ParaInstruction.mValueA);
  text += ", ";
  text += AddressingModeName[ParaInstruction.AddressingModeB() & 7u];
  text += std::to_string(ParaInstruction.mValueB);
  return text;
}

namespace executor_detail {
extern template void FillFullSpeedWordSteps<TCellWriterFrame, 0, CellWriterWordStepsSplit>(
    TFullSpeedSteps<TCellWriterFrame>&);
extern template void FillFullSpeedWordSteps<TCellWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(
    TFullSpeedSteps<TCellWriterFrame>&);
}  // namespace executor_detail

const executor_detail::TFullSpeedSteps<TCellWriterFrame>& CellWriterSteps() {
  using namespace executor_detail;
  // Filled once, at the first battle that keeps writers; never freed.
  static const auto* const steps = [] {
    auto* table = new TFullSpeedSteps<TCellWriterFrame>;
    FillFullSpeedModeSteps(*table);
    FillFullSpeedWordSteps<TCellWriterFrame, 0, CellWriterWordStepsSplit>(*table);
    FillFullSpeedWordSteps<TCellWriterFrame, CellWriterWordStepsSplit, FullSpeedWordFormCount>(*table);
    return table;
  }();
  return *steps;
}

TCellWriterRecord::TCellWriterRecord(int ParaCoreSize)
    : mWriters(static_cast<std::size_t>(std::max(ParaCoreSize, 0))) {
  CellWriterSteps();
}

void TCellWriterRecord::RoundStarting() {
  std::fill(mWriters.begin(), mWriters.end(), TCellWriter{});
  mDeaths.clear();
  mStash = {};
  mCycleSeen = 1;
  mCycle = 0;
}

void TCellWriterRecord::MarkLoaded(int ParaCell, int ParaOwner) {
  TCellWriter& writer = mWriters[static_cast<std::size_t>(ParaCell)];
  writer = {};
  writer.mAddress = static_cast<std::int16_t>(ParaCell);
  writer.mWarrior = static_cast<std::uint8_t>(ParaOwner);
  writer.mOrigin = co_loaded;
}

void TCellWriterRecord::RecordDeath(int ParaWarrior, std::uint32_t ParaCycle, std::int16_t ParaCell,
                                    const Tinstruction* ParaCore) {
  TDeathReport death;
  death.mWarrior = ParaWarrior;
  death.mCycle = ParaCycle;
  death.mCell = ParaCell;
  if (mStash.mCell == ParaCell && mStash.mCycle == ParaCycle && mStash.mOwner == ParaWarrior) {
    // The step wrote the cell it executed.
    death.mInstruction = mStash.mFetched;
    death.mWriter = mStash.mWriter;
  } else {
    death.mInstruction = ParaCore[ParaCell];
    death.mWriter = mWriters[static_cast<std::size_t>(ParaCell)];
  }
  // Only DIV and MOD end a process besides the cells that are DAT (or act as it).
  const unsigned code = death.mInstruction.InstructionCode();
  death.mCause = code == op_div || code == op_mod ? dc_division_by_zero : dc_executed;
  mDeaths.push_back(death);
}

void TCellWriterRecord::FullSpeedStep(const executor_detail::TOperationContext& ParaContext,
                                      TProcessQueueCursor& ParaQueue) {
  // The process the step takes, read from a copy of the cursor.
  TProcessQueueCursor peek = ParaQueue;
  std::int16_t pc = 0;
  if (!peek.DeQueue(pc)) return;
  const auto cycle = static_cast<std::uint32_t>(mCycle);
  TCellWriterFrame frame{mWriters.data(), ParaContext.mCore, &mStash, cycle, mMover};
  ExecuteFullSpeedStep(frame, CellWriterSteps(), ParaContext, ParaQueue);
  if (ParaQueue.Processes() <= 0) RecordDeath(mMover, cycle, pc, ParaContext.mCore);
}

TDuelCyclesEnd TCellWriterRecord::FullSpeedDuelCycles(const std::uint8_t (&ParaOwners)[2], TDuelRings& ParaRings,
                                                      const executor_detail::TOperationContext (&ParaContexts)[2],
                                                      bool ParaOtherWords, std::uint32_t ParaFirstCycle,
                                                      std::uint32_t ParaLastCycle) {
  // The rings count cycles from the run's first.
  const TDuelCyclesEnd end =
      RunCellWriterDuelCycles(mWriters.data(), mStash, ParaOwners[0], mRunFirstCycle + ParaFirstCycle - 1, ParaRings,
                              ParaContexts, ParaOtherWords, ParaFirstCycle, ParaLastCycle);
  if (end.mEmptied >= 0) {
    // The emptied ring's last taken slot still holds the process that ended.
    const int pc = end.mEmptied == 0 ? TDuelRings::TSide<0>(ParaRings, end.Taken(0)).Taken()
                                     : TDuelRings::TSide<1>(ParaRings, end.Taken(1)).Taken();
    RecordDeath(ParaOwners[end.mEmptied], mRunFirstCycle + end.mCycle - 1, static_cast<std::int16_t>(pc),
                ParaContexts[0].mCore);
  }
  return end;
}

}  // namespace halvorn
