// The demo battle's units as the game draws them, in a process of its own,
// headless on the GL device: every unit of the two players stands where it
// was placed and shows its model in its owner's team colour (the pixels that
// change when the unit alone is left out of the frame lean to the colour's
// strongest channel); the move-queue marker models are loaded with the
// battle; a box over the local player's units gives their overhead bars with
// rising highlight levels.
//
// UnitImages.* runs UnitImagesRun.* in a child test program. The child keeps
// its screenshots in VORNS_UNIT_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameUnitView.h"
#include "hud/InGameInterface.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"

namespace {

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

// The strongest channel of a colour (0 red, 1 green, 2 blue).
int Strongest(float r, float g, float b) { return r >= g && r >= b ? 0 : (g >= b ? 1 : 2); }

TEST_F(UnitImagesRun, EachUnitShowsItsTeamColourAtItsPlace) {
  ASSERT_TRUE(StartDemoBattle());
  EXPECT_NE(UnitManager::MoveQueueModel(1), nullptr) << "side 1's marker model";
  EXPECT_NE(UnitManager::MoveQueueModel(2), nullptr) << "side 2's marker model";
  // The enemy's units too: no fog over the map.
  FogOfWar::Instance().DisableFogOfWar(false);
  ASSERT_TRUE(RunFor(300));

  GameCamera& camera = GameCamera::Instance();
  camera.distance = 25.0f;
  int checked = 0;
  for (int32_t player = 0; player < 2; ++player) {
    const Player* owner = PlayerManager::GetPlayer(player);
    ASSERT_NE(owner, nullptr);
    const float tr = float(owner->colour >> 16 & 255), tg = float(owner->colour >> 8 & 255),
                tb = float(owner->colour & 255);
    UnitManager::Cursor cursor = nullptr;
    int n = 0;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u && n < 4;
         u = UnitManager::GetNextPlayerUnit(player, cursor)) {
      if (!u->IsOrdinaryUnit() || u->IsDeadOrDying()) continue;
      ++n;
      const std::string name = "unit-" + std::to_string(player) + "-" + std::to_string(n);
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
      float sum[3] = {0, 0, 0};
      int changed = 0;
      for (int dy = -40; dy <= 40; ++dy)
        for (int dx = -40; dx <= 40; ++dx) {
          if (!with.OnScreen(x + dx, y + dy)) continue;
          const uint32_t a = with.Pixel(x + dx, y + dy), b = without.Pixel(x + dx, y + dy);
          if (childgame::ChannelDistance(a, b) <= 24) continue;
          ++changed;
          sum[0] += float(a >> 16 & 255);
          sum[1] += float(a >> 8 & 255);
          sum[2] += float(a & 255);
        }
      EXPECT_GT(changed, 30) << name << ": the model is drawn at the unit's place " << x << "," << y;
      if (changed > 0) {
        EXPECT_EQ(Strongest(sum[0], sum[1], sum[2]), Strongest(tr, tg, tb))
            << name << " mean colour " << sum[0] / float(changed) << "," << sum[1] / float(changed) << ","
            << sum[2] / float(changed) << " against the team colour " << tr << "," << tg << "," << tb;
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 4) << "units of both players";

  // A box over the whole screen selects the local player's units; their bars
  // come with highlight levels that rise frame by frame.
  InGameInterface::userControl = 1;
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
