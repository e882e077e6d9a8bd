// The optimiser's window driven offscreen: the constants it offers, a search whose
// result must equal the runner's for the same settings and seed (warriors whose score
// against a constant is known by construction), the picture's points and their
// hover and click, and Cancel keeping what was played.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/wait.h>

#include "assembler/predefined.h"
#include "tests/ui/qt_application.h"
#include "ui/optimize/optimize_dialog.h"
#include "ui/optimize/score_picture.h"

namespace halvorn {
namespace {

// Jumps to the cell EXPR cells ahead; only cell ParaAlive holds "jmp 0", every other
// cell kills the process. Against warriors that never die and never write, it ties
// (100) when EXPR is ParaAlive and loses (0) otherwise, wherever it is placed.
std::string Jumper(const std::string& ParaExpression, const std::string& ParaConstants, int ParaAlive) {
  std::string source = ";redcode-94\n;name Jumper\n" + ParaConstants + "        jmp " + ParaExpression + "\n";
  for (int cell = 1; cell <= ParaAlive + 2; ++cell) source += cell == ParaAlive ? "        jmp 0\n" : "        dat 0, 0\n";
  return source;
}

const char* const Sitter = ";redcode-94\n;name Sitter\njmp 0\n";
const char* const Splitter = ";redcode-94\n;name Splitter\nspl 0\n";

void Write(const QString& ParaPath, const std::string& ParaText) {
  QFile file(ParaPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ParaText.data(), static_cast<qint64>(ParaText.size()));
}

TBattleSettings Cycles(int ParaCycles) {
  TBattleSettings settings;
  settings.mMaxCycles = ParaCycles;
  return settings;
}

TOptimizeDialog::TWarriorSource Source(const std::string& ParaText) { return {QStringLiteral("jumper"), {}, ParaText}; }

// halvorn-battle's standard output.
std::string RunBattle(const std::string& ParaArguments) {
  const std::string command = std::string(HALVORN_BATTLE_PATH) + " " + ParaArguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A CSV's rows cut after their first ParaColumns fields.
QStringList Leading(const QString& ParaCsv, int ParaColumns) {
  QStringList rows;
  for (const QString& line : ParaCsv.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    rows << line.section(QLatin1Char(','), 0, ParaColumns - 1);
  return rows;
}

TEST(OptimizeDialog, OffersTheWarriorsConstants) {
  const std::string source =
      ";redcode-94\n;name Tuned\nstep    EQU 17 ; the stone's step\ngap EQU (step*2)\nstep EQU 17\n"
      "        mov 0, step\n        jmp -1, gap\n";
  TOptimizeDialog dialog(Source(source), {}, TBattleSettings{});
  auto* table = dialog.findChild<QTableWidget*>("TableConstants");
  ASSERT_NE(table, nullptr);
  // One row a name, in source order, with the value as written (without its comment).
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 1)->text(), "step");
  EXPECT_EQ(table->item(0, 2)->text(), "17");
  EXPECT_EQ(table->item(1, 1)->text(), "gap");
  EXPECT_EQ(table->item(1, 2)->text(), "(step*2)");
  EXPECT_TRUE(dialog.SetVary("gap", 1, 5));
  EXPECT_FALSE(dialog.SetVary("missing", 1, 5));

  // Nothing checked: Start explains instead of playing.
  TOptimizeDialog none(Source(source), {}, TBattleSettings{});
  none.Start();
  EXPECT_FALSE(none.Running());
  EXPECT_TRUE(none.findChild<QLabel*>("LabelStatus")->text().contains("Check at least one constant"));

  // A warrior without one-line EQUs has nothing to tune.
  TOptimizeDialog bare(Source(Sitter), {}, TBattleSettings{});
  EXPECT_EQ(bare.findChild<QTableWidget*>("TableConstants")->rowCount(), 0);
  EXPECT_FALSE(bare.findChild<QPushButton*>("ButtonStart")->isEnabled());
}

// The window's search is the runner's: the same candidates, scores, rounds and order
// for the same settings and seed, whole and raced.
TEST(OptimizeDialog, FindsWhatTheRunnerFinds) {
  struct Case {
    const char* mWhat;
    std::string mSource;
    std::vector<cli::TVaryRange> mRanges;
    int mBudget;  // 0: every candidate
    std::vector<std::int64_t> mBest;
  };
  const std::vector<Case> cases = {
      {"one constant, every value", Jumper("step", "step EQU 4\n", 17), {{"step", 1, 40, 1}}, 0, {17}},
      // 100 candidates x 2 opponents x 8 rounds is 1600; 600 races all of them.
      {"two constants, raced", Jumper("step*10+gap", "step EQU 1\ngap EQU 0\n", 73),
       {{"step", 1, 9, 1}, {"gap", 0, 9, 1}}, 600, {7, 3}},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("set"));
    Write(dir.filePath("set/sitter.red"), Sitter);
    Write(dir.filePath("set/splitter.red"), Splitter);
    Write(dir.filePath("jumper.red"), c.mSource);
    TOptimizeDialog dialog(Source(c.mSource), {}, Cycles(500));
    dialog.resize(1000, 700);
    dialog.show();
    std::string vary;
    for (const cli::TVaryRange& r : c.mRanges) {
      ASSERT_TRUE(dialog.SetVary(QString::fromStdString(r.mName), r.mLow, r.mHigh, r.mStep));
      vary += " --vary " + r.mName + "=" + std::to_string(r.mLow) + ".." + std::to_string(r.mHigh);
    }
    dialog.SetOpponents(dir.filePath("set"));
    dialog.SetRounds(8);
    dialog.SetBudget(c.mBudget);
    dialog.SetThreads(2);
    dialog.SetSeed(5);
    QSignalSpy finished(&dialog, &TOptimizeDialog::Finished);
    dialog.findChild<QPushButton*>("ButtonStart")->click();
    ASSERT_TRUE(finished.wait(120000)) << c.mWhat;

    const std::vector<cli::TCandidateScore> ranking = dialog.Ranking();
    ASSERT_FALSE(ranking.empty()) << c.mWhat;
    EXPECT_EQ(cli::CandidateValues(c.mRanges, ranking.front().mCandidate), c.mBest) << c.mWhat;
    EXPECT_EQ(ranking.front().mScore, 100.0) << c.mWhat;

    // The runner's CSV and the window's agree on every candidate, up to the error column.
    const int columns = 1 + static_cast<int>(c.mRanges.size()) + 5;
    const std::string runner = RunBattle("--optimize " + dir.filePath("jumper.red").toStdString() + vary +
                                         " --benchmark " + dir.filePath("set").toStdString() +
                                         " -r 8 -c 500 --seed 5 --csv" +
                                         (c.mBudget > 0 ? " --budget " + std::to_string(c.mBudget) : std::string()));
    const QStringList expected = Leading(QString::fromStdString(runner), columns);
    ASSERT_GT(expected.size(), 2) << c.mWhat << "\n" << runner;
    EXPECT_EQ(Leading(dialog.ResultsCsv(), columns), expected) << c.mWhat;
    EXPECT_EQ(static_cast<qsizetype>(ranking.size()) + 1, expected.size()) << c.mWhat;

    // "Save results..." writes that CSV.
    const QString csv = dir.filePath("results.csv");
    dialog.SetSaveFileQuestion([&] { return csv; });
    dialog.findChild<QPushButton*>("ButtonSave")->click();
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), dialog.ResultsCsv());

