// One weapon's area hit (radius 10) among 1,000 units and 2,000 map objects on
// a 512 × 512 map, through the footprint indexes, against testing every unit
// and object's distance.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_Matrix.h"
#include "game/AreaDamage.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"

namespace {

// Battle fills the global database, object manager and spatial indexes once, and both benchmarks
// then strike the same units and objects. Each pass takes the next of 256 prepared centres, so the
// two methods work through the same sequence of places. The damage carries over from pass to pass
// and from one benchmark to the other, as nothing restores health in between.
constexpr uint32_t kUnits = 1000;
constexpr uint32_t kObjects = 2000;
constexpr float kMap = 512.0f;
// Kept tiny beside the health values set below, so that targets last through long runs and the
// later passes still have something to hit.
constexpr float kDamage = 0.001f;

struct Battle {
  std::unique_ptr<Unit[]> units = std::make_unique<Unit[]>(kUnits);
  std::vector<Z_Vector> centres;

  Battle() {
    kit::KitDatabase db;
    auto& weapon = db.Add<29>();
    weapon.areaRadius = 10.0f;
    weapon.areaFalloff = 1;
    auto& type = db.Add<33>();
    kit::SetObjectTypeIdsToNone(type);
    type.maxHealth = 1000000;
    type.destroyableByAnyone = 1;
    type.areaDamageByAnyone = 1;
    // The tables have to be in the database before CreateObject below asks for type 0.
    for (int t : {29, 33}) {
      const std::vector<uint8_t> bytes = db.TableBytes(t);
      Database::Instance().ReadTable(t, bytes.data(), bytes.size());
    }
    SpatialIndexes::SizeForMap(kMap, kMap);
    ObjectManager::Instance().Init();
    RegisterHandlePoolArray(object_handle::kUnit, units.get(), kUnits);
    // A fixed seed repeats the same layout and centres on each run, which keeps timings
    // comparable.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(1.0f, kMap - 1.0f);
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = units[i];
      u.InitHandle(i, object_handle::kUnit);
      u.ActivateHandle();
      u.SetOwner(int32_t(i % 4));
      u.SetHealth(1e9f);
      u.position = {where(rng), where(rng), 0.0f, 1.0f};
      u.footprintHalfExtents = {0.5f, 0.5f, 1.0f, 1.0f};
      SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, i);
    }
    for (uint32_t i = 0; i < kObjects; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = where(rng);
      m.m[3][1] = where(rng);
      if (Object* o = ObjectManager::Instance().CreateObject(0, 9, m)) {
        o->footprintHalfExtents = {1.0f, 1.0f, 1.0f, 1.0f};
        // The footprint is changed after CreateObject, so the index entry has to be refreshed to
        // match it.
        o->UpdateSpatialIndex();
      }
    }
    // A circle of radius 10 covers about 314 of the map's 262,144 square units, so a centre has on
    // average about one unit and two objects within reach.
    for (int i = 0; i < 256; ++i) centres.push_back({where(rng), where(rng), 0.0f, 1.0f});
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

void BM_AreaDamageThroughIndexes(benchmark::State& state) {
  Battle& b = TheBattle();
  size_t i = 0;
  for (auto _ : state) {
    ApplyAreaDamage(b.centres[i++ % b.centres.size()], nullptr, kDamage, 0, 100, object_handle::kNone);
  }
}
BENCHMARK(BM_AreaDamageThroughIndexes);

// The same hits found by testing every unit and object.
void BM_AreaDamageBruteForce(benchmark::State& state) {
  Battle& b = TheBattle();
  // The radius squared, 10 x 10, which spares a square root per target; it must follow areaRadius
  // above.
  const float r2 = 100.0f;
  size_t i = 0;
  for (auto _ : state) {
    const Z_Vector& c = b.centres[i++ % b.centres.size()];
    for (uint32_t u = 0; u < kUnits; ++u) {
      Unit& unit = b.units[u];
      const float d2 = Z_Vector::DistanceSquared(unit.position, c);
      if (d2 > r2 || unit.IsDeadOrDying()) continue;
      // Damage falls off with the squared distance: at distance 5, d2 is 25 and the hit is 0.75 of
      // kDamage; at distance 10 it is zero.
      unit.TakeDamage(nullptr, kDamage * (1.0f - d2 / r2), 100, 0, false, false, true);
    }
    for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
      Object& o = *n->value;
      const float d2 = Z_Vector::DistanceSquared(o.position, c);
      if (d2 > r2 || o.IsDead()) continue;
      o.TakeDamage(nullptr, kDamage * (1.0f - d2 / r2), 100, 0);
    }
  }
}
BENCHMARK(BM_AreaDamageBruteForce);

}  // namespace
