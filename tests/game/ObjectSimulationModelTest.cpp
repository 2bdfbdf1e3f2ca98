// The demo's map objects with their real models: each object's own model is
// the simulation's copy (its visual draws another), so it leaves out what
// only drawing needs. Whatever the simulation reads of it must answer as the
// whole model does: poses, attachment points, animation clocks and events;
// and the bridge, whose deck the battle load walks on, keeps its meshes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/WalkableObjects.h"
#include "game/World.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "platform/BaseFolder.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_RenderContext.h"
#include "render/Z_ResourceSource.h"
#include "render/Z_SkinnedMesh.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/support/DemoContentFolder.h"

namespace fs = std::filesystem;

namespace simmodel {

// The demo content as the game reads it: definitions by entry from the
// Models archive, their parts by path from the loose folders.
class DemoSource : public Z_ResourceSource {
 public:
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    std::string file = folder;
    for (char16_t c : path) file += c == u'\\' ? '/' : char(c);
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t n, std::vector<uint8_t>& out) override {
    if (!models || n >= models->GetEntryCount()) return false;
    const Z_Archive::EntryHandle entry = models->OpenEntry(int32_t(n));
    if (entry == 0) return false;
    uint64_t size = 0;
    bool ok = models->SizeOfOpenEntry(entry, size) && size > 0 && size < (1u << 24);
    if (ok) {
      out.resize(size);
      ok = models->ReadOpenEntry(entry, out.data(), uint32_t(size), 1);
    }
    models->CloseEntry(entry);
    return ok;
  }
  std::string folder;
  Z_Archive* models = nullptr;
};

// What the simulation reads of a model after each step.
struct Reading {
  int32_t set = -1, variant = -1;
  float position = 0.0f;
  bool playing = false, atEnd = false;
  std::vector<float> bones, points;
  bool operator==(const Reading&) const = default;
};

struct Event {
  uint32_t command, count;
  bool operator==(const Event&) const = default;
};
std::map<uint32_t, std::vector<Event>> g_events;  // by owner

