// The game mouse in the demo battle, played through the one input driver:
// a drag over player 0's units selects them on screen and in player 0's
// lockstep list, a click keeps one, a double click takes every own unit of
// its kind, the pointer at the left edge scrolls the view, and the cursor is
// drawn where the pointer is. And the replay of a battle whose player clicks
// and drags, played by `vorns -replay` in another process, runs every tick to
// the state the driven battle reached.
//
// GameMouseImages.* runs GameMouseImagesRun.* and GameMouseReplayRun.* in
// child test programs. The child keeps its screenshots in
// VORNS_GAME_MOUSE_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "render/Z_Rasterizer.h"
#include "save/ReplayFile.h"
#include "render/Z_Viewport.h"
#include "scene/HandleLookups.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "tests/game/TickDigestLines.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace game_mouse_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_GAME_MOUSE_RUN";
constexpr const char* kReplayRunFlag = "VORNS_GAME_MOUSE_REPLAY_RUN";
constexpr uint32_t kReplayTicks = 40;
namespace fs = std::filesystem;

TEST(GameMouseImages, SelectScrollAndPointInTheDemoBattle) {
  childgame::RunInChildProgram(kRunFlag, "GameMouseImagesRun.*");
}

TEST(GameMouseImages, AReplayOfClicksAndDragsPlaysTheSameTicks) {
  childgame::ExpectTheReplayPlaysTheDrivenTicks(kReplayRunFlag, "GameMouseReplayRun.*", "VORNS_MOUSE_REPLAY_OUT", kReplayTicks);
}

// Player 0's living units, and the camera looking down on them from a
// little behind, so that they stand in the screen's upper part, above the
// HUD's band that a drag never enters.
std::vector<const Unit*> ViewOwnUnits() {
  std::vector<const Unit*> own;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(0, cursor); u; u = UnitManager::GetNextPlayerUnit(0, cursor))
    if (!u->IsDeadOrDying()) own.push_back(u);
  if (own.empty()) return own;
  float cx = 0, cy = 0;
  for (const Unit* u : own) cx += u->position.x, cy += u->position.y;
  SetSteepView(25.0f);
  GameCamera::Instance().SetTarget(cx / float(own.size()), cy / float(own.size()) - 6.0f);
  return own;
}

class GameMouseImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_GAME_MOUSE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (GameMouseImages.*)";
  }
  void Deliver() override { Frames(1); }
  void Driver() {
    window_ = Application::Instance().window;
    renderPixels_ = true;
  }
  // A pixel near the unit's feet whose pick ray the game mouse finds the unit on.
  static bool PixelOn(const Unit& u, int& px, int& py) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u.position, x, y);
    for (int dy = 0; dy >= -40; dy -= 2)
      for (int dx = -6; dx <= 6; dx += 2) {
        GameMouse::Ray ray;
        if (!GameMouse::GetRayAt(x + dx, y + dy, ray) || !GameMouse::services.pickUnit) continue;
        if (GameMouse::services.pickUnit(ray, true) == ObjectHandle(u.GetHandle())) {
          px = x + dx, py = y + dy;
          return true;
        }
      }
    return false;
  }
};

