// The main window while warriors are assembled for its list: the assembler runs
// in the background, the window answers meanwhile and shows it, the player can
// cancel, results arrive in order and a newer request wins, Start waits, and
// closing the window stops the assembler. A stand-in holds each assembly at a
// gate until the test opens it, then the pmarsw95 built next to this test runs.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "sound/audio_host.h"
#include "tests/ui/gated_assembler.h"
#include "tests/ui/halvorn_test_application.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/battle_settings.h"
#include "ui/main/form_main.h"

namespace halvorn {
namespace {

using test_application::ReportedErrors;

constexpr int Timeout = 60000;  // ms; only reached when something is wrong

const QString SampleFolder = QStringLiteral(HALVORN_SOURCE_DIR "/samples");
const QString Assembling = QStringLiteral("Assembling\u2026");

class WindowAssemblyTest : public test::TMainWindowFixture {
 protected:
  void Prepare(TFormMain& ParaForm) override {
    ParaForm.SetAssemblerPath(mGated.PathString());
    ParaForm.SetStartQuestion([this](const QString& ParaText) {
      mQuestions << ParaText;
      return QMessageBox::Yes;
    });
  }

  void TearDown() override {
    mGated.Open();
    TMainWindowFixture::TearDown();
  }

  bool StatusShown() {
    return mForm->CancelAssemblingButton()->isVisible() && !mForm->AssemblingLabel()->text().isEmpty();
  }
  bool WaitFor(const std::function<bool()>& ParaCondition) { return QTest::qWaitFor(ParaCondition, Timeout); }

  // The event loop runs: a timer started now fires.
  static bool EventLoopRuns() {
    QTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &QTimer::timeout);
    timer.start(1);
    return fired.wait(Timeout);
  }

  test::TGatedAssembler mGated{RealAssembler()};
  QStringList mQuestions;
};

// Adding a file returns at once; while its assembler runs the window repaints,
// takes clicks and shows that it assembles; then the list shows the warrior.
TEST_F(WindowAssemblyTest, AddingAWarriorKeepsTheWindowAnsweringAndShowsItAssembling) {
  QSignalSpy finished(mForm.get(), &TFormMain::AssembliesFinished);
  auto* fullSpeed = mForm->findChild<QRadioButton*>("RadioButtonFullSpeed");
  ASSERT_NE(fullSpeed, nullptr);
  const QPoint place = fullSpeed->mapTo(mForm.get(), QPoint());
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red"}), 1);
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == 1; }));
  EXPECT_TRUE(mForm->Assembling());
  EXPECT_TRUE(EventLoopRuns());
  // What the player is about to click stays where it was.
  EXPECT_EQ(fullSpeed->mapTo(mForm.get(), QPoint()), place);
  QTest::mouseClick(fullSpeed, Qt::LeftButton);
  EXPECT_TRUE(fullSpeed->isChecked());
  EXPECT_TRUE(mForm->Assembling());
  EXPECT_TRUE(StatusShown());
  EXPECT_EQ(mForm->AssemblingLabel()->text(), Assembling);
  EXPECT_TRUE(mForm->CancelAssemblingButton()->isVisible());
  EXPECT_EQ(Cell(0, 1), Assembling + " (imp.red)");
  EXPECT_EQ(finished.count(), 0);

  mGated.Open();
  ASSERT_TRUE(finished.wait(Timeout));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(mForm->Assembling());
  EXPECT_FALSE(StatusShown());
  EXPECT_TRUE(mForm->statusBar()->isVisible());  // the window's layout stays as it was
  EXPECT_EQ(Cell(0, 1), "Halvorn Imp");
  EXPECT_EQ(Cell(0, 3), "1");
  EXPECT_FALSE(Editor(0).isVisible());
}

