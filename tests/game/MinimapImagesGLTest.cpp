// The minimap in the demo battle, played with the mouse: the console's
// minimap frame shows the map's preview colours (greyed where the local
// player does not see), the players' squares and a white frame around the
// camera's target; a left click on it moves the camera to the point under the
// pointer and a drag with the button held takes the camera along; hits on the
// local player's things far from the camera raise alerts that blink on it,
// and a finished building flashes on it.
//
// MinimapImages.* runs MinimapImagesRun.* in a child test program. The child
// keeps its screenshots in VORNS_MINIMAP_IMAGES_DIR when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/HudAlerts.h"
#include "hud/MainHud.h"
#include "hud/Minimap.h"
#include "hud/MinimapOverlays.h"
#include "net/GameCommands.h"
#include "pathing/Path.h"
#include "render/Z_Rasterizer.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace minimap_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_MINIMAP_RUN";
constexpr int kWidth = childgame::kShotWidth, kHeight = childgame::kShotHeight;

TEST(MinimapImages, TheMinimapShowsTheBattleAndTakesClicks) {
  childgame::RunInChildProgram(kRunFlag, "MinimapImagesRun.*");
}

// The minimap and the alerts are view code: the demo battle's state digest
// of every tick is the same with them running (and clicked) as without them.
constexpr const char* kDigestRunFlag = "VORNS_MINIMAP_DIGESTS_RUN";
constexpr uint32_t kDigestTicks = 1000;

TEST(MinimapImages, TheMinimapLeavesTheTickDigestsAlone) {
  char name[] = "/tmp/vorns-minimap-digests-XXXXXX";
  const std::string folder = mkdtemp(name);
  for (const char* on : {"0", "1"})
    childgame::RunInChildProgram(kDigestRunFlag, "MinimapDigestsRun.*", 400000,
                                 {std::string("VORNS_MINIMAP_ON=") + on, "VORNS_BATTLE_SEED=4242",
                                  "VORNS_MINIMAP_DIGESTS=" + folder + "/digests-" + on});
  const std::vector<std::string> without = childgame::TickLines(folder + "/digests-0");
  const std::vector<std::string> with = childgame::TickLines(folder + "/digests-1");
  std::filesystem::remove_all(folder);
  ASSERT_GE(without.size(), size_t(kDigestTicks - 2));
  EXPECT_EQ(without, with);
}

// ---- the child: the game in this process ----

class MinimapImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_MINIMAP_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (MinimapImages.*)";
  }
  // Window pixels: the console lies below the game's view, which the
  // render-area scale follows.
  void Mouse(uint32_t type, int x, int y, bool held) {
    window_ = Application::Instance().window;
    renderPixels_ = false;
    if (type == SDL_MOUSEMOTION) Move(x, y, held ? SDL_BUTTON_LMASK : 0);
    else Button(type == SDL_MOUSEBUTTONDOWN, x, y);
  }
  void Deliver() override { Frames(1); }
  // The minimap frame in pixels {x, y, w, h}.
  bool Frame(float out[4]) {
    const MainHud* hud = MainHud::Current();
    float r[4];
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    if (!hud || !hud->MinimapRect(r) || w <= 0 || h <= 0) return false;
    out[0] = r[0] * float(w), out[1] = r[1] * float(h), out[2] = r[2] * float(w), out[3] = r[3] * float(h);
    return true;
  }
  // The pixel of frame point (u, v), and the world point the minimap maps it to.
  static void At(const float frame[4], float u, float v, int& px, int& py, float& wx, float& wy) {
    px = int(frame[0] + u * frame[2]);
    py = int(frame[1] + v * frame[3]);
    Minimap::Global().MinimapToWorld((float(px) - frame[0]) / frame[2], (float(py) - frame[1]) / frame[3], wx, wy);
  }
};

uint32_t Rgb(uint32_t argb) { return argb & 0x00FFFFFFu; }

