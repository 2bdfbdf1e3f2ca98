/*
 * Owns the sound buffers and drives the mixing of them into one stereo stream. The same Mix
 * routine is pulled by SDL's audio callback, by a timed thread when there is no sound card, or by
 * the caller through Render. Output begins at PlayPrimary, not at Open. Mix and the buffer list
 * share one recursive lock, which is taken afresh for each chunk so other threads can get in
 * between. Close must be the last call, as it deletes the device itself.
 */
#include "platform/SndDevice.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <new>
#include <thread>

#include "platform/SndBuffer.h"
#include "platform/SndMixer.h"

namespace platform {

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Frames mixed under one hold of the device lock.
constexpr uint32_t kChunkFrames = 1024;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

bool SameFormat(const SndFormat& a, const SndFormat& b) {
  return a.tag == b.tag && a.channels == b.channels && a.samplesPerSecond == b.samplesPerSecond &&
         a.averageBytesPerSecond == b.averageBytesPerSecond && a.blockAlign == b.blockAlign &&
         a.bitsPerSample == b.bitsPerSample;
}

bool IsOutputFormat(const SndFormat& f) {
  return SameFormat(f, SndPcmFormat(kSndOutputChannels, kSndOutputRate, kSndOutputBits));
}

bool IsMixableFormat(const SndFormat& f) {
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSecond != 11025 && f.samplesPerSecond != 22050 && f.samplesPerSecond != 44100) return false;
  // Rebuilds the format from its three basic fields and compares the whole, so a block size or
  // byte rate that disagrees with them is refused. The mixer finds frames by blockAlign and would
  // misread the memory otherwise.
  return SameFormat(f, SndPcmFormat(f.channels, f.samplesPerSecond, f.bitsPerSample));
}

}  // namespace

// State of the thread that stands in for a sound card. The mutex guards stop, and wake cuts the
// thread's timed wait short when stop is set.
struct SndDevice::NullThread {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
};

std::atomic<bool> SndDevice::appActive_{true};
std::atomic<uint32_t> SndDevice::bufferLimit_{0};

SndDevice::SndDevice(SndBackend backend)
    : backend_(backend),
      accumulator_(2 * kChunkFrames),
      primary_(SndPcmFormat(kSndOutputChannels, kSndOutputRate, kSndOutputBits)) {}

SndDevice::~SndDevice() = default;

SndDevice* SndDevice::Open(SndBackend backend) {
  SndDevice* device = new (std::nothrow) SndDevice(backend);
  if (!device) return nullptr;
  if (backend == SndBackend::Sdl && !device->OpenSdl()) {
    std::fprintf(stderr, "vorns: no sound device (%s); the game runs silent\n", SDL_GetError());
    device->backend_ = SndBackend::Null;
  }
  return device;
}

bool SndDevice::OpenSdl() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = static_cast<int>(kSndOutputRate);
  want.format = AUDIO_S16SYS;
  want.channels = kSndOutputChannels;
  want.samples = 1024;
  want.callback = &SndDevice::SdlCallback;
  // SDL opens the device paused, so the callback does not run before PlayPrimary unpauses it.
  want.userdata = this;
  // No changes allowed: SDL converts our stream to whatever the hardware takes.
  sdlDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (sdlDevice_ == 0) {
    // Balances the SDL_InitSubSystem above; StopOutput does the same only when sdlAudioUp_ was
    // set.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdlAudioUp_ = true;
  return true;
}

void SndDevice::SdlCallback(void* user, uint8_t* stream, int bytes) {
  // A frame is two 16-bit samples, 4 bytes, so a 4096-byte request is 1024 frames.
  static_cast<SndDevice*>(user)->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

void SndDevice::StartNullThread() {
  // The object must be in nullThread_ before the thread starts, because NullThreadMain
  // dereferences it at once.
  nullThread_ = std::make_unique<NullThread>();
  nullThread_->thread = std::thread([this] { NullThreadMain(); });
}

void SndDevice::NullThreadMain() {
  // Mixes into a scratch buffer as fast as a sound card would consume, so cursors
  // move in real time and sounds still end.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  uint64_t done = 0;
  std::vector<int16_t> scratch(2 * kChunkFrames);
  NullThread& t = *nullThread_;
  std::unique_lock<std::mutex> lk(t.mutex);
  while (!t.stop) {
    t.wake.wait_for(lk, std::chrono::milliseconds(10));
    if (t.stop) break;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    // Frames owed are counted from the start, not per wake-up, so late wake-ups and rounding do
    // not add up to drift. After 10 ms 441 are due; if the next wake-up comes at 50 ms, 2205 are
    // due and the missing 1764 are mixed.
    const uint64_t due = static_cast<uint64_t>(us) * kSndOutputRate / 1000000;
    // The mutex is free during mixing, so StopOutput can set stop without waiting for the mix to
    // end.
    lk.unlock();
    while (done < due) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - done, kChunkFrames));
      Mix(scratch.data(), n);
      done += n;
    }
    lk.lock();
  }
}

