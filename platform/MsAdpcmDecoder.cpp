#include "platform/MsAdpcmDecoder.h"

namespace platform {

namespace {

// One multiply gives both products of the step: the low half holds the
// adaptation factor times the step (it fits 32 signed bits: the step is at
// most kMaxDelta, and only a block header can make it negative, down to
// -32768) and the rest the signed code times the step.
struct StepTable {
  int64_t factor[16];
  constexpr StepTable() : factor() {
    constexpr int64_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                         768, 614, 512, 409, 307, 230, 230, 230};
    for (int code = 0; code < 16; ++code)
      factor[code] = static_cast<int64_t>(code < 8 ? code : code - 16) * (int64_t{1} << 32) + kAdaptation[code];
  }
};
constexpr StepTable kStep;

constexpr int64_t kMaxDelta = 0x7FFFFFFF / 768;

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

}  // namespace platform
