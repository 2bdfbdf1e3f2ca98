#include "platform/MsAdpcmDecoder.h"

namespace platform {

namespace {

const int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

constexpr int32_t kMaxDelta = 0x7FFFFFFF / 768;

inline int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

struct ChannelState {
  int32_t c1 = 0, c2 = 0, delta = 0, s1 = 0, s2 = 0;
};

inline int16_t Expand(ChannelState& st, uint32_t code) {
  const int32_t signedCode = code >= 8 ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
  int32_t sample = ((st.s1 * st.c1 + st.s2 * st.c2) >> 8) + signedCode * st.delta;
  if (sample > 32767) sample = 32767;
  if (sample < -32768) sample = -32768;
  st.s2 = st.s1;
  st.s1 = sample;
  st.delta = (kAdaptation[code] * st.delta) >> 8;
  if (st.delta < 16) st.delta = 16;
  // Damaged codes can grow the step without end; no real file comes near this.
  if (st.delta > kMaxDelta) st.delta = kMaxDelta;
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
    st[c].c1 = coef1_[predictor];
    st[c].c2 = coef2_[predictor];
    st[c].delta = Le16(block + ch + 2 * c);
    st[c].s1 = Le16(block + 3 * ch + 2 * c);
    st[c].s2 = Le16(block + 5 * ch + 2 * c);
  }
  // The older sample comes out first.
  for (uint32_t c = 0; c < ch; ++c) out[c] = static_cast<int16_t>(st[c].s2);
  for (uint32_t c = 0; c < ch; ++c) out[ch + c] = static_cast<int16_t>(st[c].s1);
  uint32_t frames = 2u + (size - 7u * ch) * 2u / ch;
  if (frames > samplesPerBlock_) frames = samplesPerBlock_;
  const uint32_t codes = (frames - 2u) * ch;
  const uint8_t* p = block + 7u * ch;
  int16_t* dst = out + 2u * ch;
  // Two codes a byte, high nibble first: in stereo one for each channel.
  ChannelState& second = ch == 2 ? st[1] : st[0];
  const uint32_t pairs = codes / 2;
  for (uint32_t i = 0; i < pairs; ++i) {
    dst[2 * i] = Expand(st[0], p[i] >> 4);
    dst[2 * i + 1] = Expand(second, p[i] & 0x0Fu);
  }
  if (codes & 1u) dst[codes - 1] = Expand(st[0], p[pairs] >> 4);
  return static_cast<int32_t>(frames);
}

}  // namespace platform