TEST_F(MinimapImagesRun, TheMinimapShowsTheBattleAndTakesClicks) {
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  Minimap& minimap = Minimap::Global();
  ASSERT_TRUE(minimap.HasMap()) << "the battle set the minimap up";
  ASSERT_NE(minimap.DisplayTexture(), 0u);
  float frame[4];
  ASSERT_TRUE(Frame(frame));
  GameCamera& camera = GameCamera::Instance();
  // A world unit in pixels on the frame (for the tolerances below).
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  minimap.MinimapToWorld(0.0f, 1.0f, x0, y0);
  minimap.MinimapToWorld(1.0f, 0.0f, x1, y1);
  const float unit = frame[2] / std::max(x1 - x0, y1 - y0);

  // A click moves the camera to the point under the pointer.
  int px = 0, py = 0;
  float wx = 0, wy = 0;
  At(frame, 0.6f, 0.35f, px, py, wx, wy);
  Mouse(SDL_MOUSEMOTION, px, py, false);
  Mouse(SDL_MOUSEBUTTONDOWN, px, py, false);
  ASSERT_TRUE(Frames(2));
  EXPECT_NEAR(camera.TargetX(), wx, 2.0f / unit + 1.0f);
  EXPECT_NEAR(camera.TargetY(), wy, 2.0f / unit + 1.0f);
  // Dragged with the button held, the camera follows; released, it stays.
  int qx = 0, qy = 0;
  float vx = 0, vy = 0;
  At(frame, 0.35f, 0.6f, qx, qy, vx, vy);
  Mouse(SDL_MOUSEMOTION, (px + qx) / 2, (py + qy) / 2, true);
  Mouse(SDL_MOUSEMOTION, qx, qy, true);
  ASSERT_TRUE(Frames(2));
  EXPECT_NEAR(camera.TargetX(), vx, 2.0f / unit + 1.0f);
  EXPECT_NEAR(camera.TargetY(), vy, 2.0f / unit + 1.0f);
  Mouse(SDL_MOUSEBUTTONUP, qx, qy, false);
  Mouse(SDL_MOUSEMOTION, 4, 4, false);
  ASSERT_TRUE(Frames(2));
  EXPECT_NEAR(camera.TargetX(), vx, 2.0f / unit + 1.0f) << "moving without the button leaves the camera";

  // The picture: the display texels where they are drawn on the frame.
  ASSERT_TRUE(minimap.Refresh(true));
  const Shot shot = TakeShot("minimap");
  ASSERT_TRUE(shot.Valid());
  const uint32_t* texels = minimap.DisplayTexels();
  int matching = 0, sampled = 0;
  for (int row = 4; row < 128; row += 8)
    for (int col = 4; col < 128; col += 8) {
      const int x = int(frame[0] + (float(col) + 0.5f) / 128.0f * frame[2]);
      const int y = int(frame[1] + (float(row) + 0.5f) / 128.0f * frame[3]);
      ++sampled;
      int best = 255;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          best = std::min(best, childgame::ChannelDistance(shot.Pixel(x + dx, y + dy), Rgb(texels[row * 128 + col])));
      matching += best <= 24;
    }
  // (The camera frame's lines and the pings cross a few samples.)
  EXPECT_GE(matching * 10, sampled * 8) << matching << " of " << sampled << " samples show the picture";
  // The picture holds the greyed fog (the demo plays with fog of war) and
  // the squares of both players in their colours.
  int grey = 0, own = 0, theirs = 0;
  const Player* p0 = PlayerManager::GetPlayer(0);
  const Player* p1 = PlayerManager::GetPlayer(1);
  ASSERT_TRUE(p0 && p1);
  for (uint32_t i = 0; i < Minimap::kTexels; ++i) {
    grey += FogOfWar::Instance().IsEnabled() && texels[i] == minimap.FogTexels()[i] &&
            texels[i] != minimap.BaseTexels()[i];
    own += Rgb(texels[i]) == Rgb(p0->colour);
    theirs += Rgb(texels[i]) == Rgb(p1->colour);
  }
  if (FogOfWar::Instance().IsEnabled()) {
    EXPECT_GT(grey, 100) << "fogged ground is greyed";
  }
  EXPECT_GE(own, 9) << "player 0's squares";
  EXPECT_GE(theirs, 9) << "player 1's squares";
  // The camera's frame: white lines around its target.
  float box[4];
  MinimapOverlays::CameraFrame(frame, camera.TargetX(), camera.TargetY(), box);
  int white = 0;
  for (int x = int(box[0]) + 2; x < int(box[2]) - 1; ++x)
    for (int dy = -1; dy <= 1; ++dy) {
      const uint32_t p = shot.Pixel(x, int(box[1]) + dy);
      white += (p >> 16 & 255) > 220 && (p >> 8 & 255) > 220 && (p & 255) > 220;
    }
  EXPECT_GE(white, int(box[2] - box[0]) - 4) << "the frame's top edge";

  // A finished building of player 0 flashes on the minimap: a square that
  // shrinks onto the building as it fades in.
  const Shot before = TakeShot("minimap-before-flash");
  ASSERT_TRUE(before.Valid());
  BuildingManager::Cursor cursor = nullptr;
  const Building* building = BuildingManager::FirstBuildingOfPlayer(0, cursor);
  ASSERT_NE(building, nullptr) << "player 0 has a building";
  Z_Vector at;
  building->GetPosition(at);
  ASSERT_NE(BuildingServices::Installed().buildingFinishedNotice, nullptr);
  BuildingServices::Installed().buildingFinishedNotice(at);
  HudAlerts& alerts = HudAlerts::Global();
  ASSERT_TRUE(RunUntil([&] { return alerts.flashes[0].kind != -1 && alerts.flashes[0].alpha >= 0.3f; }, 30000));
  const Shot flash = TakeShot("minimap-flash");
  ASSERT_TRUE(flash.Valid());
  float u = 0, v = 0;
  minimap.WorldToMinimap(at.x, at.y, u, v);
  const int fx = int(frame[0] + u * frame[2]), fy = int(frame[1] + v * frame[3]);
  // Yellow laid over the minimap, however far it has faded in when the shot
  // is drawn: red and green rise together and blue does not.
  const auto yellowed = [](uint32_t p, uint32_t q) {
    const int dr = int(p >> 16 & 255) - int(q >> 16 & 255), dg = int(p >> 8 & 255) - int(q >> 8 & 255);
    const int db = int(p & 255) - int(q & 255);
    return dr >= 25 && dg >= 25 && db < dr - 15;
  };
  int now = 0;
  for (int dy = -30; dy <= 30; ++dy)
    for (int dx = -30; dx <= 30; ++dx) now += yellowed(flash.Pixel(fx + dx, fy + dy), before.Pixel(fx + dx, fy + dy));
  EXPECT_GE(now, 40) << "the flash around " << fx << ", " << fy;

  // An alert far from the camera blinks on the minimap while it lasts.
  alerts.AddAttackAlert({at.x, at.y + 30.0f, 0.0f}, 0);
  ASSERT_TRUE(alerts.AnyAttackAlert());
  minimap.WorldToMinimap(at.x, at.y + 30.0f, u, v);
  const int ax = int(frame[0] + u * frame[2]), ay = int(frame[1] + v * frame[3]);
  // It fades in over 750 ms and blinks every 500 ms: shown whole from 1 s on.
  const uint32_t start = alerts.attackAlerts[0].start;
  ASSERT_TRUE(RunUntil([&] { return GameClock::Instance().gameTime >= start + 1000; }, 30000));
  bool seen = false;
  for (int i = 0; i < 10 && !seen; ++i) {
    const Shot s = TakeShot("minimap-alert");
    ASSERT_TRUE(s.Valid());
    for (int dy = -6; dy <= 6 && !seen; ++dy)
      for (int dx = -6; dx <= 6 && !seen; ++dx) {
        const uint32_t p = s.Pixel(ax + dx, ay + dy);
        seen = (p >> 16 & 255) > 200 && (p >> 8 & 255) < 90 && (p & 255) < 90 && MinimapOverlays::LastPingCount() > 0;
      }
  }
  EXPECT_TRUE(seen) << "a ping at " << ax << ", " << ay;

  // Player 0's units sent across the map: the first one's path still ahead
  // is drawn on the minimap, leg by leg from the unit.
  std::vector<const Unit*> mine;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
    if (n->value->GetOwner() == 0) mine.push_back(n->value);
  ASSERT_FALSE(mine.empty());
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectUnit(mine[0]->GetHandle(), false);
  SelectionManager::SetCurrentType(mine[0]->typeId);
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(mine[0]->GetHandle()));
  float gx = 0, gy = 0;
  minimap.MinimapToWorld(mine[0]->position.x < (x0 + x1) * 0.5f ? 0.9f : 0.1f, 0.5f, gx, gy);
  GameCommands::AddMoveToPositionCommand(0, gx, gy, 0.0f);
  const Unit* walker = mine[0];
  uint32_t most = 0;
  const bool pathed = RunUntil([&] {
    if (walker->path) most = std::max(most, walker->path->WaypointCount());
    return walker->path && walker->path->WaypointCount() >= 2;
  }, 30000);
  ASSERT_TRUE(pathed) << "a path of two waypoints or more: at most " << most << ", order "
                      << walker->orderController.GetFrontOrderType() << " type " << walker->typeId << " at "
                      << walker->position.x << "," << walker->position.y << " to " << gx << "," << gy;
  ASSERT_TRUE(Frames(2));
  EXPECT_GE(MinimapOverlays::LastLegCount(), 2u);
}

class MinimapDigestsRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kDigestRunFlag, "VORNS_MINIMAP_DIGESTS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (MinimapImages.*)";
  }
  void Deliver() override { Frames(1); }
};

TEST_F(MinimapDigestsRun, TicksWithAndWithoutTheMinimap) {
  setenv("VORNS_TRACE", "1", 1);
  const char* onSetting = std::getenv("VORNS_MINIMAP_ON");
  const char* out = std::getenv("VORNS_MINIMAP_DIGESTS");
  ASSERT_TRUE(onSetting && out);
  const bool on = onSetting[0] == '1';
  ASSERT_TRUE(StartDemoBattle(640, 480));
  if (!on) {
    // No minimap, and the alerts reach nothing of the game.
    Minimap::Global().Release();
    Minimap::services = {};
    HudAlerts::services = {};
  }
  ASSERT_EQ(Minimap::Global().HasMap(), on);
  window_ = Application::Instance().window;
  float frame[4] = {};
  const MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  ASSERT_TRUE(hud->MinimapRect(frame));
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  for (int step = 0; GameClock::Instance().tickCount <= kDigestTicks + 2; ++step) {
    ASSERT_LT(step, 2000);
    // Clicks about the minimap now and then (the camera moves both ways).
    if (step % 10 == 0) {
      const int x = int((frame[0] + frame[2] * (0.3f + 0.04f * float(step % 100 / 10))) * float(w));
      const int y = int((frame[1] + frame[3] * 0.5f) * float(h));
      Move(x, y, 0);
      Button(true, x, y);
      Button(false, x, y);
    }
    ASSERT_TRUE(Frames(1));
    const uint32_t next = GameClock::Instance().tickCount + 10;
    ASSERT_TRUE(TickUntil([next] { return GameClock::Instance().tickCount >= next; }));
  }
  childgame::KeepTickLines(root_ + "/log", out, kDigestTicks);
}

}  // namespace minimap_images
