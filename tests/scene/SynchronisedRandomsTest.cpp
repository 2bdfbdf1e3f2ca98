// The synchronised generator set: one seed for all fourteen, each its own stream.
#include <gtest/gtest.h>

#include "scene/SynchronisedRandoms.h"

namespace {

TEST(SynchronisedRandoms, SeedRestartsEveryGeneratorAndDrawsStayApart) {
  Z_Random reference;
  reference.Seed(4242);
  const uint32_t expected = reference.Next();

  SynchronisedRandoms::Seed(4242);
  // Draws from the general generator do not move a purpose generator, and back.
  for (int i = 0; i < 10; ++i) SynchronisedRandoms::General().Next();
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) {
    ASSERT_NE(SynchronisedRandoms::PurposeAt(n), nullptr);
    EXPECT_EQ(SynchronisedRandoms::PurposeAt(n)->Next(), expected) << n;
  }
  EXPECT_EQ(SynchronisedRandoms::PurposeAt(13), nullptr);
  EXPECT_EQ(SynchronisedRandoms::PurposeAt(-1), nullptr);
  EXPECT_EQ(&SynchronisedRandoms::Purpose<5>(), SynchronisedRandoms::PurposeAt(5));

  SynchronisedRandoms::Seed(4242);
  EXPECT_EQ(SynchronisedRandoms::General().Next(), expected);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), 1u);
}

}  // namespace
