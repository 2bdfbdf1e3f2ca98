// One rendered frame of 2,000 visible map-object visuals of four models: the
// visuals' frame update, the sorting into draw lists and the passes into a
// recording draw queue, against a plain loop that updates and queues the
// same 2,000 model instances (the work no frame avoids). The visuals' frame
// should cost at most 1.5 times the plain loop. The counters give the draws
// the device saw per frame (one per visible mesh) and how often the material
// changed between two draws.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kModels = 4;
constexpr int32_t kFirstModel = 10;
constexpr uint32_t kFrameMs = 33;

// The recording queue, counting what it is given across the frame's flushes.
class CountingTarget : public RecordingDrawTarget {
 public:
  Z_StreamSet* AddDraw(uint32_t primitives, float fogScale, const uint32_t* textureFactor, const Z_Material* material,
                       const Z_Matrix& world, const Z_Mesh& mesh, uint32_t type) override {
    ++drawsQueued;
    // The last material starts as null in each frame, so the first draw with a material counts as
    // a change: the sequence A, A, B, A gives 3.
    if (material != lastMaterial) ++materialChanges;
    lastMaterial = material;
    Z_StreamSet* s = RecordingDrawTarget::AddDraw(primitives, fogScale, textureFactor, material, world, mesh, type);
    // Trimming the recording bounds its size over a long run. The two counters are kept apart from
    // it and lose nothing.
    if (draws.size() > 4096) draws.clear();
    return s;
  }
  // Called at the start of each timed frame, so after the loop the counters hold the last frame's
  // numbers and not a sum over the run.
  void StartFrame() {
    drawsQueued = materialChanges = 0;
    lastMaterial = nullptr;
  }
  uint64_t drawsQueued = 0, materialChanges = 0;
  const Z_Material* lastMaterial = nullptr;
};

struct Grove {
  modelfix::World world;
  CountingTarget target;
  Z_List<VisualObject> visible;
  std::vector<std::unique_ptr<Z_ModelInstance>> plain;
  std::vector<Z_Matrix> placed;
  bool ok = true;

