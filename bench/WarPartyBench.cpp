// Sixteen war parties of 30 units each attack with focus: one queue run per
// party (the order issued again, its action searching a target within 20 of
// the party's centre for every member and giving it the attack order),
// against a plain loop that does the same search and order per member. The
// battle: 1,000 units and 200 buildings spread evenly over a 512 x 512 map
// cut by a few walls; the members are player 1's first 480 units. Compare
// the two within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "bench/BenchPathing.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr float kMap = 512.0f;
constexpr uint32_t kCells = 256;
constexpr float kCell = 2.0f;
constexpr int kUnitsAcross = 32;
constexpr int kUnitCount = 1000;
constexpr int kBuildingsAcross = 14;
constexpr uint32_t kParties = 16;
constexpr uint32_t kMembers = 30;
constexpr float kRadius = 20.0f;

struct Battle {
  std::vector<Unit*> units;
  std::vector<Unit*> members;
  std::vector<WarParty*> parties;
  std::vector<Z_Vector> centres;
  Z_BitGrid bits;
  Regions set;
  AIPlayer* ai = nullptr;
  AIRegionRecord region;

  Battle() {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<19>();
    db.Add<31>();
    auto& t = db.Add<24>();
    t.maxHealth = 100;
    t.sightRange = 30.0f;
    t.turnRate = 7;
    t.innateGear = t.baseValue = -1;
    t.meleeWeapon = 0;
    t.missileWeapon = -1;
    t.meleeType = 1;
    t.revealBitA1 = t.revealBitA2 = t.revealBitB1 = t.revealBitB2 = -1;
    t.battleGear0 = t.battleGear1 = t.battleGear2 = t.battleGear3 = -1;
    t.partyLimit = t.partyLimitAtDifficulty0 = -1;
    db.Add<29>().maxRange = 1.5f;
    auto& b = db.Add<25>();
    b.side = 1;
    b.baseMaxHitPoints = 1000;
    b.upgradesTo = b.upgradedFrom = b.placeOfPowerType = -1;
    b.weapon0 = b.weapon1 = b.weapon2 = -1;
    b.destructionEffect = b.destructionSound = b.damageLevel1Effect = b.damageLevel1Sound = -1;
    b.damageLevel2Effect = b.damageLevel2Sound = -1;
    auto& assault = db.Add<125>();
    assault.primaryBehaviour = 0;
    assault.secondaryBehaviour = assault.tertiaryBehaviour = -1;
    for (int table : {19, 24, 25, 29, 31, 125}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    PlayerManager::players[1].active = PlayerManager::players[2].active = 1;
    PlayerManager::players[1].computer = 1;

    std::vector<uint8_t> passable(size_t(kCells) * kCells, 1);
    for (uint32_t wall : {64u, 128u, 192u})
      for (uint32_t y = 0; y < kCells; ++y)
        if (y < 120 || y > 136) passable[y * kCells + wall] = 0;
    BuildBenchPathing(passable, kCells, kCells, kCell, 16, {}, bits, set);

    SynchronisedRandoms::Seed(3);
    SpatialIndexes::SizeForMap(kMap, kMap);
    UnitManager::Init();
    UnitManager::LevelInit();
    BuildingManager::Create();
    const float step = kMap / float(kUnitsAcross);
    for (int i = 0; i < kUnitsAcross * kUnitsAcross && int(units.size()) < kUnitCount; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = step * (float(i % kUnitsAcross) + 0.5f);
      m.m[3][1] = step * (float(i / kUnitsAcross) + 0.5f);
      Unit* u = UnitManager::CreateUnit(m, 1 + i % 2, 0, 1.0f, UnitManager::kAnySlot, false, false);
      if (!u) continue;
      u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
      u->UpdateSpatialIndex();
      units.push_back(u);
      if (u->owner == 1 && members.size() < kParties * kMembers) members.push_back(u);
    }
    const float bstep = kMap / float(kBuildingsAcross);
    for (int i = 0; i < kBuildingsAcross * kBuildingsAcross + 4; ++i) {
      const float x = i < kBuildingsAcross * kBuildingsAcross ? bstep * (float(i % kBuildingsAcross) + 0.25f)
                                                              : 100.0f + 100.0f * float(i % 4);
      const float y = i < kBuildingsAcross * kBuildingsAcross ? bstep * (float(i / kBuildingsAcross) + 0.25f) : 256.0f;
      Building* building = BuildingManager::CreateBuilding(0, 1 + i % 2, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
      if (!building) continue;
      building->footprintHalfExtents = Z_Vector{3.0f, 3.0f, 3.0f, 1.0f};
      building->UpdateSpatialIndex();
    }

    // The computer player and its sixteen deployed parties, each attacking
    // about its members' centre.
    AIProfileList::Instance().Build();
    WarPartyOrderPool::CreatePools();
    AIManager::Create();
    AIManager::AddAI(1);
    ai = AIManager::GetAIPlayer(1);
    ai->latestEnemyRegion = &region;
    for (uint32_t k = 0; k < kParties && ai; ++k) {
      WarParty* party = ai->warParties.Create();
      party->spec.type = 0;
      Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
      for (uint32_t i = 0; i < kMembers; ++i) {
        Unit* u = members[k * kMembers + i];
        party->AddUnit(*u);
        centre.x += u->position.x / float(kMembers);
        centre.y += u->position.y / float(kMembers);
      }
      party->Deploy(true, 0);
      parties.push_back(party);
      centres.push_back(centre);
    }
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

// Every member back to an idle order.
void ClearMemberOrders(Battle& b) {
  for (Unit* u : b.members) u->orderController.Init(u);
}

void BM_WarPartyAttackWithFocus(benchmark::State& state) {
  Battle& b = TheBattle();
  state.counters["parties"] = double(b.parties.size());
  state.counters["members"] = double(b.members.size());
  uint64_t attacking = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < b.parties.size(); ++k) {
      WarParty& party = *b.parties[k];
      WarPartyOrderPool::IssueAttackWithFocus(party, b.centres[k], kRadius, 0, 1, 1, 0);
      party.queue.Run(0);
    }
    for (Unit* u : b.members) attacking += u->orderController.GetFrontOrderType() == 9;
    ClearMemberOrders(b);
  }
  state.counters["attacking"] = double(attacking) / double(state.iterations());
}
BENCHMARK(BM_WarPartyAttackWithFocus);

void BM_PlainFocusLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  const AttackFocusEntry any{AI_FOCUS_ANY, -1, -1, -1};
  uint64_t attacking = 0, found = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < b.parties.size(); ++k)
      for (uint32_t i = 0; i < kMembers; ++i) {
        Unit* u = b.members[k * kMembers + i];
        SceneObject* target = AIWorldQueries::FindFocusTargetInRadius(&any, 1, 1, b.centres[k], kRadius, u);
        if (!target) continue;
        ++found;
        if (object_handle::KindOf(target->GetHandle()) == object_handle::kUnit)
          UnitOrderPool::IssueAttackUnit(u, target->GetHandle(), 0, 1, 1, 0);
        else
          UnitOrderPool::IssueAttackBuilding(u, target->GetHandle(), 0, 1, 1, 0);
      }
    for (Unit* u : b.members) attacking += u->orderController.GetFrontOrderType() == 9;
    ClearMemberOrders(b);
  }
  state.counters["attacking"] = double(attacking) / double(state.iterations());
  state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PlainFocusLoop);

}  // namespace
