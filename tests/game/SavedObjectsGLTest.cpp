// The object block through F5 and F9 in the running demo battle: paused with
// an ore deposit half mined and a tree burning, the screen after the quick
// load is the screen before the quick save, though the battle ran on (the
// deposit regrew, the fire went on) between the two; the deposit and the tree
// hold what they held, and the block, written again before the first tick
// after the load, is the bytes that were read.
//
// SavedObjectsGame.* runs SavedObjectsRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "game/GameFrame.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "net/GamePause.h"
#include "render/Z_Rasterizer.h"
#include "save/SaveGame.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"

namespace saved_objects_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_OBJECTS_RUN";
// The demo's object types: trees burn, ore deposits change their look as
// they are mined.
constexpr int32_t kTree = 0, kOreDeposit = 2;
std::vector<std::string> g_compared;

TEST(SavedObjectsGame, AHalfMinedDepositAndABurningTreeLookTheSameAfterTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedObjectsRun.PausedDepositAndFire");
}

class SavedObjectsRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_OBJECTS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedObjectsGame.*)";
  }
  void Deliver() override {
    const uint32_t until = GameFrame::framesDrawn + 1;
    RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // The live object of the type nearest to a point.
  static Object* NearestOfType(int32_t type, float x, float y) {
    Object* best = nullptr;
    float bestD = 0.0f;
    for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
      Object* o = n->value;
      const float dx = o->position.x - x, dy = o->position.y - y, d = dx * dx + dy * dy;
      if (o->GetTypeId() == type && !o->IsDead() && (!best || d < bestD)) best = o, bestD = d;
    }
    return best;
  }
  // Where the middle of an object's culling box is drawn.
  static void ScreenOf(const Object& o, int& x, int& y) {
    const Z_Vector middle{o.position.x, o.position.y, o.position.z + o.cullOffset.z * o.scale.z, 1.0f};
    Z_Rasterizer::WorldToScreen(middle, x, y);
  }
  // The units walk between the two shots: the demo draws them in their
  // players' red and blue, which the comparison leaves out. The objects (and
  // the buildings, which stand still) are the white blocks it keeps.
  static bool Placed(uint32_t pixel) { return childgame::Leans(pixel, 0xFF0000) || childgame::Leans(pixel, 0x0000FF); }
  // The pixels of the square of half side r around (cx, cy) that differ,
  // the units' left out.
  static int Differing(const childgame::Shot& a, const childgame::Shot& b, int cx, int cy, int r) {
    int n = 0;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x) {
        const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
        if (a.OnScreen(x, y) && !Placed(p) && !Placed(q) && childgame::ChannelDistance(p, q) > 24) ++n;
      }
    return n;
  }
};

TEST_F(SavedObjectsRun, PausedDepositAndFire) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  Application& app = Application::Instance();
  ASSERT_TRUE(TickFor(200));
  const Z_Vector start = PlayerManager::GetLocalPlayer()->startPosition;
  Object* deposit = NearestOfType(kOreDeposit, start.x, start.y);
  Object* tree = deposit ? NearestOfType(kTree, deposit->position.x, deposit->position.y) : nullptr;
  ASSERT_TRUE(deposit && tree) << "the demo map has an ore deposit and a tree";
  // Both shown to the local player and looked at: the deposit half mined
  // (its look changes with what it holds), the tree set on fire.
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  FogOfWar& fog = FogOfWar::Instance();
  for (Object* o : {deposit, tree}) fog.AddRevealArea(local, o->position.x, o->position.y, 12.0f * fog.Spacing());
  GameCamera::Instance().SetTarget(deposit->position.x, deposit->position.y);
  deposit->RemoveResource(deposit->GetContainedResource() / 2.0f);
  tree->AddFire(-1, 12.0f, 1000, false);
  ASSERT_TRUE(TickFor(2000));
  ASSERT_GT(tree->GetFireValue(), 0.0f) << "the tree burns";
  GamePause::SetPaused(true);
  const float ore = deposit->GetContainedResource(), fire = tree->GetFireValue();
  const uint32_t hash = ObjectManager::Instance().StateHash();
  const childgame::Shot before = TakeShot("before");
  ASSERT_TRUE(before.Valid());
  // Where every object on the screen is drawn.
  std::vector<std::pair<int, int>> drawnAt;
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
    int x = 0, y = 0;
    ScreenOf(*n->value, x, y);
    if (before.OnScreen(x, y)) drawnAt.push_back({x, y});
  }
  ASSERT_GE(drawnAt.size(), 3u) << "the view holds objects";
  const ObjectHandle depositHandle = deposit->GetHandle(), treeHandle = tree->GetHandle();

  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  // The battle runs on: the deposit regrows, the fire goes on.
  GamePause::SetPaused(false);
  ASSERT_TRUE(TickFor(4000));
  GamePause::SetPaused(true);
  ASSERT_NE(ObjectManager::Instance().StateHash(), hash);

  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000))
      << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 11 same\n"), std::string::npos) << lines;
  EXPECT_EQ(ObjectManager::Instance().StateHash(), hash);
  deposit = ObjectManager::Instance().GetSlot(object_handle::SlotOf(depositHandle));
  tree = ObjectManager::Instance().GetSlot(object_handle::SlotOf(treeHandle));
  ASSERT_TRUE(deposit && tree);
  ASSERT_EQ(deposit->GetHandle(), depositHandle);
  ASSERT_EQ(tree->GetHandle(), treeHandle);
  EXPECT_FLOAT_EQ(deposit->GetContainedResource(), ore);
  EXPECT_FLOAT_EQ(tree->GetFireValue(), fire);

  // The camera is not in the saved game yet: it looks at the same place.
  GameCamera::Instance().SetTarget(deposit->position.x, deposit->position.y);
  GamePause::SetPaused(true);
  const childgame::Shot after = TakeShot("after");
  ASSERT_TRUE(after.Valid());
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // Around each object. The flames are drawn afresh each frame, and the
  // buildings the computer player placed since the start are not read back
  // yet (their block is not kept): about 4 in 100 pixels differ, where a
  // view without the restored objects differs in about 1 in 3.
  constexpr int kHalf = 24;
  int differing = 0, compared = 0;
  for (const auto& [x, y] : drawnAt) {
    differing += Differing(before, after, x, y, kHalf);
    compared += (2 * kHalf + 1) * (2 * kHalf + 1);
  }
  EXPECT_LT(differing, compared / 10) << "around " << drawnAt.size() << " objects";
}

}  // namespace saved_objects_game_test
