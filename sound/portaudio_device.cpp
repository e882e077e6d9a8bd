/*
 * Lists the output devices PortAudio finds and plays a renderer through a chosen one.
 * EnumeratePortAudioDevices starts the library through one TPortAudioSystem and gives each device
 * a share in it, so the library shuts down after the last device is gone. Start opens a stream
 * whose callback passes each output buffer to the renderer, on a thread that PortAudio controls,
 * until Stop closes the stream. The renderer is held by plain pointer and must outlive the stream.
 */
#include "sound/portaudio_device.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>

#if defined(HALVORN_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif
#if defined(HALVORN_HAVE_JACK)
#include <jack/jack.h>
#endif

namespace halvorn {

namespace {

#if defined(HALVORN_HAVE_ALSA)
// ALSA reports every absent card it probes; PortAudio's own result tells real failures.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif
#if defined(HALVORN_HAVE_JACK)
void SilentJackMessage(const char*) {}
#endif

// Sends standard error to /dev/null while it lives, for libraries we cannot silence
// through their own hooks. Used only around PortAudio's initialisation on the GUI thread.
class TStderrSilencer {
 public:
  TStderrSilencer() {
    // Text already buffered still goes to the real standard error.
    std::fflush(stderr);
    mSaved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when the old descriptor was saved, since otherwise there would be no way
    // back.
    if (mSaved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~TStderrSilencer() {
    // Flushed while still redirected, so text the libraries left in the buffer goes to /dev/null
    // too.
    std::fflush(stderr);
    if (mSaved >= 0) {
      ::dup2(mSaved, STDERR_FILENO);
      ::close(mSaved);
    }
  }
  TStderrSilencer(const TStderrSilencer&) = delete;
  TStderrSilencer& operator=(const TStderrSilencer&) = delete;

 private:
  int mSaved = -1;
};

PaError QuietInitialize() {
#if defined(HALVORN_HAVE_ALSA)
  // The hooks must be in place before Pa_Initialize, which does the probing.
  snd_lib_error_set_handler(&SilentAlsaError);
#endif
#if defined(HALVORN_HAVE_JACK)
  jack_set_error_function(&SilentJackMessage);
  jack_set_info_function(&SilentJackMessage);
#endif
#if defined(HALVORN_HAVE_ALSA) && defined(HALVORN_HAVE_JACK)
  return Pa_Initialize();
#else
  // At least one of the two hooks is not built in, so the whole stream is redirected. The local
  // lives until Pa_Initialize has returned; later messages appear again.
  TStderrSilencer silencer;
  return Pa_Initialize();
#endif
}

std::string ErrorText(PaError ParaError) {
  std::string text = Pa_GetErrorText(ParaError);
  // This code only says that the host API failed, so the host's own text is added in parentheses
  // when there is one.
  if (ParaError == paUnanticipatedHostError) {
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
    if (info != nullptr && info->errorText != nullptr && info->errorText[0] != '\0') {
      text += " (" + std::string(info->errorText) + ")";
    }
  }
  return text;
}

}  // namespace

class TPortAudioSystem {
 public:
  TPortAudioSystem() : mError(QuietInitialize()) {}
  ~TPortAudioSystem() {
    // Pa_Terminate may only balance an initialisation that succeeded.
    if (mError == paNoError) Pa_Terminate();
  }
  TPortAudioSystem(const TPortAudioSystem&) = delete;
  TPortAudioSystem& operator=(const TPortAudioSystem&) = delete;
  PaError Error() const { return mError; }

