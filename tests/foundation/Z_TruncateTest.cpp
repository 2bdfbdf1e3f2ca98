#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/Z_Truncate.h"

TEST(Truncate, TowardZeroWithInvalidInputsAtTheIndefiniteValue) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    int32_t out;
  } cases[] = {{3.9f, 3},
               {-3.9f, -3},
               {-0.5f, 0},
               {2147483520.0f, 2147483520},  // the largest float below 2^31
               {2147483648.0f, INT32_MIN},
               {-2147483648.0f, INT32_MIN},  // exactly representable
               {-2147483904.0f, INT32_MIN},
               {inf, INT32_MIN},
               {-inf, INT32_MIN},
               {std::numeric_limits<float>::quiet_NaN(), INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt(c.in), c.out) << c.in;
  EXPECT_EQ(TruncateToIndex(-1.0f), 0xFFFFFFFFu);
  EXPECT_EQ(TruncateToIndex(std::numeric_limits<float>::quiet_NaN()), 0x80000000u);
}

TEST(Truncate, AnyFloatConvertsAsTheRangeCheckedCastWould) {
  // What the conversion must equal: a plain cast inside the int32 range, the
  // indefinite value outside it and for NaN.
  const auto reference = [](float f) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
  };
  std::vector<uint32_t> patterns;
  // Every float within 4096 steps of each range edge, of zero and of one, both signs.
  for (float edge : {2147483648.0f, 2147483520.0f, 0.0f, 1.0f, 16777216.0f}) {
    const uint32_t bits = std::bit_cast<uint32_t>(edge);
    for (uint32_t d = 0; d < 4096; ++d)
      for (uint32_t sign : {0u, 0x80000000u}) {
        patterns.push_back((bits + d) | sign);
        if (bits >= d) patterns.push_back((bits - d) | sign);
      }
  }
  // And a spread over every exponent, NaNs and infinities included.
  uint32_t x = 0x12345678u;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    patterns.push_back(x);
  }
  for (uint32_t bits : patterns) {
    const float f = std::bit_cast<float>(bits);
    ASSERT_EQ(TruncateToInt(f), reference(f)) << std::hex << bits;
  }
}
