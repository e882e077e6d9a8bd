/*
 * Builds the panel that selects an audio device, starts and stops its stream and sets the sound's
 * parameters, and fills the device's buffers with samples from a soundalizer. Widget signals run
 * the handlers, which drive the host and publish the soundalizer pointer and the volume as
 * atomics; the buffer callbacks read these two and touch no widget. The caption of Bt_Play doubles
 * as the on/off state, so whatever stops the stream has to reset it as well. A driver has to be
 * selected before a channel pair, because selecting one refills the list of pairs.
 */
#include "sound/audio_controls.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/audio_settings.h"
#include "sound/ini_file.h"
#include "sound/wav_file_device.h"

namespace halvorn {

namespace {

// More than labels: Active and Bt_PlayClick compare the button's text with this caption to tell
// whether the sound is on.
const QString StartAudioCaption = QStringLiteral("Start Audio");
const QString StopAudioCaption = QStringLiteral("Stop Audio");

// Puts the user's decimal separator in place of the point.
QString Localised(const std::string& ParaText) {
  QString text = QString::fromStdString(ParaText);
  return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// General notation with two significant digits: fixed, switching to exponent notation
// only when the integer part would need more than two digits (or the value is tiny).
std::string GeneralTwoDigits(double ParaValue) {
  // Zero would otherwise pass the tiny-value test below and read "0E0".
  if (ParaValue == 0.0) return "0";
  char scientific[32];
  // Rounding to two digits comes first, so the exponent already includes a carry: 99.6 becomes
  // "1.0e+02", exponent 2, and ends as "1E2".
  std::snprintf(scientific, sizeof scientific, "%.1e", ParaValue);
  const char* e = std::strchr(scientific, 'e');
  const int exponent = std::atoi(e + 1);
  const double rounded = std::strtod(scientific, nullptr);
  auto stripZeros = [](std::string ParaText) {
    // Only zeros after a point may go; without this test "10" would shrink to "1".
    if (ParaText.find('.') != std::string::npos) {
      while (ParaText.back() == '0') ParaText.pop_back();
      if (ParaText.back() == '.') ParaText.pop_back();
    }
    return ParaText;
  };
  // The lowest volume above zero, 0.00001, is -100 dB: "-1.0e+02" is cut to "-1" and reads "-1E2".
  if (exponent >= 2 || std::fabs(rounded) < 0.00001) {
    return stripZeros(std::string(scientific, static_cast<std::size_t>(e - scientific))) + "E" + std::to_string(exponent);
  }
  char fixed[48];
  // One digit fewer after the point for each digit gained before it: -6.02 has exponent 0 and
  // prints "-6.0", then "-6"; -12.04 has exponent 1 and prints "-12"; -0.915 has exponent -1 and
  // prints "-0.92".
  std::snprintf(fixed, sizeof fixed, "%.*f", 1 - exponent, rounded);
  return stripZeros(fixed);
}

QString VolumeLabelText(double ParaVolume) {
  // The logarithm of zero is minus infinity, whose text has no exponent for GeneralTwoDigits to
  // find, so zero must not get that far.
  if (ParaVolume == 0.0) return QStringLiteral("Volume: 0 equals -oo dB");
  char volume[32];
  std::snprintf(volume, sizeof volume, "%.2f", ParaVolume);
  const double level = 20.0 * std::log10(static_cast<double>(static_cast<float>(ParaVolume)));
  return QStringLiteral("Volume: ") + Localised(volume) + QStringLiteral(" equals ") +
         Localised(GeneralTwoDigits(level)) + QStringLiteral(" dB");
}

// Maps 0..1 to -100..100 with the centre shown as C: 0.25 gives -50. Rounding hides the small
// errors of the binary fractions.
QString PanoramaLabelText(double ParaPan) {
  if (ParaPan == 0.5) return QStringLiteral("Panorama: C");
  return QStringLiteral("Panorama: ") + QString::number(std::lround((2.0 * ParaPan - 1.0) * 100.0));
}

QScrollBar* MakeBar(int ParaMinimum, int ParaMaximum, int ParaPosition, QWidget* ParaParent) {
  auto* bar = new QScrollBar(Qt::Horizontal, ParaParent);
  // The range goes before the value, because setValue clamps to the current range: with the
  // default upper limit of 99, a start at 800 would be cut down.
  bar->setRange(ParaMinimum, ParaMaximum);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setValue(ParaPosition);
  return bar;
}

std::string LocalPath(const QString& ParaPath) { return QFile::encodeName(ParaPath).toStdString(); }

}  // namespace

// A null host selects the default one and an empty directory the usual settings folder. The
// widgets are children of this panel, so Qt deletes them with it.
TAudioControls::TAudioControls(std::unique_ptr<TAudioHost> ParaHost, QString ParaSettingsDirectory,
                               QWidget* ParaParent)
    : QWidget(ParaParent),
      mHost(ParaHost ? std::move(ParaHost) : TAudioHost::CreateDefault()),
      mSettingsDirectory(ParaSettingsDirectory.isEmpty() ? AudioSettingsDirectory()
                                                         : std::move(ParaSettingsDirectory)) {
  DriverCombo = new QComboBox(this);
  DriverCombo->setObjectName("DriverCombo");
  DriverCombo->setEditable(false);
  ChannelBox = new QComboBox(this);
  ChannelBox->setObjectName("ChannelBox");
  ChannelBox->setEditable(false);
  Bt_CP = new QPushButton(QStringLiteral("Control Panel"), this);
  Bt_CP->setObjectName("Bt_CP");
  // This button and Bt_Play stay disabled until DriverComboChange has passed a device to the host.
  Bt_CP->setEnabled(false);
  Bt_Play = new QPushButton(StartAudioCaption, this);
  Bt_Play->setObjectName("Bt_Play");
  Bt_Play->setEnabled(false);
  Bt_Play->setDefault(true);
  ScrollBarMaxSounds = MakeBar(1, 100, 10, this);
  ScrollBarMaxSounds->setObjectName("ScrollBarMaxSounds");
  EditMaxSounds = new QLineEdit(QStringLiteral("10"), this);
  EditMaxSounds->setObjectName("EditMaxSounds");
  ScrollBarFrequency = MakeBar(1, 1000, 800, this);
  ScrollBarFrequency->setObjectName("ScrollBarFrequency");
  EditFrequency = new QLineEdit(QStringLiteral("800"), this);
  EditFrequency->setObjectName("EditFrequency");
  // 100000 steps stand for volumes 0 to 1. The value is set before the signal is connected, so
  // SbVolumeChange does not run here and fVol keeps its initial value until the bar moves.
  SbVolume = MakeBar(0, 100000, 100000, this);
  SbVolume->setObjectName("SbVolume");
  // In the system's own number form from the start.
  LbVolume = new QLabel(VolumeLabelText(1.0), this);
  LbVolume->setObjectName("LbVolume");
  SbPan = MakeBar(0, 100, 50, this);
  SbPan->setObjectName("SbPan");
  LbPanorama = new QLabel(QStringLiteral("Panorama: C"), this);
  LbPanorama->setObjectName("LbPanorama");

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Driver:"), this), 0, 0);
  grid->addWidget(DriverCombo, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Output Channels:"), this), 1, 0);
  grid->addWidget(ChannelBox, 1, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Bt_CP);
  buttons->addWidget(Bt_Play);
  buttons->addStretch();
  grid->addLayout(buttons, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Max Sounds:"), this), 3, 0);
  grid->addWidget(ScrollBarMaxSounds, 3, 1);
  grid->addWidget(EditMaxSounds, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("Frequency:"), this), 4, 0);
  grid->addWidget(ScrollBarFrequency, 4, 1);
  grid->addWidget(EditFrequency, 4, 2);
  grid->addWidget(LbVolume, 5, 0, 1, 3);
  grid->addWidget(SbVolume, 6, 0, 1, 3);
  grid->addWidget(LbPanorama, 7, 0, 1, 3);
  grid->addWidget(SbPan, 8, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  EditMaxSounds->setMaximumWidth(80);
  EditFrequency->setMaximumWidth(80);

  // An entry's position in the list is later passed to SetDriverIndex, so the host's order must be
  // kept: no sorting, no extra entries.
  for (const std::string& name : mHost->DriverList()) DriverCombo->addItem(QString::fromStdString(name));
  DriverCombo->setCurrentIndex(-1);  // nothing is chosen until the user or the settings file does
  if (!mHost->StartupError().empty()) {
    // The only device left is the file; say why the sound cards are missing.
    const QString error = QString::fromStdString(mHost->StartupError());
    DriverCombo->setToolTip(error);
    qWarning("%s", qPrintable(error));
  }

  // activated: the user's choice only; selections made by code raise no event.
  connect(DriverCombo, &QComboBox::activated, this, [this] { DriverComboChange(); });
  connect(ChannelBox, &QComboBox::activated, this, [this] { ChannelBoxChange(); });
  connect(Bt_CP, &QPushButton::clicked, this, [this] { Bt_CPClick(); });
  connect(Bt_Play, &QPushButton::clicked, this, [this] { Bt_PlayClick(); });
  // Unlike activated, valueChanged and textChanged also fire when code changes the widget. The bar
  // and edit handlers change each other's widget and rely on mChangingSoundSettings to stop the
  // echo.
  connect(ScrollBarMaxSounds, &QScrollBar::valueChanged, this, [this] { ScrollBarMaxSoundsChange(); });
  connect(EditMaxSounds, &QLineEdit::textChanged, this, [this] { EditMaxSoundsChange(); });
  connect(ScrollBarFrequency, &QScrollBar::valueChanged, this, [this] { ScrollBarFrequencyChange(); });
  connect(EditFrequency, &QLineEdit::textChanged, this, [this] { EditFrequencyChange(); });
  connect(SbVolume, &QScrollBar::valueChanged, this, [this] { SbVolumeChange(); });
  connect(SbPan, &QScrollBar::valueChanged, this, [this] { SbPanChange(); });

  // Enter anywhere in the window starts or stops the audio, as a default button would.
  mPlayReturn = new QShortcut(QKeySequence(Qt::Key_Return), this);
  // Qt treats the main Return key and the keypad's Enter as two keys, so each needs a shortcut.
  mPlayEnter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
  for (QShortcut* shortcut : {mPlayReturn, mPlayEnter}) {
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (Bt_Play->isEnabled()) Bt_Play->click();
    });
  }
  UpdatePlayShortcut();

  // Both callbacks capture a bare this, so the stream must not outlive the panel; the destructor
  // stops it first.
  mHost->OnBufferSwitch32 = [this](float* const* ParaOutputs, int ParaChannelCount, int ParaBufferSize) {
    ASIOHostBufferSwitch32(ParaOutputs, ParaChannelCount, ParaBufferSize);
  };
  mHost->OnBufferSwitch64 = [this](double* const* ParaOutputs, int ParaChannelCount, int ParaBufferSize) {
    ASIOHostBufferSwitch64(ParaOutputs, ParaChannelCount, ParaBufferSize);
  };
}

// Stops the stream while the members that the callbacks read still exist. The soundalizer is not
// deleted here.
TAudioControls::~TAudioControls() { mHost->SetActive(false); }

// Call this after each change to Bt_Play's enabled state. A disabled shortcut leaves the key to
// the focused widget.
void TAudioControls::UpdatePlayShortcut() {
  mPlayReturn->setEnabled(Bt_Play->isEnabled());
  mPlayEnter->setEnabled(Bt_Play->isEnabled());
}

// Null is allowed and gives silence. The panel keeps only the pointer, so the caller must keep the
// object alive until it is replaced or the stream has stopped.
void TAudioControls::SetSoundalizer(TSimulatorCoreSoundalizer* ParaSoundalizer) {
  if (ParaSoundalizer == mSoundalizer.load()) return;
  // A running buffer switch may hold the old pointer: stop the stream around the swap.
  const bool wasActive = mHost->Active();
  if (wasActive) mHost->SetActive(false);
  mSoundalizer.store(ParaSoundalizer);
  // Done before the restart, so that the first buffer already uses the panel's values.
  ApplySoundSettings();
  // If the restart fails, the caption has to go back, or Active would still report sound.
  if (wasActive && !mHost->SetActive(true)) {
    Bt_Play->setText(StartAudioCaption);
    ShowAudioError(QString::fromStdString(mHost->LastError()));
  }
}

// The handlers skip the soundalizer while there is none; this hands a new one whatever the bars
// were moved to in the meantime.
void TAudioControls::ApplySoundSettings() {
  TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load();
  if (soundalizer == nullptr) return;
  soundalizer->SetMaxSoundCount(ScrollBarMaxSounds->value());
  soundalizer->SetFrequency(ScrollBarFrequency->value());
}

// The caption changes before the announcement, because AnnounceState takes the state from it.
void TAudioControls::StopAudio() {
  mHost->SetActive(false);
  Bt_Play->setText(StartAudioCaption);
  AnnounceState();
}

// Reads the caption, not the host.
bool TAudioControls::Active() const { return Bt_Play->text() != StartAudioCaption; }

// Bt_PlayClick toggles, so it may run only when the wanted state differs from the current one.
// With no driver chosen the button is disabled: a request for sound then just announces "off", and
// the caller's switch can fall back.
void TAudioControls::SetSoundOn(bool ParaOn) {
  if (ParaOn != Active() && Bt_Play->isEnabled())
    Bt_PlayClick();
  else
    AnnounceState();  // the switch reads as the sound is
}

// The file name is empty unless the sound is on and the device is the WAV writer.
void TAudioControls::AnnounceState() {
  QString file;
  if (const auto* wav = dynamic_cast<const TWavFileDevice*>(mHost->Driver()); wav != nullptr && Active())
    file = QString::fromStdString(wav->FilePath());
  emit ActiveChanged(Active(), file);
}

void TAudioControls::ShowAudioError(const QString& ParaText) {
  if (ParaText.isEmpty()) return;
  // Not modal: the audio thread and the battle go on while the user reads it.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Audio"), ParaText, QMessageBox::Ok, this);
  box->setObjectName("AudioError");
  // Without this, each closed box would stay in memory until the panel is destroyed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

QString TAudioControls::SettingsFilePath() const {
  return mSettingsDirectory + "/" + AudioSettingsFileName;
}

// Kept apart from the settings file: DriverComboChange writes here at each choice, whereas the
// settings file is written by SaveSettings.
QString TAudioControls::DemoFilePath() const { return mSettingsDirectory + "/" + AudioDemoFileName; }

// Runs for the user's choice and, called directly, for the one LoadSettings restores. The buttons
// go off first, so leaving early without a driver keeps them off.
void TAudioControls::DriverComboChange() {
  Bt_CP->setEnabled(false);
  Bt_Play->setEnabled(false);
  UpdatePlayShortcut();
  const QString shown = DriverCombo->currentText();
  int selected = -1;
  // Looks the shown name up without regard to case; among equal names the first wins, and no match
  // gives -1.
  for (int i = 0; i < DriverCombo->count(); ++i) {
    if (DriverCombo->itemText(i).compare(shown, Qt::CaseInsensitive) == 0) {
      selected = i;
      break;
    }
  }
  DriverCombo->setCurrentIndex(selected);
  if (selected < 0) return;

  // A failure does not end the method: the channels are still listed and the buttons enabled, so
  // the user can try to start again.
  if (!mHost->SetDriverIndex(selected)) {
    // The running audio could not move to the new device.
    Bt_Play->setText(StartAudioCaption);
    ShowAudioError(QString::fromStdString(mHost->LastError()));
  }
  ChannelBox->clear();
  // Whole pairs only: five channels give 0/1 and 2/3, and the fifth is not offered.
  const int pairs = mHost->OutputChannelCount() / 2;
  for (int k = 0; k < pairs; ++k) {
    ChannelBox->addItem(QString::fromStdString(mHost->GetOutputChannelName(2 * k)) + " / " +
                        QString::fromStdString(mHost->GetOutputChannelName(2 * k + 1)));
  }
  TIniFile demo;
  // Loaded before writing, so that other entries in the file survive the save.
  demo.Load(LocalPath(DemoFilePath()));
  demo.WriteInteger("Audio", "Asio Driver", selected);
  std::string error;
  // The folder may not exist yet, and the file cannot be created without it. A failed save is only
  // logged, since the device works without it.
  QDir().mkpath(mSettingsDirectory);
  if (!demo.Save(LocalPath(DemoFilePath()), error)) qWarning("%s", error.c_str());
  Bt_CP->setEnabled(true);
  Bt_Play->setEnabled(true);
  UpdatePlayShortcut();
  // Selects the first pair, or nothing if there is none; LoadSettings puts the saved pair in its
  // place afterwards.
  ChannelBox->setCurrentIndex(ChannelBox->count() > 0 ? 0 : -1);
}

// The offset is the pair's first channel: entry 1 gives 2, for channels 2 and 3 counted from 0.
void TAudioControls::ChannelBoxChange() {
  // Every channel carries the same signal; the pair is remembered only.
  fChannelOffset = ChannelBox->currentIndex() * 2;
}

void TAudioControls::Bt_CPClick() { mHost->ControlPanel(this); }

// A toggle, reached from the button, the Enter shortcuts and SetSoundOn; the caption decides the
// direction.
void TAudioControls::Bt_PlayClick() {
  if (Bt_Play->text() != StartAudioCaption) {
    mHost->SetActive(false);
    Bt_Play->setText(StartAudioCaption);
    AnnounceState();
    return;
  }
  // A recording asks where it goes the first time, rather than filling the
  // home folder unasked.
  if (auto* wav = dynamic_cast<TWavFileDevice*>(mHost->Driver()); wav != nullptr && !mRecordingFolderChosen) {
    const QString proposed = QString::fromStdString(wav->Directory());
    // If mRecordingFolderQuestion is set, it answers in place of the dialog.
    const QString folder = mRecordingFolderQuestion
                               ? mRecordingFolderQuestion(proposed)
                               : QFileDialog::getExistingDirectory(this, QStringLiteral("Record the sound into"), proposed);
    // An empty answer means cancelled: nothing starts, and the next attempt asks again because the
    // flag below is still false.
    if (folder.isEmpty()) return;
    wav->SetDirectory(QFile::encodeName(folder).toStdString());
    mRecordingFolderChosen = true;
  }
  // The caption changes only once the host has reported success, so it never claims a stream that
  // failed to start.
  if (mHost->SetActive(true)) {
    Bt_Play->setText(StopAudioCaption);
  } else {
    // A device that cannot start leaves the button as it was, and says why.
    ShowAudioError(QString::fromStdString(mHost->LastError()));
  }
  // Sent after a failure too, when it reports that the sound is off.
  AnnounceState();
}

// The flag makes EditMaxSoundsChange return at once when setText below raises its signal.
void TAudioControls::ScrollBarMaxSoundsChange() {
  if (mChangingSoundSettings) return;
  mChangingSoundSettings = true;
  if (TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load()) {
    soundalizer->SetMaxSoundCount(ScrollBarMaxSounds->value());
  }
  EditMaxSounds->setText(QString::number(ScrollBarMaxSounds->value()));
  mChangingSoundSettings = false;
}

// Without the flag, moving the bar would rewrite the field during typing: "007" would turn into
// "7" under the cursor.
void TAudioControls::EditMaxSoundsChange() {
  if (mChangingSoundSettings) return;
  mChangingSoundSettings = true;
  bool whole = false;
  const int value = EditMaxSounds->text().trimmed().toInt(&whole);
  // Empty or half-typed text such as "-" is no number and leaves the bar and the soundalizer as
  // they were.
  if (whole) {
    ScrollBarMaxSounds->setValue(value);
    if (TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load()) {
      // The bar's value is used, not the typed one, because the bar clamps it: 500 becomes 100 and
      // 0 becomes 1, while the field keeps what was typed.
      soundalizer->SetMaxSoundCount(ScrollBarMaxSounds->value());
    }
  }
  mChangingSoundSettings = false;
}

// Works like ScrollBarMaxSoundsChange, with the same flag, so neither pair of widgets can trigger
// the other.
void TAudioControls::ScrollBarFrequencyChange() {
  if (mChangingSoundSettings) return;
  mChangingSoundSettings = true;
  if (TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load()) {
    soundalizer->SetFrequency(ScrollBarFrequency->value());
  }
  EditFrequency->setText(QString::number(ScrollBarFrequency->value()));
  mChangingSoundSettings = false;
}

void TAudioControls::EditFrequencyChange() {
  if (mChangingSoundSettings) return;
  mChangingSoundSettings = true;
  bool whole = false;
  const int value = EditFrequency->text().trimmed().toInt(&whole);
  if (whole) {
    // Clamped to 1..1000 by the bar: a typed 5000 sends 1000 to the soundalizer.
    ScrollBarFrequency->setValue(value);
    if (TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load()) {
      soundalizer->SetFrequency(ScrollBarFrequency->value());
    }
  }
  mChangingSoundSettings = false;
}

// Position 50000 gives 0.5, shown as -6 dB. A running stream picks the new volume up with its next
// buffer.
void TAudioControls::SbVolumeChange() {
  const double volume = SbVolume->value() * 0.00001;
  fVol.store(volume);
  LbVolume->setText(VolumeLabelText(volume));
}

// Position 25 gives 0.25, shown as -50.
void TAudioControls::SbPanChange() {
  fPan = SbPan->value() * 0.01;
  LbPanorama->setText(PanoramaLabelText(fPan));
}

// Called by the running stream for each buffer. It takes no lock and uses no widget, since the GUI
// thread may be working on them at the same time.
void TAudioControls::ASIOHostBufferSwitch32(float* const* ParaOutputs, int ParaChannelCount,
                                            int ParaBufferSize) {
  // Loaded once, so one soundalizer serves the whole buffer. The acquire pairs with the store in
  // SetSoundalizer and makes the object's earlier setup visible to this thread.
  TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load(std::memory_order_acquire);
  const double volume = fVol.load(std::memory_order_relaxed);  // one volume for the whole buffer
  for (int i = 0; i < ParaBufferSize; ++i) {
    // One sample per frame, whatever the channel count; asking once per channel would draw samples
    // too fast. Without a soundalizer zeros are written, as the buffer might otherwise keep old
    // contents.
    const double sample = soundalizer != nullptr ? soundalizer->GetSample() : 0.0;
    const auto value = static_cast<float>(volume * sample);
    for (int ch = 0; ch < ParaChannelCount; ++ch) ParaOutputs[ch][i] = value;
  }
}

// The counterpart for devices that take doubles; the product is stored without narrowing to float.
void TAudioControls::ASIOHostBufferSwitch64(double* const* ParaOutputs, int ParaChannelCount,
                                            int ParaBufferSize) {
  TSimulatorCoreSoundalizer* soundalizer = mSoundalizer.load(std::memory_order_acquire);
  const double volume = fVol.load(std::memory_order_relaxed);
  for (int i = 0; i < ParaBufferSize; ++i) {
    const double sample = soundalizer != nullptr ? soundalizer->GetSample() : 0.0;
    const double value = volume * sample;
    for (int ch = 0; ch < ParaChannelCount; ++ch) ParaOutputs[ch][i] = value;
  }
}

// Returns the saved window position, or the given one where the file has no entry; moving the
// window is left to the caller.
QPoint TAudioControls::LoadSettings(const QPoint& ParaWindowPosition) {
  TIniFile ini;
  std::string warning;
  ini.Load(LocalPath(SettingsFilePath()), &warning);  // missing or unreadable: all defaults
  if (!warning.empty()) qWarning("%s", warning.c_str());
  const QPoint position(ini.ReadInteger("Layout", "Audio Left", ParaWindowPosition.x()),
                        ini.ReadInteger("Layout", "Audio Top", ParaWindowPosition.y()));
  const int driver = ini.ReadInteger("Audio", "Asio Driver", -1);
  // The saved number is checked against today's list: with two drivers present, a saved 3 selects
  // nothing.
  DriverCombo->setCurrentIndex(driver >= 0 && driver < DriverCombo->count() ? driver : -1);
  // Selecting by code raises no activated signal, so the handler is called by hand. It must run
  // before the channel is restored, because it refills ChannelBox and selects the first pair.
  if (DriverCombo->currentIndex() >= 0) DriverComboChange();
  const int channels = ini.ReadInteger("Audio", "Channels", 0);
  ChannelBox->setCurrentIndex(channels >= 0 && channels < ChannelBox->count() ? channels : -1);
  return position;
}

// On failure returns false and keeps the reason in mSettingsError; a later success clears it.
bool TAudioControls::SaveSettings(const QPoint& ParaWindowPosition) {
  TIniFile ini;
  ini.Load(LocalPath(SettingsFilePath()));  // entries of others stay
  ini.WriteInteger("Layout", "Audio Left", ParaWindowPosition.x());
  ini.WriteInteger("Layout", "Audio Top", ParaWindowPosition.y());
  ini.WriteInteger("Audio", "ASIO Driver", DriverCombo->currentIndex());
  // May be -1 when no pair is selected; LoadSettings turns that back into no selection.
  ini.WriteInteger("Audio", "Channels", ChannelBox->currentIndex());
  std::string error;
  // The folder is created first, so that a failure here gets its own message instead of a failed
  // save.
  if (!QDir().mkpath(mSettingsDirectory)) {
    error = "Cannot create the folder \"" + LocalPath(mSettingsDirectory) + "\"";
  } else if (ini.Save(LocalPath(SettingsFilePath()), error)) {
    mSettingsError.clear();
    return true;
  }
  mSettingsError = QString::fromStdString(error);
  qWarning("The audio settings were not saved: %s", error.c_str());
  return false;
}

}  // namespace halvorn
