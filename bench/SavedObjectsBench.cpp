// Block 11 of saved games: 2,500 map objects with models (and their
// visuals) restored from their block (the parse walk and the restore, as a
// load runs them) against the same objects made from the map's placements
// (CreateMapObjects). Restoring should cost at most twice the placing.
#include <benchmark/benchmark.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObjectManager.h"
#include "game/World.h"
#include "save/SaveGameBlocks.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

constexpr int kObjects = 2500;
constexpr int kModels = 4;
constexpr int32_t kFirstModel = 10;

// Sets up the global managers, tables and services, places the objects once and keeps their saved
// block, so both benchmarks work on the same 2,500 objects. A failed step leaves ok false, and
// callers check it before Place or Restore, which relies on entry being set. The destructor clears
// the same global state, so the lives of two Fields must not overlap.
struct Field {
  modelfix::World models;
  ::World world;
  std::vector<uint8_t> block;
  const SaveGameBlocks::Entry* entry = nullptr;
  bool ok = true;

  Field() {
    // Model ids 10 to 13 all lead to the one parent.zmd entry.
    for (int i = 0; i < kModels; ++i) models.source.entries[uint32_t(kFirstModel + i)] = models.source.paths[u"parent.zmd"];
    kit::KitDatabase db;
    for (int t = 0; t < kModels; ++t) {
      auto& r = db.Add<33>();
      kit::SetObjectTypeIdsToNone(r);
      r.maxHealth = 100;
      // Object type t uses variant set t, whose single pair names model 10 + t: type 2 leads to
      // model 12.
      r.modelVariantSet = t;
      kit::SetVariantPairs(db.Add<62>(), {{kFirstModel + t, 1}});
    }
    for (int table : {33, 62}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ok = ok && Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    PlayerManager::SetupPlayer(0, Z_String(u"Us"), 1)->active = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    SynchronisedRandoms::Seed(7);
    ok = ok && SpatialIndexes::SizeForMap(1024.0f, 1024.0f);
    ObjectManager::SetRenderContext(&models.context);
    ObjectServices::Clear();
    // Objects gain and lose their visuals through these two calls, so they are installed before
    // the first object is placed.
    ObjectServices::Installed().createVisual = [](Object& o) { return VisualObjectManager::Instance().CreateFor(o); };
    ObjectServices::Installed().unlinkVisual = [](VisualObject& v) { VisualObjectManager::Instance().UnlinkObject(v); };
    ok = ok && ObjectManager::Instance().Init() && VisualObjectManager::Instance().Init();
    for (int i = 0; i < kObjects; ++i) {
      ::World::Placement p;
      p.placementKind = 2;
      p.placementType = uint32_t(i % kModels);
      p.placementValue12 = uint32_t(-1);
      // A 50 x 50 grid with steps of 20: i = 137 lands at x = 8 + 37 * 20 = 748, y = 8 + 2 * 20 =
      // 48. The last column and row are at 988, inside the 1024 x 1024 map.
      p.position = Z_Vector{8.0f + float(i % 50) * 20.0f, 8.0f + float(i / 50) * 20.0f, 0.0f, 1.0f};
      p.scale = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
      world.placements.push_back(p);
    }
    SaveGameBlocks::ClearAll();
    ObjectManager::RegisterSavedGameBlock();
    // Looked up only after the registration, since ClearAll has just emptied the list. A null
    // entry fails the set-up below.
    entry = SaveGameBlocks::At(SaveGameBlocks::PositionOf(11));
    Place();
    ok = ok && ObjectManager::Instance().ActiveCount() == uint32_t(kObjects);
    Z_ByteWriter out;
    ok = ok && entry && entry->writer(out);
    block = out.Bytes();
  }
  // The two resets drop the previous pass's objects and visuals, so each pass starts empty; their
  // cost is part of the timed work.
  void Place() {
    ObjectManager::Instance().Reset();
    VisualObjectManager::Instance().Reset();
    ObjectManager::Instance().CreateMapObjects(world);
  }
  // Reads the block from its start on each call and restores only if the parse walk succeeds;
  // discard runs either way. The exact count also fails a pass that ends with objects left over
  // from the one before.
  bool Restore() {
    Z_ByteReader in(block.data(), block.size());
    const bool restored = entry->parse(in) && entry->restore();
    entry->discard();
    return restored && ObjectManager::Instance().ActiveCount() == uint32_t(kObjects);
  }
  ~Field() {
    SaveGameBlocks::ClearAll();
    // The objects let go of their visuals first.
    ObjectManager::Instance().Shutdown();
    VisualObjectManager::Instance().Shutdown();
    // The models member is destroyed after this body, so the manager must not keep a pointer into
    // it.
    ObjectManager::SetRenderContext(nullptr);
    ObjectServices::Clear();
    SpatialIndexes::FreeAll();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
};

void BM_ObjectsFromPlacements(benchmark::State& state) {
  Field field;
  if (!field.ok) {
    state.SkipWithError("the field was not set up");
    return;
  }
  for (auto _ : state) field.Place();
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ObjectsFromPlacements)->Unit(benchmark::kMillisecond);

void BM_ObjectsFromTheirBlock(benchmark::State& state) {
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
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ObjectsFromTheirBlock)->Unit(benchmark::kMillisecond);

}  // namespace
