// 500 switched-on aura instances (category 13, radius 15, enemies) carried by
// 500 of 1,000 units on a grid 10 apart, with the recording chain runner:
// one pool update against the plain loop that puts every unit through the
// same filter and distance tests for every instance.
#include <benchmark/benchmark.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace {

// AuraBattle sets up tables, players, units and switched-on instances in the global managers, and
// its destructor takes them down again so that the next call can start afresh. Each benchmark
// builds its own battle before the timed loop and gives up if ok is false. BM_PoolUpdate advances
// the clock and lets the pool do the work; BM_PlainLoop leaves the clock alone and tests all 500 x
// 1,000 pairs itself.
constexpr int kUnits = 1000;
constexpr int kAuras = 500;
constexpr float kRadius = 15.0f;
// The game time that units and gear read through UnitServices. It is not reset between battles, so
// time only moves forward across runs.
uint32_t g_now = 1000;

struct AuraBattle {
  std::vector<Unit*> units;
  std::vector<BattleGearInstance*> auras;
  bool ok = true;

  AuraBattle() {
    kit::KitDatabase db;
    for (int32_t t = 0; t < 2; ++t) {
      auto& r = db.Add<24>();
      r.maxHealth = 100;
      r.sightRange = 20.0f;
      // Row numbers start at 0, so a field that refers to nothing needs -1; 0 would name the first
      // row.
      r.innateGear = -1;
      r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    }
    auto& f = db.Add<104>();
    f.targetsUnits = f.allowsEnemies = f.allowsLiving = 1;
    f.maxHealth = 1.0f;
    f.allowsWorkers = f.allowsNonWorkers = f.allowsHeroes = f.allowsNonHeroes = 1;
    f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
    f.excludedType0 = f.excludedType1 = -1;
    f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
    f.rangeKind = 4;
    f.maxRange = kRadius;
    f.weapon = f.limitType = f.nearbyFilter = -1;
    // Definition 0 leads through firstEntry to entry 0, whose nextEntry of -1 ends the chain; both
    // name filter 0 above.
    auto& d = db.Add<86>();
    d.targetFilter = 0;
    d.firstEntry = 0;
    auto& e = db.Add<98>();
    e.nextEntry = -1;
    e.category = 13;
    e.filter = 0;
    for (int table : {24, 86, 98, 104}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      // A failed table leaves ok false, which skips the remaining reads and the unit and aura
      // loops below.
      ok = ok && Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    PlayerCreation c;
    c.networkMode = 1;
    for (int i = 0; i < 2; ++i) {
      c.slots[i].used = 1;
      c.slots[i].team = i;
      c.slots[i].kind = 3;
    }
    PlayerManager::CreatePlayers(c);
    // Set in both directions, as each call covers one player's view of the other.
    PlayerManager::players[0].SetNotNeutralWith(1);
    PlayerManager::players[1].SetNotNeutralWith(0);
    UnitServices::Get().gameTime = [] { return g_now; };
    SynchronisedRandoms::Seed(7);
    ok = ok && SpatialIndexes::SizeForMap(512.0f, 512.0f) && UnitManager::Init();
    UnitManager::LevelInit();
    ok = ok && BattleGearDefinitions::Build() && BattleGearInstancePool::Init();
    for (int i = 0; i < kUnits && ok; ++i) {
      Z_Matrix m;
      m.Identity();
      // Forty units to a row make 25 rows; unit 41 stands at (18, 18). As 40 is even, i % 2 gives
      // whole columns to each player in turn.
      m.m[3][0] = 8.0f + float(i % 40) * 10.0f;
      m.m[3][1] = 8.0f + float(i / 40) * 10.0f;
      Unit* u = UnitManager::CreateUnit(m, i % 2, i % 2, 1.0f, UnitManager::kAnySlot, false, false);
      ok = ok && u;
      if (!u) break;
      SpatialIndexes::Get(SpatialIndexes::kUnits).Update(*u);
      units.push_back(u);
    }
    for (int i = 0; i < kAuras && ok; ++i) {
      BattleGearInstance* g = BattleGearInstancePool::CreateInstance(0);
      ok = g != nullptr;
      if (!g) break;
      // Even indexes pick player 0's units alone, so the carriers' enemies stand in the
      // neighbouring columns. The instance gets its owner before it is activated.
      g->AttachToUnit(ObjectHandle(units[size_t(i * 2)]->GetHandle()));
      ok = g->Activate();
      auras.push_back(g);
    }
  }
  ~AuraBattle() {
    // Goes roughly backwards through the set-up: instances before their definitions, units before
    // the indexes and players, and the database last.
    BattleGearInstancePool::Shutdown();
    BattleGearDefinitions::Reset();
    UnitManager::Shutdown();
    SpatialIndexes::FreeAll();
    PlayerManager::DestroyPlayers();
    UnitServices::Reset();
    Database::Instance().Clear();
  }
};

void BM_PoolUpdate(benchmark::State& state) {
  AuraBattle battle;
  if (!battle.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    g_now += 50;
    BattleGearInstancePool::Update(g_now);
    // Clears the chain runner's record after each update, so that it does not grow with the
    // iteration count.
    BattleGearInstancePool::ClearRecordedCalls();
  }
  // The first carrier is in the grid's corner with two enemies in range, at (18, 8) and (18, 18);
  // a carrier inside the grid has six.
  state.counters["aura"] = double(battle.auras.front()->aura.size());
}
BENCHMARK(BM_PoolUpdate)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
  AuraBattle battle;
  if (!battle.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    uint32_t found = 0;
    for (const BattleGearInstance* g : battle.auras) {
      const Z_Vector o = g->GetOwnerPosition();
      for (const Unit* u : battle.units) {
        if (!g->IsValidUnitTarget(ObjectHandle(u->GetHandle()), true)) continue;
        const float dx = u->position.x - o.x, dy = u->position.y - o.y;
        // Diagonal neighbours count, as 10 x 10 + 10 x 10 = 200 is within 225; units two columns
        // away, at 400, do not.
        if (dx * dx + dy * dy <= kRadius * kRadius) ++found;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
