// Battle settings (values, presets, limits, the settings file, the dialog),
// settings reaching the engine and the assembler, warriors added from files,
// samples, drops and the command line, and a battle on the tiny hill. Warriors
// are assembled by the pmarsw95 built next to this test.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <array>
#include <functional>
#include <set>
#include <memory>
#include <vector>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/simulator_settings.h"
#include "sound/audio_host.h"
#include "sound/audio_settings.h"
#include "sound/core_soundalizer.h"
#include "sound/ini_file.h"
#include "tests/ui/main_window_fixture.h"
#include "tests/ui/halvorn_test_application.h"
#include "ui/main/application.h"
#include "ui/main/battle_settings.h"
#include "ui/main/battle_settings_dialog.h"
#include "ui/main/command_line.h"
#include "ui/editor/form_editor_main.h"
#include "ui/benchmark/benchmark_dialog.h"
#include "ui/optimize/optimize_dialog.h"
#include "ui/main/form_main.h"
#include "ui/main/sample_warriors.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {
namespace {

using test_application::ReportedErrors;

constexpr int Timeout = 120000;  // ms; only reached when something is wrong

// HALVORN_SOURCE_DIR has to be a string literal: it is joined with "/samples" by literal
// concatenation inside QStringLiteral, before the program runs.
const QString SampleFolder = QStringLiteral(HALVORN_SOURCE_DIR "/samples");
QString Sample(const char* ParaName) { return SampleFolder + "/" + ParaName; }

// The preset laid over the defaults, so rounds, battle type and scoring are the default ones (100,
// multi, wins plus ties). The tests compare whole settings with the result; one that wants other
// rounds, a duel or another scoring changes the copy it gets.
TBattleSettings Preset(TBattlePreset ParaPreset) {
  return WithPreset(TBattleSettings::Defaults(), ParaPreset);
}

// ---- Values, presets and limits ----

TEST(BattleSettingsTest, DefaultsAreTheEngineDefaultsWithAMultiBattle) {
  const TBattleSettings s = TBattleSettings::Defaults();
  EXPECT_EQ(s.mCoreSize, 8000);
  EXPECT_EQ(s.mMaxCycles, 80000);
  EXPECT_EQ(s.mMaxProcesses, 8000);
  EXPECT_EQ(s.mMaxWarriorSize, 100);
  EXPECT_EQ(s.mMinDistance, 100);
  EXPECT_EQ(s.mMaxRounds, 100);
  EXPECT_EQ(s.mPSpaceSize, 500);
  EXPECT_EQ(s.mBattleType, sbt_multi);
  EXPECT_EQ(s.mScoringType, sst_wins_plus_ties);
  // Zero warriors is the count for an empty list. The check still demands room for two, as the
  // last cases of RefusesWhatTheEngineCannotRun show, so the defaults have to pass that as well.
  EXPECT_TRUE(CheckBattleSettings(s, 0).isEmpty());
}

TEST(BattleSettingsTest, PresetsSetTheHillAndKeepRoundsTypeAndScoring) {
  struct TCase {
    TBattlePreset mPreset;
    int mCore, mCycles, mProcesses, mLength, mPSpace;
  };
  const TCase cases[] = {
      {bp_standard_94, 8000, 80000, 8000, 100, 500},
      {bp_tiny, 800, 8000, 800, 20, 50},
      {bp_lp, 8000, 80000, 8, 200, 500},
  };
  // The three values a preset must leave alone all differ from the defaults (7 against 100 rounds,
  // duel against multi, survivors against wins plus ties). With default values here, a preset that
  // reset them would go unnoticed.
  TBattleSettings base = TBattleSettings::Defaults();
  base.mMaxRounds = 7;
  base.mBattleType = sbt_duel;
  base.mScoringType = sst_survivors;
  for (const TCase& c : cases) {
    const TBattleSettings s = WithPreset(base, c.mPreset);
    EXPECT_EQ(s.mCoreSize, c.mCore) << c.mPreset;
    EXPECT_EQ(s.mMaxCycles, c.mCycles) << c.mPreset;
    EXPECT_EQ(s.mMaxProcesses, c.mProcesses) << c.mPreset;
    EXPECT_EQ(s.mMaxWarriorSize, c.mLength) << c.mPreset;
    // The table has one number for length and distance because the presets set both alike: 20 and
    // 20 on the tiny hill, 200 and 200 for bp_lp.
    EXPECT_EQ(s.mMinDistance, c.mLength) << c.mPreset;
    EXPECT_EQ(s.mPSpaceSize, c.mPSpace) << c.mPreset;
    EXPECT_EQ(s.mMaxRounds, 7) << c.mPreset;
    EXPECT_EQ(s.mBattleType, sbt_duel) << c.mPreset;
    EXPECT_EQ(s.mScoringType, sst_survivors) << c.mPreset;
    EXPECT_TRUE(CheckBattleSettings(s, 2).isEmpty()) << c.mPreset;
  }
}

TEST(BattleSettingsTest, RefusesWhatTheEngineCannotRun) {
  // A case starts from the defaults and changes what it needs to reach one limit. Where that would
  // break a second rule, the change adjusts the other fields too: "length above core" takes a core
  // of 100 and a length of 101, then raises the distance to 101 and lowers the P-space to 6, so
  // that the length is what the message is about.
  struct TCase {
    const char* mWhat;
    std::function<void(TBattleSettings&)> mChange;
    int mWarriors;
    const char* mProblem;  // a part of the message; null when the settings can run
  };
  // The limits come in pairs, the last value that runs and the first that does not: cores of 16384
  // and 16385, 40 and 41 warriors. The counts agree with core size / (length + distance): 8000 /
  // (100 + 100) = 40 on the standard core and 800 / (20 + 20) = 20 on the tiny hill. A duel puts
  // two in the core however many are listed, so 41 pass there, while a core of 32 with length and
  // distance 16 has no room even for two, which would take 64 cells.
  const TCase cases[] = {
      {"smallest core", [](TBattleSettings& s) { s = WithPreset(s, bp_tiny); s.mCoreSize = 32; s.mMaxWarriorSize = s.mMinDistance = 1; s.mPSpaceSize = 2; }, 2, nullptr},
      {"core too small", [](TBattleSettings& s) { s.mCoreSize = 31; }, 0, "core size 31"},
      {"largest core", [](TBattleSettings& s) { s.mCoreSize = 16384; }, 0, nullptr},
      {"core too large", [](TBattleSettings& s) { s.mCoreSize = 16385; }, 0, "core size 16385"},
      {"no length", [](TBattleSettings& s) { s.mMaxWarriorSize = 0; }, 0, "maximum length 0"},
      {"length above core", [](TBattleSettings& s) { s.mCoreSize = 100; s.mMaxWarriorSize = s.mMinDistance = 101; s.mPSpaceSize = 6; }, 0, "maximum length 101"},
      {"distance below length", [](TBattleSettings& s) { s.mMinDistance = 99; }, 0, "minimum distance 99"},
      {"no P-space", [](TBattleSettings& s) { s.mPSpaceSize = 0; }, 0, "P-space size 0"},
      {"P-space above core", [](TBattleSettings& s) { s.mPSpaceSize = 8001; }, 0, "P-space size 8001"},
      {"no processes", [](TBattleSettings& s) { s.mMaxProcesses = 0; }, 0, "processes 0"},
      {"too many processes", [](TBattleSettings& s) { s.mMaxProcesses = MaxProcessesLimit + 1; }, 0, "processes"},
      {"no cycles", [](TBattleSettings& s) { s.mMaxCycles = 0; }, 0, "cycles 0"},
      {"no rounds", [](TBattleSettings& s) { s.mMaxRounds = 0; }, 0, "rounds 0"},
      {"40 fit a standard core", [](TBattleSettings&) {}, 40, nullptr},
      {"41 do not", [](TBattleSettings&) {}, 41, "41 warriors do not fit"},
      {"a duel of 41 needs room for two", [](TBattleSettings& s) { s.mBattleType = sbt_duel; }, 41, nullptr},
      {"20 fit the tiny hill", [](TBattleSettings& s) { s = WithPreset(s, bp_tiny); }, 20, nullptr},
      {"21 do not", [](TBattleSettings& s) { s = WithPreset(s, bp_tiny); }, 21, "21 warriors do not fit"},
      {"not even a duel fits", [](TBattleSettings& s) { s.mCoreSize = 32; s.mMaxWarriorSize = s.mMinDistance = 16; s.mPSpaceSize = 2; s.mBattleType = sbt_duel; }, 0, "2 warriors do not fit"},
      {"too far apart for two", [](TBattleSettings& s) { s.mMinDistance = 4001; }, 0, "at least 4001 cells apart"},
  };
  for (const TCase& c : cases) {
    TBattleSettings s = TBattleSettings::Defaults();
    c.mChange(s);
    const QString problem = CheckBattleSettings(s, c.mWarriors);
    // The null has to be told apart before the search: as a QString it would be empty, and an
    // empty text is contained in whatever message came back, so the case would pass without
    // testing anything.
    if (c.mProblem == nullptr)
      EXPECT_TRUE(problem.isEmpty()) << c.mWhat << ": " << problem.toStdString();
    else
      EXPECT_TRUE(problem.contains(QString::fromLatin1(c.mProblem))) << c.mWhat << ": " << problem.toStdString();
  }
}

// The numeric fields all get different values, so two fields swapped on the way to the engine or
// the assembler give a wrong number instead of a lucky match. The settings are compared after a
// round trip through the engine, and the assembler's settings are reached by two routes that must
// agree: straight from the battle settings and from the engine's.
TEST(BattleSettingsTest, ReachTheEngineAndTheAssemblerFieldByField) {
  TBattleSettings s;
  s.mCoreSize = 1000;
  s.mMaxCycles = 2;
  s.mMaxProcesses = 3;
  s.mMaxWarriorSize = 4;
  s.mMinDistance = 5;
  s.mMaxRounds = 6;
  s.mPSpaceSize = 7;  // not core size / 16: it must survive the core size
  s.mBattleType = sbt_duel;
  s.mScoringType = sst_survivors;
  TsimulatorSettings engine;
  s.ApplyTo(engine);
  EXPECT_EQ(engine.CoreSize(), 1000);
  EXPECT_EQ(engine.PSpaceSize(), 7);
  // The 7 is the P-space size set above, not a warrior length: 1000 / 7 is 142 in whole numbers. A
  // P-space size recomputed from the core size would change this count too.
  EXPECT_EQ(engine.MaxWarriorCount(), 1000 / 7);
  // Comparing the whole struct also covers what is not read from the engine one by one here:
  // cycles, processes, length, distance, rounds, battle type and scoring.
  EXPECT_EQ(TBattleSettings::FromSimulatorSettings(engine), s);
  EXPECT_EQ(s.ForAssembler(2), AssemblerSettingsFor(engine, 2));
  const AssemblerSettings a = s.ForAssembler(2);
  EXPECT_EQ(a.mCoreSize, 1000);
  EXPECT_EQ(a.mMaxCycles, 2);
  EXPECT_EQ(a.mMaxProcesses, 3);
  EXPECT_EQ(a.mMaxLength, 4);
  EXPECT_EQ(a.mMinDistance, 5);
  EXPECT_EQ(a.mRounds, 6);
  EXPECT_EQ(a.mPSpaceSize, 7);
  // The number of warriors is no part of the battle settings; it is the argument given to
  // ForAssembler.
  EXPECT_EQ(a.mWarriors, 2);
}

// ---- The settings file ----

class BattleSettingsFileTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests need not check the
  // folder again.
  void SetUp() override { ASSERT_TRUE(mDirectory.isValid()); }
  // The battle settings share one file with the audio settings, which is why saving them has to
  // leave foreign sections in place.
  QString Path() const { return mDirectory.filePath(QString::fromLatin1(AudioSettingsFileName)); }
  // Replaces the whole file, since WriteOnly truncates it. The file is closed when the function
  // returns, so the text is on disk before a test loads it. The assertion leaves only this helper:
  // the calling test is marked failed but goes on.
  void Write(const QByteArray& ParaText) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ParaText);
  }
  QTemporaryDir mDirectory;
};

