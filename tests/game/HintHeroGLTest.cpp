// The hint panel and the hero portraits in the demo battle, in a process of
// its own: two objectives (one completed), a unit hint and a script hint
// fill the notice rows in the top-left corner; a Warden of the local player
// takes a hero slot and shows its portrait at the left edge, flashes red
// when hurt, and a click on the portrait through the input driver selects it.
//
// HintHeroImages.* runs HintHeroImagesRun.* in a child test program. The
// child keeps its screenshots in VORNS_HINT_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <string>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/CursorSet.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "frontend/MissionLogScreen.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/HeroPortraitPanel.h"
#include "hud/HintPanel.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "render/Z_Rasterizer.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitHudPanels.h"
#include "tools/kit/KitHudScreen.h"
#include "ui/ClockWipe.h"
#include "ui/UILabel.h"
#include "ui/UIProgressBar.h"
#include "ui/UIManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace hint_hero_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_HINT_IMAGES_RUN";
constexpr int32_t kWarden = 12;
constexpr int32_t kLance = 1, kHorn = 2, kDigger = 17;  // the Warden's third gear: switched on at once, ten seconds to recharge

TEST(HintHeroImages, ObjectivesHintsAndAHeroPortraitInTheBattle) {
  childgame::RunInChildProgram(kRunFlag, "HintHeroImagesRun.*");
}

std::u16string LabelText(const UIWidget* w) {
  auto* label = dynamic_cast<const UILabel*>(w);
  return label ? std::u16string(label->text.GetWide(), size_t(label->text.GetLength())) : std::u16string();
}

class HintHeroImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_HINT_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (HintHeroImages.*)";
  }
  void Deliver() override { Frames(2); }
  // A click on the command button of a gear slot, placed in a shot's pixels.
  void ClickGearButton(const Shot& shot, int32_t slot) {
    const kit::DemoHudRect button = kit::DemoHudCommandButton(slot);
    const int bx = int((button.x + button.width * 0.5f) * float(shot.width));
    const int by = int((button.y + button.height * 0.5f) * float(shot.height));
    Move(bx, by);
    Deliver();
    Click(bx, by);
    Deliver();
  }
};

