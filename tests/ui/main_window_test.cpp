// The main window driven through its controls on the offscreen platform: start-up
// state, the picture control, the refresh rate, the speed rows and manual cycles,
// the warrior commands, and battles of sample warriors assembled by pmarsw95.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <cmath>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/simulator_settings.h"
#include "sound/audio_host.h"
#include "sound/ini_file.h"
#include "tests/ui/halvorn_test_application.h"
#include "ui/main/application.h"
#include "ui/main/command_line.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/form_main.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map.h"
#include "visual/pixel_map_control.h"

namespace halvorn {
namespace {

using test_application::ReportedErrors;

constexpr int BattleTimeout = 120000;  // ms; only reached when something is wrong

QString ScreenshotDirectory() { return QStringLiteral(HALVORN_SOURCE_DIR "/build/screenshots"); }

void SaveScreenshot(QWidget& ParaWidget, const char* ParaName) {
  QDir().mkpath(ScreenshotDirectory());
  EXPECT_TRUE(ParaWidget.grab().save(ScreenshotDirectory() + "/" + ParaName));
}

QString SampleSource(const char* ParaName) {
  QFile file(QStringLiteral(HALVORN_SOURCE_DIR "/samples/") + ParaName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll());
}

// ---- The picture control ----

class PixelMapControlTest : public ::testing::Test {
 protected:
  void SetUp() override { ReportedErrors().clear(); }

