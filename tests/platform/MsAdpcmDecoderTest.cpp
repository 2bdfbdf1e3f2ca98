// The block decoder's arithmetic at the edges real files never reach: full-range
// coefficients, negative steps from a header, saturation. Ordinary files are
// compared byte for byte with sox in tests/audio.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/MsAdpcmDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& b, size_t at, int32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

Bytes Extra(uint16_t samplesPerBlock, const std::vector<int16_t>& coefs) {
  Bytes e(4 + 2 * coefs.size());
  PutLe16(e, 0, samplesPerBlock);
  PutLe16(e, 2, static_cast<int32_t>(coefs.size() / 2));
  for (size_t i = 0; i < coefs.size(); ++i) PutLe16(e, 4 + 2 * i, coefs[i]);
  return e;
}

int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The format's rule written plainly, in 64 bits throughout.
std::vector<int16_t> Reference(const Bytes& block, uint32_t ch, const std::vector<int16_t>& coefs) {
  static const int64_t kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  int64_t c1[2], c2[2], delta[2], s1[2], s2[2];
  std::vector<int16_t> out;
  for (uint32_t c = 0; c < ch; ++c) {
    c1[c] = coefs[2 * block[c]];
    c2[c] = coefs[2 * block[c] + 1];
    delta[c] = Le16(&block[ch + 2 * c]);
    s1[c] = Le16(&block[3 * ch + 2 * c]);
    s2[c] = Le16(&block[5 * ch + 2 * c]);
  }
  for (uint32_t c = 0; c < ch; ++c) out.push_back(static_cast<int16_t>(s2[c]));
  for (uint32_t c = 0; c < ch; ++c) out.push_back(static_cast<int16_t>(s1[c]));
  uint32_t c = 0;
  for (size_t i = 7 * ch; i < block.size(); ++i) {
    for (uint32_t code : {uint32_t(block[i] >> 4), uint32_t(block[i] & 15)}) {
      const int64_t signedCode = code < 8 ? code : int64_t(code) - 16;
      int64_t sample = ((s1[c] * c1[c] + s2[c] * c2[c]) >> 8) + signedCode * delta[c];
      sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
      s2[c] = s1[c];
      s1[c] = sample;
      delta[c] = kAdapt[code] * delta[c] >> 8;
      delta[c] = delta[c] < 16 ? 16 : delta[c] > 0x7FFFFFFF / 768 ? 0x7FFFFFFF / 768 : delta[c];
      out.push_back(static_cast<int16_t>(sample));
      c = (c + 1) % ch;
    }
  }
  return out;
}

TEST(MsAdpcmDecoder, FullRangeCoefficientsAndStepsFollowTheRule) {
  std::mt19937 rng(7);
  for (uint32_t ch = 1; ch <= 2; ++ch) {
    const uint16_t align = static_cast<uint16_t>(7 * ch + 64);
    const uint16_t samplesPerBlock = static_cast<uint16_t>(2 + 64 * 2 / ch);
    for (int round = 0; round < 300; ++round) {
      // Coefficients and header values anywhere in 16 bits, often at the
      // extremes where the predictor's products need more than 32 bits.
      auto pick = [&] {
        const uint32_t r = rng() % 4;
        return static_cast<int16_t>(r == 0 ? -32768 : r == 1 ? 32767 : static_cast<int32_t>(rng()));
      };
      std::vector<int16_t> coefs(14);
      for (int16_t& v : coefs) v = pick();
      const Bytes extra = Extra(samplesPerBlock, coefs);
      platform::MsAdpcmDecoder d;
      ASSERT_TRUE(d.Init(static_cast<uint16_t>(ch), align, extra.data(), static_cast<uint32_t>(extra.size()), 32768));
      Bytes block(align);
      for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
      for (uint32_t c = 0; c < ch; ++c) {
        block[c] = static_cast<uint8_t>(rng() % 7);
        for (int k = 1; k < 3; ++k) PutLe16(block, (2 * k + 1) * ch + 2 * c, pick());
        // Negative, small and large steps.
        PutLe16(block, ch + 2 * c, static_cast<int16_t>(rng()));
      }
      std::vector<int16_t> out(d.DecodedBlockBytes() / 2);
      ASSERT_EQ(d.DecodeBlock(block.data(), align, out.data()), samplesPerBlock);
      ASSERT_EQ(out, Reference(block, ch, coefs)) << "channels " << ch << " round " << round;
    }
  }
}

