/*
 * Drives the audio controls, mostly over fake devices, and compares the widgets, the host, the
 * soundalizer and the settings files. Choosing a driver lists its channel pairs and enables the
 * buttons; playing makes the host start the device, whose buffer switches take samples from the
 * soundalizer and scale them by the volume. The tests set a combo index first and then call its
 * change handler themselves, since the handler works from the index. Settings go to a temporary
 * folder that is new for each test. The last test uses the device that records to files.
 */
#include "sound/audio_controls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <filesystem>

#include "sound/wav_file_device.h"
#include "tests/sound/audio_test_support.h"

namespace halvorn {
namespace {

using test::FakeHost;
using test::TFakeDevice;

class AudioControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt widgets need an application object before the first of them is made.
    test::Application();
    ASSERT_TRUE(mDirectory.isValid());
  }
  // The default locale belongs to the whole process, so without this a test that switches to
  // German would change the labels in later tests.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Controls over fake devices with the given channel counts, settings in the temporary folder.
  std::unique_ptr<TAudioControls> MakeControls(const std::vector<int>& ParaChannels) {
    // The list is emptied so that entry i is device i of the newest host. The entries do not own
    // the devices and must not be used once the controls are gone.
    mDevices.clear();
    return std::make_unique<TAudioControls>(FakeHost(ParaChannels, mDevices), mDirectory.path());
  }