  static QImage Shot(TPixelMapControl& ParaControl) { return ParaControl.grab().toImage(); }
  TPixelMap mMap;
};

TEST_F(PixelMapControlTest, PaintsBlackWithoutAMapOrWithAnEmptyOne) {
  TPixelMapControl control;
  control.resize(40, 30);
  for (bool withMap : {false, true}) {
    control.SetPixelMap(withMap ? &mMap : nullptr);
    mMap.SetWidth(10);  // height 0: no pixels
    const QImage image = Shot(control);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0)) << withMap;
    EXPECT_EQ(image.pixel(39, 29), qRgb(0, 0, 0)) << withMap;
  }
  EXPECT_TRUE(control.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(PixelMapControlTest, ShowsTheMapPixelForPixelOrScaledToItsSize) {
  mMap.SetWidth(513);
  mMap.SetHeight(253);
  // Left half red, right half blue; the top-left pixel cyan.
  mMap.FilledBox(0, 0, 255, 252, TPixel::FromValue(0x00FF0000));
  mMap.FilledBox(256, 0, 512, 252, TPixel::FromValue(0x000000FF));
  mMap.PutPixel(0, 0, TPixel::FromValue(0x0000FFFF));
  TPixelMapControl control;
  control.SetPixelMap(&mMap);

  control.resize(513, 253);
  QImage image = Shot(control);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(255, 100), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(256, 100), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(512, 252), qRgb(0, 0, 255));

  // Too small for the picture: reduced keeping its aspect (500 x 246), centred
  // 21 rows down, the margins in the window colour.
  control.resize(500, 289);
  image = Shot(control);
  EXPECT_EQ(image.size(), QSize(500, 289));
  EXPECT_EQ(image.pixel(10, 21 + 240), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(495, 21 + 240), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(10, 10), control.palette().window().color().rgb());
  EXPECT_EQ(image.pixel(10, 288), control.palette().window().color().rgb());

  // Room for twice its size and more: twice, centred, every pixel a square of four.
  control.resize(1100, 600);
  image = Shot(control);
  EXPECT_EQ(image.pixel(37, 47), qRgb(0, 255, 255));
  EXPECT_EQ(image.pixel(38, 48), qRgb(0, 255, 255));
  EXPECT_EQ(image.pixel(39, 47), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(37 + 2 * 256, 100), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(37 + 2 * 256 - 1, 100), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(36, 100), control.palette().window().color().rgb());
}

TEST_F(PixelMapControlTest, AFailedPaintReachesTheErrorReport) {
  TPixelMapControl control;
  control.resize(20, 20);
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  // A paint event sent outside Qt's painting cannot get a painter on the widget.
  QPaintEvent event(control.rect());
  QApplication::sendEvent(&control, &event);
  ASSERT_EQ(ReportedErrors().size(), 1);
  EXPECT_EQ(ReportedErrors().front(), QStringLiteral("TPixelMapControl.Paint: QPainter.drawImage failed. Error Code(1)"));
}

// ---- Conversion and refusal ----

TEST(BattleStartTest, ConvertsAssembledInstructionsIntoCoreCells) {
  struct TCase {
    TRedcodeInstruction mSource;
    bool mAccepted;
    std::uint16_t mCompressed;
    std::int16_t mValueA;
    std::int16_t mValueB;
  };
  const TCase cases[] = {
      {{1, 4, 1, 2, 0, 1}, true, 2314, 0, 1},
      {{0, 4, 1, 1, 0, 0}, true, 265, 0, 0},
      // Values are reduced modulo the core size, not cut to 16 bits.
      {{1, 6, 1, 1, -1, 70000}, true, PackInstructionWord(1, 6, 1, 1), 7999, 6000},
      {{18, 0, 0, 0, 0, 0}, false, 0, 0, 0},
      {{0, 27, 0, 0, 0, 0}, false, 0, 0, 0},
      {{0, 0, 8, 0, 0, 0}, false, 0, 0, 0},
      {{0, 0, 0, 255, 0, 0}, false, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    Tinstruction cell{11, 12, 13};
    EXPECT_EQ(ConvertRedcodeInstruction(c.mSource, 8000, cell), c.mAccepted);
    if (c.mAccepted) {
      EXPECT_EQ(cell, (Tinstruction{c.mValueA, c.mValueB, c.mCompressed}));
    } else {
      EXPECT_EQ(cell, (Tinstruction{11, 12, 13}));
    }
  }
}

TEST(BattleStartTest, RefusesWarriorsThatCannotRunNamingWarriorAndLimit) {
  TsimulatorSettings settings;
  settings.SetBattleType(sbt_multi);
  TRedcodeWarrior good;
  good.SetName("Good");
  good.SetSize(3);
  TRedcodeWarrior badCode;
  badCode.SetName("Bad code");
  badCode.SetSize(2);
  badCode.Instruction(1)->mModifier = 27;
  TRedcodeWarrior tooLong;
  tooLong.SetName("Long");
  tooLong.SetSize(settings.MaxWarriorSize() + 1);

  EXPECT_FALSE(CheckAssembledWarriors(settings, {&good, &good}).has_value());
  EXPECT_EQ(CheckAssembledWarriors(settings, {&good, &badCode}).value_or(""),
            "Warrior 2 (Bad code), instruction 2: the modifier number 27 is not defined (at most 26).");
  EXPECT_EQ(CheckAssembledWarriors(settings, {&tooLong}).value_or(""),
            "Warrior 1 (Long) has 101 instructions; at most 100 are allowed.");
  const std::vector<const TRedcodeWarrior*> crowd(static_cast<std::size_t>(settings.MaxWarriorCount()) + 1,
                                                  &good);
  EXPECT_EQ(CheckAssembledWarriors(settings, crowd).value_or(""),
            "A battle of 41 warriors cannot run: at most 40 warriors can take part.");
}

// ---- The window ----

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReportedErrors().clear();
    ASSERT_TRUE(mSettingsDirectory.isValid());
    // No sound devices: the tests need no sound card.
    mForm = std::make_unique<TFormMain>(
        std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}),
        mSettingsDirectory.path());
    mForm->SetDeleteQuestion([this](const QString& ParaText) {
      mQuestions << ParaText;
      return mAnswer;
    });
    // Warriors made with "New" fight without code: the player starts anyway.
    mForm->SetStartQuestion([](const QString&) { return QMessageBox::Yes; });
    mForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mForm.get()));
  }

  void TearDown() override {
    mForm.reset();
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join('\n').toStdString();
  }

  template <class T>
  T& Control(const char* ParaName) {
    T* control = mForm->findChild<T*>(QString::fromLatin1(ParaName));
    if (control == nullptr) throw std::runtime_error(std::string("no control ") + ParaName);
    return *control;
  }

  QAction& MenuAction(const char* ParaText) {
    for (QAction* action : mForm->menuBar()->findChildren<QAction*>())
      if (action->text() == QLatin1String(ParaText)) return *action;
    throw std::runtime_error(std::string("no menu item ") + ParaText);
  }

  QTreeWidget& List() { return Control<QTreeWidget>("WarriorListView"); }
  QPushButton& StartStop() { return Control<QPushButton>("ButtonStartStop"); }
  QPushButton& PauseUnpause() { return Control<QPushButton>("ButtonPauseUnpause"); }
  TSimulator& Simulator() { return mForm->Simulator(); }

  static void Type(QLineEdit& ParaEdit, const QString& ParaText) {
    ParaEdit.selectAll();
    QTest::keyClicks(&ParaEdit, ParaText);
  }

  void SelectRow(int ParaRow) {
    QTreeWidgetItem* item = List().topLevelItem(ParaRow);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(item).center());
  }

  QString Cell(int ParaRow, int ParaColumn) {
    QTreeWidgetItem* item = List().topLevelItem(ParaRow);
    return item == nullptr ? QStringLiteral("<no row>") : item->text(ParaColumn);
  }

  static bool AssemblerAvailable() {
    return QFileInfo(TRedcodeCompiler::ExecutableDirectory().c_str() + QStringLiteral("pmarsw95"))
        .isExecutable();
  }

  // As a player does it: "New", select the row, "Open", put the sample warrior's
  // source into the editor, "Compile" from its menu, close the editor.
  void AddSampleWarrior(const char* ParaFile) {
    MenuAction("New").trigger();
    const int index = mForm->GUIWarriorManager().WarriorCount() - 1;
    SelectRow(index);
    MenuAction("Open").trigger();
    auto& editor = static_cast<TFormEditorMain&>(mForm->GUIWarriorManager().Warrior(index).Editor());
    ASSERT_TRUE(editor.isVisible());
    const QString source = SampleSource(ParaFile);
    ASSERT_FALSE(source.isEmpty()) << ParaFile;
    editor.SynEditMain()->setText(source);
    QAction* compile = nullptr;
    for (QAction* action : editor.findChildren<QAction*>())
      if (action->text().remove('&') == QLatin1String("Compile")) compile = action;
    ASSERT_NE(compile, nullptr);
    compile->trigger();
    // The assembler runs in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.Compiling(); }, 60000)) << ParaFile;
    // and the list's own assemblies, which "New" asked for, before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mForm->Assembling(); }, 60000)) << ParaFile;
    ASSERT_GT(editor.RedcodeCompiler().Warrior().Size(), 0) << ParaFile;
    editor.close();
    ASSERT_EQ(Cell(index, 3), QString::number(editor.RedcodeCompiler().Warrior().Size()));
  }

  // Short battles: a few rounds of a few thousand cycles, at full speed.
  void QuickBattles(int ParaRounds, int ParaCycles) {
    mForm->SimulatorSettings().SetMaxRounds(ParaRounds);
    mForm->SimulatorSettings().SetMaxCycles(ParaCycles);
    Type(Control<QLineEdit>("EditCyclesPerSecond"), QStringLiteral("100000000"));
  }

  bool WaitFor(const std::function<bool()>& ParaCondition, int ParaTimeout = BattleTimeout) {
    return QTest::qWaitFor(ParaCondition, ParaTimeout);
  }

  QTemporaryDir mSettingsDirectory;
  std::unique_ptr<TFormMain> mForm;
  QStringList mQuestions;
  QMessageBox::StandardButton mAnswer = QMessageBox::No;
};

