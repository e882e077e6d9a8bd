// Who killed whom and traces in the main window. The simulator thread keeps no
// writers and no steps: when a round has a death (or the player asks for a trace),
// the battle is played again headlessly from the seed this window gave its
// placements, through the engine's writers' frame or its step watch, up to where
// the window's battle stands. Nothing of it runs while no warrior dies.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/round_replay.h"
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>

#include "cli/trace.h"
#include "ui/main/death_report.h"
#include "ui/main/execution_status.h"

namespace halvorn {

namespace {

// Where the window's battle stands, read under the simulator's lock.
struct TBattlePlace {
  bool mTaken = false;  // the thread has taken up the battle this window started
  int mPairing = 1;     // from 1; a multi battle has one
  int mRound = 0;
  int mCycle = 0;
  int mAlive = 0;
  int mCount = 0;
  int mLastWarrior = INT_MAX;  // the last warrior whose step in mCycle is done
  bool mParallel = false;
};

TBattlePlace ReadBattlePlace(TSimulator& ParaSimulator, const TDeathReportState& ParaState, bool ParaRunning) {
  TBattlePlace place;
  std::int32_t roster[2] = {-1, -1};
  ParaSimulator.Lock();
  place.mTaken = ParaSimulator.BattleNumber() > ParaState.mBattleBefore;
  place.mRound = ParaSimulator.Round();
  place.mCycle = ParaSimulator.Cycle();
  place.mAlive = ParaSimulator.WarriorsAlive();
  place.mCount = ParaSimulator.WarriorCount();
  place.mParallel = ParaSimulator.ParallelExecution();
  const int filled = BattleRosterPositions(ParaSimulator, roster, 2);
  if (ParaRunning) {
    // Warriors step in the order of their index; a step under way is not done.
    const TSimulatorStepStatus& step = ParaSimulator.StepStatus();
    place.mLastWarrior = step.mStage == sts_done ? step.mWarrior : step.mWarrior - 1;
  }
  const int n = ParaSimulator.Battle().WarriorCount();
  ParaSimulator.UnLock();
  if (ParaState.mSettings.BattleType() == sbt_duel) {
    if (filled < 2 || roster[0] < 0 || roster[1] < 0) {
      place.mTaken = false;
      return place;
    }
    const int i = std::min(roster[0], roster[1]);
    const int j = std::max(roster[0], roster[1]);
    place.mPairing = i * (n - 1) - i * (i - 1) / 2 + (j - i);
  }
  return place;
}

}  // namespace

void TFormMain::CreateDeathReports() {
  mDeathReports = std::make_shared<TDeathReportState>();
  MemoBattleLog = new QPlainTextEdit;
  MemoBattleLog->setObjectName(QStringLiteral("MemoBattleLog"));
  MemoBattleLog->setReadOnly(true);
  MemoBattleLog->setMaximumBlockCount(2000);
  // A page of its own: the main page's core picture keeps its height, and the
  // status line shows the latest death there.
  PageControlMain->addTab(MemoBattleLog, QStringLiteral("Battle log"));

  MenuItemBattleExplainDeaths = new QAction(QStringLiteral("Explain deaths"), this);
  MenuItemBattleExplainDeaths->setObjectName(QStringLiteral("MenuItemBattleExplainDeaths"));
  MenuItemBattleExplainDeaths->setCheckable(true);
  MenuItemBattleExplainDeaths->setChecked(true);
  MenuItemBattleExplainDeaths->setStatusTip(
      QStringLiteral("When a warrior dies, say where, on what, and who wrote that cell"));
  MenuItemBattleSaveTrace = new QAction(QStringLiteral("Save trace..."), this);
  MenuItemBattleSaveTrace->setObjectName(QStringLiteral("MenuItemBattleSaveTrace"));
  connect(MenuItemBattleSaveTrace, &QAction::triggered, this, &TFormMain::SaveTraceClick);
  if (auto* menu = findChild<QMenu*>(QStringLiteral("MenuBattle"))) {
    menu->addSeparator();
    menu->addAction(MenuItemBattleExplainDeaths);
    menu->addAction(MenuItemBattleSaveTrace);
  }
}

void TFormMain::DeathReportsBattleStarting() {
  TDeathReportState& d = *mDeathReports;
  d = TDeathReportState{};
  // The window seeds every battle's placements itself, so that it can play the
  // battle again.
  d.mSeed = mNextBattleSeed ? *std::exchange(mNextBattleSeed, std::nullopt) : std::random_device{}();
  mSimulator->SetRandomSeed(d.mSeed);
  d.mSettings = *mSimulatorSettings;
  mSimulator->Lock();
  d.mBattleBefore = mSimulator->BattleNumber();
  mSimulator->UnLock();
  d.mKnown = true;
  MemoBattleLog->appendPlainText(QStringLiteral("A battle of %1 warriors begins.").arg(mSimulator->Battle().WarriorCount()));
}

void TFormMain::ExplainDeathsIfDue() {
  if (!mDeathReports) return;
  TDeathReportState& d = *mDeathReports;
  if (!d.mKnown || !MenuItemBattleExplainDeaths->isChecked()) return;
  // A replay plays every round before the one asked about: at full speed a round a
  // refresh would cost ever more, so a running battle at full speed is explained
  // when it holds or ends.
  if (mRunning && !mPaused && FullSpeed()) return;
  const TBattlePlace place = ReadBattlePlace(*mSimulator, d, mRunning);
  if (!place.mTaken || place.mRound < 1 || place.mCount < 1) return;
  if (place.mPairing != d.mPairing || place.mRound != d.mRound) {
    d.mPairing = place.mPairing;
    d.mRound = place.mRound;
    d.mReported = 0;
    d.mOutOfCyclesReported = false;
  }
  const auto log = [this](const QString& ParaText) {
    MemoBattleLog->appendPlainText(ParaText);
    statusBar()->showMessage(ParaText);
  };
  if (place.mAlive >= place.mCount) {
    if (place.mAlive >= 2 && place.mCycle >= d.mSettings.MaxCycles() && !d.mOutOfCyclesReported) {
      d.mOutOfCyclesReported = true;
      log(OutOfCyclesText(place.mRound, d.mSettings.MaxCycles(), place.mAlive));
    }
    return;
  }
  const auto dead = static_cast<std::size_t>(place.mCount - place.mAlive);
  if (dead <= d.mReported) return;
  if (place.mParallel) {
    d.mReported = dead;
    log(QStringLiteral("Round %1: who killed whom is not kept under parallel execution.").arg(place.mRound));
    return;
  }
  TRandomWarriorPositionGenerator draws;
  draws.Seed(d.mSeed);
  // The roster holds still while it is copied and played.
  mSimulator->Lock();
  const TRoundReplay replay = ReplayRoundDeaths(d.mSettings, mSimulator->Battle(), draws, d.mPairing, d.mRound);
  mSimulator->UnLock();
  const auto name = [&](int ParaIndex) {
    const int position = ParaIndex >= 0 && static_cast<std::size_t>(ParaIndex) < replay.mRoster.size()
                             ? replay.mRoster[static_cast<std::size_t>(ParaIndex)]
                             : -1;
    const TSimulatorWarrior* warrior = position >= 0 ? mSimulator->Battle().GetWarrior(position) : nullptr;
    return warrior != nullptr ? QString::fromStdString(warrior->Name()) : QStringLiteral("warrior %1").arg(ParaIndex + 1);
  };
  // The deaths come in the order they happened: the window has seen the first ones.
  for (std::size_t k = d.mReported; k < std::min(replay.mDeaths.size(), dead); ++k)
    log(DeathReportText(place.mRound, replay.mDeaths[k], name));
  // A round the replay cannot explain is not played again at every refresh.
  d.mReported = std::max(d.mReported, dead);
}

QString TFormMain::SaveTrace(const QString& ParaFile) {
  if (!mDeathReports || !mDeathReports->mKnown) return QStringLiteral("No battle has begun.");
  const TDeathReportState& d = *mDeathReports;
  const TBattlePlace place = ReadBattlePlace(*mSimulator, d, mRunning);
  if (!place.mTaken || place.mRound < 1) return QStringLiteral("No round has begun.");
  const std::string path = ParaFile.toStdString();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return QStringLiteral("Cannot write \"%1\": %2").arg(ParaFile, QString::fromLocal8Bit(std::strerror(errno)));
  cli::TTraceRange range;
  range.mRound = place.mRound;
  cli::TTraceWriter writer(range, out);
  TRandomWarriorPositionGenerator draws;
  draws.Seed(d.mSeed);
  mSimulator->Lock();
  // A battle that has ended: its last round as far as it went. (At full speed the
  // cycle the simulator reports may lag behind.)
  const int lastCycle = mRunning ? place.mCycle : INT_MAX;
  const bool found = ReplayRoundSteps(d.mSettings, mSimulator->Battle(), draws, place.mPairing, place.mRound,
                                      lastCycle, place.mLastWarrior, writer);
  mSimulator->UnLock();
  out.flush();
  out.close();
  if (writer.Failed() || !out) return QStringLiteral("Cannot write \"%1\": the trace is incomplete.").arg(ParaFile);
  if (!found) return QStringLiteral("The round could not be played again.");
  return {};
}

void TFormMain::SaveTraceClick() {
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save trace"), QString(),
                                                    QStringLiteral("JSON lines (*.jsonl);;All files (*)"));
  if (file.isEmpty()) return;
  const QString error = SaveTrace(file);
  if (!error.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), error);
    return;
  }
  statusBar()->showMessage(QStringLiteral("Trace saved to %1").arg(file));
}

}  // namespace halvorn
