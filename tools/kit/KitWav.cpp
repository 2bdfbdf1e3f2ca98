/*
 * Turns sound descriptions into 16-bit samples and wraps samples as RIFF WAVE files, either PCM or
 * MS-ADPCM. Synthesize produces interleaved frames; MakeWavPcm narrows or copies them, while
 * MakeWavMsAdpcm passes them through EncodeMsAdpcm, and both hand their chunks to MakeRiff. The
 * encoder tries the seven predictors on a block without output, then encodes once more with the
 * winners to emit bytes. The coefficient tables serve both that encoder and the format chunk, so
 * the two stay in step. One or two channels are supported by the ADPCM path.
 */
#include "tools/kit/KitWav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kit {

namespace {

// The predictor number in a block header indexes both tables. Weights are in 1/256 units: pair 0
// repeats the last sample, and pair 1 extends a line, so 90 then 100 predicts 110.
const int32_t kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
const int32_t kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};
// Indexed by the raw nibble, so entries 8 to 15 belong to codes -8 to -1. Small codes shrink the
// step to about 0.9 of its size; code -8 triples it.
const int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

// Low byte first, as RIFF needs; bits above 16 are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFFu);
  Put16(b, v >> 16);
}

// Clamping comes before the narrowing, which could not hold a larger value.
int16_t Clamp16(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(std::lround(v));
}

// The decoder's state for one channel, stepped exactly as it steps.
struct Channel {
  int32_t c1 = 0, c2 = 0, delta = 16, s1 = 0, s2 = 0;
  // With weights 512 and -256, s1 = 100, s2 = 90 and delta 16, the prediction is 110. A sample of
  // 150 is 40 away, 2.5 steps, which rounds to code 3 and decodes to 158, adding 64 to the error.
  uint32_t Encode(int32_t sample, int64_t& error) {
    const int32_t predicted = (s1 * c1 + s2 * c2) >> 8;
    int32_t code = 0;
    const int32_t diff = sample - predicted;
    code = static_cast<int32_t>(std::lround(static_cast<double>(diff) / delta));
    if (code > 7) code = 7;
    if (code < -8) code = -8;
    int32_t out = predicted + code * delta;
    if (out > 32767) out = 32767;
    if (out < -32768) out = -32768;
    error += static_cast<int64_t>(sample - out) * (sample - out);
    // Masking keeps the two's complement form: -3 becomes 13.
    const uint32_t nibble = static_cast<uint32_t>(code) & 0x0Fu;
    s2 = s1;
    // The history takes the decoded value, not the input sample, because a decoder has nothing
    // else to predict from; using the input would let the two drift apart.
    s1 = out;
    delta = (kAdaptation[nibble] * delta) >> 8;
    // The floor also keeps the division above away from zero.
    if (delta < 16) delta = 16;
    return nibble;
  }
};

// Encodes frames [first, first + frames) of one block with the given predictor
// per channel; answers the squared error and, when out is given, the block.
int64_t EncodeBlock(const std::vector<int16_t>& samples, uint16_t ch, size_t first, uint32_t frames,
                    const uint32_t* predictor, std::vector<uint8_t>* out) {
  Channel st[2];
  for (uint32_t c = 0; c < ch; ++c) {
    st[c].c1 = kCoef1[predictor[c]];
    st[c].c2 = kCoef2[predictor[c]];
    const int32_t a = samples[first * ch + c];
    const int32_t b = frames > 1 ? samples[(first + 1) * ch + c] : 0;
    // The first two frames travel uncoded in the header, the older one in s2.
    st[c].s2 = a;
    st[c].s1 = b;
    int32_t guess = 16;
    // The first step is a quarter of the jump to the third sample: a jump of 400 starts at 100.
    // The limits keep it within the positive range of a signed 16-bit field.
    if (frames > 2) guess = std::abs(samples[(first + 2) * ch + c] - b) / 4;
    st[c].delta = guess < 16 ? 16 : (guess > 32767 ? 32767 : guess);
  }
  // The header has to go out before the loop, since Encode changes delta, s1 and s2. Fields are
  // grouped across channels, 7 bytes per channel, with the newer sample s1 ahead of s2.
  if (out) {
    for (uint32_t c = 0; c < ch; ++c) out->push_back(static_cast<uint8_t>(predictor[c]));
    for (uint32_t c = 0; c < ch; ++c) Put16(*out, static_cast<uint16_t>(st[c].delta));
    for (uint32_t c = 0; c < ch; ++c) Put16(*out, static_cast<uint16_t>(st[c].s1));
    for (uint32_t c = 0; c < ch; ++c) Put16(*out, static_cast<uint16_t>(st[c].s2));
  }
  int64_t error = 0;
  const uint32_t codes = frames > 2 ? (frames - 2) * ch : 0;
  uint8_t pending = 0;
  for (uint32_t i = 0; i < codes; ++i) {
    const uint32_t c = i % ch;
    const size_t frame = first + 2 + i / ch;
    const uint32_t nibble = st[c].Encode(samples[frame * ch + c], error);
    // The first code of a pair takes the high nibble, so in stereo a byte holds left then right.
    // An odd total leaves the last low nibble zero.
    if ((i & 1u) == 0) {
      pending = static_cast<uint8_t>(nibble << 4);
      if (out && i + 1 == codes) out->push_back(pending);
    } else if (out) {
      out->push_back(static_cast<uint8_t>(pending | nibble));
    }
  }
  return error;
}

}  // namespace

