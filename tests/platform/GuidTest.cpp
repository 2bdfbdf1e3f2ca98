#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/Guid.h"

TEST(Guid, VersionFourLayoutAndFreshBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    uint8_t g[16];
    ASSERT_TRUE(platform::CreateGuid(g));
    EXPECT_EQ(g[7] >> 4, 4);        // version nibble, the top of Data3 (stored little-endian)
    EXPECT_EQ(g[8] & 0xC0, 0x80);   // variant bits of Data4[0]
    seen.insert(std::string(reinterpret_cast<const char*>(g), 16));
  }
  EXPECT_EQ(seen.size(), 64u);
}
