#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/WavReader.h"
#include "platform/SndTypes.h"
#include "tools/kit/KitWav.h"

// 60 s of stereo MS-ADPCM at 44100 Hz decoded through the WAV reader in reads
// of 32768 bytes, against the plain loop that turns the same nibbles into
// 16-bit samples through a table. Both run in the same program so their ratio
// can be read off.
namespace {

const std::vector<uint8_t>& Minute() {
  static const std::vector<uint8_t> file = [] {
    kit::SoundShape s;
    s.kind = kit::SoundShape::Sweep;
    s.channels = 2;
    s.rate = 44100;
    s.seconds = 60.0f;
    return kit::MakeWavMsAdpcm(kit::Synthesize(s), 2, 44100, 2048);
  }();
  return file;
}

}  // namespace

static void BM_DecodeMinuteOfStereoAdpcm(benchmark::State& state) {
  const std::vector<uint8_t>& file = Minute();
  const platform::SndFormat out = platform::SndPcmFormat(2, 44100, 16);
  std::vector<uint8_t> buf(32768);
  WavReader r;
  r.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), &out, false);
  for (auto _ : state) {
    r.Rewind();
    uint64_t total = 0;
    for (;;) {
      uint32_t n = 32768;
      const bool ended = r.Read(buf.data(), n);
      total += n;
      if (ended) break;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_DecodeMinuteOfStereoAdpcm)->Unit(benchmark::kMillisecond);

static void BM_BaselineNibblesThroughTable(benchmark::State& state) {
  const std::vector<uint8_t>& file = Minute();
  int16_t table[16];
  for (int i = 0; i < 16; ++i) table[i] = static_cast<int16_t>((i < 8 ? i : i - 16) * 1024);
  std::vector<int16_t> pcm(32768 / 2);
  for (auto _ : state) {
    size_t k = 0;
    int64_t sum = 0;
    for (uint8_t b : file) {
      pcm[k] = table[b >> 4];
      pcm[k + 1] = table[b & 15];
      k += 2;
      if (k == pcm.size()) {
        sum += pcm[7];
        k = 0;
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(pcm.data());
  }
}
BENCHMARK(BM_BaselineNibblesThroughTable)->Unit(benchmark::kMillisecond);
