// Units in the middle of what they were told to do, through a quick save and
// a quick load of the running demo battle: two fighters attacking an enemy, a
// worker building a store and a worker gathering food at the farm, each order
// given as a player gives it, through the game commands executed in their
// turn. Before the first tick after the load the units block, written again,
// is the bytes that were read, every unit's state hashes as at the save, each
// of the four goes on with the order it had, and two loads of the one file go
// on tick for tick alike.
//
// SavedOrders.* runs SavedOrdersRun.* in a child test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "net/GameCommands.h"
#include "save/SaveGame.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"
#include "units/Unit.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace saved_orders_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_ORDERS_RUN";
constexpr const char* kBattleSeed = "20261217";
constexpr int32_t kPeasantType = 0, kKnightType = 1, kStoreType = 16, kFarmType = 14;
// The front order each command gives (the order pool's types); a right
// click on a farm is the gather click.
constexpr int32_t kAttackUnitOrder = 9, kConstructOrder = 12, kHarvestOrder = 13;
constexpr uint16_t kGatherClick = 10;
std::vector<std::string> g_compared;

TEST(SavedOrdersGame, AttacksAConstructionAndAHarvestGoOnAfterTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedOrdersRun.*", 600000);
}

float Planar(const Z_Vector& a, const Z_Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }

Unit* Live(ObjectHandle h) {
  Unit* u = GetUnitByHandle(h);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

int32_t FrontOrder(ObjectHandle h) {
  const Unit* u = Live(h);
  const UnitOrder* o = u ? u->orderController.GetFrontOrder() : nullptr;
  return o ? o->type : -1;
}

std::vector<Unit*> OwnUnits(int32_t player, int32_t type) {
  std::vector<Unit*> out;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (u->typeId == type && !u->IsDeadOrDying()) out.push_back(u);
  return out;
}

Building* OwnBuilding(int32_t player, int32_t type) {
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    if (b->GetType() == type && !b->IsDeadOrRemoved()) return b;
  return nullptr;
}

// What one of the ordered units was doing: its front order (type, pool slot
// and step) and front suborder.
struct Doing {
  int32_t order = -1, suborder = -1;
  uint32_t slot = 0, step = 0;
  bool operator==(const Doing&) const = default;
};

Doing DoingOf(ObjectHandle h) {
  Doing d;
  const Unit* u = Live(h);
  if (!u) return d;
  if (const UnitOrder* o = u->orderController.GetFrontOrder()) d.order = o->type, d.slot = o->poolIndex, d.step = o->step;
  d.suborder = u->orderController.GetFrontSuborderType();
  return d;
}

class SavedOrdersRun : public childgame::SavedGameChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_ORDERS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedOrdersGame.*)";
    setenv("VORNS_BATTLE_SEED", kBattleSeed, 1);
  }
};