TEST_F(HintHeroImagesRun, ObjectivesHintsAndAHeroPortraitInTheBattle) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  MainHud* hud = MainHud::Current();
  HintPanel* hints = HintPanel::Current();
  HeroPortraitPanel* heroes = HeroPortraitPanel::Current();
  ASSERT_TRUE(hud && hints && heroes);
  EXPECT_EQ(InGameInterface::GetWindow(InGameInterface::kHintPanel), hints);
  EXPECT_TRUE(UIManager::IsScreenShown(hints));
  EXPECT_TRUE(UIManager::IsScreenShown(heroes));

  // The scripts' operations: two objectives, the second's child completed,
  // a hint about the Warden and one of the scripts' texts.
  hud->AddNewMainObjective(1300, true);
  hud->AddNewMainObjective(1301, true);
  hud->AddNewChildObjective(1301, 1302, false);
  hud->MarkObjectiveAsComplete(1302);
  hud->AddNewUnitHint(kWarden);
  hud->AddHintText(1211);
  EXPECT_TRUE(hud->FindObjective(1301)->complete) << "its only child completed it";
  ASSERT_EQ(hud->hintTexts.size(), 2u);
  EXPECT_EQ(hud->hintTexts[1], u"Train a Warden at the fortress.");
  // The mission log's hint list holds both.
  ASSERT_EQ(MissionLogScreen::hintTexts.size(), 2u);
  EXPECT_TRUE(MissionLogScreen::hintTexts[1].Equals(Z_String(u"Train a Warden at the fortress.")));

  // A Warden of the local player in the first hero slot.
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Z_Matrix at;
  at.Identity();
  at.m[3][0] = 20.0f;
  at.m[3][1] = 28.0f;
  Unit* warden = UnitManager::CreateUnit(at, local, kWarden, 1.0f, UnitManager::kAnySlot, false, false);
  ASSERT_NE(warden, nullptr);
  EXPECT_EQ(hud->AddHeroSlot(kWarden), 1);
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(local, kWarden), warden);
  ASSERT_TRUE(Frames(3));

  const char16_t* expected[5] = {u"New objective.", u"New objective.", u"Raise a barracks complete.",
                                 u"A hero joins you.", u"Train a Warden at the fortress."};
  for (int32_t row = 0; row < 5; ++row) {
    const UIWidget* label = hints->GetControlById(HintPanel::kFirstLabel + row);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->hidden) << row;
    EXPECT_EQ(LabelText(label), expected[row]) << row;
  }
  EXPECT_FALSE(heroes->portrait[1]->hidden);
  EXPECT_FALSE(heroes->health[1]->hidden || heroes->health[1]->disabled) << "the Warden is alive";
  EXPECT_TRUE(heroes->portrait[0]->hidden) << "no spell carrier";
  // The experience bar shows the Warden's share of its current level.
  warden->experience = warden->levelStartExperience + (warden->nextLevelExperience - warden->levelStartExperience) * 0.5f;
  ASSERT_TRUE(Frames(2));
  auto* experienceBar = dynamic_cast<const UIProgressBar*>(heroes->second[1]);
  ASSERT_NE(experienceBar, nullptr);
  EXPECT_NEAR(experienceBar->GetValue(), 0.5f, 0.01f);
  const Shot shot = TakeShot("hints-and-hero");
  ASSERT_TRUE(shot.Valid());
  // Row 0's image in side 1's tint; the portrait in it too, untinted.
  const auto pixel = [&shot](float fx, float fy) {
    return shot.Pixel(int(fx * float(shot.width)), int(fy * float(shot.height)));
  };
  const float rowY = hints->rows[0].y + kit::kDemoHintRowHeight * 0.5f;
  EXPECT_LT(childgame::ChannelDistance(pixel(0.025f, rowY), kit::kDemoHudColors[0]), 48)
      << std::hex << pixel(0.025f, rowY);
  const float portraitX = kit::kDemoHeroX + kit::kDemoHeroWidth * 0.5f;
  const float portraitY = kit::kDemoHeroTop + HeroPortraitPanel::kSlotHeight + kit::kDemoHeroPortraitHeight * 0.5f;
  const uint32_t calm = pixel(portraitX, portraitY);
  EXPECT_LT(childgame::ChannelDistance(calm, kit::kDemoHudColors[0]), 48) << std::hex << calm;

  // Hurt: the portrait flashes red (a fresh flash: the battle may have hurt
  // the Warden already, and a flash comes at most once in 10 s). The flash
  // turns red and back every half second of real time, which a loaded
  // machine may take to draw the frames up to the shot: a shot counts when
  // the flash was still in its first red half as it was taken (its next turn
  // still ahead), else the flash starts afresh for another.
  Shot hurt;
  for (int attempt = 0; attempt < 10 && !hurt.Valid(); ++attempt) {
    heroes->flashTimes[1] = HeroPortraitPanel::FlashTimes{};
    heroes->StartFlash(hud->FindHeroSlot(kWarden));
    ASSERT_EQ(heroes->flashTimes[1].red, 1);
    const uint32_t firstTurn = heroes->flashTimes[1].nextToggle;
    ASSERT_TRUE(Frames(2));
    Shot taken = TakeShot("hero-hurt");
    ASSERT_TRUE(taken.Valid());
    if (heroes->flashTimes[1].red == 1 && heroes->flashTimes[1].nextToggle == firstTurn) hurt = std::move(taken);
  }
  ASSERT_TRUE(hurt.Valid()) << "no shot came within the flash's first red half second";
  const uint32_t red = hurt.Pixel(int(portraitX * float(hurt.width)), int(portraitY * float(hurt.height)));
  EXPECT_GT(childgame::ChannelDistance(red, calm), 40) << std::hex << red;
  EXPECT_GT(int32_t(red >> 16 & 0xFF), int32_t(calm >> 16 & 0xFF)) << "redder";

  // A click on the portrait selects the Warden.
  SelectionManager::DeselectAllUnits();
  renderPixels_ = false;
  const int x = int(portraitX * float(shot.width)), y = int(portraitY * float(shot.height));
  Move(x, y);
  Deliver();
  Click(x, y);
  Deliver();
  // The flash still runs: the overlay lets the click through.
  ASSERT_FALSE(heroes->flash[1]->hidden);
  ASSERT_TRUE(RunUntil([&] { return SelectionManager::IsSelected(warden->GetHandle()); }, 20000))
      << "the click selected the Warden";
  // The selection panel names the hero's level with the console's caption.
  std::u16string level = u"Level ";
  for (char c : std::to_string(warden->level)) level += char16_t(c);
  EXPECT_TRUE(RunUntil([&] { return LabelText(hud->Control(73)) == level; }, 20000))
      << LabelText(hud->Control(73)).size() << " characters";
  EXPECT_TRUE(TakeShot("hero-selected").Valid());

  // The Warden's four gears on buttons 35..38. A click on the Horn's button
  // through the input driver switches it on; its recharge lays a clock wipe
  // over the button, which shades the part of the button whose time is still
  // to run: a third of the way round, the lower-left quarter is shaded and
  // the upper-right one is not.
  for (int32_t b = 35; b <= 38; ++b) EXPECT_FALSE(hud->Control(b)->hidden) << b;
  BattleGearSlot* horn = BattleGearManager::FindUsedSlot(warden->GetBattleGearSlot(kHorn));
  ASSERT_NE(horn, nullptr);
  const Shot ready = TakeShot("gear-ready");
  ASSERT_TRUE(ready.Valid());
  ClickGearButton(ready, kHorn);
  Move(x, y);
  ASSERT_TRUE(RunUntil([&] { return horn->rechargeIndicator != nullptr; }, 20000)) << "the Horn recharges under a wipe";
  const ClockWipe* wipe = horn->rechargeIndicator;
  EXPECT_EQ(wipe->durationMs, 10000u);
  ASSERT_TRUE(RunUntil([&] { return horn->rechargeIndicator == wipe && wipe->progress >= 0.3f; }, 20000));
  const Shot wiping = TakeShot("gear-recharging");
  ASSERT_TRUE(wiping.Valid());
  ASSERT_LT(wipe->progress, 0.7f) << "the shot came too late to tell the quarters apart";
  // Each quarter's brightness now against the same quarter before the click.
  const auto quarter = [&](const Shot& s, float fx, float fy) {
    const int cx = int((wipe->x + wipe->width * fx) * float(s.width));
    const int cy = int((wipe->y + wipe->height * fy) * float(s.height));
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t p = s.Pixel(cx + dx, cy + dy);
        sum += int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255);
      }
    return float(sum) + 1.0f;
  };
  const float shaded = quarter(wiping, 0.25f, 0.75f) / quarter(ready, 0.25f, 0.75f);
  const float swept = quarter(wiping, 0.75f, 0.25f) / quarter(ready, 0.75f, 0.25f);
  EXPECT_LT(shaded, swept * 0.7f) << "lower left " << shaded << ", upper right " << swept;

  // The Lance (button 36) is aimed: its click waits for a target (mode 9),
  // the cursor takes the gear-target shape over an enemy digger, and a click
  // on it has the Warden use the Lance on it.
  at.m[3][0] = 28.0f;
  Unit* digger = UnitManager::CreateUnit(at, 1, kDigger, 1.0f, UnitManager::kAnySlot, false, false);
  ASSERT_NE(digger, nullptr);
  warden->noAutoAttackOverride = 1;  // the Warden leaves the digger to the aim
  // Each use costs 10 food and 5 power: the player can pay it.
  Player* player = PlayerManager::GetPlayer(local);
  ASSERT_NE(player, nullptr);
  player->AddPower(10);
  player->food += 20;
  ASSERT_TRUE(Frames(3));
  ASSERT_FALSE(hud->Control(35 + kLance)->disabled) << "the Lance may be used";
  ClickGearButton(ready, kLance);
  ASSERT_EQ(GameMouse::Mode(), 9) << "the Lance waits for its target";
  // A pixel whose ray picks the digger (its model stands above its feet),
  // with the view centred on it: away from the screen's edges and the console.
  GameCamera& camera = GameCamera::Instance();
  for (int step = 0; step < 2; ++step) {
    Z_Vector centre;
    if (!GameMouse::GetGroundPointAt(ready.width / 2, ready.height / 2, centre)) break;
    camera.SetTarget(camera.TargetX() + digger->position.x - centre.x, camera.TargetY() + digger->position.y - centre.y);
    camera.ApplyChanges();
    Deliver();
  }
  int dx = 0, dy = 0;
  bool onDigger = false;
  for (int attempt = 0; attempt < 20 && !onDigger; ++attempt) {
    Deliver();
    int x0 = 0, y0 = 0;
    Z_Rasterizer::WorldToScreen(digger->position, x0, y0);
    for (int oy = 0; oy >= -40 && !onDigger; oy -= 2)
      for (int ox = -8; ox <= 8 && !onDigger; ox += 2) {
        dx = x0 + ox, dy = y0 + oy;
        GameMouse::Ray ray;
        onDigger = dx > 4 && dy > 4 && dx < ready.width - 4 && dy < ready.height * 7 / 10 &&
                   GameMouse::GetRayAt(dx, dy, ray) &&
                   GameMouse::services.pickUnit(ray, true) == ObjectHandle(digger->GetHandle());
      }
  }
  ASSERT_TRUE(onDigger) << "the digger on screen";
  Move(dx, dy);
  Deliver();
  const bool over = GameMouse::Cursors().Shape() == CursorSet::kShapeGearTarget;
  ASSERT_TRUE(over) << "the gear-target cursor over the digger: mode " << GameMouse::Mode() << ", shape "
                    << GameMouse::Cursors().Shape();
  BattleGearSlot* lanceSlot = BattleGearManager::FindUsedSlot(warden->GetBattleGearSlot(kLance));
  ASSERT_TRUE(lanceSlot && lanceSlot->Live());
  const uint32_t unused = lanceSlot->Live()->activationTime;
  RightClick(dx, dy);  // the command button of the default layout
  Deliver();
  EXPECT_EQ(GameMouse::Mode(), 0) << "one click ends the aim";
  EXPECT_TRUE(RunUntil([&] { return lanceSlot->Live() && lanceSlot->Live()->activationTime != unused; }, 20000))
      << "the Warden used the Lance";

  // Over the minimap a signal mode shows its own cursor.
  GameMouse::SetMode(5);
  const UIWidget* map = hud->Control(29);
  ASSERT_NE(map, nullptr);
  const int mx = int((map->position.x + map->width * 0.5f) * float(ready.width));
  const int my = int((map->position.y + map->height * 0.5f) * float(ready.height));
  Move(mx, my);
  Deliver();
  EXPECT_EQ(GameMouse::Cursors().Shape(), 31) << "the signal cursor over the minimap";
  GameMouse::ResetMode();
}

}  // namespace hint_hero_images
