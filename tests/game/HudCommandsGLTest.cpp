// The HUD's selection panel and command buttons in the demo battle, played
// through the one input driver: with player 0's barracks selected, a mouse
// click on its first command button queues a knight (the queue icon shows)
// that comes out after its training time, and the panel shows the
// building's portrait and health on the screen.
//
// HudCommands.* runs HudCommandsRun.* in a child test program. The child
// keeps its screenshots in VORNS_HUD_COMMANDS_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/MainHud.h"
#include "ui/UIWidget.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitHudScreen.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace hud_commands {

constexpr const char* kRunFlag = "VORNS_HUD_COMMANDS_RUN";

TEST(HudCommands, TrainAKnightWithTheMouseInTheDemoBattle) {
  childgame::RunInChildProgram(kRunFlag, "HudCommandsRun.*");
}

class HudCommandsRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_HUD_COMMANDS_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (HudCommands.*)";
  }
  void Deliver() override { Frames(1); }
  bool Frames(int n) {
    const uint32_t until = GameFrame::framesDrawn + uint32_t(n);
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // The centre of a HUD rectangle in render pixels.
  static void Centre(const kit::DemoHudRect& r, int& x, int& y) {
    const Z_Viewport& v = Z_Rasterizer::GetViewport();
    x = int((r.x + r.width * 0.5f) * float(v.width));
    y = int((r.y + r.height * 0.5f) * float(v.height));
  }
  // The same centre in a screenshot's pixels (the whole window).
  static void ShotCentre(const childgame::Shot& shot, const kit::DemoHudRect& r, int& x, int& y) {
    x = int((r.x + r.width * 0.5f) * float(shot.width));
    y = int((r.y + r.height * 0.5f) * float(shot.height));
  }
  static Building* FindBuilding(int32_t player, int32_t type) {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(player, cursor))
      if (b->GetType() == type) return b;
    return nullptr;
  }
  static int CountUnits(int32_t player, int32_t type) {
    int n = 0;
    for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
      Unit* u = UnitManager::GetUnitSlot(i);
      if (u && !object_handle::IsInactive(u->GetHandle()) && u->GetOwner() == player && u->GetTypeId() == type &&
          !u->IsDeadOrDying())
        ++n;
    }
    return n;
  }
};

TEST_F(HudCommandsRun, TrainAKnightWithTheMouseInTheDemoBattle) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  Building* barracks = FindBuilding(0, 1);
  ASSERT_NE(barracks, nullptr);
  const ObjectHandle handle = ObjectHandle(barracks->GetHandle());
  ASSERT_TRUE(Frames(3));
  const childgame::Shot before = TakeShot("nothing-selected");
  ASSERT_TRUE(before.Valid());
  SelectionManager::SelectBuilding(handle);
  ASSERT_TRUE(Frames(20));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  UIWidget* train = hud->Control(35);
  ASSERT_NE(train, nullptr);
  EXPECT_FALSE(train->hidden) << "the barracks offers training";
  EXPECT_FALSE(train->disabled);
  ASSERT_FALSE(hud->Control(47)->hidden) << "the portrait";
  ASSERT_FALSE(hud->Control(49)->hidden) << "the health bar";

  const int knights = CountUnits(0, 1);
  int x = 0, y = 0;
  Centre(kit::DemoHudCommandButton(0), x, y);
  Move(x, y);
  ASSERT_TRUE(Frames(2));
  Click(x, y);
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(TickFor(400));
  ASSERT_GE(barracks->Queue().Count(), 1u) << "the click queued a unit";
  ASSERT_TRUE(Frames(20));
  EXPECT_FALSE(hud->Control(50)->hidden) << "the queue icon";
  // The screen shows the panel: the portrait, the health bar in its health
  // colour (the barracks stands at half its hit points: green) and the
  // train button, where the bare console showed before.
  const childgame::Shot shot = TakeShot("knight-queued");
  ASSERT_TRUE(shot.Valid());
  const auto half = [&](const kit::DemoHudRect& r) {
    return std::max(1, int(r.width * float(shot.width) * 0.5f) - 1);
  };
  int px = 0, py = 0;
  ShotCentre(shot, kit::kDemoHudPortrait, px, py);
  EXPECT_GT(childgame::DifferingAround(before, shot, px, py, half(kit::kDemoHudPortrait)), 0) << "the portrait shows";
  int qx = 0, qy = 0;
  ShotCentre(shot, kit::DemoHudCommandButton(0), qx, qy);
  EXPECT_GT(childgame::DifferingAround(before, shot, qx, qy, half(kit::DemoHudCommandButton(0))), 0)
      << "the train button shows";
  int hx = 0, hy = 0;
  ShotCentre(shot, kit::DemoHudRect{kit::kDemoHudPortrait.x, 0.967f, kit::kDemoHudPortrait.width, 0.008f}, hx, hy);
  const uint32_t bar = shot.Pixel(hx, hy);
  EXPECT_GT(int(bar >> 8 & 255), int(bar >> 16 & 255)) << "green over red: " << std::hex << bar;
  EXPECT_GT(childgame::ChannelDistance(bar, before.Pixel(hx, hy)), 24) << "the health bar shows";

  // The knight comes out after its training time.
  ASSERT_TRUE(TickUntil([&] { return CountUnits(0, 1) > knights; }));
}

}  // namespace hud_commands