class DemoObjectModels : public ::testing::Test {
 protected:
  // The build's demo content, which the tests only read.
  static void SetUpTestSuite() { folder_ = democontent::DemoFolder().string(); }

  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(folder_ + "/Database")) << "no demo content in " << folder_;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    archive_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Models.QVX").c_str()), true);
    ASSERT_NE(archive_, 0u);
    source_.folder = folder_ + "/";
    source_.models = Z_Archive::FromHandle(archive_);
    renderRandom_.Seed(1);
    gameRandom_.Seed(2);
    context_.Init({0x212, 6100, 4}, {}, &renderRandom_, &gameRandom_, false);
    context_.ModelDataCache().SetSource(&source_);
    context_.SkeletonCache().SetSource(&source_);
    context_.MeshCache().SetSource(&source_);
    context_.WeightsCache().SetSource(&source_);
    ObjectServices::Clear();
    GameClock::Instance().gameTime = 0;
    SynchronisedRandoms::Seed(7);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(64.0f, 64.0f));
    ASSERT_TRUE(ObjectManager::Instance().Init());
    ObjectManager::SetRenderContext(&context_);
    g_events.clear();
    Z_ModelInstance::SetEventDispatcher([](const uint8_t* bytes, uint32_t count, uint32_t owner) {
      g_events[owner].push_back({count >= 1 ? bytes[0] : 0u, count});
      return 0;
    });
  }
  void TearDown() override {
    Z_ModelInstance::SetEventDispatcher(nullptr);
    WalkableSurfaceManager::Reset();
    ObjectManager::Instance().Shutdown();
    ObjectManager::SetRenderContext(nullptr);
    SpatialIndexes::FreeAll();
    ObjectServices::Clear();
    if (archive_) Z_Archive::Close(archive_);
    ClearDatabase();
    platform::SetBaseFolder("");
  }

  // Placed with pair `variant` (1..10) of its type's variant set.
  static Object* Place(int32_t type, uint32_t variant, float x, float y) {
    ::World::Placement p;
    p.placementKind = 2;
    p.placementType = uint32_t(type);
    p.placementValue12 = variant;
    p.position = Z_Vector{x, y, 0.0f, 1.0f};
    p.scale = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return ObjectManager::Instance().CreateFromPlacement(p, m);
  }

  static Reading Read(const Z_ModelInstance& m) {
    Reading r;
    r.set = m.GetAnimationSet();
    r.variant = m.GetAnimationVariant();
    r.position = m.GetAnimationPosition();
    r.playing = m.IsAnimationPlaying();
    r.atEnd = m.IsAnimationAtEnd();
    for (uint32_t b = 0; b < m.GetBoneCount(); ++b) {
      const Z_Matrix pose = m.GetBoneMatrix(b, false);
      for (const auto& row : pose.m) r.bones.insert(r.bones.end(), row, row + 4);
    }
    for (uint32_t set = 0; set < 8; ++set) {
      const std::vector<Z_AttachmentPoint>* points = m.GetAttachmentPointSet(set);
      for (uint32_t i = 0; points && i < points->size(); ++i) {
        Z_OrientedBox box;
        if (!m.GetAttachmentPoint(set, i, box, false, false)) continue;
        for (float f : {box.centre.x, box.centre.y, box.centre.z, box.halfExtents.x, box.halfExtents.y,
                        box.halfExtents.z})
          r.points.push_back(f);
      }
    }
    return r;
  }

  // Every animation set of the model, each started at variant 0 and run
  // for 3 s in ticks, as the object's tick runs it; the sets chain and
  // draw from the game's generator as they would in the battle.
  std::vector<Reading> Play(Z_ModelInstance& m) {
    std::vector<Reading> out;
    const Z_ModelData* data = m.GetModelData();
    uint32_t now = 1000;
    for (int32_t set = 0; data && set < int32_t(data->remap.size()); ++set) {
      if (!m.HasAnimationSet(set)) continue;
      m.PlayAnimation(set, 0, now, false, false, false, true);
      for (int step = 0; step < 30; ++step) {
        now += 100;
        m.UpdateAnimation(now, false, false, -1);
        m.AdvanceTo(now, false);
        out.push_back(Read(m));
      }
    }
    return out;
  }

  static const Z_Mesh* WalkableMesh(const Z_ModelInstance& m) {
    for (uint32_t i = 0; i < m.GetMeshCount(); ++i) {
      const Z_SkinnedMesh* s = m.GetMesh(i);
      if (s && s->GetMesh() && (s->GetMesh()->GetFlags() & Z_Mesh::kWalkable)) return s->GetMesh();
    }
    return nullptr;
  }

  static inline std::string folder_;
  Z_Archive::Handle archive_ = 0;
  DemoSource source_;
  Z_Random renderRandom_, gameRandom_;
  Z_RenderContext context_;
};

