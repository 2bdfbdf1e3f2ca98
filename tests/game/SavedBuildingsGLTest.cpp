// The demo battle's buildings through a quick save and a quick load in the
// running game: a training queue of three, the towers at work, a garrison and
// an ordered construction's ghost, and on the catapult map a catapult in
// mid-bombardment, come back; before the first tick after the load block 13
// is written again as it was read and the buildings' digest is the one at the
// save, the loaded bombardment looks as the one that never stopped at the
// same tick, and the same file loaded twice goes on alike, tick for tick. An
// enemy building destroyed out of the local player's sight stays as the
// building he remembers, also after the load.
// SavedBuildings.* runs SavedBuildingsRun.* in a child test program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameStateDigest.h"
#include "game/GroundDecalPool.h"
#include "game/SavedGameHooks.h"
#include "save/SaveGame.h"
#include "save/SavedBuildingsBlock.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "tests/game/BattleFreeze.h"
#include "tests/game/CatapultChildTest.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"

namespace saved_buildings_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_BUILDINGS_RUN";
std::vector<std::string> g_compared;

TEST(SavedBuildings, TheDemoBattlesBuildingsComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedBuildingsRun.QueueTowersAndAGhost");
}

TEST(SavedBuildings, ACatapultInMidBombardmentComesBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedBuildingsRun.CatapultBombarding");
}

TEST(SavedBuildings, AnEnemyBuildingDestroyedUnseenStaysRememberedAfterTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedBuildingsRun.RememberedEnemyBuilding");
}

class SavedBuildingsRun : public childgame::CatapultChildTest<childgame::SavedGameChildTest> {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_BUILDINGS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedBuildings.*)";
  }
  void Freeze() { childgame::FreezeBattle([this] { Frames(1); }); }
  void Thaw() { childgame::ThawBattle(); }
  // The local player's first complete building.
  static Building* LocalBuilding() {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    BuildingManager::Cursor cursor = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(local, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(local, cursor))
      if (b->GetState() == Building::kComplete) return b;
    return nullptr;
  }
};

TEST_F(SavedBuildingsRun, QueueTowersAndAGhost) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(3000));
  ASSERT_GE(BuildingManager::LiveCount(), 4u) << "the demo battle has buildings";
  EXPECT_GE(BuildingWeaponPool::ActiveCount(), 1u) << "its towers are armed";
  Building* home = LocalBuilding();
  ASSERT_NE(home, nullptr);
  // A training queue of three (unit type 0), paid nothing.
  for (int i = 0; i < 3; ++i) home->Queue().Enqueue(1, 0, 0, 0, 0);
  ASSERT_EQ(home->Queue().Count(), 3u);
  const ObjectHandle homeHandle = home->GetHandle();
  // An ordered construction's ghost beside it.
  const Z_Vector at{home->position.x + 12.0f, home->position.y, 0.0f, 1.0f};
  ASSERT_NE(GhostBuildingManager::CreateGhost(home->GetType(), PlayerManager::GetLocalPlayerIndex(), at,
                                              Z_Quaternion(), false),
            nullptr);
  // A unit of the local player garrisoned in a building that takes it.
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Building* keep = nullptr;
  UnitManager::Cursor unitCursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(local, unitCursor); u && !keep;
       u = UnitManager::GetNextPlayerUnit(local, unitCursor)) {
    BuildingManager::Cursor cursor = nullptr;
    for (Building* bd = BuildingManager::FirstBuildingOfPlayer(local, cursor); bd && !keep;
         bd = BuildingManager::NextBuildingOfPlayer(local, cursor))
      if (bd->GetState() == Building::kComplete && bd->CanGarrisonUnit(u) && bd->GarrisonUnit(u)) keep = bd;
  }
  ASSERT_TRUE(TickFor(300));
  const uint32_t garrisoned = keep ? keep->GarrisonCount() : 0;
  const uint32_t buildings = BuildingManager::LiveCount();
  const uint32_t weapons = BuildingWeaponPool::ActiveCount();
  const uint32_t visuals = VisualBuildingManager::ActiveCount();

  const uint32_t queued = home->Queue().Count();
  ASSERT_GE(queued, 2u);
  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  const uint64_t atSave = SavedBuildingsBlock::Digest();
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_EQ(SavedBuildingsBlock::Digest(), atSave);
  EXPECT_EQ(BuildingManager::LiveCount(), buildings);
  EXPECT_EQ(BuildingWeaponPool::ActiveCount(), weapons);
  EXPECT_EQ(VisualBuildingManager::ActiveCount(), visuals);
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 1u);
  Building* back = BuildingManager::Slot(object_handle::SlotOf(homeHandle));
  ASSERT_EQ(back->GetHandle(), homeHandle);
  EXPECT_EQ(back->Queue().Count(), queued);
  if (keep) {
    EXPECT_GE(garrisoned, 1u);
    EXPECT_EQ(BuildingManager::Slot(object_handle::SlotOf(keep->GetHandle()))->GarrisonCount(), garrisoned);
  } else {
    std::printf("no building of the demo battle takes a garrison\n");
  }
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 13 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;

  // The same file loaded twice goes on alike, tick for tick.
  const std::vector<uint64_t> first = Digests(200);
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(200);
  ASSERT_EQ(first.size(), 200u);
  ASSERT_EQ(second.size(), 200u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
}