  // A failed ASSERT leaves only this helper; the calling test runs on.
  void WriteSettings(const QByteArray& ParaText) {
    QFile file(mDirectory.filePath("HalvornASIOSettings.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ParaText);
  }

  // A file that cannot be opened reads as empty, so a comparison with expected text fails instead
  // of stopping the test.
  QByteArray ReadFile(const QString& ParaName) {
    QFile file(mDirectory.filePath(ParaName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  QTemporaryDir mDirectory;
  std::vector<TFakeDevice*> mDevices;
};

TEST_F(AudioControlsTest, DesignedStateBeforeAnyDriver) {
  auto controls = MakeControls({2, 5});
  EXPECT_EQ(controls->DriverCombo->count(), 2);
  EXPECT_EQ(controls->DriverCombo->itemText(1), "Fake 1");
  // Nothing is selected although two drivers are listed, and therefore there are no channels and
  // both buttons are off.
  EXPECT_EQ(controls->DriverCombo->currentIndex(), -1);
  EXPECT_EQ(controls->ChannelBox->count(), 0);
  EXPECT_FALSE(controls->Bt_CP->isEnabled());
  EXPECT_FALSE(controls->Bt_Play->isEnabled());
  EXPECT_EQ(controls->Bt_CP->text(), "Control Panel");
  EXPECT_EQ(controls->Bt_Play->text(), "Start Audio");
  EXPECT_EQ(controls->ScrollBarMaxSounds->minimum(), 1);
  EXPECT_EQ(controls->ScrollBarMaxSounds->maximum(), 100);
  EXPECT_EQ(controls->ScrollBarMaxSounds->value(), 10);
  EXPECT_EQ(controls->EditMaxSounds->text(), "10");
  EXPECT_EQ(controls->ScrollBarFrequency->maximum(), 1000);
  EXPECT_EQ(controls->ScrollBarFrequency->value(), 800);
  EXPECT_EQ(controls->EditFrequency->text(), "800");
  EXPECT_EQ(controls->SbVolume->maximum(), 100000);
  EXPECT_EQ(controls->SbVolume->value(), 100000);
  // The locale's decimal separator, not a fixed comma.
  EXPECT_EQ(controls->LbVolume->text(), QStringLiteral("Volume: 1") + QLocale().decimalPoint() + "00 equals 0 dB");
  EXPECT_EQ(controls->SbPan->value(), 50);
  EXPECT_EQ(controls->LbPanorama->text(), "Panorama: C");
  // The bars hold whole numbers: volume position 100000 means 1.0 and pan position 50 means 0.5.
  EXPECT_EQ(controls->fVol.load(), 1.0);
  EXPECT_EQ(controls->fPan, 0.5);
  EXPECT_FALSE(controls->mChangingSoundSettings);
}

// One volume position with the label it must give in the C locale and in the German one.
struct TVolumeCase {
  int mPosition;
  const char* mC;
  const char* mGerman;
};

TEST_F(AudioControlsTest, VolumeLabelInTheUsersLocale) {
  // The volume is the position times 0.00001, shown with two decimals, and the level is 20 * log10
  // of it with two significant digits. Position 50000 gives 0.5 and -6.02 dB, shown as -6;
  // position 1 gives -100 dB, shown as -1E2. Position 99999 shows 1.00 but still has a level below
  // 0 dB, and position 0 has no logarithm, so it has a text of its own.
  const TVolumeCase cases[] = {
      {0, "Volume: 0 equals -oo dB", "Volume: 0 equals -oo dB"},
      {1, "Volume: 0.00 equals -1E2 dB", "Volume: 0,00 equals -1E2 dB"},
      {2, "Volume: 0.00 equals -94 dB", "Volume: 0,00 equals -94 dB"},
      {10000, "Volume: 0.10 equals -20 dB", "Volume: 0,10 equals -20 dB"},
      {50000, "Volume: 0.50 equals -6 dB", "Volume: 0,50 equals -6 dB"},
      {70000, "Volume: 0.70 equals -3.1 dB", "Volume: 0,70 equals -3,1 dB"},
      {99000, "Volume: 0.99 equals -0.087 dB", "Volume: 0,99 equals -0,087 dB"},
      {99999, "Volume: 1.00 equals -0.000087 dB", "Volume: 1,00 equals -0,000087 dB"},
      {100000, "Volume: 1.00 equals 0 dB", "Volume: 1,00 equals 0 dB"},
  };
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(locale);
    const bool german = locale.language() == QLocale::German;
    // New controls are built under each locale, so the first check covers the label as
    // constructed, before a change event has rewritten it.
    auto controls = MakeControls({2});
    EXPECT_EQ(controls->LbVolume->text(), german ? "Volume: 1,00 equals 0 dB" : "Volume: 1.00 equals 0 dB");
    for (const TVolumeCase& c : cases) {
      // Leave the position first, so that every case raises the change event.
      controls->SbVolume->setValue(c.mPosition == 0 ? 1 : 0);
      controls->SbVolume->setValue(c.mPosition);
      EXPECT_EQ(controls->LbVolume->text(), german ? c.mGerman : c.mC) << c.mPosition;
      EXPECT_DOUBLE_EQ(controls->fVol.load(), c.mPosition * 0.00001);
    }
  }
}

TEST_F(AudioControlsTest, PanoramaLabel) {
  // The label shows twice the position minus 100, so 49 gives -2 and 51 gives 2, with C for the
  // middle.
  const std::pair<int, const char*> cases[] = {
      {0, "Panorama: -100"}, {49, "Panorama: -2"}, {50, "Panorama: C"}, {51, "Panorama: 2"}, {100, "Panorama: 100"}};
  auto controls = MakeControls({2});
  for (const auto& [position, text] : cases) {
    // A bar raises no change event when set to the value it already has, as with 50 here, so it is
    // moved away first.
    controls->SbPan->setValue(position == 0 ? 1 : 0);
    controls->SbPan->setValue(position);
    EXPECT_EQ(controls->LbPanorama->text(), text) << position;
    EXPECT_DOUBLE_EQ(controls->fPan, position * 0.01);
  }
}

TEST_F(AudioControlsTest, EditsAndBarsFollowEachOtherThroughTheGuard) {
  auto controls = MakeControls({2});
  TSimulatorCoreSoundalizer soundalizer;
  // Attaching the soundalizer copies the bar positions into it at once.
  controls->SetSoundalizer(&soundalizer);
  EXPECT_EQ(soundalizer.MaxSoundCount(), 10);
  EXPECT_EQ(soundalizer.Frequency(), 800);

  // The bar and the soundalizer stop at 100, but the edit keeps what was typed. Without the guard,
  // the bar's change event would write 100 over the user's text.
  controls->EditMaxSounds->setText("500");
  EXPECT_EQ(controls->ScrollBarMaxSounds->value(), 100);
  EXPECT_EQ(soundalizer.MaxSoundCount(), 100);
  EXPECT_EQ(controls->EditMaxSounds->text(), "500");

  // Text that is not a number changes nothing and is left in the edit.
  controls->EditMaxSounds->setText("abc");
  EXPECT_EQ(controls->ScrollBarMaxSounds->value(), 100);
  EXPECT_EQ(soundalizer.MaxSoundCount(), 100);
  EXPECT_EQ(controls->EditMaxSounds->text(), "abc");

  // A number below the range is still a number, so it is raised to the minimum of 1.
  controls->EditMaxSounds->setText("-4");
  EXPECT_EQ(controls->ScrollBarMaxSounds->value(), 1);
  EXPECT_EQ(soundalizer.MaxSoundCount(), 1);

  controls->ScrollBarMaxSounds->setValue(42);
  EXPECT_EQ(controls->EditMaxSounds->text(), "42");
  EXPECT_EQ(soundalizer.MaxSoundCount(), 42);

  controls->EditFrequency->setText("5000");
  EXPECT_EQ(controls->ScrollBarFrequency->value(), 1000);
  EXPECT_EQ(soundalizer.Frequency(), 1000);
  EXPECT_EQ(controls->EditFrequency->text(), "5000");

  // Only whole numbers count, so 1.5 is ignored like other text and the bar stays at 1000.
  controls->EditFrequency->setText("1.5");
  EXPECT_EQ(controls->ScrollBarFrequency->value(), 1000);

  controls->ScrollBarFrequency->setValue(250);
  EXPECT_EQ(controls->EditFrequency->text(), "250");
  EXPECT_EQ(soundalizer.Frequency(), 250);
  EXPECT_FALSE(controls->mChangingSoundSettings);

  // Battle start copies the positions again.
  soundalizer.SetMaxSoundCount(7);
  soundalizer.SetFrequency(3);
  controls->ApplySoundSettings();
  EXPECT_EQ(soundalizer.MaxSoundCount(), 42);
  EXPECT_EQ(soundalizer.Frequency(), 250);
  // The soundalizer was declared after the controls and is destroyed before them, so the audio is
  // stopped while it still exists.
  controls->StopAudio();
}

TEST_F(AudioControlsTest, FiveChannelsListTwoPairs) {
  auto controls = MakeControls({1, 5, 2});
  controls->DriverCombo->setCurrentIndex(1);
  controls->DriverComboChange();
  // Channels are offered in pairs, so the fifth one is left out.
  ASSERT_EQ(controls->ChannelBox->count(), 2);
  EXPECT_EQ(controls->ChannelBox->itemText(0), "Fake 1 out 1 / Fake 1 out 2");
  EXPECT_EQ(controls->ChannelBox->itemText(1), "Fake 1 out 3 / Fake 1 out 4");
  EXPECT_EQ(controls->ChannelBox->currentIndex(), 0);
  EXPECT_EQ(controls->Host().DriverIndex(), 1);
  EXPECT_TRUE(controls->Bt_CP->isEnabled());
  EXPECT_TRUE(controls->Bt_Play->isEnabled());
  // The choice of a driver is written at once, without SaveSettings, and to a file of its own.
  EXPECT_EQ(ReadFile("ASIODemo.INI"), "[Audio]\r\nAsio Driver=1\r\n");

  // A device with one channel has no pair.
  controls->DriverCombo->setCurrentIndex(0);
  controls->DriverComboChange();
  EXPECT_EQ(controls->ChannelBox->count(), 0);
  // An empty channel list does not disable the play button; having a driver is enough.
  EXPECT_TRUE(controls->Bt_Play->isEnabled());
  EXPECT_EQ(ReadFile("ASIODemo.INI"), "[Audio]\r\nAsio Driver=0\r\n");

  controls->ChannelBox->clear();
  controls->DriverCombo->setCurrentIndex(2);
  controls->DriverComboChange();
  controls->ChannelBox->setCurrentIndex(0);
  controls->ChannelBoxChange();
  EXPECT_EQ(controls->fChannelOffset, 0);
}

TEST_F(AudioControlsTest, PlayStartsAndStopsAndSurvivesADriverChange) {
  auto controls = MakeControls({2, 4});
  controls->DriverCombo->setCurrentIndex(0);
  controls->DriverComboChange();
  // A click on a disabled button does nothing in Qt, so this step also relies on the driver change
  // having enabled it.
  controls->Bt_Play->click();
  EXPECT_EQ(controls->Bt_Play->text(), "Stop Audio");
  EXPECT_TRUE(controls->Host().Active());
  EXPECT_TRUE(mDevices[0]->Running());
  EXPECT_EQ(mDevices[0]->mSampleRate, 44100);
  EXPECT_EQ(mDevices[0]->mBufferSize, 64);

  // Another device while playing: the host stops, switches and starts again.
  controls->DriverCombo->setCurrentIndex(1);
  controls->DriverComboChange();
  EXPECT_FALSE(mDevices[0]->Running());
  EXPECT_TRUE(mDevices[1]->Running());
  EXPECT_EQ(controls->Bt_Play->text(), "Stop Audio");
  EXPECT_TRUE(controls->Host().Active());

  controls->Bt_Play->click();
  EXPECT_EQ(controls->Bt_Play->text(), "Start Audio");
  EXPECT_FALSE(controls->Host().Active());
  EXPECT_FALSE(mDevices[1]->Running());
}

TEST_F(AudioControlsTest, DeviceThatCannotStartIsReportedNotShownAsPlaying) {
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  // The last argument makes this fake device refuse to start.
  devices.push_back(std::make_unique<TFakeDevice>("Broken", 2, false));
  TAudioControls controls(std::make_unique<TAudioHost>(std::move(devices)), mDirectory.path());
  controls.DriverCombo->setCurrentIndex(0);
  controls.DriverComboChange();
  controls.Bt_PlayClick();
  EXPECT_EQ(controls.Bt_Play->text(), "Start Audio");
  EXPECT_FALSE(controls.Host().Active());
  // The box is looked up by its name after the handler has returned. It must therefore open
  // without waiting for an answer, or the test would hang in the call above.
  auto* box = controls.findChild<QMessageBox*>("AudioError");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains("the fake device refuses"));
}

TEST_F(AudioControlsTest, ControlPanelShowsTheDevicesFacts) {
  auto controls = MakeControls({2});
  controls->DriverCombo->setCurrentIndex(0);
  controls->DriverComboChange();
  controls->Bt_CPClick();
  // As with the error box, the dialog has to be open as a named child while the handler has
  // already returned.
  auto* dialog = controls->findChild<QDialog*>("ControlPanel");
  ASSERT_NE(dialog, nullptr);
  auto* text = dialog->findChild<QLabel*>("ControlPanelText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().contains("Facts of Fake 0"));
  EXPECT_TRUE(text->text().contains("Buffer size: 64"));
}

TEST_F(AudioControlsTest, BufferSwitchesFillEveryChannelWithTheSamplesTimesTheVolume) {
  // Both soundalizers get the same instructions, so the second predicts what the first plays.
  // Taking a sample moves a soundalizer on, so the reference must be asked exactly once per frame,
  // in the same order.
  auto setUp = [](TSimulatorCoreSoundalizer& ParaSoundalizer) {
    ParaSoundalizer.SetCoreSize(8000);
    ParaSoundalizer.SetFrequency(800);
    Tinstruction a{}, b{};
    a.xSet(op_mov, mod_i, am_direct, 1234, am_b_indirect, 77);
    b.xSet(op_spl, mod_b, am_a_postincrement, 4000, am_direct, 6000);
    ParaSoundalizer.AddInstruction(a);
    ParaSoundalizer.AddInstruction(b);
  };
  TSimulatorCoreSoundalizer played, reference;
  setUp(played);
  setUp(reference);
  auto controls = MakeControls({3});
  controls->SetSoundalizer(&played);
  // Attaching has just replaced the settings of the played one with the bar positions, so the
  // reference copies them afterwards.
  reference.SetMaxSoundCount(played.MaxSoundCount());
  reference.SetFrequency(played.Frequency());
  controls->SbVolume->setValue(50000);

  constexpr int Frames = 32;
  float left[Frames], middle[Frames], right[Frames];
  float* outputs32[] = {left, middle, right};
  controls->ASIOHostBufferSwitch32(outputs32, 3, Frames);
  for (int i = 0; i < Frames; ++i) {
    // The product is made in double and rounded to float once; the comparison is exact, so another
    // order of rounding could fail it.
    const auto expected = static_cast<float>(0.5 * reference.GetSample());
    for (const float* channel : outputs32) EXPECT_EQ(channel[i], expected) << i;
  }

  controls->SbVolume->setValue(25000);
  double one[Frames], two[Frames];
  double* outputs64[] = {one, two};
  controls->ASIOHostBufferSwitch64(outputs64, 2, Frames);
  // The reference continues at frame 32, so this also checks that the 64-bit switch goes on where
  // the 32-bit one stopped.
  for (int i = 0; i < Frames; ++i) {
    const double expected = 0.25 * reference.GetSample();
    EXPECT_EQ(one[i], expected) << i;
    EXPECT_EQ(two[i], expected) << i;
  }

  // At volume 0 the output is silence whatever the samples are, so the reference is no longer
  // needed.
  controls->SbVolume->setValue(0);
  controls->ASIOHostBufferSwitch32(outputs32, 3, Frames);
  for (const float* channel : outputs32) {
    for (int i = 0; i < Frames; ++i) EXPECT_EQ(channel[i], 0.0f);
  }
}

TEST_F(AudioControlsTest, HostClipsWhatTheBufferSwitchLeaves) {
  TSimulatorCoreSoundalizer soundalizer;
  soundalizer.SetCoreSize(8000);
  soundalizer.SetFrequency(1000);
  Tinstruction loud{};
  loud.xSet(op_dat, mod_f, am_direct, 0, am_direct, 500);  // 1 + sin(rising phase): up to 2
  soundalizer.AddInstruction(loud);
  TSimulatorCoreSoundalizer reference;
  reference.SetCoreSize(8000);
  reference.SetFrequency(1000);
  reference.AddInstruction(loud);

  auto controls = MakeControls({2});
  controls->SetSoundalizer(&soundalizer);
  // The 1000 set above was replaced by the bar's 800 when the soundalizer was attached, so the
  // reference has to follow.
  reference.SetMaxSoundCount(soundalizer.MaxSoundCount());
  reference.SetFrequency(soundalizer.Frequency());
  controls->DriverCombo->setCurrentIndex(0);
  controls->DriverComboChange();
  controls->Bt_PlayClick();
  ASSERT_TRUE(mDevices[0]->Running());
  bool clipped = false;
  for (int buffer = 0; buffer < 4; ++buffer) {
    // The test asks for each buffer itself, so the number of samples does not depend on timing.
    const auto channels = mDevices[0]->Pull32();
    for (std::size_t i = 0; i < channels[0].size(); ++i) {
      const float raw = static_cast<float>(reference.GetSample());
      // The volume is still 1.0, so the raw value is the sample itself. The flag makes sure that
      // some samples exceed 1; otherwise the test could pass without any clipping.
      clipped = clipped || raw > 1.0f;
      // 1 + sin is never negative, so only the upper limit has to be repeated here.
      const float expected = raw > 1.0f ? 1.0f : raw;
      EXPECT_EQ(channels[0][i], expected);
      EXPECT_EQ(channels[1][i], expected);
    }
  }
  EXPECT_TRUE(clipped) << "the test signal should exceed full scale";
  controls->StopAudio();
}

TEST_F(AudioControlsTest, NoSettingsFileGivesDefaultsAndShutdownWritesNoSelection) {
  auto controls = MakeControls({2, 5, 2});
  // The argument is the position to fall back on, returned unchanged when nothing is stored.
  EXPECT_EQ(controls->LoadSettings(QPoint(120, 80)), QPoint(120, 80));
  EXPECT_EQ(controls->DriverCombo->currentIndex(), -1);
  EXPECT_EQ(controls->ChannelBox->count(), 0);
  EXPECT_FALSE(controls->Bt_Play->isEnabled());
  // With nothing selected, -1 is written for both the driver and the channels.
  ASSERT_TRUE(controls->SaveSettings(QPoint(120, 80)));
  EXPECT_EQ(ReadFile("HalvornASIOSettings.INI"),
            "[Layout]\r\nAudio Left=120\r\nAudio Top=80\r\n\r\n"
            "[Audio]\r\nASIO Driver=-1\r\nChannels=-1\r\n");
}

TEST_F(AudioControlsTest, SettingsWrittenAndReadBack) {
  {
    // The inner block destroys the first controls before the second ones read the file.
    auto controls = MakeControls({2, 5, 2});
    controls->DriverCombo->setCurrentIndex(1);
    controls->DriverComboChange();
    controls->ChannelBox->setCurrentIndex(1);
    ASSERT_TRUE(controls->SaveSettings(QPoint(-15, 340)));
  }
  // Choosing the driver above wrote this file. It is removed so that the last check can only pass
  // if loading writes it again.
  std::filesystem::remove(mDirectory.filePath("ASIODemo.INI").toStdString());
  auto controls = MakeControls({2, 5, 2});
  EXPECT_EQ(controls->LoadSettings(QPoint(0, 0)), QPoint(-15, 340));
  EXPECT_EQ(controls->DriverCombo->currentIndex(), 1);
  EXPECT_EQ(controls->Host().DriverIndex(), 1);
  EXPECT_EQ(controls->ChannelBox->count(), 2);
  EXPECT_EQ(controls->ChannelBox->currentIndex(), 1);
  EXPECT_TRUE(controls->Bt_CP->isEnabled());
  EXPECT_TRUE(controls->Bt_Play->isEnabled());
  EXPECT_EQ(controls->Bt_Play->text(), "Start Audio");
  EXPECT_FALSE(controls->Host().Active());
  // Restoring the driver counts as choosing it.
  EXPECT_EQ(ReadFile("ASIODemo.INI"), "[Audio]\r\nAsio Driver=1\r\n");
}

TEST_F(AudioControlsTest, KeysMatchWithoutCaseAndBadValuesCountAsMissing) {
  WriteSettings(
      "[layout]\nAUDIO LEFT=abc\naudio top = 25 \n[AUDIO]\nasio driver=2\nchannels=7\n");
  auto controls = MakeControls({2, 2, 6});
  // Each value falls back by itself: abc is no number and gives 9, while 25 is read despite the
  // spaces around it.
  EXPECT_EQ(controls->LoadSettings(QPoint(9, 9)), QPoint(9, 25));
  EXPECT_EQ(controls->DriverCombo->currentIndex(), 2);
  EXPECT_EQ(controls->ChannelBox->count(), 3);
  EXPECT_EQ(controls->ChannelBox->currentIndex(), -1);  // channel pair 7 does not exist

  // Section names keep the spelling found in the file, while the keys take the writer's. A match
  // that respected case would add second sections beside the old ones.
  ASSERT_TRUE(controls->SaveSettings(QPoint(1, 2)));
  // One entry per key, spelled as written.
  EXPECT_EQ(ReadFile("HalvornASIOSettings.INI"),
            "[layout]\r\nAudio Left=1\r\nAudio Top=2\r\n\r\n"
            "[AUDIO]\r\nASIO Driver=2\r\nChannels=-1\r\n");
}

TEST_F(AudioControlsTest, OutOfRangeDriverLeavesNothingSelected) {
  // Three devices allow the indexes 0 to 2, so 7 selects nothing, and the stored channel has no
  // list to apply to.
  WriteSettings("[Audio]\r\nAsio Driver=7\r\nChannels=0\r\n");
  auto controls = MakeControls({2, 2, 2});
  controls->LoadSettings(QPoint(0, 0));
  EXPECT_EQ(controls->DriverCombo->currentIndex(), -1);
  EXPECT_EQ(controls->Host().DriverIndex(), -1);
  EXPECT_FALSE(controls->Bt_CP->isEnabled());
  EXPECT_FALSE(controls->Bt_Play->isEnabled());
  EXPECT_EQ(controls->ChannelBox->count(), 0);
  // A rejected index does not count as choosing a driver, so the file of that choice is not
  // created.
  EXPECT_FALSE(QFile::exists(mDirectory.filePath("ASIODemo.INI")));
}

TEST_F(AudioControlsTest, DamagedFileGivesDefaults) {
  const char damaged[] = "\x00\xff[Aud\nio]]=\n=5\n[Audio\nAsio Driver=1";
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The size less one leaves out the closing zero.
  WriteSettings(QByteArray(damaged, sizeof damaged - 1));
  auto controls = MakeControls({2, 2});
  EXPECT_EQ(controls->LoadSettings(QPoint(3, 4)), QPoint(3, 4));
  // Index 1 would be valid with two devices, but its section header has no closing bracket, so the
  // entry is not taken.
  EXPECT_EQ(controls->DriverCombo->currentIndex(), -1);
}

TEST_F(AudioControlsTest, UnwritableSettingsAreReportedNotFatal) {
  // A file where the folder should be: no user can write there, root included.
  QFile blocker(mDirectory.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  std::vector<TFakeDevice*> devices;
  TAudioControls controls(FakeHost({2}, devices), mDirectory.filePath("blocker/halvorn"));
  // Loading from the impossible folder behaves as if no file existed; only saving reports an
  // error.
  EXPECT_EQ(controls.LoadSettings(QPoint(5, 6)), QPoint(5, 6));
  EXPECT_FALSE(controls.SaveSettings(QPoint(5, 6)));
  EXPECT_FALSE(controls.SettingsError().isEmpty());
}

}  // namespace
}  // namespace halvorn

namespace halvorn {
namespace {

// The first recording to a file asks where it goes (no answer records
// nothing) and says which file it writes; later ones go there unasked.
TEST_F(AudioControlsTest, TheFirstRecordingAsksWhereAndNamesItsFile) {
  QTemporaryDir settings;
  QTemporaryDir unasked;  // the device's own folder, the home folder's stand-in
  QTemporaryDir chosen;
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  devices.push_back(std::make_unique<TWavFileDevice>(QFile::encodeName(unasked.path()).toStdString()));
  TAudioControls controls(std::make_unique<TAudioHost>(std::move(devices)), settings.path());
  controls.DriverCombo->setCurrentIndex(0);
  controls.DriverComboChange();
  QStringList asked;
  QString answer;
  // The callback reads the answer by reference, so the same callback first gives no answer and
  // later the chosen folder.
  controls.SetRecordingFolderQuestion([&](const QString& ParaProposed) {
    asked << ParaProposed;
    return answer;
  });
  QList<QString> files;
  QObject::connect(&controls, &TAudioControls::ActiveChanged, [&](bool ParaActive, const QString& ParaFile) {
    if (ParaActive) files << ParaFile;
  });
  controls.SetSoundOn(true);
  // The question proposes the device's own folder, and the empty answer leaves the sound off.
  EXPECT_EQ(asked, QStringList{unasked.path()});
  EXPECT_FALSE(controls.Active());
  answer = chosen.path();
  controls.SetSoundOn(true);
  ASSERT_TRUE(controls.Active());
  ASSERT_EQ(files.size(), 1);
  // The signal must name a file inside the chosen folder, not the one that was proposed.
  EXPECT_TRUE(files[0].startsWith(chosen.path() + "/")) << files[0].toStdString();
  controls.SetSoundOn(false);
  EXPECT_FALSE(controls.Active());
  controls.SetSoundOn(true);
  // Three starts gave two questions: the refused one asked again, but the accepted folder is kept
  // after a stop.
  EXPECT_EQ(asked.size(), 2);  // not asked again
  controls.StopAudio();
  // This folder was proposed but never accepted, so even the refused start must not have left a
  // file in it.
  EXPECT_TRUE(QDir(unasked.path()).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QDir(chosen.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace halvorn
