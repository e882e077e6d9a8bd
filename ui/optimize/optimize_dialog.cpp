#include "ui/optimize/optimize_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <sstream>

#include "assembler/battle_settings.h"
#include "assembler/predefined.h"
#include "cli/batch_command.h"
#include "cli/battle_runner.h"
#include "cli/optimize_command.h"
#include "cli/warrior_loader.h"
#include "ui/common/number_item.h"
#include "ui/common/save_results.h"

namespace halvorn {

namespace {

enum TConstantColumn { cc_vary, cc_name, cc_value, cc_from, cc_to, cc_step, cc_count };
constexpr int CandidateRole = Qt::UserRole + 1;
constexpr int ProgressIntervalMs = 100;
constexpr int ProgressSteps = 1000;
constexpr std::size_t BestRows = 20;

QString FromUtf8(const std::string& ParaText) {
  return QString::fromUtf8(ParaText.data(), static_cast<qsizetype>(ParaText.size()));
}

QString Duration(double ParaSeconds) {
  const long long whole = static_cast<long long>(std::max(0.0, ParaSeconds) + 0.5);
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TOptimizeDialog::TOptimizeDialog(const TWarriorSource& ParaWarrior, const std::vector<TListWarrior>& ParaOthers,
                                 const TBattleSettings& ParaSettings, QWidget* ParaParent)
    : QDialog(ParaParent), mWarrior(ParaWarrior), mOthers(ParaOthers), mSettings(ParaSettings) {
  setObjectName(QStringLiteral("OptimizeDialog"));
  setWindowTitle(QStringLiteral("Optimize %1").arg(mWarrior.mName));

  // The warrior's constants: each with its value, and the range to try when checked.
  auto* groupConstants = new QGroupBox(QStringLiteral("Constants to tune"), this);
  LabelWarrior = new QLabel(groupConstants);
  LabelWarrior->setObjectName(QStringLiteral("LabelWarrior"));
  LabelWarrior->setWordWrap(true);
  TableConstants = new QTableWidget(0, cc_count, groupConstants);
  TableConstants->setObjectName(QStringLiteral("TableConstants"));
  TableConstants->setHorizontalHeaderLabels({QStringLiteral("Vary"), QStringLiteral("Constant"), QStringLiteral("Value"),
                                             QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Step")});
  TableConstants->verticalHeader()->setVisible(false);
  TableConstants->setSelectionMode(QAbstractItemView::NoSelection);
  TableConstants->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableConstants->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TableConstants->horizontalHeader()->setSectionResizeMode(cc_value, QHeaderView::Stretch);
  const int bound = mSettings.mCoreSize;
  std::vector<std::string> seen;
  for (const EquConstant& constant : EquConstants(mWarrior.mSource)) {
    if (std::find(seen.begin(), seen.end(), constant.mName) != seen.end()) continue;
    seen.push_back(constant.mName);
    const int row = TableConstants->rowCount();
    TableConstants->insertRow(row);
    auto* vary = new QCheckBox(TableConstants);
    vary->setObjectName(QStringLiteral("Vary_%1").arg(FromUtf8(constant.mName)));
    TableConstants->setCellWidget(row, cc_vary, vary);
    TableConstants->setItem(row, cc_name, new QTableWidgetItem(FromUtf8(constant.mName)));
    auto* value = new QTableWidgetItem(FromUtf8(constant.mValue));
    value->setToolTip(QStringLiteral("Line %1 of the source").arg(constant.mLine));
    TableConstants->setItem(row, cc_value, value);
    // The core size bounds what a constant can mean in an address.
    for (int column : {cc_from, cc_to, cc_step}) {
      auto* spin = new QSpinBox(TableConstants);
      spin->setRange(column == cc_step ? 1 : -bound, bound);
      spin->setValue(column == cc_step ? 1 : column == cc_from ? 0 : bound - 1);
      spin->setEnabled(false);
      TableConstants->setCellWidget(row, column, spin);
      connect(vary, &QCheckBox::toggled, spin, &QSpinBox::setEnabled);
    }
  }
  LabelWarrior->setText(
      seen.empty() ? QStringLiteral("%1 defines no constant with a one-line \"NAME EQU VALUE\": there is nothing to tune.")
                         .arg(mWarrior.mName)
                   : QStringLiteral("%1: check the constants to vary and the values to try (the core size, %2, "
                                    "bounds them).")
                         .arg(mWarrior.mName)
                         .arg(bound));
  // As tall as its rows (up to six), so that the picture gets the room.
  const int shown = std::clamp(TableConstants->rowCount(), 2, 6);
  TableConstants->setMaximumHeight(TableConstants->horizontalHeader()->sizeHint().height() +
                                   shown * TableConstants->verticalHeader()->defaultSectionSize() +
                                   2 * TableConstants->frameWidth() + 2);
  auto* constantsLayout = new QVBoxLayout(groupConstants);
  constantsLayout->addWidget(LabelWarrior);
  constantsLayout->addWidget(TableConstants);
  constantsLayout->addStretch(1);

  // Who it plays against, and how much.
  auto* groupOpponents = new QGroupBox(QStringLiteral("Opponents and rounds"), this);
  RadioFiles = new QRadioButton(QStringLiteral("The warriors of a folder or a list file:"), groupOpponents);
  RadioFiles->setObjectName(QStringLiteral("RadioFiles"));
  EditOpponents = new QLineEdit(groupOpponents);
  EditOpponents->setObjectName(QStringLiteral("EditOpponents"));
  ButtonFolder = new QPushButton(QStringLiteral("Folder..."), groupOpponents);
  ButtonListFile = new QPushButton(QStringLiteral("List file..."), groupOpponents);
  RadioList = new QRadioButton(QStringLiteral("The other warriors of the list (%1)").arg(mOthers.size()), groupOpponents);
  RadioList->setObjectName(QStringLiteral("RadioList"));
  RadioFiles->setChecked(true);
  SpinRounds = new QSpinBox(groupOpponents);
  SpinRounds->setObjectName(QStringLiteral("SpinRounds"));
  SpinRounds->setRange(1, MaxRoundsLimit);
  SpinRounds->setValue(std::clamp(mSettings.mMaxRounds, 1, MaxRoundsLimit));
  SpinRounds->setToolTip(QStringLiteral("The rounds of a pairing for the candidates that reach the last stage"));
  SpinBudget = new QSpinBox(groupOpponents);
  SpinBudget->setObjectName(QStringLiteral("SpinBudget"));
  SpinBudget->setRange(0, std::numeric_limits<int>::max());
  SpinBudget->setSingleStep(10000);
  SpinBudget->setSpecialValueText(QStringLiteral("every candidate"));
  SpinBudget->setValue(1000000);
  SpinBudget->setToolTip(QStringLiteral("Rounds in all. When every candidate does not fit, candidates are drawn "
                                        "at random and raced: the better half of each stage plays on with more rounds."));
  SpinThreads = new QSpinBox(groupOpponents);
  SpinThreads->setObjectName(QStringLiteral("SpinThreads"));
  SpinThreads->setRange(1, cli::MaxThreads);
  const unsigned cores = std::thread::hardware_concurrency();
  SpinThreads->setValue(cores > 0 ? static_cast<int>(cores) : 1);
  LabelSettings = new QLabel(QStringLiteral("Core %1, cycles %2, processes %3, length %4, distance %5, P-space %6 "
                                            "(the battle settings)")
                                 .arg(mSettings.mCoreSize)
                                 .arg(mSettings.mMaxCycles)
                                 .arg(mSettings.mMaxProcesses)
                                 .arg(mSettings.mMaxWarriorSize)
                                 .arg(mSettings.mMinDistance)
                                 .arg(mSettings.mPSpaceSize),
                             groupOpponents);
  LabelSettings->setWordWrap(true);
  auto* grid = new QGridLayout(groupOpponents);
  grid->addWidget(RadioFiles, 0, 0, 1, 4);
  grid->addWidget(EditOpponents, 1, 0, 1, 2);
  grid->addWidget(ButtonFolder, 1, 2);
  grid->addWidget(ButtonListFile, 1, 3);
  grid->addWidget(RadioList, 2, 0, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("Rounds per pairing:"), groupOpponents), 3, 0);
  grid->addWidget(SpinRounds, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Budget (rounds):"), groupOpponents), 4, 0);
  grid->addWidget(SpinBudget, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Threads:"), groupOpponents), 5, 0);
  grid->addWidget(SpinThreads, 5, 1);
  grid->addWidget(LabelSettings, 6, 0, 1, 4);
  grid->setColumnStretch(1, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(groupConstants, 3);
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
  ProgressBar->setRange(0, ProgressSteps);
  ProgressBar->setValue(0);
  LabelStatus = new QLabel(QStringLiteral("Check the constants to vary, choose the opponents, then Start."), this);
  LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
  LabelStatus->setWordWrap(true);
  LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonStart);
  buttons->addWidget(ButtonCancel);
  buttons->addWidget(ProgressBar, 1);
  buttons->addWidget(ButtonSave);
  buttons->addWidget(buttonClose);

  mPicture = new TScorePicture(this);
  mPicture->setToolTip(QString());
  TableBest = new QTableWidget(0, 0, this);
  TableBest->setObjectName(QStringLiteral("TableBest"));
  TableBest->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableBest->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableBest->setSelectionMode(QAbstractItemView::SingleSelection);
  TableBest->verticalHeader()->setVisible(false);
  TableBest->verticalHeader()->setDefaultSectionSize(TableBest->fontMetrics().height() + 6);
  TableBest->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TableBest->horizontalHeader()->setStretchLastSection(true);
  TableBest->setToolTip(QStringLiteral("The best 20; double click a row to open that variant in an editor"));
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(mPicture);
  splitter->addWidget(TableBest);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->addWidget(LabelStatus);
  layout->addWidget(splitter, 1);
  resize(1060, 740);
  splitter->setSizes({620, 420});

  connect(ButtonStart, &QPushButton::clicked, this, &TOptimizeDialog::Start);
  connect(ButtonCancel, &QPushButton::clicked, this, &TOptimizeDialog::Cancel);
  connect(ButtonSave, &QPushButton::clicked, this, &TOptimizeDialog::SaveResults);
  connect(buttonClose, &QPushButton::clicked, this, &TOptimizeDialog::reject);
  connect(ButtonFolder, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Opponents"), EditOpponents->text());
    if (!folder.isEmpty()) SetOpponents(folder);
  });
  connect(ButtonListFile, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Opponents: a list of warrior files"),
                                                      EditOpponents->text());
    if (!file.isEmpty()) SetOpponents(file);
  });
  connect(mPicture, &TScorePicture::CandidateClicked, this, &TOptimizeDialog::OpenCandidate);
  connect(TableBest, &QTableWidget::cellDoubleClicked, this, [this](int ParaRow, int) {
    if (const QTableWidgetItem* item = TableBest->item(ParaRow, 0))
      OpenCandidate(item->data(CandidateRole).toLongLong());
  });
  mProgressTimer = new QTimer(this);
  mProgressTimer->setInterval(ProgressIntervalMs);
  connect(mProgressTimer, &QTimer::timeout, this, &TOptimizeDialog::ShowProgress);
  UpdateButtons();
}

TOptimizeDialog::~TOptimizeDialog() {
  mCancel.store(true);
  if (mWorker.joinable()) mWorker.join();
}

bool TOptimizeDialog::SetVary(const QString& ParaName, std::int64_t ParaLow, std::int64_t ParaHigh, std::int64_t ParaStep) {
  for (int row = 0; row < TableConstants->rowCount(); ++row) {
    if (TableConstants->item(row, cc_name)->text() != ParaName) continue;
    qobject_cast<QCheckBox*>(TableConstants->cellWidget(row, cc_vary))->setChecked(true);
    qobject_cast<QSpinBox*>(TableConstants->cellWidget(row, cc_from))->setValue(static_cast<int>(ParaLow));
    qobject_cast<QSpinBox*>(TableConstants->cellWidget(row, cc_to))->setValue(static_cast<int>(ParaHigh));
    qobject_cast<QSpinBox*>(TableConstants->cellWidget(row, cc_step))->setValue(static_cast<int>(ParaStep));
    return true;
  }
  return false;
}

void TOptimizeDialog::SetOpponents(const QString& ParaFolderOrListFile) {
  EditOpponents->setText(ParaFolderOrListFile);
  RadioFiles->setChecked(true);
}

void TOptimizeDialog::SetOpponentsFromList() { RadioList->setChecked(true); }
void TOptimizeDialog::SetRounds(int ParaRounds) { SpinRounds->setValue(ParaRounds); }
void TOptimizeDialog::SetBudget(int ParaBudget) { SpinBudget->setValue(ParaBudget); }
void TOptimizeDialog::SetThreads(int ParaThreads) { SpinThreads->setValue(ParaThreads); }

void TOptimizeDialog::UpdateButtons() {
  const bool running = Running();
  ButtonStart->setEnabled(!running && TableConstants->rowCount() > 0);
  ButtonCancel->setEnabled(running);
  ButtonSave->setEnabled(!running && mState != nullptr && !mState->Records().empty());
  for (QWidget* widget : std::initializer_list<QWidget*>{TableConstants, RadioFiles, RadioList, EditOpponents,
                                                         ButtonFolder, ButtonListFile, SpinRounds, SpinBudget, SpinThreads})
    widget->setEnabled(!running);
}

QString TOptimizeDialog::ValuesText(std::int64_t ParaCandidate) const {
  const std::vector<std::int64_t> values = cli::CandidateValues(mSetup.mRanges, ParaCandidate);
  QStringList parts;
  for (std::size_t r = 0; r < values.size(); ++r)
    parts << QStringLiteral("%1=%2").arg(FromUtf8(mSetup.mRanges[r].mName)).arg(values[r]);
  return parts.join(QLatin1Char(' '));
}

void TOptimizeDialog::Start() {
  if (Running()) return;
  const auto refuse = [this](const QString& ParaWhy) { LabelStatus->setText(ParaWhy); };
  cli::TOptimizeSetup setup;
  setup.mWarriorFile = mWarrior.mFile.empty() ? mWarrior.mName.toStdString() : mWarrior.mFile;
  setup.mSource = mWarrior.mSource;
  for (int row = 0; row < TableConstants->rowCount(); ++row) {
    if (!qobject_cast<QCheckBox*>(TableConstants->cellWidget(row, cc_vary))->isChecked()) continue;
    cli::TVaryRange range;
    range.mName = TableConstants->item(row, cc_name)->text().toStdString();
    range.mLow = qobject_cast<QSpinBox*>(TableConstants->cellWidget(row, cc_from))->value();
    range.mHigh = qobject_cast<QSpinBox*>(TableConstants->cellWidget(row, cc_to))->value();
    range.mStep = qobject_cast<QSpinBox*>(TableConstants->cellWidget(row, cc_step))->value();
    if (range.mLow > range.mHigh)
      return refuse(QStringLiteral("%1: \"From\" is above \"To\".").arg(FromUtf8(range.mName)));
    setup.mRanges.push_back(range);
  }
  if (setup.mRanges.empty()) return refuse(QStringLiteral("Check at least one constant to vary."));
  std::string error, defined;
  if (!cli::CandidateSource(setup, 0, defined, error)) return refuse(FromUtf8(error));
  const std::int64_t space = cli::SpaceSize(setup.mRanges);
  if (space > cli::MaxCandidates)
    return refuse(QStringLiteral("The ranges hold more than %1 candidates.").arg(cli::MaxCandidates));

  cli::TBatchSettings& s = setup.mSettings;
  s.mRounds = SpinRounds->value();
  s.mCoreSize = mSettings.mCoreSize;
  s.mCycles = mSettings.mMaxCycles;
  s.mProcesses = mSettings.mMaxProcesses;
  s.mMaxLength = mSettings.mMaxWarriorSize;
  s.mMinDistance = mSettings.mMinDistance;
  s.mPSpaceSize = mSettings.mPSpaceSize;
  s.mSeed = mSeed ? *mSeed : QRandomGenerator::global()->generate64();

  // The opponents, assembled as the runner assembles them.
  const TsimulatorSettings duel = cli::DuelSettings(s);
  const AssemblerSettings assembler = AssemblerSettingsFor(duel, 2);
  std::vector<cli::TBattleWarrior> opponents;
  QStringList leftOut;
  const auto add = [&](cli::TBattleWarrior ParaWarrior, const std::string& ParaName) {
    if (ParaWarrior.mCode.empty() || static_cast<int>(ParaWarrior.mCode.size()) > s.mMaxLength) {
      leftOut << FromUtf8(ParaName);
      return;
    }
    opponents.push_back(std::move(ParaWarrior));
    setup.mSetFiles.push_back(ParaName);
  };
  if (RadioList->isChecked()) {
    for (const TListWarrior& other : mOthers) add(other.mWarrior, other.mName.toStdString());
  } else {
    std::vector<std::string> files;
    if (EditOpponents->text().isEmpty())
      return refuse(QStringLiteral("Choose the opponents: a folder of warriors or a list file."));
    if (!cli::BatchFiles(EditOpponents->text().toStdString(), files, error)) return refuse(FromUtf8(error));
    for (const std::string& file : files) {
      cli::TBattleWarrior warrior;
      std::string messages;
      if (cli::LoadWarrior(file, assembler, s.mCoreSize, warrior, messages))
        add(std::move(warrior), file);
      else
        leftOut << FromUtf8(file);
    }
  }
  if (opponents.empty()) return refuse(QStringLiteral("No opponent assembles: nothing to play against."));
  error = cli::CheckOpponents(setup, opponents);
  if (!error.empty()) return refuse(FromUtf8(error));
  const int opponentCount = static_cast<int>(opponents.size());
  const cli::TSearchPlan whole =
      cli::PlanSearch(space, opponentCount, s.mRounds, std::numeric_limits<std::int64_t>::max());
  setup.mBudget = SpinBudget->value() == 0 ? whole.mCost : SpinBudget->value();
  const cli::TSearchPlan plan = cli::PlanSearch(space, opponentCount, s.mRounds, setup.mBudget);
  if (plan.mStages.empty())
    return refuse(QStringLiteral("A budget of %1 rounds cannot race even two candidates: it needs at least %2.")
                      .arg(setup.mBudget)
                      .arg(cli::PlanSearch(2, opponentCount, s.mRounds, std::numeric_limits<std::int64_t>::max()).mCost));

  mSetup = std::move(setup);
  mOpponents = std::move(opponents);
  mState = std::make_unique<cli::TOptimizeState>(mSetup, plan);
  mCancel.store(false);
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mSnapshot = std::make_shared<const TSnapshot>();
    mStage = 0;
    mSnapshotNew = false;
    mProgress = {};
  }
  mPicture->SetRanges(mSetup.mRanges);
  TableBest->setRowCount(0);
  ProgressBar->setValue(0);
  QString search = plan.mExhaustive ? QStringLiteral("every candidate (%1)").arg(space)
                                    : QStringLiteral("%1 of %2 candidates raced in %3 stages")
                                          .arg(plan.mStages.front().mCandidates)
                                          .arg(space)
                                          .arg(plan.mStages.size());
  mStatusStart = QStringLiteral("Against %1%2: %3, %4 rounds in all, seed %5.")
                     .arg(opponentCount == 1 ? QStringLiteral("1 opponent") : QStringLiteral("%1 opponents").arg(opponentCount))
                     .arg(leftOut.isEmpty() ? QString()
                                            : QStringLiteral(" (left out, they do not assemble or are too long: %1)")
                                                  .arg(leftOut.join(QStringLiteral(", "))))
                     .arg(search)
                     .arg(plan.mCost)
                     .arg(mSetup.mSettings.mSeed);
  LabelStatus->setText(mStatusStart);
  mRoundsAtStart = 0;
  mClock.start();
  const int threads = SpinThreads->value();
  mWorker = std::thread([this, threads] {
    cli::TSearchControl control;
    control.mCancel = &mCancel;
    control.mStage = [this](std::size_t ParaStage) {
      const std::lock_guard<std::mutex> lock(mMutex);
      mStage = ParaStage;
    };
    control.mRecorded = [this](const std::vector<cli::TStageRecord>&) {
      auto snapshot = std::make_shared<const TSnapshot>(TakeSnapshot());
      const std::lock_guard<std::mutex> lock(mMutex);
      mSnapshot = std::move(snapshot);
      mSnapshotNew = true;
      mProgress = {};
      return true;
    };
    control.mProgress = [this](const cli::TRunProgress& ParaProgress) {
      const std::lock_guard<std::mutex> lock(mMutex);
      mProgress = ParaProgress;
    };
    cli::RunSearch(mSetup, *mState, mOpponents, threads, control);
    QMetaObject::invokeMethod(this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
  });
  mProgressTimer->start();
  UpdateButtons();
}

TOptimizeDialog::TSnapshot TOptimizeDialog::TakeSnapshot() {
  TSnapshot snapshot;
  snapshot.mRanking = mState->Ranking();
  const std::size_t stages = mState->Plan().mStages.size();
  for (const cli::TCandidateScore& score : snapshot.mRanking) {
    // Out of the race: it did not assemble, or the stage after its last was decided without it.
    bool out = !score.mError.empty();
    const auto next = static_cast<std::size_t>(score.mStages);
    if (!out && next < stages) {
      const std::vector<std::int64_t>& kept = mState->StageCandidates(next);
      out = !kept.empty() && std::find(kept.begin(), kept.end(), score.mCandidate) == kept.end();
    }
    snapshot.mRacedOut.push_back(out);
  }
  const auto opponents = static_cast<std::int64_t>(mSetup.mSetFiles.size());
  for (const cli::TStageRecord& record : mState->Records()) snapshot.mRoundsDone += record.mRounds * opponents;
  snapshot.mStage = mState->CurrentStage();
  return snapshot;
}

std::vector<cli::TCandidateScore> TOptimizeDialog::Ranking() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mSnapshot != nullptr ? mSnapshot->mRanking : std::vector<cli::TCandidateScore>{};
}

void TOptimizeDialog::Cancel() {
  if (!Running()) return;
  mCancel.store(true);
  LabelStatus->setText(QStringLiteral("Cancelling: the rounds under way finish..."));
}

void TOptimizeDialog::ShowProgress() {
  constexpr qint64 ResultsIntervalMs = 400;
  std::shared_ptr<const TSnapshot> snapshot;
  cli::TRunProgress progress;
  std::size_t current = 0;
  bool fresh = false;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    progress = mProgress;
    current = mStage;
    snapshot = mSnapshot;
    fresh = mSnapshotNew && (!mResultsShown.isValid() || mResultsShown.elapsed() >= ResultsIntervalMs);
    if (fresh) mSnapshotNew = false;
  }
  if (snapshot == nullptr) return;
  if (fresh) {
    ShowResults(*snapshot);
    mResultsShown.start();
  }
  if (!Running() || mCancel.load() || mState == nullptr) return;
  const cli::TSearchPlan& plan = mState->Plan();
  const std::int64_t done = snapshot->mRoundsDone + progress.mRoundsDone;
  ProgressBar->setValue(plan.mCost > 0 ? static_cast<int>(done * ProgressSteps / plan.mCost) : 0);
  const double seconds = static_cast<double>(mClock.elapsed()) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(done - mRoundsAtStart) / seconds : 0;
  const std::size_t stage = std::min(current, plan.mStages.size() - 1);
  QString best = QStringLiteral("-");
  if (!snapshot->mRanking.empty() && snapshot->mRanking.front().mError.empty())
    best = QStringLiteral("%1 (%2 \u00b1 %3)")
               .arg(ValuesText(snapshot->mRanking.front().mCandidate))
               .arg(snapshot->mRanking.front().mScore, 0, 'f', 2)
               .arg(snapshot->mRanking.front().mStandardError, 0, 'f', 2);
  LabelStatus->setText(QStringLiteral("%1\nStage %2 of %3 (%4 candidates, %5 rounds each); best so far %6; "
                                      "%7 rounds/s, %8 left")
                           .arg(mStatusStart)
                           .arg(stage + 1)
                           .arg(plan.mStages.size())
                           .arg(plan.mStages[stage].mCandidates)
                           .arg(plan.mStages[stage].mRounds)
                           .arg(best)
                           .arg(static_cast<long long>(rate))
                           .arg(rate > 0 ? Duration(static_cast<double>(plan.mCost - done) / rate) : QStringLiteral("-")));
}

void TOptimizeDialog::WorkerEnded() {
  mProgressTimer->stop();
  if (mWorker.joinable()) mWorker.join();
  // The worker is done: the state is the window's now.
  auto shared = std::make_shared<const TSnapshot>(TakeSnapshot());
  const TSnapshot& snapshot = *shared;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mSnapshot = shared;
    mSnapshotNew = false;
  }
  ShowResults(snapshot);
  const cli::TSearchPlan& plan = mState->Plan();
  const bool complete = mState->CurrentStage() >= plan.mStages.size();
  ProgressBar->setValue(complete ? ProgressSteps
                                 : static_cast<int>(snapshot.mRoundsDone * ProgressSteps / std::max<std::int64_t>(1, plan.mCost)));
  const double seconds = static_cast<double>(mClock.elapsed()) / 1000.0;
  QString status =
      complete ? QStringLiteral("Finished: %1 candidates in %2 s.").arg(snapshot.mRanking.size()).arg(seconds, 0, 'f', 1)
               : QStringLiteral("Cancelled in stage %1 of %2: the %3 candidates played so far are kept.")
                     .arg(std::min(snapshot.mStage, plan.mStages.size() - 1) + 1)
                     .arg(plan.mStages.size())
                     .arg(snapshot.mRanking.size());
  if (!snapshot.mRanking.empty() && snapshot.mRanking.front().mError.empty())
    status += QStringLiteral(" Best: %1, score %2 \u00b1 %3 (%4 rounds against each opponent).")
                  .arg(ValuesText(snapshot.mRanking.front().mCandidate))
                  .arg(snapshot.mRanking.front().mScore, 0, 'f', 2)
                  .arg(snapshot.mRanking.front().mStandardError, 0, 'f', 2)
                  .arg(snapshot.mRanking.front().mRounds);
  LabelStatus->setText(mStatusStart + QLatin1Char('\n') + status);
  UpdateButtons();
  emit Finished();
}

