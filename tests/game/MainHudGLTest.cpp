// The battle console in the demo battle, in a process of its own: the HUD is
// up with the local player's food, ore and population, its frame and
// resource plates in side 1's tint, then in side 2's once the console takes
// that side; the idle-unit quick button, clicked through the input driver,
// selects an idle unit of the player and centres the view on it.
//
// MainHudImages.* runs MainHudImagesRun.* in a child test program. The child
// keeps its screenshots in VORNS_HUD_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/CursorSet.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameSetup.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "net/GameCommands.h"
#include "scene/HandleLookups.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitHudScreen.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"
#include "units/Unit.h"

namespace main_hud_images {

using childgame::Shot;

constexpr const char* kHudRunFlag = "VORNS_HUD_IMAGES_RUN";
constexpr const char* kCatapultRunFlag = "VORNS_HUD_CATAPULT_RUN";

TEST(MainHudImages, ResourcesSidesAndTheIdleUnitButton) {
  childgame::RunInChildProgram(kHudRunFlag, "MainHudImagesRun.*");
}

TEST(MainHudImages, TheCatapultGameShowsItsCountdownInTheTimer) {
  childgame::RunInChildProgram(kCatapultRunFlag, "MainHudCatapultRun.*");
}

std::string LabelText(UIWidget* w) {
  auto* label = dynamic_cast<UILabel*>(w);
  std::string out;
  if (label)
    for (int32_t i = 0; i < label->text.GetLength(); ++i) out += char(label->text.GetWide()[i]);
  return out;
}

class MainHudImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kHudRunFlag, "VORNS_HUD_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (MainHudImages.*)";
  }
  void Deliver() override { Frames(2); }
  // The pixel at a point of a rectangle given as fractions of it.
  static uint32_t At(const Shot& shot, const kit::DemoHudRect& r, float fx, float fy) {
    return shot.Pixel(int((r.x + r.width * fx) * float(shot.width)), int((r.y + r.height * fy) * float(shot.height)));
  }
  // The frame (between the plates and the command buttons) and the left
  // part of each plate, away from its text, all in the side's tint.
  static void ExpectTint(const Shot& shot, uint32_t tint, uint32_t other, const char* side) {
    const uint32_t frame = At(shot, kit::kDemoHudBareFrame, 0.5f, 0.5f);
    EXPECT_LT(childgame::ChannelDistance(frame, tint), 48) << side << " frame " << std::hex << frame;
    EXPECT_GT(childgame::ChannelDistance(frame, other), 96) << side << " frame " << std::hex << frame;
    for (const kit::DemoHudRect& plate : kit::kDemoHudResources) {
      const uint32_t p = At(shot, plate, 0.12f, 0.5f);
      EXPECT_LT(childgame::ChannelDistance(p, tint), 48) << side << " plate " << std::hex << p;
    }
  }
};

