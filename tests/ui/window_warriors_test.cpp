// The main window's warriors as the assembler and the player see them: the
// battle they are assembled for, and their names. Warriors are assembled by the
// pmarsw95 built next to this test.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "sound/audio_host.h"
#include "tests/corpus_directory.h"
#include "tests/ui/main_window_fixture.h"
#include "tests/ui/halvorn_test_application.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/battle_settings.h"
#include "ui/main/command_line.h"
#include "ui/main/form_main.h"
#include "ui/main/pspace_picture.h"

namespace halvorn {
namespace {

using test_application::ReportedErrors;

const QString SampleFolder = QStringLiteral(HALVORN_SOURCE_DIR "/samples");

class WindowWarriorsTest : public test::TMainWindowFixture {
 protected:
  void SetBattleType(TSimulatorBattleType ParaType) {
    TBattleSettings settings = mForm->NextBattleSettings();
    settings.mBattleType = ParaType;
    mForm->SetNextBattleSettings(settings);
    ASSERT_TRUE(WaitForAssemblies());
  }
  // The B-field of the first instruction, -1 when there is none.
  int FirstValueB(int ParaIndex) {
    const TRedcodeInstruction* first = Assembled(ParaIndex).Instruction(0);
    return first != nullptr ? first->mValueB : -1;
  }
};

// The caption shows the version "halvorn --version" prints: the project's.
TEST_F(WindowWarriorsTest, TheCaptionShowsTheProgramsVersion) {
  EXPECT_EQ(mForm->windowTitle(), QStringLiteral("Halvorn (version " HALVORN_PROJECT_VERSION ")"));
  EXPECT_EQ(HalvornVersion(), QStringLiteral(HALVORN_PROJECT_VERSION));
}

// WARRIORS is 2 in a duel and the number of listed warriors in a multi battle;
// every change of that number assembles the listed warriors again.
TEST_F(WindowWarriorsTest, PathsThatCannotBeAddedAreNamedForWhatTheyAre) {
  const QString missing = SampleFolder + QStringLiteral("/no-such-warrior.red");
  EXPECT_EQ(mForm->AddWarriorsFromFiles({missing, SampleFolder, SampleFolder + QStringLiteral("/imp.red")}), 1);
  ASSERT_EQ(ReportedErrors().size(), 1);
  EXPECT_EQ(ReportedErrors().front(),
            QStringLiteral("\"%1\" does not exist.\n\"%2\" is not a file.").arg(missing, SampleFolder));
  ReportedErrors().clear();
}

TEST_F(WindowWarriorsTest, WarriorsIsTheNumberOfWarriorsOfTheBattleSetUp) {
  ASSERT_EQ(mForm->NextBattleSettings().mBattleType, sbt_multi);
  const QString count = WriteFile("count.red", ";redcode-94\n;name Count\ndat 0, WARRIORS\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({count}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(FirstValueB(0), 1);
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red", SampleFolder + "/stone.red"}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(FirstValueB(0), 3);
  EXPECT_EQ(mForm->NextAssemblerSettings().mWarriors, 3);
  mForm->WarriorNewClick();
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(FirstValueB(0), 4);

  // Deleting the new entry.
  List().setCurrentItem(List().topLevelItem(3));
  mForm->SetDeleteQuestion([](const QString&) { return QMessageBox::Yes; });
  mForm->WarriorDeleteClick();
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(mForm->GUIWarriorManager().WarriorCount(), 3);
  EXPECT_EQ(FirstValueB(0), 3);

  SetBattleType(sbt_duel);
  EXPECT_EQ(FirstValueB(0), 2);
  EXPECT_EQ(Editor(0).RedcodeCompiler().BattleSettings()->mWarriors, 2);
  // A duel stays a battle of two, however many are listed.
  ASSERT_EQ(mForm->AddWarriorsFromFiles({count}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(FirstValueB(0), 2);
  EXPECT_EQ(FirstValueB(3), 2);
  SetBattleType(sbt_multi);
  EXPECT_EQ(FirstValueB(0), 4);
  EXPECT_EQ(FirstValueB(3), 4);
}

// A warrior that chooses its code by WARRIORS: pMARS assembles it for two
// warriors to a 13-instruction scanner starting at its second instruction, and
// to nothing for one warrior.
TEST_F(WindowWarriorsTest, TheCorpusWarriorLazyAssemblesForADuel) {
  HALVORN_REQUIRE_CORPUS();
  const QString lazy = QString::fromStdString(test::CorpusDirectory() + "lp_lazy.red");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({lazy}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(Assembled(0).Size(), 0);
  Editor(0).close();

  SetBattleType(sbt_duel);
  EXPECT_EQ(Assembled(0).Size(), 13);
  EXPECT_EQ(Assembled(0).InstructionStart(), 1);
  EXPECT_EQ(Assembled(0).Name(), "Lazy");
  EXPECT_FALSE(Editor(0).isVisible());
}

// ;name and ;author outside ASCII read the same in the list, the status, the
// P-space tooltip and the results.
TEST_F(WindowWarriorsTest, NamesOutsideAsciiReadTheSameEverywhere) {
  const QString jorg = QStringLiteral("J\u00F6rg");
  const QString zoe = QStringLiteral("Zo\u00EB");
  // The source in Latin-1, as the editor has always read files without a mark.
  const QString names = WriteFile("names.red", ";redcode-94\n;name J\xF6rg\n;author Zo\xEB\njmp 0\n");
  SetBattleType(sbt_duel);
  ASSERT_EQ(mForm->AddWarriorsFromFiles({names, SampleFolder + "/imp.red"}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(List().topLevelItem(0)->text(1), jorg);
  EXPECT_EQ(List().topLevelItem(0)->text(2), zoe);

  mForm->findChild<QPushButton*>("ButtonStartStop")->click();
  ASSERT_TRUE(mForm->Running());
  auto* status = mForm->findChild<QPlainTextEdit*>("MemoExecutionStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status->toPlainText().contains("pairing 1 of 1"); }, 60000))
      << status->toPlainText().toStdString();
  EXPECT_TRUE(status->toPlainText().contains("1 (" + jorg + ") against 2 (Halvorn Imp)"))
      << status->toPlainText().toStdString();

  TPSpacePicture& pspace = mForm->PSpacePicture();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pspace.WarriorCount() == 2; }, 60000));
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), pspace.mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(&pspace, &help);
  EXPECT_TRUE(QToolTip::text().startsWith("1 (" + jorg + "), P-space cell 0")) << QToolTip::text().toStdString();
  QToolTip::hideText();

  mForm->findChild<QPushButton*>("ButtonStartStop")->click();
  ASSERT_FALSE(mForm->Running());
  const QString csv = mForm->BattleResultsCsv();
  EXPECT_TRUE(csv.contains(jorg)) << csv.toStdString();
  EXPECT_TRUE(csv.contains(zoe)) << csv.toStdString();
  EXPECT_FALSE(csv.contains(QStringLiteral("\u00C3"))) << csv.toStdString();
}

// The editor hands its text to the assembler as UTF-8: a name beyond Latin-1
// (a check mark, a Greek letter) reads in the list as it was written.
TEST_F(WindowWarriorsTest, NamesBeyondLatin1ComeThroughTheAssemblerWhole) {
  const QString name = QStringLiteral("\u2713 \u03B1lpha");
  const QString path = WriteFile("check.red", ";redcode-94\n;name \xE2\x9C\x93 \xCE\xB1lpha\n;author \xCE\xA9\njmp 0\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({path}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(List().topLevelItem(0)->text(1), name);
  EXPECT_EQ(List().topLevelItem(0)->text(2), QStringLiteral("\u03A9"));
  EXPECT_TRUE(Editor(0).SynEditAssemblyBinary()->text().contains(QStringLiteral("Name: ") + name))
      << Editor(0).SynEditAssemblyBinary()->text().toStdString();
}

}  // namespace
}  // namespace halvorn
