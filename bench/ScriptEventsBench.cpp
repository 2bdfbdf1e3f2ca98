// One tick of a mission script's registered events over a live battle: 1,000
// registrations (area searches of radius 20 among 1,000 units, unit health and
// player store conditions, none of which holds, so every one is tested again
// each tick) walked by the script interface, against the same spatial-index
// queries and field reads made directly. Compare the two within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_String.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "BenchUnitGrid.h"
#include "tests/script/ScriptRecordWords.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr int kRegistrations = 1000;
constexpr float kRadius = 20.0f;

void NoHandler(ScriptInterfaceRef*, uint32_t, uint32_t, uint32_t) {}



// The four kinds of registration, a quarter each, and what the direct loop does
// for each.
enum Kind { kCountNear, kPlayerNear, kUnitHealth, kPlayerFood };

struct Battle {
  std::vector<Unit*> units;
  BattleScriptInterface iface;
  std::vector<Kind> kinds;
  std::vector<uint32_t> subjects;  // waypoint, unit handle or player

  Battle() {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<19>();
    db.Add<31>();
    bench_grid::AddUnitTypes(db);
    for (int table : {19, 24, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);

    units = bench_grid::MakeUnits();

    ScriptWorldServices::Install(ScriptWorldServices{});
    ScriptManager::Init();
    iface.Init(1);
    iface.SetEventFunction(&NoHandler);
    // Waypoints between the units, 12 off each grid line.
    for (int i = 0; i < kRegistrations / 2; ++i)
      iface.Waypoints().push_back({28.0f + float(i % 38) * 24.0f, 28.0f + float((i / 38) % 24) * 24.0f, 0.0f});
    for (int i = 0; i < kRegistrations && !units.empty(); ++i) {
      const Kind kind = Kind(i % 4);
      kinds.push_back(kind);
      const uint32_t waypoint = uint32_t(i / 2);
      switch (kind) {
        case kCountNear:  // NumUnitsNearWaypoint: every unit of player 0 counted, never 1,000
          iface.AddEvent(script_test::MakeRecord(40, {1000, 0, waypoint, script_test::Bits(kRadius), 0, 0, uint32_t(-1)}));
          subjects.push_back(waypoint);
          break;
        case kPlayerNear:  // PlayerNearWaypoint for a player without units: the whole square
          iface.AddEvent(script_test::MakeRecord(28, {2, waypoint, uint32_t(kRadius)}));
          subjects.push_back(waypoint);
          break;
        case kUnitHealth: {  // UnitHealthBelow 0
          const uint32_t h = uint32_t(units[size_t(i) % units.size()]->GetHandle());
          iface.AddEvent(script_test::MakeRecord(7, {h, 0}));
          subjects.push_back(h);
          break;
        }
        case kPlayerFood:  // TotalFoodStored beyond reach
          iface.AddEvent(script_test::MakeRecord(31, {uint32_t(i % 3), 0xFFFFFFF0u}));
          subjects.push_back(uint32_t(i % 3));
          break;
      }
    }
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

struct Direct {
  float x, y, r2;
  int32_t player;
  bool anyState;
  uint32_t count;
};

bool DirectVisit(uint32_t value, void* user) {
  Direct& d = *static_cast<Direct*>(user);
  const Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                      (object_handle::kUnit << object_handle::kKindShift));
  if (!u || u->IsFree()) return true;
  const float dx = u->position.x - d.x, dy = u->position.y - d.y;
  if (u->owner == d.player && (d.anyState || !u->IsDeadOrDying()) && dx * dx + dy * dy <= d.r2) ++d.count;
  return d.anyState || d.count == 0;
}

void BM_ScriptEventsTick(benchmark::State& state) {
  Battle& b = TheBattle();
  state.counters["units"] = double(b.units.size());
  state.counters["registrations"] = double(b.iface.EventCount());
  for (auto _ : state) b.iface.UpdateEvents();
  if (b.iface.EventCount() != uint32_t(kRegistrations)) state.SkipWithError("a registration held");
}
BENCHMARK(BM_ScriptEventsTick);

void BM_SameQueriesDirect(benchmark::State& state) {
  Battle& b = TheBattle();
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < b.kinds.size(); ++i) {
      switch (b.kinds[i]) {
        case kCountNear:
        case kPlayerNear: {
          const auto& w = b.iface.Waypoints()[b.subjects[i]];
          const bool count = b.kinds[i] == kCountNear;
          Direct d{w.x, w.y, kRadius * kRadius, count ? 0 : 2, count, 0};
          index.ForEachInRect(&DirectVisit, &d, Z_Rect{w.x - kRadius, w.y - kRadius, w.x + kRadius, w.y + kRadius},
                              !count);
          sum += d.count;
          break;
        }
        case kUnitHealth: {
          const Unit* u = GetUnitByHandle(b.subjects[i]);
          sum += u && u->GetHealth() < 0.0f;
          break;
        }
        case kPlayerFood: {
          const Player* p = PlayerManager::GetPlayer(int32_t(b.subjects[i]));
          sum += p && p->food >= 0xFFFFFFF0u;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SameQueriesDirect);

}  // namespace