TEST_F(MainWindowTest, StartsIdleWithTheCycleThrottleAtFiftyAndAGreyPicture) {
  EXPECT_EQ(mForm->windowTitle(), "Halvorn (version " + HalvornVersion() + ")");
  EXPECT_EQ(Control<QLineEdit>("EditCyclesPerSecond").text(), "50");
  EXPECT_EQ(Control<QSlider>("TrackBarCyclesPerSecond").value(), 50);
  EXPECT_TRUE(Control<QRadioButton>("RadioButtonCyclesPerSecond").isChecked());
  EXPECT_EQ(Simulator().CycleThrottle().Speed(), 50);
  EXPECT_TRUE(Simulator().CycleThrottle().Enabled());
  for (TSpeedThrottle* other : {&Simulator().ActionThrottle(), &Simulator().WarriorThrottle(),
                                &Simulator().ProcessThrottle(), &Simulator().RoundThrottle()}) {
    EXPECT_FALSE(other->Enabled());
    EXPECT_EQ(other->Speed(), 1);
  }
  EXPECT_EQ(mForm->SimulatorSettings().BattleType(), sbt_multi);
  EXPECT_EQ(List().topLevelItemCount(), 0);
  EXPECT_EQ(List().headerItem()->text(5), "Processes:");
  EXPECT_EQ(StartStop().text(), "Start");
  EXPECT_EQ(PauseUnpause().text(), "Pause");
  EXPECT_FALSE(Simulator().ParallelExecution());
  EXPECT_EQ(mForm->VisualizationInterval(), 16);

  auto& picture = Control<TPixelMapControl>("PixelMapControlCore");
  // The picture fills its region.
  EXPECT_EQ(picture.size(), Control<QScrollArea>("ScrollBoxCore").viewport()->size());
  // The refresh timer has drawn the map at least once: plain grey.
  const QPoint centre = picture.rect().center();
  ASSERT_TRUE(WaitFor([&] { return picture.grab().toImage().pixel(centre) == qRgb(128, 128, 128); }, 5000));
  SaveScreenshot(*mForm, "main_window_startup.png");
}

TEST_F(MainWindowTest, RefreshRateSetsTheTimerIntervalAndIgnoresWhatIsNotARate) {
  auto& edit = Control<QLineEdit>("LabeledEditVisualizerRefreshRate");
  EXPECT_EQ(edit.text(), "60");
  struct TCase {
    QString mText;
    int mInterval;
  };
  const TCase cases[] = {
      {"30", 33}, {QLocale().toString(7.5), 133}, {"1000", 1}, {"2000", 0},
      {"0", 0},   {"-5", 0},                      {"abc", 0},  {"60", 16},
  };
  for (const TCase& c : cases) {
    Type(edit, c.mText);
    EXPECT_EQ(mForm->VisualizationInterval(), c.mInterval) << c.mText.toStdString();
    // An interval of 0 means no more ticks, not a busy timer.
    EXPECT_EQ(Control<QTimer>("TimerVisualization").isActive(), c.mInterval > 0) << c.mText.toStdString();
  }
}

TEST_F(MainWindowTest, SpeedRowsKeepTrackBarEditAndThrottleTogether) {
  auto& trackBar = Control<QSlider>("TrackBarCyclesPerSecond");
  auto& edit = Control<QLineEdit>("EditCyclesPerSecond");
  trackBar.setValue(2000);
  EXPECT_EQ(edit.text(), "2000");
  EXPECT_EQ(Simulator().CycleThrottle().Speed(), 2000);

  Type(edit, "100000");
  EXPECT_EQ(Simulator().CycleThrottle().Speed(), 100000);
  EXPECT_EQ(trackBar.value(), trackBar.maximum());
  EXPECT_EQ(edit.text(), "100000");

  Type(edit, "abc");
  EXPECT_EQ(Simulator().CycleThrottle().Speed(), 100000);

  // Another row's radio button moves the pacing there at that row's speed.
  auto& roundsEdit = Control<QLineEdit>("EditRoundsPerSecond");
  Type(roundsEdit, "7");
  EXPECT_EQ(Simulator().RoundThrottle().Speed(), 7);
  EXPECT_FALSE(Simulator().RoundThrottle().Enabled());
  QTest::mouseClick(&Control<QRadioButton>("RadioButtonRoundsPerSecond"), Qt::LeftButton);
  EXPECT_TRUE(Simulator().RoundThrottle().Enabled());
  EXPECT_FALSE(Simulator().CycleThrottle().Enabled());

  QTest::mouseClick(&Control<QCheckBox>("CheckBoxParallelExecution"), Qt::LeftButton);
  EXPECT_TRUE(Simulator().ParallelExecution());
}

