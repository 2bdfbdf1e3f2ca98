// The common records of placed things, the ground-decal block and the
// world block's time of day and corruption in saved games: kit records of
// both versions, the program's own records read and written again, and the
// damaged forms refused before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "buildings/CorruptionManager.h"
#include "buildings/FlammableObject.h"
#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/LightPool.h"
#include "terrain/TimeOfDay.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedWorld.h"

namespace saved_world_decals_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
int g_window;

// A placed thing with nothing of its own.
class Thing : public SceneObject {
 public:
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

// A burnable thing with nothing of its own.
class Burnable : public FlammableObject {
 public:
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  int32_t GetOwner() const override { return 0; }
  float GetFireThreshold1() const override { return 0.25f; }
  float GetFireThreshold2() const override { return 0.5f; }
  float GetFireThreshold3() const override { return 0.75f; }
  float GetFireResistance() const override { return 0; }
  float GetFireDecay() const override { return 1; }
  float GetMaxFireValue() const override { return 100; }
  bool CanBurn() const override { return true; }
  bool IsDead() const override { return false; }
  Z_ModelInstance* GetModelInstance() override { return nullptr; }
  void AddHealth(float, bool) override {}
  void PlayDamageSound(int32_t, float) override {}
  void StopDamageSound(float) override {}

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

std::string Dump(const SceneObject& o) {
  char text[512];
  std::snprintf(text, sizeof text, "%d %u %u (%g %g %g %g) %g,%g,%g,%g %g,%g,%g %g %g %g %g,%g %g,%g,%g %08x %d",
                o.cullerCell, o.spatialIndexEntry, o.placementFlag, double(o.rotation.w), double(o.rotation.x),
                double(o.rotation.y), double(o.rotation.z), double(o.position.x), double(o.position.y),
                double(o.position.z), double(o.position.w), double(o.secondVector.x), double(o.cullOffset.y),
                double(o.cullHalfExtents.z), double(o.footprintHalfExtents.x), double(o.scale.x), double(o.scale.y),
                double(o.scale.z), double(o.scaleModifier.x), double(o.scaleModifier.y), double(o.scaleModifier.z),
                double(o.scaleModifier.w), o.handle, o.classNumber);
  return text;
}

std::vector<uint8_t> Bytes(const std::function<void(Z_ByteWriter&)>& write) {
  Z_ByteWriter out;
  write(out);
  return out.Bytes();
}

// ---- the common records ----

TEST(SavedCommonRecords, SceneObjectRecordsOfBothVersionsAndDamagedOnes) {
  Thing saved;
  saved.rotation = Z_Quaternion{0.5f, 0.5f, 0.5f, 0.5f};
  saved.position = Z_Vector{10, 20, 3, 1};
  saved.secondVector = Z_Vector{1, 2, 3, 1};
  saved.placementFlag = 7;
  saved.cullOffset = Z_Vector{0, 4, 0, 1};
  saved.cullHalfExtents = Z_Vector{2, 2, 5, 1};
  saved.footprintHalfExtents = Z_Vector{6, 1, 1, 1};
  saved.scale = Z_Vector{2, 3, 4, 1};
  saved.scaleModifier = Z_Vector{0.5f, 0.5f, 0.5f, 1};
  saved.InitHandle(77, object_handle::kBuilding);
  for (int i = 0; i < 3; ++i) saved.ActivateHandle();  // generation 3
  saved.classNumber = 12;
  const std::vector<uint8_t> v2 = Bytes([&](Z_ByteWriter& out) { saved.Save(out); });
  ASSERT_EQ(v2.size(), SceneObject::kSavedSize);

  // Read into a thing that stands in a culler cell and an index: it comes
  // back in neither, until its owner registers it again.
  Thing loaded;
  loaded.cullerCell = 5;
  loaded.spatialIndexEntry = 9;
  Z_ByteReader in(v2.data(), v2.size());
  ASSERT_TRUE(loaded.Load(in, 2));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(loaded.cullerCell, -1);
  EXPECT_EQ(loaded.spatialIndexEntry, SceneObject::kNoIndexEntry);
  EXPECT_EQ(loaded.GetHandle(), saved.GetHandle()) << "generation bits included";
  saved.cullerCell = -1;
  EXPECT_EQ(Dump(loaded), Dump(saved));

  // Version 1 has no scale factors: 121 bytes, the thing unmodified.
  kit::SceneObjectRecordDesc old;
  old.version = 1;
  old.scaleFactors[0] = 9;  // not written
  Z_ByteWriter oldOut;
  kit::WriteSceneObjectRecord(oldOut, old);
  ASSERT_EQ(oldOut.Size(), SceneObject::kSavedSizeVersion1);
  Z_ByteReader oldIn(oldOut.Data(), oldOut.Size());
  ASSERT_TRUE(loaded.Load(oldIn, 1));
  EXPECT_TRUE(oldIn.AtEnd());
  EXPECT_EQ(loaded.scaleModifier.x, 1.0f);
  EXPECT_EQ(loaded.scaleModifier.z, 1.0f);

  // Values the culler and the indexes would take: a damaged record changes nothing.
  const std::string before = Dump(loaded);
  struct Case {
    const char* name;
    std::function<void(kit::SceneObjectRecordDesc&)> damage;
    uint32_t version = 2;
  };
  const Case cases[] = {
      {"orientation not finite", [](kit::SceneObjectRecordDesc& d) { d.orientation[1] = kNaN; }},
      {"position not finite", [](kit::SceneObjectRecordDesc& d) { d.position[0] = kNaN; }},
      {"scale infinite", [](kit::SceneObjectRecordDesc& d) { d.scale[2] = std::numeric_limits<float>::infinity(); }},
      {"scale factor not finite", [](kit::SceneObjectRecordDesc& d) { d.scaleFactors[3] = kNaN; }},
      {"a version this program does not know", [](kit::SceneObjectRecordDesc&) {}, 3},
  };
  for (const Case& c : cases) {
    kit::SceneObjectRecordDesc d;
    c.damage(d);
    Z_ByteWriter out;
    kit::WriteSceneObjectRecord(out, d);
    Z_ByteReader bad(out.Data(), out.Size());
    EXPECT_FALSE(loaded.Load(bad, c.version)) << c.name;
    EXPECT_EQ(Dump(loaded), before) << c.name;
  }
  Z_ByteReader cut(v2.data(), v2.size() - 1);
  EXPECT_FALSE(loaded.Load(cut, 2));
  EXPECT_EQ(Dump(loaded), before);
}

TEST(SavedCommonRecords, TheObjectBaseKeepsItsFirePointsAndRefusesACountBeyondTheBytes) {
  kit::ObjectBaseRecordDesc d;
  d.base.radius = 3.5f;
  d.base.cells = 2;
  d.base.extra[0] = 44;
  d.hitPoints = 37.5f;
  d.words[0] = 6000;
  d.words[1] = 250;
  d.finalWord = 3;
  kit::ObjectBaseRecordDesc::Entry e;
  e.vectors[0] = 1;
  e.words[1] = 7;  // the kind: the point's effect type
  d.entries = {e, e};
  Z_ByteWriter out;
  kit::WriteObjectBaseRecord(out, d);
  Burnable b;
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(b.Load(in, 2));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(b.radius, 3.5f);
  EXPECT_EQ(b.sizeInCells, 2u);
  EXPECT_EQ(b.placementPosition.x, 44.0f);
  EXPECT_EQ(b.GetFireValue(), 37.5f);
  EXPECT_EQ(b.GetLastDebrisTime(), 6000u);
  EXPECT_EQ(b.GetDebrisInterval(), 250u);
  EXPECT_EQ(b.GetFireSetter(), 3);
  ASSERT_EQ(b.GetFirePointCount(), 2u);
  EXPECT_EQ(b.GetFirePoints()[1].effectType, 7);
  EXPECT_EQ(b.GetFirePoints()[1].effect, object_handle::kNone);
  // The program writes what it read.
  Z_ByteWriter again;
  b.Save(again);
  EXPECT_EQ(again.Bytes(), out.Bytes());

  // No damage effects: D = 0 loads no table.
  d.entries.clear();
  Z_ByteWriter none;
  kit::WriteObjectBaseRecord(none, d);
  Z_ByteReader noneIn(none.Data(), none.Size());
  ASSERT_TRUE(b.Load(noneIn, 2));
  EXPECT_EQ(b.GetFirePointCount(), 0u);
  EXPECT_EQ(b.GetFirePoints(), nullptr);

  // A count that would size a table past the bytes left, or a point that is
  // not finite, fails with the object unchanged.
  for (int which = 0; which < 2; ++which) {
    kit::ObjectBaseRecordDesc bad = d;
    if (which == 0) bad.count = 0x10000000;
    if (which == 1) {
      bad.entries = {e};
      bad.entries[0].vectors[5] = kNaN;
    }
    Z_ByteWriter badOut;
    kit::WriteObjectBaseRecord(badOut, bad);
    Z_ByteReader badIn(badOut.Data(), badOut.Size());
    EXPECT_FALSE(b.Load(badIn, 2)) << which;
    EXPECT_EQ(b.GetFireValue(), 37.5f) << which;
  }
}

// ---- the fixture of the decal pool, the time of day and corruption ----

class SavedWorld : public testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    kit::KitDatabase kdb;
    auto& plain = kdb.Add<49>();
    plain.material = plain.texture = -1;
    plain.startScaleX = plain.startScaleY = plain.endScaleX = plain.endScaleY = 1;
    plain.lifetime = -1;
    plain.alpha = 1;
    const std::vector<uint8_t> bytes = kdb.TableBytes(49);
    ASSERT_TRUE(Database::Instance().ReadTable(49, bytes.data(), bytes.size()));
    ASSERT_TRUE(SObjectVisibilityCuller::Primary().Init(64, 64, 3));
    ASSERT_TRUE(pool.Init(4, 722, 100, nullptr, nullptr, 0));
    TimeOfDay::Reset();
  }
  void TearDown() override {
    TimeOfDay::Reset();
    CorruptionManager::Clear();
    CorruptionManager::Services() = CorruptionServices{};
    pool.Free();
    SObjectVisibilityCuller::Primary().Free();
    Database::Instance().Clear();
    Z_Rasterizer::Kill();
  }
  // Slot, handle, position and timing of every active decal, in list order.
  std::string Decals() {
    std::string s;
    for (auto* n = pool.ActiveList().Head(); n; n = n->next) {
      const GroundDecal& d = *static_cast<const GroundDecal*>(n->value);
      char text[160];
      std::snprintf(text, sizeof text, "%08x cell %d at %g,%g start %u life %u type %d|", d.scene.GetHandle(),
                    d.scene.cullerCell, double(d.position.x), double(d.position.y), d.startTime, d.lifetime, d.type);
      s += text;
    }
    return s;
  }
  GroundDecal* Create(uint32_t start, float x) {
    GroundDecal* d = pool.GetGroundDecal(pool.CreateByType(start, 0));
    d->SetPosition(Z_Vector{x, 8, 0, 1});
    return d;
  }
  GroundDecalPool pool;
};

