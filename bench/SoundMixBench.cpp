#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"

// One second of output mixed from 64 looping buffers (48 mono and 16 stereo, 16-bit;
// 8 of them at 22050 Hz, the rest at 44100 Hz), each at its own volume and pan,
// against the plain loop that sums 64 int16 arrays of a second's output with
// saturation. Both run in the same program so their ratio can be read off.
namespace {

constexpr uint32_t kFrames = 44100;
constexpr int kBuffers = 64;

uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

}  // namespace

static void BM_MixOneSecondOf64Buffers(benchmark::State& state) {
  using namespace platform;
  SndDevice* device = SndDevice::Open(SndBackend::Capture);
  uint32_t seed = 99;
  for (int i = 0; i < kBuffers; ++i) {
    const SndFormat f = SndPcmFormat(i < 48 ? 1 : 2, i % 8 == 0 ? 22050 : 44100, 16);
    SndBuffer* b = nullptr;
    device->CreateBuffer(f, 32768, kSndCtrlPan | kSndCtrlVolume, &b);
    void *p1, *p2;
    uint32_t n1, n2;
    b->Lock(0, 32768, &p1, &n1, &p2, &n2);
    int16_t* s = static_cast<int16_t*>(p1);
    for (uint32_t k = 0; k < n1 / 2; ++k) s[k] = static_cast<int16_t>(NextRandom(seed) % 2001) - 1000;
    b->Unlock(p1, n1, p2, n2);
    b->SetVolume(-static_cast<int32_t>(NextRandom(seed) % 1200));
    b->SetPan(static_cast<int32_t>(NextRandom(seed) % 2001) - 1000);
    b->Play();
  }
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    device->Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  device->Close();
}
BENCHMARK(BM_MixOneSecondOf64Buffers)->Unit(benchmark::kMillisecond);

static void BM_Baseline_Sum64Int16Arrays(benchmark::State& state) {
  std::vector<std::vector<int16_t>> inputs(kBuffers, std::vector<int16_t>(2 * kFrames));
  uint32_t seed = 7;
  for (auto& a : inputs)
    for (int16_t& s : a) s = static_cast<int16_t>(NextRandom(seed) % 2001) - 1000;
  std::vector<int32_t> acc(2 * kFrames);
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    std::fill(acc.begin(), acc.end(), 0);
    for (const auto& a : inputs)
      for (uint32_t i = 0; i < 2 * kFrames; ++i) acc[i] += a[i];
    for (uint32_t i = 0; i < 2 * kFrames; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Baseline_Sum64Int16Arrays)->Unit(benchmark::kMillisecond);