TEST(MsAdpcmDecoder, LargestPredictionSaturatesRatherThanWrapping) {
  // Both coefficients and both samples at -32768: the products sum to 2^31.
  std::vector<int16_t> coefs(14, 0);
  coefs[0] = coefs[1] = -32768;
  const Bytes extra = Extra(4, coefs);
  platform::MsAdpcmDecoder d;
  ASSERT_TRUE(d.Init(1, 8, extra.data(), static_cast<uint32_t>(extra.size()), 32768));
  Bytes block(8, 0);
  PutLe16(block, 1, 16);
  PutLe16(block, 3, -32768);
  PutLe16(block, 5, -32768);
  int16_t out[4] = {};
  ASSERT_EQ(d.DecodeBlock(block.data(), 8, out), 4);
  EXPECT_EQ(out[2], 32767);
}

// Whole blocks decoded side by side give what the rule gives each block alone:
// over a chunk boundary, an odd code count in mono, counts that do not fill
// the last group, blocks whose coefficients force the one-at-a-time path, and
// a block with a predictor outside the coefficients stopping the run there.
TEST(MsAdpcmDecoder, WholeBlocksSideBySideFollowTheRule) {
  std::mt19937 rng(11);
  for (uint32_t ch = 1; ch <= 2; ++ch) {
    const uint16_t align = static_cast<uint16_t>(7 * ch + 200);
    const uint16_t samplesPerBlock = static_cast<uint16_t>(ch == 1 ? 401 : 202);
    std::vector<int16_t> coefs = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232, -32768, -32768};
    const Bytes extra = Extra(samplesPerBlock, coefs);
    platform::MsAdpcmDecoder d;
    ASSERT_TRUE(d.Init(static_cast<uint16_t>(ch), align, extra.data(), static_cast<uint32_t>(extra.size()), 32768));
    for (uint32_t count : {1u, 8u, 11u, 19u}) {
      for (int badAt : {-1, 9}) {
        std::vector<Bytes> blocks(count, Bytes(align));
        Bytes all;
        for (uint32_t k = 0; k < count; ++k) {
          Bytes& block = blocks[k];
          for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
          for (uint32_t c = 0; c < ch; ++c) {
            // Mostly the seven usual pairs, now and then the extreme pair.
            block[c] = static_cast<uint8_t>(rng() % 10 == 0 ? 7 : rng() % 7);
            PutLe16(block, ch + 2 * c, static_cast<int16_t>(rng()));
            for (int j = 1; j < 3; ++j) PutLe16(block, (2 * j + 1) * ch + 2 * c, static_cast<int16_t>(rng()));
          }
          if (k == 2) {  // the extreme pair at the one prediction that overflows 32 bits
            block[0] = 7;
            PutLe16(block, 3 * ch, -32768);
            PutLe16(block, 5 * ch, -32768);
          }
          if (static_cast<int>(k) == badAt) block[ch - 1] = 8;
          all.insert(all.end(), block.begin(), block.end());
        }
        const uint32_t blockSamples = samplesPerBlock * ch;
        std::vector<int16_t> out(blockSamples * count, 0x5A5A);
        const uint32_t expected = badAt >= 0 && static_cast<uint32_t>(badAt) < count ? uint32_t(badAt) : count;
        ASSERT_EQ(d.DecodeWholeBlocks(all.data(), count, out.data()), expected) << ch << " " << count;
        for (uint32_t k = 0; k < expected; ++k) {
          std::vector<int16_t> want = Reference(blocks[k], ch, coefs);
          want.resize(blockSamples);  // the mono blocks leave their last code unused
          ASSERT_EQ(std::vector<int16_t>(out.begin() + k * blockSamples, out.begin() + (k + 1) * blockSamples), want)
              << "channels " << ch << " count " << count << " block " << k;
        }
      }
    }
  }
}

}  // namespace