// ---- the ground decals ----

TEST_F(SavedWorld, DecalsComeBackInTheirSlotsAndTheNextDecalTakesTheSavedSlot) {
  // An empty pool stores only its count.
  EXPECT_EQ(Bytes([&](Z_ByteWriter& out) { pool.Save(out); }).size(), 4u);
  // Slots 0..3 taken, 1 and 2 given back (2 first): 0 and 3 remain, and
  // the next decal takes slot 2 one generation on.
  Create(100, 4);
  GroundDecal* one = Create(200, 12);
  GroundDecal* two = Create(300, 20);
  Create(400, 28);
  pool.Release(pool.FindByObjectHandle(two->scene.GetHandle()));
  pool.Release(pool.FindByObjectHandle(one->scene.GetHandle()));
  const std::vector<uint8_t> block = Bytes([&](Z_ByteWriter& out) { pool.Save(out); });
  const std::string decals = Decals();
  uint32_t freeSlots[4], words[4];
  const uint32_t freeCount = pool.FreeSlots(freeSlots, 4);
  for (uint32_t i = 0; i < freeCount; ++i) words[i] = pool.DecalAt(freeSlots[i])->scene.GetHandle();
  const ObjectHandle next = pool.GetGroundDecal(pool.CreateByType(500, 0))->scene.GetHandle();
  EXPECT_EQ(object_handle::SlotOf(next), 2u);

  // Another run: its pool holds other decals in other slots.
  pool.ReleaseAll();
  Create(1, 40);
  Create(2, 44);
  std::vector<GroundDecalPool::ParsedDecal> parsed;
  Z_ByteReader in(block.data(), block.size());
  ASSERT_TRUE(pool.Parse(in, parsed));
  EXPECT_TRUE(in.AtEnd());
  ASSERT_TRUE(pool.Restore(parsed));
  EXPECT_EQ(Decals(), decals);
  EXPECT_EQ(Bytes([&](Z_ByteWriter& out) { pool.Save(out); }), block);
  ASSERT_TRUE(pool.RestoreFreeOrder(freeSlots, words, freeCount));
  EXPECT_EQ(pool.GetGroundDecal(pool.CreateByType(500, 0))->scene.GetHandle(), next);
}

