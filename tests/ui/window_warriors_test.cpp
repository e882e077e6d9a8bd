// The main window's warriors as the assembler and the player see them: the
// battle they are assembled for, and their names. Warriors are assembled by the
// pmarsw95 built next to this test.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QFile>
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
#include "tests/ui/halvorn_test_application.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/battle_settings.h"
#include "ui/main/form_main.h"

namespace halvorn {
namespace {

using test_application::ReportedErrors;

const QString SampleFolder = QStringLiteral(HALVORN_SOURCE_DIR "/samples");

class WindowWarriorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReportedErrors().clear();
    ASSERT_TRUE(mSettingsDirectory.isValid());
    ASSERT_TRUE(mFiles.isValid());
    ASSERT_TRUE(QFileInfo(TRedcodeCompiler::ExecutableDirectory().c_str() + QStringLiteral("pmarsw95"))
                    .isExecutable())
        << "pmarsw95 is built next to the test";
    mForm = std::make_unique<TFormMain>(
        std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}),
        mSettingsDirectory.path());
    mForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mForm.get()));
  }

  void TearDown() override {
    mForm.reset();
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join('\n').toStdString();
  }

  QString WriteFile(const char* ParaName, const QByteArray& ParaText) {
    const QString path = mFiles.filePath(QString::fromLatin1(ParaName));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ParaText);
    return path;
  }

  void SetBattleType(TSimulatorBattleType ParaType) {
    TBattleSettings settings = mForm->NextBattleSettings();
    settings.mBattleType = ParaType;
    mForm->SetNextBattleSettings(settings);
  }

  QTreeWidget& List() { return *mForm->findChild<QTreeWidget*>("WarriorListView"); }
  TFormEditorMain& Editor(int ParaIndex) {
    return static_cast<TFormEditorMain&>(mForm->GUIWarriorManager().Warrior(ParaIndex).Editor());
  }
  const TRedcodeWarrior& Assembled(int ParaIndex) { return Editor(ParaIndex).RedcodeCompiler().Warrior(); }
  // The B-field of the first instruction, -1 when there is none.
  int FirstValueB(int ParaIndex) {
    const TRedcodeInstruction* first = Assembled(ParaIndex).Instruction(0);
    return first != nullptr ? first->mValueB : -1;
  }

  QTemporaryDir mSettingsDirectory;
  QTemporaryDir mFiles;
  std::unique_ptr<TFormMain> mForm;
};

// WARRIORS is 2 in a duel and the number of listed warriors in a multi battle;
// every change of that number assembles the listed warriors again.
TEST_F(WindowWarriorsTest, WarriorsIsTheNumberOfWarriorsOfTheBattleSetUp) {
  ASSERT_EQ(mForm->NextBattleSettings().mBattleType, sbt_multi);
  const QString count = WriteFile("count.red", ";redcode-94\n;name Count\ndat 0, WARRIORS\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({count}), 1);
  EXPECT_EQ(FirstValueB(0), 1);
  ASSERT_EQ(mForm->AddWarriorsFromFiles({SampleFolder + "/imp.red", SampleFolder + "/stone.red"}), 2);
  EXPECT_EQ(FirstValueB(0), 3);
  EXPECT_EQ(mForm->NextAssemblerSettings().mWarriors, 3);
  mForm->WarriorNewClick();
  EXPECT_EQ(FirstValueB(0), 4);

  // Deleting the new entry.
  List().setCurrentItem(List().topLevelItem(3));
  mForm->SetDeleteQuestion([](const QString&) { return QMessageBox::Yes; });
  mForm->WarriorDeleteClick();
  ASSERT_EQ(mForm->GUIWarriorManager().WarriorCount(), 3);
  EXPECT_EQ(FirstValueB(0), 3);

  SetBattleType(sbt_duel);
  EXPECT_EQ(FirstValueB(0), 2);
  EXPECT_EQ(Editor(0).RedcodeCompiler().BattleSettings()->mWarriors, 2);
  // A duel stays a battle of two, however many are listed.
  ASSERT_EQ(mForm->AddWarriorsFromFiles({count}), 1);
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
  EXPECT_EQ(Assembled(0).Size(), 0);
  Editor(0).close();

  SetBattleType(sbt_duel);
  EXPECT_EQ(Assembled(0).Size(), 13);
  EXPECT_EQ(Assembled(0).InstructionStart(), 1);
  EXPECT_EQ(Assembled(0).Name(), "Lazy");
  EXPECT_FALSE(Editor(0).isVisible());
}

}  // namespace
}  // namespace halvorn