// Without warriors a manual step has no battle to start: the pacing the
// player chose stays as it was.
TEST_F(MainWindowTest, ManualButtonsWithoutWarriorsStartNothingAndKeepThePacing) {
  TSpeedThrottle& cycles = Simulator().CycleThrottle();
  Type(Control<QLineEdit>("EditCustomCycles"), "20000");
  for (const char* name : {"ButtonManualCycles50", "ButtonManualCyclesCustom", "ButtonManualCyclesAll",
                           "ButtonManualWarriors1", "ButtonManualRoundsAll"}) {
    QTest::mouseClick(&Control<QPushButton>(name), Qt::LeftButton);
    EXPECT_FALSE(mForm->Running()) << name;
    EXPECT_TRUE(Control<QRadioButton>("RadioButtonCyclesPerSecond").isChecked()) << name;
    EXPECT_EQ(cycles.Speed(), 50) << name;
    EXPECT_TRUE(cycles.Enabled()) << name;
    EXPECT_FALSE(Simulator().WarriorThrottle().Enabled()) << name;
    EXPECT_EQ(PauseUnpause().text(), "Pause") << name;
  }
}

TEST_F(MainWindowTest, ManualCyclesPaceARunningBattle) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  // Two imps never die, so every cycle is two steps until the cycle limit.
  AddSampleWarrior("imp.red");
  AddSampleWarrior("imp.red");
  mForm->SimulatorSettings().SetMaxRounds(1);
  mForm->SimulatorSettings().SetMaxCycles(80000);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > 0; }));

  const std::int64_t before = Simulator().ExecutedSteps();
  QTest::mouseClick(&Control<QPushButton>("ButtonManualCycles50"), Qt::LeftButton);
  // 50 cycles of two steps, plus at most the cycle in flight at the click.
  ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() >= before + 100; }));
  QTest::qWait(300);
  EXPECT_LE(Simulator().ExecutedSteps(), before + 104);
  EXPECT_TRUE(mForm->Running());

  const std::int64_t held = Simulator().ExecutedSteps();
  QTest::mouseClick(&Control<QRadioButton>("RadioButtonCyclesPerSecond"), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > held; }));
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_FALSE(mForm->Running());
}

TEST_F(MainWindowTest, ABattleOfTwoSampleWarriorsEndsOnItsOwnAndListsTheScores) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("stone.red");
  AddSampleWarrior("paper.red");
  ASSERT_EQ(List().topLevelItemCount(), 2);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(1, 3), QString::number(mForm->GUIWarriorManager().Warrior(1).Editor().RedcodeCompiler().Warrior().Size()));
  EXPECT_EQ(Cell(0, 4), "");

  QuickBattles(5, 2000);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_EQ(StartStop().text(), "Stop");
  auto& picture = Control<TPixelMapControl>("PixelMapControlCore");
  EXPECT_EQ(picture.size(), Control<QScrollArea>("ScrollBoxCore").viewport()->size());
  // The poll notices the end within a second of it.
  ASSERT_TRUE(WaitFor([&] { return StartStop().text() == "Start"; }));
  EXPECT_FALSE(mForm->Running());
  int total = 0;
  for (int row = 0; row < 2; ++row) {
    bool ok = false;
    total += Cell(row, 4).toInt(&ok);
    EXPECT_TRUE(ok) << Cell(row, 4).toStdString();
    EXPECT_EQ(Cell(row, 4).toInt(), Simulator().Battle().GetWarrior(row)->Score());
    // The processes each warrior had when its last round ended.
    EXPECT_EQ(Cell(row, 5), QString::number(Simulator().Battle().GetWarrior(row)->ProcessQueue().Processes()));
  }
  // Wins and ties: at most 3 points a round in a battle of two.
  EXPECT_LE(total, 15);
  EXPECT_FALSE(Control<QTimer>("TimerVisualization").isActive());
  // The final picture shows the two fixed colours (cyan and yellow) somewhere.
  const QImage image = picture.grab().toImage();
  bool cyan = false;
  bool yellow = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      cyan = cyan || image.pixel(x, y) == (TFormMain::FixedWarriorColor[0] | 0xFF000000u);
      yellow = yellow || image.pixel(x, y) == (TFormMain::FixedWarriorColor[1] | 0xFF000000u);
    }
  EXPECT_TRUE(cyan);
  EXPECT_TRUE(yellow);

  // A warrior added afterwards shows the old scores and an empty one.
  MenuAction("New").trigger();
  EXPECT_EQ(Cell(0, 4).toInt(), Simulator().Battle().GetWarrior(0)->Score());
  EXPECT_EQ(Cell(2, 4), "");
}

// A pause belongs to its battle: after Stop, the next Start runs at once.
TEST_F(MainWindowTest, APauseEndsWithItsBattle) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("imp.red");
  AddSampleWarrior("imp.red");
  QTest::mouseClick(&PauseUnpause(), Qt::LeftButton);  // idle: nothing happens
  EXPECT_EQ(PauseUnpause().text(), "Pause");

  QuickBattles(1, 80000);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  QTest::mouseClick(&PauseUnpause(), Qt::LeftButton);
  EXPECT_EQ(PauseUnpause().text(), "Continue");
  EXPECT_TRUE(Simulator().CycleThrottle().Paused());
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_EQ(StartStop().text(), "Start");
  EXPECT_EQ(PauseUnpause().text(), "Pause");
  EXPECT_FALSE(mForm->Paused());

  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  EXPECT_EQ(StartStop().text(), "Stop");
  EXPECT_EQ(PauseUnpause().text(), "Pause");
  EXPECT_FALSE(Simulator().CycleThrottle().Paused());
  EXPECT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > 0; })) << "the new battle did not run";
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
}

