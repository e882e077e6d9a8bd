// "Battle" > "Optimize...": the selected warrior's EQU constants tuned against
// opponents (a folder, a list file, or the other warriors of the list) by the
// runner's own search, on worker threads, under the battle settings in force.
// Progress with the stage, the best so far and the time left; Cancel keeps what was
// played; then the score as a picture, the best 20 in a sortable table and a CSV file.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/optimize.h"
#include "ui/main/battle_settings.h"
#include "ui/optimize/score_picture.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace halvorn {

class TOptimizeDialog : public QDialog {
  Q_OBJECT
 public:
  // The warrior to tune: its name in the list, its file (may be empty) and source.
  struct TWarriorSource {
    QString mName;
    std::string mFile;
    std::string mSource;
  };
  // Another warrior of the list, assembled (no code: it did not assemble).
  struct TListWarrior {
    QString mName;
    cli::TBattleWarrior mWarrior;
  };
  // Opens a variant: a name for it and its Redcode.
  using TOpenVariant = std::function<void(const QString& ParaName, const std::string& ParaSource)>;

  TOptimizeDialog(const TWarriorSource& ParaWarrior, const std::vector<TListWarrior>& ParaOthers,
                  const TBattleSettings& ParaSettings, QWidget* ParaParent = nullptr);
  ~TOptimizeDialog() override;

  void SetOpenVariant(TOpenVariant ParaOpen) { mOpenVariant = std::move(ParaOpen); }
  // The question "Save results..." asks for the file; tests put their own answer here.
  void SetSaveFileQuestion(std::function<QString()> ParaQuestion) { mSaveFileQuestion = std::move(ParaQuestion); }

  // For tests and the window: choices and state.
  // Checks the constant's row and fills its range; false when the warrior has no such constant.
  bool SetVary(const QString& ParaName, std::int64_t ParaLow, std::int64_t ParaHigh, std::int64_t ParaStep = 1);
  void SetOpponents(const QString& ParaFolderOrListFile);
  void SetOpponentsFromList();
  void SetRounds(int ParaRounds);
  // 0: every candidate.
  void SetBudget(int ParaBudget);
  void SetThreads(int ParaThreads);
  // The seed of the next runs; by default every run draws a new one.
  void SetSeed(std::optional<std::uint64_t> ParaSeed) { mSeed = ParaSeed; }
  void Start();
  void Cancel();
  bool Running() const { return mWorker.joinable(); }
  // Every candidate played so far, best first (as the runner ranks them).
  std::vector<cli::TCandidateScore> Ranking() const;
  QString ResultsCsv() const;
  TScorePicture* Picture() const { return mPicture; }

 signals:
  void Finished();

 protected:
  void closeEvent(QCloseEvent* ParaEvent) override;
  void reject() override;

 private:
  // What the worker hands the window after each group of candidates.
  struct TSnapshot {
    std::vector<cli::TCandidateScore> mRanking;
    std::vector<bool> mRacedOut;  // per entry of mRanking
    std::size_t mStage = 0;
    std::int64_t mRoundsDone = 0;  // of finished groups
  };

  void ShowProgress();
  void WorkerEnded();
  void ShowResults(const TSnapshot& ParaSnapshot);
  void SaveResults();
  void OpenCandidate(std::int64_t ParaCandidate);
  void UpdateButtons();
  TSnapshot TakeSnapshot();  // on the worker, from mState
  QString ValuesText(std::int64_t ParaCandidate) const;

  TWarriorSource mWarrior;
  std::vector<TListWarrior> mOthers;
  TBattleSettings mSettings;
  TOpenVariant mOpenVariant;
  std::function<QString()> mSaveFileQuestion;
  std::optional<std::uint64_t> mSeed;

  // The search: its setup, the opponents' code and its state; the worker owns the
  // state while it runs, the window after.
  cli::TOptimizeSetup mSetup;
  std::vector<cli::TBattleWarrior> mOpponents;
  std::unique_ptr<cli::TOptimizeState> mState;
  std::atomic<bool> mCancel{false};
  std::thread mWorker;
  QElapsedTimer mClock;
  std::int64_t mRoundsAtStart = 0;
  QString mStatusStart;  // what is played: opponents, search, seed

  // The worker's latest snapshot and progress; the window shows them a few times a
  // second, however fast groups finish, so that drawing takes nothing from the workers.
  // The snapshot is shared, not copied, so that neither side holds the lock long; the
  // picture and table follow it at most a few times a second, since thousands of
  // points take a while to draw.
  mutable std::mutex mMutex;
  std::shared_ptr<const TSnapshot> mSnapshot;
  std::size_t mStage = 0;
  bool mSnapshotNew = false;
  QElapsedTimer mResultsShown;
  cli::TRunProgress mProgress;
  QTimer* mProgressTimer = nullptr;

  QLabel* LabelWarrior = nullptr;
  QTableWidget* TableConstants = nullptr;
  QRadioButton* RadioFiles = nullptr;
  QRadioButton* RadioList = nullptr;
  QLineEdit* EditOpponents = nullptr;
  QPushButton* ButtonFolder = nullptr;
  QPushButton* ButtonListFile = nullptr;
  QSpinBox* SpinRounds = nullptr;
  QSpinBox* SpinBudget = nullptr;
  QSpinBox* SpinThreads = nullptr;
  QLabel* LabelSettings = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonSave = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* LabelStatus = nullptr;
  TScorePicture* mPicture = nullptr;
  QTableWidget* TableBest = nullptr;
};

}  // namespace halvorn
