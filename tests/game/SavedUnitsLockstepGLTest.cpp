// A battle of 300 units in mixed orders through a quick save, loaded by two
// programs: in the demo battle player 0 gets 180 fighters in groups of ten
// on the west bank (attacking a position, attacking a unit, moving,
// patrolling, guarding a place, standing their ground) and 30 workers
// gathering at the farm, all ordered through the game commands; player 1
// gets 90 fighters just south of the block.
// The first child game quick-saves once the fight is on and loads the file
// at once; the second starts a demo battle of its own and loads the same
// file. In both the units' state hash right after the load is the one at the
// save, and the two loaded battles trace the same state digest for 200 ticks
// (1,000 under the CTest entry saved_game_two_child_games_1000, label long).
//
// SavedUnitsLockstep.* runs SavedUnitsLockstepRun.* in two child test programs,
// one after the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Matrix.h"
#include "net/GameCommands.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedTwoProgramsChildTest.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitServices.h"

namespace saved_units_lockstep {

constexpr const char* kRunFlag = "VORNS_SAVED_UNITS_LOCKSTEP_RUN";
// The folder the two children share: the saved file, the units hash at the
// save, each child's digests.
constexpr const char* kShared = "VORNS_SAVED_UNITS_LOCKSTEP_SHARED";
constexpr const char* kBattleSeed = "20261218";
constexpr int32_t kPeasantType = 0, kFarmType = 14;
constexpr uint16_t kGatherClick = 10;

TEST(SavedUnitsLockstep, TwoProgramsLoadingABattleOf300UnitsInMixedOrdersAgreeFor200Ticks) {
  // The units hash right after the load, then each tick's digest.
  childgame::ExpectTwoProgramsLoadAlike(kRunFlag, kShared, "SavedUnitsLockstepRun.SavesAndLoads",
                                        "SavedUnitsLockstepRun.LoadsTheFirstProgramsFile",
                                        1 + childgame::TwoProgramTicks(), 900000);
}

class SavedUnitsLockstepRun : public childgame::SavedTwoProgramsChildTest {
 protected:
  void SetUp() override {
    if (!PrepareSharedFolder(kRunFlag, "VORNS_SAVED_UNITS_LOCKSTEP_DIR", kShared))
      GTEST_SKIP() << "runs in a process of its own (SavedUnitsLockstep.*)";
    setenv("VORNS_BATTLE_SEED", kBattleSeed, 1);
  }
  static Unit* Place(int32_t player, int32_t type, float x, float y) {
    Z_Matrix at;
    at.Identity();
    at.m[3][0] = x;
    at.m[3][1] = y;
    at.m[3][2] = UnitServices::TerrainHeight(x, y);
    return UnitManager::CreateUnit(at, player, type, 1.0f, UnitManager::kAnySlot, false, false);
  }
  // The unit types a player's fighters start with (workers left out).
  static std::vector<int32_t> FighterTypes(int32_t player) {
    std::set<int32_t> types;
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
      if (u->typeId != kPeasantType && !u->IsDeadOrDying()) types.insert(u->typeId);
    return {types.begin(), types.end()};
  }
  // The units hash right after the load, which is the one at the save, then
  // each tick's digest.
  void TraceLoadedBattle(const std::string& file) {
    const uint64_t units = UnitManager::StateHash();
    EXPECT_EQ(units, Noted("units-at-save")) << "every unit comes back as it was saved";
    WriteTrace(file, {std::to_string(units)}, childgame::TwoProgramTicks());
  }
};

TEST_F(SavedUnitsLockstepRun, SavesAndLoads) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  GameCommands::profile.queueOrders = false;
  ASSERT_TRUE(TickFor(1000));
  const std::vector<int32_t> ours = FighterTypes(0), theirs = FighterTypes(1);
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  // The demo valley is 64 across, the river in its middle: player 0's
  // fighters in a block on the west bank, player 1's just south of them,
  // 1.8 apart, ten a row; the workers east of them.
  const Z_Vector home = PlayerManager::GetPlayer(0)->startPosition;
  const Z_Vector target{12.0f, 50.0f, 0.0f, 1.0f};
  std::vector<ObjectHandle> fighters, workers, enemies;
  for (int i = 0; i < 180; ++i) {
    Unit* u = Place(0, ours[size_t(i) % ours.size()], 4.0f + float(i % 10) * 1.8f, 8.0f + float(i / 10) * 1.8f);
    ASSERT_NE(u, nullptr) << i;
    fighters.push_back(u->GetHandle());
  }
  for (int i = 0; i < 90; ++i) {
    Unit* u = Place(1, theirs[size_t(i) % theirs.size()], 4.0f + float(i % 10) * 1.8f, 43.0f + float(i / 10) * 1.8f);
    ASSERT_NE(u, nullptr) << i;
    enemies.push_back(u->GetHandle());
  }
  BuildingManager::Cursor bc = nullptr;
  const Building* farm = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, bc); b && !farm;
       b = BuildingManager::NextBuildingOfPlayer(0, bc))
    if (b->GetType() == kFarmType && !b->IsDeadOrRemoved()) farm = b;
  ASSERT_NE(farm, nullptr) << "player 0's farm stands on the demo map";
  for (int i = 0; i < 30; ++i) {
    Unit* u = Place(0, kPeasantType, 22.0f + float(i % 5) * 1.5f, 10.0f + float(i / 5) * 1.5f);
    ASSERT_NE(u, nullptr) << i;
    workers.push_back(u->GetHandle());
  }
  ASSERT_EQ(fighters.size() + workers.size() + enemies.size(), 300u);

  // Groups of ten, each selected and ordered as a player would.
  const auto select = [](const std::vector<ObjectHandle>& units, size_t first) {
    GameCommands::AddDeselectAllUnitsCommand();
    for (size_t i = first; i < first + 10 && i < units.size(); ++i) GameCommands::AddSelectUnitCommand(units[i]);
  };
  for (size_t g = 0; g < fighters.size() / 10; ++g) {
    select(fighters, g * 10);
    const float fx = target.x + float(g % 4) * 2.0f, fy = target.y + float(g % 5) * 1.5f;
    switch (g % 6) {
      case 0: GameCommands::AddAttackPositionCommand(0, fx, fy, UnitServices::TerrainHeight(fx, fy)); break;
      case 1: GameCommands::AddAttackUnitCommand(0, enemies[(g * 7) % enemies.size()]); break;
      case 2: GameCommands::AddMoveToPositionCommand(0, fx, fy, UnitServices::TerrainHeight(fx, fy)); break;
      case 3: GameCommands::AddPatrolCommand(0, fx, fy - 20.0f); break;
      case 4:
        GameCommands::AddGuardLocationCommand(0, home.x, home.y, UnitServices::TerrainHeight(home.x, home.y));
        break;
      default: GameCommands::AddStandGroundCommand(0); break;
    }
  }
  for (size_t g = 0; g < workers.size() / 10; ++g) {
    select(workers, g * 10);
    GameCommands::AddBuildingTargetCommand(0, kGatherClick, farm->position.x, farm->position.y, 0.0f,
                                           farm->GetHandle());
  }
  GameCommands::AddDeselectAllUnitsCommand();
  // The fight well under way.
  ASSERT_TRUE(TickFor(30000));
  int ordered = 0, hurt = 0;
  std::set<int32_t> orderTypes;
  for (const std::vector<ObjectHandle>* list : {&fighters, &workers, &enemies})
    for (ObjectHandle h : *list) {
      const Unit* u = GetUnitByHandle(h);
      if (!u || ObjectHandle(u->GetHandle()) != h) {
        ++hurt;  // killed and gone
        continue;
      }
      if (const UnitOrder* o = u->orderController.GetFrontOrder()) ++ordered, orderTypes.insert(o->type);
      hurt += u->IsDeadOrDying() || u->health < float(u->GetMaxHealth());
    }
  EXPECT_GT(ordered, 150) << "units in orders at the save";
  EXPECT_GT(hurt, 0) << "units fighting at the save";
  EXPECT_GE(orderTypes.size(), 5u) << "mixed orders at the save";
  std::cout << ordered << " units in " << orderTypes.size() << " kinds of orders, " << hurt
            << " hurt or killed at the save\n";

  Note("units-at-save", UnitManager::StateHash());
  ASSERT_TRUE(SaveShareAndReload());
  TraceLoadedBattle("first");
}

TEST_F(SavedUnitsLockstepRun, LoadsTheFirstProgramsFile) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  ASSERT_TRUE(LoadShared());
  TraceLoadedBattle("second");
}

}  // namespace saved_units_lockstep