TEST_F(MainWindowTest, OpenShowsTheEditorWithItsCaptionAndClosingRefreshesTheList) {
  for (int i = 0; i < 3; ++i) MenuAction("New").trigger();
  MenuAction("Open").trigger();  // nothing selected: nothing happens
  auto& editor = static_cast<TFormEditorMain&>(mForm->GUIWarriorManager().Warrior(2).Editor());
  EXPECT_FALSE(editor.isVisible());

  SelectRow(2);
  MenuAction("Open").trigger();
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.windowTitle(), "Halvorn, Editing warrior 3: unknown");

  // A warrior assembled in the editor shows in the list once the editor closes.
  editor.RedcodeCompiler().Warrior().SetName("Renamed");
  editor.close();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(Cell(2, 1), "Renamed");
}

TEST_F(MainWindowTest, DeleteAsksAndRemovesTheEntryAndItsRosterWarrior) {
  // The list's pop-up menu repeats the menu's commands.
  auto& popup = Control<QMenu>("PopupMenu1");
  for (int i = 0; i < 3; ++i) popup.actions().at(0)->trigger();
  ASSERT_EQ(List().topLevelItemCount(), 3);
  mForm->GUIWarriorManager().Warrior(2).Editor().RedcodeCompiler().Warrior().SetName("Third");
  // A battle of three empty warriors fills the roster and its scores.
  QuickBattles(1, 10);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return StartStop().text() == "Start"; }));
  ASSERT_EQ(Simulator().Battle().WarriorCount(), 3);

  SelectRow(1);
  mAnswer = QMessageBox::No;
  MenuAction("Delete").trigger();
  ASSERT_EQ(mQuestions.size(), 1);
  EXPECT_EQ(mQuestions.back(), "Delete warrior 2: unknown ?");
  EXPECT_EQ(List().topLevelItemCount(), 3);
  EXPECT_EQ(Simulator().Battle().WarriorCount(), 3);

  SelectRow(1);
  mAnswer = QMessageBox::Yes;
  popup.actions().at(2)->trigger();
  ASSERT_EQ(List().topLevelItemCount(), 2);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(1, 0), "2");
  EXPECT_EQ(Cell(1, 1), "Third");
  EXPECT_EQ(mForm->GUIWarriorManager().WarriorCount(), 2);
  EXPECT_EQ(Simulator().Battle().WarriorCount(), 2);
  // Its score moves with it: the round ended when the second warrior died, before
  // the third's first step, so the third survived alone (3 points, as pMARS scores it).
  EXPECT_EQ(Cell(1, 4), "3");

  // Nothing selected after a rebuild: Delete asks nothing.
  MenuAction("Delete").trigger();
  EXPECT_EQ(mQuestions.size(), 2);
}

TEST_F(MainWindowTest, DeletingWhileABattleRunsStopsItFirst) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("imp.red");
  AddSampleWarrior("stone.red");
  QuickBattles(100, 80000);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > 1000; }));
  SelectRow(0);
  mAnswer = QMessageBox::Yes;
  MenuAction("Delete").trigger();
  EXPECT_FALSE(mForm->Running());
  EXPECT_EQ(StartStop().text(), "Start");
  EXPECT_EQ(mForm->GUIWarriorManager().WarriorCount(), 1);
  EXPECT_EQ(Simulator().Battle().WarriorCount(), 1);
  // The one left is assembled again for a battle of one warrior.
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  EXPECT_EQ(Cell(0, 1), QString::fromStdString(
                            mForm->GUIWarriorManager().Warrior(0).Editor().RedcodeCompiler().Warrior().Name()));
}

TEST_F(MainWindowTest, StartRefusesAWarriorLongerThanTheMaximum) {
  MenuAction("New").trigger();
  MenuAction("New").trigger();
  TRedcodeWarrior& warrior = mForm->GUIWarriorManager().Warrior(1).Editor().RedcodeCompiler().Warrior();
  warrior.SetName("Longbow");
  warrior.SetSize(mForm->SimulatorSettings().MaxWarriorSize() + 1);

  // The refusal is a modal message box: read and close it from a timer.
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  closer.start(20);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  closer.stop();
  EXPECT_EQ(shown, "Warrior 2 (Longbow) has 101 instructions; at most 100 are allowed.");
  EXPECT_FALSE(mForm->Running());
  EXPECT_EQ(StartStop().text(), "Start");
  EXPECT_EQ(Simulator().Battle().WarriorCount(), 0);
}

TEST_F(MainWindowTest, GivesTheFirstFiveWarriorsFixedColours) {
  for (int i = 0; i < 7; ++i) MenuAction("New").trigger();
  QuickBattles(1, 10);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return StartStop().text() == "Start"; }));
  TSimulatorCoreVisualizer& visualizer = mForm->SimulatorCoreVisualizer();
  ASSERT_EQ(visualizer.WarriorCount(), 7);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(visualizer.WarriorColor(i), TFormMain::FixedWarriorColor[i]) << i;
  // Beyond them, colours chosen to stand apart too, not drawn at random.
  for (int i = 5; i < 7; ++i) EXPECT_EQ(visualizer.WarriorColor(i), TFormMain::PaletteColor(i)) << i;
}