TEST_F(BattleSettingsFileTest, KeepsTheSectionBattleBesideTheOthers) {
  // Sections that belong to others are there before the save. They are read back below to show
  // that saving merges its own section into the file rather than writing a new file.
  Write("[Layout]\nAudio Left=12\n[Audio]\nChannels=1\n");
  TBattleSettings s = Preset(bp_lp);
  s.mMaxRounds = 250;
  s.mBattleType = sbt_duel;
  s.mScoringType = sst_wins_only;
  QString error;
  ASSERT_TRUE(SaveBattleSettingsFile(Path(), s, error)) << error.toStdString();
  // The settings saved must differ from the defaults, because loading falls back to those: with
  // default settings this comparison would hold even if nothing had been written.
  EXPECT_EQ(LoadBattleSettingsFile(Path()), s);
  // Read again as a plain INI file, past the battle settings' own loader. This pins the section,
  // the key names and the words used for battle type and scoring; a name changed in both saving
  // and loading would pass the comparison above but lose the settings players already have.
  TIniFile ini;
  ASSERT_TRUE(ini.Load(Path().toStdString()));
  EXPECT_EQ(ini.ReadInteger("Layout", "Audio Left", 0), 12);
  EXPECT_EQ(ini.ReadInteger("Audio", "Channels", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Battle", "Core Size", 0), 8000);
  EXPECT_EQ(ini.ReadInteger("Battle", "Processes", 0), 8);
  EXPECT_EQ(ini.ReadString("Battle", "Battle Type"), std::optional<std::string>("duel"));
  EXPECT_EQ(ini.ReadString("Battle", "Scoring"), std::optional<std::string>("wins only"));
}

TEST_F(BattleSettingsFileTest, ReadsWhatItCanAndRefusesWhatCannotRun) {
  struct TCase {
    const char* mText;
    std::function<void(TBattleSettings&)> mExpected;  // applied to the defaults
  };
  // Loading forgives on two levels. A single value that cannot be read keeps its default while the
  // rest of the section counts: "Rounds=x" leaves 100 rounds, yet "Cycles=12" beside it is taken.
  // Values that can be read but together cannot run are dropped as a whole: a core of 20 is below
  // the smallest, 32, so the "Cycles=12" next to it is lost as well. A length of 5000 fails
  // likewise, as two such warriors exceed 8000 cells. Section names, keys and values are matched
  // without regard to case.
  const TCase cases[] = {
      {"", [](TBattleSettings&) {}},
      // A file without a P-space size gets a sixteenth of its core size.
      {"[battle]\ncore size=800\nmax length=20\nmin distance=20\nbattle type=DUEL\n",
       [](TBattleSettings& s) {
         s.mCoreSize = 800;
         s.mPSpaceSize = 50;
         s.mMaxWarriorSize = s.mMinDistance = 20;
         s.mBattleType = sbt_duel;
       }},
      {"[Battle]\nRounds=x\nScoring=most\nBattle Type=chaos\nCycles=12\n",
       [](TBattleSettings& s) { s.mMaxCycles = 12; }},
      {"[Battle]\nCore Size=20\nCycles=12\n", [](TBattleSettings&) {}},
      {"[Battle]\nMax Length=5000\n", [](TBattleSettings&) {}},
  };
  for (const TCase& c : cases) {
    Write(c.mText);
    TBattleSettings expected = TBattleSettings::Defaults();
    c.mExpected(expected);
    EXPECT_EQ(LoadBattleSettingsFile(Path()), expected) << c.mText;
  }
  // A missing file is no error: the first start of the program has none and gets the defaults.
  EXPECT_EQ(LoadBattleSettingsFile(mDirectory.filePath("missing.ini")), TBattleSettings::Defaults());
}

// ---- The dialog ----

class BattleSettingsDialogTest : public ::testing::Test {
 protected:
  // The dialog must really be on show before a test types or looks at it: isVisible() of the
  // problem label is true only when the dialog around it is visible too.
  void Make(const TBattleSettings& ParaSettings, int ParaWarriors) {
    mDialog = std::make_unique<TBattleSettingsDialog>(ParaSettings, ParaWarriors);
    mDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mDialog.get()));
  }
  // Replaces the text of a field key by key, as a player would, so the dialog checks the values in
  // between as well: "800" passes through 8 and 80. The first key replaces the selection. An empty
  // text has no keys to send, so Delete clears the selection instead.
  void Type(TBattleSettingsDialog::TEditRow ParaRow, const QString& ParaText) {
    QLineEdit* edit = mDialog->Edit(ParaRow);
    edit->selectAll();
    if (ParaText.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, ParaText);
  }
  QString Text(TBattleSettingsDialog::TEditRow ParaRow) { return mDialog->Edit(ParaRow)->text(); }
  // Finds the button by its object name, not by its caption, so captions can change while the
  // object names are part of what these tests rely on.
  void Click(const char* ParaButton) {
    auto* button = mDialog->findChild<QPushButton*>(QString::fromLatin1(ParaButton));
    ASSERT_NE(button, nullptr) << ParaButton;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The three signs of a good state have to agree: OK enabled, no problem reported, and the label
  // out of sight. isHidden() asks about the label itself and does not depend on whether the dialog
  // around it is shown.
  bool Acceptable() const {
    return mDialog->ButtonOK()->isEnabled() && mDialog->Problem().isEmpty() &&
           mDialog->LabelProblem()->isHidden();
  }
  std::unique_ptr<TBattleSettingsDialog> mDialog;
};

TEST_F(BattleSettingsDialogTest, ShowsTheSettingsAndChecksEveryKeystroke) {
  using D = TBattleSettingsDialog;
  Make(TBattleSettings::Defaults(), 2);
  EXPECT_EQ(Text(D::er_core_size), "8000");
  EXPECT_EQ(Text(D::er_pspace_size), "500");
  // The index stands for the battle type: 1 is the multi battle of the defaults, and 0, chosen in
  // TheListedWarriorsMustFitAMultiBattle, is the duel.
  EXPECT_EQ(mDialog->ComboBoxBattleType()->currentIndex(), 1);
  EXPECT_EQ(mDialog->ComboBoxScoring()->currentIndex(), 1);
  EXPECT_TRUE(Acceptable());
  EXPECT_EQ(mDialog->Settings(), TBattleSettings::Defaults());

  struct TCase {
    D::TEditRow mRow;
    const char* mText;
    const char* mProblem;
  };
  // Two kinds of refusal: text that is no whole number ("", "8k") is told so, whereas a number out
  // of range, "-5" included, is named in the message with its value. The distance of 50 is refused
  // because the length is 100 at that moment.
  const TCase cases[] = {
      {D::er_core_size, "", "core size must be a whole number"},
      {D::er_core_size, "8k", "core size must be a whole number"},
      {D::er_core_size, "20000", "core size 20000"},
      {D::er_cycles, "0", "cycles 0"},
      {D::er_processes, "-5", "processes -5"},
      {D::er_max_length, "0", "maximum length 0"},
      {D::er_min_distance, "50", "minimum distance 50"},
      {D::er_rounds, "", "rounds must be a whole number"},
      {D::er_pspace_size, "9000", "P-space size 9000"},
  };
  for (const TCase& c : cases) {
    // The old text is typed back at the end of the round, so the next case starts from a dialog
    // that can be accepted and its message stems from its own field alone. That also shows that a
    // problem goes away once the value is put right.
    const QString before = Text(c.mRow);
    Type(c.mRow, QString::fromLatin1(c.mText));
    EXPECT_FALSE(mDialog->ButtonOK()->isEnabled()) << c.mText;
    EXPECT_TRUE(mDialog->LabelProblem()->isVisible()) << c.mText;
    EXPECT_TRUE(mDialog->LabelProblem()->text().contains(QString::fromLatin1(c.mProblem)))
        << c.mText << ": " << mDialog->LabelProblem()->text().toStdString();
    // Enter does not accept what cannot run.
    QTest::keyClick(mDialog->Edit(c.mRow), Qt::Key_Return);
    EXPECT_TRUE(mDialog->isVisible()) << c.mText;
    Type(c.mRow, before);
    EXPECT_TRUE(Acceptable()) << c.mText << ": " << mDialog->Problem().toStdString();
  }
}

TEST_F(BattleSettingsDialogTest, PSpaceAndDistanceFollowWhileTiedToCoreAndLength) {
  using D = TBattleSettingsDialog;
  Make(TBattleSettings::Defaults(), 0);
  // P-space is a sixteenth of the core size as long as nobody chose it apart: 800 / 16 = 50. The
  // tie has to outlast the values passed through while typing, 8 and 80, or the final text would
  // not be followed.
  Type(D::er_core_size, "800");
  EXPECT_EQ(Text(D::er_pspace_size), "50");
  Type(D::er_max_length, "20");
  EXPECT_EQ(Text(D::er_min_distance), "20");
  EXPECT_TRUE(Acceptable()) << mDialog->Problem().toStdString();
  // Once chosen apart, they stay.
  Type(D::er_pspace_size, "7");
  Type(D::er_min_distance, "30");
  // New values for the two leading fields. If the ties still held, the P-space would become 1600 /
  // 16 = 100 and the distance 10 instead of the 7 and 30 typed before.
  Type(D::er_core_size, "1600");
  Type(D::er_max_length, "10");
  EXPECT_EQ(Text(D::er_pspace_size), "7");
  EXPECT_EQ(Text(D::er_min_distance), "30");
  const TBattleSettings s = mDialog->Settings();
  EXPECT_EQ(s.mCoreSize, 1600);
  EXPECT_EQ(s.mMaxWarriorSize, 10);
}

TEST_F(BattleSettingsDialogTest, PresetsAndDefaultsFillTheControls) {
  using D = TBattleSettingsDialog;
  Make(TBattleSettings::Defaults(), 2);
  // Five rounds tell presets and defaults apart: the preset buttons keep the 5, "Defaults" puts
  // 100 back together with everything else.
  Type(D::er_rounds, "5");
  Click("ButtonPresetTiny");
  TBattleSettings tiny = Preset(bp_tiny);
  tiny.mMaxRounds = 5;
  EXPECT_EQ(mDialog->Settings(), tiny);
  EXPECT_EQ(Text(D::er_core_size), "800");
  EXPECT_TRUE(Acceptable());
  Click("ButtonPresetLP");
  EXPECT_EQ(Text(D::er_processes), "8");
  EXPECT_EQ(Text(D::er_max_length), "200");
  Click("ButtonPresetStandard94");
  EXPECT_EQ(Text(D::er_max_length), "100");
  EXPECT_EQ(Text(D::er_rounds), "5");
  Click("ButtonDefaults");
  EXPECT_EQ(mDialog->Settings(), TBattleSettings::Defaults());
}

TEST_F(BattleSettingsDialogTest, TheListedWarriorsMustFitAMultiBattle) {
  // One more than the tiny hill holds: 800 / (20 + 20) = 20. Nothing in the settings themselves is
  // wrong, so the refusal comes from the number of listed warriors alone and goes away with the
  // duel below.
  Make(Preset(bp_tiny), 21);
  EXPECT_FALSE(mDialog->ButtonOK()->isEnabled());
  EXPECT_TRUE(mDialog->Problem().contains("21 warriors do not fit")) << mDialog->Problem().toStdString();
  mDialog->ComboBoxBattleType()->setCurrentIndex(0);  // duel: two at a time
  EXPECT_TRUE(Acceptable());
  EXPECT_EQ(mDialog->Settings().mBattleType, sbt_duel);
}

// ---- Samples and the command line ----

TEST(SampleWarriorsTest, AreFoundInstalledOrInTheSourceTree) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString bin = prefix.filePath("bin");
  ASSERT_TRUE(QDir().mkpath(bin));
  // The samples are looked up relative to the program's folder. "bin" has no "share" beside it
  // yet, so the source tree's samples are the fallback; once the installed folder exists it wins,
  // even though it is still empty.
  EXPECT_EQ(SampleDirectory(bin), QDir(SampleFolder).absolutePath());
  const QString installed = prefix.filePath("share/halvorn/samples");
  ASSERT_TRUE(QDir().mkpath(installed));
  EXPECT_EQ(SampleDirectory(bin), QDir(installed).absolutePath());

  const QList<TSampleWarrior> samples = SampleWarriors(SampleDirectory());
  QStringList captions;
  for (const TSampleWarrior& sample : samples) captions << sample.mCaption;
  // The exact list in menu order. A sample added to the folder has to be added here and in
  // MenusOfferTheNewCommandsWithTheirShortcuts.
  EXPECT_EQ(captions, QStringList({"Imp", "Paper", "Scanner", "Stone", "Switcher"}));
  EXPECT_TRUE(samples.first().mStrategy.contains("copies itself")) << samples.first().mStrategy.toStdString();
  EXPECT_TRUE(SampleWarriors(installed).isEmpty());
}

