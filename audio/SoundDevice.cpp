#include "audio/SoundDevice.h"

#include <chrono>
#include <new>

#include "audio/SoundBuffer.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "platform/SndDevice.h"

namespace {

// More buffers than any configuration needs (4096 x 32 KiB = 128 MiB): a larger
// sum of counts is refused rather than attempted.
constexpr uint64_t kMaxBuffers = 4096;

Z_List<SoundBuffer> gFree;
Z_List<SoundBuffer> gTaken;
Z_Random gSoundRandom;

uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

uint8_t SoundDevice::initialised_ = 0;
uint8_t SoundDevice::threeD_ = 0;
platform::SndDevice* SoundDevice::device_ = nullptr;
platform::SndListener* SoundDevice::listener_ = nullptr;
SoundBuffer* SoundDevice::buffers_ = nullptr;
uint32_t SoundDevice::bufferCount_ = 0;
platform::SndBackend SoundDevice::backend = platform::SndBackend::Sdl;

bool SoundDevice::Init(const SoundDeviceConfig& config) {
  if (initialised_) return false;
  // The record's window is not checked: the mixer plays without one.
  if (config.timerPeriod == 0 || config.timerResolution == 0) return false;
  if (config.kindCount > 0 && (!config.kinds || !config.counts)) return false;

  uint64_t total = 0;
  threeD_ = 0;
  for (uint32_t i = 0; i < config.kindCount; ++i) {
    total += config.counts[i];
    if (config.kinds[i] & kSoundKind3D) threeD_ = 1;
  }
  if ((config.kindCount > 0 && total == 0) || total > kMaxBuffers) return false;

  device_ = platform::SndDevice::Open(backend);
  if (!device_) return false;
  // PCM, 2 channels, 44100 Hz, 16 bits: 176400 bytes a second, block align 4.
  if (device_->SetPrimaryFormat(platform::SndPcmFormat(2, 44100, 16)) != platform::SndResult::Ok ||
      device_->PlayPrimary() != platform::SndResult::Ok) {
    ReleaseAll();
    return false;
  }

  bufferCount_ = static_cast<uint32_t>(total);
  if (bufferCount_ > 0) {
    buffers_ = new (std::nothrow) SoundBuffer[bufferCount_];
    if (!buffers_) {
      ReleaseAll();
      return false;
    }
  }
  gFree.Init(bufferCount_, bufferCount_);
  gTaken.Init(bufferCount_, bufferCount_);
  uint32_t next = 0;
  for (uint32_t i = 0; i < config.kindCount; ++i) {
    for (uint32_t n = 0; n < config.counts[i]; ++n, ++next) {
      // A stream must never get a wrapper without a buffer, so one refusal fails
      // the whole device (a kind word that names no format is refused here too).
      if (!buffers_[next].Create(device_, config.kinds[i], config.globalFocus != 0)) {
        ReleaseAll();
        return false;
      }
      gFree.Add(&buffers_[next]);
    }
  }

  listener_ = threeD_ ? device_->Listener() : nullptr;
  gSoundRandom.Seed(TickCount());
  initialised_ = 1;
  return true;
}

void SoundDevice::ReleaseAll() {
  // The output goes first: after it the mixer never runs, so nothing it reads is freed under it.
  if (device_) device_->StopOutput();
  gFree.Clear();
  gTaken.Clear();
  delete[] buffers_;  // each wrapper releases its buffer
  buffers_ = nullptr;
  bufferCount_ = 0;
  listener_ = nullptr;
  threeD_ = 0;
  if (device_) device_->Close();
  device_ = nullptr;
}

void SoundDevice::Shutdown() {
  if (!initialised_) return;
  ReleaseAll();
  initialised_ = 0;
}

SoundBuffer* SoundDevice::TakeBuffer(uint32_t kind) {
  if (!initialised_) return nullptr;
  for (SoundBuffer* b = gFree.First(); b; b = gFree.Next()) {
    if (b->Kind() != kind) continue;
    gFree.RemoveCurrent();
    gTaken.Add(b);
    return b;
  }
  return nullptr;
}

SoundBuffer* SoundDevice::BufferAt(uint32_t i) { return initialised_ && i < bufferCount_ ? &buffers_[i] : nullptr; }

uint32_t SoundDevice::FreeCount() { return initialised_ ? gFree.Count() : 0; }

void SoundDevice::SetAppActive(bool active) { platform::SndDevice::SetAppActive(active); }

void SoundDevice::SeedRandomForTests(uint32_t seed) { gSoundRandom.Seed(seed); }

float SoundRandomRange(float a, float b) { return gSoundRandom.RangeFloat(a, b); }
uint32_t SoundRandomBelow(uint32_t n) { return gSoundRandom.Below(n); }
