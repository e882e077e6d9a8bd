// Output devices through PortAudio: every device with output channels becomes one
// entry named "host API: device". PortAudio stays initialised while any of them lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound/audio_device.h"

struct PaStreamCallbackTimeInfo;

namespace halvorn {

class TPortAudioSystem;

class TPortAudioDevice final : public TAudioDevice {
 public:
  TPortAudioDevice(std::shared_ptr<TPortAudioSystem> ParaSystem, int ParaDeviceIndex);
  ~TPortAudioDevice() override;

  std::string Name() const override { return mName; }
  int OutputChannelCount() const override { return mChannelCount; }
  std::string OutputChannelName(int ParaIndex) const override;
  std::string ControlPanelText() const override;
  bool Start(TAudioRenderer& ParaRenderer, int ParaSampleRate, int ParaBufferSize,
             std::string& ParaError) override;
  void Stop() override;

 private:
  static int StreamCallback(const void* ParaInput, void* ParaOutput, unsigned long ParaFrameCount,
                            const ::PaStreamCallbackTimeInfo* ParaTimeInfo, unsigned long ParaFlags,
                            void* ParaUserData);

  std::shared_ptr<TPortAudioSystem> mSystem;
  int mDeviceIndex;
  std::string mName;
  std::string mHostApiName;
  int mChannelCount = 0;
  double mDefaultSampleRate = 0.0;
  double mLowLatency = 0.0;
  double mHighLatency = 0.0;
  void* mStream = nullptr;  // PaStream
  TAudioRenderer* mRenderer = nullptr;
};

// Initialises PortAudio, keeping its probing of ALSA and JACK off the terminal, and
// lists its output devices. When PortAudio cannot start, the list is empty and
// ParaError says why.
std::vector<std::unique_ptr<TAudioDevice>> EnumeratePortAudioDevices(std::string& ParaError);

}  // namespace halvorn
