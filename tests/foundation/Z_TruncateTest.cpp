#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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
