// One rendered frame of 1,000 units: UpdateVisuals and the draw passes, each
// unit's model brought to the render time, placed and rendered into a
// recording draw queue, against Update and Render of the same 1,000 model
// instances alone (the work no frame avoids). The unit frame should cost at
// most 1.3 times the plain loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_ModelInstance.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"

namespace {

constexpr int kUnits = 1000;
constexpr uint32_t kFrameMs = 33;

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
      if (!u) continue;
      u->SetModel(models.back().get());
      u->isInLineOfSight = 1;
    }
    // The game's view services, on the recording queue: the model to the
    // render time at the unit's render placement, then drawn in its colour.
    UnitViewServices& v = UnitViewServices::Get();
    v.refreshModel = [](Unit& u, uint32_t time) {
      u.GetModel()->Update(time, Z_Matrix(u.renderPosition, u.renderOrientation));
    };
    v.drawModel = [](Unit& u, UnitViewServices::Pass, const Z_ColorFloat& c) {
      u.GetModel()->SetFade(c.a);
      u.GetModel()->Render(0);
    };
  }
  ~Battle() {
    UnitViewServices::Reset();
    UnitManager::Shutdown();
    UnitServices::Reset();
    Database::Instance().Clear();
  }
};

void BM_UnitFrame(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kFrameMs;
    UnitManager::UpdateVisuals(g_now);
    UnitManager::DrawAllPasses(g_now);
    battle.world.queue.draws.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_UnitFrame)->Unit(benchmark::kMillisecond);

void BM_ModelsAlone(benchmark::State& state) {
  Battle battle;
  if (!battle.ok) {
    state.SkipWithError("battle did not build");
    return;
  }
  Z_Matrix m;
  m.Identity();
  for (auto _ : state) {
    g_now += kFrameMs;
    for (auto& model : battle.models) {
      model->Update(g_now, m);
      model->Render(0);
    }
    battle.world.queue.draws.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_ModelsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