    // The picture: one point (or cell) per candidate, each found where it is drawn.
    TScorePicture* picture = dialog.Picture();
    ASSERT_EQ(picture->Points().size(), ranking.size()) << c.mWhat;
    std::set<std::int64_t> candidates;
    for (int i = 0; i < static_cast<int>(picture->Points().size()); ++i) {
      candidates.insert(picture->Points()[static_cast<std::size_t>(i)].mCandidate);
      EXPECT_EQ(picture->PointAt(picture->PointPosition(i)), i) << c.mWhat << " point " << i;
    }
    EXPECT_EQ(candidates.size(), ranking.size()) << c.mWhat;
    // Raced out: those that did not reach the last stage.
    const std::size_t stages = static_cast<std::size_t>(ranking.front().mStages);
    for (const TScorePicture::TPoint& p : picture->Points()) {
      const auto it = std::find_if(ranking.begin(), ranking.end(),
                                   [&](const cli::TCandidateScore& s) { return s.mCandidate == p.mCandidate; });
      EXPECT_EQ(p.mRacedOut, static_cast<std::size_t>(it->mStages) < stages) << c.mWhat;
    }
    // Hovering the best shows its values, score and rounds; clicking opens its variant.
    const QString hover = picture->PointText(0);
    EXPECT_TRUE(hover.contains(QStringLiteral("%1 = %2").arg(QString::fromStdString(c.mRanges[0].mName)).arg(c.mBest[0])))
        << hover.toStdString();
    EXPECT_TRUE(hover.contains("score 100.00")) << hover.toStdString();
    EXPECT_TRUE(hover.contains(QStringLiteral("%1 rounds").arg(ranking.front().mRounds))) << hover.toStdString();
    QString openedName;
    std::string opened;
    dialog.SetOpenVariant([&](const QString& ParaName, const std::string& ParaSource) {
      openedName = ParaName;
      opened = ParaSource;
    });
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->PointPosition(0).toPoint());
    std::vector<PredefinedValue> best;
    for (std::size_t r = 0; r < c.mRanges.size(); ++r) best.push_back({c.mRanges[r].mName, std::to_string(c.mBest[r])});
    std::string expectedSource, error;
    ASSERT_TRUE(DefineValues(c.mSource, best, expectedSource, error)) << error;
    EXPECT_EQ(opened, expectedSource) << c.mWhat;
    EXPECT_TRUE(openedName.startsWith("jumper ")) << openedName.toStdString();

    // The table holds the best 20, best first.
    auto* table = dialog.findChild<QTableWidget*>("TableBest");
    EXPECT_EQ(table->rowCount(), std::min(20, static_cast<int>(ranking.size())));
    EXPECT_EQ(table->item(0, 1)->text(), QString::number(c.mBest[0]));
  }
}

