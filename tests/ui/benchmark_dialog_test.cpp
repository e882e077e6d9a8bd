// The benchmark window driven offscreen: its table and averages for warriors whose
// every round ends alike wherever they are placed (scores by hand from
// (3 x wins + ties) x 100 / rounds), saving, a double click, and Cancel.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "cli/warrior_loader.h"
#include "tests/ui/qt_application.h"
#include "ui/benchmark/benchmark_dialog.h"
#include "ui/benchmark/score_chart.h"

namespace halvorn {
namespace {

const char* const Sitter = ";redcode-94\n;name Sitter\n;author Test\njmp 0\n";
const char* const Splitter = ";redcode-94\n;name Splitter\n;author Test\nspl 0\n";
const char* const Short = ";redcode-94\n;name Short\n;author Test\njmp 1\njmp 1\ndat 0, 0\n";
const char* const Suicide = ";redcode-94\n;name Suicide\n;author Test\ndat 0, 0\n";
const char* const Broken = ";redcode-94\n;name Broken\nmov 0, \n";

void Write(const QString& ParaPath, const char* ParaText) {
  QFile file(ParaPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ParaText);
}

// A list entry as the main window hands it over: its name and assembled code.
TBenchmarkDialog::TListWarrior Listed(const char* ParaName, const std::string& ParaSource) {
  const AssembleResult assembled = Assemble(ParaSource, ParaName, AssemblerSettings{});
  EXPECT_FALSE(assembled.HasErrors()) << ParaName;
  return {QString::fromUtf8(ParaName), cli::ToBattleWarrior(assembled, ParaName, 8000)};
}

TBattleSettings ShortRounds(int ParaCycles) {
  TBattleSettings settings = TBattleSettings{};
  settings.mMaxCycles = ParaCycles;
  return settings;
}

QString Text(QTableWidget* ParaTable, int ParaRow, int ParaColumn) {
  return ParaTable->item(ParaRow, ParaColumn)->text();
}

TEST(BenchmarkDialog, TableAveragesSaveAndDoubleClick) {
  QTemporaryDir dir;
  Write(dir.filePath("sitter.red"), Sitter);
  Write(dir.filePath("suicide.red"), Suicide);
  Write(dir.filePath("broken.red"), Broken);
  TBenchmarkDialog dialog({Listed("Short", Short), Listed("Splitter", Splitter)}, ShortRounds(200));
  dialog.SetChallengers({0, 1});
  dialog.SetOpponentFolder(dir.path());
  dialog.SetRounds(5);
  dialog.SetThreads(2);
  QSignalSpy finished(&dialog, &TBenchmarkDialog::Finished);
  dialog.findChild<QPushButton*>("ButtonStart")->click();
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_FALSE(dialog.Running());

  auto* table = dialog.findChild<QTableWidget*>("TableResults");
  ASSERT_EQ(table->rowCount(), 4);
  // Best average first: Splitter ties Sitter (100) and outlives Suicide (300): 200;
  // Short dies before Sitter (0) and after Suicide (300): 150.
  const QStringList expected[] = {{"Splitter", "Sitter", "0", "0", "5", "100.00"},
                                  {"Splitter", "Suicide", "5", "0", "0", "300.00"},
                                  {"Short", "Sitter", "0", "5", "0", "0.00"},
                                  {"Short", "Suicide", "5", "0", "0", "300.00"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(table, r, c), expected[r][c]) << r << " " << c;
  const QString averages = dialog.findChild<QLabel*>("LabelAverages")->text();
  EXPECT_TRUE(averages.contains("Splitter 200.00, Short 150.00")) << averages.toStdString();
  EXPECT_FALSE(averages.contains("partial"));
  const QString status = dialog.findChild<QLabel*>("LabelStatus")->text();
  EXPECT_TRUE(status.contains("broken.red")) << status.toStdString();

  // Sorting by score sorts by number; the chart shows the selected row's warrior.
  table->sortItems(5, Qt::AscendingOrder);
  EXPECT_EQ(Text(table, 0, 5), "0.00");
  EXPECT_EQ(Text(table, 3, 5), "300.00");
  table->selectRow(0);  // Short against Sitter
  const auto& bars = dialog.findChild<TScoreChart*>("ScoreChart")->Bars();
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].mLabel, "Sitter");
  EXPECT_DOUBLE_EQ(bars[0].mScore, 0);
  EXPECT_DOUBLE_EQ(bars[1].mScore, 300);

