// The execution status of the main window: what the simulator is doing, read
// under its lock into a plain record on every refresh tick, and the text the
// window shows for it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "engine/instruction.h"
#include "engine/simulator_settings.h"

namespace halvorn {

class TSimulator;

// How far the warrior step in progress has come.
enum TExecutionStage : std::uint8_t {
  es_none,         // no step of this warrior yet, or its queue was empty
  es_fetched,      // instruction fetched; "Addressing A" comes next
  es_addressed_a,  // A operand evaluated; "Addressing B" comes next
  es_addressed_b,  // B operand evaluated; "Operation" comes next
  es_done          // the operation is done
};

// Why the battle does not move on by itself: paused, or held by a manual row
// (with or without units of a grant still to run).
enum TExecutionHold : std::uint8_t { eh_none, eh_paused, eh_manual, eh_manual_grant };

struct TExecutionStatus {
  bool mRunning = false;
  TSimulatorBattleType mBattleType = sbt_multi;
  std::int32_t mCoreSize = 0;
  std::int32_t mRosterCount = 0;
  // The warriors of the battle in progress (duel: the pairing).
  std::int32_t mWarriorCount = 0;
  // Duel: the pairing, counted from 1 of mPairingCount, and its list positions.
  std::int32_t mPairing = 0;
  std::int32_t mPairingCount = 0;
  std::int32_t mPairingRoster[2] = {-1, -1};
  // 0 while unknown (the round or cycle has not begun).
  std::int32_t mRound = 0;
  std::int32_t mRounds = 0;
  std::int32_t mCycle = 0;
  std::int32_t mCycles = 0;
  // The warrior being stepped: battle index and list position (-1: none).
  std::int32_t mWarrior = -1;
  std::int32_t mWarriorRoster = -1;
  // Its processes, counting one that is in the middle of its step.
  std::int32_t mProcesses = 0;
  std::int16_t mQueueHead = -1;
  std::int32_t mWarriorsAlive = 0;
  std::int64_t mExecutedSteps = 0;
  // The step in progress or just done: where, what, and where its operands point.
  TExecutionStage mStage = es_none;
  std::int16_t mInstructionPointer = -1;
  Tinstruction mInstruction = EmptyCell;
  std::int16_t mPointerA = -1;
  std::int16_t mPointerB = -1;
  // The cells at the three addresses now.
  Tinstruction mCellAtInstructionPointer = EmptyCell;
  Tinstruction mCellA = EmptyCell;
  Tinstruction mCellB = EmptyCell;
  TExecutionHold mHold = eh_none;

  friend bool operator==(const TExecutionStatus&, const TExecutionStatus&) = default;
};

// The roster position of each warrior of the battle in progress (-1 where the
// slot holds no roster warrior), ParaCount of them at most; returns how many
// were written. The caller holds the simulator's lock. Slots are matched by
// address, so a slot left over from an earlier battle is never dereferenced.
int BattleRosterPositions(TSimulator& ParaSimulator, std::int32_t* ParaPositions, int ParaCount);

// Fills the record from the simulator; the caller holds its lock. A battle
// that is not running gives the idle record, one the thread has not taken up
// yet (its battle number is still ParaBattleBefore) a record without warriors.
// Allocates nothing.
void CaptureExecutionStatus(TSimulator& ParaSimulator, bool ParaRunning, std::int64_t ParaBattleBefore,
                            TExecutionStatus& ParaStatus);

// "idle" when no battle runs, else one line per fact; warriors are named by
// their list positions in ParaNames.
QString ExecutionStatusText(const TExecutionStatus& ParaStatus, const QStringList& ParaNames);

// The stage's next action as the instruction row's buttons name it, or empty.
const char* NextActionName(TExecutionStage ParaStage);

}  // namespace halvorn