TEST(CommandLineTest, NamesFilesOrAnswersHelpAndVersion) {
  const THalvornCommandLine none = ParseHalvornCommandLine({"halvorn"});
  EXPECT_FALSE(none.mExit);
  EXPECT_TRUE(none.mFiles.isEmpty());

  // Relative names are made absolute against the current folder, and an absolute one stays as it
  // is. After "--" a name may begin with a dash: "-c.red" is a file there, not an option.
  const THalvornCommandLine files = ParseHalvornCommandLine({"halvorn", "a.red", "/x/b.red", "--", "-c.red"});
  EXPECT_FALSE(files.mExit);
  EXPECT_EQ(files.mFiles, QStringList({QDir::current().absoluteFilePath("a.red"), "/x/b.red",
                                       QDir::current().absoluteFilePath("-c.red")}));

  struct TCase {
    QStringList mArguments;
    int mExitCode;
    bool mToStandardError;
    QString mOutput;
  };
  // Answers that were asked for go to standard output with exit code 0; an unknown option goes to
  // standard error with 2. Help wins over files named beside it, as "-h a.red" shows.
  const TCase cases[] = {
      {{"halvorn", "--help"}, 0, false, "Usage: halvorn [options] [FILE.red...]"},
      {{"halvorn", "-h", "a.red"}, 0, false, "--version"},
      {{"halvorn", "--version"}, 0, false, "halvorn " + HalvornVersion() + "\n"},
      {{"halvorn", "--bogus"}, 2, true, "Unknown option 'bogus'"},
  };
  for (const TCase& c : cases) {
    const THalvornCommandLine parsed = ParseHalvornCommandLine(c.mArguments);
    EXPECT_TRUE(parsed.mExit) << c.mArguments.join(' ').toStdString();
    EXPECT_EQ(parsed.mExitCode, c.mExitCode) << c.mArguments.join(' ').toStdString();
    EXPECT_EQ(parsed.mOutputToStandardError, c.mToStandardError) << c.mArguments.join(' ').toStdString();
    EXPECT_TRUE(parsed.mOutput.contains(c.mOutput)) << parsed.mOutput.toStdString();
  }
}