void TOptimizeDialog::ShowResults(const TSnapshot& ParaSnapshot) {
  std::vector<TScorePicture::TPoint> points;
  for (std::size_t i = 0; i < ParaSnapshot.mRanking.size(); ++i) {
    const cli::TCandidateScore& score = ParaSnapshot.mRanking[i];
    points.push_back({score.mCandidate, cli::CandidateValues(mSetup.mRanges, score.mCandidate), score.mScore,
                      score.mStandardError, score.mRounds, ParaSnapshot.mRacedOut[i], !score.mError.empty()});
  }
  mPicture->SetPoints(std::move(points));

  // The best 20, best first until the player sorts by a column.
  QStringList captions{QStringLiteral("Rank")};
  for (const cli::TVaryRange& range : mSetup.mRanges) captions << FromUtf8(range.mName);
  captions << QStringLiteral("Score") << QStringLiteral("\u00b1") << QStringLiteral("Rounds") << QStringLiteral("Stages");
  TableBest->setSortingEnabled(false);
  TableBest->clear();
  TableBest->setColumnCount(static_cast<int>(captions.size()));
  TableBest->setHorizontalHeaderLabels(captions);
  const std::size_t rows = std::min(BestRows, ParaSnapshot.mRanking.size());
  TableBest->setRowCount(static_cast<int>(rows));
  for (std::size_t i = 0; i < rows; ++i) {
    const cli::TCandidateScore& score = ParaSnapshot.mRanking[i];
    const int r = static_cast<int>(i);
    int column = 0;
    auto* rank = new TNumberItem(static_cast<double>(i + 1), 0);
    rank->setData(CandidateRole, QVariant::fromValue<qlonglong>(score.mCandidate));
    TableBest->setItem(r, column++, rank);
    for (std::int64_t value : cli::CandidateValues(mSetup.mRanges, score.mCandidate))
      TableBest->setItem(r, column++, new TNumberItem(static_cast<double>(value), 0));
    TableBest->setItem(r, column++, new TNumberItem(score.mScore, 2));
    TableBest->setItem(r, column++, new TNumberItem(score.mStandardError, 2));
    TableBest->setItem(r, column++, new TNumberItem(score.mRounds, 0));
    TableBest->setItem(r, column++, new TNumberItem(score.mStages, 0));
    if (!score.mError.empty())
      for (int c = 0; c < column; ++c) TableBest->item(r, c)->setToolTip(FromUtf8(score.mError));
  }
  TableBest->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  TableBest->setSortingEnabled(true);
}