std::vector<int16_t> Synthesize(const SoundShape& s) {
  // The fraction is cut off: 0.5 seconds at 22050 make 11025 frames.
  const uint32_t frames = static_cast<uint32_t>(s.seconds * static_cast<float>(s.rate));
  std::vector<int16_t> out(static_cast<size_t>(frames) * s.channels);
  const double full = 32767.0 * s.amplitude;
  const double twoPi = 6.283185307179586;
  uint32_t noise = s.seed ? s.seed : 1;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / s.rate;
    double v = 0.0;
    switch (s.kind) {
      case SoundShape::Tone: v = std::sin(twoPi * s.frequency * t); break;
      case SoundShape::Chord:
        v = (std::sin(twoPi * s.frequency * t) + std::sin(twoPi * s.frequency * 1.25 * t) +
             std::sin(twoPi * s.frequency * 1.5 * t)) / 3.0;
        break;
      case SoundShape::Noise: {
        noise = noise * 1664525u + 1013904223u;
        const double decay = 1.0 - t / s.seconds;
        // The top 24 bits map to -1 up to just under 1, and the decay falls linearly to silence at
        // the end.
        v = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * decay;
        break;
      }
      case SoundShape::Sweep: {
        // Half the slope is used because the phase is f times t: from 440 to 880, f ends at 660
        // while the pitch heard there is 880.
        const double f = s.frequency + (s.frequency2 - s.frequency) * t / (2.0 * s.seconds);
        v = std::sin(twoPi * f * t);
        break;
      }
      case SoundShape::Blips: {
        // Syllable-like bursts: 8 per second, each at its own pitch.
        const uint32_t syllable = static_cast<uint32_t>(t * 8.0);
        const double in = t * 8.0 - syllable;
        // The factor steps between 1 and 2 in quarters. Seed 1 gives 1.25, 1.75, 1 for the first
        // three bursts.
        const double pitch = s.frequency * (1.0 + 0.25 * static_cast<double>((syllable * 7u + s.seed) % 5u));
        // A burst fills 70% of its 125 ms slot under a half-sine envelope that starts and ends at
        // zero, which avoids clicks.
        v = in < 0.7 ? std::sin(twoPi * pitch * t) * std::sin(3.14159265358979 * in / 0.7) : 0.0;
        break;
      }
    }
    for (uint32_t c = 0; c < s.channels; ++c) {
      // The second channel is a little quieter, so the two differ.
      out[static_cast<size_t>(i) * s.channels + c] = Clamp16(v * full * (c == 0 ? 1.0 : 0.8));
    }
  }
  return out;
}

std::vector<uint8_t> WavFormatBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t averageBytes,
                                    uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>* extra) {
  std::vector<uint8_t> b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, averageBytes);
  Put16(b, blockAlign);
  Put16(b, bits);
  // A null extra leaves out cbSize; an empty one still writes it as 0.
  if (extra) {
    Put16(b, static_cast<uint32_t>(extra->size()));
    b.insert(b.end(), extra->begin(), extra->end());
  }
  return b;
}

std::vector<uint8_t> MakeRiff(const std::vector<WavChunk>& chunks, uint32_t riffSize) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const WavChunk& c : chunks) {
    for (size_t i = 0; i < 4; ++i) b.push_back(i < c.id.size() ? static_cast<uint8_t>(c.id[i]) : ' ');
    Put32(b, static_cast<uint32_t>(c.bytes.size()));
    b.insert(b.end(), c.bytes.begin(), c.bytes.end());
  }
  // The size field excludes the eight bytes of "RIFF" and itself, and can be filled in only once
  // the chunks are appended.
  const uint32_t size = riffSize == 0xFFFFFFFFu ? static_cast<uint32_t>(b.size() - 8) : riffSize;
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