  Grove() {
    // The context hands its queue to the mesh cache when it starts.
    world.context.AttachDrawQueue(&target);
    world.context.MeshCache().SetDrawTarget(&target);
    for (int i = 0; i < kModels; ++i) world.source.entries[uint32_t(kFirstModel + i)] = world.source.paths[u"parent.zmd"];
    kit::KitDatabase db;
    for (int t = 0; t < kModels; ++t) {
      auto& r = db.Add<33>();
      // This comes before the fields are filled in, so that it cannot overwrite the variant set
      // chosen below.
      kit::SetObjectTypeIdsToNone(r);
      r.maxHealth = 100;
      r.modelVariantSet = t;
      // The set holds a single pair, which leaves one model to take: type 2 names model 12, the id
      // the plain instance of such an object is given below.
      kit::SetVariantPairs(db.Add<62>(), {{kFirstModel + t, 1}});
    }
    for (int table : {33, 62}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ok = ok && Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    PlayerManager::SetupPlayer(0, Z_String(u"Us"), 1)->active = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    // A fixed seed makes synchronised random draws repeat from run to run.
    SynchronisedRandoms::Seed(7);
    // The map has to hold the whole grid. The farthest object stands at (988, 788): column 49 and
    // row 39, 20 apart, plus 8.
    ok = ok && SpatialIndexes::SizeForMap(1024.0f, 1024.0f);
    ObjectManager::SetRenderContext(&world.context);
    ObjectServices::Clear();
    // The hook must be in place before objects are created, since the loop below treats an object
    // without a visual as a failure.
    ObjectServices::Installed().createVisual = [](Object& o) { return VisualObjectManager::Instance().CreateFor(o); };
    ok = ok && ObjectManager::Instance().Init() && VisualObjectManager::Instance().Init();
    visible.Init(kObjects, 0);
    for (int i = 0; i < kObjects && ok; ++i) {
      Z_Matrix m;
      m.Identity();
      // Rows of 50, spaced 20 apart: object 51 is in column 1, row 1, at (28, 28).
      m.m[3][0] = 8.0f + float(i % 50) * 20.0f;
      m.m[3][1] = 8.0f + float(i / 50) * 20.0f;
      Object* o = ObjectManager::Instance().CreateObject(i % kModels, 9, m);
      VisualObject* v = o ? o->GetVisual() : nullptr;
      ok = v && v->HasModel();
      // Leaving before the lists are extended keeps visible, placed and plain in step, so that
      // index i names the same object in each.
      if (!ok) break;
      visible.Add(v);
      // The plain loop updates its instance with the matrix the object was created with, so both
      // benchmarks place their models alike.
      placed.push_back(m);
      plain.push_back(std::make_unique<Z_ModelInstance>());
      const uint8_t skip[4] = {0, 0, 0, 0};
      ok = plain.back()->Init(kFirstModel + i % kModels, &world.context, 0, nullptr, skip);
      plain.back()->PlayAnimationSet(0, 0, false, false, false);
    }
    // The manager is handed a pointer to a list that the grove owns. The destructor shuts the
    // manager down in its body, before the members, this list among them, are destroyed.
    VisualObjectManager::Instance().SetVisibleSource(&visible);
    VisualObjectManager::Instance().ShowAll();
  }
  // The plain instances are released while the world whose context they were initialised with
  // still exists. Visuals and objects go before the services, indexes, players and records they
  // were built on.
  ~Grove() {
    plain.clear();
    VisualObjectManager::Instance().Shutdown();
    ObjectManager::Instance().Shutdown();
    ObjectManager::SetRenderContext(nullptr);
    ObjectServices::Clear();
    SpatialIndexes::FreeAll();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
};

void Report(benchmark::State& state, const CountingTarget& t) {
  state.counters["draws"] = double(t.drawsQueued);
  state.counters["materialChanges"] = double(t.materialChanges);
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void BM_VisualObjectFrame(benchmark::State& state) {
  Grove grove;
  if (!grove.ok) {
    state.SkipWithError("the grove did not grow");
    return;
  }
  VisualObjectManager& visuals = VisualObjectManager::Instance();
  // Each run builds a fresh grove, so its clock can start over; the first frame runs at 1033.
  uint32_t now = 1000;
  for (auto _ : state) {
    now += kFrameMs;
    grove.target.StartFrame();
    visuals.UpdateFrame(now);
    visuals.SortIntoDrawLists(500.0f, -100.0f);
    visuals.DrawFlashPasses();
    visuals.DrawAlternateOpaqueList();
    visuals.DrawAlphaList();
    visuals.DrawNoDepthAlphaList();
    visuals.DrawAlternateAlphaList();
    visuals.EndFrameVisibility();
  }
  Report(state, grove.target);
}
BENCHMARK(BM_VisualObjectFrame)->Unit(benchmark::kMillisecond);

// The baseline builds the whole grove too, so the setup is the same, but the loop touches only the
// plain instances and the target.
void BM_ModelsQueuedAlone(benchmark::State& state) {
  Grove grove;
  if (!grove.ok) {
    state.SkipWithError("the grove did not grow");
    return;
  }
  uint32_t now = 1000;
  for (auto _ : state) {
    now += kFrameMs;
    grove.target.StartFrame();
    for (size_t i = 0; i < grove.plain.size(); ++i) {
      grove.plain[i]->Update(now, grove.placed[i]);
      grove.plain[i]->Render(0);
    }
    // The flush belongs to the timed frame, so that what Render queued is handed on before the
    // next frame resets the counters.
    grove.world.context.Flush();
  }
  Report(state, grove.target);
}
BENCHMARK(BM_ModelsQueuedAlone)->Unit(benchmark::kMillisecond);

}  // namespace
