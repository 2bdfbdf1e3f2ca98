// The computer player's two busiest world queries for 200 searching units of
// a 1,000-unit, 200-building battle spread evenly over a 512 x 512 map whose
// walkers' ground (the kit's region set) is cut by a few walls: the enemy
// count within 20 and the attack focus search within 20, each against a
// plain loop that applies the same filters and reachability tests to every
// unit and building. Compare the ratios within one run.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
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

namespace {

constexpr float kMap = 512.0f;
constexpr uint32_t kCells = 256;  // 2 world units each
constexpr float kCell = 2.0f;
constexpr int kUnitsAcross = 32;  // 1,024 units less the corners' 24
constexpr int kUnitCount = 1000;
constexpr int kBuildingsAcross = 14;  // 196, and 4 more along the middle
constexpr int kSearchers = 200;
constexpr float kRadius = 20.0f;

struct Battle {
  std::vector<Unit*> units;
  std::vector<Building*> buildings;
  std::vector<Unit*> searchers;
  Z_BitGrid bits;
  Regions set;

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
    db.Add<29>().maxRange = 1.5f;
    auto& b = db.Add<25>();
    b.side = 1;
    b.baseMaxHitPoints = 1000;
    b.upgradesTo = b.upgradedFrom = b.placeOfPowerType = -1;
    b.weapon0 = b.weapon1 = b.weapon2 = -1;
    b.destructionEffect = b.destructionSound = b.damageLevel1Effect = b.damageLevel1Sound = -1;
    b.damageLevel2Effect = b.damageLevel2Sound = -1;
    for (int table : {19, 24, 25, 29, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);

    // Open ground with three walls, each with a gap: reachability asks the
    // region graph, and a few targets lie on the far side of a wall.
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
      if (u->owner == 1 && int(searchers.size()) < kSearchers && i % 4 == 0) searchers.push_back(u);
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
      buildings.push_back(building);
    }
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

float D2(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

void BM_CountEnemyUnitsInRadius(benchmark::State& state) {
  Battle& b = TheBattle();
  state.counters["units"] = double(b.units.size());
  state.counters["buildings"] = double(b.buildings.size());
  state.counters["searchers"] = double(b.searchers.size());
  for (auto _ : state) {
    int32_t sum = 0;
    for (const Unit* s : b.searchers) sum += AIWorldQueries::CountEnemyUnitsInRadius(1, s->position, kRadius, true);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CountEnemyUnitsInRadius);

void BM_CountEnemyUnitsPlainLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  const float r2 = kRadius * kRadius;
  for (auto _ : state) {
    int32_t sum = 0;
    for (const Unit* s : b.searchers)
      for (const Unit* u : b.units)
        if (D2(s->position, u->position) <= r2 && AIWorldQueries::IsCountableUnit(*u) &&
            PlayerManager::AreEnemies(1, u->owner) && (!u->IsHidden() || u->IsRevealedToPlayer(1)))
          ++sum;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CountEnemyUnitsPlainLoop);

const AttackFocusEntry kAny{AI_FOCUS_ANY, -1, -1, -1};

void BM_FindFocusTarget(benchmark::State& state) {
  Battle& b = TheBattle();
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (const Unit* s : b.searchers)
      sum += uintptr_t(AIWorldQueries::FindFocusTargetInRadius(&kAny, 1, 1, s->position, kRadius, s));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FindFocusTarget);

void BM_FindFocusTargetPlainLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  const float r2 = kRadius * kRadius;
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (const Unit* s : b.searchers) {
      const SceneObject* best = nullptr;
      float bestD2 = FLT_MAX;
      for (const Unit* u : b.units) {
        const float d2 = D2(s->position, u->position);
        if (AIWorldQueries::IsFocusUnitCandidate(kAny, 1, *u, s) && d2 <= r2 && d2 < bestD2) {
          best = u;
          bestD2 = d2;
        }
      }
      for (const Building* u : b.buildings) {
        const float d2 = D2(s->position, u->position);
        if (AIWorldQueries::IsFocusBuildingCandidate(kAny, 1, *u, s) && d2 <= r2 && d2 < bestD2) {
          best = u;
          bestD2 = d2;
        }
      }
      sum += uintptr_t(best);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FindFocusTargetPlainLoop);

}  // namespace
