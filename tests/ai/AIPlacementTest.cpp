// The computer player's site search at a crowded home base: when nothing
// near the requested point and no ring around its buildings is free, the
// wider adjustments still find a site beyond the block.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/ai/AIHomeBase.h"
#include "units/UnitOrder2.h"

namespace {

using namespace aihome;

std::vector<Z_Vector>* g_poses = nullptr;

TEST(AIPlacement, TheWiderAdjustmentsLeaveACrowdedBlock) {
  HomeBase base;
  ASSERT_TRUE(base.ok);
  ASSERT_TRUE(base.FillGaps(300, 40));
  std::vector<Z_Vector> poses;
  g_poses = &poses;
  BuildingPlacementServices::Installed().candidateTried = [](const Z_Vector& at, float) { g_poses->push_back(at); };
  ASSERT_TRUE(base.ai.placer.PlaceBuilding(aifix::kBarracks, -1, kHome, false));
  EXPECT_FALSE(base.ai.placer.FailedThisUpdate(aifix::kBarracks));
  // The circles spread from the requested point: no pose is tried over and over.
  uint32_t atHome = 0;
  for (const Z_Vector& p : poses) atHome += p.x == kHome.x && p.y == kHome.y ? 1 : 0;
  EXPECT_LE(atHome, 3u);
  // The builder walks to a site outside the block (27 and 22.5 from the start).
  const UnitOrder* order = nullptr;
  for (Unit* u : base.units)
    if (const UnitOrder* o = u->orderController.GetFrontOrder(); o && o->type == AIEconomy::kConstructOrder) order = o;
  ASSERT_NE(order, nullptr);
  Z_Matrix m;
  order->GetDataMatrix(m);
  const float dx = m.m[3][0] - kHome.x, dy = m.m[3][1] - kHome.y;
  EXPECT_TRUE(std::fabs(dx) > 27.0f || std::fabs(dy) > 22.5f) << dx << " " << dy;
}

}  // namespace
