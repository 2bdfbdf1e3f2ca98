// The loader's worker callback, its waits and its restarts.
#include "game/BattleLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/Application.h"
#include "game/BattlePathing.h"
#include "game/PathCategory.h"
#include "game/World.h"
#include "game/GameSetup.h"
#include "game/GameSettings.h"
#include "game/GroundDecalPool.h"
#include "game/SavedGameHooks.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedBuildings.h"
#include "tools/kit/KitSavedCamera.h"
#include "tools/kit/KitSavedComputerPlayers.h"
#include "tools/kit/KitSavedInterface.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/KitSavedSelection.h"
#include "tools/kit/KitSavedPowers.h"
#include "tools/kit/KitSavedMotion.h"
#include "tools/kit/KitSavedWorld.h"
#include "tools/kit/KitSavedObjects.h"
#include "pathing/DynamicConnectivity.h"
#include "pathing/PathFinder.h"

// Block 12 without units for the version-5 files these tests write (no
// creature areas before version 7).
static kit::UnitsBlockDesc NoUnitsBeforeVersion7() {
  kit::UnitsBlockDesc units;
  units.withAreas = false;
  return units;
}


namespace {

bool WaitForLoad() {
  for (int i = 0; i < 500 && BattleLoader::loading.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return BattleLoader::loading.load() == 0;
}

bool Never() { return false; }

// The worker drops its callbacks when it stops, so every load must register
// the loader's again: a second load in one run must load too.
// (The menus' level loads like a battle: with no level named its load fails
// at the map, and stores 0 each time.)
TEST(BattleLoader, EveryStartLoadsAgain) {
  BattleLoader loader;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(loader.Start(BattleLoader::Kind::MainMenu)) << round;
    EXPECT_TRUE(WaitForLoad()) << round;
    EXPECT_EQ(loader.result.load(), 0) << round;
    EXPECT_EQ(BattleLoader::menuLevel.load(), 1) << round;
    loader.Stop();
  }
}

// A load that fails stores 0, however often the worker calls the callback
// afterwards; a map that cannot be read is a fatal failure, handed over. The
// load runs in a child process: it resets more of the game than one test owns.
TEST(BattleLoader, AFailedLoadKeepsItsResultAndHandsOverTheFatalMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    GameSetup::Instance().mapPath = "NoSuchMap.ksv";
    BattleLoader loader;
    loader.kind = BattleLoader::Kind::Battle;
    loader.result.store(1);
    BattleLoader::loading.store(1);
    BattleLoader::LoadBattleTick(&loader, nullptr);
    const char16_t* fatal = BattleLoader::fatalMessage.load();
    bool ok = BattleLoader::loading.load() == 0 && loader.result.load() == 0 && fatal &&
              std::u16string(fatal) == u"BAD LEVEL!";
    for (int i = 0; i < 3; ++i) BattleLoader::LoadBattleTick(&loader, nullptr);
    ok = ok && loader.result.load() == 0;
    // Once the flag is clear the callback touches nothing.
    loader.result.store(1);
    BattleLoader::LoadBattleTick(&loader, nullptr);
    ok = ok && loader.result.load() == 1;
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// The load applies the effective detail before the map: the ground decals'
// layer threshold follows it even when nothing about the frame rate changed.
TEST(BattleLoader, TheLoadHandsTheGroundDecalsTheDetailsLayerThreshold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    GameSetup::Instance().mapPath = "NoSuchMap.ksv";
    GameSettings& settings = GameSettings::Instance();
    settings.userDetail = 80;
    settings.adaptiveDetail = 100;
    GroundDecalPool::Global().SetLayerThreshold(-1);
    BattleLoader loader;
    loader.kind = BattleLoader::Kind::Battle;
    BattleLoader::loading.store(1);
    BattleLoader::LoadBattleTick(&loader, nullptr);
    const bool ok = GroundDecalPool::Global().LayerThreshold() == 2 && GameSettings::globalDetailReduction == 80;
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Closing the window (the state becomes Quit) ends a wait at once.
TEST(BattleLoader, AWaitEndsWhenTheApplicationQuits) {
  Application& app = Application::Instance();
  app.state = kStateBattleLoading;
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    app.state = kStateQuit;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(BattleLoader::WaitUntil(&Never));
  closer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  app.state = kStateStartUp;
}

// A call the loader thread hands over (a script's Load) runs on the main
// thread, in the loading frame, while the loader waits; its result comes back.
std::thread::id g_ranOn;
bool HandedOverYes() {
  g_ranOn = std::this_thread::get_id();
  return true;
}
bool HandedOverNo() {
  g_ranOn = std::this_thread::get_id();
  return false;
}

TEST(BattleLoader, ACallHandedToTheMainThreadRunsThere) {
  Application& app = Application::Instance();
  app.state = kStateBattleLoading;
  for (bool result : {true, false}) {
    g_ranOn = {};
    std::atomic<int> answer{-1};
    std::thread loader([&] { answer = BattleLoader::RunOnMainThread(result ? &HandedOverYes : &HandedOverNo); });
    while (answer.load() == -1) {
      BattleLoader::RunMainThreadCall();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    loader.join();
    EXPECT_EQ(answer.load(), result ? 1 : 0);
    EXPECT_EQ(g_ranOn, std::this_thread::get_id());
  }
  app.state = kStateStartUp;
}

// The path finder comes up in path mode 5 over the map's grids, its grid
// search covering the larger side of a map that is not square, with the
// connectivity table sized to category 0's metaregions; all of it goes with
// the battle.
TEST(BattleLoader, ThePathFinderComesUpWithTheBattle) {
  World world;
  world.pathCategories.resize(1);
  world.pathCategories[0].passabilityGrid = std::make_unique<Z_BitGrid>();
  world.pathCategories[0].passabilityGrid->Allocate(30, 50);
  ASSERT_TRUE(BattlePathing::Build(world));
  PathFinder& finder = *PathFinder::Global();
  EXPECT_TRUE(finder.IsInitialised());
  EXPECT_EQ(PathFinder::PathMode(), PathFinder::kModeCombined);
  ASSERT_NE(finder.GetRegionSearch(), nullptr);
  EXPECT_EQ(DynamicConnectivity::MetaregionCount(), 0u);
  BattlePathing::Free(world);
  EXPECT_FALSE(finder.IsInitialised());
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 0u);
}

// A saved game whose first block parses but does not fit the battle being
// built fails the load at that block's step, before the map: no fatal message,
// the loading flag clear, and the saved game's file and version table let go.
TEST(BattleLoader, ASavedGameBlockThatFailsEndsTheLoadAndClosesTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    // A small decal pool for block 2 (the game's is made at start-up).
    GroundDecalPool::Global().Init(16, 722, 1000, nullptr, nullptr, 0);
    SavedGameHooks::Install();
    SaveGameBlocks::Register(
        0, nullptr,
        [](Z_ByteReader& in) {
          uint32_t first = 0, second = 0;
          return in.ReadU32(first) && in.ReadU32(second);
        },
        [] { return false; });
    kit::SavedGameDesc d;
    d.saveVersion = 5;  // no profile GUID
    d.record = kit::DemoGameRecord();
    d.blocks[1] = kit::WorldBlock({});
    kit::AddDecalBlock(d);  // block 2
    Z_ByteWriter two;
    two.WriteU32(1);
    two.WriteU32(2);
    d.blocks[0] = two.Bytes();
    d.blocks[5] = kit::PlayerBlock({});
    d.blocks[6] = kit::UnitGeneratorBlock({});
    d.blocks[10] = kit::FogBlock({});
    d.blocks[3] = kit::ProjectileBlock({});
    d.blocks[4] = kit::PathingBlock({});
    d.blocks[12] = kit::UnitsBlock(NoUnitsBeforeVersion7());
    kit::AddDefaultLaterBlocks(d);
    bool ok = SaveGame::LoadImage(kit::BuildSavedGame(d)) && SaveGame::IsLoading() &&
              Application::Instance().state.load() == kStateReloadBattle;
    BattleLoader loader;
    loader.kind = BattleLoader::Kind::Battle;
    BattleLoader::loading.store(1);
    BattleLoader::LoadBattleTick(&loader, nullptr);
    ok = ok && loader.result.load() == 0 && BattleLoader::fatalMessage.load() == nullptr &&
         !SaveGame::IsLoading() && SaveGameHeader::current == nullptr;
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
