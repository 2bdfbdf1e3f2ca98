/*
 * Checks a pool of directed links between region ids, the bit matrix of direct links built from
 * them and the closure that answers whether one id reaches another. All of it is static state, so
 * the fixture builds it before each test and shuts it down afterwards. Links go in through
 * AddLink, UpdateClosure then works out the chains for one pair of leading arguments, and
 * RemoveLinks drops records by kind and id together.
 */
#include "pathing/DynamicConnectivity.h"

#include <gtest/gtest.h>

#include "pathing/ConnectionRecord.h"

namespace {

constexpr int32_t kSurface = ConnectionRecord::kSurface;
constexpr int32_t kRoadblock = ConnectionRecord::kRoadblock;

class Connectivity : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init comes before SizeMatrices. Size 4 makes 0 to 3 the valid ids, which the out-of-range
    // cases below rely on.
    DynamicConnectivity::Init();
    DynamicConnectivity::SizeMatrices(4);
  }
  void TearDown() override { DynamicConnectivity::Shutdown(); }
};

TEST_F(Connectivity, TheSameLinkTwiceKeepsOneRecord) {
  ASSERT_NE(DynamicConnectivity::AddLink(0, 1, 2, kSurface, 7, 0), nullptr);
  // A duplicate returns null just as a refused link does, so the used count is what shows that the
  // first record stayed.
  EXPECT_EQ(DynamicConnectivity::AddLink(0, 1, 2, kSurface, 7, 0), nullptr);
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 1u);
  // Any value that differs makes another record.
  EXPECT_NE(DynamicConnectivity::AddLink(0, 1, 2, kSurface, 7, 1), nullptr);
  EXPECT_NE(DynamicConnectivity::AddLink(0, 1, 2, kSurface, 8, 0), nullptr);
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 3u);
  EXPECT_TRUE(DynamicConnectivity::HasDirectLink(0, 0, 1, 2));
  EXPECT_FALSE(DynamicConnectivity::HasDirectLink(0, 0, 2, 1));
}

TEST_F(Connectivity, RemovingOneSurfaceKeepsABitAnotherSupplies) {
  DynamicConnectivity::AddLink(0, 0, 1, kSurface, 7, 0);
  DynamicConnectivity::AddLink(0, 0, 1, kRoadblock, 3, 0);
  DynamicConnectivity::AddLink(0, 2, 3, kSurface, 7, 0);
  DynamicConnectivity::UpdateClosure(0, 0);
  // Two of the three records match both kind and id. The roadblock record also links 0 to 1, so
  // that bit must survive while 2 to 3 loses its only supplier.
  DynamicConnectivity::RemoveLinks(kSurface, 7);
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 1u);
  EXPECT_TRUE(DynamicConnectivity::HasDirectLink(0, 0, 0, 1));
  EXPECT_FALSE(DynamicConnectivity::HasDirectLink(0, 0, 2, 3));
  EXPECT_TRUE(DynamicConnectivity::AreConnected(0, 0, 0, 1));
  EXPECT_FALSE(DynamicConnectivity::AreConnected(0, 0, 2, 3));
}

TEST_F(Connectivity, TheClosureFollowsChainsAndEveryRowHoldsItsOwnId) {
  // No UpdateClosure has run yet: the diagonal must already be set once the matrices are sized.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(DynamicConnectivity::ClosureHas(0, 0, i, i)) << i;
  DynamicConnectivity::AddLink(0, 0, 1, kSurface, 1, 0);
  DynamicConnectivity::AddLink(0, 1, 2, kSurface, 2, 0);
  DynamicConnectivity::AddLink(0, 2, 1, kSurface, 2, 0);
  DynamicConnectivity::UpdateClosure(0, 0);
  EXPECT_FALSE(DynamicConnectivity::HasDirectLink(0, 0, 0, 2));
  EXPECT_TRUE(DynamicConnectivity::AreConnected(0, 0, 0, 2));
  EXPECT_FALSE(DynamicConnectivity::AreConnected(0, 0, 2, 0));
  EXPECT_FALSE(DynamicConnectivity::AreConnected(0, 0, 0, 3));
  // The other layer and the other index have links of their own only.
  EXPECT_FALSE(DynamicConnectivity::AreConnected(0, 1, 0, 2));
  EXPECT_FALSE(DynamicConnectivity::AreConnected(1, 0, 0, 2));
  // Takes out 1 to 2 and 2 to 1, leaving 0 to 1. The closure must be right again without another
  // UpdateClosure call.
  DynamicConnectivity::RemoveLinks(kSurface, 2);
  EXPECT_FALSE(DynamicConnectivity::AreConnected(0, 0, 0, 2));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(DynamicConnectivity::ClosureHas(0, 0, i, i)) << i;
}

TEST_F(Connectivity, IdsOutsideTheMatricesReachOnlyThemselves) {
  // Each call has one bad argument; 4 is the first id past the end.
  EXPECT_EQ(DynamicConnectivity::AddLink(0, 1, 4, kSurface, 1, 0), nullptr);
  EXPECT_EQ(DynamicConnectivity::AddLink(0, -1, 2, kSurface, 1, 0), nullptr);
  EXPECT_EQ(DynamicConnectivity::AddLink(2, 0, 1, kSurface, 1, 0), nullptr);
  EXPECT_EQ(DynamicConnectivity::AddLink(0, 0, 1, kSurface, 1, 2), nullptr);
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 0u);
  // Id 9 has no matrix row, so only equality can make this true.
  EXPECT_TRUE(DynamicConnectivity::AreConnected(1, 0, 9, 9));
  EXPECT_FALSE(DynamicConnectivity::AreConnected(1, 0, 9, 0));
  EXPECT_FALSE(DynamicConnectivity::AreConnected(1, 0, 0, 9));
}

TEST_F(Connectivity, AFullPoolLeavesTheLinkOut) {
  DynamicConnectivity::SizeMatrices(16);
  // Each i gives its own pair, such as 17 giving 1 to 1, so no add is refused as a duplicate. The
  // pair 15, 15 would need i = 255 and must stay unused here.
  for (uint32_t i = 0; i < DynamicConnectivity::kRecordCount; ++i)
    ASSERT_NE(DynamicConnectivity::AddLink(0, int32_t(i % 16), int32_t(i / 16), kSurface, 1, 0), nullptr) << i;
  EXPECT_EQ(DynamicConnectivity::AddLink(0, 15, 15, kSurface, 1, 0), nullptr);
  EXPECT_FALSE(DynamicConnectivity::HasDirectLink(0, 0, 15, 15));
  // Freed records serve again; a level reset frees them all.
  DynamicConnectivity::RemoveLinks(kSurface, 1);
  EXPECT_NE(DynamicConnectivity::AddLink(0, 15, 15, kSurface, 1, 0), nullptr);
  EXPECT_TRUE(DynamicConnectivity::LevelReset());
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 0u);
  EXPECT_FALSE(DynamicConnectivity::HasDirectLink(0, 0, 15, 15));
}

}  // namespace
