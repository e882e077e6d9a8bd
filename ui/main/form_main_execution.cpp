// The main window's view of a battle beyond the core picture: the manual rows
// beside the cycle row, the execution status, the process and P-space
// pictures, the processes and round-tally columns of the warrior list, the
// battle results, and the Core View windows it opens.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/speed_throttle.h"
#include "ui/editor/form_editor_main.h"
#include "ui/editor/warrior_text.h"
#include "ui/main/form_main_execution.h"
#include "ui/main/process_history_picture.h"
#include "ui/main/pspace_picture.h"
#include "visual/core_visualizer.h"

namespace halvorn {

namespace {

// The property that carries a manual button's tag (as in the cycle row).
const char* const TagProperty = "Tag";

// The list's columns after "Processes:".
constexpr int ScoreColumn = 4;
constexpr int ProcessesColumn = 5;
constexpr int WinsColumn = 6;
constexpr int TiesColumn = 7;
constexpr int LossesColumn = 8;

QMenu* MenuOfBar(QMenuBar* ParaBar, const QString& ParaTitle) {
  for (QAction* action : ParaBar->actions())
    if (action->menu() != nullptr && action->text() == ParaTitle) return action->menu();
  return nullptr;
}

}  // namespace

void TFormMain::CreateExecutionViews() {
  mExecution = std::make_unique<TFormMainExecution>();

  // The status memo shows the engine's state; the player does not type into it.
  MemoExecutionStatus->setReadOnly(true);
  MemoExecutionStatus->setPlainText(QStringLiteral("idle"));
  // Long lines wrap rather than run out of sight.
  MemoExecutionStatus->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoExecutionStatus->setMinimumWidth(MemoExecutionStatus->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);

  // Round tallies beside the score.
  WarriorListView->setColumnCount(LossesColumn + 1);
  QTreeWidgetItem* header = WarriorListView->headerItem();
  header->setText(WinsColumn, QStringLiteral("Wins:"));
  header->setText(TiesColumn, QStringLiteral("Ties:"));
  header->setText(LossesColumn, QStringLiteral("Losses:"));

  // "Battle" > "Save results...", "Copy results", in the menu the battle
  // commands share; made here when it does not exist yet.
  auto* menuBattle = findChild<QMenu*>(QStringLiteral("MenuBattle"));
  if (menuBattle == nullptr) menuBattle = MenuOfBar(menuBar(), QStringLiteral("Battle"));
  if (menuBattle == nullptr) {
    menuBattle = new QMenu(QStringLiteral("Battle"), this);
    menuBattle->setObjectName(QStringLiteral("MenuBattle"));
    if (QMenu* menuForms = MenuOfBar(menuBar(), QStringLiteral("Forms")))
      menuBar()->insertMenu(menuForms->menuAction(), menuBattle);
    else
      menuBar()->addMenu(menuBattle);
  }
  menuBattle->addSeparator();
  mExecution->MenuItemSaveResults = menuBattle->addAction(QStringLiteral("Save results..."));
  mExecution->MenuItemSaveResults->setObjectName(QStringLiteral("MenuItemSaveResults"));
  mExecution->MenuItemCopyResults = menuBattle->addAction(QStringLiteral("Copy results"));
  mExecution->MenuItemCopyResults->setObjectName(QStringLiteral("MenuItemCopyResults"));
  mExecution->MenuItemSaveResults->setEnabled(false);
  mExecution->MenuItemCopyResults->setEnabled(false);

  // The battle's progress, at the status bar's right end.
  mExecution->LabelProgress = new QLabel;
  mExecution->LabelProgress->setObjectName(QStringLiteral("LabelBattleProgress"));
  statusBar()->addPermanentWidget(mExecution->LabelProgress);
  connect(mExecution->MenuItemSaveResults, &QAction::triggered, this, &TFormMain::SaveResultsClick);
  connect(mExecution->MenuItemCopyResults, &QAction::triggered, this, &TFormMain::CopyResultsClick);
}

// ---- Core View windows ----

void TFormMain::MenuItemCoreViewClick() {
  OpenCoreView(*this, *mSimulator, mSimulatorCoreVisualizer.get(), *this, [this](QWidget& ParaView) {
    AddCoreViewHistoryMenu(ParaView);
    PlaceCoreView(&ParaView);
  });
}

QPoint CoreViewPosition(const QRect& ParaMainFrame, const QRect& ParaPicture, const QRect& ParaScreen,
                        QSize ParaSize) {
  // Beside the main window where the screen has room (right, else left), at
  // its top; else under the core picture, at the main window's right edge.
  const int topMost = std::max(ParaScreen.top(), ParaScreen.bottom() + 1 - ParaSize.height());
  const int top = std::clamp(ParaMainFrame.top(), ParaScreen.top(), topMost);
  if (ParaMainFrame.right() + 1 + ParaSize.width() <= ParaScreen.right() + 1) return {ParaMainFrame.right() + 1, top};
  if (ParaMainFrame.left() - ParaSize.width() >= ParaScreen.left()) return {ParaMainFrame.left() - ParaSize.width(), top};
  const int leftMost = std::max(ParaScreen.left(), ParaScreen.right() + 1 - ParaSize.width());
  return {std::clamp(ParaMainFrame.right() + 1 - ParaSize.width(), ParaScreen.left(), leftMost),
          std::max(ParaScreen.top(), std::min(ParaPicture.bottom() + 1, topMost))};
}

// ---- Manual execution ----

void TFormMain::ButtonManualActionsClick() { ButtonManualClick(sr_actions, nullptr); }
void TFormMain::ButtonManualWarriorsClick() { ButtonManualClick(sr_warriors, EditCustomWarriors); }
void TFormMain::ButtonManualProcessesClick() { ButtonManualClick(sr_processes, EditCustomProcesses); }
void TFormMain::ButtonManualRoundsClick() { ButtonManualClick(sr_rounds, EditCustomRounds); }

void TFormMain::ButtonManualClick(TSpeedRow ParaRow, QLineEdit* ParaCustomEdit) {
  const auto* button = qobject_cast<const QPushButton*>(sender());
  if (button == nullptr) return;
  TSpeedThrottle& throttle = SpeedThrottle(ParaRow);
  if (!mRunning) {
    // As a debugger's step: the battle starts, held before its first
    // instruction; the next steps go on from there.
    mExecution->mStartHeldRow = ParaRow;
    StartBattle();
    return;
  }
  const int tag = button->property(TagProperty).toInt();
  double quantity = 0;
  if (tag > 0) {
    quantity = tag;
  } else if (tag == -1 && ParaCustomEdit != nullptr) {
    bool ok = false;
    quantity = QLocale().toDouble(ParaCustomEdit->text().trimmed(), &ok);
    // A bucket below 0 would open the gate for good: the throttle passes
    // while the whole units available are not 0.
    if (!ok || !std::isfinite(quantity) || quantity < 1) return;
  } else if (tag == -2) {
    // "All": as many units as the rest of the level can take; the simulator
    // empties the bucket when the level ends.
    quantity = AllQuantity;
  }
  if (quantity <= 0) return;
  // A battle a step back holds goes on from there.
  mSimulator->ReleaseHold();
  // The row's throttle alone paces the battle, letting through only what is
  // granted; the chosen speed row stays chosen for Continue. It holds the
  // battle before the throttle that held it lets go, so that the grant and
  // where it ends are in place when the battle moves on.
  throttle.SetSpeed(0);
  throttle.SetEnabled(true);
  mExecution->mHeldForSteps = true;
  // A paused throttle throws grants away: the grant is the player's request
  // to go on by that much, so the pause ends here and the battle is held by
  // the manual row instead.
  if (mPaused) {
    mSimulator->UnPause();
    mPaused = false;
  }
  UpdatePauseButton();
  // The bucket never holds more than the extraction limit, which the simulator
  // sets to 1 for every throttle but the cycle throttle: a grant must fit.
  std::optional<double>& defaultLimit = mExecution->mDefaultExtraction[static_cast<std::size_t>(ParaRow)];
  if (!defaultLimit) defaultLimit = throttle.MaximumExtractionQuantity();
  if (quantity > throttle.MaximumExtractionQuantity()) throttle.SetMaximumExtractionQuantity(quantity);
  if (tag == -2) {
    switch (ParaRow) {
      case sr_actions:
        mSimulator->HoldAtEnd(throttle, TSimulator::ha_step_end);
        break;
      case sr_warriors:
      case sr_processes:
      case sr_cycles:
        mSimulator->HoldAtEnd(throttle, TSimulator::ha_cycle_end);
        break;
      case sr_rounds:
        break;  // the rest of the battle's rounds: the battle ends
    }
  }
  throttle.SetQuantity(quantity);
  ActivateThrottle(ParaRow);
  // A battle held at a breakpoint goes on by the grant.
  if (mBreakHeld) {
    mBreakHeld = false;
    ClearHeldLines();
    statusBar()->clearMessage();
    mSimulator->ContinueFromBreakpoint();
    UpdatePauseButton();
  }
  ShowExecutionViews();
}

void TFormMain::ResumeChosenSpeed() {
  mExecution->mHeldForSteps = false;
  mSimulator->ReleaseHold();
  if (FullSpeed()) {
    FullSpeedClick();
  } else {
    for (int row = 0; row < SpeedRowCount; ++row)
      if (mSpeedRadioButton[static_cast<std::size_t>(row)]->isChecked()) {
        RadioButtonSpeedMouseUp(static_cast<TSpeedRow>(row));
        break;
      }
  }
  UpdatePauseButton();
}

void TFormMain::UpdatePauseButton() {
  const bool held = mRunning && (mPaused || mExecution->mHeldForSteps || mBreakHeld);
  ButtonPauseUnpause->setText(held ? QStringLiteral("Continue") : QStringLiteral("Pause"));
}

void TFormMain::RestoreExtractionQuantity(TSpeedRow ParaRow) {
  // Automatic pacing at a low speed must not burst a raised limit's worth of
  // units after a stall.
  const std::optional<double>& defaultLimit = mExecution->mDefaultExtraction[static_cast<std::size_t>(ParaRow)];
  if (defaultLimit && SpeedThrottle(ParaRow).MaximumExtractionQuantity() != *defaultLimit)
    SpeedThrottle(ParaRow).SetMaximumExtractionQuantity(*defaultLimit);
}

bool TFormMain::BattleHeld() const {
  if (mPaused) return true;
  // Manual stepping: the enabled throttle lets through only what is granted.
  for (TSpeedRow row : {sr_actions, sr_warriors, sr_processes, sr_cycles, sr_rounds}) {
    TSpeedThrottle& throttle = const_cast<TFormMain*>(this)->SpeedThrottle(row);
    if (throttle.Enabled() && throttle.Speed() <= 0) return true;
  }
  return false;
}

TExecutionHold TFormMain::BattleHold() const {
  if (!mRunning) return eh_none;
  if (mPaused) return eh_paused;
  for (TSpeedRow row : {sr_actions, sr_warriors, sr_processes, sr_cycles, sr_rounds}) {
    TSpeedThrottle& throttle = const_cast<TFormMain*>(this)->SpeedThrottle(row);
    if (throttle.Enabled() && throttle.Speed() <= 0)
      return throttle.Quantity() >= 1 ? eh_manual_grant : eh_manual;
  }
  return eh_none;
}

// ---- Status, pictures and the processes column ----

const TExecutionStatus& TFormMain::ExecutionStatus() const { return mExecution->mShownStatus; }

void TFormMain::ExecutionBattleStarting() {
  TFormMainExecution& x = *mExecution;
  x.mBattleWarriorCount = 0;
  x.mHistoryRound = -1;
  x.mStatusShown = false;
  // The thread is idle: what it shows until it takes this battle up is an earlier one's.
  mSimulator->Lock();
  x.mBattleBefore = mSimulator->BattleNumber();
  x.mSamplesRead = mSimulator->ProcessSamples().Published();
  mSimulator->UnLock();
  ImageProcesses->SetWarriorCount(0);
  ImagePSpace->SetLayout(0, 0, mSimulatorSettings->CoreSize());
  x.MenuItemSaveResults->setEnabled(false);
  x.MenuItemCopyResults->setEnabled(false);
  x.mRateClock.invalidate();
  x.mRoundsPerSecond = 0;
  x.mRoundsDone = 0;
  x.mRoundsTotal = 0;
  x.LabelProgress->clear();
}

void TFormMain::CaptureExecutionViews() {
  TFormMainExecution& x = *mExecution;
  CaptureExecutionStatus(*mSimulator, mRunning, x.mBattleBefore, x.mStatus);
  x.mStatus.mHold = BattleHold();
  if (mRunning && x.mStatus.mWarriorCount == 0) return;  // not taken up yet

  const int count = BattleRosterPositions(*mSimulator, x.mRoster.data(), MaxBattleWarriorCount);
  for (int k = 0; k < count; ++k)
    if (x.mRoster[static_cast<std::size_t>(k)] < 0) return;  // an earlier battle's slots
  if (count == 0) return;
  const int coreSize = static_cast<int>(mSimulator->Core().size());
  const int pspaceSize = mSimulator->Warrior(0)->PSpaceSize();
  if (count != x.mBattleWarriorCount || ImageProcesses->History().WarriorCount() != count ||
      ImagePSpace->WarriorCount() != count || ImagePSpace->PSpaceSize() != pspaceSize) {
    // A new battle or pairing size: sizing allocates, once.
    x.mBattleWarriorCount = count;
    ImageProcesses->SetWarriorCount(count);
    ImagePSpace->SetLayout(count, pspaceSize, coreSize);
    x.mHistoryRound = -1;
    x.mPictureLayoutChanged = true;
  }
  for (int k = 0; k < count; ++k) {
    const TSimulatorWarrior& warrior = *mSimulator->Warrior(k);
    std::int32_t processes = warrior.ProcessQueue().Processes();
    // A process in the middle of its step is out of the queue, not dead.
    if (x.mStatus.mWarrior == k && x.mStatus.mStage >= es_fetched && x.mStatus.mStage <= es_addressed_b)
      ++processes;
    x.mProcesses[static_cast<std::size_t>(k)] = processes;
    ImagePSpace->Capture(k, warrior.PSpace().data(), warrior.PSpaceSize());
  }
  // At full speed the thread has published samples of the rounds it ran since the
  // last tick; the ring holds them in order, before the queues read here.
  const TProcessSampleRing& ring = mSimulator->ProcessSamples();
  const std::uint64_t published = ring.Published();
  const bool fullSpeed = published != x.mSamplesRead;
  if (published - x.mSamplesRead > TProcessSampleRing::Capacity)
    x.mSamplesRead = published - TProcessSampleRing::Capacity;
  TProcessSample sample;
  for (; x.mSamplesRead < published; ++x.mSamplesRead)
    if (ring.Read(x.mSamplesRead, sample, x.mSampleCounts.data()) && sample.mWarriorCount == count)
      AddProcessSample(sample.mRound, sample.mCycle, x.mSampleCounts.data());
  AddProcessSample(mSimulator->RoundSerial(), x.mStatus.mCycle, x.mProcesses.data());
  // Rounds that pass between two ticks are shown whole: the last one that ended,
  // until the round in progress covers more cycles (a long round then grows in
  // sight, and the picture does not flit between a whole round and a begun one).
  const auto span = [](const TProcessHistory& ParaHistory) {
    const int samples = ParaHistory.SampleCount();
    return samples == 0 ? -1 : ParaHistory.Cycle(samples - 1) - ParaHistory.Cycle(0);
  };
  const TProcessHistory& endedRound = ImageProcesses->EndedRound();
  ImageProcesses->ShowEndedRound(fullSpeed && endedRound.SampleCount() > 0 &&
                                 span(ImageProcesses->History()) <= span(endedRound));
}

void TFormMain::AddProcessSample(std::int64_t ParaRound, std::int32_t ParaCycle, const std::int32_t* ParaCounts) {
  TFormMainExecution& x = *mExecution;
  if (ParaRound < x.mHistoryRound) return;
  if (ParaRound != x.mHistoryRound) {
    // A round with samples is kept as the ended one.
    if (x.mHistoryRound >= 0 && ImageProcesses->History().SampleCount() > 0)
      ImageProcesses->EndRound();
    else
      ImageProcesses->History().Clear();
    x.mHistoryRound = ParaRound;
  }
  ImageProcesses->History().AddSample(ParaCycle, ParaCounts);
}

void TFormMain::ShowExecutionViews() {
  TFormMainExecution& x = *mExecution;
  if (!x.mStatusShown || !(x.mStatus == x.mShownStatus)) {
    QStringList names;
    const int count = mGUIWarriorManager ? mGUIWarriorManager->WarriorCount() : 0;
    for (int i = 0; i < count; ++i)
      names << WarriorText(mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().Warrior().Name());
    MemoExecutionStatus->setPlainText(ExecutionStatusText(x.mStatus, names));
    x.mShownStatus = x.mStatus;
    x.mStatusShown = true;
  }
  // The pictures show each warrior in its list colour; in a duel the pairing
  // in battle indices 0 and 1 changes while the layout stays.
  std::vector<std::uint32_t> colors;
  for (int k = 0; k < x.mBattleWarriorCount; ++k) {
    const int position = x.mRoster[static_cast<std::size_t>(k)];
    colors.push_back(position >= 0 ? WarriorListColor(position) : 0x00808080u);
  }
  if (x.mPictureLayoutChanged || colors != x.mPictureColors) {
    x.mPictureLayoutChanged = false;
    x.mPictureColors = colors;
    std::vector<QString> names;
    for (int k = 0; k < x.mBattleWarriorCount; ++k) {
      const int position = x.mRoster[static_cast<std::size_t>(k)];
      names.push_back(position >= 0 && position < mGUIWarriorManager->WarriorCount()
                          ? QStringLiteral("%1 (%2)").arg(position + 1).arg(WarriorText(
                                mGUIWarriorManager->Warrior(position).Editor().RedcodeCompiler().Warrior().Name()))
                          : QString::number(k + 1));
    }
    ImageProcesses->SetColors(colors);
    ImagePSpace->SetColors(colors);
    ImagePSpace->SetNames(names);
  }
  ImageProcesses->update();
  ImagePSpace->Render();
  if (mRunning && BattleHeld()) UpdateProcessesColumn();
  // A long battle shows how it stands and how far it is, refresh by refresh.
  if (mRunning && x.mShowBattleFigures) {
    ShowWarriorTallies();
    ShowBattleProgress();
  }
}

void TFormMain::UpdateProcessesColumn() {
  if (!mSimulator || !mExecution) return;
  TFormMainExecution& x = *mExecution;
  const int rows = WarriorListView->topLevelItemCount();
  std::vector<std::int32_t>& counts = x.mListProcesses;
  counts.assign(static_cast<std::size_t>(rows), -1);
  mSimulator->Lock();
  TSimulatorBattle& roster = mSimulator->Battle();
  const int known = x.mShowBattleFigures ? std::min(rows, static_cast<int>(roster.WarriorCount())) : 0;
  if (mRunning) {
    // Only the warriors of the battle or pairing in progress have live queues.
    TExecutionStatus status;
    CaptureExecutionStatus(*mSimulator, true, x.mBattleBefore, status);
    const int count = status.mWarriorCount == 0
                          ? 0
                          : BattleRosterPositions(*mSimulator, x.mRoster.data(), MaxBattleWarriorCount);
    for (int k = 0; k < count; ++k) {
      const int position = x.mRoster[static_cast<std::size_t>(k)];
      if (position < 0 || position >= known) continue;
      std::int32_t processes = mSimulator->Warrior(k)->ProcessQueue().Processes();
      if (status.mWarrior == k && status.mStage >= es_fetched && status.mStage <= es_addressed_b) ++processes;
      counts[static_cast<std::size_t>(position)] = processes;
    }
  } else {
    // After a battle every warrior keeps the queue of its last round.
    for (int i = 0; i < known; ++i)
      counts[static_cast<std::size_t>(i)] = roster.GetWarrior(i)->ProcessQueue().Processes();
  }
  mSimulator->UnLock();
  for (int i = 0; i < rows; ++i) {
    const std::int32_t count = counts[static_cast<std::size_t>(i)];
    QTreeWidgetItem* item = WarriorListView->topLevelItem(i);
    const QString text = count < 0 ? QString() : QString::number(count);
    if (item->text(ProcessesColumn) != text) item->setText(ProcessesColumn, text);
  }
}

void TFormMain::FillWarriorListResults() {
  if (!mSimulator || !mExecution) return;
  ShowWarriorTallies();
  UpdateProcessesColumn();
}

void TFormMain::ShowWarriorTallies() {
  const TSimulatorBattle& battle = mSimulator->Battle();
  const int rows = WarriorListView->topLevelItemCount();
  // Until the thread has taken a new battle up, its warriors hold the last one's figures.
  const bool shown = mExecution->mShowBattleFigures && (!mRunning || mExecution->mStatus.mWarriorCount > 0);
  const int known = shown ? std::min(rows, static_cast<int>(battle.WarriorCount())) : 0;
  // The tallies are the thread's atomics: read without the lock, they are
  // at most a round behind while a battle runs.
  for (int i = 0; i < rows; ++i) {
    const TSimulatorWarrior* warrior = i < known ? battle.GetWarrior(i) : nullptr;
    QTreeWidgetItem* item = WarriorListView->topLevelItem(i);
    const auto show = [item](int ParaColumn, const QString& ParaText) {
      // Only a change is set: each one reaches the view as it happens.
      if (item->text(ParaColumn) != ParaText) item->setText(ParaColumn, ParaText);
    };
    show(ScoreColumn, warrior != nullptr ? QString::number(warrior->Score()) : QString());
    show(WinsColumn, warrior != nullptr ? QString::number(warrior->Wins()) : QString());
    show(TiesColumn, warrior != nullptr ? QString::number(warrior->Ties()) : QString());
    show(LossesColumn, warrior != nullptr ? QString::number(warrior->Losses()) : QString());
  }
}

void TFormMain::ShowBattleProgress() {
  TFormMainExecution& x = *mExecution;
  const TExecutionStatus& s = x.mStatus;
  if (!mRunning || s.mWarriorCount == 0 || s.mRounds <= 0) return;
  // Rounds done: the whole pairings before this one, and this one's rounds before the current.
  const bool duel = s.mBattleType == sbt_duel && s.mPairingCount > 0;
  const std::int64_t rounds = s.mRounds;
  const std::int64_t done = (duel ? static_cast<std::int64_t>(std::max(s.mPairing - 1, 0)) * rounds : 0) +
                            std::max(s.mRound - 1, 0);
  const std::int64_t total = duel ? static_cast<std::int64_t>(s.mPairingCount) * rounds : rounds;
  x.mRoundsDone = done;
  x.mRoundsTotal = total;
  if (!x.mRateClock.isValid()) {
    x.mRateClock.start();
    x.mRateRounds = done;
  } else if (const qint64 elapsed = x.mRateClock.elapsed(); elapsed >= 1000) {
    // A held battle has no rate: its time left is unknown.
    x.mRoundsPerSecond = static_cast<double>(done - x.mRateRounds) * 1000.0 / static_cast<double>(elapsed);
    x.mRateClock.start();
    x.mRateRounds = done;
  }
  const QLocale locale;
  QString text = QStringLiteral("Round %1 of %2").arg(locale.toString(done + 1), locale.toString(total));
  if (duel)
    text += QStringLiteral(", pairing %1 of %2 (%3 vs %4)")
                .arg(s.mPairing)
                .arg(s.mPairingCount)
                .arg(s.mPairingRoster[0] + 1)
                .arg(s.mPairingRoster[1] + 1);
  if (x.mRoundsPerSecond > 0) {
    const auto left = static_cast<qint64>(std::ceil(static_cast<double>(total - done) / x.mRoundsPerSecond));
    text += QStringLiteral(", %1 rounds/s, %2 left")
                .arg(locale.toString(x.mRoundsPerSecond, 'f', x.mRoundsPerSecond < 10 ? 1 : 0))
                .arg(left >= 3600 ? QStringLiteral("%1:%2:%3")
                                        .arg(left / 3600)
                                        .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(left % 60, 2, 10, QLatin1Char('0'))
                                  : QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0')));
  }
  if (x.LabelProgress->text() != text) x.LabelProgress->setText(text);
}

// ---- Results ----

void TFormMain::ExecutionBattleEnded() {
  TFormMainExecution& x = *mExecution;
  // Neither a pause nor a hold for steps outlives its battle.
  if (mPaused) {
    mSimulator->UnPause();
    mPaused = false;
  }
  x.mHeldForSteps = false;
  UpdatePauseButton();
  // The final figures are the list's.
  x.LabelProgress->clear();
  TBattleResults results;
  results.SetSettings(*mSimulatorSettings, mSimulator->ParallelExecution());
  const TSimulatorBattle& battle = mSimulator->Battle();
  const int count = std::min(static_cast<int>(battle.WarriorCount()), mGUIWarriorManager->WarriorCount());
  for (int i = 0; i < count; ++i) {
    const TSimulatorWarrior* warrior = battle.GetWarrior(i);
    if (warrior == nullptr) continue;
    TWarriorEditor& editor = mGUIWarriorManager->Warrior(i).Editor();
    const TRedcodeWarrior& assembled = editor.RedcodeCompiler().Warrior();
    TBattleResultRow row;
    if (const auto* window = dynamic_cast<const TFormEditorMain*>(&editor))
      row.mFile = QDir::toNativeSeparators(window->CurrentFileName());
    row.mName = WarriorText(assembled.Name());
    row.mAuthor = WarriorText(assembled.Author());
    row.mScore = warrior->Score();
    row.mWins = warrior->Wins();
    row.mTies = warrior->Ties();
    row.mLosses = warrior->Losses();
    row.mSize = assembled.Size();
    results.mRows.push_back(std::move(row));
  }
  x.mResults = std::move(results);
  x.MenuItemSaveResults->setEnabled(true);
  x.MenuItemCopyResults->setEnabled(true);
}

QString TFormMain::BattleResultsCsv() const {
  return mExecution->mResults ? mExecution->mResults->Csv() : QString();
}

void TFormMain::SetResultsFileQuestion(std::function<QString()> ParaQuestion) {
  mExecution->mResultsFileQuestion = std::move(ParaQuestion);
}

void TFormMain::SaveResultsClick() {
  TFormMainExecution& x = *mExecution;
  if (!x.mResults) return;
  QString path;
  if (x.mResultsFileQuestion) {
    path = x.mResultsFileQuestion();
  } else {
    const QString directory = x.mResultsDirectory.isEmpty() ? QDir::homePath() : x.mResultsDirectory;
    path = QFileDialog::getSaveFileName(this, QStringLiteral("Save results"),
                                        QDir(directory).filePath(QStringLiteral("results.csv")),
                                        QStringLiteral("CSV files (*.csv);;All files (*)"));
  }
  if (path.isEmpty()) return;
  x.mResultsDirectory = QFileInfo(path).absolutePath();
  QString error;
  if (!SaveBattleResults(*x.mResults, path, error))
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("The results could not be saved to %1: %2")
                             .arg(QDir::toNativeSeparators(path), error));
}

void TFormMain::CopyResultsClick() {
  if (!mExecution->mResults) return;
  QApplication::clipboard()->setText(mExecution->mResults->Csv());
}

}  // namespace halvorn