  // "Save results..." writes the CSV of the command line.
  const QString csv = dir.filePath("results.csv");
  dialog.SetSaveFileQuestion([&] { return csv; });
  dialog.findChild<QPushButton*>("ButtonSave")->click();
  QFile saved(csv);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = saved.readAll().split('\n');
  ASSERT_GE(lines.size(), 5);
  EXPECT_TRUE(lines[0].startsWith("rank,warrior,warrior_file,opponent,opponent_file,wins,losses,ties,rounds,score"));
  EXPECT_TRUE(lines[1].startsWith("1,Splitter,")) << lines[1].toStdString();

  // A double click hands the row's pairing over: a list warrior and a file.
  std::vector<TBenchmarkDialog::TSide> loaded;
  dialog.SetLoadPairing([&](const TBenchmarkDialog::TSide& ParaA, const TBenchmarkDialog::TSide& ParaB) {
    loaded = {ParaA, ParaB};
  });
  emit table->cellDoubleClicked(0, 0);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].mListIndex, 0);
  EXPECT_EQ(loaded[0].mName, "Short");
  EXPECT_EQ(loaded[1].mListIndex, -1);
  EXPECT_EQ(loaded[1].mFile, dir.filePath("sitter.red"));

  const char* screenshots = std::getenv("HALVORN_SCREENSHOT_DIR");
  if (screenshots != nullptr) {
    // The folder is made where it is used: this test may run before any other.
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(screenshots)));
    dialog.show();
    table->sortItems(0, Qt::AscendingOrder);
    table->selectRow(2);
    ASSERT_TRUE(dialog.grab().save(QString::fromLocal8Bit(screenshots) + "/benchmark_dialog_hand.png"));
  }
}

// Cancel stops the run at the next round and keeps the finished pairings.
TEST(BenchmarkDialog, CancelKeepsFinishedPairings) {
  QTemporaryDir dir;
  Write(dir.filePath("a_suicide.red"), Suicide);    // over in the first cycle of every round
  Write(dir.filePath("b_splitter.red"), Splitter);  // every round lasts all its cycles
  TBenchmarkDialog dialog({Listed("Sitter", Sitter)}, ShortRounds(80000));
  dialog.SetOpponentFolder(dir.path());
  dialog.SetRounds(20000);
  dialog.SetThreads(1);
  QSignalSpy progress(&dialog, &TBenchmarkDialog::ProgressChanged);
  QSignalSpy finished(&dialog, &TBenchmarkDialog::Finished);
  dialog.Start();
  ASSERT_TRUE(dialog.Running());
  EXPECT_FALSE(dialog.findChild<QPushButton*>("ButtonStart")->isEnabled());
  // Wait until the first pairing has its result.
  const auto firstDone = [&] {
    for (const QList<QVariant>& call : progress)
      if (call.at(0).toInt() >= 1) return true;
    return false;
  };
  while (!firstDone()) ASSERT_TRUE(progress.wait(60000));
  dialog.findChild<QPushButton*>("ButtonCancel")->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  EXPECT_FALSE(dialog.Running());
  EXPECT_TRUE(dialog.Result().Partial());
  auto* table = dialog.findChild<QTableWidget*>("TableResults");
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(Text(table, 0, 1), "Suicide");
  EXPECT_EQ(Text(table, 0, 2), "20000");
  EXPECT_EQ(Text(table, 0, 5), "300.00");
  EXPECT_TRUE(dialog.findChild<QLabel*>("LabelAverages")->text().contains("(partial)"));
  EXPECT_TRUE(dialog.findChild<QLabel*>("LabelStatus")->text().contains("Cancelled"));
  EXPECT_TRUE(dialog.findChild<QPushButton*>("ButtonStart")->isEnabled());
}

// Holds the benchmark's worker at each finished pairing until the test lets it go:
// the rows must come while the batch still runs, whatever the machine's speed.
class TPairingGate {
 public:
  ~TPairingGate() { Release(1 << 30); }  // a failed test lets the worker finish
  void Watch(int ParaPairing, const cli::TBatchPairing& ParaResult) {
    std::unique_lock<std::mutex> lock(mMutex);
    mReported.emplace_back(ParaPairing, ParaResult);
    const int mine = static_cast<int>(mReported.size());
    mChanged.notify_all();
    mChanged.wait_for(lock, std::chrono::minutes(2), [&] { return mReleased >= mine; });
  }
  int Reported() {
    const std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mReported.size());
  }
  cli::TBatchPairing Last() {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mReported.back().second;
  }
  void Release(int ParaCount) {
    const std::lock_guard<std::mutex> lock(mMutex);
    mReleased = ParaCount;
    mChanged.notify_all();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<std::pair<int, cli::TBatchPairing>> mReported;
  int mReleased = 0;
};

