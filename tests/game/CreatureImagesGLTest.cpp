// The demo map's creatures as the game draws them, in a process of its own,
// headless on the GL device: every creature area holds its head count of
// nature's creatures near its centre at their own height (stags on the
// ground, hawks at flight height, fish under the river's surface above its
// bed), and each creature's model shows at its place (the pixels around it
// change when it alone is left out of the frame, more than the water and
// grass change between two frames without it).
//
// CreatureImages.* runs CreatureImagesRun.* in a child test program. The child
// keeps its screenshots in VORNS_CREATURE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/World.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tests/game/ChildGameRun.h"
#include "units/CreatureAreaSet.h"
#include "units/CreatureServices.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kCreatureRunFlag = "VORNS_CREATURE_IMAGES_RUN";
// The demo's kinds: the stags' innate gear 0, the hawks' 1, the fish's 2.
constexpr int32_t kStagKind = 0, kHawkKind = 1, kFishKind = 2;
// The battle's seed: the creatures roam by the synchronised generator, so a
// seed of the clock's would put them somewhere else in every run.
constexpr const char* kBattleSeed = "20261216";

TEST(CreatureImages, TheDemoCreaturesShowInTheirAreas) {
  childgame::RunInChildProgram(kCreatureRunFlag, "CreatureImagesRun.*", 400000);
}

class CreatureImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kCreatureRunFlag, "VORNS_CREATURE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (CreatureImages.*)";
    setenv("VORNS_BATTLE_SEED", kBattleSeed, 1);
  }
  void TearDown() override {
    GameClock::Instance().renderTime.frozen = 0;
    ChildGameTest::TearDown();
  }
};

TEST_F(CreatureImagesRun, EachAreasCreaturesShowAtTheirHeight) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  // Nature's creatures show to every player: no fog over the map.
  FogOfWar::Instance().DisableFogOfWar(false);
  // Game time by ticks alone: where the creatures stand then depends on the
  // seed, not on how many frames a loaded machine drew meanwhile.
  ASSERT_TRUE(TickFor(500));
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  ASSERT_NE(terrain, nullptr);

  const auto& areas = CreatureAreaSet::Areas();
  ASSERT_EQ(areas.Count(), 3u) << "stags, hawks and fish";
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(25.0f);
  int kinds[3] = {0, 0, 0};
  for (auto* node = areas.Head(); node; node = node->next) {
    const CreatureAreaSet::Area& area = node->value;
    ASSERT_GE(area.kind, 0);
    ASSERT_LT(area.kind, 3);
    const std::string kindName = area.kind == kStagKind ? "stag" : area.kind == kHawkKind ? "hawk" : "fish";
    int count = 0;
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(CreatureAreaSet::kCreatureOwner, cursor); u;
         u = UnitManager::GetNextPlayerUnit(CreatureAreaSet::kCreatureOwner, cursor)) {
      if (u->creatureArea != area.index || u->IsDeadOrDying()) continue;
      ++count;
      const std::string name = kindName + "-" + std::to_string(count);
      const Z_Vector p = u->position;
      const float ground = terrain->GetHeight(p.x, p.y);
      if (area.kind == kHawkKind) {
        // Flyers leave their circle as they roam; they keep their height.
        EXPECT_GE(p.z, 6.0f - 1e-3f) << name << " flies at least at its flight height";
      } else {
        const float dx = p.x - area.centre.x, dy = p.y - area.centre.y;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), area.radius + 1.0f) << name << " stays in its area";
      }
      if (area.kind == kStagKind) {
        EXPECT_NEAR(p.z, ground, 0.05f) << name << " stands on the ground";
      }
      if (area.kind == kFishKind) {
        ASSERT_TRUE(CreatureServices::IsWaterAt(p.x, p.y))
            << name << " swims in water, not at (" << p.x << ", " << p.y << ", " << p.z << ")";
        EXPECT_LT(p.z, CreatureServices::WaterHeightAt(p.x, p.y)) << name << " under the surface";
        EXPECT_GT(p.z, ground) << name << " above the river bed";
      }

      // The creature's model in the frame, against the frame without it. No
      // tick falls due while the three shots are drawn, so the creature
      // stands where the camera looks and where its pixels are counted in
      // each of them (a slow frame would let it walk off between them).
      GameClock::Instance().renderTime.frozen = 1;
      camera.SetTarget(u->renderPosition.x, u->renderPosition.y);
      ASSERT_TRUE(TakeShot(name + "-camera-settles").Valid()) << name;
      const Shot with = TakeShot(name);
      u->hiddenFromDrawing = 1;
      u->drawAlpha = 0.0f;
      const Shot without = TakeShot(name + "-left-out");
      const Shot again = TakeShot(name + "-left-out-again");
      u->hiddenFromDrawing = 0;
      GameClock::Instance().renderTime.frozen = 0;
      ASSERT_TRUE(with.Valid() && without.Valid() && again.Valid()) << name;
      int x = 0, y = 0;
      Z_Rasterizer::WorldToScreen(
          Z_Vector{u->renderPosition.x, u->renderPosition.y, u->renderPosition.z + 0.5f, 1.0f}, x, y);
      ASSERT_TRUE(with.OnScreen(x, y)) << name << " at " << x << "," << y;
      const int changed = DifferingAround(with, without, x, y, 30, 16);
      const int noise = DifferingAround(without, again, x, y, 30, 16);
      EXPECT_GT(changed, noise + 15) << name << (u->wasDrawn ? "" : " (not drawn)") << " at " << x << "," << y
                                     << ": " << changed << " pixels change with it, " << noise << " without";
      std::printf("%s at (%.1f, %.1f, %.2f): %d pixels with it, %d without\n", name.c_str(), p.x, p.y, p.z,
                  changed, noise);
      // One creature of each area is enough for the picture.
      break;
    }
    EXPECT_GE(count, 1) << kindName;
    ++kinds[area.kind];
  }
  // Each area holds its head count.
  for (auto* node = areas.Head(); node; node = node->next)
    EXPECT_EQ(node->value.liveCount, node->value.targetCount) << node->value.index;
  EXPECT_EQ(kinds[kStagKind] + kinds[kHawkKind] + kinds[kFishKind], 3);
  EXPECT_EQ(kinds[kFishKind], 1) << "the river's shoal";
}

}  // namespace
