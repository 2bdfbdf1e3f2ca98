// The buildings' share of a simulation tick. A tick of a battle of 1,000
// units and 200 producing barracks (full queues, rally points set; each front
// unit trains for ten minutes, so every queue is stepped and none empties)
// against the same tick without the buildings: at most 1.5 times. And the
// manager's update of the 200 barracks (its order by production time, special
// slots and player flags included) against a plain loop calling
// Building::Update on them: at most 1.5 times.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchUnitBattle.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "database/GameParameters.h"
#include "units/UnitManager.h"

namespace {

constexpr int kBuildings = 200;
constexpr uint32_t kTickMs = 100;

// Simulated clock in milliseconds, at file scope because the base takes a plain function pointer
// and a lambda passed as one cannot capture. It is not reset between benchmarks, so a new battle
// starts at the time the last one reached.
uint32_t g_now = 0;

// Adds players and barracks to the unit battle. The base constructor runs first, so the unit types
// and the unit manager stand before the first building is made. On the way out the order turns
// round: the buildings go first, then the base shuts the units down and clears the database. Check
// ok before use, as a failed step leaves the rest of the set-up undone.
struct ProductionBattle : BenchUnitBattle {
  std::vector<Building*> barracks;

  ProductionBattle() : BenchUnitBattle([] { return g_now; }) {
    kit::KitDatabase db;
    for (int s = 0; s < 3; ++s) db.Add<19>();
    auto& g = db.Add<31>();
    g.foodCap = g.oreCap = 1000000;
    g.startingPopulationCap = g.populationLimit = 100000;
    auto& b = db.Add<25>();
    b.side = 1;
    b.baseMaxHitPoints = 1000;
    b.boundingRadius = 4.0f;
    b.trainsUnits = b.researchFlag = b.rallyPointFlag = b.availableFlag = 1;
    b.upgradesTo = b.upgradedFrom = -1;
    // Entries 0 and 1 are the two unit types the base constructor put in table 24; the queues
    // filled below alternate between the same two numbers.
    b.trainable0 = 0;
    b.trainable1 = 1;
    b.trainable2 = b.trainable3 = b.trainable4 = b.trainable5 = -1;
    b.prerequisite1 = b.prerequisite2 = b.prerequisite3 = -1;
    for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                          &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound})
      *none = -1;
    // Table 24 is already loaded by the base, so just the three new ones are read here. After a
    // failure the && skips the remaining reads.
    for (int table : {19, 25, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ok = ok && Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    // Queued as the computer players queue, whatever the stocks.
    PlayerManager::requirementChecks = 0;
    // The same clock the base gave the units, so both sides of the battle see one time.
    BuildingServices::Installed().now = [] { return g_now; };
    ok = ok && BuildingManager::Create();
    for (int i = 0; i < kBuildings && ok; ++i) {
      // Twenty to a row, 48 apart: barracks 199 has column 19 and row 9, which puts it at x = 20 +
      // 912 = 932 and y = 20 + 432 = 452.
      const float x = 20.0f + float(i % 20) * 48.0f, y = 20.0f + float(i / 20) * 48.0f;
      Building* barrack = BuildingManager::CreateBuilding(0, i % 2, Z_Vector{x, y, 0, 1}, Z_Quaternion(), true);
      ok = barrack != nullptr;
      if (!ok) break;
      barrack->AddRallyPoint(Z_Vector{x + 10.0f, y, 0, 1}, object_handle::kNone, 0, 0, false);
      for (uint32_t e = 0; e < ProductionQueue::kCapacity; ++e)
        barrack->Queue().Enqueue(ProductionQueue::kUnit, int32_t(e % 2), 10, 5, 0);
      barracks.push_back(barrack);
    }
    // Every front entry starts.
    BuildingManager::UpdateAll(g_now, 0);
  }
  // Puts the shared player and parameter state back for the next benchmark, and drops the
  // parameter pointers before the base destructor clears the database.
  ~ProductionBattle() {
    BuildingManager::Destroy();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::requirementChecks = 1;
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
  }
};

void BM_TickWithProducingBuildings(benchmark::State& state) {
  ProductionBattle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  // Tick 0 was spent by the constructor, which starts the front entries.
  uint32_t tick = 1;
  for (auto _ : state) {
    g_now += kTickMs;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(g_now);
    BuildingManager::UpdateAll(g_now, tick++);
  }
  state.counters["running"] = double(battle.barracks.front()->Queue().IsRunning());
}
BENCHMARK(BM_TickWithProducingBuildings)->Unit(benchmark::kMillisecond);

// Builds the full battle too, barracks included, so the unit work is the same in both benchmarks
// and the difference between them is the call to the building manager.
void BM_TickOfUnitsAlone(benchmark::State& state) {
  ProductionBattle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kTickMs;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(g_now);
  }
}
BENCHMARK(BM_TickOfUnitsAlone)->Unit(benchmark::kMillisecond);

void BM_BuildingManagerUpdateAll(benchmark::State& state) {
  ProductionBattle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  uint32_t tick = 1;
  for (auto _ : state) {
    g_now += kTickMs;
    BuildingManager::UpdateAll(g_now, tick++);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBuildings);
}
BENCHMARK(BM_BuildingManagerUpdateAll)->Unit(benchmark::kMicrosecond);

void BM_PlainBuildingUpdateLoop(benchmark::State& state) {
  ProductionBattle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kTickMs;
    // Calls each building in creation order with the same time step as the manager's benchmark,
    // leaving out whatever the manager does around the calls.
    for (Building* b : battle.barracks) b->Update(g_now);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBuildings);
}
BENCHMARK(BM_PlainBuildingUpdateLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
