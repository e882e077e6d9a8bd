/*
 * Checks the host that owns a list of audio devices and carries samples from a float callback to
 * the selected one. The first case builds the real default list; the others move TFakeDevice
 * objects into a host and select by index, and the sample test then starts the device and pulls
 * buffers by hand. A device has to be selected before SetActive can succeed.
 */
#include "sound/audio_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/sound/audio_test_support.h"

namespace halvorn {
namespace {

using test::TFakeDevice;

TEST(AudioHost, DefaultListEndsWithTheFileDeviceAndProbesQuietly) {
  // The capture has to surround the creation, because audio libraries print their probe messages
  // straight to stderr.
  testing::internal::CaptureStderr();
  std::unique_ptr<TAudioHost> host = TAudioHost::CreateDefault();
  const std::string noise = testing::internal::GetCapturedStderr();
  // Absent cards and servers are no failure; a failing PortAudio would say so here.
  if (host->StartupError().empty()) {
    EXPECT_EQ(noise.find("ALSA lib"), std::string::npos) << noise;
    EXPECT_EQ(noise.find("jack"), std::string::npos) << noise;
  }
  const std::vector<std::string> drivers = host->DriverList();
  ASSERT_FALSE(drivers.empty());
  EXPECT_EQ(drivers.back(), "WAV file");
  // The bound i + 1 leaves out the last entry, "WAV file", which carries no ": " separator.
  for (std::size_t i = 0; i + 1 < drivers.size(); ++i) {
    EXPECT_NE(drivers[i].find(": "), std::string::npos) << drivers[i];
  }
  EXPECT_EQ(host->DriverIndex(), -1);
  EXPECT_FALSE(host->Active());
}

TEST(AudioHost, SelectionOutsideTheListSelectsNothing) {
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  devices.push_back(std::make_unique<TFakeDevice>("A", 2));
  TAudioHost host(std::move(devices));
  for (int index : {-5, 1, 7}) {
    // Selecting 0 first makes every round start from a valid selection; otherwise -1 could simply
    // be left over from the round before.
    host.SetDriverIndex(0);
    host.SetDriverIndex(index);
    EXPECT_EQ(host.DriverIndex(), -1) << index;
    EXPECT_EQ(host.OutputChannelCount(), 0);
  }
  EXPECT_FALSE(host.SetActive(true));
  EXPECT_FALSE(host.LastError().empty());
  EXPECT_EQ(host.ControlPanel(nullptr), nullptr);
}

TEST(AudioHost, ChannelNamesAreCutToThirtyTwoCharacters) {
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  devices.push_back(std::make_unique<TFakeDevice>(std::string(40, 'x'), 2));
  TAudioHost host(std::move(devices));
  host.SetDriverIndex(0);
  // The fake's name for channel 0 is 40 x's plus " out 1", 46 characters before the cut.
  EXPECT_EQ(host.GetOutputChannelName(0).size(), 32u);
  EXPECT_EQ(host.GetOutputChannelName(2), "");
}

TEST(AudioHost, ClipsToFullScaleAndSilencesWhatIsNoNumber) {
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  auto fake = std::make_unique<TFakeDevice>("A", 2);
  // Taken before the move, since the host owns the device from then on.
  TFakeDevice* device = fake.get();
  devices.push_back(std::move(fake));
  // A buffer of 6 frames matches the six values; the handler indexes the array by frame.
  TAudioHost host(std::move(devices), 6);
  const float values[6] = {-3.0f, -1.0f, 0.25f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
  const float expected[6] = {-1.0f, -1.0f, 0.25f, 1.0f, 1.0f, 0.0f};
  host.OnBufferSwitch32 = [&](float* const* ParaOutputs, int ParaChannels, int ParaFrames) {
    for (int ch = 0; ch < ParaChannels; ++ch)
      for (int i = 0; i < ParaFrames; ++i) ParaOutputs[ch][i] = values[i];
  };
  host.SetDriverIndex(0);
  ASSERT_TRUE(host.SetActive(true));
  const auto buffers = device->Pull32();
  for (const auto& channel : buffers) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(channel[static_cast<std::size_t>(i)], expected[i]) << i;
  }
  // Without a handler the host plays silence.
  host.OnBufferSwitch32 = nullptr;
  for (const auto& channel : device->Pull32()) {
    for (float v : channel) EXPECT_EQ(v, 0.0f);
  }
  host.SetActive(false);
  EXPECT_FALSE(device->Running());
}

}  // namespace
}  // namespace halvorn
