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
  bool QuickSaveWritten() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_ + "/Saves", ec))
      if (e.is_regular_file() && e.path().filename() == "QuickSave") return true;
    return false;
  }
  static Object* FirstOfType(int32_t type) {
    for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next)
      if (n->value->GetTypeId() == type && !n->value->IsDead()) return n->value;
    return nullptr;
  }
  // The units and buildings are made again from the map by the load (their
  // blocks are not read yet) and the units walk: the demo draws them as
  // plain red, blue and white blocks, which the comparison leaves out.
  static bool Placed(uint32_t pixel) {
    return childgame::Leans(pixel, 0xFF0000) || childgame::Leans(pixel, 0x0000FF) ||
           childgame::ChannelDistance(pixel, 0xFFFFFF) < 56;
  }
  static int Differing(const childgame::Shot& a, const childgame::Shot& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
        if (!Placed(p) && !Placed(q) && childgame::ChannelDistance(p, q) > 24) ++n;
      }
    return n;
  }
};

TEST_F(SavedObjectsRun, PausedDepositAndFire) {
  ASSERT_TRUE(StartDemoBattle());
  window_ = Application::Instance().window;
  Application& app = Application::Instance();
  ASSERT_TRUE(TickFor(200));
  Object* deposit = FirstOfType(kOreDeposit);
  Object* tree = FirstOfType(kTree);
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
  deposit = FirstOfType(kOreDeposit);
  tree = FirstOfType(kTree);
  ASSERT_TRUE(deposit && tree);
  EXPECT_FLOAT_EQ(deposit->GetContainedResource(), ore);
  EXPECT_FLOAT_EQ(tree->GetFireValue(), fire);

  // The camera is not in the saved game yet: it looks at the same place.
  GameCamera::Instance().SetTarget(deposit->position.x, deposit->position.y);
  GamePause::SetPaused(true);
  const childgame::Shot after = TakeShot("after");
  ASSERT_TRUE(after.Valid());
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // The fire's flames are drawn afresh each frame: a few pixels may differ.
  EXPECT_LT(Differing(before, after), before.width * before.height / 200);
}

}  // namespace saved_objects_game_test
