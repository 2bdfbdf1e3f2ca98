// The places-of-power queries of one tick: 1,000 units each asking kinds 3,
// 5, 6, 8, 14, 15, 16 and 18 of 100 places (half global, a quarter by listed
// types, a quarter range-limited with gathered units), through
// PlaceOfPowerManager::QueryEffect, next to a loop over a flat array of the
// same places with their filters precomputed (owner's allies as a mask, the
// type filter as a mask, the gathered units as slot bits). The allocations
// counter counts operator new calls during the timed loops (it must stay 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "scene/ObjectHandle.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

std::atomic<uint64_t> g_allocations{0};
// Called through pointers the compiler cannot see into, so that it does not
// pair the replaced operators with the C allocator's functions.
void* (*volatile g_allocate)(std::size_t) = std::malloc;
void (*volatile g_release)(void*) = std::free;

}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = g_allocate(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { g_release(p); }
void operator delete(void* p, std::size_t) noexcept { g_release(p); }

namespace {

constexpr int32_t kUnitCount = 1000;
constexpr int32_t kPlaceCount = 100;
constexpr int32_t kTypes = 8;
constexpr int32_t kKinds[] = {3, 5, 6, 8, 14, 15, 16, 18};

bool IsSum(int32_t kind) { return kind == 6 || kind == 18; }

// The flat form: one entry per place with everything a query asks decided.
struct FlatPlace {
  int32_t kind;
  float factor;
  int32_t amount;
  uint32_t alliedPlayers;  // bit p: the owner is allied with player p
  bool global;
  bool rangeLimited;
  uint32_t typeMask;  // bit t: unit type t passes the filter
  uint32_t affected[kUnitCount / 32 + 1];  // bit by unit slot
};

struct World {
  std::vector<Unit*> units;
  std::vector<FlatPlace> flat;

  World() {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    auto& hall = db.Add<25>();
    hall.baseMaxHitPoints = 1000;
    hall.upgradesTo = hall.upgradedFrom = hall.placeOfPowerType = -1;
    hall.weapon0 = hall.weapon1 = hall.weapon2 = -1;
    for (int32_t t = 0; t < kTypes; ++t) {
      auto& u = db.Add<24>();
      u.maxHealth = 100;
      u.heroFlag = t == 7 ? 1 : 0;
      u.meleeWeapon = u.missileWeapon = u.innateGear = u.baseValue = -1;
      u.revealBitA1 = u.revealBitA2 = u.revealBitB1 = u.revealBitB2 = -1;
      u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
    }
    // Place types by kind: every fourth range-limited, every fourth (offset
    // 1) for two listed types, the rest global.
    for (int32_t i = 0; i < 4 * 8; ++i) {
      const int32_t kind = kKinds[i % 8], shape = i / 8;
      auto& p = db.Add<109>();
      p.rangeLimited = shape == 0 ? 1 : 0;
      p.allUnitTypes = shape == 1 ? 0 : 1;
      for (int32_t& t : p.unitTypes) t = -1;
      if (shape == 1) {
        p.unitTypes[0] = 2;
        p.unitTypes[3] = 5;
      }
      p.radius = 20.0f;
      p.effectKind = kind;
      p.effectFactor = 1.01f;
      p.effectAmount = 1;
    }
    for (int table : {19, 24, 25, 31, 109}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    for (int32_t p = 0; p < 4; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1)->active = 1;
    PlayerManager::players[0].SetAlliedWith(1);
    PlayerManager::players[1].SetAlliedWith(0);
    SpatialIndexes::SizeForMap(1024.0f, 1024.0f);
    BuildingManager::Create();
    UnitManager::Init();
    PlaceOfPowerManager::Init();
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFF; };
    for (int32_t i = 0; i < kUnitCount; ++i) {
      const float ux = float(next() % 1000) + 10.0f, uy = float(next() % 1000) + 10.0f;
      units.push_back(UnitManager::CreateUnit(Z_Matrix(Z_Vector{ux, uy, 0, 1}), int32_t(next() % 4),
                                              int32_t(next() % kTypes), 1.0f, UnitManager::kAnySlot, false, false));
    }
    for (int32_t i = 0; i < kPlaceCount; ++i) {
      const float px = float(next() % 1000) + 10.0f, py = float(next() % 1000) + 10.0f;
      Building* b = BuildingManager::CreateBuilding(0, 9, Z_Vector{px, py, 0, 1}, Z_Quaternion(), true);
      PlaceOfPower* place = PlaceOfPowerManager::CreateAtBuilding(i % 32, b->GetHandle());
      place->owner = int32_t(next() % 4);
      if (place->typeRecord->rangeLimited) PlaceOfPowerManager::GatherAffected(*place);
    }
    // The flat array, its filters decided once.
    for (PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p)) {
      FlatPlace f{};
      f.kind = p->typeRecord->effectKind;
      f.factor = p->typeRecord->effectFactor;
      f.amount = p->typeRecord->effectAmount;
      for (int32_t q = 0; q < 10; ++q)
        if (p->owner >= 0 && PlayerManager::AreAllied(p->owner, q)) f.alliedPlayers |= 1u << q;
      f.global = p->IsGlobal();
      f.rangeLimited = p->typeRecord->rangeLimited != 0;
      for (int32_t t = 0; t < kTypes; ++t)
        if (p->PassesTypeFilter(t)) f.typeMask |= 1u << t;
      for (auto* n = p->affectedUnits.Head(); n; n = n->next) {
        const uint32_t slot = object_handle::SlotOf(ObjectHandle(n->value->GetHandle()));
        f.affected[slot / 32] |= 1u << (slot % 32);
      }
      flat.push_back(f);
    }
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_QueryEffect(benchmark::State& state) {
  World& w = TheWorld();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    float total = 0.0f;
    for (Unit* u : w.units)
      for (int32_t kind : kKinds) total += PlaceOfPowerManager::QueryEffect(kind, u->GetOwner(), *u);
    benchmark::DoNotOptimize(total);
  }
  state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_QueryEffect)->Unit(benchmark::kMicrosecond);

void BM_FlatPrecomputed(benchmark::State& state) {
  World& w = TheWorld();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    float total = 0.0f;
    for (Unit* u : w.units) {
      const uint32_t player = uint32_t(u->GetOwner()), type = uint32_t(u->GetTypeId());
      const uint32_t slot = object_handle::SlotOf(ObjectHandle(u->GetHandle()));
      for (int32_t kind : kKinds) {
        float product = 1.0f;
        int32_t sum = 0;
        for (const FlatPlace& f : w.flat) {
          if (f.kind != kind || !(f.alliedPlayers >> player & 1u)) continue;
          const bool counts = f.global || (f.rangeLimited ? (f.affected[slot / 32] >> (slot % 32) & 1u) != 0
                                                          : (f.typeMask >> type & 1u) != 0);
          if (!counts) continue;
          product = product * f.factor;
          sum += f.amount;
        }
        total += IsSum(kind) ? float(sum) : product;
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_FlatPrecomputed)->Unit(benchmark::kMicrosecond);

}  // namespace
