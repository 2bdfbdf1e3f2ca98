// The selections and the game mouse through a quick save and a quick load in
// the running demo battle, played with the mouse and keys: units boxed and
// made control group 2, the worker clicked and a barracks taken from its build
// menu, F5, F9. The loaded battle has the worker selected again and the
// barracks' ghost under the cursor, following it in the frames drawn after the
// pointer moves; 2 then selects group 2. Before the first
// tick after the load blocks 14 and 17 are written again as they were read,
// and two loads of the file go on alike, tick for tick, and take the group's
// select command alike.
// SavedSelections.* runs SavedSelectionsRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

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
#include "hud/MainHud.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "save/SaveGame.h"
#include "scene/HandleLookups.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "tests/game/SavedGameChildTest.h"
#include "tools/kit/KitHudScreen.h"
#include "units/BuildMenuTable.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "tools/kit/KitModelDemo.h"

namespace saved_selections_game_test {

namespace fs = std::filesystem;
constexpr const char* kRunFlag = "VORNS_SAVED_SELECTIONS_RUN";
constexpr int32_t kPeasant = 0, kBarracks = kit::kDemoBarracksType;
// The second digit's group.
constexpr int32_t kGroup2 = 1;
std::vector<std::string> g_compared;

TEST(SavedSelections, SelectionsGroupsAndAPlacementComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedSelectionsRun.*");
}

class SavedSelectionsRun : public childgame::SavedGameChildTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_SELECTIONS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedSelections.*)";
  }
  void Deliver() override { Frames(1); }
  bool Frames(int n) {
    const uint32_t until = GameFrame::framesDrawn + uint32_t(n);
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  static Unit* OwnUnit(int32_t type) {
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(0, c); u; u = UnitManager::GetNextPlayerUnit(0, c))
      if (u->typeId == type && !u->IsDeadOrDying()) return u;
    return nullptr;
  }
  // Open ground at the world point: no unit, building or object under it.
  static bool GroundPixel(const Z_Vector& at, int& px, int& py) {
    Z_Rasterizer::WorldToScreen(at, px, py);
    GameMouse::Ray ray;
    if (!GameMouse::GetRayAt(px, py, ray)) return false;
    Z_Vector ground;
    return GameMouse::services.pickUnit(ray, false) == object_handle::kNone &&
           GameMouse::services.pickBuildingVisual(ray) == object_handle::kNone &&
           GameMouse::services.pickTargetObject(ray) == object_handle::kNone &&
           GameMouse::services.groundPoint(ray, ground);
  }
  bool SelectByClick(const Unit& u) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u.position, x, y);
    for (int dy = 0; dy >= -40; dy -= 2)
      for (int dx = -8; dx <= 8; dx += 2) {
        GameMouse::Ray ray;
        if (!GameMouse::GetRayAt(x + dx, y + dy, ray) ||
            GameMouse::services.pickUnit(ray, true) != ObjectHandle(u.GetHandle()))
          continue;
        Move(x + dx, y + dy);
        Click(x + dx, y + dy);
        Frames(3);
        return SelectionManager::SelectionCount() == 1 && SelectionManager::IsSelected(u.GetHandle());
      }
    return false;
  }
  // A box dragged over the screen points' bounds.
  void Box(int left, int top, int right, int bottom) {
    Move(left, top);
    Button(true, left, top);
    Frames(2);
    Move((left + right) / 2, (top + bottom) / 2, SDL_BUTTON_LMASK);
    Move(right, bottom, SDL_BUTTON_LMASK);
    Frames(2);
    Button(false, right, bottom);
    Frames(2);
  }
  static std::vector<ObjectHandle> LocalLockstepSelection() {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    std::vector<ObjectHandle> out;
    for (uint32_t i = 0; i < SelectionManager::GetPlayerSelectionCount(local); ++i)
      out.push_back(SelectionManager::GetPlayerSelectedUnit(local, i));
    return out;
  }
  static std::vector<ObjectHandle> LocalSelection() {
    std::vector<ObjectHandle> out;
    for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) out.push_back(SelectionManager::SelectedUnit(i));
    std::sort(out.begin(), out.end());
    return out;
  }
  // After a load: group 2 selected, then the turns until the game took it.
  ::testing::AssertionResult SelectGroup(const std::vector<ObjectHandle>& group) {
    Key(SDL_SCANCODE_2);
    if (!Frames(2)) return ::testing::AssertionFailure() << "no frames";
    if (LocalSelection() != group) return ::testing::AssertionFailure() << "group 2 is not selected";
    if (!TickUntil([&] {
          std::vector<ObjectHandle> now = LocalLockstepSelection();
          std::sort(now.begin(), now.end());
          return now == group;
        }, 60000))
      return ::testing::AssertionFailure() << "the game did not take the group";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(SavedSelectionsRun, BoxGroupAndABarracksGhost) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  SetSteepView(25.0f);
  Unit* peasant = OwnUnit(kPeasant);
  ASSERT_NE(peasant, nullptr) << "player 0 starts with a worker";
  const ObjectHandle peasantHandle = peasant->GetHandle();
  const Z_Vector home = peasant->position;
  GameCamera::Instance().SetTarget(home.x, home.y - 6.0f);
  ASSERT_TRUE(Frames(3));

  // ---- a box over player 0's units on the screen, made group 2 ----
  GameClock::Instance().renderTime.frozen = 1;
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  int left = int(view.width), top = int(view.height), right = 0, bottom = 0;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(0, cursor); u; u = UnitManager::GetNextPlayerUnit(0, cursor)) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(u->position, x, y);
    if (u->IsDeadOrDying() || x < 40 || y < 40 || x >= int(view.width) - 40 || y + 20 >= int(0.72f * view.height))
      continue;
    left = std::min(left, x - 20), top = std::min(top, y - 30);
    right = std::max(right, x + 20), bottom = std::max(bottom, y + 20);
  }
  ASSERT_LT(left, right) << "player 0's units are on the screen";
  Box(left, top, right, bottom);
  ASSERT_GE(SelectionManager::SelectionCount(), 2u) << "the box selected player 0's units";
  Key(SDL_SCANCODE_2, {SDL_SCANCODE_LCTRL});
  ASSERT_TRUE(Frames(2));
  ASSERT_EQ(SelectionManager::GetSelectedControlGroup(), kGroup2);
  const std::vector<ObjectHandle> group = LocalSelection();
  GameClock::Instance().renderTime.frozen = 0;
  ASSERT_TRUE(TickUntil([&] {
    std::vector<ObjectHandle> now = LocalLockstepSelection();
    std::sort(now.begin(), now.end());
    return now == group;
  }, 60000)) << "the game took the box";

  // ---- the worker alone, a barracks from its menu under the cursor ----
  const Z_Vector cameraTarget{peasant->position.x, peasant->position.y - 6.0f, 0.0f, 1.0f};
  GameCamera::Instance().SetTarget(cameraTarget.x, cameraTarget.y);
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(SelectByClick(*peasant));
  ASSERT_TRUE(Frames(20));
  ASSERT_EQ(SelectionManager::GetSelectionKind(), SelectionKind::kWorkers);
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  int32_t slot = -1;
  for (int32_t i = 1; i < 16 && slot < 0; ++i) {
    BuildMenuTable::Entry e;
    BuildMenuTable::GetGood(i, e);
    if (e.kind == 3 && e.id == kBarracks) slot = i;
  }
  ASSERT_GT(slot, 0);
  {
    const kit::DemoHudRect r = kit::DemoHudGridSlot(slot);
    const int x = int((r.x + r.width * 0.5f) * float(view.width)), y = int((r.y + r.height * 0.5f) * float(view.height));
    Move(x, y);
    Frames(2);
    Click(x, y);
    Frames(2);
  }
  ASSERT_TRUE(GameMouse::IsPlacing()) << "the menu's barracks follows the pointer";
  // Open ground near the worker, where the ghost stands valid.
  std::vector<std::pair<int, int>> spots;
  for (float dy = 8.0f; dy >= -8.0f && spots.size() < 2; dy -= 4.0f)
    for (float dx = -8.0f; dx <= 8.0f && spots.size() < 2; dx += 8.0f) {
      int sx = 0, sy = 0;
      if (!GroundPixel(Z_Vector{home.x + dx, home.y + dy, 0.0f, 1.0f}, sx, sy)) continue;
      if (!spots.empty() && std::abs(spots[0].first - sx) + std::abs(spots[0].second - sy) < 120) continue;
      Move(sx, sy);
      Frames(3);
      if (GameMouse::PlacementValid()) spots.push_back({sx, sy});
    }
  ASSERT_EQ(spots.size(), 2u) << "two open spots for the barracks near the worker";
  Move(spots[0].first, spots[0].second);
  ASSERT_TRUE(Frames(3));

  // ---- F5, F9 ----
  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  ASSERT_TRUE(GameMouse::IsPlacing());
  Application& app = Application::Instance();
  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000))
      << "F9 reloads";
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000));
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 14 same\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("block 17 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;

  // The worker is selected again, here and in the game, and the ghost is
  // back under the cursor.
  EXPECT_EQ(LocalSelection(), std::vector<ObjectHandle>{peasantHandle});
  EXPECT_TRUE(SelectionManager::IsInPlayerSelection(PlayerManager::GetLocalPlayerIndex(), peasantHandle));
  ASSERT_TRUE(GameMouse::IsPlacing()) << "the placement resumes";
  EXPECT_EQ(GameMouse::PlacementType(), kBarracks);
  // A saved game does not keep the camera: the view is set as before.
  SetSteepView(25.0f);
  GameCamera::Instance().SetTarget(cameraTarget.x, cameraTarget.y);
  ASSERT_TRUE(Frames(3)) << "the loaded battle draws";
  GameClock::Instance().renderTime.frozen = 1;
  std::vector<childgame::Shot> shots;
  for (const auto& [sx, sy] : spots) {
    Move(sx, sy);
    ASSERT_TRUE(Frames(3));
    ASSERT_TRUE(GameMouse::PlacementValid());
    shots.push_back(TakeShot("ghost-" + std::to_string(shots.size())));
    ASSERT_TRUE(shots.back().Valid());
  }
  GameClock::Instance().renderTime.frozen = 0;
  // Each spot shows the ghost in the frame drawn with the cursor over it and
  // not in the other: above the pointer, where the cursor's own picture is not.
  const float scale = float(shots[0].width) / float(view.width);
  for (size_t i = 0; i < 2; ++i) {
    const int x = int(float(spots[i].first) * scale), y = int(float(spots[i].second) * scale);
    EXPECT_GE(childgame::DifferingAround(shots[0], shots[1], x, y - 25, 12), 60) << "the ghost at spot " << i;
  }

  // Group 2 is selected, here and then in the game.
  ASSERT_TRUE(SelectGroup(group));
  EXPECT_FALSE(GameMouse::IsPlacing()) << "a group's selection ends the placement";

  // Two loads of the file go on alike, and take the group alike.
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> first = Digests(200);
  ASSERT_TRUE(SelectGroup(group));
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(200);
  ASSERT_TRUE(SelectGroup(group));
  ASSERT_EQ(first.size(), 200u);
  ASSERT_EQ(second.size(), 200u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
}

}  // namespace saved_selections_game_test