 private:
  PaError mError;
};

}  // namespace halvorn

namespace halvorn {

TPortAudioDevice::TPortAudioDevice(std::shared_ptr<TPortAudioSystem> ParaSystem, int ParaDeviceIndex)
    : mSystem(std::move(ParaSystem)), mDeviceIndex(ParaDeviceIndex) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(ParaDeviceIndex);
  // An unknown index leaves the channel count at 0, and Start then refuses the device.
  if (info == nullptr) return;
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  mHostApiName = api != nullptr && api->name != nullptr ? api->name : "?";
  mName = mHostApiName + ": " + (info->name != nullptr ? info->name : "?");
  // The facts are copied because the info structure belongs to PortAudio.
  mChannelCount = info->maxOutputChannels;
  mDefaultSampleRate = info->defaultSampleRate;
  mLowLatency = info->defaultLowOutputLatency;
  mHighLatency = info->defaultHighOutputLatency;
}

// The body runs before mSystem gives up its share, so the stream is closed while PortAudio is
// still initialised.
TPortAudioDevice::~TPortAudioDevice() { Stop(); }

std::string TPortAudioDevice::OutputChannelName(int ParaIndex) const {
  // PortAudio does not name channels.
  return "Output " + std::to_string(ParaIndex + 1);
}

std::string TPortAudioDevice::ControlPanelText() const {
  // Holds only the numbers; the names, of any length, are joined outside it. Latencies are in
  // seconds, so 0.0087 is shown as 8.7 ms.
  char facts[256];
  std::snprintf(facts, sizeof facts,
                "Default sample rate: %.0f Hz\nDefault output latency: %.1f ms (low), %.1f ms (high)\n"
                "Output channels: %d",
                mDefaultSampleRate, mLowLatency * 1000.0, mHighLatency * 1000.0, mChannelCount);
  return "Device: " + mName + "\nHost API: " + mHostApiName + "\n" + facts;
}

// PortAudio takes a plain function, so the device comes back through ParaUserData, the "this"
// given to Pa_OpenStream. The renderer has to finish within the time one buffer plays, or the
// output drops out.
int TPortAudioDevice::StreamCallback(const void*, void* ParaOutput, unsigned long ParaFrameCount,
                                     const PaStreamCallbackTimeInfo*, unsigned long,
                                     void* ParaUserData) {
  auto* device = static_cast<TPortAudioDevice*>(ParaUserData);
  // Non-interleaved 32-bit float: one array per channel.
  device->mRenderer->Render32(static_cast<float* const*>(ParaOutput), device->mChannelCount,
                              static_cast<int>(ParaFrameCount));
  return paContinue;
}

bool TPortAudioDevice::Start(TAudioRenderer& ParaRenderer, int ParaSampleRate, int ParaBufferSize,
                             std::string& ParaError) {
  Stop();
  if (mChannelCount <= 0) {
    ParaError = "the device has no output channels";
    return false;
  }
  // Set before the stream starts, because the callback can run before Pa_StartStream returns.
  mRenderer = &ParaRenderer;
  PaStreamParameters output{};
  output.device = mDeviceIndex;
  output.channelCount = mChannelCount;
  // Belongs with the cast in StreamCallback: without paNonInterleaved the output would be one
  // array of mixed samples, not an array of channel pointers.
  output.sampleFormat = paFloat32 | paNonInterleaved;
  output.suggestedLatency = mHighLatency;
  output.hostApiSpecificStreamInfo = nullptr;
  PaStream* stream = nullptr;
  // The host clips every buffer itself.
  PaError error = Pa_OpenStream(&stream, nullptr, &output, ParaSampleRate,
                                static_cast<unsigned long>(ParaBufferSize), paClipOff | paDitherOff,
                                &TPortAudioDevice::StreamCallback, this);
  if (error != paNoError) {
    ParaError = ErrorText(error);
    return false;
  }
  error = Pa_StartStream(stream);
  if (error != paNoError) {
    // The text is fetched before the close, which could replace the host error that ErrorText
    // looks up.
    ParaError = ErrorText(error);
    Pa_CloseStream(stream);
    return false;
  }
  // Stored only once the stream runs. After a failed start it stays null, so Stop has nothing to
  // close.
  mStream = stream;
  return true;
}

void TPortAudioDevice::Stop() {
  if (mStream == nullptr) return;
  // Pa_StopStream returns after the last callback has finished.
  Pa_StopStream(mStream);
  Pa_CloseStream(mStream);
  mStream = nullptr;
}

std::vector<std::unique_ptr<TAudioDevice>> EnumeratePortAudioDevices(std::string& ParaError) {
  std::vector<std::unique_ptr<TAudioDevice>> devices;
  auto system = std::make_shared<TPortAudioSystem>();
  if (system->Error() != paNoError) {
    ParaError = "PortAudio could not start: " + ErrorText(system->Error());
    return devices;
  }
  const int count = Pa_GetDeviceCount();
  // A negative count is an error code; 0 just means that there are no devices.
  if (count < 0) {
    ParaError = "PortAudio could not list the devices: " + ErrorText(count);
    return devices;
  }
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    // Skips devices that only record. The index passed on is PortAudio's, not the list position:
    // if device 0 has no outputs, the first entry may hold index 1.
    if (info == nullptr || info->maxOutputChannels <= 0) continue;
    devices.push_back(std::make_unique<TPortAudioDevice>(system, i));
  }
  return devices;
}

}  // namespace halvorn
