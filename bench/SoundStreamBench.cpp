#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"
#include "tools/kit/KitWav.h"

// One timer service of the game's 24 streams (16 mono, 8 stereo, looping PCM),
// each refilling the 40 ms its cursor has moved on, against the plain loop that
// copies the same bytes into the same buffers. Both run in the same program so
// their ratio can be read off. Both move the play cursors on by a period in
// each iteration, as the device would between two services.
namespace {

constexpr uint32_t kStreams = 24;

uint32_t PeriodBytes(uint32_t i) { return i < 16 ? 3528u : 7056u; }  // 40 ms mono, stereo

std::vector<uint8_t> Sound(uint16_t channels) {
  kit::SoundShape s;
  s.kind = kit::SoundShape::Noise;
  s.channels = channels;
  s.rate = 44100;
  s.seconds = 2.0f;
  return kit::MakeWavPcm(kit::Synthesize(s), channels, 44100, 16);
}

bool Up() {
  const SoundDeviceConfig c = GameAudio::StreamConfig();
  SoundDevice::backend = platform::SndBackend::Capture;
  SoundStreamMixer::runTimer = false;
  return SoundDevice::Init(c) && SoundStreamMixer::Init(c);
}

void Down() {
  SoundStreamMixer::Shutdown();
  SoundDevice::Shutdown();
}

// Moves every buffer's play cursor on by one period, as the device would.
void PlayOnePeriod() {
  for (uint32_t i = 0; i < kStreams; ++i) {
    platform::SndBuffer* b = SoundDevice::BufferAt(i)->Buffer();
    uint32_t cursor = 0;
    b->GetCurrentPosition(&cursor);
    b->SetCurrentPosition((cursor + PeriodBytes(i)) % b->Size());
  }
}

}  // namespace

static void BM_ServiceOf24Streams(benchmark::State& state) {
  if (!Up()) {
    state.SkipWithError("no sound device");
    return;
  }
  const std::vector<uint8_t> mono = Sound(1), stereo = Sound(2);
  for (uint32_t i = 0; i < kStreams; ++i) {
    const std::vector<uint8_t>& s = i < 16 ? mono : stereo;
    SoundPlayParams p;
    p.loop = 1;
    p.volume = p.baseVolume = 1.0f;
    SoundStreamMixer::PlaySample(p, s.data(), static_cast<uint32_t>(s.size()), nullptr, nullptr, 0.0f, 0.0f);
  }
  for (auto _ : state) {
    PlayOnePeriod();
    SoundStreamMixer::OnTimer();
  }
  Down();
}
BENCHMARK(BM_ServiceOf24Streams)->Unit(benchmark::kMicrosecond);

static void BM_Baseline_Copy24PeriodsIntoTheBuffers(benchmark::State& state) {
  if (!Up()) {
    state.SkipWithError("no sound device");
    return;
  }
  const std::vector<uint8_t> mono = Sound(1), stereo = Sound(2);
  uint32_t at[kStreams] = {};
  for (auto _ : state) {
    PlayOnePeriod();
    for (uint32_t i = 0; i < kStreams; ++i) {
      const std::vector<uint8_t>& s = i < 16 ? mono : stereo;
      const uint32_t n = PeriodBytes(i);
      platform::SndBuffer* b = SoundDevice::BufferAt(i)->Buffer();
      void *p1, *p2;
      uint32_t n1, n2;
      b->Lock(at[i] % b->Size(), n, &p1, &n1, &p2, &n2);
      const uint8_t* src = s.data() + 44 + at[i] % (s.size() - 44 - n);
      std::memcpy(p1, src, n1);
      if (n2) std::memcpy(p2, src + n1, n2);
      b->Unlock(p1, n1, p2, n2);
      at[i] += n;
    }
    benchmark::ClobberMemory();
  }
  Down();
}
BENCHMARK(BM_Baseline_Copy24PeriodsIntoTheBuffers)->Unit(benchmark::kMicrosecond);
