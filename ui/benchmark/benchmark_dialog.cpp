/*
 * Plays benchmark batches from a dialog: checked warriors of the main window's list meet either
 * the files of a folder or the unchecked rest of the list. Start gathers the warriors and pairings
 * in the window's thread, then hands them to one worker thread, which runs the batch and writes
 * mResult. Meanwhile the window draws from its own copy, mShown, and a timer moves progress and
 * finished pairings across under mProgressMutex. WorkerEnded, queued back to the window's thread,
 * joins the worker and replaces mShown with the full result. The worker uses members of the
 * dialog, so every way of closing it sets mCancel and joins first.
 */
#include "ui/benchmark/benchmark_dialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <sstream>

#include "assembler/battle_settings.h"
#include "cli/batch_command.h"
#include "cli/batch_report.h"
#include "cli/warrior_loader.h"
#include "ui/benchmark/score_chart.h"
#include "ui/common/number_item.h"
#include "ui/common/save_results.h"

namespace halvorn {

namespace {

// The order must match the header labels given in the constructor. tc_count stays last, because it
// serves as the table's number of columns.
enum TColumn { tc_warrior, tc_opponent, tc_wins, tc_losses, tc_ties, tc_score, tc_count };
// The warrior and opponent cells keep their index into mEntries under this role. Row numbers
// change whenever the table is sorted or filled again, so a row is identified by these two indices
// instead.
constexpr int EntryRole = Qt::UserRole + 1;
// How often the progress bar and the time left change while a batch runs.
constexpr int ProgressIntervalMs = 100;

QString FromUtf8(const std::string& ParaText) { return QString::fromUtf8(ParaText.data(), static_cast<qsizetype>(ParaText.size())); }

}  // namespace

TBenchmarkDialog::TBenchmarkDialog(const std::vector<TListWarrior>& ParaList, const TBattleSettings& ParaSettings,
                                   QWidget* ParaParent)
    : QDialog(ParaParent), mList(ParaList), mSettings(ParaSettings) {
  setObjectName(QStringLiteral("BenchmarkDialog"));
  setWindowTitle(QStringLiteral("Benchmark"));

  // Who plays: warriors of the list against a folder or the rest of the list.
  auto* groupWarriors = new QGroupBox(QStringLiteral("Warriors to score"), this);
  ListChallengers = new QListWidget(groupWarriors);
  ListChallengers->setObjectName(QStringLiteral("ListChallengers"));
  // Rows are added in the order of mList and stay in it, so a row number here is also an index
  // into mList. Start and SetChallengers rely on that; sorting or filtering this widget would
  // break it.
  for (std::size_t i = 0; i < mList.size(); ++i) {
    auto* item = new QListWidgetItem(mList[i].mName, ListChallengers);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
  }
  (new QVBoxLayout(groupWarriors))->addWidget(ListChallengers);

  auto* groupOpponents = new QGroupBox(QStringLiteral("Opponents"), this);
  RadioFolder = new QRadioButton(QStringLiteral("Every warrior of a folder:"), groupOpponents);
  RadioFolder->setObjectName(QStringLiteral("RadioFolder"));
  EditFolder = new QLineEdit(groupOpponents);
  EditFolder->setObjectName(QStringLiteral("EditFolder"));
  ButtonBrowse = new QPushButton(QStringLiteral("Browse..."), groupOpponents);
  RadioList = new QRadioButton(QStringLiteral("The other warriors of the list"), groupOpponents);
  RadioList->setObjectName(QStringLiteral("RadioList"));
  RadioFolder->setChecked(true);
  SpinRounds = new QSpinBox(groupOpponents);
  SpinRounds->setObjectName(QStringLiteral("SpinRounds"));
  // The range has to be set before the value: a new QSpinBox allows 0 to 99 and would cut a larger
  // number of rounds down to 99.
  SpinRounds->setRange(1, MaxRoundsLimit);
  SpinRounds->setValue(std::clamp(mSettings.mMaxRounds, 1, MaxRoundsLimit));
  SpinThreads = new QSpinBox(groupOpponents);
  SpinThreads->setObjectName(QStringLiteral("SpinThreads"));
  SpinThreads->setRange(1, cli::MaxThreads);
  // hardware_concurrency may return 0 when the number is not known; one thread is used then. A
  // number above cli::MaxThreads is cut down by the range set before.
  const unsigned cores = std::thread::hardware_concurrency();
  SpinThreads->setValue(cores > 0 ? static_cast<int>(cores) : 1);
  LabelSettings = new QLabel(
      QStringLiteral("Core %1, cycles %2, processes %3, length %4, distance %5, P-space %6 (the battle settings)")
          .arg(mSettings.mCoreSize)
          .arg(mSettings.mMaxCycles)
          .arg(mSettings.mMaxProcesses)
          .arg(mSettings.mMaxWarriorSize)
          .arg(mSettings.mMinDistance)
          .arg(mSettings.mPSpaceSize),
      groupOpponents);
  LabelSettings->setWordWrap(true);
  auto* grid = new QGridLayout(groupOpponents);
  grid->addWidget(RadioFolder, 0, 0, 1, 3);
  grid->addWidget(EditFolder, 1, 0, 1, 2);
  grid->addWidget(ButtonBrowse, 1, 2);
  grid->addWidget(RadioList, 2, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Rounds per pairing:"), groupOpponents), 3, 0);
  grid->addWidget(SpinRounds, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Threads:"), groupOpponents), 4, 0);
  grid->addWidget(SpinThreads, 4, 1);
  grid->addWidget(LabelSettings, 5, 0, 1, 3);

  auto* top = new QHBoxLayout;
  top->addWidget(groupWarriors, 1);
  top->addWidget(groupOpponents, 2);

  ButtonStart = new QPushButton(QStringLiteral("Start"), this);
  ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonSave = new QPushButton(QStringLiteral("Save results..."), this);
  ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
  auto* buttonClose = new QPushButton(QStringLiteral("Close"), this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  LabelStatus = new QLabel(QStringLiteral("Choose the warriors and their opponents, then Start."), this);
  LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
  // A long status wraps instead of widening the window past the screen.
  LabelStatus->setWordWrap(true);
  // With the Ignored policy the layout takes no notice of how wide the text would like to be, so
  // the label gets the width that is there and wraps within it.
  LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonStart);
  buttons->addWidget(ButtonCancel);
  buttons->addWidget(ProgressBar, 1);
  buttons->addWidget(ButtonSave);
  buttons->addWidget(buttonClose);

  TableResults = new QTableWidget(0, tc_count, this);
  TableResults->setObjectName(QStringLiteral("TableResults"));
  TableResults->setHorizontalHeaderLabels({QStringLiteral("Warrior"), QStringLiteral("Opponent"),
                                           QStringLiteral("Wins"), QStringLiteral("Losses"), QStringLiteral("Ties"),
                                           QStringLiteral("Score")});
  TableResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableResults->setSelectionMode(QAbstractItemView::SingleSelection);
  TableResults->verticalHeader()->setVisible(false);
  TableResults->verticalHeader()->setDefaultSectionSize(TableResults->fontMetrics().height() + 6);
  TableResults->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TableResults->horizontalHeader()->setStretchLastSection(true);
  TableResults->setToolTip(QStringLiteral("Double click a row to load that pairing into the main window"));
  Chart = new TScoreChart(this);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(TableResults);
  splitter->addWidget(Chart);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({600, 420});
  LabelAverages = new QLabel(this);
  LabelAverages->setObjectName(QStringLiteral("LabelAverages"));
  LabelAverages->setWordWrap(true);
  LabelAverages->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->addWidget(LabelStatus);
  layout->addWidget(splitter, 1);
  layout->addWidget(LabelAverages);
  resize(1060, 700);

  connect(ButtonStart, &QPushButton::clicked, this, &TBenchmarkDialog::Start);
  connect(ButtonCancel, &QPushButton::clicked, this, &TBenchmarkDialog::Cancel);
  connect(ButtonSave, &QPushButton::clicked, this, &TBenchmarkDialog::SaveResults);
  connect(buttonClose, &QPushButton::clicked, this, &TBenchmarkDialog::reject);
  // An empty string means that the player dismissed the folder dialog; the folder and the choice
  // of opponents then stay as they were.
  connect(ButtonBrowse, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Opponents"), EditFolder->text());
    if (!folder.isEmpty()) SetOpponentFolder(folder);
  });
  connect(TableResults, &QTableWidget::cellDoubleClicked, this, [this](int ParaRow, int) { RowDoubleClicked(ParaRow); });
  // Picking another row redraws the chart through this signal. ShowResults blocks the table's
  // signals while it fills the rows and calls ShowChart itself.
  connect(TableResults, &QTableWidget::itemSelectionChanged, this, &TBenchmarkDialog::ShowChart);
  mProgressTimer = new QTimer(this);
  mProgressTimer->setInterval(ProgressIntervalMs);
  connect(mProgressTimer, &QTimer::timeout, this, &TBenchmarkDialog::ShowProgress);
  UpdateButtons();
}

// Destroying a std::thread that is still joinable ends the program, and the worker still uses
// mResult, mWarriors and the mutex. It is therefore joined before any member goes away. A
// WorkerEnded call still queued at that point is dropped by Qt together with the dialog.
TBenchmarkDialog::~TBenchmarkDialog() {
  mCancel.store(true);
  if (mWorker.joinable()) mWorker.join();
}

// Giving a folder also chooses it as the source of opponents. Radio buttons with the same parent
// exclude each other, so this unchecks RadioList, the button Start looks at.
void TBenchmarkDialog::SetOpponentFolder(const QString& ParaFolder) {
  EditFolder->setText(ParaFolder);
  RadioFolder->setChecked(true);
}

void TBenchmarkDialog::SetOpponentsFromList() { RadioList->setChecked(true); }

// Replaces the whole choice instead of adding to it: with indices 0 and 2, rows 0 and 2 end up
// checked and all others unchecked. Indices outside the list match no row and have no effect.
void TBenchmarkDialog::SetChallengers(const std::vector<int>& ParaListIndices) {
  for (int i = 0; i < ListChallengers->count(); ++i)
    ListChallengers->item(i)->setCheckState(
        std::find(ParaListIndices.begin(), ParaListIndices.end(), i) != ParaListIndices.end() ? Qt::Checked
                                                                                                : Qt::Unchecked);
}

void TBenchmarkDialog::SetRounds(int ParaRounds) { SpinRounds->setValue(ParaRounds); }
void TBenchmarkDialog::SetThreads(int ParaThreads) { SpinThreads->setValue(ParaThreads); }

// Called whenever a run starts or ends. It asks mShown and not mResult whether there is something
// to save, because the worker may be writing mResult while a run is under way.
void TBenchmarkDialog::UpdateButtons() {
  const bool running = Running();
  ButtonStart->setEnabled(!running);
  ButtonCancel->setEnabled(running);
  ButtonSave->setEnabled(!running && !mShown.mPairings.empty());
  ListChallengers->setEnabled(!running);
  RadioFolder->setEnabled(!running);
  RadioList->setEnabled(!running);
  EditFolder->setEnabled(!running);
  ButtonBrowse->setEnabled(!running);
  SpinRounds->setEnabled(!running);
  SpinThreads->setEnabled(!running);
}

// Everything is gathered in local variables first. A return before the pairings are known changes
// at most the status line, so the results of the run before stay on show and can still be saved.
void TBenchmarkDialog::Start() {
  if (Running()) return;
  cli::TBatchResult batch;
  batch.mKind = cli::bk_benchmark;
  // The rounds come from the spin box, where the player may have changed them; the other limits
  // are those of the battle settings shown in the dialog.
  batch.mSettings.mRounds = SpinRounds->value();
  batch.mSettings.mCoreSize = mSettings.mCoreSize;
  batch.mSettings.mCycles = mSettings.mMaxCycles;
  batch.mSettings.mProcesses = mSettings.mMaxProcesses;
  batch.mSettings.mMaxLength = mSettings.mMaxWarriorSize;
  batch.mSettings.mMinDistance = mSettings.mMinDistance;
  batch.mSettings.mPSpaceSize = mSettings.mPSpaceSize;
  // A seed set beforehand is used as it is; otherwise each run draws a new 64-bit one.
  batch.mSettings.mSeed = mSeed ? *mSeed : QRandomGenerator::global()->generate64();
  const TsimulatorSettings duel = cli::DuelSettings(batch.mSettings);
  // Opponents from a folder are assembled under the same settings the batch is played with.
  // Warriors of the list are not assembled again: they play with the code they already have.
  const AssemblerSettings assembler = AssemblerSettingsFor(duel, 2);
  std::vector<cli::TBattleWarrior> warriors;
  std::vector<TSide> sides;
  // warriors, sides and batch.mEntries grow together here and nowhere else, so one index means the
  // same warrior in all three. Table cells, SideCaption and RowDoubleClicked depend on this, which
  // is why a warrior that is left out must be added to none of them.
  const auto add = [&](const cli::TBattleWarrior& ParaWarrior, const TSide& ParaSide, bool ParaOpponent) {
    // The limit itself is still allowed: with a maximum of 100, a warrior of 100 instructions
    // plays and one of 101 is left out.
    if (static_cast<int>(ParaWarrior.mCode.size()) > mSettings.mMaxWarriorSize) {
      // A warrior never saved has no file: it is named as the list names it.
      batch.mLeftOut.push_back({ParaWarrior.mFile.empty() ? ParaSide.mName.toStdString() : ParaWarrior.mFile,
                                std::to_string(ParaWarrior.mCode.size()) + " instructions; at most " +
                                    std::to_string(mSettings.mMaxWarriorSize) + " are allowed"});
      return;
    }
    warriors.push_back(ParaWarrior);
    sides.push_back(ParaSide);
    batch.mEntries.push_back({ParaWarrior.mFile, ParaWarrior.mName, ParaWarrior.mAuthor, ParaOpponent});
  };
  const auto addListWarrior = [&](int ParaIndex, bool ParaOpponent) {
    const TListWarrior& entry = mList[static_cast<std::size_t>(ParaIndex)];
    if (entry.mWarrior.mCode.empty()) {
      batch.mLeftOut.push_back({entry.mName.toStdString(), "no assembled code"});
      return;
    }
    // A side from the list carries its list index and name and no path. A side from a folder has
    // index -1, no name and its full path, which lets the receiver of mLoadPairing tell the two
    // apart.
    add(entry.mWarrior, {ParaIndex, entry.mName, {}}, ParaOpponent);
  };
  for (int i = 0; i < ListChallengers->count(); ++i)
    if (ListChallengers->item(i)->checkState() == Qt::Checked) addListWarrior(i, false);
  // Checked rows were added above as challengers; the unchecked ones follow as opponents, so no
  // warrior of the list is entered twice. If all rows are checked, no entry is marked as an
  // opponent.
  if (RadioList->isChecked()) {
    for (int i = 0; i < ListChallengers->count(); ++i)
      if (ListChallengers->item(i)->checkState() != Qt::Checked) addListWarrior(i, true);
  } else {
    std::vector<std::string> files;
    std::string error;
    // Full paths, as the list's warriors have: what a player can find the files by again.
    if (EditFolder->text().isEmpty() ||
        !cli::BatchFiles(QFile::encodeName(QFileInfo(EditFolder->text()).absoluteFilePath()).toStdString(), files,
                         error)) {
      LabelStatus->setText(EditFolder->text().isEmpty() ? QStringLiteral("Choose the folder of the opponents.")
                                                        : FromUtf8(error));
      return;
    }
    // The files are assembled here, before the worker exists, so the list of warriors is complete
    // and no longer changes by the time the batch reads it.
    for (const std::string& file : files) {
      cli::TBattleWarrior warrior;
      std::string messages;
      if (cli::LoadWarrior(file, assembler, mSettings.mCoreSize, warrior, messages))
        add(warrior, {-1, {}, FromUtf8(file)}, true);
      else
        batch.mLeftOut.push_back({file, messages.substr(0, messages.find('\n'))});
    }
  }
  batch.mPairings = cli::BatchPairings(batch.mEntries, batch.mKind);
  if (batch.mPairings.empty()) {
    LabelStatus->setText(QStringLiteral("Nothing to play: check a warrior of the list and choose opponents that assemble."));
    return;
  }

  mResult = std::move(batch);
  // This copy gives the window something to draw from without locking mResult, which belongs to
  // the worker until it is joined. It also has as many pairings as mResult, so the pairing numbers
  // the worker reports fit both.
  mShown = mResult;
  mShownStale = false;
  // An invalid timer makes ShowProgress fill the table as soon as the first pairing has ended,
  // without waiting out the pause between fillings.
  mSinceShown.invalidate();
  mWarriors = std::move(warriors);
  mSides = std::move(sides);
  // Cancel, closeEvent and reject leave the flag set, so it must be cleared before the new worker
  // gets to see it.
  mCancel.store(false);
  {
    // Pairings left from an earlier run must go: their numbers would be taken as places in the new
    // mShown and put old scores there.
    const std::lock_guard<std::mutex> lock(mProgressMutex);
    mProgressNew = false;
    mFinished.clear();
  }
  // A new run: no rows, best warrior first until the player sorts.
  TableResults->setSortingEnabled(false);
  TableResults->setRowCount(0);
  // Section -1 means that no column is sorted by. When ShowResults turns sorting on again, the
  // rows then keep the order in which they were inserted.
  TableResults->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  Chart->SetBars({});
  LabelAverages->clear();
  // A maximum of 0 would turn the bar into a busy indicator; the check for empty pairings above
  // makes it at least 1.
  ProgressBar->setRange(0, static_cast<int>(mResult.mPairings.size()));
  ProgressBar->setValue(0);
  LabelStatus->setText(QStringLiteral("Playing %1 pairings...").arg(mResult.mPairings.size()));
  LabelStatus->setToolTip({});
  mClock.start();
  // Read here because widgets may be used only in the window's thread.
  const int threads = SpinThreads->value();
  // The worker gets its own copy of the watch function, so setting mPairingWatch later does not
  // touch the one in use. The copy lives in the thread's function object and so outlasts the
  // control that refers to it.
  mWorker = std::thread([this, threads, watch = mPairingWatch] {
    cli::TBatchControl control;
    control.mCancel = &mCancel;
    control.mProgress = [this](const cli::TRunProgress& ParaProgress) {
      const std::lock_guard<std::mutex> lock(mProgressMutex);
      // A newer report overwrites one not yet looked at, since only the latest state matters for
      // the progress line. Finished pairings are collected in a list instead, because none may be
      // lost.
      mProgress = ParaProgress;
      mProgressNew = true;
    };
    // Finished pairings wait here for the window's next look, as the progress does.
    control.mPairingDone = [this, &watch](int ParaPairing, const cli::TBatchPairing& ParaResult) {
      {
        // The inner block ends the lock before the watch function is called, so a slow one does
        // not hold up ShowProgress. The watch function does not run in the window's thread.
        const std::lock_guard<std::mutex> lock(mProgressMutex);
        mFinished.emplace_back(ParaPairing, ParaResult);
      }
      if (watch) watch(ParaPairing, ParaResult);
    };
    cli::RunBatch(mResult, mWarriors, threads, control);
    // The call has to be queued: run directly, WorkerEnded would use widgets outside the window's
    // thread, and the worker would try to join itself.
    QMetaObject::invokeMethod(this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
  });
  mProgressTimer->start();
  UpdateButtons();
}

// This sets the flag and returns without waiting. The run ends as any other does, through
// WorkerEnded, which then reports partial results.
void TBenchmarkDialog::Cancel() {
  if (!Running()) return;
  mCancel.store(true);
  LabelStatus->setText(QStringLiteral("Cancelling: the rounds under way finish..."));
}

// Runs on each tick of the timer and once more from WorkerEnded. It merges what the worker left,
// fills the table again if that is due, and then updates the progress line.
void TBenchmarkDialog::ShowProgress() {
  cli::TRunProgress progress;
  bool progressNew = false;
  std::vector<std::pair<int, cli::TBatchPairing>> finished;
  {
    // The lock is held just long enough to copy the progress and swap the list, which also leaves
    // mFinished empty. Filling the table under it would make the worker wait.
    const std::lock_guard<std::mutex> lock(mProgressMutex);
    progressNew = mProgressNew;
    mProgressNew = false;
    progress = mProgress;
    finished.swap(mFinished);
  }
  for (const auto& [index, pairing] : finished) mShown.mPairings[static_cast<std::size_t>(index)] = pairing;
  mShownStale = mShownStale || !finished.empty();
  // A table of many rows takes its time to fill: it is filled again only after ten
  // times as long as the last filling took, so the window stays free to use.
  if (mShownStale && (!mSinceShown.isValid() || mSinceShown.elapsed() >= 10 * mShowCost)) {
    QElapsedTimer cost;
    cost.start();
    ShowResults(false);
    mShowCost = cost.elapsed();
    // The pause counts from the end of the filling: after one that took 40 ms, the next comes 400
    // ms later at the earliest. Pairings that arrive in between are already merged into mShown and
    // wait there.
    mSinceShown.start();
    mShownStale = false;
  }
  // After a cancel the table may still take in late pairings, but the status line is left alone so
  // that the message set by Cancel stays readable.
  if (!progressNew || !Running() || mCancel.load()) return;
  ProgressBar->setValue(progress.mPairingsDone);
  const double seconds = static_cast<double>(mClock.elapsed()) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(progress.mRoundsDone) / seconds : 0;
  // The speed so far is taken to hold for the rest, rounded to whole seconds. With 3000 of 12000
  // rounds done in 6 s the rate is 500, and the remaining 9000 rounds give 18, shown as 0:18; 125
  // seconds are shown as 2:05. A rate of 0 gives 0 instead of a division by zero.
  const long long left =
      rate > 0 ? static_cast<long long>(static_cast<double>(progress.mRounds - progress.mRoundsDone) / rate + 0.5) : 0;
  LabelStatus->setText(QStringLiteral("%1 of %2 pairings, %3 rounds/s, %4:%5 left")
                           .arg(progress.mPairingsDone)
                           .arg(progress.mPairings)
                           .arg(static_cast<long long>(rate))
                           .arg(left / 60)
                           .arg(left % 60, 2, 10, QLatin1Char('0')));
  emit ProgressChanged(progress.mPairingsDone, progress.mPairings);
}

void TBenchmarkDialog::WorkerEnded() {
  mProgressTimer->stop();
  ShowProgress();  // the last pairings, before the results
  // closeEvent or reject may have joined the worker already while this call was still queued,
  // hence the test. Once it is joined, nobody else writes mResult and it can be copied without a
  // lock.
  if (mWorker.joinable()) mWorker.join();
  mShown = mResult;
  int done = 0;
  // Counted from the pairings themselves, because a cancelled batch holds some that never
  // finished.
  for (const cli::TBatchPairing& p : mResult.mPairings) done += p.mDone ? 1 : 0;
  ProgressBar->setValue(done);
  const double seconds = static_cast<double>(mClock.elapsed()) / 1000.0;
  QString status = mResult.Partial()
                       ? QStringLiteral("Cancelled: %1 of %2 pairings finished; the results are partial.")
                             .arg(done)
                             .arg(mResult.mPairings.size())
                       : QStringLiteral("Finished %1 pairings in %2 s.").arg(done).arg(seconds, 0, 'f', 1);
  // A folder may leave out many: the line names a few by file name, the tooltip
  // every one by path with its reason, so that the window keeps its width.
  QStringList leftOut;
  if (!mResult.mLeftOut.empty()) {
    constexpr qsizetype Named = 3;
    QStringList names;
    for (const cli::TLeftOut& left : mResult.mLeftOut) {
      const QString file = FromUtf8(left.mFile);
      if (names.size() < Named) names << QFileInfo(file).fileName();
      leftOut << QStringLiteral("%1: %2").arg(file, FromUtf8(left.mMessage));
    }
    // With five left out, three are named and the line ends with "and 2 more"; with three or fewer
    // this is 0 and nothing is added.
    const qsizetype more = leftOut.size() - names.size();
    status += QStringLiteral(" Left out (they do not assemble): ") + names.join(QStringLiteral(", ")) +
              (more > 0 ? QStringLiteral(" and %1 more").arg(more) : QString());
  }
  LabelStatus->setText(status);
  LabelStatus->setToolTip(leftOut.join(QLatin1Char('\n')));
  ShowResults(true);
  UpdateButtons();
  // Emitted last, so that whoever listens finds the final table, status and buttons in place.
  emit Finished();
}

// ParaEntry is an index into the entries, not a row of the table or of the list. The name comes
// from mShown, so it can be asked for during a run.
QString TBenchmarkDialog::SideCaption(int ParaEntry) const {
  return FromUtf8(mShown.mEntries[static_cast<std::size_t>(ParaEntry)].mName);
}

// Builds all rows anew from mShown, then puts back the player's sorting, selection and scroll
// position. The selection is remembered as a pair of entry indices, since the same pairing may
// land in another row; -1 stands for no selection.
void TBenchmarkDialog::ShowResults(bool ParaFinal) {
  // What the player looks at, to find again among the new rows.
  const auto entryOf = [this](int ParaRow, int ParaColumn) {
    const QTableWidgetItem* item = TableResults->item(ParaRow, ParaColumn);
    return item != nullptr ? item->data(EntryRole).toInt() : -1;
  };
  const QModelIndexList selectedRows = TableResults->selectionModel()->selectedRows();
  const int selected = selectedRows.isEmpty() ? -1 : selectedRows.front().row();
  const std::pair<int, int> selectedPairing =
      selected < 0 ? std::pair{-1, -1} : std::pair{entryOf(selected, tc_warrior), entryOf(selected, tc_opponent)};
  const int scroll = TableResults->verticalScrollBar()->value();

  const auto standings = cli::Standings(mShown);
  const QSignalBlocker quiet(TableResults);  // the chart is drawn once, at the end
  // With sorting on, setting a cell in the sorted column could move the row at once, and the cells
  // that follow would end up in a different row.
  TableResults->setSortingEnabled(false);
  TableResults->setRowCount(0);
  QStringList averages;
  for (const cli::TStanding& standing : standings) {
    // Before its first pairing ends a warrior has no average, not one of 0.
    averages << (standing.mRows.empty()
                     ? QStringLiteral("%1 (no result yet)").arg(SideCaption(standing.mEntry))
                     : QStringLiteral("%1 %2").arg(SideCaption(standing.mEntry)).arg(standing.mAverage, 0, 'f', 2));
    for (const cli::TStandingRow& row : standing.mRows) {
      const int r = TableResults->rowCount();
      TableResults->insertRow(r);
      auto* warrior = new QTableWidgetItem(SideCaption(standing.mEntry));
      warrior->setData(EntryRole, standing.mEntry);
      auto* opponent = new QTableWidgetItem(SideCaption(row.mOpponent));
      opponent->setData(EntryRole, row.mOpponent);
      TableResults->setItem(r, tc_warrior, warrior);
      TableResults->setItem(r, tc_opponent, opponent);
      TableResults->setItem(r, tc_wins, new TNumberItem(static_cast<double>(row.mWins), 0));
      TableResults->setItem(r, tc_losses, new TNumberItem(static_cast<double>(row.mLosses), 0));
      TableResults->setItem(r, tc_ties, new TNumberItem(static_cast<double>(row.mTies), 0));
      TableResults->setItem(r, tc_score, new TNumberItem(row.mScore, 2));
    }
  }
  // In the player's order, if the player sorted (a new run starts best warrior first).
  TableResults->setSortingEnabled(true);
  LabelAverages->setText(QStringLiteral("Average score%1: %2")
                             .arg(mShown.Partial() ? QStringLiteral(" (partial)") : QString())
                             .arg(averages.join(QStringLiteral(", "))));
  for (int r = 0; r < TableResults->rowCount() && selectedPairing.first >= 0; ++r)
    if (entryOf(r, tc_warrior) == selectedPairing.first && entryOf(r, tc_opponent) == selectedPairing.second)
      TableResults->selectRow(r);
  // A first row is chosen for the player only when the run has ended. Until then a table without a
  // selection stays so, and ShowChart falls back to the first of the standings. Sorting is done by
  // now, so row 0 is the one seen at the top.
  if (ParaFinal && TableResults->selectionModel()->selectedRows().isEmpty() && TableResults->rowCount() > 0)
    TableResults->selectRow(0);
  // Comes after the selection, because selecting a row can scroll the table to it.
  TableResults->verticalScrollBar()->setValue(scroll);
  ShowChart();
}

void TBenchmarkDialog::ShowChart() {
  // The bars of the warrior of the selected row, else of the best warrior.
  int entry = -1;
  // A selected row gives one item per column; the one in the warrior column carries the entry
  // whose bars are wanted.
  const auto selected = TableResults->selectedItems();
  for (const QTableWidgetItem* item : selected)
    if (item->column() == tc_warrior) entry = item->data(EntryRole).toInt();
  const auto standings = cli::Standings(mShown);
  if (entry < 0 && !standings.empty()) entry = standings.front().mEntry;
  for (const cli::TStanding& standing : standings) {
    if (standing.mEntry != entry) continue;
    std::vector<TScoreChart::TBar> bars;
    for (const cli::TStandingRow& row : standing.mRows) bars.push_back({SideCaption(row.mOpponent), row.mScore});
    Chart->SetTitle(QStringLiteral("%1: score per opponent, average %2")
                        .arg(SideCaption(entry))
                        .arg(standing.mAverage, 0, 'f', 2));
    Chart->SetBars(std::move(bars));
    return;
  }
  // Reached when there are no standings to draw, so that no bars of an earlier state remain.
  Chart->SetTitle({});
  Chart->SetBars({});
}

// Reads mResult without a lock, so it must not be called while the worker runs. SaveResults checks
// that first.
QString TBenchmarkDialog::ResultsCsv() const {
  std::ostringstream out;
  cli::PrintBatchCsv(out, mResult);
  return FromUtf8(out.str());
}

void TBenchmarkDialog::SaveResults() {
  if (Running() || mResult.mPairings.empty()) return;
  SaveResultsCsv(this, LabelStatus, mSaveFileQuestion, QStringLiteral("benchmark.csv"), ResultsCsv());
}

// ParaRow is the row as sorted on screen, so the sides are looked up by the entry indices in its
// cells. Without a function in mLoadPairing a double click does nothing.
void TBenchmarkDialog::RowDoubleClicked(int ParaRow) {
  if (!mLoadPairing) return;
  const QTableWidgetItem* warrior = TableResults->item(ParaRow, tc_warrior);
  const QTableWidgetItem* opponent = TableResults->item(ParaRow, tc_opponent);
  if (warrior == nullptr || opponent == nullptr) return;
  mLoadPairing(mSides[static_cast<std::size_t>(warrior->data(EntryRole).toInt())],
               mSides[static_cast<std::size_t>(opponent->data(EntryRole).toInt())]);
}

// Waits until the worker has stopped, which takes as long as the rounds under way. Setting mCancel
// without a run does no harm, since Start clears it again.
void TBenchmarkDialog::closeEvent(QCloseEvent* ParaEvent) {
  mCancel.store(true);
  if (mWorker.joinable()) mWorker.join();
  QDialog::closeEvent(ParaEvent);
}

// Esc and the Close button come here without a close event, so the worker has to be stopped here
// as well. If closeEvent has joined it already, joinable is false and nothing is waited for.
void TBenchmarkDialog::reject() {
  mCancel.store(true);
  if (mWorker.joinable()) mWorker.join();
  QDialog::reject();
}

}  // namespace halvorn
