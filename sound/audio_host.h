// The audio host: a list of output devices ("drivers"), one of them selected and
// opened, started and stopped as a whole. Per buffer it raises OnBufferSwitch32 or
// OnBufferSwitch64 on the device's thread and then limits every sample to -1 .. 1.
// All members but the two events are used on the GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/audio_device.h"

class QDialog;
class QWidget;

namespace halvorn {

class TAudioHost final : private TAudioRenderer {
 public:
  static constexpr int SampleRate = 44100;
  static constexpr int DefaultBufferSize = 512;
  static constexpr int MaxChannelNameLength = 32;

  // Output buffers, one array of ParaBufferSize samples per channel.
  using TBufferSwitch32 = std::function<void(float* const* ParaOutputs, int ParaChannelCount, int ParaBufferSize)>;
  using TBufferSwitch64 = std::function<void(double* const* ParaOutputs, int ParaChannelCount, int ParaBufferSize)>;

  explicit TAudioHost(std::vector<std::unique_ptr<TAudioDevice>> ParaDevices,
                      int ParaBufferSize = DefaultBufferSize);
  // PortAudio's output devices, then the "WAV file" device.
  static std::unique_ptr<TAudioHost> CreateDefault();
  ~TAudioHost() override;
  TAudioHost(const TAudioHost&) = delete;
  TAudioHost& operator=(const TAudioHost&) = delete;

  std::vector<std::string> DriverList() const;
  int DriverIndex() const { return mDriverIndex; }
  // Selects a device; an index outside the list selects none. Streaming that was
  // active stops, switches and starts again; false when that restart failed.
  bool SetDriverIndex(int ParaIndex);
  TAudioDevice* Driver() const;

  int OutputChannelCount() const;
  // The channel's name, at most MaxChannelNameLength characters.
  std::string GetOutputChannelName(int ParaIndex) const;

  bool Active() const { return mActive; }
  // Starts or stops streaming; false when starting failed (LastError tells why).
  bool SetActive(bool ParaActive);
  const std::string& LastError() const { return mLastError; }

  int BufferSize() const { return mBufferSize; }

  // The selected device's facts (empty without a device).
  std::string ControlPanelText() const;
  // Shows the control panel of the selected device as a dialog owned by ParaParent
  // and returns it; nullptr without a device.
  QDialog* ControlPanel(QWidget* ParaParent) const;

  // A problem met while the host was made (e.g. PortAudio failed to start); empty if none.
  const std::string& StartupError() const { return mStartupError; }
  void SetStartupError(std::string ParaError) { mStartupError = std::move(ParaError); }

  // Set before streaming starts; called on the device's thread.
  TBufferSwitch32 OnBufferSwitch32;
  TBufferSwitch64 OnBufferSwitch64;

 private:
  void Render32(float* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) override;
  void Render64(double* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) override;
  bool StartDriver();

  std::vector<std::unique_ptr<TAudioDevice>> mDevices;
  int mBufferSize;
  int mDriverIndex = -1;
  bool mActive = false;
  std::string mLastError;
  std::string mStartupError;
};

}  // namespace halvorn
