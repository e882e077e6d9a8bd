// What the main window keeps for showing a battle beyond the core picture: the
// status record and the text shown for it, the buffers the pictures are fed
// from, the extraction limits the manual rows change, and the results of the
// last finished battle.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/battle_loop.h"
#include "ui/main/battle_results.h"
#include "ui/main/execution_status.h"

class QAction;
class QBoxLayout;
class QLabel;
class QPushButton;

namespace halvorn {

// A button added to a manual execution row: as wide as its caption needs, not the
// style's dialog-button width, so that a row of ten fits beside the status.
QPushButton* AddManualRowButton(QBoxLayout* ParaLayout, const QString& ParaCaption);

struct TFormMainExecution {
  // The simulator's battle number before the battle shown was started.
  std::int64_t mBattleBefore = 0;
  TExecutionStatus mStatus;
  TExecutionStatus mShownStatus;
  bool mStatusShown = false;

  // By battle index: list positions and process counts of the last capture.
  std::array<std::int32_t, MaxBattleWarriorCount> mRoster{};
  std::array<std::int32_t, MaxBattleWarriorCount> mProcesses{};
  int mBattleWarriorCount = 0;
  // The pictures were sized anew: their colours and names follow.
  bool mPictureLayoutChanged = false;
  // The colours the pictures were last given, by battle index.
  std::vector<std::uint32_t> mPictureColors;
  // The round the process history belongs to (the simulator's round serial).
  std::int64_t mHistoryRound = -1;
  // The process samples of full-speed rounds read so far, and one's counts.
  std::uint64_t mSamplesRead = 0;
  std::array<std::int32_t, MaxBattleWarriorCount> mSampleCounts{};
  // By list position: the processes column (-1: empty).
  std::vector<std::int32_t> mListProcesses;

  // A throttle's extraction limit as the simulator made it, recorded before a
  // manual grant first raises it; indexed by TFormMain::TSpeedRow.
  std::array<std::optional<double>, 5> mDefaultExtraction;

  // Manual steps hold the running battle; Continue resumes at the chosen speed.
  bool mHeldForSteps = false;
  // The row a manual step pressed without a battle holds the next battle with,
  // before its first instruction (TFormMain::TSpeedRow).
  std::optional<int> mStartHeldRow;
  // The list shows the scores, tallies and processes of the battle under way
  // or of the last one; not after the settings changed.
  bool mShowBattleFigures = false;

  // The status bar's progress of the battle: rounds done of all, the pairing,
  // rounds per second over the last second or so, and the time left.
  QLabel* LabelProgress = nullptr;
  QElapsedTimer mRateClock;
  std::int64_t mRateRounds = 0;  // rounds done when the clock last started
  double mRoundsPerSecond = 0;
  std::int64_t mRoundsDone = 0;
  std::int64_t mRoundsTotal = 0;

  std::optional<TBattleResults> mResults;
  QAction* MenuItemSaveResults = nullptr;
  QAction* MenuItemCopyResults = nullptr;
  // Asks for the file to save the results in; empty when the player cancels.
  std::function<QString()> mResultsFileQuestion;
  QString mResultsDirectory;
};

}  // namespace halvorn
