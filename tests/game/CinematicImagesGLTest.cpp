// The cinematic window, the matte walls and the players panel in the demo
// battle, in a process of its own: in a skirmish the players panel lists the
// two players with their colour swatches; a cinematic then shows both
// letterbox bars, a unit of the battle live in the right portrait's view,
// and a matte wall that closes the view past the map's edge.
//
// CinematicImages.* runs CinematicImagesRun.* in a child test program. The
// child keeps its screenshots in VORNS_CINEMATIC_PANEL_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Matrix.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameSetup.h"
#include "hud/CinematicWindow.h"
#include "hud/InGameInterface.h"
#include "hud/MatteBoxList.h"
#include "hud/PlayersPanel.h"
#include "net/MultiplayerSession.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "tools/kit/KitHudPanels.h"
#include "tools/kit/KitTexture.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace cinematic_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_CINEMATIC_PANEL_RUN";
constexpr const char* kDigestRunFlag = "VORNS_CINEMATIC_PANEL_DIGESTS_RUN";
constexpr uint32_t kDigestTicks = 60;

TEST(CinematicImages, PlayersPanelThenBarsPortraitAndMatteWall) {
  childgame::RunInChildProgram(kRunFlag, "CinematicImagesRun.Players*");
}

TEST(CinematicImages, PresentationLeavesTheTickDigestsAlone) {
  char name[] = "/tmp/vorns-presentation-digests-XXXXXX";
  const std::string folder = mkdtemp(name);
  for (const char* shown : {"0", "1"})
    childgame::RunInChildProgram(kDigestRunFlag, "CinematicImagesRun.Digests*", 240000,
                                 {std::string("VORNS_PRESENTATION_SHOWN=") + shown, "VORNS_BATTLE_SEED=4242",
                                  "VORNS_PRESENTATION_DIGESTS=" + folder + "/digests-" + shown});
  const std::vector<std::string> without = childgame::TickLines(folder + "/digests-0");
  const std::vector<std::string> with = childgame::TickLines(folder + "/digests-1");
  std::filesystem::remove_all(folder);
  ASSERT_GE(without.size(), size_t(kDigestTicks - 2));
  EXPECT_EQ(without, with);
}

class CinematicImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_CINEMATIC_PANEL_IMAGES_DIR") &&
        !PrepareGameFolder(kDigestRunFlag, "VORNS_PRESENTATION_DIGESTS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (CinematicImages.*)";
  }
  static uint32_t At(const Shot& shot, float fx, float fy) {
    return shot.Pixel(int(fx * float(shot.width)), int(fy * float(shot.height)));
  }
};