TEST_F(MainWindowTest, ScreenshotOfABattleOfThreeWarriors) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("stone.red");
  AddSampleWarrior("paper.red");
  AddSampleWarrior("imp.red");
  Type(Control<QLineEdit>("EditCyclesPerSecond"), "2000");
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > 3000; }));
  QTest::qWait(100);  // a few refresh ticks so the picture shows the battle
  SaveScreenshot(*mForm, "main_window_battle.png");
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
}

TEST_F(MainWindowTest, ClosingWhileABattleRunsStopsItBeforeFreeing) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("stone.red");
  AddSampleWarrior("imp.red");
  QuickBattles(100, 80000);
  QTest::mouseClick(&StartStop(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Simulator().ExecutedSteps() > 1000; }));
  mForm->close();
  EXPECT_FALSE(mForm->Running());
  mForm.reset();  // frees everything; the sanitizers watch
  EXPECT_TRUE(QFileInfo::exists(mSettingsDirectory.filePath("HalvornASIOSettings.INI")));
}


// Every caption, edit and column readable: at the window's own size and at
// 1280 x 800. Scroll boxes may scroll; nothing inside them is squeezed.
TEST_F(MainWindowTest, NothingIsClippedAtTheDefaultSizeAndAt1280By800) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("stone.red");
  AddSampleWarrior("paper.red");
  for (const QSize size : {mForm->size(), QSize(1280, 800)}) {
    mForm->resize(size);
    ASSERT_TRUE(WaitFor([&] { return mForm->size() == size; }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    for (QAbstractButton* button : mForm->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(mForm.get()) || button->text().isEmpty()) continue;
      EXPECT_GE(button->width(), button->sizeHint().width()) << at << " " << button->text().toStdString();
      EXPECT_GE(button->height(), button->minimumSizeHint().height()) << at << " " << button->text().toStdString();
    }
    for (QLineEdit* edit : mForm->findChildren<QLineEdit*>()) {
      if (!edit->isVisibleTo(mForm.get()) || edit->objectName().isEmpty()) continue;
      const int room = edit->contentsRect().width() - 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
      EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), room)
          << at << " " << edit->objectName().toStdString() << " " << edit->text().toStdString();
    }
    for (QGroupBox* group : mForm->findChildren<QGroupBox*>()) {
      if (!group->isVisibleTo(mForm.get())) continue;
      EXPECT_GE(group->width(), group->fontMetrics().horizontalAdvance(group->title()))
          << at << " " << group->title().toStdString();
    }
    // The list shows every column without a sideways scroll.
    EXPECT_LE(List().header()->length(), List().viewport()->width()) << at;
    // The status memo wraps its long lines.
    EXPECT_NE(Control<QPlainTextEdit>("MemoExecutionStatus").lineWrapMode(), QPlainTextEdit::NoWrap);
  }
}

// Every control a player clicks or reads lies whole inside the window and in
// sight (not scrolled away under a scroll box's edge), no narrower than its
// text; the core picture keeps a third of the height and the list six rows.
TEST_F(MainWindowTest, EveryControlIsInSightAtTheDefaultSizeAndAt1280By800) {
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  AddSampleWarrior("stone.red");
  AddSampleWarrior("paper.red");
  for (const QSize size : {TFormMain::DefaultSize(), QSize(1280, 800)}) {
    mForm->resize(size);
    ASSERT_TRUE(WaitFor([&] { return mForm->size() == size; }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Scroll boxes decide on their scroll bars from posted events.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    int checked = 0;
    for (QWidget* widget : mForm->findChildren<QWidget*>()) {
      auto* button = qobject_cast<QAbstractButton*>(widget);
      auto* label = qobject_cast<QLabel*>(widget);
      auto* edit = qobject_cast<QLineEdit*>(widget);
      if ((button == nullptr && label == nullptr && edit == nullptr) || !widget->isVisible()) continue;
      if (button != nullptr && button->text().isEmpty()) continue;  // the tab bar's and scroll bars' arrows
      if (label != nullptr && label->text().isEmpty()) continue;
      const std::string name = (widget->objectName() + " " + (button ? button->text() : label ? label->text() : edit->text())).toStdString();
      if (edit != nullptr)
        EXPECT_GE(edit->width(), edit->minimumSizeHint().width()) << at << " " << name;
      else
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << at << " " << name;
      // Inside the window and inside every parent, which clips it.
      const QRect shown(widget->mapTo(mForm.get(), QPoint(0, 0)), widget->size());
      for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != mForm.get(); parent = parent->parentWidget())
        EXPECT_TRUE(QRect(parent->mapTo(mForm.get(), QPoint(0, 0)), parent->size()).contains(shown))
            << at << " " << name << " outside " << parent->objectName().toStdString();
      EXPECT_TRUE(mForm->rect().contains(shown)) << at << " " << name;
      ++checked;
    }
    EXPECT_GT(checked, 50) << at;  // the execution panel's controls among them
    EXPECT_GE(Control<QScrollArea>("ScrollBoxCore").height() * 3, mForm->height()) << at;
    const int row = List().visualItemRect(List().topLevelItem(0)).height();
    ASSERT_GT(row, 0);
    EXPECT_GE(List().viewport()->height(), 6 * row) << at;
  }
  SaveScreenshot(*mForm, "main_window_1280x800.png");
}

TEST(WindowPlacementTest, AFrameIsMovedAndShrunkIntoTheAvailableArea) {
  const QRect available(0, 24, 1280, 776);  // a panel on top
  struct TCase {
    QRect mFrame;
    QRect mExpected;
  };
  const TCase cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},  // inside: as it is
      {{263, -30, 756, 939}, {263, 24, 756, 776}},   // above the top and taller than the area
      {{900, 500, 800, 600}, {480, 200, 800, 600}},  // past the right and the bottom edge
      {{-50, 40, 1400, 300}, {0, 40, 1280, 300}},    // wider than the area
      {{5000, 5000, 300, 200}, {980, 600, 300, 200}},  // on a screen that has gone away
  };
  for (const TCase& c : cases) EXPECT_EQ(TFormMain::FitIntoScreen(c.mFrame, available), c.mExpected) << c.mFrame.x();
}