std::vector<uint8_t> MakeWavPcm(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                                uint16_t bits, const WavOptions& options) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::vector<WavChunk> chunks;
  chunks.push_back({"fmt ", WavFormatBytes(1, channels, rate, rate * align, align, bits, nullptr)});
  if (options.fact) {
    std::vector<uint8_t> f;
    // The count is in frames, so a stereo pair counts once.
    Put32(f, static_cast<uint32_t>(samples.size() / channels));
    chunks.push_back({"fact", f});
  }
  for (const WavChunk& c : options.before) chunks.push_back(c);
  WavChunk data{"data", {}};
  for (int16_t s : samples) {
    if (bits == 8) {
      // 8-bit WAVE samples are unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
      data.bytes.push_back(static_cast<uint8_t>((s >> 8) + 128));
    } else {
      Put16(data.bytes, static_cast<uint16_t>(s));
    }
  }
  chunks.push_back(std::move(data));
  return MakeRiff(chunks);
}

// Two codes fit in a byte after the 7-byte channel headers, and the header adds two samples: mono
// with 256 bytes gives 249 * 2 + 2 = 500. blockAlign must be at least 7 * channels.
uint16_t MsAdpcmSamplesPerBlock(uint16_t channels, uint16_t blockAlign) {
  return static_cast<uint16_t>((blockAlign - 7 * channels) * 2 / channels + 2);
}

std::vector<uint8_t> MsAdpcmExtra(uint16_t channels, uint16_t blockAlign) {
  std::vector<uint8_t> e;
  Put16(e, MsAdpcmSamplesPerBlock(channels, blockAlign));
  Put16(e, 7);
  for (int i = 0; i < 7; ++i) {
    Put16(e, static_cast<uint16_t>(kCoef1[i]));
    Put16(e, static_cast<uint16_t>(kCoef2[i]));
  }
  return e;
}

std::vector<uint8_t> EncodeMsAdpcm(const std::vector<int16_t>& samples, uint16_t channels, uint16_t blockAlign) {
  std::vector<uint8_t> out;
  const uint32_t perBlock = MsAdpcmSamplesPerBlock(channels, blockAlign);
  const size_t frames = samples.size() / channels;
  for (size_t first = 0; first < frames; first += perBlock) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(perBlock, frames - first));
    uint32_t best[2] = {0, 0};
    for (uint32_t c = 0; c < channels; ++c) {
      int64_t bestError = -1;
      for (uint32_t p = 0; p < 7; ++p) {
        uint32_t trial[2] = {best[0], best[1]};
        trial[c] = p;
        // Channels are independent: the error of the whole block ranks channel c's choice.
        const int64_t e = EncodeBlock(samples, channels, first, n, trial, nullptr);
        // The strict comparison keeps the lowest predictor on a tie.
        if (bestError < 0 || e < bestError) {
          bestError = e;
          best[c] = p;
        }
      }
    }
    // Only the last block can hold a single frame. Decoding gives one extra silent frame, while
    // the "fact" count keeps the true length.
    if (n < 2) {
      // Too short for a block header's two samples: pad with silence.
      std::vector<int16_t> padded(samples.begin() + static_cast<long>(first * channels), samples.end());
      padded.resize(2u * channels, 0);
      EncodeBlock(padded, channels, 0, 2, best, &out);
    } else {
      EncodeBlock(samples, channels, first, n, best, &out);
    }
  }
  return out;
}

std::vector<uint8_t> MakeWavMsAdpcm(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                                    uint16_t blockAlign, const WavOptions& options) {
  const std::vector<uint8_t> extra = MsAdpcmExtra(channels, blockAlign);
  const uint32_t perBlock = MsAdpcmSamplesPerBlock(channels, blockAlign);
  // The product is taken in 64 bits so that it cannot wrap: 22050 * 256 / 500 gives 11289.
  const uint32_t average = static_cast<uint32_t>(static_cast<uint64_t>(rate) * blockAlign / perBlock);
  std::vector<WavChunk> chunks;
  chunks.push_back({"fmt ", WavFormatBytes(2, channels, rate, average, blockAlign, 4, &extra)});
  std::vector<uint8_t> f;
  Put32(f, static_cast<uint32_t>(samples.size() / channels));
  chunks.push_back({"fact", f});
  for (const WavChunk& c : options.before) chunks.push_back(c);
  chunks.push_back({"data", EncodeMsAdpcm(samples, channels, blockAlign)});
  return MakeRiff(chunks);
}

}  // namespace kit
