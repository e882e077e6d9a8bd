// The "WAV file" device: records the output as a 44100 Hz stereo WAV file (32-bit
// float) through libsndfile. A paced thread of its own pulls one buffer per buffer
// period, so that the rest of the program sees it as a sound card. Each start
// begins a new file named after the date and time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio_device.h"

namespace halvorn {

class TWavFileDevice final : public TAudioDevice {
 public:
  static constexpr const char* DeviceName = "WAV file";
  static constexpr int ChannelCount = 2;

  // ParaDirectory receives the recordings; empty means DefaultDirectory().
  explicit TWavFileDevice(std::string ParaDirectory = {});
  ~TWavFileDevice() override;
  TWavFileDevice(const TWavFileDevice&) = delete;
  TWavFileDevice& operator=(const TWavFileDevice&) = delete;

  // $XDG_MUSIC_DIR when set, else the home directory.
  static std::string DefaultDirectory();

  std::string Name() const override { return DeviceName; }
  int OutputChannelCount() const override { return ChannelCount; }
  std::string OutputChannelName(int ParaIndex) const override;
  std::string ControlPanelText() const override;
  bool Start(TAudioRenderer& ParaRenderer, int ParaSampleRate, int ParaBufferSize,
             std::string& ParaError) override;
  void Stop() override;

  const std::string& Directory() const { return mDirectory; }
  // Where the next recording goes; takes effect at the next start.
  void SetDirectory(std::string ParaDirectory) { mDirectory = std::move(ParaDirectory); }
  // The file being written, or the last one written; empty before the first start.
  std::string FilePath() const;
  // Frames written to the current file so far.
  std::int64_t FramesWritten() const { return mFramesWritten.load(); }
  // Waits until at least ParaFrames frames are written, the recording ended, or the
  // time-out passed; true in the first case.
  bool WaitForFramesWritten(std::int64_t ParaFrames, std::chrono::milliseconds ParaTimeout) const;
  // Why the recording ended early (the disk filled up, ...); empty if it did not.
  std::string WriteError() const;

 private:
  void Run();
  std::string NewFilePath() const;

  std::string mDirectory;
  TAudioRenderer* mRenderer = nullptr;
  void* mFile = nullptr;  // SNDFILE
  int mSampleRate = 44100;
  int mBufferSize = 0;
  std::vector<double> mChannelBuffers;  // ChannelCount arrays of mBufferSize
  double* mChannels[ChannelCount] = {};
  std::vector<double> mInterleaved;
  std::thread mThread;

  mutable std::mutex mMutex;  // guards the fields below and wakes waiters
  mutable std::condition_variable mChanged;
  bool mStop = false;
  bool mRunning = false;
  std::string mFilePath;
  std::string mWriteError;
  std::atomic<std::int64_t> mFramesWritten{0};
};

}  // namespace halvorn
