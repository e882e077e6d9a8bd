// The results of a finished battle as the main window keeps them for "Save
// results..." and "Copy results": per warrior its file, name, author, score and
// round tallies, and the settings the battle ran under, as CSV.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/simulator_settings.h"

namespace halvorn {

struct TBattleResultRow {
  QString mFile;  // empty when the warrior was never loaded from or saved to a file
  QString mName;
  QString mAuthor;
  std::int32_t mScore = 0;
  std::int32_t mWins = 0;
  std::int32_t mTies = 0;
  std::int32_t mLosses = 0;
  std::int32_t mSize = 0;  // the warrior's own length in instructions
};

struct TBattleResults {
  std::vector<TBattleResultRow> mRows;  // in list order
  TSimulatorBattleType mBattleType = sbt_multi;
  TSimulatorScoringType mScoringType = sst_wins_plus_ties;
  std::int32_t mRounds = 0;
  std::int32_t mCoreSize = 0;
  std::int32_t mCycles = 0;
  std::int32_t mProcesses = 0;
  std::int32_t mWarriorSize = 0;  // the maximum length the settings allow
  std::int32_t mMinDistance = 0;
  std::int32_t mPSpaceSize = 0;
  bool mParallelExecution = false;

  // The settings part taken from the battle's settings.
  void SetSettings(const TsimulatorSettings& ParaSettings, bool ParaParallelExecution);

  // A header line and one line per warrior, each with the settings repeated so
  // that every line stands on its own; fields quoted where they need it; CR LF.
  QString Csv() const;
};

const char* BattleTypeName(TSimulatorBattleType ParaType);
const char* ScoringTypeName(TSimulatorScoringType ParaType);

// One CSV field: quoted (with inner quotes doubled) when it holds a comma, a
// quote, a line break or leading or trailing blanks.
QString CsvField(const QString& ParaText);

// Writes the CSV to a file, replacing it only once everything is written.
// Latin-1 when every character fits, else UTF-8 with a byte-order mark.
// False with the reason when the file cannot be written.
bool SaveBattleResults(const TBattleResults& ParaResults, const QString& ParaPath, QString& ParaError);

}  // namespace halvorn
