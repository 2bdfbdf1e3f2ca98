// The building weapons' tick: 200 towers of two players among 1,000 units
// of both on a 512 x 512 map, one BuildingWeaponPool::UpdateAll each
// iteration, against a plain loop that tests every unit's squared distance
// for every tower. The pair benchmark reports the ratio of the two (the
// weapons' step should cost at most the plain loop's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace {

constexpr int kUnits = 1000;
constexpr int kTowers = 200;
constexpr float kMap = 512.0f;
// Shared by the bow's maximum range and the plain scan, so both sides look for targets within the
// same distance. Change it here for both.
constexpr float kRange = 20.0f;

// Simulated clock in milliseconds, read by the unit and building services and moved on by Tick
// alone.
uint32_t g_now = 0;

// Holds the towers and units that the three benchmarks share. The constructor loads the tables
// first, then sets up the parameters, players and clocks, then sizes the spatial indexes and
// starts the managers, and places units and towers last, since each step rests on the ones before
// it.
struct Field {
  std::vector<Unit*> units;
  std::vector<Building*> towers;

  Field() {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    auto& unit = db.Add<24>();
    unit.maxHealth = 100;
    unit.innateGear = -1;
    unit.specialSlotKind = -1;
    unit.battleGear0 = unit.battleGear1 = unit.battleGear2 = unit.battleGear3 = -1;
    auto& bow = db.Add<29>();
    bow.maxRange = kRange;
    bow.damage = 5.0f;
    bow.projectile = bow.alternateProjectile = -1;
    auto& gun = db.Add<120>();
    gun.weaponType = 0;
    for (float& r : gun.shotRates) r = 2.0f;
    gun.turretFlag = 1;
    gun.turnRate = 90.0f;
    gun.idleTurnRate = 10.0f;
    auto& tower = db.Add<25>();
    tower.baseMaxHitPoints = 1000;
    tower.boundingRadius = 2.0f;
    tower.upgradesTo = tower.upgradedFrom = -1;
    // Zero names the first weapon record, while -1 in the other slots leaves them empty.
    tower.weapon0 = 0;
    tower.weapon1 = tower.weapon2 = -1;
    tower.destructionEffect = tower.destructionSound = -1;
    tower.damageLevel1Effect = tower.damageLevel1Sound = tower.damageLevel2Effect = tower.damageLevel2Sound = -1;
    for (int table : {19, 24, 25, 29, 31, 120}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    // Players are numbered 1 and 2 here, matching the 1 + i % 2 that gives units and towers their
    // owners.
    for (int32_t p : {1, 2}) PlayerManager::SetupPlayer(p, Z_String(u"P"), p);
    UnitServices::Get().gameTime = [] { return g_now; };
    BuildingServices::Installed().now = [] { return g_now; };
    SynchronisedRandoms::Seed(5);
    SpatialIndexes::SizeForMap(kMap, kMap);
    UnitManager::Init();
    UnitManager::LevelInit();
    BuildingManager::Create();
    BuildingWeaponPool::Create();
    // A fixed seed repeats the same layout on each run with the same library. Positions keep 20
    // from the map's edges, which is also the weapons' range.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(20.0f, kMap - 20.0f);
    for (int i = 0; i < kUnits; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = where(rng);
      m.m[3][1] = where(rng);
      // A unit that could not be made is left out, so the list holds no null pointers and the scan
      // needs no check.
      if (Unit* u = UnitManager::CreateUnit(m, 1 + i % 2, 0, 1.0f, UnitManager::kAnySlot, false, false))
        units.push_back(u);
    }
    for (int i = 0; i < kTowers; ++i) {
      // Braces evaluate their items from left to right, so x is drawn before y and the layout does
      // not depend on argument order.
      const Z_Vector at{where(rng), where(rng), 0.0f, 1.0f};
      if (Building* b = BuildingManager::CreateBuilding(0, 1 + i % 2, at, Z_Quaternion(), true)) {
        // The footprint is set before the spatial index is refreshed, so that the refresh works
        // from the new extents.
        b->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
        b->UpdateSpatialIndex();
        towers.push_back(b);
      }
    }
  }
};

// The first caller builds the field and later ones reuse it, so benchmarks call this before their
// timed loop to keep the set-up out of the figures. Shots and clock carry over from one benchmark
// to the next.
Field& TheField() {
  static Field field;
  return field;
}

void Tick() {
  g_now += 100;
  BuildingWeaponPool::UpdateAll(g_now);
}

// With all objects made this visits 200 x 1,000 = 200,000 pairs. The owner test comes first and
// drops the half on the same side; the rest compare the squared distance with 20 x 20 = 400, which
// saves a square root.
uint32_t PlainScan(const Field& f) {
  uint32_t inRange = 0;
  for (const Building* t : f.towers)
    for (const Unit* u : f.units)
      if (u->owner != t->GetOwner() && Z_Vector::DistanceSquared(t->position, u->position) <= kRange * kRange)
        ++inRange;
  return inRange;
}

void BM_BuildingWeaponsUpdateAll(benchmark::State& state) {
  TheField();
  for (auto _ : state) Tick();
  state.counters["armed"] = double(BuildingWeaponPool::ActiveCount());
}
BENCHMARK(BM_BuildingWeaponsUpdateAll);

void BM_PlainDistanceScan(benchmark::State& state) {
  const Field& f = TheField();
  for (auto _ : state) benchmark::DoNotOptimize(PlainScan(f));
}
BENCHMARK(BM_PlainDistanceScan);

// Both in one run: the weapons' step over the plain loop.
void BM_UpdateAllOverPlainScan(benchmark::State& state) {
  const Field& f = TheField();
  using Clock = std::chrono::steady_clock;
  Clock::duration weapons{}, plain{};
  for (auto _ : state) {
    // Three readings bound two spans: b ends the weapons' step and starts the plain scan, so
    // nothing falls between them.
    const Clock::time_point a = Clock::now();
    Tick();
    const Clock::time_point b = Clock::now();
    benchmark::DoNotOptimize(PlainScan(f));
    const Clock::time_point c = Clock::now();
    weapons += b - a;
    plain += c - b;
  }
  // Divides the summed times instead of averaging each iteration's ratio: 30 ms against 60 ms
  // reports 0.5. A zero plain time reports 0 and avoids the division.
  state.counters["ratio"] = plain.count() > 0 ? double(weapons.count()) / double(plain.count()) : 0.0;
}
BENCHMARK(BM_UpdateAllOverPlainScan);

}  // namespace
