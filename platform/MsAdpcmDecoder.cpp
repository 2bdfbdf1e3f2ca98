#include "platform/MsAdpcmDecoder.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                      768, 614, 512, 409, 307, 230, 230, 230};

// One multiply gives both products of the step: the low half holds the
// adaptation factor times the step (it fits 32 signed bits: the step is at
// most kMaxDelta, and only a block header can make it negative, down to
// -32768) and the rest the signed code times the step.
struct StepTable {
  int64_t factor[16];
  constexpr StepTable() : factor() {
    for (int code = 0; code < 16; ++code)
      factor[code] = static_cast<int64_t>(code < 8 ? code : code - 16) * (int64_t{1} << 32) + kAdaptation[code];
  }
};
constexpr StepTable kStep;

constexpr int64_t kMaxDelta = 0x7FFFFFFF / 768;

// Blocks decoded side by side keep one 32-bit lane per channel of each block.
// A lane's code word holds the adaptation factor in its low half and the
// signed code in its high half; a code byte gives two words, the high
// nibble's in the low 32 bits.
constexpr uint32_t LaneWord(uint32_t code) {
  return kAdaptation[code] | static_cast<uint32_t>(static_cast<uint16_t>(code < 8 ? code : code + 0xFFF0u)) << 16;
}
struct LaneTable {
  uint64_t pair[256];
  constexpr LaneTable() : pair() {
    for (uint32_t b = 0; b < 256; ++b) pair[b] = LaneWord(b >> 4) | static_cast<uint64_t>(LaneWord(b & 15u)) << 32;
  }
};
constexpr LaneTable kLane;

constexpr uint32_t kLanes = 8;
constexpr uint32_t kChunkSteps = 64;

struct LaneStart {
  alignas(16) int32_t state[kLanes];  // newest sample in the low half, the older above
  alignas(16) int32_t coefs[kLanes];  // c1 in the low half, c2 above
  alignas(16) int32_t delta[kLanes];
};

// One sample is a chain of dependent steps (the prediction needs the sample
// before it), so one block alone cannot keep the processor busy; eight lanes
// of independent chains can. The pair products come from one multiply-add of
// 16-bit halves (exact unless both coefficients and both samples are -32768,
// which the caller keeps out), the clamp from the saturating pack. Stereo
// fills the lanes with four blocks, mono with eight.
template <uint32_t kChannels>
__attribute__((target("sse4.1"))) void DecodeSideBySide(const uint8_t* const* codes, int16_t* const* outs,
                                                       uint32_t steps, const LaneStart& start) {
  constexpr uint32_t kBlocks = kLanes / kChannels;
  __m128i stA = _mm_load_si128(reinterpret_cast<const __m128i*>(start.state));
  __m128i stB = _mm_load_si128(reinterpret_cast<const __m128i*>(start.state + 4));
  const __m128i cfA = _mm_load_si128(reinterpret_cast<const __m128i*>(start.coefs));
  const __m128i cfB = _mm_load_si128(reinterpret_cast<const __m128i*>(start.coefs + 4));
  __m128i dA = _mm_load_si128(reinterpret_cast<const __m128i*>(start.delta));
  __m128i dB = _mm_load_si128(reinterpret_cast<const __m128i*>(start.delta + 4));
  const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
  const __m128i floor = _mm_set1_epi32(16);
  const __m128i ceiling = _mm_set1_epi32(static_cast<int32_t>(kMaxDelta));
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint32_t words[kChunkSteps * kLanes];
  for (uint32_t first = 0; first < steps; first += kChunkSteps) {
    const uint32_t n = std::min(kChunkSteps, steps - first);
    if constexpr (kChannels == 2) {
      for (uint32_t b = 0; b < kBlocks; ++b) {
        const uint8_t* p = codes[b] + first;
        for (uint32_t i = 0; i < n; ++i) std::memcpy(&words[i * kLanes + 2 * b], &kLane.pair[p[i]], 8);
      }
    } else {
      for (uint32_t b = 0; b < kBlocks; ++b) {
        const uint8_t* p = codes[b] + first / 2;  // chunks start on even steps
        for (uint32_t i = 0; i + 1 < n; i += 2) {
          const uint64_t w = kLane.pair[p[i / 2]];
          words[i * kLanes + b] = static_cast<uint32_t>(w);
          words[(i + 1) * kLanes + b] = static_cast<uint32_t>(w >> 32);
        }
        if (n & 1u) words[(n - 1) * kLanes + b] = static_cast<uint32_t>(kLane.pair[p[(n - 1) / 2]]);
      }
    }
    for (uint32_t i = 0; i < n; ++i) {
      const __m128i wA = _mm_load_si128(reinterpret_cast<const __m128i*>(words + i * kLanes));
      const __m128i wB = _mm_load_si128(reinterpret_cast<const __m128i*>(words + i * kLanes + 4));
      const __m128i predA =
          _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(stA, cfA), 8), _mm_mullo_epi32(_mm_srai_epi32(wA, 16), dA));
      const __m128i predB =
          _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(stB, cfB), 8), _mm_mullo_epi32(_mm_srai_epi32(wB, 16), dB));
      dA = _mm_mullo_epi32(_mm_and_si128(wA, lowHalf), dA);
      dB = _mm_mullo_epi32(_mm_and_si128(wB, lowHalf), dB);
      dA = _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(dA, 8), floor), ceiling);
      dB = _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(dB, 8), floor), ceiling);
      const __m128i samples = _mm_packs_epi32(predA, predB);
      stA = _mm_or_si128(_mm_slli_epi32(stA, 16), _mm_unpacklo_epi16(samples, zero));
      stB = _mm_or_si128(_mm_slli_epi32(stB, 16), _mm_unpackhi_epi16(samples, zero));
      const uint32_t s = first + i;
      if constexpr (kChannels == 2) {
        const int32_t f0 = _mm_cvtsi128_si32(samples), f1 = _mm_extract_epi32(samples, 1);
        const int32_t f2 = _mm_extract_epi32(samples, 2), f3 = _mm_extract_epi32(samples, 3);
        std::memcpy(outs[0] + 2 * s, &f0, 4);
        std::memcpy(outs[1] + 2 * s, &f1, 4);
        std::memcpy(outs[2] + 2 * s, &f2, 4);
        std::memcpy(outs[3] + 2 * s, &f3, 4);
      } else {
        outs[0][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 0));
        outs[1][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 1));
        outs[2][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 2));
        outs[3][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 3));
        outs[4][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 4));
        outs[5][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 5));
        outs[6][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 6));
        outs[7][s] = static_cast<int16_t>(_mm_extract_epi16(samples, 7));
      }
    }
  }
}

