// The audio controls of the main window: device and channel pair, Control Panel and
// Start Audio, and the bars for the maximum number of sounds, the frequency setting,
// the volume and the panorama. Owns the audio host and feeds it from the
// soundalizer; keeps the audio settings file, which also holds the main window's
// position (LoadSettings / SaveSettings).
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "sound/audio_host.h"
#include "sound/core_soundalizer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QShortcut;

namespace halvorn {

class TAudioControls final : public QWidget {
  Q_OBJECT

 public:
  // The question the first recording to a file asks: the folder to write to,
  // given the device's own; empty starts nothing. The default is a folder
  // dialog; tests put their own answer here.
  void SetRecordingFolderQuestion(std::function<QString(const QString&)> ParaQuestion) {
    mRecordingFolderQuestion = std::move(ParaQuestion);
  }
  bool Active() const;
  // Starts or stops the sound as "Start Audio" / "Stop Audio" does.
  void SetSoundOn(bool ParaOn);

  // Without a host, PortAudio's devices and the "WAV file" device are offered.
  // Without a folder, the settings live in AudioSettingsDirectory().
  explicit TAudioControls(std::unique_ptr<TAudioHost> ParaHost = nullptr,
                          QString ParaSettingsDirectory = {}, QWidget* ParaParent = nullptr);
  // Stops the audio first, so no buffer switch outlives the controls.
  ~TAudioControls() override;

  TAudioHost& Host() { return *mHost; }

  // The soundalizer the buffer switches pull samples from (not owned), and the bars'
  // positions copied into it. Call StopAudio before the soundalizer is freed.
  void SetSoundalizer(TSimulatorCoreSoundalizer* ParaSoundalizer);
  // Copies the max-sounds and frequency positions into the soundalizer again (battle start).
  void ApplySoundSettings();
  // Deactivates the host; the button reads "Start Audio" again.
  void StopAudio();

  // Reads the settings file: selects the stored device (as if chosen by the user) and
  // channel pair, and returns the stored main window position, ParaWindowPosition
  // for what the file lacks.
  QPoint LoadSettings(const QPoint& ParaWindowPosition);
  // Writes the main window position and the selections; false when the file cannot
  // be written, SettingsError() saying why.
  bool SaveSettings(const QPoint& ParaWindowPosition);
  QString SettingsError() const { return mSettingsError; }
  QString SettingsDirectory() const { return mSettingsDirectory; }
  QString SettingsFilePath() const;
  QString DemoFilePath() const;

  // Fill one output buffer: one GetSample per frame, times fVol on every channel.
  // Called on the device's thread; allocate nothing.
  void ASIOHostBufferSwitch32(float* const* ParaOutputs, int ParaChannelCount, int ParaBufferSize);
  void ASIOHostBufferSwitch64(double* const* ParaOutputs, int ParaChannelCount, int ParaBufferSize);

  // Handlers, named after control and event.
  void DriverComboChange();
  void ChannelBoxChange();
  void Bt_CPClick();
  void Bt_PlayClick();
  void ScrollBarMaxSoundsChange();
  void EditMaxSoundsChange();
  void ScrollBarFrequencyChange();
  void EditFrequencyChange();
  void SbVolumeChange();
  void SbPanChange();

  QComboBox* DriverCombo;
  QComboBox* ChannelBox;
  QPushButton* Bt_CP;
  QPushButton* Bt_Play;
  QScrollBar* ScrollBarMaxSounds;
  QLineEdit* EditMaxSounds;
  QScrollBar* ScrollBarFrequency;
  QLineEdit* EditFrequency;
  QScrollBar* SbVolume;
  QLabel* LbVolume;
  QScrollBar* SbPan;
  QLabel* LbPanorama;

  // Read by the device's thread, written by the GUI: one indivisible 64-bit access.
  std::atomic<double> fVol{1.0};
  double fPan = 0.5;
  int fChannelOffset = 0;
  bool mChangingSoundSettings = false;

 signals:
  // The sound started or stopped; ParaRecordingFile names the file a
  // recording device writes, empty for a sound card.
  void ActiveChanged(bool ParaActive, const QString& ParaRecordingFile);

 private:
  void ShowAudioError(const QString& ParaText);
  void AnnounceState();
  std::function<QString(const QString&)> mRecordingFolderQuestion;
  bool mRecordingFolderChosen = false;
  void UpdatePlayShortcut();

  std::unique_ptr<TAudioHost> mHost;
  QString mSettingsDirectory;
  QString mSettingsError;
  std::atomic<TSimulatorCoreSoundalizer*> mSoundalizer{nullptr};
  QShortcut* mPlayReturn = nullptr;
  QShortcut* mPlayEnter = nullptr;
};

static_assert(std::atomic<double>::is_always_lock_free, "the volume is read on the audio thread");

}  // namespace halvorn