// A size and a place kept from a larger screen: the window still opens inside this one.
TEST_F(MainWindowTest, OpensInsideTheScreenWhateverSizeAndPlaceWereKept) {
  mForm.reset();
  TIniFile ini;
  const std::string path = QFile::encodeName(mSettingsDirectory.filePath("HalvornASIOSettings.INI")).toStdString();
  ini.Load(path);
  ini.WriteInteger("Window", "Width", 2400);
  ini.WriteInteger("Window", "Height", 1900);
  ini.WriteInteger("Layout", "Audio Left", 3000);
  ini.WriteInteger("Layout", "Audio Top", -200);
  std::string error;
  ASSERT_TRUE(ini.Save(path, error)) << error;
  mForm = std::make_unique<TFormMain>(std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}),
                                      mSettingsDirectory.path());
  mForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mForm.get()));
  const QRect available = mForm->screen()->availableGeometry();
  EXPECT_TRUE(WaitFor([&] { return available.contains(mForm->frameGeometry()); }, 5000))
      << mForm->frameGeometry().x() << "," << mForm->frameGeometry().y() << " " << mForm->frameGeometry().width()
      << "x" << mForm->frameGeometry().height();
}

// The Alt keys of the menus, and a double click on a row opens its editor.
TEST_F(MainWindowTest, MenusHaveAltKeysAndADoubleClickOpensTheEditor) {
  QStringList titles;
  for (QAction* action : mForm->menuBar()->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{"&Warrior", "&Battle", "&View", "&Forms", "&Help"}));
  if (!AssemblerAvailable()) GTEST_SKIP() << "pmarsw95 is not built next to the test";
  MenuAction("New").trigger();
  MenuAction("New").trigger();
  ASSERT_TRUE(WaitFor([&] { return !mForm->Assembling(); }));
  QTreeWidgetItem* second = List().topLevelItem(1);
  ASSERT_NE(second, nullptr);
  QWidget* editor = dynamic_cast<QWidget*>(&mForm->GUIWarriorManager().Warrior(1).Editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isVisible());
  const QPoint at = List().visualItemRect(second).center();
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(dynamic_cast<QWidget*>(&mForm->GUIWarriorManager().Warrior(0).Editor())->isVisible());
  editor->close();
}

// The panels that give way on a small screen: hidden or moved from the View
// menu, and so again at the next start.
TEST_F(MainWindowTest, HiddenAndMovedPanelsAreRemembered) {
  auto& tabs = Control<QTabWidget>("PageControlMain");
  auto& audio = Control<QScrollArea>("ScrollBoxAudio");
  EXPECT_EQ(tabs.indexOf(&audio), 1);  // a page of its own at first
  Control<QAction>("MenuItemViewStatus").trigger();
  Control<QAction>("MenuItemViewPSpace").trigger();
  Control<QAction>("MenuItemViewAudioOnMainPage").trigger();
  EXPECT_FALSE(Control<QWidget>("GroupBoxExecutionStatus").isVisible());
  EXPECT_FALSE(Control<QWidget>("ScrollBoxPSpace").isVisible());
  EXPECT_TRUE(Control<QWidget>("ScrollBoxProcesses").isVisible());
  EXPECT_EQ(tabs.indexOf(&audio), -1);
  EXPECT_TRUE(audio.isVisible());
  // The options beside the status stay when it goes.
  EXPECT_TRUE(Control<QCheckBox>("CheckBoxParallelExecution").isVisible());
  mForm.reset();
  mForm = std::make_unique<TFormMain>(std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}),
                                      mSettingsDirectory.path());
  mForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mForm.get()));
  EXPECT_FALSE(Control<QWidget>("GroupBoxExecutionStatus").isVisible());
  EXPECT_FALSE(Control<QWidget>("ScrollBoxPSpace").isVisible());
  EXPECT_TRUE(Control<QWidget>("ScrollBoxProcesses").isVisible());
  EXPECT_EQ(Control<QTabWidget>("PageControlMain").indexOf(&Control<QScrollArea>("ScrollBoxAudio")), -1);
  EXPECT_TRUE(Control<QScrollArea>("ScrollBoxAudio").isVisible());
  EXPECT_FALSE(Control<QAction>("MenuItemViewStatus").isChecked());
}