TEST_F(SavedWorld, DamagedDecalBlocksFailBeforeThePoolChanges) {
  Create(100, 4);
  const std::string before = Decals();
  kit::GroundDecalRecordDesc good;
  good.scene.handle = object_handle::kGroundDecal << object_handle::kKindShift | 1;
  good.type = 0;
  struct Case {
    const char* name;
    std::function<void(kit::DecalBlockDesc&)> damage;
  };
  const Case cases[] = {
      {"a slot past the pool", [](kit::DecalBlockDesc& d) { d.decals[0].slot = 4; }},
      {"a slot stored twice", [](kit::DecalBlockDesc& d) { d.decals.push_back(d.decals[0]); }},
      {"another slot's handle", [](kit::DecalBlockDesc& d) { d.decals[0].slot = 2; }},
      {"another kind's handle", [](kit::DecalBlockDesc& d) { d.decals[0].record.scene.handle = 1; }},
      {"a count beyond the bytes", [](kit::DecalBlockDesc& d) { d.count = 0x7FFFFFFF; }},
      {"a decal cut short", [](kit::DecalBlockDesc& d) { d.count = 2; }},
      {"a scene position not finite", [](kit::DecalBlockDesc& d) { d.decals[0].record.scene.position[1] = kNaN; }},
  };
  for (const Case& c : cases) {
    kit::DecalBlockDesc d;
    d.decals = {{1, good}};
    c.damage(d);
    const std::vector<uint8_t> bytes = kit::DecalBlock(d);
    std::vector<GroundDecalPool::ParsedDecal> parsed;
    Z_ByteReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(pool.Parse(in, parsed)) << c.name;
    EXPECT_EQ(Decals(), before) << c.name;
  }
  // The good form loads into slot 1.
  kit::DecalBlockDesc d;
  d.decals = {{1, good}};
  const std::vector<uint8_t> bytes = kit::DecalBlock(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(pool.Load(in));
  EXPECT_EQ(pool.ActiveCount(), 1u);
  EXPECT_EQ(pool.DecalAt(1)->scene.GetHandle(), good.scene.handle);
  EXPECT_NE(pool.DecalAt(1)->scene.cullerCell, -1) << "back in the culler";
}

// ---- the time of day ----

TEST_F(SavedWorld, ASunTransitionGoesOnFromItsStoredStartAndAnOldRecordKeepsTheLevelsChange) {
  ASSERT_TRUE(TimeOfDay::Start(0, 0xFFFFFFFFu, 1.0f));
  TimeOfDay::ChangeSunLightOverTime(0.2f, 0xFFFF0000u, 0.5f, 0xFF0000FFu, 1000, 100);
  TimeOfDay::Tick(400);
  const std::vector<uint8_t> record = Bytes([](Z_ByteWriter& out) { TimeOfDay::Save(out); });
  ASSERT_EQ(record.size(), TimeOfDay::kSavedSize);
  TimeOfDay::Tick(700);
  const float ambient = TimeOfDay::GetAmbientIntensity();
  const uint32_t colour = TimeOfDay::GetAmbientColour();

  // A level that set up its own sun, without a change.
  TimeOfDay::Reset();
  ASSERT_TRUE(TimeOfDay::Start(0, 0xFF808080u, 0.7f));
  TimeOfDay::Saved saved;
  Z_ByteReader in(record.data(), record.size());
  ASSERT_TRUE(TimeOfDay::Parse(in, 2, saved));
  EXPECT_TRUE(in.AtEnd());
  TimeOfDay::Restore(saved, 2, 0);
  EXPECT_TRUE(TimeOfDay::IsChangeRunning());
  EXPECT_EQ(TimeOfDay::ChangeStart(), 100u);
  EXPECT_EQ(Bytes([](Z_ByteWriter& out) { TimeOfDay::Save(out); }), record);
  TimeOfDay::Tick(700);
  EXPECT_EQ(TimeOfDay::GetAmbientIntensity(), ambient);
  EXPECT_EQ(TimeOfDay::GetAmbientColour(), colour);

  // Version 1 has no start, target or remaining time: the level's stay.
  kit::TimeOfDayRecordDesc old;
  old.version = 1;
  old.changeRunning = 1;
  old.duration = 5000;
  old.changeStart = old.lastStep = 50;
  kit::WorldBlockDesc w;
  w.timeOfDay = old;
  const std::vector<uint8_t> block = kit::WorldBlock(w);
  TimeOfDay::Reset();
  ASSERT_TRUE(TimeOfDay::Start(0, 0xFFFFFFFFu, 1.0f));
  TimeOfDay::ChangeSunLightOverTime(0.2f, 0xFFFF0000u, 0.5f, 0xFF0000FFu, 777, 0);
  Z_ByteReader blockIn(block.data(), block.size());
  World::SavedState world;
  ASSERT_TRUE(World::ParseState(blockIn, world));
  const uint64_t start = blockIn.Tell();
  ASSERT_TRUE(TimeOfDay::Parse(blockIn, 1, saved));
  EXPECT_EQ(blockIn.Tell() - start, TimeOfDay::kSavedSizeVersion1);
  TimeOfDay::Restore(saved, 1, 0);
  EXPECT_EQ(TimeOfDay::ChangeDuration(), 5000u);
  EXPECT_EQ(TimeOfDay::ChangeRemaining(), 777u);
  EXPECT_EQ(TimeOfDay::ChangeLastStep(), 50u);

  // Sun values that are not finite fail.
  for (int which = 0; which < 3; ++which) {
    kit::WorldBlockDesc bad;
    if (which == 0) bad.timeOfDay.sunDirection[2] = kNaN;
    if (which == 1) bad.timeOfDay.times[8] = kNaN;
    if (which == 2) bad.timeOfDay.targetColours[1][0] = kNaN;
    const std::vector<uint8_t> bytes = kit::WorldBlock(bad);
    Z_ByteReader badIn(bytes.data(), bytes.size());
    ASSERT_TRUE(World::ParseState(badIn, world));
    EXPECT_FALSE(TimeOfDay::Parse(badIn, 2, saved)) << which;
  }
}

// ---- corruption ----

// The corruption record of a kit block: the world and time-of-day records
// read past first.
bool ParseCorruption(const std::vector<uint8_t>& block, uint32_t rings, CorruptionManager::Saved& saved,
                     bool* atEnd = nullptr) {
  Z_ByteReader in(block.data(), block.size());
  World::SavedState world;
  TimeOfDay::Saved time;
  const bool ok = World::ParseState(in, world) && TimeOfDay::Parse(in, 2, time) &&
                  CorruptionManager::Parse(in, rings, saved);
  if (atEnd) *atEnd = in.AtEnd();
  return ok;
}

uint32_t g_effects = 0;

TEST_F(SavedWorld, CorruptionComesBackWithItsEpicentresAndDamagedFormsFail) {
  CorruptionManager::Services().createEffect = [](float, float) { return ++g_effects; };
  const CorruptionGround ground{9, 9, 4.0f, nullptr, nullptr, nullptr};
  ASSERT_TRUE(CorruptionManager::Create(ground));
  // One growing epicentre and one full one, then a second one started and
  // freed again, so the ids in use are 1 and 3.
  CorruptionManager::CreateEpicentre(16, 16, false, 0);
  CorruptionEpicentre* second = CorruptionManager::CreateEpicentre(4, 4, true, 0);
  CorruptionManager::CreateEpicentre(28, 28, true, 0);
  second->state = CorruptionEpicentre::kFinished;
  CorruptionManager::Update(500);
  const uint64_t hash = CorruptionManager::SimulationHash();
  const std::vector<uint8_t> record = Bytes([](Z_ByteWriter& out) { CorruptionManager::Save(out); });

  // The same map, started afresh: ids 1 and 3 come back with their words
  // and the growing one's 64 ring effects are made again.
  ASSERT_TRUE(CorruptionManager::Create(ground));
  CorruptionManager::Saved saved;
  Z_ByteReader in(record.data(), record.size());
  ASSERT_TRUE(CorruptionManager::Parse(in, 64, saved));
  EXPECT_TRUE(in.AtEnd());
  g_effects = 0;
  ASSERT_TRUE(CorruptionManager::Restore(saved));
  EXPECT_EQ(g_effects, 64u);
  EXPECT_EQ(CorruptionManager::SimulationHash(), hash);
  ASSERT_NE(CorruptionManager::FindEpicentre(3), nullptr);
  EXPECT_EQ(CorruptionManager::FindEpicentre(2), nullptr);
  EXPECT_EQ(Bytes([](Z_ByteWriter& out) { CorruptionManager::Save(out); }), record);

  // A map of another size fails at the grid, and nothing changes.
  ASSERT_TRUE(CorruptionManager::Create(CorruptionGround{5, 5, 4.0f, nullptr, nullptr, nullptr}));
  EXPECT_FALSE(CorruptionManager::Restore(saved));
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 0);

  struct Case {
    const char* name;
    std::function<void(kit::WorldBlockDesc&)> damage;
  };
  const Case cases[] = {
      {"an epicentre id of 0", [](kit::WorldBlockDesc& d) { d.epicentres[0].words[0] = 0; }},
      {"an epicentre id past 1000", [](kit::WorldBlockDesc& d) { d.epicentres[0].words[0] = 1001; }},
      {"an epicentre id twice", [](kit::WorldBlockDesc& d) { d.epicentres.push_back(d.epicentres[0]); }},
      {"a finished state", [](kit::WorldBlockDesc& d) { d.epicentres[0].state = 3; }},
      {"a state below -1", [](kit::WorldBlockDesc& d) { d.epicentres[0].state = -2; }},
      {"a ring not finite", [](kit::WorldBlockDesc& d) { d.epicentres[0].rings = {{393, kNaN}}; }},
      {"an epicentre count beyond the bytes", [](kit::WorldBlockDesc& d) { d.epicentreCount = 0x01000000; }},
      {"a cell count beyond the bytes", [](kit::WorldBlockDesc& d) { d.cellCount = 0x40000000; }},
      {"a wave count beyond the bytes", [](kit::WorldBlockDesc& d) { d.waveCount = 0x10000000; }},
      {"a wave id past 1000", [](kit::WorldBlockDesc& d) { d.waves = {{1001}}; }},
      {"a light count beyond the bytes", [](kit::WorldBlockDesc& d) { d.lightCount = 0x01000000; }},
      {"a cloud offset not finite", [](kit::WorldBlockDesc& d) { d.cloudOffset[0] = kNaN; }},
  };
  for (const Case& c : cases) {
    kit::WorldBlockDesc d;
    d.epicentres.resize(1);
    c.damage(d);
    EXPECT_FALSE(ParseCorruption(kit::WorldBlock(d), 64, saved)) << c.name;
  }

  // Every ring capacity reads; a full wave pool (one record per id) drops
  // the surplus and reads the rest of the block right.
  for (uint32_t rings : {0u, 3u, 64u, 70u}) {
    kit::WorldBlockDesc d;
    d.ringCapacity = rings;
    d.epicentres.resize(2);
    d.epicentres[1].words[0] = 2;
    d.epicentres[1].rings.resize(rings, kit::RingEffectDesc{393, 4, 4, 4, 4, 0, 0, 0});
    d.waves = {{5}, {5}, {6}};
    bool atEnd = false;
    ASSERT_TRUE(ParseCorruption(kit::WorldBlock(d), rings, saved, &atEnd)) << rings;
    EXPECT_TRUE(atEnd) << rings;
    ASSERT_EQ(saved.epicentres.size(), 2u);
    EXPECT_EQ(saved.epicentres[1].rings.size(), std::min<size_t>(rings, 64)) << rings;
    ASSERT_EQ(saved.waves.size(), 2u);
    EXPECT_EQ(saved.waves[1].id, 6);
  }
}

