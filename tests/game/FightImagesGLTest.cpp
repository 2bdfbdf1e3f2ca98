// The demo squads' fight as the game runs it, in a process of its own,
// headless on the GL device: after thirty seconds of battle the squads have
// fought (units have died) and the screenshot shows every survivor where it
// stands in the local player's sight (the pixels around it change when it
// alone is left out, more than between two frames without it); the fallen lie as corpses and are gone
// once the corpse time and the removal after it have passed.
//
// FightImages.* runs FightImagesRun.* in a child test program. The child keeps
// its screenshots in VORNS_FIGHT_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "game/GameClock.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"

namespace {

using childgame::DifferingAround;
using childgame::Shot;

constexpr const char* kFightRunFlag = "VORNS_FIGHT_IMAGES_RUN";
// Half a minute of battle and more at the game's pace, on a loaded machine.
constexpr int kBoundMs = 300000;
// The battle runs from a fixed seed, the same fight every run.
constexpr const char* kBattleSeed = "20261215";
// A corpse lies 30 s, then is removed 1.5 s later.
constexpr uint32_t kCorpseAndRemovalMs = 31500;

TEST(FightImages, TheSurvivorsShowAndTheFallenAreRemoved) {
  childgame::RunInChildProgram(kFightRunFlag, "FightImagesRun.*", 600000);
}

class FightImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kFightRunFlag, "VORNS_FIGHT_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (FightImages.*)";
    setenv("VORNS_BATTLE_SEED", kBattleSeed, 1);
  }
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; }, kBoundMs);
  }
  // The units of the two players, living or lying dead.
  static std::vector<ObjectHandle> Fighters(bool dead) {
    std::vector<ObjectHandle> out;
    for (int32_t player = 0; player < 2; ++player) {
      UnitManager::Cursor cursor = nullptr;
      for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u;
           u = UnitManager::GetNextPlayerUnit(player, cursor))
        if (u->IsDeadOrDying() == dead && !UnitManager::IsInLimbo(u)) out.push_back(u->GetHandle());
    }
    return out;
  }
};

TEST_F(FightImagesRun, AfterThirtySecondsTheSurvivorsStandAndTheFallenGo) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  // The squads' own fight: the computer player would gather its raiders at
  // the ford into a war party instead.
  AIManager::SwitchOffBehaviours();
  const size_t placed = Fighters(false).size();
  ASSERT_TRUE(TickFor(30000));
  const std::vector<ObjectHandle> survivors = Fighters(false);
  const std::vector<ObjectHandle> fallen = Fighters(true);
  EXPECT_LT(survivors.size(), placed) << "the squads fought";
  ASSERT_FALSE(survivors.empty());
  ASSERT_FALSE(fallen.empty()) << "the fallen lie as corpses";

  // Every survivor the local player sees shows in the screenshot where it
  // stands (units out of its sight fade out of the picture).
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(25.0f);
  int shown = 0;
  for (ObjectHandle h : survivors) {
    Unit* u = GetUnitByHandle(h);
    ASSERT_NE(u, nullptr);
    if (u->IsDeadOrDying()) continue;  // fell while the others were shot
    if (!u->isInLineOfSight) {
      std::printf("type %d of player %d out of the local player's sight\n", u->typeId, u->owner);
      continue;
    }
    const std::string name = "survivor-" + std::to_string(u->owner) + "-type-" + std::to_string(u->typeId);
    camera.SetTarget(u->renderPosition.x, u->renderPosition.y);
    ASSERT_TRUE(RunFor(200));
    const Shot with = TakeShot(name);
    // A unit behind a building from the camera is not drawn (the demo's
    // healer of player 1 stands behind its hall).
    if (!u->wasDrawn && UnitViewServices::Get().hiddenBehindBuilding &&
        UnitViewServices::Get().hiddenBehindBuilding(*u)) {
      std::printf("%s behind a building\n", name.c_str());
      continue;
    }
    u->hiddenFromDrawing = 1;
    u->drawAlpha = 0.0f;
    const Shot without = TakeShot(name + "-left-out");
    const Shot again = TakeShot(name + "-left-out-again");
    u->hiddenFromDrawing = 0;
    ASSERT_TRUE(with.Valid() && without.Valid() && again.Valid()) << name;
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(
        Z_Vector{u->renderPosition.x, u->renderPosition.y, u->renderPosition.z + 0.5f, 1.0f}, x, y);
    ASSERT_TRUE(with.OnScreen(x, y)) << name << " at " << x << "," << y;
    const int changed = DifferingAround(with, without, x, y, 30, 16);
    const int noise = DifferingAround(without, again, x, y, 30, 16);
    EXPECT_GT(changed, noise + 15) << name << (u->wasDrawn ? "" : " (not drawn)") << ": " << changed
                                   << " pixels change with it, " << noise << " without";
    std::printf("%s at (%.1f, %.1f): %d pixels with it, %d without\n", name.c_str(), u->position.x, u->position.y,
                changed, noise);
    ++shown;
  }
  EXPECT_GE(shown, 1);

  // Every unit lying dead at thirty seconds died after the battle began:
  // once the corpse time and the removal have passed it is gone.
  ASSERT_TRUE(TickFor(kCorpseAndRemovalMs + 1000));
  for (ObjectHandle h : fallen) EXPECT_EQ(GetUnitByHandle(h), nullptr) << "corpse " << h << " removed";
}

}  // namespace
