// The battle tooltip in the demo battle, played through the one input
// driver: with player 0's barracks selected, the pointer resting on its
// train button for 1.2 s brings up the knight's sheet above the console,
// bottom edge at its fixed line, with the knight's name and costs; with the
// player's food set below the knight's cost, the food value turns red on the
// screen.
//
// HudTooltip.* runs HudTooltipRun.* in a child test program. The child keeps
// its screenshots in VORNS_HUD_TOOLTIP_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/MainHud.h"
#include "hud/TooltipWindow.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitHudScreen.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"
#include "tools/kit/KitModelDemo.h"

namespace hud_tooltip {

constexpr const char* kRunFlag = "VORNS_HUD_TOOLTIP_RUN";
constexpr int32_t kBarracks = kit::kDemoBarracksType, kKnight = 1;

TEST(HudTooltip, RestingOnTheTrainButtonShowsTheUnitsSheet) {
  childgame::RunInChildProgram(kRunFlag, "HudTooltipRun.RestingOnTheTrainButtonShowsTheUnitsSheet");
}

class HudTooltipRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_HUD_TOOLTIP_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (HudTooltip.*)";
  }
  void Deliver() override { Frames(1); }
  // Frames until the interface's clock has moved on by ms.
  bool FramesFor(uint32_t ms) {
    const uint32_t start = GameClock::TickCount();
    return RunUntil([start, ms] { return GameClock::TickCount() - start >= ms; }, 60000);
  }
  static Building* FindBuilding(int32_t player, int32_t type) {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(player, cursor))
      if (b->GetType() == type) return b;
    return nullptr;
  }
  static std::string Text(const UIWidget* w) {
    const auto* label = dynamic_cast<const UILabel*>(w);
    std::string out;
    if (label)
      for (int32_t i = 0; i < label->text.GetLength(); ++i) out += char(label->text.GetWide()[i]);
    return out;
  }
  // A widget's rectangle in a screenshot's pixels {x0, y0, x1, y1}.
  static void ShotRect(const childgame::Shot& shot, const UIWidget& w, int out[4]) {
    out[0] = int(w.position.x * float(shot.width));
    out[1] = int(w.position.y * float(shot.height));
    out[2] = int((w.position.x + w.width) * float(shot.width));
    out[3] = int((w.position.y + w.height) * float(shot.height));
  }
  // Pixels of the rectangle that are plainly red: a strong red channel, weak
  // green and blue.
  static int RedPixels(const childgame::Shot& shot, const int r[4]) {
    int n = 0;
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) {
        const uint32_t p = shot.Pixel(x, y);
        const int red = int(p >> 16 & 255), green = int(p >> 8 & 255), blue = int(p & 255);
        n += red > 110 && green < 70 && blue < 70;
      }
    return n;
  }
};

TEST_F(HudTooltipRun, RestingOnTheTrainButtonShowsTheUnitsSheet) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  Building* barracks = FindBuilding(0, kBarracks);
  ASSERT_NE(barracks, nullptr);
  SelectionManager::SelectBuilding(ObjectHandle(barracks->GetHandle()));
  ASSERT_TRUE(Frames(20));
  MainHud* hud = MainHud::Current();
  TooltipWindow* tip = TooltipWindow::Current();
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->panels[1].bound) << "definition 10 carries the panels";
  ASSERT_FALSE(hud->Control(35)->hidden) << "the barracks offers training";
  const childgame::Shot before = TakeShot("no-tooltip");
  ASSERT_TRUE(before.Valid());

  // The pointer rests on the train button.
  const Z_Viewport& v = Z_Rasterizer::GetViewport();
  const kit::DemoHudRect button = kit::DemoHudCommandButton(0);
  const int x = int((button.x + button.width * 0.5f) * float(v.width));
  const int y = int((button.y + button.height * 0.5f) * float(v.height));
  // The hover is timed from the first frame that sees the pointer there, so
  // the sheet never shows sooner than a second after the move; held for
  // 1.2 s (more when frames come slowly under load) it shows.
  const uint32_t moved = GameClock::TickCount();
  Move(x, y);
  ASSERT_TRUE(FramesFor(600));
  if (GameClock::TickCount() - moved < TooltipWindow::kShowDelay) {
    EXPECT_FALSE(tip->visible) << "not after 0.6 s";
  }
  ASSERT_TRUE(FramesFor(600));
  ASSERT_TRUE(RunUntil([tip] { return tip->visible != 0; }, 20000)) << "shown once held";
  EXPECT_GE(GameClock::TickCount() - moved, TooltipWindow::kShowDelay);
  ASSERT_TRUE(Frames(2));
  const TooltipPanel& panel = tip->panels[1];
  EXPECT_EQ(panel.contentKind, TooltipPanel::kUnitType);
  EXPECT_EQ(panel.unitType, kKnight);
  const UnitTypeRecord* knight = GetUnitTypeRecord(kKnight);
  ASSERT_NE(knight, nullptr);
  std::string name;
  for (const char16_t* c = knight->field2.GetWide(); c && *c; ++c) name += char(*c);
  EXPECT_EQ(Text(panel.Control(TooltipPanel::kTitle)), name);
  EXPECT_EQ(Text(panel.Control(TooltipPanel::kCost1Value)), std::to_string(knight->cost1));
  EXPECT_NEAR(panel.Top() + panel.Height(), TooltipPanel::kBottom, 1e-4f) << "bottom edge at its line";

  // On the screen: the panel above the line, the food value white.
  const childgame::Shot shown = TakeShot("knight-sheet");
  ASSERT_TRUE(shown.Valid());
  int title[4];
  ShotRect(shown, *panel.Control(TooltipPanel::kTop), title);
  EXPECT_LT(title[3], int(TooltipPanel::kBottom * float(shown.height)));
  EXPECT_GT(childgame::DifferingAround(before, shown, (title[0] + title[2]) / 2, (title[1] + title[3]) / 2,
                                       std::max(1, (title[3] - title[1]) / 2 - 1)),
            0)
      << "the sheet shows above the console";
  int value[4];
  ShotRect(shown, *panel.Control(TooltipPanel::kCost1Value), value);
  EXPECT_EQ(RedPixels(shown, value), 0) << "food enough: white";

  // The food store below the knight's cost: the value turns red while open.
  Player* me = PlayerManager::GetPlayer(0);
  ASSERT_NE(me, nullptr);
  ASSERT_GT(knight->cost1, 0);
  me->food = 0;
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(tip->visible);
  const childgame::Shot poor = TakeShot("knight-sheet-no-food");
  ASSERT_TRUE(poor.Valid());
  ShotRect(poor, *panel.Control(TooltipPanel::kCost1Value), value);
  EXPECT_GT(RedPixels(poor, value), 3) << "the food value in red";

  // Leaving the button hides the sheet after a quarter second.
  const uint32_t left = GameClock::TickCount();
  Move(x, int(0.3f * float(v.height)));
  ASSERT_TRUE(RunUntil([tip] { return tip->visible == 0; }, 20000));
  EXPECT_GT(GameClock::TickCount() - left, TooltipWindow::kHideDelay);
}

}  // namespace hud_tooltip