// Rows come as pairings finish, while the batch runs, and keep the row the player
// selected; the final table is the finished result's.
TEST(BenchmarkDialog, RowsAppearAsPairingsFinish) {
  QTemporaryDir dir;
  Write(dir.filePath("a_suicide.red"), Suicide);
  Write(dir.filePath("b_splitter.red"), Splitter);
  TBenchmarkDialog dialog({Listed("Sitter", Sitter), Listed("Short", Short)}, ShortRounds(200));
  dialog.SetChallengers({0, 1});
  dialog.SetOpponentFolder(dir.path());
  dialog.SetRounds(5);
  dialog.SetThreads(2);
  TPairingGate gate;  // after the dialog: it lets the worker go before the dialog waits for it
  dialog.SetPairingWatch([&](int ParaPairing, const cli::TBatchPairing& ParaResult) { gate.Watch(ParaPairing, ParaResult); });
  QSignalSpy finished(&dialog, &TBenchmarkDialog::Finished);
  auto* table = dialog.findChild<QTableWidget*>("TableResults");
  const auto* chart = dialog.findChild<TScoreChart*>("ScoreChart");
  dialog.Start();
  QString selectedWarrior;
  QString selectedOpponent;
  for (int k = 1; k <= 4; ++k) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Reported() >= k; }, 60000)) << k;
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == k; }, 60000)) << "rows while pairing " << k << " is held";
    ASSERT_TRUE(dialog.Running());
    EXPECT_EQ(finished.count(), 0);
    // The newest pairing's row is there, with its numbers.
    const cli::TBatchPairing last = gate.Last();
    bool found = false;
    for (int r = 0; r < k; ++r)
      found = found || (Text(table, r, 2) == QString::number(last.mAWins) &&
                        Text(table, r, 3) == QString::number(last.mBWins) && Text(table, r, 4) == QString::number(last.mTies));
    EXPECT_TRUE(found) << k;
    const QString averages = dialog.findChild<QLabel*>("LabelAverages")->text();
    EXPECT_EQ(averages.contains("(partial)"), k < 4) << k;
    QSet<QString> scored;
    for (int r = 0; r < k; ++r) scored.insert(Text(table, r, 0));
    EXPECT_EQ(averages.count("(no result yet)"), 2 - scored.size())
        << k << ": a warrior without a pairing has no average of 0: " << averages.toStdString();
    EXPECT_FALSE(chart->Bars().empty()) << k;
    if (k == 2) {
      table->selectRow(1);
      selectedWarrior = Text(table, 1, 0);
      selectedOpponent = Text(table, 1, 1);
    } else if (k > 2) {
      const QModelIndexList selected = table->selectionModel()->selectedRows();
      ASSERT_EQ(selected.size(), 1) << k;
      EXPECT_EQ(Text(table, selected.front().row(), 0), selectedWarrior) << k;
      EXPECT_EQ(Text(table, selected.front().row(), 1), selectedOpponent) << k;
    }
    gate.Release(k);
  }
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  EXPECT_FALSE(dialog.Running());
  // By hand: Sitter outlives Suicide (300) and ties Splitter (100), average 200; Short
  // outlives Suicide (300) and dies before Splitter (0), average 150.
  const QStringList expected[] = {{"Sitter", "Suicide", "5", "0", "0", "300.00"},
                                  {"Sitter", "Splitter", "0", "0", "5", "100.00"},
                                  {"Short", "Suicide", "5", "0", "0", "300.00"},
                                  {"Short", "Splitter", "0", "5", "0", "0.00"}};
  ASSERT_EQ(table->rowCount(), 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(table, r, c), expected[r][c]) << r << " " << c;
  EXPECT_FALSE(dialog.Result().Partial());
  const QString averages = dialog.findChild<QLabel*>("LabelAverages")->text();
  EXPECT_TRUE(averages.contains("Sitter 200.00, Short 150.00")) << averages.toStdString();
  EXPECT_FALSE(averages.contains("partial"));
}

// Many opponents: the bars share the plot's width, none runs past it into the margin,
// and they reach its right end instead of crowding its left.
TEST(ScoreChart, BarsShareThePlotWhateverTheirNumber) {
  for (const int count : {5, 192, 1000}) {
    TScoreChart chart;
    chart.resize(420, 260);
    std::vector<TScoreChart::TBar> bars;
    for (int b = 0; b < count; ++b) bars.push_back({QStringLiteral("Opponent %1").arg(b), 300});
    chart.SetBars(std::move(bars));
    const QImage image = chart.grab().toImage();
    const QColor winning(0x3c, 0x9a, 0x5f);
    int rightmost = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == winning) rightmost = x;
    EXPECT_LT(rightmost, image.width() - 8) << count << " bars run into the margin";
    EXPECT_GT(rightmost, image.width() * 9 / 10) << count << " bars leave the plot's right part empty";
  }
}

