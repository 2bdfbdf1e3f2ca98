// The units' share of a simulation tick: UpdateDetection and UpdateUnits for
// 1,000 idle units, each advancing its animated model to the tick's time,
// against a plain loop that only advances the same 1,000 models (the work no
// tick avoids). The tick should cost at most three times the plain loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_ModelInstance.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int kUnits = 1000;
constexpr uint32_t kTickMs = 100;

uint32_t g_now = 0;

struct Battle {
  modelfix::World world;
  std::vector<std::unique_ptr<Z_ModelInstance>> models;
  bool ok = true;

  Battle() {
    kit::KitDatabase kdb;
    for (int32_t t = 0; t < 2; ++t) {
      auto& r = kdb.Add<24>();
      r.maxHealth = 100;
      r.sightRange = 20.0f;
      r.moveSpeed = 0.004f;
      r.turnRate = 10;
      r.innateGear = -1;
      r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    }
    const std::vector<uint8_t> bytes = kdb.TableBytes(24);
    ok = Database::Instance().ReadTable(24, bytes.data(), bytes.size());
    UnitServices::Get().gameTime = [] { return g_now; };
    SynchronisedRandoms::Seed(7);
    ok = ok && UnitManager::Init();
    UnitManager::LevelInit();
    for (int i = 0; i < kUnits && ok; ++i) {
      models.push_back(std::make_unique<Z_ModelInstance>());
      ok = world.Make(*models.back());
      models.back()->PlayAnimationSet(0, 0, false, false, false);
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = 16.0f + float(i % 40) * 24.0f;
      m.m[3][1] = 16.0f + float(i / 40) * 24.0f;
      Unit* u = UnitManager::CreateUnit(m, i % 2, i % 2, 1.0f, UnitManager::kAnySlot, false, false);
      ok = ok && u;
      if (u) u->SetModel(models.back().get());
    }
    // Each unit's model runs to the tick's time; idle models stand in place.
    UnitTickServices::Get().advanceModel = [](Unit& u, uint32_t time, Z_Vector&) {
      u.GetModel()->UpdateAnimation(time, false, false, -1);
    };
  }
  ~Battle() {
    UnitTickServices::Reset();
    UnitManager::Shutdown();
    UnitServices::Reset();
    Database::Instance().Clear();
  }
};

void BM_UnitTick(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kTickMs;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(g_now);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_UnitTick)->Unit(benchmark::kMillisecond);

void BM_ModelsToTickTime(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kTickMs;
    for (auto& model : battle.models) model->UpdateAnimation(g_now, false, false, -1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_ModelsToTickTime)->Unit(benchmark::kMillisecond);

}  // namespace