TEST_F(GameMouseImagesRun, SelectScrollAndPointInTheDemoBattle) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  Driver();
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  ASSERT_TRUE(GameMouse::Cursors().IsLoaded());
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  GameClock::Instance().renderTime.frozen = 1;
  GameCamera& camera = GameCamera::Instance();
  const std::vector<const Unit*> own = ViewOwnUnits();
  ASSERT_FALSE(own.empty());
  ASSERT_TRUE(Frames(3));

  // A rectangle around the units that stand above the HUD's band.
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  const int band = int(0.72f * float(view.height));
  std::vector<ObjectHandle> seen;
  int left = 100000, top = 100000, right = 0, bottom = 0;
  for (const Unit* u : own) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u->position, x, y);
    if (x < 40 || y < 60 || x >= int(view.width) - 40 || y + 20 >= band) continue;
    seen.push_back(ObjectHandle(u->GetHandle()));
    left = std::min(left, x - 20), top = std::min(top, y - 40);
    right = std::max(right, x + 20), bottom = std::max(bottom, y + 20);
  }
  ASSERT_GE(seen.size(), 2u) << "player 0's units on the screen";
  Move(left, top);
  Button(true, left, top);
  ASSERT_TRUE(Frames(2));
  Move(right, bottom, SDL_BUTTON_LMASK);
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(GameMouse::IsDragging());
  {
    // The drag box on screen: white lines along the rectangle and one pixel
    // outside it; the middle of the box keeps the world.
    const Shot box = TakeShot("drag-box");
    ASSERT_TRUE(box.Valid());
    const GameMouse::Rect r = GameMouse::DragRect();
    const int midX = int((r.left + r.right) * 0.5f), midY = int((r.top + r.bottom) * 0.5f);
    for (const auto& [x, y] : {std::pair{int(r.left), midY}, std::pair{int(r.right), midY}, std::pair{midX, int(r.top)},
                               std::pair{midX, int(r.bottom)}, std::pair{int(r.left) - 1, midY}})
      EXPECT_EQ(box.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    EXPECT_NE(box.Pixel(midX, midY), 0xFFFFFFu);
  }
  Button(false, right, bottom);
  ASSERT_TRUE(RunUntil([] { return SelectionManager::SelectionCount() > 0; }, 20000)) << "the drag selected nothing";
  for (ObjectHandle h : seen) EXPECT_TRUE(SelectionManager::IsSelected(h)) << "unit " << h;
  // The lockstep list of player 0 follows through the commands.
  GameClock::Instance().renderTime.frozen = 0;
  auto alive = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && !u->IsDeadOrDying() ? u : nullptr;
  };
  ASSERT_TRUE(RunUntil([&] {
    for (ObjectHandle h : seen)
      if (alive(h) && !SelectionManager::IsInPlayerSelection(0, h)) return false;
    return true;
  })) << "player 0's lockstep list took the selection";
  GameClock::Instance().renderTime.frozen = 1;
  ASSERT_TRUE(Frames(1));

  // A click on one keeps that one.
  const Unit* picked = nullptr;
  int px = 0, py = 0;
  for (ObjectHandle h : seen)
    if (const Unit* u = alive(h); u && PixelOn(*u, px, py)) {
      picked = u;
      break;
    }
  ASSERT_NE(picked, nullptr) << "a pixel on a selected unit";
  const ObjectHandle pickedHandle = ObjectHandle(picked->GetHandle());
  const int32_t kind = picked->typeId;
  Move(px, py);
  Click(px, py);
  ASSERT_TRUE(Frames(2));
  ASSERT_TRUE(RunUntil([&] {
    return SelectionManager::SelectionCount() == 1 && SelectionManager::IsSelected(pickedHandle);
  }, 20000)) << "a click keeps one unit";

  // A double click (both clicks in one frame: well within 350 ms) takes
  // every own unit of its kind.
  Button(true, px, py);
  Button(false, px, py);
  Button(true, px, py);
  Button(false, px, py);
  ASSERT_TRUE(Frames(2));
  uint32_t sameKind = 0;
  for (const Unit* u : own)
    if (alive(ObjectHandle(u->GetHandle())) && u->typeId == kind && u->IsSelectableBy(0)) ++sameKind;
  ASSERT_GE(sameKind, 1u);
  EXPECT_TRUE(RunUntil([&] { return SelectionManager::SelectionCount() == sameKind; }, 20000))
      << SelectionManager::SelectionCount() << " selected of " << sameKind;
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    if (const Unit* u = GetUnitByHandle(SelectionManager::SelectedUnit(i))) {
      EXPECT_EQ(u->typeId, kind);
    }
  }

  // The cursor is drawn at the pointer: two shots with the pointer at two
  // spots of open ground differ around each spot and not between them.
  const int ax = int(view.width) / 4, ay = band / 4, bx = int(view.width) / 8, by = band * 4 / 5;
  Move(ax, ay);
  ASSERT_TRUE(Frames(2));
  ASSERT_NE(GameMouse::Cursors().Current(), nullptr);
  const Shot atA = TakeShot("pointer-left");
  Move(bx, by);
  ASSERT_TRUE(Frames(2));
  const Shot atB = TakeShot("pointer-right");
  ASSERT_TRUE(atA.Valid() && atB.Valid());
  EXPECT_GT(childgame::DifferingAround(atA, atB, ax, ay, 12), 20) << "the cursor at the first spot";
  EXPECT_GT(childgame::DifferingAround(atA, atB, bx, by, 12), 20) << "the cursor at the second spot";
  EXPECT_EQ(childgame::DifferingAround(atA, atB, bx, ay, 10), 0);

  // The pointer at the left edge scrolls the view to the left.
  const float startX = camera.TargetX();
  Move(0, int(view.height) / 2);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(GameMouse::Cursors().Shape(), 8);
  EXPECT_TRUE(RunUntil([&] { return camera.TargetX() < startX - 1.0f; }, 20000))
      << "the view stayed at " << camera.TargetX();

  // A middle drag away from the edges drags the view with the pointer.
  const int cx = int(view.width) / 2, cy = band / 2;
  Move(cx, cy);
  ASSERT_TRUE(Frames(2));
  const float fromX = camera.TargetX(), fromY = camera.TargetY();
  Button(true, cx, cy, SDL_BUTTON_MIDDLE);
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(GameMouse::IsMiddleDragging());
  Move(cx + 120, cy + 60, SDL_BUTTON_MMASK);
  EXPECT_TRUE(RunUntil([&] {
    const float dx = camera.TargetX() - fromX, dy = camera.TargetY() - fromY;
    return dx * dx + dy * dy > 1.0f;
  }, 20000)) << "the middle drag left the view at " << camera.TargetX() << ", " << camera.TargetY();
  Button(false, cx + 120, cy + 60, SDL_BUTTON_MIDDLE);
  ASSERT_TRUE(Frames(1));
  EXPECT_FALSE(GameMouse::IsMiddleDragging());
}

class GameMouseReplayRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kReplayRunFlag, "VORNS_GAME_MOUSE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (GameMouseImages.*)";
  }
  void Deliver() override { Frames(1); }
};

// The player drags over its units, clicks one and double-clicks it while the
// battle runs; the battle's replay and its tick digests go to the parent.
TEST_F(GameMouseReplayRun, ClicksAndDragsWhileTheBattleRecords) {
  setenv("VORNS_TRACE", "1", 1);
  const char* out = std::getenv("VORNS_MOUSE_REPLAY_OUT");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(StartDemoBattle(640, 480));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_TRUE(ReplayFile::Instance().IsRecording());
  const std::vector<const Unit*> own = ViewOwnUnits();
  ASSERT_FALSE(own.empty());
  ASSERT_TRUE(Frames(3));
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  int left = 100000, top = 100000, right = 0, bottom = 0, fx = 0, fy = 0;
  for (const Unit* u : own) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u->position, x, y);
    left = std::min(left, x - 20), top = std::min(top, y - 40);
    right = std::max(right, x + 20), bottom = std::max(bottom, y + 20);
    fx = x, fy = y - 10;
  }
  left = std::max(left, 20), top = std::max(top, 20);
  right = std::min(right, int(view.width) - 20), bottom = std::min(bottom, int(view.height) - 20);
  Move(left, top);
  Button(true, left, top);
  ASSERT_TRUE(Frames(2));
  Move(right, bottom, SDL_BUTTON_LMASK);
  ASSERT_TRUE(Frames(2));
  Button(false, right, bottom);
  ASSERT_TRUE(Frames(2));
  ASSERT_TRUE(RunUntil([] { return SelectionManager::GetPlayerSelectionCount(0) > 0; }, 30000))
      << "the drag's selection reached player 0's lockstep list";
  Move(fx, fy);
  Click(fx, fy);
  ASSERT_TRUE(Frames(3));
  Button(true, fx, fy);
  Button(false, fx, fy);
  Button(true, fx, fy);
  Button(false, fx, fy);
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().tickCount >= kReplayTicks + 4; }));
  ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
  fs::copy_file(home_ + "/Replays/Replay_Default.kvp", std::string(out) + "/Replay_Default.kvp");
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven", kReplayTicks);
}

}  // namespace game_mouse_images