TEST_F(SavedOrdersRun, AttacksAConstructionAndAHarvest) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_EQ(PlayerManager::GetLocalPlayerIndex(), 0);
  // Each command replaces the units' orders, so each shows at once.
  GameCommands::profile.queueOrders = false;
  ASSERT_TRUE(TickFor(1000));
  // The knight and the fighter nearest it attack; the two workers work.
  std::vector<Unit*> peasants = OwnUnits(0, kPeasantType);
  ASSERT_FALSE(peasants.empty()) << "player 0 starts with a worker";
  if (peasants.size() < 2) {
    // A second worker beside the first, as its keep would train one.
    Z_Matrix at;
    at.Identity();
    at.m[3][0] = peasants[0]->position.x + 2.0f;
    at.m[3][1] = peasants[0]->position.y;
    at.m[3][2] = UnitServices::TerrainHeight(at.m[3][0], at.m[3][1]);
    ASSERT_NE(UnitManager::CreateUnit(at, 0, kPeasantType, 1.0f, UnitManager::kAnySlot, false, false), nullptr);
    peasants = OwnUnits(0, kPeasantType);
    ASSERT_GE(peasants.size(), 2u);
  }
  const std::vector<Unit*> knights = OwnUnits(0, kKnightType);
  ASSERT_FALSE(knights.empty()) << "player 0 starts with a knight";
  const Unit* partner = nullptr;
  UnitManager::Cursor own = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(0, own); u; u = UnitManager::GetNextPlayerUnit(0, own))
    if (u != knights[0] && u->typeId != kPeasantType && !u->IsDeadOrDying() &&
        (!partner || Planar(u->position, knights[0]->position) < Planar(partner->position, knights[0]->position)))
      partner = u;
  ASSERT_NE(partner, nullptr) << "player 0 has a second fighter";
  const ObjectHandle fighters[2] = {ObjectHandle(knights[0]->GetHandle()), ObjectHandle(partner->GetHandle())};
  const ObjectHandle builder = peasants[0]->GetHandle(), gatherer = peasants[1]->GetHandle();
  const Building* farm = OwnBuilding(0, kFarmType);
  ASSERT_NE(farm, nullptr) << "player 0's farm stands on the demo map";

  // ---- the two attack the enemy nearest the knight ----
  Unit* enemy = nullptr;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(1, c); u; u = UnitManager::GetNextPlayerUnit(1, c))
    if (!u->IsDeadOrDying() &&
        (!enemy || Planar(u->position, knights[0]->position) < Planar(enemy->position, knights[0]->position)))
      enemy = u;
  ASSERT_NE(enemy, nullptr) << "player 1 has units";
  const ObjectHandle target = enemy->GetHandle();
  GameCommands::AddDeselectAllUnitsCommand();
  for (ObjectHandle k : fighters) GameCommands::AddSelectUnitCommand(uint32_t(k));
  GameCommands::AddAttackUnitCommand(0, target);

  // ---- the first worker builds a store on a free site near the farm ----
  UnitConstructionServices::TypeSite store;
  ASSERT_TRUE(UnitConstructionServices::Get().typeSite(kStoreType, store));
  float ax = 0.0f, ay = 0.0f, sx = 1.0f, sy = 1.0f;
  ASSERT_TRUE(UnitOrderServices::Get().buildingSitePoint(kStoreType, ax, ay, sx, sy));
  const float h = std::max(sx * ax, sy * ay) + 1.0f;
  const Z_Vector box{h, h, std::fabs(store.halfExtents.z), 0.0f};
  Z_Vector site{-1.0f, -1.0f, 0.0f, 1.0f};
  for (float dy = -14.0f; dy <= 14.0f; dy += 1.0f)
    for (float dx = -14.0f; dx <= 14.0f; dx += 1.0f) {
      const Z_Vector at{farm->position.x + dx, farm->position.y + dy, 0.0f, 1.0f};
      if (Planar(at, farm->position) < 8.0f) continue;
      const Z_Vector ground{at.x, at.y, UnitServices::TerrainHeight(at.x, at.y), 1.0f};
      if (UnitConstructionServices::Get().placementValid(kStoreType, 0, ground, 0.0f, box) &&
          (site.x < 0.0f || Planar(at, farm->position) < Planar(site, farm->position)))
        site = at;
    }
  ASSERT_GE(site.x, 0.0f) << "a free site for the store near the farm";
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(builder));
  GameCommands::AddConstructBuildingCommand(0, false, kStoreType, site.x, site.y, Z_Quaternion());

  // ---- the second gathers food at the farm ----
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(gatherer));
  GameCommands::AddBuildingTargetCommand(0, kGatherClick, farm->position.x, farm->position.y, 0.0f, farm->GetHandle());

  const auto allOrdered = [&] {
    return FrontOrder(fighters[0]) == kAttackUnitOrder && FrontOrder(fighters[1]) == kAttackUnitOrder &&
           FrontOrder(builder) == kConstructOrder && FrontOrder(gatherer) == kHarvestOrder;
  };
  ASSERT_TRUE(TickUntil([&] { return allOrdered() || !Live(target); }, 60000))
      << "orders " << FrontOrder(fighters[0]) << " " << FrontOrder(fighters[1]) << " " << FrontOrder(builder) << " "
      << FrontOrder(gatherer);
  // A little way into them: the knights on their way, the worker walking to
  // its site, the gatherer to the field.
  ASSERT_TRUE(TickFor(1500));
  ASSERT_TRUE(allOrdered()) << "orders " << FrontOrder(fighters[0]) << " " << FrontOrder(fighters[1]) << " "
                            << FrontOrder(builder) << " " << FrontOrder(gatherer);
  const std::vector<Doing> before = {DoingOf(fighters[0]), DoingOf(fighters[1]), DoingOf(builder),
                                     DoingOf(gatherer)};
  const uint64_t unitsAtSave = UnitManager::StateHash();

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_EQ(UnitManager::StateHash(), unitsAtSave) << "every unit comes back as it was saved";
  const std::vector<Doing> after = {DoingOf(fighters[0]), DoingOf(fighters[1]), DoingOf(builder), DoingOf(gatherer)};
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(after[i] == before[i]) << "unit " << i << ": order " << after[i].order << " in slot " << after[i].slot
                                       << " step " << after[i].step << " suborder " << after[i].suborder << ", saved "
                                       << before[i].order << " in slot " << before[i].slot << " step "
                                       << before[i].step << " suborder " << before[i].suborder;
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 12 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;

  // The loaded battle goes on with them: the same file loaded twice runs
  // alike, tick for tick, and the orders are still carried out.
  const std::vector<uint64_t> first = Digests(150);
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(150);
  ASSERT_EQ(first.size(), 150u);
  ASSERT_EQ(second.size(), 150u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
  EXPECT_TRUE(FrontOrder(builder) == kConstructOrder || OwnBuilding(0, kStoreType) != nullptr)
      << "the worker still builds: order " << FrontOrder(builder);
  EXPECT_EQ(FrontOrder(gatherer), kHarvestOrder) << "the gatherer still gathers";
}

}  // namespace saved_orders_game_test
