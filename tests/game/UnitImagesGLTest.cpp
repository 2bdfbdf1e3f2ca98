// The demo battle's units as the game draws them, in a process of its own,
// headless on the GL device: every unit of the two players stands where it
// was placed and shows its model in its owner's team colour (the pixels that
// that lean to the colour with the unit and not in a frame that leaves the
// unit alone out); the move-queue marker models are loaded with the
// battle; a box over the local player's units gives their overhead bars with
// rising highlight levels.
//
// UnitImages.* runs UnitImagesRun.* in a child test program. The child keeps
// its screenshots in VORNS_UNIT_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameUnitView.h"
#include "game/GroundDecal.h"
#include "hud/InGameInterface.h"
#include "render/Z_Animation.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitModelDemo.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "database/DatabaseRecords.h"
#include "units/UnitViewServices.h"

namespace {

using childgame::Leans;
using childgame::Shot;

constexpr const char* kUnitRunFlag = "VORNS_UNIT_IMAGES_RUN";

TEST(UnitImages, TheDemoUnitsShowInTheirTeamColoursWhereTheyStand) {
  childgame::RunInChildProgram(kUnitRunFlag, "UnitImagesRun.*", 400000);
}

class UnitImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kUnitRunFlag, "VORNS_UNIT_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (UnitImages.*)";
  }
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
  bool Frames(int n) {
    int left = n;
    return RunUntil([&left] { return --left < 0; });
  }
};