// Warrior colours: none white, none close to the list's background, to the
// core's black or to the red and orange marks, none close to another's among
// the warriors of a large battle; the swatch has a border.
TEST(WarriorColorTest, ColoursStandApartFromTheBackgroundsTheMarksAndEachOther) {
  const auto distance = [](std::uint32_t ParaA, std::uint32_t ParaB) {
    const auto channel = [](std::uint32_t ParaColor, int ParaShift) { return static_cast<int>((ParaColor >> ParaShift) & 0xFF); };
    const int r = channel(ParaA, 16) - channel(ParaB, 16);
    const int g = channel(ParaA, 8) - channel(ParaB, 8);
    const int b = channel(ParaA, 0) - channel(ParaB, 0);
    return std::sqrt(static_cast<double>(r * r + g * g + b * b));
  };
  const std::uint32_t white = 0xFFFFFFu;
  const std::uint32_t listBackground = QApplication::palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
  const std::uint32_t marks[] = {0xFF0000u, 0xFFA500u, 0x000000u};  // pointer, range outline, empty core
  constexpr int Apart = 16;  // warriors of a large battle, each told from the others
  for (int i = 0; i < MaxBattleWarriorCount; ++i) {
    const std::uint32_t color = TFormMain::PaletteColor(i);
    EXPECT_GE(distance(color, white), 60) << i;
    EXPECT_GE(distance(color, listBackground), 60) << i;
    for (std::uint32_t mark : marks) EXPECT_GE(distance(color, mark), 60) << i << " " << std::hex << mark;
    if (i < Apart) {
      for (int j = 0; j < i; ++j) EXPECT_GE(distance(color, TFormMain::PaletteColor(j)), 60) << i << " " << j;
    }
  }
}

// As it opens: the battle controls and the audio buttons in sight, the
// "Granularity" title not under the scroll box's edge.
TEST_F(MainWindowTest, OpensWithTheBattleControlsAndTheAudioButtonsInSight) {
  const auto inSight = [&](QWidget& ParaWidget, const char* ParaScrollBox) {
    auto& box = Control<QScrollArea>(ParaScrollBox);
    const QRect shown(ParaWidget.mapTo(box.viewport(), QPoint(0, 0)), ParaWidget.size());
    return box.viewport()->rect().contains(shown);
  };
  // Once the window has been fitted into the screen, which follows its showing.
  WaitFor([&] { return inSight(Control<QGroupBox>("GroupBoxGranularity"), "ScrollBoxExecution"); }, 5000);
  for (const char* name : {"ButtonStartStop", "ButtonPauseUnpause", "RadioButtonFullSpeed"})
    EXPECT_TRUE(inSight(*mForm->findChild<QWidget*>(name), "ScrollBoxExecution")) << name;
  EXPECT_TRUE(inSight(Control<QGroupBox>("GroupBoxGranularity"), "ScrollBoxExecution"));
  // The audio controls on their own page.
  auto& tabs = Control<QTabWidget>("PageControlMain");
  tabs.setCurrentWidget(&Control<QScrollArea>("ScrollBoxAudio"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_TRUE(inSight(Control<QPushButton>("Bt_CP"), "ScrollBoxAudio"));
  EXPECT_TRUE(inSight(Control<QPushButton>("Bt_Play"), "ScrollBoxAudio"));
}

// The size, the maximised state, the splitters and the speed rows come back.
TEST_F(MainWindowTest, TheWindowComesBackAsItWasLeft) {
  // Within the test screen, so that it is kept as it is.
  const QSize size = mForm->size().boundedTo(mForm->screen()->availableGeometry().size()) - QSize(20, 20);
  mForm->resize(size);
  ASSERT_TRUE(WaitFor([&] { return mForm->size() == size; }, 5000));
  auto& splitter = Control<QSplitter>("SplitterMain");
  QList<int> sizes = splitter.sizes();
  sizes[0] += 40;
  sizes[1] -= 40;
  splitter.setSizes(sizes);
  sizes = splitter.sizes();
  Type(Control<QLineEdit>("EditCyclesPerSecond"), "1234");
  Type(Control<QLineEdit>("EditRoundsPerSecond"), "7");
  QTest::mouseClick(&Control<QRadioButton>("RadioButtonFullSpeed"), Qt::LeftButton);
  mForm.reset();

  const auto reopen = [&] {
    mForm = std::make_unique<TFormMain>(std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}),
                                        mSettingsDirectory.path());
    mForm->show();
    return QTest::qWaitForWindowExposed(mForm.get());
  };
  ASSERT_TRUE(reopen());
  EXPECT_EQ(mForm->size(), size);
  EXPECT_EQ(Control<QSplitter>("SplitterMain").sizes(), sizes);
  EXPECT_EQ(Control<QLineEdit>("EditCyclesPerSecond").text(), "1234");
  EXPECT_EQ(Control<QSlider>("TrackBarCyclesPerSecond").value(), 1234);
  EXPECT_EQ(Control<QLineEdit>("EditRoundsPerSecond").text(), "7");
  EXPECT_TRUE(Control<QRadioButton>("RadioButtonFullSpeed").isChecked());
  EXPECT_FALSE(Simulator().CycleThrottle().Enabled());

  mForm->setWindowState(mForm->windowState() | Qt::WindowMaximized);
  ASSERT_TRUE(WaitFor([&] { return mForm->isMaximized(); }, 5000));
  mForm.reset();
  ASSERT_TRUE(reopen());
  EXPECT_TRUE(mForm->windowState().testFlag(Qt::WindowMaximized));
}

}  // namespace
}  // namespace halvorn
