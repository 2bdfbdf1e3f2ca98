// A box dragged with the mouse over player 0's units in the demo battle, as a
// player drags it: SDL button and motion events go through the game's own
// message loop, the world cursor selects the units inside the box, and the
// frame drawn after shows a green marker on the ground under each of them
// and a health bar over each.
// The battle's ticks are held first, so the shot with the markers and the one drawn
// with the marker source taken away differ only by the markers.
//
// BoxSelectImages.* runs BoxSelectImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_BOX_SELECT_IMAGES_DIR
// when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/BattleOverlayServices.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/InGameInterface.h"
#include "buildings/PlayerManager.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "render/Z_Viewport.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "ui/GroundMarkerRenderer.h"
#include "ui/StatusBarOverlay.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace box_select_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_BOX_SELECT_RUN";
constexpr int kWidth = childgame::kShotWidth, kHeight = childgame::kShotHeight;

TEST(BoxSelectImages, ABoxDraggedOverUnitsShowsTheirMarkers) {
  childgame::RunInChildProgram(kRunFlag, "BoxSelectImagesRun.*");
}

// ---- the child: the game in this process ----

struct OnScreen {
  ObjectHandle handle;
  int x, y;  // render-area pixels of the unit's feet
};

class BoxSelectImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_BOX_SELECT_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (BoxSelectImages.*)";
  }

  // Mouse events in render-area pixels through the one input driver.
  void Mouse(uint32_t type, int x, int y, bool held) {
    window_ = Application::Instance().window;
    renderPixels_ = true;
    if (type == SDL_MOUSEMOTION) Move(x, y, held ? SDL_BUTTON_LMASK : 0);
    else Button(type == SDL_MOUSEBUTTONDOWN, x, y);
  }
  void Deliver() override { Frames(1); }

};

// Pixels near (x, y) (a marker is a ring around its unit) where the first shot is clearly brighter and greener
// than the second.
int GreenerAround(const Shot& with, const Shot& without, int x, int y, int r) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      if (!with.OnScreen(x + dx, y + dy)) continue;
      const uint32_t a = with.Pixel(x + dx, y + dy), b = without.Pixel(x + dx, y + dy);
      const int ag = int(a >> 8 & 255), bg = int(b >> 8 & 255), ar = int(a >> 16 & 255), ab = int(a & 255);
      n += ag - bg > 24 && ag > ar && ag > ab;
    }
  return n;
}