TEST_F(MainHudImagesRun, ResourcesSidesAndTheIdleUnitButton) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  ASSERT_EQ(InGameInterface::GetWindow(InGameInterface::kHud), hud);
  EXPECT_TRUE(UIManager::IsScreenShown(hud));
  EXPECT_FALSE(hud->IsHidden());

  // The local player's resources as the labels show them.
  const Player* player = PlayerManager::GetLocalPlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(LabelText(hud->Control(4)), std::to_string(player->food));
  EXPECT_EQ(LabelText(hud->Control(3)), std::to_string(player->ore));
  EXPECT_EQ(LabelText(hud->Control(5)),
            std::to_string(player->populationUsed) + "/" + std::to_string(player->populationCapEffective));
  EXPECT_EQ(hud->ShownPips(), int32_t(std::min<uint32_t>(player->powerUnits, 21)));

  // Side 1's tint, then side 2's.
  ASSERT_EQ(hud->Side(), player->side == 2 ? 2 : 1);
  InGameInterface::SetConsoleSide(1);
  ASSERT_TRUE(Frames(2));
  const Shot good = TakeShot("hud-side-1");
  ASSERT_TRUE(good.Valid());
  ExpectTint(good, kit::kDemoHudColors[0], kit::kDemoHudColors[1], "side 1");
  InGameInterface::SetConsoleSide(2);
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(hud->Side(), 2);
  const Shot evil = TakeShot("hud-side-2");
  ASSERT_TRUE(evil.Valid());
  ExpectTint(evil, kit::kDemoHudColors[1], kit::kDemoHudColors[0], "side 2");
  // Taking the side again kept the resources on show.
  EXPECT_EQ(LabelText(hud->Control(4)), std::to_string(player->food));

  // The idle-unit button, clicked: an idle unit of the player is selected and
  // the view goes to it.
  UIWidget* idle = hud->Control(28);
  ASSERT_NE(idle, nullptr);
  GameCamera& camera = GameCamera::Instance();
  const float startX = camera.TargetX(), startY = camera.TargetY();
  const kit::DemoHudRect& r = kit::kDemoHudQuickButtons[0];
  const int x = int((r.x + r.width * 0.5f) * float(evil.width));
  const int y = int((r.y + r.height * 0.5f) * float(evil.height));
  // Window pixels: the window is the back buffer's size, while the viewport
  // between frames is the world's taller one.
  renderPixels_ = false;
  // The battle goes on between the button's look and the click: a unit idle
  // when the button lit may have taken up a fight by then, so the click is
  // tried again while the button is lit (a few times at most).
  bool selected = false;
  for (int attempt = 0; attempt < 5 && !selected; ++attempt) {
    ASSERT_TRUE(RunUntil([&] { return !idle->disabled; }, 60000)) << "the player has an idle unit";
    SelectionManager::DeselectAllUnits();
    Move(x, y);
    Deliver();
    Click(x, y);
    Deliver();
    selected = RunUntil([] { return SelectionManager::SelectionCount() == 1; }, 5000);
  }
  ASSERT_TRUE(selected) << "the click selected one unit";
  const Unit* unit = GetUnitByHandle(SelectionManager::SelectedUnit(0));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetOwner(), PlayerManager::GetLocalPlayerIndex());
  ASSERT_TRUE(Frames(3));
  const float moved = std::abs(camera.TargetX() - startX) + std::abs(camera.TargetY() - startY);
  const float off = std::abs(camera.TargetX() - unit->position.x) + std::abs(camera.TargetY() - unit->position.y);
  EXPECT_TRUE(moved > 0.5f || off < 1.0f) << "the view goes to the unit";
  EXPECT_LT(off, 8.0f) << "centred near the unit (the camera keeps inside its boundary)";
  const Shot after = TakeShot("hud-idle-unit");
  EXPECT_TRUE(after.Valid());

  // The order-queue button shows whether a click queues by default and,
  // clicked, flips it for the command builders.
  UIWidget* queue = hud->Control(1935);
  ASSERT_NE(queue, nullptr);
  const auto queueImage = [&] {
    const auto* label = dynamic_cast<const UILabel*>(queue);
    const auto* picture = dynamic_cast<const UIImage*>(queue);
    return label ? label->imageIndex : picture ? picture->imageIndex : -1;
  };
  // Side 2's images: 27 queueing, 28 not.
  ASSERT_EQ(hud->Side(), 2);
  const bool queuedBefore = GameCommands::FlagBPreference();
  EXPECT_EQ(queueImage(), queuedBefore ? 27 : 28);
  const int qx = int((queue->position.x + queue->width * 0.5f) * float(after.width));
  const int qy = int((queue->position.y + queue->height * 0.5f) * float(after.height));
  Move(qx, qy);
  Deliver();
  Click(qx, qy);
  Deliver();
  ASSERT_TRUE(RunUntil([&] { return GameCommands::FlagBPreference() != queuedBefore; }, 20000)) << "the click flips it";
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(queueImage(), queuedBefore ? 28 : 27);

  // The middle button held on the battlefield drags the view: the console
  // marks the press point with its anchor image until the release.
  UIWidget* anchor = hud->Control(238);
  ASSERT_NE(anchor, nullptr);
  EXPECT_TRUE(anchor->hidden);
  const int px = after.width / 2, py = after.height / 3;
  Move(px, py);
  Deliver();
  Button(true, px, py, SDL_BUTTON_MIDDLE);
  Deliver();
  EXPECT_TRUE(GameMouse::IsMiddleDragging());
  EXPECT_FALSE(anchor->hidden);
  EXPECT_NEAR(anchor->position.x + anchor->width * 0.5f, float(px) / float(after.width), 0.01f);
  EXPECT_NEAR(anchor->position.y + anchor->height * 0.5f, float(py) / float(after.height), 0.01f);
  EXPECT_EQ(GameMouse::Cursors().Shape(), 9);
  Button(false, px, py, SDL_BUTTON_MIDDLE);
  Deliver();
  EXPECT_TRUE(anchor->hidden);
}

class MainHudCatapultRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kCatapultRunFlag, "VORNS_HUD_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (MainHudImages.*)";
    std::filesystem::copy_file(std::filesystem::path(childgame::BinaryDir()) / "demo" / "Levels" / "DemoCatapult.ksv",
                               home_ + "/Levels/DemoCatapult.ksv");
  }
};

// The catapult map played as the catapult game (game type 4): the timer
// counts the catapult's time to readiness down.
TEST_F(MainHudCatapultRun, TheCatapultGameShowsItsCountdownInTheTimer) {
  ASSERT_TRUE(UseScreenMode(640, 480));
  const char* argv[] = {"vorns", "-map", "DemoCatapult.ksv"};
  ProgramCommandLine().Set(3, argv);
  void* window = platform::AppWindow::Create("Kestrovar", 640, 480);
  ASSERT_NE(window, nullptr);
  Application& app = Application::Instance();
  app.window = window;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  ASSERT_TRUE(RunStartUp(window));
  // The command line's set-up made, before the load reads it: the catapult game.
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattleStart || app.state == kStateBattle; }, 60000));
  ASSERT_EQ(app.state, kStateBattleStart);
  GameSetup::Instance().gameType = 4;
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  UIWidget* timer = hud->Control(1881);
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(RunUntil([&] { return hud->timer.running && !timer->hidden; }, 60000)) << "the timer runs";
  const std::string first = LabelText(timer);
  ASSERT_EQ(first.size(), 5u) << first;
  EXPECT_EQ(first[2], ':') << first;
  const uint32_t start = hud->timer.remaining;
  ASSERT_TRUE(RunUntil([&] { return hud->timer.remaining + 1500 < start; }, 60000)) << "it counts down";
  EXPECT_TRUE(TakeShot("hud-catapult").Valid());
}

}  // namespace main_hud_images
