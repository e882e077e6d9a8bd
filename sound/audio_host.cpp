/*
 * Keeps the selected device as an index into an owned list and drives it through start and stop on
 * the GUI thread. Selection, channel queries, control panel and streaming look the device up by
 * that index, and switching a running host stops the old device before the index moves. A started
 * device calls back into the host for each buffer; the host passes it to the matching handler, or
 * fills it with silence if none is set, and clips the result.
 */
#include "sound/audio_host.h"

#include <cmath>
#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "sound/portaudio_device.h"
#include "sound/wav_file_device.h"

namespace halvorn {

namespace {

// Limits one buffer to -1 .. 1; a value that is not a number becomes silence.
template <typename T>
void Clip(T* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) {
  // A comparison with NaN is false, so NaN passes both limit tests and is caught by the third.
  // Infinities stop at the limits, and 1.5 becomes 1.
  for (int ch = 0; ch < ParaChannelCount; ++ch) {
    T* out = ParaOutputs[ch];
    for (int i = 0; i < ParaFrameCount; ++i) {
      const T v = out[i];
      if (v > T(1)) {
        out[i] = T(1);
      } else if (v < T(-1)) {
        out[i] = T(-1);
      } else if (std::isnan(v)) {
        out[i] = T(0);
      }
    }
  }
}

template <typename T>
void Silence(T* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) {
  for (int ch = 0; ch < ParaChannelCount; ++ch) {
    for (int i = 0; i < ParaFrameCount; ++i) ParaOutputs[ch][i] = T(0);
  }
}

}  // namespace

TAudioHost::TAudioHost(std::vector<std::unique_ptr<TAudioDevice>> ParaDevices, int ParaBufferSize)
    : mDevices(std::move(ParaDevices)), mBufferSize(ParaBufferSize) {}

std::unique_ptr<TAudioHost> TAudioHost::CreateDefault() {
  std::string error;
  // An enumeration error does not end the setup: it is kept as the startup error, and the file
  // device is still added.
  std::vector<std::unique_ptr<TAudioDevice>> devices = EnumeratePortAudioDevices(error);
  devices.push_back(std::make_unique<TWavFileDevice>());
  auto host = std::make_unique<TAudioHost>(std::move(devices));
  host->SetStartupError(std::move(error));
  return host;
}

TAudioHost::~TAudioHost() {
  // The device renders into this host, so it must stop before the handlers and the device list are
  // destroyed.
  if (mActive) {
    if (TAudioDevice* device = Driver()) device->Stop();
  }
}

std::vector<std::string> TAudioHost::DriverList() const {
  std::vector<std::string> names;
  names.reserve(mDevices.size());
  for (const auto& device : mDevices) names.push_back(device->Name());
  return names;
}

TAudioDevice* TAudioHost::Driver() const {
  if (mDriverIndex < 0 || mDriverIndex >= static_cast<int>(mDevices.size())) return nullptr;
  return mDevices[static_cast<std::size_t>(mDriverIndex)].get();
}

bool TAudioHost::SetDriverIndex(int ParaIndex) {
  // With three devices, 3 and -5 both become -1, which Driver() answers with null.
  if (ParaIndex < 0 || ParaIndex >= static_cast<int>(mDevices.size())) ParaIndex = -1;
  const bool wasActive = mActive;
  if (wasActive) {
    // Driver() still resolves to the old device here; after the index changes, the running one
    // could no longer be reached.
    if (TAudioDevice* device = Driver()) device->Stop();
    // Without this, SetActive(true) below would see no change and return before starting the new
    // device.
    mActive = false;
  }
  mDriverIndex = ParaIndex;
  if (!wasActive) return true;
  // Selecting none while active ends here with false and the "no device" message.
  return SetActive(true);
}

int TAudioHost::OutputChannelCount() const {
  const TAudioDevice* device = Driver();
  return device != nullptr ? device->OutputChannelCount() : 0;
}

std::string TAudioHost::GetOutputChannelName(int ParaIndex) const {
  const TAudioDevice* device = Driver();
  if (device == nullptr || ParaIndex < 0 || ParaIndex >= device->OutputChannelCount()) return {};
  std::string name = device->OutputChannelName(ParaIndex);
  if (name.size() > MaxChannelNameLength) name.resize(MaxChannelNameLength);
  return name;
}

bool TAudioHost::SetActive(bool ParaActive) {
  // A repeated request succeeds without touching the device, so it is never started twice in a
  // row.
  if (ParaActive == mActive) return true;
  if (!ParaActive) {
    if (TAudioDevice* device = Driver()) device->Stop();
    mActive = false;
    return true;
  }
  return StartDriver();
}

bool TAudioHost::StartDriver() {
  TAudioDevice* device = Driver();
  if (device == nullptr) {
    mLastError = "No audio device is selected.";
    return false;
  }
  std::string error;
  // The device may ask for buffers before mActive is set; the render methods do not read it.
  if (!device->Start(*this, SampleRate, mBufferSize, error)) {
    // Built in a local string by appending: GCC 12 at -O3 misreads assigning or
    // prepending a literal to a string as an overlapping copy (-Wrestrict).
    std::string message;
    message.append(1, '"').append(device->Name()).append("\" could not start: ").append(error);
    mLastError = std::move(message);
    return false;
  }
  mLastError.clear();
  mActive = true;
  return true;
}

std::string TAudioHost::ControlPanelText() const {
  const TAudioDevice* device = Driver();
  if (device == nullptr) return {};
  return device->ControlPanelText() + "\nBuffer size: " + std::to_string(mBufferSize) + " frames";
}

QDialog* TAudioHost::ControlPanel(QWidget* ParaParent) const {
  const TAudioDevice* device = Driver();
  if (device == nullptr) return nullptr;
  auto* dialog = new QDialog(ParaParent);
  dialog->setObjectName("ControlPanel");
  // The dialog deletes itself when closed, so the returned pointer is valid only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromStdString(device->Name()));
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QLabel(QString::fromStdString(ControlPanelText()), dialog);
  text->setObjectName("ControlPanelText");
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // The Close button carries the reject role, hence this signal.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog->show();
  return dialog;
}

void TAudioHost::Render32(float* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) {
  if (OnBufferSwitch32) {
    OnBufferSwitch32(ParaOutputs, ParaChannelCount, ParaFrameCount);
  } else {
    // The buffer's earlier content would otherwise be played.
    Silence(ParaOutputs, ParaChannelCount, ParaFrameCount);
  }
  Clip(ParaOutputs, ParaChannelCount, ParaFrameCount);
}

void TAudioHost::Render64(double* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) {
  if (OnBufferSwitch64) {
    OnBufferSwitch64(ParaOutputs, ParaChannelCount, ParaFrameCount);
  } else {
    Silence(ParaOutputs, ParaChannelCount, ParaFrameCount);
  }
  Clip(ParaOutputs, ParaChannelCount, ParaFrameCount);
}

}  // namespace halvorn
