#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A sound described in code: what it sounds like, how long, in which format.
// Samples are interleaved 16-bit; the writers narrow them to 8-bit as asked.
struct SoundShape {
  enum Kind : uint8_t { Tone, Chord, Noise, Sweep, Blips };
  Kind kind = Tone;
  float frequency = 440.0f;   // Tone, Blips; the start of a Sweep; Chord's root
  float frequency2 = 880.0f;  // the end of a Sweep
  float seconds = 0.5f;
  float amplitude = 0.5f;     // 0..1 of full scale
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint32_t seed = 1;          // Noise, Blips
};
std::vector<int16_t> Synthesize(const SoundShape& shape);

// A chunk written as it is (any size, odd sizes unpadded).
struct WavChunk {
  std::string id;  // four characters
  std::vector<uint8_t> bytes;
};

struct WavOptions {
  std::vector<WavChunk> before;  // chunks between "fmt " and "data"
  bool fact = false;             // a "fact" chunk with the frame count (always for ADPCM)
};

// A RIFF WAVE file of PCM samples: 8-bit (unsigned) or 16-bit, mono or stereo.
std::vector<uint8_t> MakeWavPcm(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                                uint16_t bits, const WavOptions& options = {});

// The MS-ADPCM extra bytes of the "fmt " chunk: samples per block, the seven
// standard coefficient pairs.
std::vector<uint8_t> MsAdpcmExtra(uint16_t channels, uint16_t blockAlign);
uint16_t MsAdpcmSamplesPerBlock(uint16_t channels, uint16_t blockAlign);

// Encodes samples to MS-ADPCM blocks, choosing per block the predictor with
// the least squared error; the last block is short when the samples end.
std::vector<uint8_t> EncodeMsAdpcm(const std::vector<int16_t>& samples, uint16_t channels, uint16_t blockAlign);

// A RIFF WAVE file of MS-ADPCM blocks (4 bits per sample) with its "fact".
std::vector<uint8_t> MakeWavMsAdpcm(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                                    uint16_t blockAlign, const WavOptions& options = {});

// A RIFF file of the given chunks after "WAVE"; riffSize as stored (the
// RIFF header's size field), or the true size when 0xFFFFFFFF.
std::vector<uint8_t> MakeRiff(const std::vector<WavChunk>& chunks, uint32_t riffSize = 0xFFFFFFFFu);
// A "fmt " chunk body: the 16 bytes of the wave format, then cbSize and extra when given.
std::vector<uint8_t> WavFormatBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t averageBytes,
                                    uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>* extra);

}  // namespace kit
