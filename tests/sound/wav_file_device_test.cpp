/*
 * Checks a device that records rendered sound into WAV files, first through the audio controls and
 * then on its own. In the first test two soundalizers are fed alike: one plays through the
 * controls into a file, the other is stepped by hand, and the file must match it frame by frame.
 * The remaining tests call the device directly with stub renderers, or ask it for its default
 * folder, which depends on environment variables.
 */
#include "sound/wav_file_device.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "sound/audio_controls.h"
#include "tests/sound/audio_test_support.h"

namespace halvorn {
namespace {

// Both soundalizers must get the same calls in the same order, or their samples can't be compared
// one by one.
void Feed(TSimulatorCoreSoundalizer& ParaSoundalizer) {
  ParaSoundalizer.SetCoreSize(8000);
  ParaSoundalizer.SetFrequency(900);
  Tinstruction steady{}, sweep{}, low{};
  steady.xSet(op_dat, mod_f, am_direct, 0, am_direct, 0);        // a constant 1
  sweep.xSet(op_mov, mod_i, am_direct, 1500, am_immediate, 2500);
  low.xSet(op_jmp, mod_b, am_b_indirect, 40, am_direct, 7000);
  ParaSoundalizer.AddInstruction(steady);
  ParaSoundalizer.AddInstruction(sweep);
  ParaSoundalizer.AddInstruction(low);
}

TEST(WavFileDevice, RecordsWhatTheSoundalizerProducedClipped) {
  test::Application();
  QTemporaryDir music;
  ASSERT_TRUE(music.isValid());
  QTemporaryDir settings;
  ASSERT_TRUE(settings.isValid());

  std::vector<std::unique_ptr<TAudioDevice>> devices;
  auto file = std::make_unique<TWavFileDevice>(music.path().toStdString());
  // The raw pointer is taken before ownership moves on to the host inside the controls; it is
  // valid only while they live.
  TWavFileDevice* wav = file.get();
  devices.push_back(std::move(file));
  TAudioControls controls(std::make_unique<TAudioHost>(std::move(devices), 256), settings.path());
  ASSERT_EQ(controls.DriverCombo->itemText(0), "WAV file");

  TSimulatorCoreSoundalizer played, reference;
  Feed(played);
  Feed(reference);
  controls.SetSoundalizer(&played);  // takes max sounds and frequency from the bars
  EXPECT_EQ(played.Frequency(), 800);
  // The controls have just replaced the 900 from Feed with 800, so the reference takes over the
  // played one's values before any sample is drawn.
  reference.SetMaxSoundCount(played.MaxSoundCount());
  reference.SetFrequency(played.Frequency());
  // This bar position corresponds to the factor 0.9 applied to the reference below.
  controls.SbVolume->setValue(90000);

  controls.DriverCombo->setCurrentIndex(0);
  // QComboBox signals no change when index 0 is already current, so the handler is called
  // directly.
  controls.DriverComboChange();
  EXPECT_EQ(controls.ChannelBox->itemText(0), "Left / Right");
  // The first recording asks where it goes: here, the device's own folder.
  controls.SetRecordingFolderQuestion([&](const QString&) { return music.path(); });
  controls.Bt_Play->click();
  ASSERT_EQ(controls.Bt_Play->text(), "Stop Audio") << controls.Host().LastError();

  constexpr int Frames = 1500;  // several buffers, the last one partly
  ASSERT_TRUE(wav->WaitForFramesWritten(Frames, std::chrono::seconds(60))) << wav->WriteError();
  const std::string path = wav->FilePath();
  controls.Bt_CPClick();
  auto* panel = controls.findChild<QDialog*>("ControlPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->findChild<QLabel*>("ControlPanelText")->text().contains(QString::fromStdString(path)));
  // A WAV header carries the data length, so the file is read back only after recording has
  // stopped.
  controls.Bt_Play->click();
  EXPECT_EQ(controls.Bt_Play->text(), "Start Audio");

  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(path.rfind(music.path().toStdString() + "/Halvorn ", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".wav");

  SF_INFO info{};
  SNDFILE* recording = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(recording, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  // Recording runs on until the second click, so the file may hold more frames than were waited
  // for.
  ASSERT_GE(info.frames, Frames);
  std::vector<float> samples(2 * Frames);
  ASSERT_EQ(sf_readf_float(recording, samples.data(), Frames), Frames);
  sf_close(recording);

  int clipped = 0;
  for (int i = 0; i < Frames; ++i) {
    // One sample is drawn per frame and expected on both channels. A raw 1.2 becomes 1.08 and is
    // clipped to 1.0; a raw 1.1 becomes 0.99 and stays.
    double expected = 0.9 * reference.GetSample();
    if (expected > 1.0) {
      expected = 1.0;
      ++clipped;
    }
    if (expected < -1.0) expected = -1.0;
    EXPECT_FLOAT_EQ(samples[2 * i], static_cast<float>(expected)) << i;
    EXPECT_FLOAT_EQ(samples[2 * i + 1], static_cast<float>(expected)) << i;
  }
  // Without a clipped frame the comparison would also pass for a device that never clips.
  EXPECT_GT(clipped, 0) << "the test signal should exceed full scale";
}

TEST(WavFileDevice, EachStartBeginsANewFile) {
  QTemporaryDir music;
  ASSERT_TRUE(music.isValid());
  TWavFileDevice wav(music.path().toStdString());
  EXPECT_EQ(wav.Name(), "WAV file");
  EXPECT_EQ(wav.OutputChannelCount(), 2);
  EXPECT_TRUE(wav.ControlPanelText().find(music.path().toStdString()) != std::string::npos);
  struct TSilence final : TAudioRenderer {
    void Render32(float* const*, int, int) override {}
    void Render64(double* const* ParaOutputs, int ParaChannels, int ParaFrames) override {
      for (int ch = 0; ch < ParaChannels; ++ch)
        for (int i = 0; i < ParaFrames; ++i) ParaOutputs[ch][i] = 0.0;
    }
  } silence;
  std::string error;
  ASSERT_TRUE(wav.Start(silence, 44100, 128, error)) << error;
  ASSERT_TRUE(wav.WaitForFramesWritten(128, std::chrono::seconds(60)));
  const std::string first = wav.FilePath();
  // Started again with no Stop between; the path was copied first because this call changes it.
  ASSERT_TRUE(wav.Start(silence, 44100, 128, error)) << error;
  // The renderer is declared after the device and so destroyed before it; stopping here ends its
  // use in time.
  wav.Stop();
  EXPECT_NE(wav.FilePath(), first);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(first)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(wav.FilePath())));
}

TEST(WavFileDevice, UnwritableFolderIsAStartFailure) {
  // Construction accepts the missing folder; the failure is reported by Start, with the folder
  // named in the error.
  TWavFileDevice wav("/nonexistent-folder-of-halvorn");
  struct TNothing final : TAudioRenderer {
    void Render32(float* const*, int, int) override {}
    void Render64(double* const*, int, int) override {}
  } nothing;
  std::string error;
  EXPECT_FALSE(wav.Start(nothing, 44100, 128, error));
  EXPECT_NE(error.find("/nonexistent-folder-of-halvorn"), std::string::npos);
}

TEST(WavFileDevice, DefaultFolderIsTheMusicFolderElseHome) {
  const char* music = std::getenv("XDG_MUSIC_DIR");
  // Copied because setenv may invalidate the text getenv returned.
  const std::string saved = music != nullptr ? music : "";
  ::setenv("XDG_MUSIC_DIR", "/tmp/halvorn-music", 1);
  EXPECT_EQ(TWavFileDevice::DefaultDirectory(), "/tmp/halvorn-music");
  ::unsetenv("XDG_MUSIC_DIR");
  EXPECT_EQ(TWavFileDevice::DefaultDirectory(), std::getenv("HOME") != nullptr ? std::getenv("HOME") : ".");
  // If the variable was unset at first, the unsetenv above has already restored that. The checks
  // are EXPECT, not ASSERT, so this line runs even after a failure.
  if (music != nullptr) ::setenv("XDG_MUSIC_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace halvorn
