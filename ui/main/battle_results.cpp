/*
 * Turns the outcome of a battle into CSV text and writes that text to disk. SetSettings() copies
 * the values a battle ran under, and Csv() joins them with the rows, passing free text through
 * CsvField() and the two enumerations through their name functions. SaveBattleResults() calls
 * Csv() itself and picks the encoding from the finished text, since only then is every character
 * known.
 */
#include "ui/main/battle_results.h"

#include <QSaveFile>
#include <QStringList>

namespace halvorn {

// Copies the values instead of keeping a reference, so later changes to ParaSettings do not reach
// the stored results. mRows is left alone and may be filled before or after this call.
void TBattleResults::SetSettings(const TsimulatorSettings& ParaSettings, bool ParaParallelExecution) {
  mBattleType = ParaSettings.BattleType();
  mScoringType = ParaSettings.ScoringType();
  mRounds = ParaSettings.MaxRounds();
  mCoreSize = ParaSettings.CoreSize();
  mCycles = ParaSettings.MaxCycles();
  mProcesses = ParaSettings.MaxProcesses();
  mWarriorSize = ParaSettings.MaxWarriorSize();
  mMinDistance = ParaSettings.MinDistance();
  mPSpaceSize = ParaSettings.PSpaceSize();
  mParallelExecution = ParaParallelExecution;
}

const char* BattleTypeName(TSimulatorBattleType ParaType) {
  switch (ParaType) {
    case sbt_duel:
      return "duel";
    case sbt_multi:
      return "multi";
  }
  return "";
}

const char* ScoringTypeName(TSimulatorScoringType ParaType) {
  switch (ParaType) {
    case sst_wins_only:
      return "wins only";
    case sst_wins_plus_ties:
      return "wins plus ties";
    case sst_survivors:
      return "survivors";
  }
  return "";
}

QString CsvField(const QString& ParaText) {
  const bool quoted = ParaText.contains(QLatin1Char(',')) || ParaText.contains(QLatin1Char('"')) ||
                      ParaText.contains(QLatin1Char('\n')) || ParaText.contains(QLatin1Char('\r')) ||
                      ParaText.startsWith(QLatin1Char(' ')) || ParaText.endsWith(QLatin1Char(' '));
  if (!quoted) return ParaText;
  QString text = ParaText;
  // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
  // too: a "b" becomes "a ""b""".
  text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

QString TBattleResults::Csv() const {
  const QStringList header = {
      QStringLiteral("File"),          QStringLiteral("Name"),          QStringLiteral("Author"),
      QStringLiteral("Score"),         QStringLiteral("Wins"),          QStringLiteral("Ties"),
      QStringLiteral("Losses"),        QStringLiteral("Battle type"),   QStringLiteral("Scoring"),
      QStringLiteral("Rounds"),        QStringLiteral("Rounds completed"), QStringLiteral("Core size"),     QStringLiteral("Cycles"),
      QStringLiteral("Processes"),     QStringLiteral("Warrior size"),  QStringLiteral("Maximum warrior size"),
      QStringLiteral("Minimum distance"),
      QStringLiteral("P-space size"),  QStringLiteral("Parallel execution")};
  // The order is tied to the header from "Battle type" on, and to the positions 2 and 6 at which
  // the loop below slips in a value of the row.
  const QStringList settings = {
      QString::fromLatin1(BattleTypeName(mBattleType)), QString::fromLatin1(ScoringTypeName(mScoringType)),
      QString::number(mRounds),      QString::number(mCoreSize),
      QString::number(mCycles),      QString::number(mProcesses),
      QString::number(mWarriorSize), QString::number(mMinDistance),
      QString::number(mPSpaceSize),  mParallelExecution ? QStringLiteral("yes") : QStringLiteral("no")};
  const QString lineEnd = QStringLiteral("\r\n");
  QString text = header.join(QLatin1Char(',')) + lineEnd;
  for (const TBattleResultRow& row : mRows) {
    QStringList fields = {CsvField(row.mFile),          CsvField(row.mName),          CsvField(row.mAuthor),
                          QString::number(row.mScore),  QString::number(row.mWins),   QString::number(row.mTies),
                          QString::number(row.mLosses)};
    // A stopped battle plays fewer rounds than its settings say; every round
    // that was played ends in one of the three.
    for (int i = 0; i < settings.size(); ++i) {
      // The warrior's own length, beside the maximum the settings allow.
      if (i == 6) fields << QString::number(row.mSize);
      fields << CsvField(settings.at(i));
      // Lands under "Rounds completed": with 100 rounds set and a row of 12 wins, 3 ties and 5
      // losses, the line reads 100, then 20.
      if (i == 2) fields << QString::number(row.mWins + row.mTies + row.mLosses);
    }
    text += fields.join(QLatin1Char(',')) + lineEnd;
  }
  return text;
}

bool SaveBattleResults(const TBattleResults& ParaResults, const QString& ParaPath, QString& ParaError) {
  const QString text = ParaResults.Csv();
  bool latin1 = true;
  // One character above 0xFF decides for the whole file: é (U+00E9) stays Latin-1, a euro sign
  // (U+20AC) switches to UTF-8.
  for (const QChar c : text) latin1 = latin1 && c.unicode() <= 0xFF;
  // A file name or a name outside Latin-1 must not come out as question marks.
  const QByteArray bytes = latin1 ? text.toLatin1() : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  QSaveFile file(ParaPath);
  // The first step that fails ends the chain. Without a successful commit() the QSaveFile drops
  // its temporary file and whatever stood at ParaPath remains.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    ParaError = file.errorString();
    return false;
  }
  return true;
}

}  // namespace halvorn
