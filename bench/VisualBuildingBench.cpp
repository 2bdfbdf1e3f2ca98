// One rendered frame of 500 visible building visuals of four models: the
// visuals' frame update, draw lists and the three passes into a recording
// draw queue, against Update and Render of 500 model instances of the same
// four models alone (the work no frame avoids). The visuals' frame should
// cost at most 1.5 times the plain loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

constexpr int kBuildings = 500;
constexpr int kModels = 4;
constexpr int32_t kFirstModel = 10;
constexpr uint32_t kFrameMs = 33;

// Both benchmarks advance this one clock and neither sets it back, so time keeps rising from one
// run to the next. The installed now service returns it to the buildings.
uint32_t g_now = 0;
// The renderContext service is a lambda without captures and can reach the world only through a
// global. It is set first in the constructor, before a building can ask for its context.
modelfix::World* g_world = nullptr;

struct Town {
  modelfix::World world;
  std::vector<std::unique_ptr<Z_ModelInstance>> plain;
  bool ok = true;

  Town() {
    g_world = &world;
    // The four resource ids all resolve to the same parent.zmd entry, so the models differ by id
    // and not by geometry.
    for (int i = 0; i < kModels; ++i) world.source.entries[uint32_t(kFirstModel + i)] = world.source.paths[u"parent.zmd"];
    kit::KitDatabase db;
    for (int side = 0; side < 3; ++side) {
      auto& s = db.Add<19>();
      s.territoryCircleDecal = s.circleDecal = s.selectionMarkerModel = -1;
    }
    for (int t = 0; t < kModels; ++t) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.modelResource = kFirstModel + t;
      b.baseMaxHitPoints = 1000;
      b.upgradesTo = b.upgradedFrom = -1;
      b.groundDecalType = -1;
      // An id of -1 stands for none: Building::CreateWeapons skips it, so these buildings carry no
      // weapons.
      for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                            &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound})
        *none = -1;
    }
    // The records must be readable before the first building is created, because Building::Init
    // returns false for a type without a record.
    for (int table : {19, 25}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ok = ok && Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    PlayerManager::SetupPlayer(0, Z_String(u"Us"), 1);
    PlayerManager::SetLocalPlayerIndex(0);
    BuildingServices& s = BuildingServices::Installed();
    s.now = [] { return g_now; };
    s.renderContext = [] { return &g_world->context; };
    ok = ok && BuildingManager::Create() && VisualBuildingManager::Init();
    for (int i = 0; i < kBuildings && ok; ++i) {
      // The buildings stand in rows of 25, 30 apart. Building 26 lands in column 1, row 1, at (46,
      // 46), and 500 buildings fill 20 rows.
      const Z_Vector at{16.0f + float(i % 25) * 30.0f, 16.0f + float(i / 25) * 30.0f, 0.0f, 1.0f};
      Building* b = BuildingManager::CreateBuilding(i % kModels, 0, at, Z_Quaternion(), true);
      ok = b && b->visual != object_handle::kNone;
      plain.push_back(std::make_unique<Z_ModelInstance>());
      const uint8_t skip[4] = {0, 0, 0, 0};
      // The plain instance takes the same resource id as building i, so both benchmarks work on
      // the same mix of models.
      ok = ok && plain.back()->Init(kFirstModel + i % kModels, &world.context, 0, nullptr, skip);
      plain.back()->PlayAnimationSet(0, 0, false, false, false);
    }
  }
  // The buildings go before the visual manager, the services and the players, since
  // Building::Remove calls into all three.
  ~Town() {
    plain.clear();
    BuildingManager::Destroy();
    VisualBuildingManager::Shutdown();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
};

void BM_VisualBuildingFrame(benchmark::State& state) {
  Town town;
  if (!town.ok) {
    state.SkipWithError("town did not build");
    return;
  }
  for (auto _ : state) {
    g_now += kFrameMs;
    // The marks are cleared at the end of the frame, so each live slot is marked again here, and
    // the scan of the pool is part of the timed frame.
    for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i) {
      VisualBuilding* v = VisualBuildingManager::Slot(i);
      if (!object_handle::IsInactive(v->GetHandle())) VisualBuildingManager::MarkVisible(*v);
    }
    VisualBuildingManager::UpdateAll(g_now);
    VisualBuildingManager::BuildDrawLists();
    VisualBuildingManager::DrawOpaque();
    VisualBuildingManager::DrawTranslucent();
    VisualBuildingManager::DrawFlash();
    VisualBuildingManager::ClearVisibleMarks();
    // Dropping the recorded draws keeps the recording from growing with the number of iterations.
    town.world.queue.draws.clear();
  }
  state.counters["drawn"] = double(VisualBuildingManager::DrawnCount());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBuildings);
}
BENCHMARK(BM_VisualBuildingFrame)->Unit(benchmark::kMillisecond);

void BM_ModelsAlone(benchmark::State& state) {
  Town town;
  if (!town.ok) {
    state.SkipWithError("town did not build");
    return;
  }
  // One identity matrix serves all instances, as placement has no part in this baseline.
  Z_Matrix m;
  m.Identity();
  for (auto _ : state) {
    g_now += kFrameMs;
    for (auto& model : town.plain) {
      model->Update(g_now, m);
      model->Render(0);
    }
    town.world.queue.draws.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBuildings);
}
BENCHMARK(BM_ModelsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