// Cancel stops the search after the groups under way and keeps every candidate they played.
TEST(OptimizeDialog, CancelKeepsWhatWasPlayed) {
  QTemporaryDir dir;
  Write(dir.filePath("sitter.red"), Sitter);
  const std::string source = ";redcode-94\n;name Slow\nstep EQU 1\n        jmp 0, step\n";
  TOptimizeDialog dialog(Source(source), {}, Cycles(8000));
  ASSERT_TRUE(dialog.SetVary("step", 0, 3999));
  dialog.SetOpponents(dir.path());
  dialog.SetRounds(20);
  dialog.SetBudget(0);
  dialog.SetThreads(1);
  dialog.SetSeed(3);
  QSignalSpy finished(&dialog, &TOptimizeDialog::Finished);
  dialog.Start();
  ASSERT_TRUE(dialog.Running()) << dialog.findChild<QLabel*>("LabelStatus")->text().toStdString();
  EXPECT_FALSE(dialog.findChild<QPushButton*>("ButtonStart")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Ranking().empty(); }, 120000));
  dialog.findChild<QPushButton*>("ButtonCancel")->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
  EXPECT_FALSE(dialog.Running());
  const std::vector<cli::TCandidateScore> kept = dialog.Ranking();
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 4000u);
  for (const cli::TCandidateScore& s : kept) {
    EXPECT_EQ(s.mRounds, 20);
    EXPECT_EQ(s.mScore, 100.0);  // two warriors that never die tie every round
  }
  EXPECT_EQ(dialog.Picture()->Points().size(), kept.size());
  EXPECT_EQ(dialog.ResultsCsv().count(QLatin1Char('\n')), static_cast<qsizetype>(kept.size()) + 1);
  EXPECT_TRUE(dialog.findChild<QLabel*>("LabelStatus")->text().contains("Cancelled"));
  EXPECT_TRUE(dialog.findChild<QPushButton*>("ButtonStart")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QPushButton*>("ButtonSave")->isEnabled());
}

// For a look at the window: a stone's step alone, then its step and first target
// together, against the samples, saved under HALVORN_SCREENSHOT_DIR (skipped without
// it) at HALVORN_SCREENSHOT_SIZE (WIDTHxHEIGHT; the window's own size without it).
// HALVORN_SCREENSHOT_HOLD keeps each finished window up that many seconds, for a
// screenshot of the whole screen, and prints where the best point is.
TEST(OptimizeDialog, Screenshot) {
  const char* folder = std::getenv("HALVORN_SCREENSHOT_DIR");
  if (folder == nullptr) GTEST_SKIP() << "HALVORN_SCREENSHOT_DIR is not set";
  const QString screenshots = QString::fromLocal8Bit(folder);
  ASSERT_TRUE(QDir().mkpath(screenshots));
  const QString size = qEnvironmentVariable("HALVORN_SCREENSHOT_SIZE");
  const int hold = qEnvironmentVariableIntValue("HALVORN_SCREENSHOT_HOLD");
  const std::string stone =
      ";redcode-94\n;name Stone\n;author Test\nstep    EQU 3044\nfirst   EQU 0\n        spl 0\n"
      "loop    add #step, ptr\nptr     mov bomb, @first+bomb\n        jmp loop\nbomb    dat #0, #step\n        end loop\n";
  struct Shot {
    const char* mFile;
    std::vector<cli::TVaryRange> mRanges;
    int mBudget;
  };
  const std::vector<Shot> shots = {{"optimize_one_constant", {{"step", 2, 7998, 1}}, 60000},
                                   {"optimize_two_constants", {{"step", 100, 4000, 100}, {"first", 0, 2000, 100}}, 60000}};
  for (const Shot& shot : shots) {
    TOptimizeDialog dialog({QStringLiteral("stone"), {}, stone}, {}, TBattleSettings{});
    if (!size.isEmpty()) dialog.resize(size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt());
    for (const cli::TVaryRange& r : shot.mRanges)
      ASSERT_TRUE(dialog.SetVary(QString::fromStdString(r.mName), r.mLow, r.mHigh, r.mStep));
    dialog.SetOpponents(QStringLiteral(HALVORN_SOURCE_DIR "/samples"));
    dialog.SetRounds(40);
    dialog.SetBudget(shot.mBudget);
    dialog.SetSeed(7);
    dialog.show();
    QSignalSpy finished(&dialog, &TOptimizeDialog::Finished);
    dialog.Start();
    ASSERT_TRUE(finished.wait(600000));
    const QString name = screenshots + "/" + shot.mFile + (size.isEmpty() ? QStringLiteral("_default") : "_" + size);
    ASSERT_TRUE(dialog.grab().save(name + ".png"));
    if (hold > 0) {
      const QPoint best = dialog.Picture()->mapToGlobal(dialog.Picture()->PointPosition(0).toPoint());
      std::printf("%s: best point at %d %d\n", shot.mFile, best.x(), best.y());
      std::fflush(stdout);
      QTest::qWait(hold * 1000);
    }
  }
}

}  // namespace
}  // namespace halvorn
