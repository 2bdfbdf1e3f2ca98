#pragma once
#include <cstdint>

namespace platform {

// Microsoft ADPCM (format tag 2): blocks of 4-bit codes decoded to 16-bit PCM
// at the file's own rate and channels. Each block starts with, per channel, a
// predictor index, a step, and the two newest samples; the codes that follow
// interleave the channels nibble by nibble, high nibble first.
class MsAdpcmDecoder {
 public:
  static constexpr uint32_t kMaxCoefficients = 256;
  static constexpr uint32_t kMaxChannels = 2;

  // Takes the format's block align and channels and its extra bytes (after
  // cbSize): samples per block u16, coefficient count u16, then i16 pairs.
  // Refuses fewer than 7 coefficients, more than the extra holds, samples per
  // block that do not fit the block align, and a decoded block larger than
  // maxDecodedBlockBytes.
  bool Init(uint16_t channels, uint16_t blockAlign, const uint8_t* extra, uint32_t extraSize,
            uint32_t maxDecodedBlockBytes);

  // Bytes of PCM one whole block decodes to.
  uint32_t DecodedBlockBytes() const { return samplesPerBlock_ * channels_ * 2u; }
  uint16_t SamplesPerBlock() const { return samplesPerBlock_; }
  uint16_t BlockAlign() const { return blockAlign_; }

  // Decodes one block of size bytes (a short last block gives the samples it
  // holds) into out, which has room for DecodedBlockBytes(). Answers the
  // frames written; -1 for a predictor index outside the coefficients.
  int32_t DecodeBlock(const uint8_t* block, uint32_t size, int16_t* out) const;

  // Decodes count whole blocks (blockAlign bytes each, back to back) into out,
  // DecodedBlockBytes() per block. Answers the blocks decoded: fewer than
  // count when a block's predictor index lies outside the coefficients (that
  // block and the ones after it are not written).
  uint32_t DecodeWholeBlocks(const uint8_t* blocks, uint32_t count, int16_t* out) const;

 private:
  uint16_t channels_ = 0;
  uint16_t blockAlign_ = 0;
  uint16_t samplesPerBlock_ = 0;
  uint16_t coefCount_ = 0;
  int16_t coef1_[kMaxCoefficients] = {};
  int16_t coef2_[kMaxCoefficients] = {};
};

}  // namespace platform