// The caller must not hold the device lock: closing SDL and joining the thread both wait for a
// running Mix, which may itself be waiting for that lock. A second call finds nothing to stop.
void SndDevice::StopOutput() {
  if (sdlAudioUp_) {
    // Returns once the callback has finished; it never runs again.
    SDL_CloseAudioDevice(sdlDevice_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlDevice_ = 0;
    sdlAudioUp_ = false;
  }
  if (nullThread_) {
    {
      std::lock_guard<std::mutex> g(nullThread_->mutex);
      nullThread_->stop = true;
    }
    nullThread_->wake.notify_all();
    nullThread_->thread.join();
    nullThread_.reset();
  }
  Guard g(lock_);
  primaryPlaying_ = false;
}

void SndDevice::Close() {
  // Output ends first, so no mix can be reading a buffer while it is deleted.
  StopOutput();
  {
    Guard g(lock_);
    for (SndBuffer* b : buffers_) delete b;
    buffers_.clear();
  }
  delete this;
}

SndResult SndDevice::SetPrimaryFormat(const SndFormat& format) {
  if (!IsOutputFormat(format)) return SndResult::InvalidParam;
  Guard g(lock_);
  primary_ = format;
  return SndResult::Ok;
}

SndFormat SndDevice::PrimaryFormat() const {
  Guard g(lock_);
  return primary_;
}

SndResult SndDevice::PlayPrimary() {
  {
    Guard g(lock_);
    if (primaryPlaying_) return SndResult::Ok;
    // The flag is set under the lock, so of two callers only one goes on to start the output. With
    // the Capture backend nothing starts, and frames come only from Render.
    primaryPlaying_ = true;
  }
  if (sdlAudioUp_) SDL_PauseAudioDevice(sdlDevice_, 0);
  else if (backend_ == SndBackend::Null) StartNullThread();
  return SndResult::Ok;
}

SndResult SndDevice::CreateBuffer(const SndFormat& format, uint32_t bytes, uint32_t flags, SndBuffer** out) {
  if (!out) return SndResult::InvalidParam;
  *out = nullptr;
  constexpr uint32_t kKnownFlags = kSndCtrlPan | kSndCtrlVolume | kSndCtrl3D | kSndMuteAtMaxDistance | kSndGlobalFocus;
  if (!IsMixableFormat(format) || (flags & ~kKnownFlags) != 0) return SndResult::InvalidParam;
  // A size that is not a whole number of frames would leave a partial frame at the point where
  // playback wraps.
  if (bytes < 4 || bytes > kMaxBufferBytes || bytes % format.blockAlign != 0) return SndResult::InvalidParam;
  const uint32_t limit = bufferLimit_.load();
  if (limit != 0 && BufferCount() >= limit) return SndResult::Failed;

  SndBuffer* b = new (std::nothrow) SndBuffer(this, format, bytes, flags);
  if (!b) return SndResult::Failed;
  // The array is allocated without throwing, so a request too big for memory ends as Failed and
  // the half-made buffer is deleted.
  b->data_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!b->data_) {
    delete b;
    return SndResult::Failed;
  }
  b->FillSilence();
  Guard g(lock_);
  // The buffer joins the list only once its memory is filled, since the mixer may read it from
  // then on.
  buffers_.push_back(b);
  *out = b;
  return SndResult::Ok;
}

void SndDevice::ReleaseBuffer(SndBuffer* buffer) {
  if (!buffer) return;
  Guard g(lock_);
  // The pointer is looked up before it is dereferenced, so one this device does not hold is
  // ignored.
  auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it == buffers_.end()) return;
  buffers_.erase(it);
  // A buffer released while locked gives back the hold its Lock took (same thread).
  if (buffer->locked_) lock_.unlock();
  delete buffer;
}

uint32_t SndDevice::BufferCount() const {
  Guard g(lock_);
  return static_cast<uint32_t>(buffers_.size());
}

bool SndDevice::Render(int16_t* out, uint32_t frames) {
  // A null out is accepted only with zero frames, where nothing is written.
  if (backend_ != SndBackend::Capture || (!out && frames != 0)) return false;
  Mix(out, frames);
  return true;
}

void SndDevice::Mix(int16_t* out, uint32_t frames) {
  const bool active = appActive_.load(std::memory_order_relaxed);
  while (frames > 0) {
    // A request for 2500 frames is mixed as 1024, 1024 and 452. The accumulator holds no more than
    // one chunk per channel.
    const uint32_t n = std::min(frames, kChunkFrames);
    int32_t* left = accumulator_.data();
    int32_t* right = left + kChunkFrames;
    {
      Guard g(lock_);
      std::fill(left, left + n, 0);
      std::fill(right, right + n, 0);
      for (SndBuffer* b : buffers_) {
        // A stopped or lost buffer keeps its cursor, whereas a playing one with zero gains still
        // goes through MixBuffer and moves on, so it stays in time.
        if (!b->playing_ || b->lost_) continue;
        SndMixer::MixBuffer(*b, SndMixer::ComputeGains(*b, listener_, active), left, right, n);
      }
      // Clamping comes after all buffers are summed in 32 bits, so loud sounds that cancel each
      // other are not clipped early.
      SndMixer::Saturate(left, right, out, n);
    }
    out += 2 * n;
    frames -= n;
  }
}

void SndDevice::SetAppActive(bool active) { appActive_.store(active); }
bool SndDevice::AppActive() { return appActive_.load(); }
void SndDevice::SetBufferLimitForTests(uint32_t limit) { bufferLimit_.store(limit); }

}  // namespace platform
