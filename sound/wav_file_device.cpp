/*
 * Records a renderer into a new WAV file at the pace of a sound card, with a thread of its own in
 * place of the card's callback. Start opens the file, prepares the buffers and launches Run, which
 * renders, interleaves and writes one buffer per period until Stop or a failed write. File and
 * buffers are left to Run while it lives; Stop joins it before closing the file. The path, the
 * error text and the flags are shared under mMutex, and mChanged announces progress and the end.
 */
#include "sound/wav_file_device.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace halvorn {

namespace {

SNDFILE* AsFile(void* ParaFile) { return static_cast<SNDFILE*>(ParaFile); }

bool Exists(const std::string& ParaPath) {
  struct stat info {};
  return ::stat(ParaPath.c_str(), &info) == 0;
}

}  // namespace

TWavFileDevice::TWavFileDevice(std::string ParaDirectory)
    : mDirectory(ParaDirectory.empty() ? DefaultDirectory() : std::move(ParaDirectory)) {}

TWavFileDevice::~TWavFileDevice() { Stop(); }

std::string TWavFileDevice::DefaultDirectory() {
  for (const char* name : {"XDG_MUSIC_DIR", "HOME"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so the next one is tried.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return ".";
}

std::string TWavFileDevice::OutputChannelName(int ParaIndex) const {
  return ParaIndex == 0 ? "Left" : "Right";
}

std::string TWavFileDevice::FilePath() const {
  std::lock_guard lock(mMutex);
  return mFilePath;
}

std::string TWavFileDevice::WriteError() const {
  std::lock_guard lock(mMutex);
  return mWriteError;
}

std::string TWavFileDevice::ControlPanelText() const {
  std::lock_guard lock(mMutex);
  std::string text = "Records the output as a 44100 Hz stereo WAV file.\n";
  if (mFilePath.empty()) {
    text += "Folder: " + mDirectory;
  } else {
    text += (mRunning ? "Recording to: " : "Last recording: ") + mFilePath;
  }
  if (!mWriteError.empty()) text += "\nThe recording stopped: " + mWriteError;
  return text;
}

std::string TWavFileDevice::NewFilePath() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  std::string base = mDirectory;
  if (!base.empty() && base.back() != '/') base += '/';
  base += std::string("Halvorn ") + stamp;
  // Two starts within one second must not overwrite each other.
  std::string path = base + ".wav";
  // The second start within a second gets " (2)", the third " (3)".
  for (int n = 2; Exists(path); ++n) path = base + " (" + std::to_string(n) + ").wav";
  return path;
}

bool TWavFileDevice::Start(TAudioRenderer& ParaRenderer, int ParaSampleRate, int ParaBufferSize,
                           std::string& ParaError) {
  // Ends an earlier recording first, so no thread uses the file and buffers replaced below.
  Stop();
  if (ParaBufferSize <= 0 || ParaSampleRate <= 0) {
    ParaError = "invalid buffer size or sample rate";
    return false;
  }
  const std::string path = NewFilePath();
  SF_INFO info{};
  info.samplerate = ParaSampleRate;
  info.channels = ChannelCount;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    ParaError = "cannot create \"" + path + "\": " + sf_strerror(nullptr);
    return false;
  }
  mFile = file;
  mRenderer = &ParaRenderer;
  mSampleRate = ParaSampleRate;
  mBufferSize = ParaBufferSize;
  mChannelBuffers.assign(static_cast<std::size_t>(ChannelCount * ParaBufferSize), 0.0);
  // The pointers are taken after assign, which may move the buffer. With 512 frames, channel 1
  // starts at sample 512.
  for (int ch = 0; ch < ChannelCount; ++ch) mChannels[ch] = mChannelBuffers.data() + ch * ParaBufferSize;
  mInterleaved.assign(static_cast<std::size_t>(ChannelCount * ParaBufferSize), 0.0);
  mFramesWritten = 0;
  {
    std::lock_guard lock(mMutex);
    // Left true by the last Stop, it would end the new thread after one buffer.
    mStop = false;
    mRunning = true;
    mFilePath = path;
    mWriteError.clear();
  }
  // Started last, because Run reads the file, buffers and sizes without the lock.
  mThread = std::thread(&TWavFileDevice::Run, this);
  return true;
}

void TWavFileDevice::Stop() {
  // A thread that ended on a write error is still joinable, so its file is closed here too.
  if (!mThread.joinable()) return;
  {
    std::lock_guard lock(mMutex);
    // Set under the mutex, so Run cannot miss it between testing the flag and going to sleep.
    mStop = true;
  }
  mChanged.notify_all();
  // The mutex must be free here, since Run takes it before it can end.
  mThread.join();
  sf_close(AsFile(mFile));
  mFile = nullptr;
  std::lock_guard lock(mMutex);
  mRunning = false;
  mChanged.notify_all();
}

// Also wakes when the recording ends or fails, but the result depends on the frame count alone.
bool TWavFileDevice::WaitForFramesWritten(std::int64_t ParaFrames,
                                          std::chrono::milliseconds ParaTimeout) const {
  std::unique_lock lock(mMutex);
  mChanged.wait_for(lock, ParaTimeout, [&] { return mFramesWritten.load() >= ParaFrames || !mRunning || !mWriteError.empty(); });
  return mFramesWritten.load() >= ParaFrames;
}

void TWavFileDevice::Run() {
  using Clock = std::chrono::steady_clock;
  // 441 frames at 44100 Hz give a period of 10 ms.
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(mBufferSize) / mSampleRate));
  auto next = Clock::now();
  for (;;) {
    // Rendering and writing run without the lock, so queries from other threads need not wait for
    // the disk.
    mRenderer->Render64(mChannels, ChannelCount, mBufferSize);
    for (int i = 0; i < mBufferSize; ++i) {
      for (int ch = 0; ch < ChannelCount; ++ch) {
        // With two channels, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
        mInterleaved[static_cast<std::size_t>(i * ChannelCount + ch)] = mChannels[ch][i];
      }
    }
    const sf_count_t written = sf_writef_double(AsFile(mFile), mInterleaved.data(), mBufferSize);
    std::unique_lock lock(mMutex);
    // The count is in frames, so a smaller one means a failed write. The file stays open until
    // Stop.
    if (written != mBufferSize) {
      mWriteError = sf_strerror(AsFile(mFile));
      mChanged.notify_all();
      return;
    }
    mFramesWritten += written;
    mChanged.notify_all();
    // Keep the pace of a sound card; after a stall, go on from now instead of catching up.
    next += period;
    const auto now = Clock::now();
    // With a 10 ms period, a delay of up to 80 ms is made up by writing without pauses; beyond
    // that the schedule restarts.
    if (now - next > 8 * period) next = now;
    // Sleeping releases the mutex, and Stop cuts the wait short. A time already past returns at
    // once.
    if (mChanged.wait_until(lock, next, [&] { return mStop; })) return;
  }
}

}  // namespace halvorn
