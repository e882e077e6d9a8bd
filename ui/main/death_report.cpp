/*
 * Words the two events reported here, a warrior's death and a round that ran out of cycles, from
 * values the caller passes in. A death is built from left to right: who died and when, the cell
 * and instruction, then how that cell got its content. Warrior indexes become names through the
 * caller's function.
 */
#include "ui/main/death_report.h"

namespace halvorn {

QString DeathReportText(int ParaRound, const TDeathReport& ParaDeath, const std::function<QString(int)>& ParaName) {
  const TCellWriter& writer = ParaDeath.mWriter;
  QString text = QStringLiteral("Round %1, cycle %2: %3 died ")
                     .arg(ParaRound)
                     .arg(ParaDeath.mCycle)
                     .arg(ParaName(ParaDeath.mWarrior));
  if (ParaDeath.mCause == dc_division_by_zero) text += QStringLiteral("by division by zero ");
  text += QStringLiteral("at cell %1 executing %2")
              .arg(ParaDeath.mCell)
              .arg(QString::fromStdString(FormatInstruction(ParaDeath.mInstruction)));
  // Each case supplies the closing period as well as its clause.
  switch (writer.mOrigin) {
    case co_written:
      text += QStringLiteral("; %1 wrote that cell in cycle %2 from cell %3 with %4.")
                  .arg(ParaName(writer.mWarrior))
                  .arg(writer.mCycle)
                  .arg(writer.mAddress)
                  .arg(QString::fromStdString(FormatInstruction(writer.mInstruction)));
      break;
    case co_loaded:
      // For loaded code the writer's index is the warrior the code belongs to, so equal indexes
      // mean it died on its own code.
      text += writer.mWarrior == ParaDeath.mWarrior
                  ? QStringLiteral("; nobody wrote that cell in this round: it is its own loaded code.")
                  : QStringLiteral("; nobody wrote that cell in this round: it is %1's loaded code.")
                        .arg(ParaName(writer.mWarrior));
      break;
    case co_empty:
      text += QStringLiteral("; nobody wrote that cell in this round: it is the core's empty cell.");
      break;
  }
  return text;
}

QString OutOfCyclesText(int ParaRound, int ParaCycles, int ParaAlive) {
  return QStringLiteral("Round %1: the cycles ran out (%2) with %3 warriors left.")
      .arg(ParaRound)
      .arg(ParaCycles)
      .arg(ParaAlive);
}

}  // namespace halvorn