// Results are shown in the order the files were given; the one that does not
// assemble opens its editor once all have ended.
TEST_F(WindowAssemblyTest, ResultsArriveInTheOrderAskedFor) {
  const QString broken = WriteFile("broken.red", ";name Broken\n        mov.i   nowhere, $1\n        end\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/stone.red", broken, SampleFolder + "/paper.red"}), 3);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i)
    QObject::connect(&Editor(i), &TFormEditorMain::CompileFinished, mForm.get(), [&order, i] { order.push_back(i); });
  // One at a time: the others wait their turn.
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == 1; }));
  EXPECT_TRUE(EventLoopRuns());
  EXPECT_EQ(mGated.Runs(), 1);
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(Cell(row, 1).startsWith(Assembling)) << row;
  // The player picks a row meanwhile; the results leave it picked.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().topLevelItem(2)).center());
  mGated.Open();
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  ASSERT_NE(List().currentItem(), nullptr);
  EXPECT_EQ(List().indexOfTopLevelItem(List().currentItem()), 2);
  EXPECT_TRUE(List().currentItem()->isSelected());
  EXPECT_EQ(Cell(0, 1), "Halvorn Stone");
  EXPECT_EQ(Cell(1, 3), "0");
  EXPECT_EQ(Cell(2, 1), "Halvorn Paper");
  EXPECT_FALSE(Editor(0).isVisible());
  EXPECT_TRUE(Editor(1).isVisible());
  EXPECT_FALSE(Editor(2).isVisible());
}

// Settings changed while a warrior assembles: the assembly under the old ones
// is given up and its result never shown; the warrior is assembled for the new.
TEST_F(WindowAssemblyTest, ANewerRequestSupersedesTheOneUnderWay) {
  const QString size = WriteFile("size.red", ";redcode-94\n;name Size\ndat 0, CORESIZE\n");
  ASSERT_EQ(mForm->NextBattleSettings().mCoreSize, 8000);
  ASSERT_EQ(mForm->AddWarriorsFromFiles({size}), 1);
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == 1; }));
  QSignalSpy shown(&Editor(0), &TFormEditorMain::CompileFinished);
  mForm->SetNextBattleSettings(WithPreset(mForm->NextBattleSettings(), bp_tiny));
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == 2; }));
  mGated.Open();
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_TRUE(EventLoopRuns());  // nothing older comes after
  EXPECT_EQ(shown.count(), 1);
  ASSERT_EQ(Assembled(0).Size(), 1);
  EXPECT_EQ(Assembled(0).Instruction(0)->mValueB, 800);
  EXPECT_EQ(Cell(0, 1), "Size");
}

// Cancel and Esc stop the assembler; the warrior is left without code (it was
// not assembled for the battle), and its editor is not pushed at the player.
TEST_F(WindowAssemblyTest, CancelStopsTheAssemblerAndLeavesTheWarriorWithoutCode) {
  const struct {
    const char* mHow;
    std::function<void(TFormMain&)> mCancel;
  } ways[] = {
      {"Cancel", [](TFormMain& ParaForm) { QTest::mouseClick(ParaForm.CancelAssemblingButton(), Qt::LeftButton); }},
      {"Esc", [](TFormMain& ParaForm) { QTest::keyClick(&ParaForm, Qt::Key_Escape); }},
  };
  // In a duel the warriors listed before are not assembled again for new ones.
  TBattleSettings duel = mForm->NextBattleSettings();
  duel.mBattleType = sbt_duel;
  mForm->SetNextBattleSettings(duel);
  int added = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.mHow);
    const int runs = mGated.Runs();
    ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red", SampleFolder + "/stone.red"}), 2);
    added += 2;
    ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == runs + 1; }));
    way.mCancel(*mForm);
    ASSERT_TRUE(WaitForAssemblies());
    EXPECT_FALSE(StatusShown());
    EXPECT_TRUE(WaitFor([&] { return !mGated.AnyRunAlive(); }));
    EXPECT_EQ(mGated.Runs(), runs + 1);  // the one waiting never ran
    for (int i = added - 2; i < added; ++i) {
      EXPECT_EQ(Assembled(i).Size(), 0) << i;
      EXPECT_EQ(Cell(i, 3), "0") << i;
      EXPECT_FALSE(Cell(i, 1).startsWith(Assembling)) << i;
      EXPECT_FALSE(Editor(i).isVisible()) << i;
      EXPECT_FALSE(Editor(i).Compiling()) << i;
    }
    EXPECT_EQ(Editor(added - 2).SynEditMessage()->text(), "Compiling was cancelled.\n");
  }
}