TEST_F(UnitImagesRun, EachUnitShowsItsTeamColourAtItsPlace) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  EXPECT_NE(UnitManager::MoveQueueModel(1), nullptr) << "side 1's marker model";
  EXPECT_NE(UnitManager::MoveQueueModel(2), nullptr) << "side 2's marker model";
  // Each side's flag takes its owner's colour and plays set 0 as one of its
  // random variants.
  for (int32_t side = 1; side <= 2; ++side) {
    const Z_ModelInstance* flag = UnitManager::MoveQueueModel(side);
    const Z_ModelData* d = flag ? flag->GetModelData() : nullptr;
    ASSERT_NE(d, nullptr) << side;
    const Z_AnimationSet* set = d->GetAnimationSet(0);
    ASSERT_NE(set, nullptr) << side;
    EXPECT_TRUE(set->flags & 2u) << side;
    EXPECT_GE(set->variants.size(), 2u) << side;
    EXPECT_EQ(flag->GetAnimationSet(), 0) << side;
    ASSERT_EQ(d->materialSets.size(), 1u) << side;
    ASSERT_FALSE(d->materialSets[0].refs.empty()) << side;
    EXPECT_EQ(d->materialSets[0].refs[0].entry, kit::kDemoTeamColourMaterial) << side;
  }
  // The enemy's units too: no fog over the map.
  FogOfWar::Instance().DisableFogOfWar(false);
  ASSERT_TRUE(RunFor(300));

  GameCamera& camera = GameCamera::Instance();
  SetSteepView(25.0f);
  int checked = 0, rings = 0, hidden = 0;
  for (int32_t player = 0; player < 2; ++player) {
    const Player* owner = PlayerManager::GetPlayer(player);
    ASSERT_NE(owner, nullptr);
    UnitManager::Cursor cursor = nullptr;
    int n = 0;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u && n < 4;
         u = UnitManager::GetNextPlayerUnit(player, cursor)) {
      // Units inside buildings are not drawn.
      if (!u->IsOrdinaryUnit() || u->IsDeadOrDying() || UnitManager::IsInLimbo(u)) continue;
      ++n;
      const std::string name = "unit-" + std::to_string(player) + "-" + std::to_string(n);
      // The demo's soldiers stand on their ground ring, shown under them.
      if (u->unitType && u->unitType->groundDecalType >= 0) {
        const GroundDecal* ring = GameUnitView::GroundDecalOf(*u);
        ASSERT_NE(ring, nullptr) << name;
        EXPECT_TRUE(ring->enabled) << name;
        EXPECT_NEAR(ring->position.x, u->renderPosition.x, 0.5f) << name;
        EXPECT_NEAR(ring->position.y, u->renderPosition.y, 0.5f) << name;
        ++rings;
      }
      camera.SetTarget(u->renderPosition.x, u->renderPosition.y);
      ASSERT_TRUE(RunFor(200));
      const Shot with = TakeShot(name);
      // The same frame without this unit: only its model's pixels change.
      u->hiddenFromDrawing = 1;
      u->drawAlpha = 0.0f;
      const Shot without = TakeShot(name + "-left-out");
      u->hiddenFromDrawing = 0;
      ASSERT_TRUE(with.Valid() && without.Valid());
      const float h = u->GetScaledExtent().z > 1.0f ? u->GetScaledExtent().z : 1.0f;
      int x = 0, y = 0;
      Z_Rasterizer::WorldToScreen(
          Z_Vector{u->renderPosition.x, u->renderPosition.y, u->renderPosition.z + 0.5f * h, 1.0f}, x, y);
      ASSERT_TRUE(with.OnScreen(x, y)) << name << " at " << x << "," << y;
      // A unit behind a building from the camera shows only when its type is
      // seen through walls (the demo's knight): the others are left out here.
      Z_Vector eye, target;
      camera.GetEyeAndTarget(eye, target);
      const Z_Vector toUnit{u->renderPosition.x - eye.x, u->renderPosition.y - eye.y, u->renderPosition.z - eye.z, 0};
      const Z_Vector toEye{-toUnit.x, -toUnit.y, -toUnit.z, 0};
      if (!(u->unitType && u->unitType->xRayFlag) && BuildingManager::FirstHitByRay(eye, toUnit, false) &&
          BuildingManager::FirstHitByRay(u->renderPosition, toEye, false)) {
        // Hidden behind the building: a type seen through walls would be
        // drawn through it in the occluded pass.
        EXPECT_TRUE(UnitViewServices::Get().hiddenBehindBuilding(*u)) << name;
        auto& type = const_cast<UnitTypeRecord&>(*u->unitType);
        type.xRayFlag = 1;
        ASSERT_TRUE(Frames(2));
        EXPECT_TRUE(u->occluded) << name << " joins the occluded units";
        type.xRayFlag = 0;
        ++hidden;
        continue;
      }
      // Pixels leaning to the team colour with the unit and not without it
      // (water, grass and the other units move between the two frames too).
      int coloured = 0;
      for (int dy = -30; dy <= 30; ++dy)
        for (int dx = -30; dx <= 30; ++dx)
          coloured += with.OnScreen(x + dx, y + dy) && Leans(with.Pixel(x + dx, y + dy), owner->colour) &&
                      !Leans(without.Pixel(x + dx, y + dy), owner->colour);
      EXPECT_GT(coloured, 15) << name << (u->wasDrawn ? "" : " (not drawn)") << ": the model in its team colour at the unit's place " << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GE(checked, 4) << "units of both players";
  EXPECT_GE(rings, 2) << "a knight and a raider";
  std::printf("units checked %d, behind buildings %d\n", checked, hidden);

  // A box over the whole screen selects the local player's units; their bars
  // come with highlight levels that rise frame by frame.
  InGameInterface::inputEnabled = 1;
  UnitManager::BoxSelect(UnitScreenRect{-1e9f, -1e9f, 1e9f, 1e9f}, true);
  std::vector<float> levels;
  for (int frame = 0; frame < 40 && (levels.empty() || levels.back() < 0.75f); ++frame) {
    ASSERT_TRUE(Frames(1));
    if (!InGameInterface::FrameBars().empty()) levels.push_back(InGameInterface::FrameBars()[0].highlight);
  }
  ASSERT_GE(levels.size(), 2u);
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_GE(levels[i], levels[i - 1]);
  EXPECT_FLOAT_EQ(levels.back(), 0.75f);
}

}  // namespace