// ---- the light pool's order ----

TEST_F(SavedWorld, TheLightPoolsFreeOrderComesBackAsFarAsTheLightsFreeNowAllow) {
  SaveGameContinuity::ClearAll();
  SaveGameBlocks::ClearAll();
  World::RegisterSavedGameBlocks();
  LightPool::Init();
  const auto freeOrder = [] {
    std::vector<HZLIGHT> f(LightPool::kCapacity);
    f.resize(Z_LightManager::FreeOrder(f.data(), LightPool::kCapacity));
    return f;
  };
  // The saved run: every light lit, 12 an effect's passing flash, then 20,
  // 9 and 31 put out (in that order, which the next three lights follow).
  // The flash counts as put out already: it comes last.
  for (uint32_t i = 0; i < LightPool::kCapacity; ++i) ASSERT_EQ(Z_LightManager::CreateLight(Z_Light::kPoint), i + 1);
  Z_LightManager::DeleteLight(12);
  ASSERT_EQ(Z_LightManager::CreateLight(Z_Light::kPoint, true), 12u);
  for (HZLIGHT h : {20u, 9u, 31u}) Z_LightManager::DeleteLight(h);
  ASSERT_EQ(freeOrder(), (std::vector<HZLIGHT>{20, 9, 31, 12}));
  Z_ByteWriter out;
  SaveGameContinuity::Write(out, 0);

  // The loading run holds only the map's four lights: the stored free
  // lights lead in their order (the flash among them), the others follow.
  LightPool::Init();
  for (uint32_t i = 0; i < 4; ++i) Z_LightManager::CreateLight(Z_Light::kPoint);
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(SaveGameContinuity::Parse(in)) << SaveGameContinuity::FailedCheck();
  ASSERT_TRUE(SaveGameContinuity::Restore()) << SaveGameContinuity::FailedCheck();
  std::vector<HZLIGHT> expected{20, 9, 31, 12};
  for (HZLIGHT h = 5; h <= LightPool::kCapacity; ++h)
    if (h != 20 && h != 9 && h != 31 && h != 12) expected.push_back(h);
  EXPECT_EQ(freeOrder(), expected);
  for (HZLIGHT h : {20u, 9u, 31u}) EXPECT_EQ(Z_LightManager::CreateLight(Z_Light::kPoint), h);

  // A manager without the game's lights answers as a fresh pool: the
  // record still adds up and restores.
  SaveGameContinuity::Discard();
  LightPool::Free();
  Z_LightManager::Kill();
  Z_ByteWriter bare;
  SaveGameContinuity::Write(bare, 0);
  Z_ByteReader bareIn(bare.Data(), bare.Size());
  EXPECT_TRUE(SaveGameContinuity::Parse(bareIn)) << SaveGameContinuity::FailedCheck();
  EXPECT_TRUE(SaveGameContinuity::Restore());
  SaveGameContinuity::Discard();
  SaveGameContinuity::ClearAll();
  SaveGameBlocks::ClearAll();
  Z_LightManager::Init(true);
}

}  // namespace saved_world_decals_test