// Start waits for the assemblies without holding up the window, then starts;
// cancelled while it waits, it does not start and asks nothing.
TEST_F(WindowAssemblyTest, StartWaitsForTheAssembliesAndCanBeCancelled) {
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red", SampleFolder + "/stone.red"}), 2);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_FALSE(mForm->Running());
  EXPECT_EQ(StartStop().text(), "Start");
  EXPECT_TRUE(EventLoopRuns());
  EXPECT_FALSE(mForm->Running());
  EXPECT_TRUE(StatusShown());
  EXPECT_TRUE(mForm->AssemblingLabel()->text().startsWith(Assembling));
  mGated.Open();
  ASSERT_TRUE(WaitFor([&] { return mForm->Running(); }));
  EXPECT_TRUE(mQuestions.isEmpty()) << mQuestions.join('\n').toStdString();
  EXPECT_EQ(StartStop().text(), "Stop");
  EXPECT_EQ(mForm->Simulator().Battle().WarriorCount(), 2);
  EXPECT_FALSE(StatusShown());
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_FALSE(mForm->Running());

  // Under other settings they are assembled again; Start waits, Esc cancels it.
  mGated.Close();
  const int runs = mGated.Runs();
  mForm->SetNextBattleSettings(WithPreset(mForm->NextBattleSettings(), bp_tiny));
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == runs + 1; }));
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_TRUE(EventLoopRuns());
  EXPECT_FALSE(mForm->Running());
  QTest::keyClick(mForm.get(), Qt::Key_Escape);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_TRUE(EventLoopRuns());
  EXPECT_FALSE(mForm->Running());
  EXPECT_EQ(StartStop().text(), "Start");
  EXPECT_TRUE(mQuestions.isEmpty()) << mQuestions.join('\n').toStdString();
}

// Start's check that a warrior's source still assembles runs in the background
// as well, and can be cancelled.
TEST_F(WindowAssemblyTest, StartChecksAStaleSourceInTheBackground) {
  mGated.Open();
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red", SampleFolder + "/stone.red"}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  // The player's edit does not assemble: the warrior keeps its last good code.
  Editor(0).SynEditMain()->setText(QStringLiteral("this is not Redcode\n"));
  Editor(0).Compile1Click();
  ASSERT_TRUE(WaitFor([&] { return !Editor(0).Compiling(); }));
  ASSERT_EQ(Assembled(0).Size(), 1);
  Editor(0).close();

  mGated.Close();
  const int runs = mGated.Runs();
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == runs + 1; }));
  EXPECT_TRUE(EventLoopRuns());
  EXPECT_TRUE(StatusShown());
  EXPECT_TRUE(mQuestions.isEmpty());
  QTest::mouseClick(mForm->CancelAssemblingButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_TRUE(WaitFor([&] { return !mGated.AnyRunAlive(); }));
  EXPECT_FALSE(mForm->Running());
  EXPECT_TRUE(mQuestions.isEmpty());
  EXPECT_EQ(Assembled(0).Size(), 1);  // a check changes no warrior

  mGated.Open();
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !mQuestions.isEmpty(); }));
  EXPECT_TRUE(mQuestions.front().contains("no longer assembles")) << mQuestions.front().toStdString();
  EXPECT_TRUE(mQuestions.front().contains("1 (Halvorn Imp)")) << mQuestions.front().toStdString();
  ASSERT_TRUE(WaitFor([&] { return mForm->Running(); }));
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
}

// Closing the window while assemblies run and wait neither hangs nor crashes:
// the assembler is stopped and no result reaches the freed window.
TEST_F(WindowAssemblyTest, ClosingWhileAssemblingStopsTheAssembler) {
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red", SampleFolder + "/stone.red"}), 2);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return mGated.Runs() == 1; }));
  QSignalSpy closed(mForm.get(), &TFormMain::FormClosed);
  EXPECT_TRUE(mForm->close());
  EXPECT_EQ(closed.count(), 1);
  mForm.reset();
  EXPECT_TRUE(WaitFor([&] { return !mGated.AnyRunAlive(); }));
  EXPECT_TRUE(EventLoopRuns());
  EXPECT_EQ(mGated.Runs(), 1);
}

}  // namespace
}  // namespace halvorn