// A folder of many warriors that do not assemble: the status names a few by file
// name, the tooltip every one by path, and the window does not grow past a screen.
TEST(BenchmarkDialog, ManyLeftOutKeepTheWindowsWidth) {
  QTemporaryDir dir;
  Write(dir.filePath("sitter.red"), Sitter);
  QStringList broken;
  for (int b = 0; b < 40; ++b) {
    broken << dir.filePath(QStringLiteral("broken_warrior_with_a_long_file_name_%1.red").arg(b, 2, 10, QLatin1Char('0')));
    Write(broken.back(), Broken);
  }
  // A warrior never saved, too long for the settings, is named as the list names it.
  TBenchmarkDialog::TListWarrior unsaved = Listed("Unsaved Short", Short);
  unsaved.mWarrior.mFile.clear();
  TBattleSettings settings = ShortRounds(200);
  settings.mMaxWarriorSize = 2;
  TBenchmarkDialog dialog({Listed("Sitter", Sitter), unsaved}, settings);
  dialog.SetChallengers({0, 1});
  dialog.SetOpponentFolder(dir.path());
  dialog.SetRounds(1);
  QSignalSpy finished(&dialog, &TBenchmarkDialog::Finished);
  dialog.Start();
  ASSERT_TRUE(finished.wait(60000));
  const auto* status = dialog.findChild<QLabel*>("LabelStatus");
  EXPECT_TRUE(status->text().contains("Unsaved Short, broken_warrior_with_a_long_file_name_00.red"))
      << status->text().toStdString();
  EXPECT_TRUE(status->text().contains("and 38 more")) << status->text().toStdString();
  for (const QString& file : broken) EXPECT_TRUE(status->toolTip().contains(file)) << file.toStdString();
  EXPECT_LE(dialog.minimumSizeHint().width(), 1280);
  EXPECT_LE(dialog.sizeHint().width(), 1280);
}

// A seed set beforehand is the one every run plays with (and the CSV names), so that
// a run can be repeated; without it each run draws its own.
TEST(BenchmarkDialog, GivenSeedIsPlayed) {
  QTemporaryDir dir;
  Write(dir.filePath("sitter.red"), Sitter);
  TBenchmarkDialog dialog({Listed("Short", Short)}, ShortRounds(200));
  dialog.SetOpponentFolder(dir.path());
  dialog.SetRounds(3);
  dialog.SetThreads(1);
  QSignalSpy finished(&dialog, &TBenchmarkDialog::Finished);
  for (const std::uint64_t seed : {std::uint64_t{12345}, std::uint64_t{0xfedcba9876543210}}) {
    dialog.SetSeed(seed);
    dialog.Start();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(dialog.Result().mSettings.mSeed, seed);
    EXPECT_TRUE(dialog.ResultsCsv().contains(QString::number(seed))) << dialog.ResultsCsv().toStdString();
  }
}

// The samples against each other, for a look at the window (with HALVORN_SCREENSHOT_DIR).
TEST(BenchmarkDialog, Screenshot) {
  // Beside the other windows' screenshots, or where HALVORN_SCREENSHOT_DIR says.
  const char* chosen = std::getenv("HALVORN_SCREENSHOT_DIR");
  const QString screenshots =
      chosen != nullptr ? QString::fromLocal8Bit(chosen) : QStringLiteral(HALVORN_SOURCE_DIR "/build/screenshots");
  ASSERT_TRUE(QDir().mkpath(screenshots));
  std::vector<TBenchmarkDialog::TListWarrior> list;
  for (const char* name : {"stone.red", "paper.red"}) {
    QFile file(QStringLiteral(HALVORN_SOURCE_DIR "/samples/") + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    list.push_back(Listed(name, file.readAll().toStdString()));
  }
  TBenchmarkDialog dialog(list, TBattleSettings{});
  dialog.SetChallengers({0, 1});
  dialog.SetOpponentFolder(HALVORN_SOURCE_DIR "/samples");
  dialog.SetRounds(100);
  dialog.show();
  QSignalSpy finished(&dialog, &TBenchmarkDialog::Finished);
  dialog.Start();
  ASSERT_TRUE(finished.wait(120000));
  // What the picture shows: two challengers against the five samples, a row each, and
  // the best challenger's five bars.
  EXPECT_EQ(dialog.findChild<QTableWidget*>("TableResults")->rowCount(), 10);
  const auto* chart = dialog.findChild<TScoreChart*>();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Bars().size(), 5u);
  QTest::qWait(100);
  ASSERT_TRUE(dialog.grab().save(screenshots + "/benchmark_dialog.png"));
}

}  // namespace
}  // namespace halvorn