QString TOptimizeDialog::ResultsCsv() const {
  if (mState == nullptr || Running()) return {};
  std::ostringstream out;
  cli::PrintOptimizeCsv(out, mSetup, *mState);
  return FromUtf8(out.str());
}

void TOptimizeDialog::SaveResults() {
  if (Running() || mState == nullptr) return;
  SaveResultsCsv(this, LabelStatus, mSaveFileQuestion, QStringLiteral("optimize.csv"), ResultsCsv());
}

void TOptimizeDialog::OpenCandidate(std::int64_t ParaCandidate) {
  if (!mOpenVariant || mSetup.mRanges.empty()) return;
  std::string source, error;
  if (!cli::CandidateSource(mSetup, ParaCandidate, source, error)) {
    LabelStatus->setText(FromUtf8(error));
    return;
  }
  mOpenVariant(QStringLiteral("%1 %2").arg(mWarrior.mName, ValuesText(ParaCandidate)), source);
}

void TOptimizeDialog::closeEvent(QCloseEvent* ParaEvent) {
  mCancel.store(true);
  if (mWorker.joinable()) mWorker.join();
  QDialog::closeEvent(ParaEvent);
}

void TOptimizeDialog::reject() {
  mCancel.store(true);
  if (mWorker.joinable()) mWorker.join();
  QDialog::reject();
}

}  // namespace halvorn