TEST_F(BoxSelectImagesRun, ABoxDraggedOverUnitsShowsTheirMarkers) {
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  // The bars' colour thresholds came from the demo's game parameters.
  EXPECT_EQ(StatusBarOverlay::Global().lowPercent, 25);
  EXPECT_EQ(StatusBarOverlay::Global().middlePercent, 50);
  // Close over player 0's units, the battle held still.
  std::vector<const Unit*> own;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(0, cursor); u; u = UnitManager::GetNextPlayerUnit(0, cursor))
    if (!u->IsDeadOrDying()) own.push_back(u);
  ASSERT_FALSE(own.empty()) << "player 0 has units";
  float cx = 0, cy = 0;
  for (const Unit* u : own) cx += u->position.x, cy += u->position.y;
  // The battle's first ticks, then none falls due while the render time is
  // frozen (frames still draw).
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  GameClock::Instance().renderTime.frozen = 1;
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(25.0f);
  // The view a little behind them: they stand in the screen's upper part,
  // above the HUD's band that a drag never enters.
  camera.SetTarget(cx / float(own.size()), cy / float(own.size()) - 6.0f);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);

  // Where they stand on the screen, and a box around those well inside it.
  std::vector<OnScreen> seen;
  int left = kWidth, top = kHeight, right = 0, bottom = 0;
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  for (const Unit* u : own) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u->position, x, y);
    const int band = int(0.72f * float(view.height));
    if (x < 40 || y < 40 || x >= int(view.width) - 40 || y + 20 >= band) continue;
    seen.push_back({ObjectHandle(u->GetHandle()), x, y});
    left = std::min(left, x - 20), top = std::min(top, y - 30);
    right = std::max(right, x + 20), bottom = std::max(bottom, y + 20);
  }
  ASSERT_FALSE(seen.empty()) << "player 0's units are on the screen";

  // Press, drag (the held box hovers), release: the box selects.
  Mouse(SDL_MOUSEMOTION, left, top, false);
  Mouse(SDL_MOUSEBUTTONDOWN, left, top, false);
  ASSERT_TRUE(Frames(2));
  Mouse(SDL_MOUSEMOTION, (left + right) / 2, (top + bottom) / 2, true);
  Mouse(SDL_MOUSEMOTION, right, bottom, true);
  ASSERT_TRUE(Frames(2));
  Mouse(SDL_MOUSEBUTTONUP, right, bottom, false);
  ASSERT_TRUE(RunUntil([] { return SelectionManager::SelectionCount() > 0; }, 20000)) << "the box selected nothing";
  for (const OnScreen& s : seen) EXPECT_TRUE(SelectionManager::IsSelected(s.handle)) << "unit " << s.handle;
  // The cursor leaves for a corner, where it hovers nothing; the game takes
  // the selection in its next turn, then holds still again.
  Mouse(SDL_MOUSEMOTION, 2, 2, false);
  GameClock::Instance().renderTime.frozen = 0;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  // (A unit the fight kills meanwhile leaves the selection and the check.)
  auto alive = [](ObjectHandle h) {
    const Unit* u = GetUnitByHandle(h);
    return u && !u->IsDeadOrDying() ? u : nullptr;
  };
  ASSERT_TRUE(RunUntil([&] {
    for (const OnScreen& s : seen)
      if (alive(s.handle) && !SelectionManager::IsInPlayerSelection(local, s.handle)) return false;
    return true;
  })) << "the game took the selection";
  GameClock::Instance().renderTime.frozen = 1;
  // Where they stand now.
  std::vector<OnScreen> standing;
  for (const OnScreen& s : seen)
    if (const Unit* u = alive(s.handle)) {
      standing.push_back(s);
      Z_Rasterizer::WorldToScreen(u->position, standing.back().x, standing.back().y);
    }
  ASSERT_FALSE(standing.empty());
  ASSERT_TRUE(Frames(2));

  const Shot with = TakeShot("box-selected");
  ASSERT_TRUE(with.Valid());
  GroundMarkerRenderer::SetUnitSource(nullptr);
  const Shot without = TakeShot("box-selected-without-markers");
  InstallBattleOverlayServices();
  ASSERT_TRUE(without.Valid());
  ASSERT_EQ(with.width, without.width);
  for (const OnScreen& s : standing)
    EXPECT_GE(GreenerAround(with, without, s.x, s.y, 32), 40)
        << "a marker under unit " << s.handle << " at " << s.x << ", " << s.y;
  // Nothing but the markers changed: far from every unit the shots agree.
  EXPECT_EQ(childgame::DifferingAround(with, without, 20, view.height > 40 ? int(view.height) - 20 : 20, 10), 0);

  // The selected units' health bars over their heads: against a frame drawn
  // without the player's control (no bars, no markers), the bar's rectangle
  // changed, most of it to the bar's black back.
  const std::vector<InGameInterface::OverheadBar> bars = InGameInterface::FrameBars();
  ASSERT_GE(bars.size(), standing.size());
  InGameInterface::inputEnabled = 0;
  const Shot bare = TakeShot("box-selected-without-control");
  InGameInterface::inputEnabled = 1;
  ASSERT_TRUE(bare.Valid());
  const int barWidth = int(float(view.width) * 0.05f);
  for (const InGameInterface::OverheadBar& bar : bars) {
    const int cx = int((bar.left + bar.right) * 0.5f), top = int(bar.top);
    if (cx - barWidth < 0 || top < 2 || cx + barWidth >= int(view.width) || top + 8 >= int(view.height)) continue;
    int changed = 0, dark = 0;
    for (int y = top - 1; y <= top + 4; ++y)
      for (int x = cx - barWidth / 2; x < cx + barWidth / 2; ++x) {
        const uint32_t p = without.Pixel(x, y);
        if (childgame::ChannelDistance(p, bare.Pixel(x, y)) <= 24) continue;
        ++changed;
        dark += (p >> 16 & 255) < 40 && (p >> 8 & 255) < 40 && (p & 255) < 40;
      }
    EXPECT_GE(changed, barWidth) << "a bar at " << cx << ", " << top;
    EXPECT_GE(dark, barWidth / 2) << "a bar at " << cx << ", " << top;
  }
}

}  // namespace box_select_images