bool SideBySideAvailable() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}

inline int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// One channel's decoder state, kept in locals by the loops below so the
// compiler holds it in registers across a block. Each sample multiplies the
// newest sample once by both coefficients packed in one word: the low half is
// newest * c1 (it fits 32 bits), the high half newest * c2, kept as the older
// sample's share of the next prediction.
struct ChannelState {
  int64_t coefs = 0;  // c2 * 2^32 + c1
  int64_t s1 = 0;     // newest sample
  int64_t older = 0;  // older sample * c2
  int64_t delta = 0;
};

inline ChannelState StartChannel(int32_t c1, int32_t c2, int32_t delta, int32_t s1, int32_t s2) {
  ChannelState st;
  st.coefs = int64_t{c2} * (int64_t{1} << 32) + c1;
  st.s1 = s1;
  st.older = int64_t{s2} * c2;
  st.delta = delta;
  return st;
}

// The prediction is (s1 * c1 + s2 * c2) >> 8 plus code * step; the code's share
// joins before the shift (exact, a whole multiple of 256) so the chain from one
// sample to the next is one multiply, two adds and the shift. Clamping is a
// rarely taken branch the next sample does not wait on.
inline int16_t Expand(ChannelState& st, uint32_t code) {
  const int64_t step = st.delta * kStep.factor[code];
  const int64_t product = st.s1 * st.coefs;
  const int64_t newest = static_cast<int32_t>(product);
  const int64_t adapted = static_cast<int32_t>(step);
  int64_t sample = (newest + (st.older + ((step - adapted) >> 24))) >> 8;
  if (static_cast<uint64_t>(sample + 32768) > 65535u) [[unlikely]]
    sample = sample > 32767 ? 32767 : -32768;
  st.older = (product - newest) >> 32;
  st.s1 = sample;
  int64_t delta = adapted >> 8;
  if (delta < 16) delta = 16;
  // Damaged codes can grow the step without end; no real file comes near this.
  if (delta > kMaxDelta) delta = kMaxDelta;
  st.delta = delta;
  return static_cast<int16_t>(sample);
}

}  // namespace

bool MsAdpcmDecoder::Init(uint16_t channels, uint16_t blockAlign, const uint8_t* extra, uint32_t extraSize,
                          uint32_t maxDecodedBlockBytes) {
  *this = MsAdpcmDecoder();
  if (channels == 0 || channels > kMaxChannels || extra == nullptr || extraSize < 4) return false;
  const uint32_t samplesPerBlock = static_cast<uint16_t>(Le16(extra));
  const uint32_t coefCount = static_cast<uint16_t>(Le16(extra + 2));
  if (coefCount < 7 || coefCount > kMaxCoefficients) return false;
  if (4u + 4u * coefCount > extraSize) return false;
  const uint32_t header = 7u * channels;
  if (blockAlign < header) return false;
  // Two samples per channel sit in the header, then two codes per byte.
  const uint32_t fits = 2u + (blockAlign - header) * 2u / channels;
  if (samplesPerBlock < 2 || samplesPerBlock > fits) return false;
  if (static_cast<uint64_t>(samplesPerBlock) * channels * 2u > maxDecodedBlockBytes) return false;
  for (uint32_t i = 0; i < coefCount; ++i) {
    coef1_[i] = Le16(extra + 4 + 4 * i);
    coef2_[i] = Le16(extra + 6 + 4 * i);
  }
  channels_ = channels;
  blockAlign_ = blockAlign;
  samplesPerBlock_ = static_cast<uint16_t>(samplesPerBlock);
  coefCount_ = static_cast<uint16_t>(coefCount);
  return true;
}

