// An output device as the audio host sees it: a name, output channels, start and
// stop, and facts for its control panel. While started, the device asks its
// renderer for one buffer at a time on a thread of its own.
#pragma once

#include <string>

namespace halvorn {

// Fills one buffer: one array of ParaFrameCount samples per output channel.
// Called on the device's thread; must not allocate or block for long.
class TAudioRenderer {
 public:
  virtual ~TAudioRenderer() = default;
  virtual void Render32(float* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) = 0;
  virtual void Render64(double* const* ParaOutputs, int ParaChannelCount, int ParaFrameCount) = 0;
};

class TAudioDevice {
 public:
  virtual ~TAudioDevice() = default;
  // "host API: device"; the file device is "WAV file".
  virtual std::string Name() const = 0;
  virtual int OutputChannelCount() const = 0;
  virtual std::string OutputChannelName(int ParaIndex) const = 0;
  // What the control panel shows: host API, default sample rate and latency, or the file.
  virtual std::string ControlPanelText() const = 0;
  // Starts streaming at ParaSampleRate in buffers of ParaBufferSize frames. On failure
  // returns false with a message for the user in ParaError; the renderer is not called.
  virtual bool Start(TAudioRenderer& ParaRenderer, int ParaSampleRate, int ParaBufferSize,
                     std::string& ParaError) = 0;
  // Stops streaming; when it returns, the renderer is no longer called. Harmless when stopped.
  virtual void Stop() = 0;
};

}  // namespace halvorn
