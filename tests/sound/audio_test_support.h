// Shared pieces of the audio tests: the application object and a device that
// needs no hardware.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "sound/audio_device.h"
#include "sound/audio_host.h"

namespace halvorn::test {

// QApplication keeps references to argc and argv, so they are static like the object itself. The
// first call builds it, and later calls return the same one.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "sound_audio_test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

// A device whose buffers the test pulls by hand.
class TFakeDevice final : public TAudioDevice {
 public:
  // With ParaStarts false, Start refuses each time, which lets a test follow the host's failure
  // path.
  TFakeDevice(std::string ParaName, int ParaChannels, bool ParaStarts = true)
      : mName(std::move(ParaName)), mChannels(ParaChannels), mStarts(ParaStarts) {}

  std::string Name() const override { return mName; }
  int OutputChannelCount() const override { return mChannels; }
  std::string OutputChannelName(int ParaIndex) const override {
    // Indexes count from 0 but names from 1: index 0 of device "A" is "A out 1".
    return mName + " out " + std::to_string(ParaIndex + 1);
  }
  std::string ControlPanelText() const override { return "Facts of " + mName; }
  bool Start(TAudioRenderer& ParaRenderer, int ParaSampleRate, int ParaBufferSize,
             std::string& ParaError) override {
    // The refusal comes before any field changes, so Running() and mStartCount stay as they were.
    if (!mStarts) {
      ParaError = "the fake device refuses";
      return false;
    }
    // Only borrowed: the renderer has to outlive the run, and Stop drops the pointer.
    mRenderer = &ParaRenderer;
    mSampleRate = ParaSampleRate;
    mBufferSize = ParaBufferSize;
    ++mStartCount;
    return true;
  }
  void Stop() override { mRenderer = nullptr; }

  bool Running() const { return mRenderer != nullptr; }
  // One buffer through the host's 32-bit path, channel by channel.
  std::vector<std::vector<float>> Pull32() {
    // Call this only between a successful Start and Stop: the buffer size comes from Start, and
    // the renderer is used without a null check.
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(mChannels),
                                            std::vector<float>(static_cast<std::size_t>(mBufferSize)));
    std::vector<float*> pointers;
    // The pointers stay valid because no buffer is resized after this.
    for (auto& buffer : buffers) pointers.push_back(buffer.data());
    mRenderer->Render32(pointers.data(), mChannels, mBufferSize);
    return buffers;
  }

  std::string mName;
  int mChannels;
  bool mStarts;
  // Null means stopped; Running() has no other source.
  TAudioRenderer* mRenderer = nullptr;
  int mSampleRate = 0;
  int mBufferSize = 0;
  // Counts successful starts only, and Stop does not reset it.
  int mStartCount = 0;
};

// A host over fake devices with the given channel counts; ParaDevices receives them.
inline std::unique_ptr<TAudioHost> FakeHost(const std::vector<int>& ParaChannels,
                                            std::vector<TFakeDevice*>& ParaDevices,
                                            int ParaBufferSize = 64) {
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  for (std::size_t i = 0; i < ParaChannels.size(); ++i) {
    auto device = std::make_unique<TFakeDevice>("Fake " + std::to_string(i), ParaChannels[i]);
    // The raw pointer is noted before ownership moves to the host, in host order, so
    // ParaDevices[i] is driver i if the vector came in empty. Use the pointers only while the host
    // lives.
    ParaDevices.push_back(device.get());
    devices.push_back(std::move(device));
  }
  return std::make_unique<TAudioHost>(std::move(devices), ParaBufferSize);
}

}  // namespace halvorn::test