TEST_F(SavedBuildingsRun, CatapultBombarding) {
  ASSERT_TRUE(StartCatapultBattle());
  Catapult* c = nullptr;
  ASSERT_TRUE(FireFirstCatapult(c));
  // The camera over the impacts, so that the shots below show them; well
  // into the bombardment.
  GameCamera::Instance().SetTarget(c->target.x, c->target.y);
  ASSERT_TRUE(TickFor(1500));
  ASSERT_EQ(c->phase, Catapult::kBombardment);
  // Saved between turns, as the single player's pause stops a battle.
  Freeze();
  const uint64_t catapults = CatapultManager::StateHash();
  const int32_t index = c->index;

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  const uint64_t atSave = SavedBuildingsBlock::Digest();
  // The battle that never stopped, shot at the end of its next turn (a
  // loaded battle draws its first frame after its first turn).
  Thaw();
  ASSERT_TRUE(Frames(1));
  Freeze();
  const uint32_t straightTick = GameClock::Instance().tickCount;
  Frames(3);
  const childgame::Shot straight = TakeShot("catapult-straight");
  ASSERT_TRUE(straight.Valid());
  Thaw();

  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_EQ(SavedBuildingsBlock::Digest(), atSave);
  EXPECT_EQ(CatapultManager::StateHash(), catapults);
  EXPECT_EQ(CatapultManager::Get(index)->phase, Catapult::kBombardment);
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 13 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;

  // The loaded battle at the same tick looks as the one that never stopped:
  // the catapult, the stones in flight, the marker and the impacts' marks.
  // What plays on by the render time alone (dust, smoke, grass in the wind)
  // differs in a few pixels in a hundred.
  ASSERT_TRUE(Frames(1));
  Freeze();
  ASSERT_EQ(GameClock::Instance().tickCount, straightTick);
  Frames(8);
  const childgame::Shot loaded = TakeShot("catapult-loaded");
  ASSERT_TRUE(loaded.Valid());
  int differing = 0, compared = 0;
  for (int y = 0; y < int(float(straight.height) * 0.85f); ++y)
    for (int x = 0; x < straight.width; ++x, ++compared)
      differing += childgame::ChannelDistance(straight.Pixel(x, y), loaded.Pixel(x, y)) > 24;
  std::printf("%d of %d pixels of the world's view differ\n", differing, compared);
  EXPECT_LT(differing, compared / 50);
  Thaw();

  // The bombardment goes on alike after two loads of the file.
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> first = Digests(200);
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(200);
  ASSERT_EQ(first.size(), 200u);
  ASSERT_EQ(second.size(), 200u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
}

TEST_F(SavedBuildingsRun, RememberedEnemyBuilding) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(1000));
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  // An enemy building out of the local player's sight, shown to him for a
  // while by a reveal area, then out of sight again.
  Building* enemy = nullptr;
  for (int32_t player = 0; player < 10 && !enemy; ++player) {
    if (player == local || !PlayerManager::AreEnemies(local, player)) continue;
    BuildingManager::Cursor cursor = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b && !enemy;
         b = BuildingManager::NextBuildingOfPlayer(player, cursor)) {
      const VisualBuilding* v = VisualBuildingManager::Get(b->visual);
      if (v && !v->IsSeen() && !b->IsDeadOrRemoved()) enemy = b;
    }
  }
  ASSERT_NE(enemy, nullptr) << "an enemy building out of sight";
  const VisualBuilding* visual = VisualBuildingManager::Get(enemy->visual);
  FogOfWar& fog = FogOfWar::Instance();
  const float radius = 6.0f * fog.Spacing();
  fog.AddRevealArea(local, enemy->position.x, enemy->position.y, radius);
  ASSERT_TRUE(RunUntil([&] { return visual->IsSeen() && visual->IsShown(); }, 60000)) << "shown while revealed";
  fog.RemoveRevealArea(local, enemy->position.x, enemy->position.y, radius);
  ASSERT_TRUE(RunUntil([&] { return !visual->IsSeen(); }, 60000)) << "out of sight again";
  ASSERT_TRUE(visual->IsShown());
  const ObjectHandle visualHandle = enemy->visual, buildingHandle = enemy->GetHandle();
  const uint32_t buildings = BuildingManager::LiveCount();
  enemy->Kill();
  ASSERT_TRUE(TickUntil([&] { return BuildingManager::LiveCount() < buildings; }, 120000)) << "the building is gone";
  VisualBuilding* remembered = VisualBuildingManager::Get(visualHandle);
  ASSERT_NE(remembered, nullptr);
  ASSERT_TRUE(VisualBuildingManager::IsRemembered(*remembered));
  const uint32_t visuals = VisualBuildingManager::ActiveCount();
  // The remembered building's ground decal (the demo's types have one).
  const ObjectHandle decal = remembered->TypeDecal();
  ASSERT_NE(decal, object_handle::kNone);

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_EQ(BuildingManager::LiveCount(), buildings - 1);
  EXPECT_EQ(VisualBuildingManager::ActiveCount(), visuals);
  remembered = VisualBuildingManager::Get(visualHandle);
  ASSERT_NE(remembered, nullptr) << "the remembered building is back in its slot";
  EXPECT_TRUE(VisualBuildingManager::IsRemembered(*remembered));
  EXPECT_NE(remembered->GetBuildingHandle(), buildingHandle) << "linked to no building";
  // It keeps its decal, and its model stands where it stands before any frame.
  EXPECT_EQ(remembered->TypeDecal(), decal);
  EXPECT_NE(GroundDecalPool::Global().FindByObjectHandle(decal), nullptr);
  ASSERT_TRUE(remembered->HasModel());
  const Z_Matrix placement(remembered->position, remembered->rotation);
  EXPECT_EQ(std::memcmp(&remembered->Model().GetWorld(), &placement, sizeof placement), 0);
  // So does every visual.
  for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i) {
    VisualBuilding* v = VisualBuildingManager::Get(VisualBuildingManager::Slot(i)->GetHandle());
    if (!v || !v->HasModel()) continue;
    const Z_Matrix at(v->position, v->rotation);
    EXPECT_EQ(std::memcmp(&v->Model().GetWorld(), &at, sizeof at), 0) << "visual in slot " << i;
  }
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 13 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;
}

}  // namespace saved_buildings_game_test
