// "Battle" > "Benchmark...": the chosen warriors of the list against a folder of
// warriors or the other warriors of the list, every pairing a duel under the battle
// settings in force, played on worker threads by the batch core (not the paced
// simulator, which stays free for watching). Progress, time left and Cancel while it
// runs; then a sortable table, the average scores, a bar chart and a CSV file.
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
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "ui/main/battle_settings.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace halvorn {

class TScoreChart;

class TBenchmarkDialog : public QDialog {
  Q_OBJECT
 public:
  // A warrior of the main window's list: its name and the code the list assembled
  // (no code: it did not assemble). mWarrior.mFile is the file's full path, empty for
  // a warrior never saved.
  struct TListWarrior {
    QString mName;
    cli::TBattleWarrior mWarrior;
  };
  // One side of a pairing: a warrior of the list (its index) or a file.
  struct TSide {
    int mListIndex = -1;
    QString mName;  // with mListIndex: the entry's name when the dialog opened
    QString mFile;
  };
  using TLoadPairing = std::function<void(const TSide& ParaA, const TSide& ParaB)>;

  TBenchmarkDialog(const std::vector<TListWarrior>& ParaList, const TBattleSettings& ParaSettings,
                   QWidget* ParaParent = nullptr);
  ~TBenchmarkDialog() override;

  // Double click on a row hands that pairing to the main window.
  void SetLoadPairing(TLoadPairing ParaLoad) { mLoadPairing = std::move(ParaLoad); }
  // The question "Save results..." asks for the file; tests put their own answer here.
  void SetSaveFileQuestion(std::function<QString()> ParaQuestion) { mSaveFileQuestion = std::move(ParaQuestion); }
  // Also told of each finished pairing, on the worker thread, after the window has it;
  // tests hold the worker here to see the rows come.
  using TPairingWatch = std::function<void(int ParaPairing, const cli::TBatchPairing& ParaResult)>;
  void SetPairingWatch(TPairingWatch ParaWatch) { mPairingWatch = std::move(ParaWatch); }

  // For tests and the window: choices and state.
  void SetOpponentFolder(const QString& ParaFolder);
  void SetOpponentsFromList();
  void SetChallengers(const std::vector<int>& ParaListIndices);
  void SetRounds(int ParaRounds);
  void SetThreads(int ParaThreads);
  // The seed of the next runs; by default every run draws a new one.
  void SetSeed(std::optional<std::uint64_t> ParaSeed) { mSeed = ParaSeed; }
  void Start();
  void Cancel();
  bool Running() const { return mWorker.joinable(); }
  const cli::TBatchResult& Result() const { return mResult; }
  QString ResultsCsv() const;

 signals:
  void ProgressChanged(int ParaPairingsDone, int ParaPairings);
  void Finished();

 protected:
  void closeEvent(QCloseEvent* ParaEvent) override;
  void reject() override;

 private:
  void ShowProgress();
  void WorkerEnded();
  // The rows of mShown. The player's sort, selected pairing and scroll stay as they
  // are; when ParaFinal and nothing is selected, the best row is.
  void ShowResults(bool ParaFinal);
  void ShowChart();
  void SaveResults();
  void RowDoubleClicked(int ParaRow);
  void UpdateButtons();
  QString SideCaption(int ParaEntry) const;

  std::vector<TListWarrior> mList;
  TBattleSettings mSettings;
  TLoadPairing mLoadPairing;
  std::function<QString()> mSaveFileQuestion;
  TPairingWatch mPairingWatch;
  std::optional<std::uint64_t> mSeed;

  // The running batch: what the worker fills in, the warriors it plays, and where
  // each entry came from.
  cli::TBatchResult mResult;
  // What the table shows: the pairings finished so far while the batch runs, then
  // mResult. Only the window's thread touches it.
  cli::TBatchResult mShown;
  bool mShownStale = false;  // mShown has pairings the table does not show yet
  QElapsedTimer mSinceShown;
  qint64 mShowCost = 0;  // ms the last filling of the table took
  std::vector<cli::TBattleWarrior> mWarriors;
  std::vector<TSide> mSides;
  std::atomic<bool> mCancel{false};
  std::thread mWorker;
  QElapsedTimer mClock;
  // The worker's latest progress; the window shows it a few times a second, however
  // fast pairings finish, so that drawing it takes nothing from the worker threads.
  std::mutex mProgressMutex;
  cli::TRunProgress mProgress;
  bool mProgressNew = false;
  std::vector<std::pair<int, cli::TBatchPairing>> mFinished;  // not yet in mShown
  QTimer* mProgressTimer = nullptr;

  QListWidget* ListChallengers = nullptr;
  QRadioButton* RadioFolder = nullptr;
  QRadioButton* RadioList = nullptr;
  QLineEdit* EditFolder = nullptr;
  QPushButton* ButtonBrowse = nullptr;
  QSpinBox* SpinRounds = nullptr;
  QSpinBox* SpinThreads = nullptr;
  QLabel* LabelSettings = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonSave = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* LabelStatus = nullptr;
  QTableWidget* TableResults = nullptr;
  QLabel* LabelAverages = nullptr;
  TScoreChart* Chart = nullptr;
};

}  // namespace halvorn