// Every demo type with a model, in each of its variants: only the bridge
// (its deck is walked on) keeps its meshes; none keeps sub-models or cloth;
// and the simulation's readings of the model, its events and its draws
// from the game's generator are the whole model's, set by set, tick by tick.
TEST_F(DemoObjectModels, EachTypesModelLeavesOutOnlyWhatNothingSimulatedReads) {
  constexpr uint32_t kWholeOwner = 0x7FFF0001u;
  uint32_t checked = 0, withMeshes = 0, events = 0;
  float x = 4.0f;
  for (int32_t t = 0; t < 566; ++t) {
    const ObjectTypeRecord* type = GetObjectTypeRecord(t);
    if (!type || !type->present || type->modelVariantSet == -1) continue;
    const Table62Record* set = GetModelVariantSetRecord(type->modelVariantSet);
    if (!set || !set->present) continue;
    const std::u16string name(type->name.GetWide(), size_t(type->name.GetLength()));
    const int32_t ids[10] = {set->model1, set->model2, set->model3, set->model4, set->model5,
                             set->model6, set->model7, set->model8, set->model9, set->model10};
    for (uint32_t v = 1; v <= 10; ++v) {
      if (ids[v - 1] == -1) continue;
      SCOPED_TRACE(::testing::Message() << "type " << t << " (" << std::string(name.begin(), name.end())
                                        << "), model " << ids[v - 1]);
      const Z_Random before = gameRandom_;
      Object* o = Place(t, v, x, 20.0f);
      x += 2.0f;
      ASSERT_NE(o, nullptr);
      ASSERT_TRUE(o->IsModelCreated());
      Z_ModelInstance& sim = *o->GetModelInstance();
      const bool deck = name == u"Bridge";
      EXPECT_EQ(sim.GetMeshCount() > 0, deck);
      withMeshes += sim.GetMeshCount() > 0 ? 1 : 0;
      EXPECT_EQ(sim.GetSubModelCount(), 0u);
      EXPECT_EQ(sim.GetClothCount(), 0u);
      g_events.clear();
      const std::vector<Reading> simulated = Play(sim);
      const uint32_t simDraws = gameRandom_.DrawCount() - before.DrawCount();
      const std::vector<Event> simEvents = g_events[o->GetHandle()];

      // The same model built whole, from the same generator state.
      gameRandom_ = before;
      Z_ModelInstance whole;
      whole.SetUseGameRandom(true);
      ASSERT_TRUE(whole.Init(o->GetModelResourceId(), &context_, 0, nullptr, nullptr));
      whole.SetUseGameRandom(true);
      whole.SetEventOwner(kWholeOwner);
      whole.PlayAnimationSet(0, 0, false, false, false);  // as the object's Init starts it
      g_events.clear();
      const std::vector<Reading> drawn = Play(whole);
      EXPECT_EQ(simDraws, gameRandom_.DrawCount() - before.DrawCount());
      EXPECT_EQ(simEvents, g_events[kWholeOwner]);
      events += uint32_t(simEvents.size());
      ASSERT_EQ(simulated.size(), drawn.size());
      for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(simulated[i], drawn[i]) << "step " << i;
      ++checked;
    }
  }
  EXPECT_GE(checked, 12u);  // the demo's trees, stones, deposits, banner, bridge...
  EXPECT_EQ(withMeshes, 1u);
  EXPECT_GT(events, 0u);  // the unit model's sets raise events
}

// The demo bridge's deck, built by the battle load from the object's own
// model, is the whole model's walkable mesh.
TEST_F(DemoObjectModels, TheBridgeDeckIsBuiltFromTheObjectsOwnModel) {
  int32_t bridgeType = -1;
  for (int32_t t = 0; t < 566 && bridgeType == -1; ++t) {
    const ObjectTypeRecord* type = GetObjectTypeRecord(t);
    if (type && type->present && std::u16string(type->name.GetWide(), size_t(type->name.GetLength())) == u"Bridge")
      bridgeType = t;
  }
  ASSERT_NE(bridgeType, -1);
  Object* bridge = Place(bridgeType, 1, 32.5f, 26.0f);
  ASSERT_NE(bridge, nullptr);
  ASSERT_TRUE(WalkableObjects::BuildSurface(*bridge, Z_Archive::FromHandle(archive_)));
  const WalkableSurfaceSet* set = WalkableSurfaceManager::FindById(bridge->GetWalkableSurfaceId());
  ASSERT_NE(set, nullptr);
  EXPECT_NE(bridge->GetWalkableCollision(), nullptr);
  EXPECT_GT(set->RouteTableCount(), 0u);
  Z_ModelInstance whole;
  ASSERT_TRUE(whole.Init(bridge->GetModelResourceId(), &context_, 0, nullptr, nullptr));
  const Z_Mesh* deck = WalkableMesh(whole);
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(set->TriangleCount(), deck->GetTriangleCount());
}

}  // namespace simmodel