TEST(CommandLineTest, TheProgramAnswersVersionAndHelpWithoutADisplay) {
  for (const char* option : {"--version", "--help"}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would inherit these from the test's environment, where a platform such as
    // offscreen may be set. Without them a QApplication could find no display to open, so the
    // answer has to come before one is made.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(HALVORN_PROGRAM), {QString::fromLatin1(option)});
    ASSERT_TRUE(program.waitForFinished(Timeout)) << option;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << option;
    EXPECT_EQ(program.exitCode(), 0) << option;
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Comparing with a QLatin1String compares the characters; two plain char pointers would be
    // compared by address.
    EXPECT_TRUE(output.startsWith(option == QLatin1String("--version") ? "halvorn " + HalvornVersion()
                                                                        : QStringLiteral("Usage: halvorn")))
        << output.toStdString();
  }
}

// ---- The main window ----

class SettingsWindowTest : public test::TMainWindowFixture {
 protected:
  // A warrior made with "New" fights without code: the player starts anyway.
  void Prepare(TFormMain& ParaForm) override {
    // The window's questions are answered by functions instead of message boxes, which would hold
    // the test in a modal loop.
    ParaForm.SetStartQuestion([](const QString&) { return QMessageBox::Yes; });
    // Keeps the text for the test to read and looks up the answer at the time of the question, so
    // a test can change mReplaceAnswer between two calls on the same form.
    ParaForm.SetReplaceListQuestion([this](const QString& ParaText) {
      mReplaceQuestions << ParaText;
      return mReplaceAnswer;
    });
  }
  QStringList mReplaceQuestions;
  QMessageBox::StandardButton mReplaceAnswer = QMessageBox::Yes;