TEST_F(CinematicImagesRun, PlayersPanelThenBarsPortraitAndMatteWall) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  // The level start built the players panel and the shell put it up: in a
  // game of this kind it holds the local player's campaign row, hidden.
  auto* panel = dynamic_cast<PlayersPanel*>(InGameInterface::GetWindow(InGameInterface::kPlayersPanel));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(UIManager::IsScreenShown(panel));
  EXPECT_EQ(panel->rowCount, 1u);
  EXPECT_FALSE(panel->shown);
  // A local skirmish lists every player: shown again, the panel fills its rows anew.
  GameSetup::Instance().gameType = 3;
  const uint32_t mode = MultiplayerSession::gameMode;
  MultiplayerSession::gameMode = 2;
  panel->OnShow();
  ASSERT_TRUE(Frames(3));
  ASSERT_EQ(panel->rowCount, 2u);
  EXPECT_EQ(panel->rowPlayer[0], PlayerManager::GetLocalPlayerIndex());
  const Shot players = TakeShot("players");
  ASSERT_TRUE(players.Valid());
  for (uint32_t r = 0; r < 2; ++r) {
    const UIImage* swatch = panel->swatches[r];
    ASSERT_FALSE(swatch->hidden) << r;
    const Player* player = PlayerManager::GetPlayer(panel->rowPlayer[r]);
    ASSERT_NE(player, nullptr);
    const uint32_t pixel = At(players, swatch->position.x + swatch->width * 0.5f,
                              swatch->position.y + swatch->height * 0.5f);
    EXPECT_TRUE(childgame::Leans(pixel, player->colour & 0xFFFFFFu))
        << r << std::hex << " " << pixel << " " << player->colour;
  }
  MultiplayerSession::gameMode = mode;

  // A unit of the local player to speak.
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  UnitManager::Cursor cursor;
  Unit* actor = UnitManager::GetFirstPlayerUnit(local, cursor);
  ASSERT_NE(actor, nullptr);
  auto* cinematic = dynamic_cast<CinematicWindow*>(InGameInterface::GetWindow(InGameInterface::kCinematic));
  ASSERT_NE(cinematic, nullptr);
  InGameInterface::ShowCinematicBars();
  cinematic->EnableRightPortrait(true);
  cinematic->SetRightActor(int32_t(actor->GetHandle()));
  cinematic->SetRightBackgroundAlpha(1.0f);
  cinematic->SetRightUnitAlpha(1.0f);
  ASSERT_TRUE(Frames(3));
  const Shot bare = TakeShot("cinematic");
  ASSERT_TRUE(bare.Valid());
  // Both bars black over the battle that showed there before.
  for (float y : {kit::kDemoBarHeight * 0.5f, 1.0f - kit::kDemoBarHeight * 0.5f}) {
    EXPECT_EQ(At(bare, 0.5f, y) & 0xFFFFFF, 0u) << y;
  }
  // The portrait's view shows the unit over its background.
  const UIWidget* back = cinematic->Background(CinematicWindow::kRight);
  const uint32_t plain = back->color.argb & 0xFFFFFF;
  int unitPixels = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const float fx = back->position.x + back->width * (0.05f + 0.9f * float(x) / 19.0f);
      const float fy = back->position.y + back->height * (0.05f + 0.9f * float(y) / 19.0f);
      unitPixels += childgame::ChannelDistance(At(bare, fx, fy), plain) > 40;
    }
  EXPECT_GT(unitPixels, 8) << "the actor in its view";
  EXPECT_EQ(cinematic->Portrait(CinematicWindow::kRight).Actor(), int32_t(actor->GetHandle()));

  // A tall wall just past the map's edge.
  ASSERT_TRUE(MatteBoxList::Add(int32_t(kit::kDemoPanelTexture), 20.0f, 2.0f, 400.0f, -10.0f));
  ASSERT_TRUE(Frames(3));
  const Shot walled = TakeShot("matte");
  ASSERT_TRUE(walled.Valid());
  // Past the far edge the view showed nothing (the cleared black); the wall covers it.
  int empty = 0, covered = 0;
  for (int y = int(kit::kDemoBarHeight * float(walled.height)) + 2; y < int(0.6f * float(walled.height)); y += 4)
    for (int x = 0; x < walled.width; x += 4) {
      if ((bare.Pixel(x, y) & 0xFFFFFF) != 0) continue;
      ++empty;
      covered += (walled.Pixel(x, y) & 0xFFFFFF) != 0;
    }
  ASSERT_GT(empty, 20) << "the view reaches past the map's edge";
  EXPECT_GT(covered, empty / 2) << "the wall in view";
}

TEST_F(CinematicImagesRun, DigestsWithAndWithoutThePresentation) {
  // The tick trace goes to this child's log, which the test reads back.
  setenv("VORNS_TRACE", "1", 1);
  const char* shownSetting = std::getenv("VORNS_PRESENTATION_SHOWN");
  const char* out = std::getenv("VORNS_PRESENTATION_DIGESTS");
  ASSERT_TRUE(shownSetting && out);
  const bool shown = shownSetting[0] == '1';
  ASSERT_TRUE(StartDemoBattle(640, 480));
  UnitManager::Cursor cursor = nullptr;
  const Unit* unit = UnitManager::GetFirstPlayerUnit(PlayerManager::GetLocalPlayerIndex(), cursor);
  ASSERT_NE(unit, nullptr);
  const int32_t handle = int32_t(unit->GetHandle());
  auto* cinematic = dynamic_cast<CinematicWindow*>(InGameInterface::GetWindow(InGameInterface::kCinematic));
  auto* panel = dynamic_cast<PlayersPanel*>(InGameInterface::GetWindow(InGameInterface::kPlayersPanel));
  ASSERT_TRUE(cinematic && panel);
  for (int step = 0; GameClock::Instance().tickCount <= kDigestTicks + 2; ++step) {
    ASSERT_LT(step, 400);
    if (shown) {
      switch (step % 6) {
        case 0:
          InGameInterface::ShowCinematicBars();
          cinematic->EnableRightPortrait(true);
          cinematic->SetRightActor(handle);
          cinematic->FadeRightUnit(300, 1.0f);
          cinematic->FadeRightBackground(300, 1.0f);
          break;
        case 1: MatteBoxList::Add(int32_t(kit::kDemoPanelTexture), 20.0f, 2.0f, 400.0f, -10.0f); break;
        case 2: panel->SetCampaignScore(uint32_t(step)), panel->ShowRows(true); break;
        case 3: cinematic->EnableLeftPortrait(true), cinematic->SetLeftActor(handle); break;
        case 4: MatteBoxList::Clear(); break;
        default:
          cinematic->EnableRightPortrait(false);
          InGameInterface::HideCinematicBars();
          break;
      }
    }
    ASSERT_TRUE(Frames(2));
    const uint32_t next = GameClock::Instance().tickCount + 4;
    ASSERT_TRUE(TickUntil([next] { return GameClock::Instance().tickCount >= next; }));
  }
  childgame::KeepTickLines(root_ + "/log", out, kDigestTicks);
}

}  // namespace cinematic_images
