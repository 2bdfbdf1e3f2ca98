// Block 12 of saved games: 1,000 units of two types and two players, each
// with its own animated model, restored from their block (the parse walk and
// the restore, as a load runs them) against the same units made with
// UnitManager::CreateUnit. Both go through the game's model builder, which
// makes each unit's model afresh; restoring should cost at most twice the
// creating.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_ModelInstance.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/ObjectHandle.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace {

constexpr int kUnits = 1000;

uint32_t Now() { return 5000; }

// The models of the unit slots, made afresh whenever a unit takes its slot,
// as the game's builder does.
struct Models {
  modelfix::World world;
  std::vector<std::unique_ptr<Z_ModelInstance>> slots;
};
Models* g_models = nullptr;

bool Build(Unit& u, int32_t) {
  const uint32_t slot = object_handle::SlotOf(u.handle);
  if (!g_models || slot >= g_models->slots.size()) return false;
  Z_ModelInstance& m = *g_models->slots[slot];
  m.Release();
  if (!g_models->world.Make(m)) return false;
  m.PlayAnimationSet(0, 0, false, false, false);
  u.SetModel(&m);
  return true;
}
void Release(Unit& u) { u.SetModel(nullptr); }

struct Field {
  Models models;
  SaveGameHeader header;
  std::vector<uint8_t> block;
  bool ok = true;

  Field() {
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
    for (int i = 0; i < UnitManager::kSlotCount; ++i) models.slots.push_back(std::make_unique<Z_ModelInstance>());
    g_models = &models;
    Unit::SetModelBuilder(&Build);
    Unit::SetModelReleaser(&Release);
    UnitServices::Get().gameTime = &Now;
    SynchronisedRandoms::Seed(7);
    // This program's version table, as a save or a load holds it.
    Z_ByteWriter table;
    header.Save(table);
    SaveGameHeader::current = &header;
    SaveGameBlocks::ClearAll();
    ok = ok && UnitManager::Init();
    ok = ok && Create();
    // The units are mid-walk when saved: each model a little way into its
    // animation.
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
      if (Z_ModelInstance* m = n->value->GetModel()) m->AdvanceTo(250, false);
    Z_ByteWriter out;
    UnitManager::Save(out);
    block = out.Bytes();
  }
  bool Create() {
    UnitManager::LevelInit();
    for (int i = 0; i < kUnits; ++i) {
      Z_Matrix m;
      m.Identity();
      m.m[3][0] = 16.0f + float(i % 40) * 24.0f;
      m.m[3][1] = 16.0f + float(i / 40) * 24.0f;
      if (!UnitManager::CreateUnit(m, i % 2, i % 2, 1.0f, UnitManager::kAnySlot, false, false)) return false;
    }
    return true;
  }
  bool Restore() {
    Z_ByteReader in(block.data(), block.size());
    const bool restored = UnitManager::Parse(in) && UnitManager::Restore();
    UnitManager::RestoreCreatureAreas();
    return restored && UnitManager::LiveUnits().Count() == uint32_t(kUnits);
  }
  ~Field() {
    UnitManager::Shutdown();
    SaveGameBlocks::ClearAll();
    SaveGameHeader::current = nullptr;
    Unit::SetModelBuilder(nullptr);
    Unit::SetModelReleaser(nullptr);
    g_models = nullptr;
    UnitServices::Reset();
    Database::Instance().Clear();
  }
};

void BM_UnitsCreated(benchmark::State& state) {
  Field field;
  if (!field.ok) {
    state.SkipWithError("the field was not set up");
    return;
  }
  for (auto _ : state)
    if (!field.Create()) {
      state.SkipWithError("a unit was not created");
      return;
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_UnitsCreated)->Unit(benchmark::kMillisecond);

void BM_UnitsFromTheirBlock(benchmark::State& state) {
  Field field;
  if (!field.ok) {
    state.SkipWithError("the field was not set up");
    return;
  }
  for (auto _ : state)
    if (!field.Restore()) {
      state.SkipWithError("the block did not restore");
      return;
    }
  state.counters["blockBytes"] = double(field.block.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
BENCHMARK(BM_UnitsFromTheirBlock)->Unit(benchmark::kMillisecond);

}  // namespace