  // A null parent means the menu bar. The '&' that marks the Alt key is removed before comparing,
  // so callers pass the plain title. A missing menu throws, which GoogleTest reports as a failure
  // of the test, so callers can use the result without a check.
  QMenu* Menu(QMenu* ParaParent, const QString& ParaTitle) {
    const QList<QAction*> actions = ParaParent != nullptr ? ParaParent->actions() : mForm->menuBar()->actions();
    for (QAction* action : actions)
      if (action->menu() != nullptr && QString(action->text()).remove('&') == ParaTitle) return action->menu();
    throw std::runtime_error("no menu " + ParaTitle.toStdString());
  }
  // Unlike Menu, this compares the text as it stands, '&' included. It throws when nothing
  // matches, so a bare call is itself a check that the item exists.
  static QAction& Item(QMenu* ParaMenu, const QString& ParaText) {
    for (QAction* action : ParaMenu->actions())
      if (action->text() == ParaText) return *action;
    throw std::runtime_error("no menu item " + ParaText.toStdString());
  }

  // Battles that end soon: unpaced.
  void FullSpeed() {
    QLineEdit* edit = mForm->findChild<QLineEdit*>("EditCyclesPerSecond");
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("100000000"));
  }
};

TEST_F(SettingsWindowTest, MenusOfferTheNewCommandsWithTheirShortcuts) {
  QMenu* battle = Menu(nullptr, "Battle");
  QStringList titles;
  for (QAction* action : mForm->menuBar()->actions()) titles << action->text();
  // Each with its Alt key.
  EXPECT_EQ(titles, QStringList({"&Warrior", "&Battle", "&View", "&Forms", "&Help"}));
  EXPECT_EQ(Item(battle, "Start").shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Item(battle, "Pause").shortcut(), QKeySequence(Qt::Key_F6));
  EXPECT_EQ(Item(battle, "Full speed").shortcut(), QKeySequence(Qt::Key_F7));
  Item(battle, "Settings...");
  QMenu* warrior = Menu(nullptr, "Warrior");
  EXPECT_EQ(Item(warrior, "Add from file...").shortcut(), QKeySequence(QKeySequence::Open));
  QStringList samples;
  for (QAction* action : Menu(warrior, "Add sample")->actions()) samples << action->text();
  EXPECT_EQ(samples, QStringList({"Imp", "Paper", "Scanner", "Stone", "Switcher"}));

  // The editor's commands.
  mForm->WarriorNewClick();
  QMenu* file = nullptr;
  for (QAction* action : Editor(0).menuBar()->actions())
    if (action->text() == "&File") file = action->menu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Item(file, "Compile").shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::Key_B)}));
  EXPECT_EQ(Item(file, "Save").shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(Item(file, "Load").shortcut(), QKeySequence(QKeySequence::Open));

  // The battle items act as the buttons and read as they do.
  Item(battle, "Start").trigger();
  EXPECT_TRUE(mForm->Running());
  // The captions are brought up to date when the menu is about to open. The test does not open it,
  // so it sends the signal itself. From here on the items are taken by position, because their
  // texts change with the state of the battle.
  emit battle->aboutToShow();
  EXPECT_EQ(battle->actions().at(0)->text(), "Stop");
  battle->actions().at(1)->trigger();
  EXPECT_TRUE(mForm->Paused());
  emit battle->aboutToShow();
  EXPECT_EQ(battle->actions().at(1)->text(), "Continue");
  battle->actions().at(1)->trigger();
  battle->actions().at(0)->trigger();
  EXPECT_FALSE(mForm->Running());
  EXPECT_FALSE(mForm->Paused());
}

TEST_F(SettingsWindowTest, TheDialogSetsTheNextBattleAndTheSettingsFileKeepsIt) {
  EXPECT_EQ(mForm->NextBattleSettings(), TBattleSettings::Defaults());
  // The player picks the tiny hill and accepts.
  bool answered = false;
  // Set up before the dialog opens, because opening it does not return until it is answered; the
  // timer then fires inside the dialog's own event loop. An assertion in the function leaves only
  // that function, hence the check of "answered" afterwards, which also catches a timer that never
  // found its turn.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TBattleSettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("ButtonPresetTiny"), Qt::LeftButton);
    QTest::mouseClick(dialog->ButtonOK(), Qt::LeftButton);
    answered = true;
  });
  Item(Menu(nullptr, "Battle"), "Settings...").trigger();
  ASSERT_TRUE(answered);
  EXPECT_EQ(mForm->NextBattleSettings(), Preset(bp_tiny));
  EXPECT_EQ(mForm->SimulatorSettings().CoreSize(), 800);
  EXPECT_EQ(mForm->SimulatorSettings().PSpaceSize(), 50);
  EXPECT_EQ(mForm->SimulatorSettings().MaxWarriorSize(), 20);
  EXPECT_EQ(mForm->SimulatorSettings().MaxProcesses(), 800);
  EXPECT_EQ(mForm->SimulatorSettings().MaxCycles(), 8000);
  EXPECT_EQ(mForm->SimulatorSettings().BattleType(), sbt_multi);
  // Written on accepting, read at the next start; the audio sections stay.
  EXPECT_EQ(LoadBattleSettingsFile(mForm->BattleSettingsFilePath()), Preset(bp_tiny));
  // The first window is gone before the file is read and the second window is made, so the file
  // holds whatever closing wrote and the second window has nothing but the file to learn the tiny
  // hill from.
  mForm.reset();
  TIniFile ini;
  ASSERT_TRUE(ini.Load(mSettingsDirectory.filePath(AudioSettingsFileName).toStdString()));
  EXPECT_TRUE(ini.ReadString("Layout", "Audio Left").has_value());
  MakeForm();
  EXPECT_EQ(mForm->NextBattleSettings(), Preset(bp_tiny));
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().CoreSize(), 800);
  EXPECT_EQ(mForm->SimulatorCoreSoundalizer().CoreSize(), 800);

  // Cancel changes nothing.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TBattleSettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("ButtonDefaults"), Qt::LeftButton);
    dialog->reject();
  });
  mForm->BattleSettingsClick();
  EXPECT_EQ(mForm->NextBattleSettings(), Preset(bp_tiny));
}

