// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/execution_status.h"

#include <algorithm>

#include "visual/core_viewer.h"

namespace halvorn {

// ParaPositions needs room for the smaller of ParaCount and the simulator's warrior count: with 5
// warriors and a ParaCount of 2, only two entries are written.
int BattleRosterPositions(TSimulator& ParaSimulator, std::int32_t* ParaPositions, int ParaCount) {
  TSimulatorBattle& roster = ParaSimulator.Battle();
  const int count = std::min(ParaSimulator.WarriorCount(), ParaCount);
  for (int k = 0; k < count; ++k) {
    const TSimulatorWarrior* warrior = ParaSimulator.Warrior(k);
    // Stays if the search below finds no match.
    ParaPositions[k] = -1;
    for (int i = 0; i < roster.WarriorCount(); ++i)
      if (roster.GetWarrior(i) == warrior) {
        ParaPositions[k] = i;
        break;
      }
  }
  return std::max(count, 0);
}

// Fills the record in stages, from the battle to the warrior to its step. Each early return leaves
// the later fields at their defaults, which ExecutionStatusText takes as unknown, so the order of
// the stages matters.
void CaptureExecutionStatus(TSimulator& ParaSimulator, bool ParaRunning, std::int64_t ParaBattleBefore,
                            TExecutionStatus& ParaStatus) {
  // This also resets mHold, which nothing below sets, so a caller must store the hold after this
  // call.
  ParaStatus = TExecutionStatus{};
  if (!ParaRunning) return;
  TExecutionStatus& s = ParaStatus;
  const TsimulatorSettings& settings = ParaSimulator.Settings();
  s.mRunning = true;
  s.mBattleType = settings.BattleType();
  s.mCoreSize = settings.CoreSize();
  s.mRounds = settings.MaxRounds();
  s.mCycles = settings.MaxCycles();
  s.mRosterCount = ParaSimulator.Battle().WarriorCount();
  s.mWarriorsAlive = ParaSimulator.WarriorsAlive();
  s.mExecutedSteps = ParaSimulator.ExecutedSteps();
  // Until the battle number moves on, the round and cycle would still be those of the battle
  // before.
  if (ParaSimulator.BattleNumber() <= ParaBattleBefore) return;
  s.mRound = ParaSimulator.Round();
  s.mCycle = ParaSimulator.Cycle();

  std::int32_t roster[2] = {-1, -1};
  const int filled = BattleRosterPositions(ParaSimulator, roster, 2);
  // Slots that hold no warrior of this roster belong to an earlier battle: the
  // thread has not taken this one up yet.
  if (filled == 0 || roster[0] < 0 || (filled > 1 && roster[1] < 0)) return;
  s.mWarriorCount = ParaSimulator.WarriorCount();
  if (s.mBattleType == sbt_duel && s.mWarriorCount == 2) {
    const int n = s.mRosterCount;
    // A pairing is the same whichever warrior comes first, so its number is worked out from the
    // smaller and the larger position, while mPairingRoster keeps the battle's order.
    const int i = std::min(roster[0], roster[1]);
    const int j = std::max(roster[0], roster[1]);
    s.mPairingRoster[0] = roster[0];
    s.mPairingRoster[1] = roster[1];
    s.mPairingCount = n * (n - 1) / 2;
    // Counts the pairs in the order (0,1), (0,2) and so on. With n = 4 there are 6 pairs:
    // positions 1 and 2 give 1 * 3 - 0 + 1 = 4, and positions 2 and 3 give 2 * 3 - 1 + 1 = 6.
    s.mPairing = i * (n - 1) - i * (i - 1) / 2 + (j - i);
  }

  const int current = ParaSimulator.CurrentWarriorIndex();
  if (current < 0 || current >= s.mWarriorCount) return;
  const TSimulatorWarrior* warrior = ParaSimulator.Warrior(current);
  std::int32_t position = -1;
  const TSimulatorBattle& rosterList = ParaSimulator.Battle();
  // The pointer is only compared here. Its process queue is read further down, once the warrior is
  // known to be in the roster.
  for (int i = 0; i < rosterList.WarriorCount(); ++i)
    if (rosterList.GetWarrior(i) == warrior) position = i;
  if (position < 0) return;
  s.mWarrior = current;
  s.mWarriorRoster = position;
  s.mProcesses = warrior->ProcessQueue().Processes();
  s.mQueueHead = warrior->ProcessQueue().Head();
  const TinstructionArray& core = ParaSimulator.Core();
  // An address that is negative or past the end of the core gives the empty cell instead of an
  // access out of range.
  const auto cellAt = [&core](std::int16_t ParaAddress) {
    return ParaAddress >= 0 && static_cast<std::size_t>(ParaAddress) < core.size()
               ? core[static_cast<std::size_t>(ParaAddress)]
               : EmptyCell;
  };
  // Holds the cell at the head of the queue for now; once a step of this warrior is found, the
  // cell at that step's own address replaces it.
  s.mCellAtInstructionPointer = cellAt(s.mQueueHead);

  const TSimulatorStepStatus& step = ParaSimulator.StepStatus();
  // The recorded step belongs to another warrior, so the stage stays es_none and the text shows
  // the head of the queue instead.
  if (step.mWarrior != current) return;
  switch (step.mStage) {
    case sts_none:
      return;
    case sts_fetched:
      s.mStage = es_fetched;
      break;
    case sts_addressed_a:
      s.mStage = es_addressed_a;
      break;
    case sts_addressed_b:
      s.mStage = es_addressed_b;
      break;
    case sts_done:
      s.mStage = es_done;
      break;
  }
  // A process in the middle of its step is out of the queue, not dead.
  if (s.mStage != es_done) ++s.mProcesses;
  s.mInstructionPointer = step.mInstructionPointer;
  s.mInstruction = step.mInstruction;
  s.mCellAtInstructionPointer = cellAt(step.mInstructionPointer);
  // These comparisons rely on the order of TExecutionStage: es_done comes last, so a finished step
  // has both pointers.
  if (s.mStage >= es_addressed_a) {
    s.mPointerA = step.mPointerA;
    s.mCellA = cellAt(step.mPointerA);
  }
  if (s.mStage >= es_addressed_b) {
    s.mPointerB = step.mPointerB;
    s.mCellB = cellAt(step.mPointerB);
  }
}

const char* NextActionName(TExecutionStage ParaStage) {
  switch (ParaStage) {
    case es_fetched:
      return "Addressing A";
    case es_addressed_a:
      return "Addressing B";
    case es_addressed_b:
      return "Operation";
    case es_none:
    case es_done:
      break;
  }
  // Covers both a step not begun and a finished one; a caller has to tell them apart by the stage.
  return "";
}

QString ExecutionStatusText(const TExecutionStatus& ParaStatus, const QStringList& ParaNames) {
  const TExecutionStatus& s = ParaStatus;
  if (!s.mRunning) return QStringLiteral("idle");
  // Position 0 with the name Duck gives "1 (Duck)"; a position without a name in the list gives
  // only the number.
  const auto warriorName = [&ParaNames](int ParaPosition) {
    const QString number = QString::number(ParaPosition + 1);
    return ParaPosition >= 0 && ParaPosition < ParaNames.size()
               ? number + QStringLiteral(" (") + ParaNames.at(ParaPosition) + QLatin1Char(')')
               : number;
  };
  const auto cellLine = [&s](std::int16_t ParaAddress, const Tinstruction& ParaCell) {
    return QString::number(ParaAddress) + QStringLiteral(": ") +
           QString::fromStdString(FormatInstruction(ParaCell, s.mCoreSize));
  };
  QStringList lines;
  // No warriors in a running battle means the capture stopped early, so there is nothing beyond
  // the battle type to show.
  if (s.mWarriorCount == 0) {
    lines << QStringLiteral("Battle: %1, starting").arg(QString::fromLatin1(s.mBattleType == sbt_duel ? "duel" : "multi"));
    return lines.join(QLatin1Char('\n'));
  }
  if (s.mBattleType == sbt_duel && s.mPairing > 0)
    lines << QStringLiteral("Battle: duel, pairing %1 of %2: %3 against %4")
                 .arg(s.mPairing)
                 .arg(s.mPairingCount)
                 .arg(warriorName(s.mPairingRoster[0]), warriorName(s.mPairingRoster[1]));
  else
    lines << QStringLiteral("Battle: multi, %1 warriors").arg(s.mWarriorCount);
  // Rounds and cycles count from 1, so a 0 is left out rather than shown.
  if (s.mRound > 0) lines << QStringLiteral("Round: %1 of %2").arg(s.mRound).arg(s.mRounds);
  if (s.mCycle > 0) lines << QStringLiteral("Cycle: %1 of %2").arg(s.mCycle).arg(s.mCycles);
  lines << QStringLiteral("Warriors alive: %1").arg(s.mWarriorsAlive);
  if (s.mWarrior >= 0) {
    lines << QStringLiteral("Warrior: %1").arg(warriorName(s.mWarriorRoster));
    lines << QStringLiteral("Processes: %1").arg(s.mProcesses);
  }
  if (s.mStage != es_none) {
    lines << QStringLiteral("InstructionPointer: %1").arg(s.mInstructionPointer);
    lines << QStringLiteral("Instruction: %1")
                 .arg(QString::fromStdString(FormatInstruction(s.mInstruction, s.mCoreSize)));
    const char* next = NextActionName(s.mStage);
    // es_none is ruled out by the test above, so an empty name can only mean a finished step.
    lines << (*next != '\0' ? QStringLiteral("Next action: %1").arg(QString::fromLatin1(next))
                            : QStringLiteral("Step: done"));
    if (s.mStage >= es_addressed_a) lines << QStringLiteral("PointerA: %1").arg(s.mPointerA);
    if (s.mStage >= es_addressed_b) lines << QStringLiteral("PointerB: %1").arg(s.mPointerB);
  }
  if (s.mWarrior >= 0) lines << QStringLiteral("Next instruction: %1").arg(s.mQueueHead);
  lines << QStringLiteral("Steps executed: %1").arg(s.mExecutedSteps);
  // Why nothing moves, so that a held battle does not look stuck.
  if (s.mHold == eh_paused) lines << QStringLiteral("Paused: \"Continue\" (F6) or a manual step goes on.");
  if (s.mHold == eh_manual)
    lines << QStringLiteral("Held for manual steps: a manual button steps, a speed row runs on.");
  // The cells the step works on, as they are now.
  lines << QString();
  if (s.mStage != es_none) {
    lines << cellLine(s.mInstructionPointer, s.mCellAtInstructionPointer);
    // An address is listed once even if several pointers share it: instruction pointer 100, A at
    // 100 and B at 105 give two lines, for 100 and 105.
    if (s.mStage >= es_addressed_a && s.mPointerA != s.mInstructionPointer)
      lines << cellLine(s.mPointerA, s.mCellA);
    if (s.mStage >= es_addressed_b && s.mPointerB != s.mInstructionPointer && s.mPointerB != s.mPointerA)
      lines << cellLine(s.mPointerB, s.mCellB);
  } else if (s.mQueueHead >= 0) {
    // Without a step, this field still holds the cell at the head of the queue, as the capture
    // left it.
    lines << cellLine(s.mQueueHead, s.mCellAtInstructionPointer);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace halvorn