int32_t MsAdpcmDecoder::DecodeBlock(const uint8_t* block, uint32_t size, int16_t* out) const {
  const uint32_t ch = channels_;
  if (ch == 0 || size < 7u * ch) return 0;
  if (size > blockAlign_) size = blockAlign_;
  ChannelState st[kMaxChannels];
  for (uint32_t c = 0; c < ch; ++c) {
    const uint8_t predictor = block[c];
    if (predictor >= coefCount_) return -1;
    st[c] = StartChannel(coef1_[predictor], coef2_[predictor], Le16(block + ch + 2 * c),
                         Le16(block + 3 * ch + 2 * c), Le16(block + 5 * ch + 2 * c));
  }
  // The older sample comes out first.
  for (uint32_t c = 0; c < ch; ++c) out[c] = Le16(block + 5 * ch + 2 * c);
  for (uint32_t c = 0; c < ch; ++c) out[ch + c] = Le16(block + 3 * ch + 2 * c);
  uint32_t frames = 2u + (size - 7u * ch) * 2u / ch;
  if (frames > samplesPerBlock_) frames = samplesPerBlock_;
  const uint32_t codes = (frames - 2u) * ch;
  const uint8_t* p = block + 7u * ch;
  int16_t* dst = out + 2u * ch;
  // Two codes a byte, high nibble first: in stereo one for each channel.
  const uint32_t pairs = codes / 2;
  ChannelState a = st[0];
  if (ch == 2) {
    ChannelState b = st[1];
    for (uint32_t i = 0; i < pairs; ++i) {
      dst[2 * i] = Expand(a, p[i] >> 4);
      dst[2 * i + 1] = Expand(b, p[i] & 0x0Fu);
    }
  } else {
    for (uint32_t i = 0; i < pairs; ++i) {
      dst[2 * i] = Expand(a, p[i] >> 4);
      dst[2 * i + 1] = Expand(a, p[i] & 0x0Fu);
    }
  }
  if (codes & 1u) dst[codes - 1] = Expand(a, p[pairs] >> 4);
  return static_cast<int32_t>(frames);
}

uint32_t MsAdpcmDecoder::DecodeWholeBlocks(const uint8_t* blocks, uint32_t count, int16_t* out) const {
  const uint32_t ch = channels_;
  if (ch == 0) return 0;
  const uint32_t blockSamples = uint32_t{samplesPerBlock_} * ch;
  const uint32_t group = kLanes / ch;
  uint32_t done = 0;
  while (done < count) {
    bool sideBySide = count - done >= group && SideBySideAvailable();
    LaneStart start;
    const uint8_t* codes[kLanes];
    int16_t* outs[kLanes];
    for (uint32_t b = 0; b < group && sideBySide; ++b) {
      const uint8_t* block = blocks + size_t{done + b} * blockAlign_;
      int16_t* o = out + size_t{done + b} * blockSamples;
      for (uint32_t c = 0; c < ch; ++c) {
        const uint8_t predictor = block[c];
        // Both coefficients at -32768 are the one pair whose products can
        // overflow the paired multiply: such blocks go one at a time.
        if (predictor >= coefCount_ || (coef1_[predictor] == -32768 && coef2_[predictor] == -32768)) {
          sideBySide = false;
          break;
        }
        const int16_t s1 = Le16(block + 3 * ch + 2 * c), s2 = Le16(block + 5 * ch + 2 * c);
        const uint32_t lane = b * ch + c;
        start.state[lane] = static_cast<int32_t>(static_cast<uint16_t>(s1) | uint32_t{static_cast<uint16_t>(s2)} << 16);
        start.coefs[lane] = static_cast<int32_t>(static_cast<uint16_t>(coef1_[predictor]) |
                                                 uint32_t{static_cast<uint16_t>(coef2_[predictor])} << 16);
        start.delta[lane] = Le16(block + ch + 2 * c);
        o[c] = s2;
        o[ch + c] = s1;
      }
      codes[b] = block + 7 * ch;
      outs[b] = o + 2 * ch;
    }
    if (!sideBySide) {
      if (DecodeBlock(blocks + size_t{done} * blockAlign_, blockAlign_, out + size_t{done} * blockSamples) < 0)
        return done;
      ++done;
      continue;
    }
    if (ch == 2)
      DecodeSideBySide<2>(codes, outs, samplesPerBlock_ - 2u, start);
    else
      DecodeSideBySide<1>(codes, outs, samplesPerBlock_ - 2u, start);
    done += group;
  }
  return done;
}

}  // namespace platform