TEST_F(SettingsWindowTest, SettingsChosenDuringABattleApplyToTheNextOne) {
  ASSERT_EQ(mForm->AddWarriorsFromFiles({Sample("imp.red"), Sample("stone.red")}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  QTest::mouseClick(&StartStop(), Qt::LeftButton);  // paced at 50 cycles a second: it runs on
  ASSERT_TRUE(mForm->Running());
  // The settings are noted and saved at once, but the running battle keeps its core of 8000 cells.
  // Stopping does not switch either; only the next start does, and then the engine, the picture
  // and the sound must change together, since all three are sized by the core.
  mForm->SetNextBattleSettings(Preset(bp_tiny));
  // New settings assemble the listed warriors again, as their code may depend on them, so the test
  // waits before it looks further.
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(mForm->NextBattleSettings(), Preset(bp_tiny));
  EXPECT_EQ(mForm->SimulatorSettings().CoreSize(), 8000);
  // Written at once, too.
  EXPECT_EQ(LoadBattleSettingsFile(mForm->BattleSettingsFilePath()), Preset(bp_tiny));
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_EQ(mForm->SimulatorSettings().CoreSize(), 8000);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_EQ(mForm->SimulatorSettings().CoreSize(), 800);
  EXPECT_EQ(mForm->SimulatorSettings().MaxWarriorSize(), 20);
  EXPECT_EQ(mForm->SimulatorCoreVisualizer().CoreSize(), 800);
  EXPECT_EQ(mForm->SimulatorCoreSoundalizer().CoreSize(), 800);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
}

TEST_F(SettingsWindowTest, TheAssemblerSeesTheSettingsOfTheNextBattle) {
  // The assertion holds only for a core of 800 cells, which makes the warrior a probe: it
  // assembles if, and only if, the assembler was told the tiny hill's core size.
  const QString tinyOnly = WriteFile("tiny_only.red",
                                     ";redcode-94\n;name Tiny Only\n;assert CORESIZE == 800\n"
                                     "        mov.i   $0, $1\n        end\n");
  mForm->SetNextBattleSettings(Preset(bp_tiny));
  ASSERT_EQ(mForm->AddWarriorsFromFiles({tinyOnly}), 1);
  ASSERT_TRUE(WaitForAssemblies());
  const TRedcodeCompiler& compiler = Editor(0).RedcodeCompiler();
  EXPECT_EQ(compiler.BattleSettings(), std::optional(Preset(bp_tiny).ForAssembler(1)));
  // The tiny hill as the assembler's options: 800 cells, 800 processes, 8000 cycles, length and
  // distance 20, P-space 800 / 16 = 50, and the 100 rounds of the defaults, which the preset does
  // not touch.
  EXPECT_NE(compiler.CommandLine().find(" -s 800 -p 800 -c 8000 -l 20 -d 20 -S 50 -r 100"), std::string::npos)
      << compiler.CommandLine();
  EXPECT_EQ(Assembled(0).Size(), 1);
  EXPECT_EQ(Cell(0, 1), "Tiny Only");
  EXPECT_FALSE(Editor(0).isVisible());

  // Under the standard hill the assertion fails: the warrior assembled for the
  // tiny one must not fight there, and its editor shows why.
  mForm->SetNextBattleSettings(Preset(bp_standard_94));
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(Assembled(0).Size(), 0);
  EXPECT_EQ(Cell(0, 3), "0");
  EXPECT_TRUE(Editor(0).isVisible());
  EXPECT_TRUE(Editor(0).SynEditMessage()->text().contains("assert")) << Editor(0).SynEditMessage()->text().toStdString();
  // The title counts warriors from 1, whereas Editor(0) counts from 0.
  EXPECT_EQ(Editor(0).windowTitle(), "Halvorn, Editing warrior 1: tiny_only.red");
  // Closed by hand so that the check below means something: after the next, successful assembly
  // the editor must not open again.
  Editor(0).close();

  // Back on the tiny hill it assembles again; unchanged settings assemble nothing.
  mForm->SetNextBattleSettings(Preset(bp_tiny));
  ASSERT_TRUE(WaitForAssemblies());
  EXPECT_EQ(Assembled(0).Size(), 1);
  EXPECT_FALSE(Editor(0).isVisible());
  // A trap for a needless assembly: this text cannot assemble, so if the same settings set off a
  // new run, the warrior would lose its code. Nothing is waited for, because no assembly may even
  // have started.
  Editor(0).SynEditMain()->setText(QStringLiteral("this is not Redcode\n"));
  mForm->SetNextBattleSettings(Preset(bp_tiny));
  EXPECT_FALSE(mForm->Assembling());
  EXPECT_EQ(Assembled(0).Size(), 1);
}

TEST_F(SettingsWindowTest, FilesBecomeEntriesAndThoseThatDoNotAssembleOpenTheirEditor) {
  // No line defines the label "nowhere", so the file can be read but does not assemble.
  const QString broken = WriteFile("broken.red", ";name Broken\n        mov.i   nowhere, $1\n        end\n");
  const QString notes = WriteFile("notes.txt", "");
  // As the program does with the files named on its command line.
  const THalvornCommandLine commandLine = ParseHalvornCommandLine(
      {"halvorn", Sample("imp.red"), broken, mFiles.filePath("missing.red"), mFiles.path(), Sample("stone.red")});
  ASSERT_FALSE(commandLine.mExit);
  // Five names go in and three entries come out: the count takes in the file that does not
  // assemble, but not the missing file or the folder.
  EXPECT_EQ(mForm->AddWarriorsFromFiles(commandLine.mFiles), 3);
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 3);
  EXPECT_EQ(Cell(0, 1), "Halvorn Imp");
  EXPECT_EQ(Cell(0, 3), "1");
  EXPECT_EQ(Cell(1, 3), "0");
  EXPECT_EQ(Cell(2, 1), "Halvorn Stone");
  EXPECT_EQ(mForm->GUIWarriorManager().Warrior(0).Name(), "imp.red");
  QFile source(Sample("imp.red"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(Editor(0).SynEditMain()->text(), QString::fromLatin1(source.readAll()));
  EXPECT_EQ(Editor(0).CurrentFileName(), Sample("imp.red"));
  EXPECT_FALSE(Editor(0).isVisible());
  EXPECT_FALSE(Editor(2).isVisible());
  // The file that does not assemble is listed, its editor open on the diagnostics.
  EXPECT_TRUE(Editor(1).isVisible());
  EXPECT_TRUE(Editor(1).SynEditMessage()->text().contains("error")) << Editor(1).SynEditMessage()->text().toStdString();
  EXPECT_FALSE(Editor(1).DiagnosticTextAtLine(1).isEmpty());
  // The file that is missing and the folder are reported, not listed.
  ASSERT_EQ(ReportedErrors().size(), 1);
  EXPECT_TRUE(ReportedErrors().first().contains("missing.red")) << ReportedErrors().first().toStdString();
  // One line break means two lines: the missing file and the folder share a single message instead
  // of raising one each.
  EXPECT_EQ(ReportedErrors().first().count('\n'), 1);
  ReportedErrors().clear();

  // Dropped on the list: the .red files only.
  const auto drop = [&](const QList<QUrl>& ParaUrls) {
    QMimeData data;
    data.setUrls(ParaUrls);
    QWidget* viewport = List().viewport();
    const QPoint centre = viewport->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    return dropped.isAccepted();
  };
  // Neither may count: the first is a local file but no .red, the second ends in .red but is not a
  // local file. With nothing usable the drag is refused as a whole; in the mixed drop below, one
  // good file is enough and the rest is passed over.
  EXPECT_FALSE(drop({QUrl::fromLocalFile(notes), QUrl(QStringLiteral("https://example.org/x.red"))}));
  EXPECT_EQ(List().topLevelItemCount(), 3);
  EXPECT_TRUE(drop({QUrl::fromLocalFile(Sample("scanner.red")), QUrl::fromLocalFile(notes)}));
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 4);
  EXPECT_EQ(Cell(3, 1), "Halvorn Scanner");

  // From the samples menu.
  Item(Menu(Menu(nullptr, "Warrior"), "Add sample"), "Switcher").trigger();
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 5);
  EXPECT_EQ(Cell(4, 1), "Halvorn Switcher");
  EXPECT_GT(Assembled(4).Size(), 5);
}

// "Battle" > "Optimize..." opens the optimiser's window on the selected warrior with its
// constants; a variant it hands back becomes a new entry of the list, assembled, with no file.
TEST_F(SettingsWindowTest, OptimizeOpensOnTheSelectedWarrior) {
  ASSERT_EQ(mForm->AddWarriorsFromFiles({Sample("paper.red"), Sample("stone.red")}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  // Two warriors and none selected: which one is meant is asked for.
  List().clearSelection();
  Item(Menu(nullptr, "Battle"), "Optimize...").trigger();
  ASSERT_EQ(ReportedErrors().size(), 1);
  EXPECT_TRUE(ReportedErrors().first().contains("Select the warrior")) << ReportedErrors().first().toStdString();
  ReportedErrors().clear();
  EXPECT_EQ(mForm->findChild<TOptimizeDialog*>("OptimizeDialog"), nullptr);

  List().setCurrentItem(List().topLevelItem(1));
  List().topLevelItem(1)->setSelected(true);
  Item(Menu(nullptr, "Battle"), "Optimize...").trigger();
  auto* dialog = mForm->findChild<TOptimizeDialog*>("OptimizeDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  auto* constants = dialog->findChild<QTableWidget*>("TableConstants");
  ASSERT_NE(constants, nullptr);
  ASSERT_EQ(constants->rowCount(), 1);
  // These are the name and value of the one constant in samples/stone.red; a change to that sample
  // has to be made here too.
  EXPECT_EQ(constants->item(0, 1)->text(), "step");
  EXPECT_EQ(constants->item(0, 2)->text(), "2365");
  dialog->close();

  QFile stone(Sample("stone.red"));
  ASSERT_TRUE(stone.open(QIODevice::ReadOnly));
  const std::string variant = stone.readAll().toStdString();
  // The text is the unchanged sample, as the test is about the new entry, not about tuning. The
  // list shows the name from the source, "Halvorn Stone", rather than the title passed here.
  mForm->OpenOptimizedVariant("stone.red step=17", variant);
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 3);
  EXPECT_EQ(Cell(2, 1), "Halvorn Stone");
}

// "Battle" > "Benchmark..." opens the benchmark window on the list; a pairing of its
// results becomes the list: the two warriors alone.
TEST_F(SettingsWindowTest, BenchmarkOpensAndLoadsAPairing) {
  ASSERT_EQ(mForm->AddWarriorsFromFiles({Sample("imp.red"), Sample("stone.red"), Sample("scanner.red")}), 3);
  ASSERT_TRUE(WaitForAssemblies());
  Item(Menu(nullptr, "Battle"), "Benchmark...").trigger();
  auto* dialog = mForm->findChild<TBenchmarkDialog*>("BenchmarkDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->close();
  // A list entry that moved is not loaded.
  mForm->LoadBenchmarkPairing(2, "stone.red", {}, -1, {}, Sample("paper.red"));
  ASSERT_EQ(ReportedErrors().size(), 1);
  EXPECT_TRUE(ReportedErrors().first().contains("stone.red")) << ReportedErrors().first().toStdString();
  ReportedErrors().clear();
  EXPECT_EQ(List().topLevelItemCount(), 3);
  // Stone of the list against Paper from its file: asked first, naming the
  // pairing and the list it replaces; No keeps the list.
  mReplaceAnswer = QMessageBox::No;
  mForm->LoadBenchmarkPairing(1, "stone.red", {}, -1, {}, Sample("paper.red"));
  ASSERT_EQ(mReplaceQuestions.size(), 1);
  EXPECT_TRUE(mReplaceQuestions[0].contains("stone.red against paper.red")) << mReplaceQuestions[0].toStdString();
  EXPECT_TRUE(mReplaceQuestions[0].contains("3 warrior")) << mReplaceQuestions[0].toStdString();
  EXPECT_EQ(List().topLevelItemCount(), 3);
  auto* restore = mForm->findChild<QAction*>("MenuItemRestorePreviousList");
  ASSERT_NE(restore, nullptr);
  // Nothing was replaced, so there is no previous list to go back to.
  EXPECT_FALSE(restore->isEnabled());
  mReplaceAnswer = QMessageBox::Yes;
  mForm->LoadBenchmarkPairing(1, "stone.red", {}, -1, {}, Sample("paper.red"));
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 2);
  EXPECT_EQ(Cell(0, 1), "Halvorn Stone");
  EXPECT_EQ(Cell(1, 1), "Halvorn Paper");
  // The player's list one step away, in its order.
  EXPECT_TRUE(restore->isEnabled());
  restore->trigger();
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 3);
  EXPECT_EQ(Cell(0, 1), "Halvorn Imp");
  EXPECT_EQ(Cell(1, 1), "Halvorn Stone");
  EXPECT_EQ(Cell(2, 1), "Halvorn Scanner");
}

// The benchmark's CSV names every warrior, of the list or of a folder, challenger or
// opponent, by its full path (a warrior never saved by none): what a player finds the
// file by again.
TEST_F(SettingsWindowTest, BenchmarkCsvNamesEveryWarriorByItsFullPath) {
  // WriteFile is given names inside "set", so the folder has to be there first.
  ASSERT_TRUE(QDir(mFiles.path()).mkpath("set"));
  const QString sitterFile = WriteFile("set/sitter.red", ";redcode-94\n;name Sitter\njmp 0\n");
  const std::string sitter = sitterFile.toStdString();
  const std::string suicide = WriteFile("set/suicide.red", ";redcode-94\n;name Suicide\ndat 0, 0\n").toStdString();
  mForm->WarriorNewClick();
  Editor(0).SynEditMain()->setText(QStringLiteral(";redcode-94\n;name Never Saved\njmp 0\n"));
  ASSERT_EQ(mForm->AddWarriorsFromFiles({Sample("stone.red"), Sample("imp.red")}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  // Setting the text does not give the warrior its code; it is compiled from the editor, without
  // being saved, so it can fight while still having no path.
  Editor(0).Compile1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Editor(0).LastCompileAssembled(); }, Timeout));
  ASSERT_TRUE(WaitForAssemblies());
  const std::string stone = QFileInfo(Sample("stone.red")).absoluteFilePath().toStdString();
  const std::string imp = QFileInfo(Sample("imp.red")).absoluteFilePath().toStdString();
  Item(Menu(nullptr, "Battle"), "Benchmark...").trigger();
  auto* dialog = mForm->findChild<TBenchmarkDialog*>("BenchmarkDialog");
  ASSERT_NE(dialog, nullptr);
  dialog->SetRounds(2);
  dialog->SetThreads(1);
  dialog->SetSeed(1);
  using TRow = std::array<std::string, 4>;  // warrior, its file, opponent, its file
  struct Case {
    const char* what;
    std::vector<int> challengers;
    bool folder;
    std::set<TRow> rows;
  };
  // The first case is two challengers against two files, so four rows. In the second, entry 1
  // meets the other two entries of the list but not itself, so two rows. The warrior never saved
  // has an empty path on either side.
  const Case cases[] = {
      {"a folder's opponents",
       {0, 1},
       true,
       {{"Never Saved", "", "Sitter", sitter},
        {"Never Saved", "", "Suicide", suicide},
        {"Halvorn Stone", stone, "Sitter", sitter},
        {"Halvorn Stone", stone, "Suicide", suicide}}},
      {"the list's opponents", {1}, false, {{"Halvorn Stone", stone, "Never Saved", ""}, {"Halvorn Stone", stone, "Halvorn Imp", imp}}},
  };
  for (const Case& c : cases) {
    // One dialog serves both cases, so challengers and opponents are set anew each time; otherwise
    // the second case would still play the folder.
    dialog->SetChallengers(c.challengers);
    if (c.folder) dialog->SetOpponentFolder(QFileInfo(sitterFile).absolutePath());
    else dialog->SetOpponentsFromList();
    // Connected before Start, so that the end of a short benchmark cannot slip past it.
    QSignalSpy finished(dialog, &TBenchmarkDialog::Finished);
    dialog->Start();
    ASSERT_TRUE(finished.wait(Timeout)) << c.what;
    const QStringList lines = dialog->ResultsCsv().split('\n', Qt::SkipEmptyParts);
    // The header and the end line besides the rows.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.rows.size()) + 2)
        << c.what << ": " << dialog->ResultsCsv().toStdString()
        << dialog->findChild<QLabel*>("LabelStatus")->text().toStdString();
    std::set<TRow> rows;
    for (qsizetype l = 1; l + 1 < lines.size(); ++l) {
      // A plain split: it holds as long as no name or path contains a comma, which would push the
      // later columns along.
      const QStringList fields = lines[l].split(',');
      ASSERT_GE(fields.size(), 5) << lines[l].toStdString();
      rows.insert({fields[1].toStdString(), fields[2].toStdString(), fields[3].toStdString(), fields[4].toStdString()});
    }
    EXPECT_EQ(rows, c.rows) << c.what << ": " << dialog->ResultsCsv().toStdString();
  }
  dialog->close();
}

// The list is kept when the window closes and comes back at the next start:
// files by path in their order, a warrior never saved with its text; files
// that have gone away are named in one message.
TEST_F(SettingsWindowTest, TheWarriorListComesBackAtTheNextStart) {
  const QString gone1 = WriteFile("gone1.red", ";redcode-94\n;name Gone One\njmp 0\n");
  const QString gone2 = WriteFile("gone2.red", ";redcode-94\n;name Gone Two\njmp 0\n");
  ASSERT_EQ(mForm->AddWarriorsFromFiles({Sample("stone.red"), gone1}), 2);
  mForm->WarriorNewClick();
  // The check mark lies outside Latin-1, so the text comes back unharmed only if the list is
  // stored and read in an encoding that can hold it. This is entry 2, between the two files that
  // will vanish.
  Editor(2).SynEditMain()->setText(QStringLiteral(";redcode-94\n;name Never Saved \u2713\n;assert 1\nmov 0, 1\n"));
  ASSERT_EQ(mForm->AddWarriorsFromFiles({gone2, Sample("imp.red")}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  mForm.reset();
  // Removed only after the window has closed and kept its list, so the paths are in the list but
  // lead nowhere at the next start.
  ASSERT_TRUE(QFile::remove(gone1));
  ASSERT_TRUE(QFile::remove(gone2));

  MakeForm();
  // Five entries were kept and two files are gone, so three come back and close ranks: the unsaved
  // warrior moves from entry 2 to 1 and the imp from 4 to 2. Making the window does not restore
  // the list by itself; this call does.
  ASSERT_EQ(mForm->RestoreWarriorList(), 3);
  ASSERT_TRUE(WaitForAssemblies());
  ASSERT_EQ(List().topLevelItemCount(), 3);
  EXPECT_EQ(Cell(0, 1), "Halvorn Stone");
  EXPECT_EQ(Cell(1, 1), QStringLiteral("Never Saved \u2713"));
  EXPECT_EQ(Cell(2, 1), "Halvorn Imp");
  EXPECT_EQ(Editor(0).CurrentFileName(), Sample("stone.red"));
  ASSERT_EQ(ReportedErrors().size(), 1);
  EXPECT_TRUE(ReportedErrors()[0].contains("gone1.red") && ReportedErrors()[0].contains("gone2.red"))
      << ReportedErrors()[0].toStdString();
  ReportedErrors().clear();
}

TEST_F(SettingsWindowTest, ABattleOfTwoSamplesOnTheTinyHill) {
  TBattleSettings tiny = Preset(bp_tiny);
  tiny.mMaxRounds = 4;
  mForm->SetNextBattleSettings(tiny);
  ASSERT_EQ(mForm->AddWarriorsFromFiles({Sample("paper.red"), Sample("stone.red")}), 2);
  ASSERT_TRUE(WaitForAssemblies());
  FullSpeed();
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(mForm->Running());
  TSimulatorCoreVisualizer& visualizer = mForm->SimulatorCoreVisualizer();
  EXPECT_EQ(visualizer.CoreSize(), 800);
  // The 800 cells fill the picture's region rather than a strip of 128 cells
  // a row (7 rows, 29 pixels high at one to one).
  const auto* picture = mForm->findChild<TPixelMapControl*>("PixelMapControlCore");
  ASSERT_EQ(picture->PictureSize(), QSize(visualizer.DisplayWidth(), visualizer.DisplayHeight()));
  // The rectangle the picture takes up inside the control once scaled. It must be more than twice
  // as high as the strip would be at one to one, and still lie within the control.
  const QRect shown = ScaledPictureRect(picture->size(), picture->PictureSize());
  EXPECT_GT(shown.height(), 2 * 29) << shown.width() << "x" << shown.height();
  EXPECT_TRUE(picture->rect().contains(shown));
  // The button reads "Start" again once all rounds are over, which is the sign that the battle
  // ended by itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return StartStop().text() == "Start"; }, Timeout));
  EXPECT_EQ(mForm->SimulatorSettings().CoreSize(), 800);
  // Which warrior wins is left open. A round ends in a win or a tie and the scoring counts both,
  // so the sum is above zero either way. The flag tells a score of 0 from a cell that holds no
  // number, for which toInt also returns 0.
  int total = 0;
  for (int row = 0; row < 2; ++row) {
    bool ok = false;
    total += Cell(row, 4).toInt(&ok);
    EXPECT_TRUE(ok) << Cell(row, 4).toStdString();
  }
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace halvorn
