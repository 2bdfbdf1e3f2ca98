// The animation-event handlers over a recording world: a kit model with two
// bones, one sub-model and one effect attachment stands for every owner's
// model; effects play through a real effect manager.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "database/Database.h"
#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectEventHandlers.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EffectWorldHooks.h"
#include "effects/ModelEventHandlers.h"
#include "effects/SoundEventHandlers.h"
#include "effects/ToolScriptExecutor.h"
#include "effects/WorldEventHandlers.h"
#include "foundation/Z_Matrix.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

namespace {

using X = ToolScriptExecutor;

// The kind sits above bit 20 and the slot below it, so Handle(1, 2) is 2097152 + 2 = 2097154. A
// slot of 2097152 or more would spill into the kind.
constexpr uint32_t Handle(uint32_t kind, uint32_t slot) { return kind << 21 | slot; }
constexpr uint32_t kUnit = Handle(0, 1), kBuilding = Handle(1, 2), kObject = Handle(2, 3),
                   kVisualBuilding = Handle(4, 4), kVisualObject = Handle(5, 5);
const uint32_t kProjectile = X::ProjectileOwner(7);

// One record shape serves every hook, so the meaning of the numbers depends on the name: for
// "soundAt" a is the sound and f and g its two distances, for "shake" a is the mode, f the
// duration argument and g the intensity.
struct Call {
  std::string what;
  int32_t a = 0, b = 0;
  Z_Vector at{};
  float f = 0.0f, g = 0.0f;
};

// What the hooks show and what they were asked.
struct Recorder {
  std::vector<Call> calls;
  Z_ModelInstance* model = nullptr;
  Z_Vector objectAt{10.0f, 20.0f, 0.0f, 1.0f};
  Z_Vector projectileAt{50.0f, 60.0f, 7.0f, 1.0f};
  Z_Vector cameraTarget{0.0f, 0.0f, 0.0f, 1.0f};
  bool water = false, inSight = true, onScreen = true;
  int32_t groundType = 1;
  std::vector<int32_t> playingSounds;
  int32_t blood[3] = {-1, -1, -1};
  int32_t gearStepImpact = -1;

  // Returns copies in call order, so index 1 is the second call of that name, and the result
  // outlives a later clear of the list.
  std::vector<Call> Named(const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
};
// The hook lambdas capture nothing and reach their state through this global. They read it at each
// call, so a test can change a field after the hooks are installed and the next event sees it.
Recorder g_rec;

void InstallHooks() {
  AnimationEventHooks h;
  h.modelOf = [](uint32_t) { return g_rec.model; };
  h.unitOf = [](uint32_t handle, AnimationEventUnitView& out) {
    if (handle != kUnit) return false;
    // This 4 comes back as the type in "speech" and "groundRow" calls. The 4 expected in a
    // footprint's "decal" call is another one, from the table row built in SetUp.
    out.type = 4;
    out.pathMask = 3;
    out.renderTransform = Z_Matrix(g_rec.objectAt);
    out.gearStepImpact = g_rec.gearStepImpact;
    for (int i = 0; i < 3; ++i) out.bloodDecals[i] = g_rec.blood[i];
    return true;
  };
  // Answers for three kinds only. Visual buildings, visual objects and projectiles get no
  // transform here, which the tests rely on when they expect nothing to play for them.
  h.objectTransform = [](uint32_t handle, Z_Matrix& out) {
    if (handle != kUnit && handle != kBuilding && handle != kObject) return false;
    out = Z_Matrix(g_rec.objectAt);
    return true;
  };
  h.playSoundAt = [](int32_t s, const Z_Vector& at, float mn, float mx) {
    g_rec.calls.push_back({"soundAt", s, 0, at, mn, mx});
  };
  h.playSound = [](int32_t s) { g_rec.calls.push_back({"sound", s}); };
  h.isSoundIdPlaying = [](int32_t s) {
    for (int32_t p : g_rec.playingSounds)
      if (p == s) return true;
    return false;
  };
  h.playSpeechAt = [](int32_t e, int32_t type, const Z_Vector& at) { g_rec.calls.push_back({"speech", e, type, at}); };
  h.setLoopSound = [](uint32_t u, bool on) { g_rec.calls.push_back({"loop", int32_t(u), on}); };
  h.isWaterAt = [](float, float) { return g_rec.water; };
  h.groundTypeAt = [](float, float) { return g_rec.groundType; };
  // Always picks row 0, the single row SetUp puts in table 87, so tests judge the ground by the
  // recorded arguments and not by which effect plays.
  h.groundEffectRow = [](int32_t type, int32_t ground) {
    g_rec.calls.push_back({"groundRow", type, ground});
    return 0;
  };
  h.placeGroundDecal = [](int32_t type, uint32_t, const Z_Vector& at, float rotation, bool footprint) {
    g_rec.calls.push_back({"decal", type, footprint, at, rotation});
  };
  h.inLocalSight = [](const Z_Vector&) { return g_rec.inSight; };
  h.unitInLocalSight = [](uint32_t) { return g_rec.inSight; };
  h.onScreen = [](const Z_Vector&) { return g_rec.onScreen; };
  h.cameraTarget = [](Z_Vector& out) {
    out = g_rec.cameraTarget;
    return true;
  };
  h.shakeCamera = [](float d, int32_t mode, float i) { g_rec.calls.push_back({"shake", mode, 0, {}, d, i}); };
  // The third number has no integer field left in the record and is kept as a float, which is
  // exact for the small values used.
  h.queueWeatherStrike = [](const Z_Vector& at, uint32_t a, uint32_t b, uint32_t c) {
    g_rec.calls.push_back({"strike", int32_t(a), int32_t(b), at, float(c)});
  };
  h.raiseGearTrigger = [](uint32_t owner, int32_t t) { g_rec.calls.push_back({"trigger", int32_t(owner), t}); };
  AnimationEventHooks::Install(h);

  EffectWorldHooks w;
  w.findUnit = [](ObjectHandle u, EffectUnitView& out) {
    if (u != kUnit) return false;
    out.position = g_rec.objectAt;
    out.model = g_rec.model;
    return true;
  };
  // Differs from the terrain height of 1 below, so an effect found at height 2 must have asked for
  // the walkable height.
  w.walkableHeight = [](const Z_Vector&, int32_t) { return 2.0f; };
  w.terrainHeight = [](float, float) { return 1.0f; };
  w.projectileMatrix = [](int32_t id, Z_Matrix& out) {
    // Projectile 7 is the only one that exists; any other id stands for one that is gone.
    if (id != 7) return false;
    out = Z_Matrix(g_rec.projectileAt);
    return true;
  };
  EffectWorldHooks::Install(w);
}

// Event bytes: the slot, then 4-byte values and single bytes as given.
struct Bytes {
  std::vector<uint8_t> b;
  explicit Bytes(uint32_t slot) { U(slot); }
  // Writes the low byte first whatever the host's order: 405 is 0x195 and becomes 95 01 00 00.
  // Leaving out trailing calls is how the tests make an event that is too short.
  Bytes& U(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U(v);
  }
  Bytes& B(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Passes the exact byte count, so a handler can tell a missing value from a zero. The tests
  // expect 0 from a slot that has a handler, even if it did nothing, and -1 from an empty slot.
  int32_t Run(uint32_t owner) const { return X::Dispatch(b.data(), uint32_t(b.size()), owner); }
};

class Handlers : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs, so each shutdown step there
  // may meet a half-built state.
  void SetUp() override {
    // Goes first because the recorder outlives each test; this drops old calls, changed answers
    // and the pointer to the previous fixture's model.
    g_rec = Recorder{};
    ASSERT_TRUE(world.Make(model));
    model.Update(0, Z_Matrix(Z_Vector{0, 0, 0, 1}), true);
    g_rec.model = &model;

    kit::EffectDesc brief;
    brief.duration = 100;
    writer.Add(u"", u"a", kit::BuildEffect(brief), false);
    archive = std::make_unique<KitArchiveFile>(writer);
    kit::KitDatabase db;
    db.Add<6>();
    auto& row = db.Add<87>();  // ground-type effect row 0: effect 0, sound 12, decal 4
    row.field3 = DatabaseValue::FromInt(30);
    row.field4 = DatabaseValue::FromInt(0);
    row.field5 = DatabaseValue::FromInt(12);
    row.field6 = DatabaseValue::FromInt(4);
    auto& impact = db.Add<84>();  // impact 0: sound 13, effect 0
    impact.field3 = DatabaseValue::FromInt(13);
    impact.field4 = DatabaseValue::FromInt(0);
    // The rows go out as table bytes and back in through the real reader, into the shared Database
    // instance. That must be done before the effect code below is initialised.
    for (int table : {6, 84, 87}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(EffectVisuals::Init());
    // 405 is also the type number that tests send when they expect no effect to play.
    EffectDefinitionCache::Instance().SetArchive(405, archive->Get());
    // Puts the eye at the origin and answers true to every query of the second callback, so that
    // check never holds back an effect.
    EffectSystem::SetViewServices([](Z_Vector& eye) { eye = Z_Vector{0, 0, 0, 1}; },
                                  [](const Z_Vector&, float) { return true; });
    InstallHooks();
    EffectManager::SetEffectDetail(2);
    ASSERT_TRUE(EffectManager::Init());

    // All four groups register before the executor is initialised; TearDown goes the other way,
    // shutting it down and then clearing the registrations so that the next SetUp can add them
    // afresh.
    ModelEventHandlers::Register();
    SoundEventHandlers::Register();
    EffectEventHandlers::Register();
    WorldEventHandlers::Register();
    ASSERT_TRUE(X::Init());
  }
  void TearDown() override {
    X::Shutdown();
    X::ClearRegisteredHandlers();
    EffectManager::Shutdown();
    AnimationEventHooks::Uninstall();
    EffectWorldHooks::Uninstall();
    EffectSystem::SetViewServices(nullptr, nullptr);
    // The cache must let go of the archive here, because the fixture's members are destroyed only
    // after TearDown returns.
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
    Database::Instance().Clear();
  }
  // Scans every slot and returns borrowed pointers to the active instances. Tests call
  // EffectManager::Reset between cases, so that a count of one speaks of the latest event alone,
  // and fetch the list again afterwards.
  static std::vector<EffectInstance*> Played() {
    std::vector<EffectInstance*> out;
    for (uint32_t i = 0; i < EffectManager::kSlotCount; ++i)
      if (EffectInstance* e = EffectManager::GetInstance(i); e && e->IsActive()) out.push_back(e);
    return out;
  }
  // Takes the expected place from the same BoneTransform helper, with the object's transform
  // applied. Comparing with it shows that the right bone and owner were used, not that the bone
  // maths is right. The translation is row 3 of the matrix.
  Z_Vector BoneAt(uint32_t bone) const {
    Z_Matrix m;
    EXPECT_TRUE(AnimationEventTarget::BoneTransform(&model, bone, Z_Matrix(g_rec.objectAt), m));
    return Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  }

  // Declared before the model made from it, so it is destroyed after the model.
  modelfix::World world;
  Z_ModelInstance model;
  kit::QvxWriter writer;
  std::unique_ptr<KitArchiveFile> archive;
};

TEST_F(Handlers, ModelSwitchesActOnlyForTheirKindsAndIndicesTheModelHas) {
  struct Case {
    uint32_t slot, index, owner;
    bool changes;
  } cases[] = {
      {0, 0, kUnit, true},           {0, 0, kBuilding, true},      {0, 0, kVisualBuilding, true},
      {0, 0, kObject, false},        {0, 0, kVisualObject, false}, {0, 0, kProjectile, false},
      {0, 0, X::kNoOwner, false},    {0, 1, kUnit, false},  // index equal to the sub-model count
      {3, 0, kUnit, true},           {3, 0, kVisualObject, true},  // effects also on visual objects
      {3, 0, kObject, false},        {3, 1, kUnit, false},         {3, 0, kProjectile, false},
      {19, 0, kUnit, false},  // the model has no cloth
  };
  for (const Case& c : cases) {
    // Both switches start off in every case, so a true reading can only come from the event just
    // run.
    model.SetSubModelVisible(false, 0, false, false);
    model.SetEffectAttachmentEnabled(false, 0, false);
    // The answer is 0 for refused owners and indices too; only the model's state tells whether the
    // event acted.
    EXPECT_EQ(Bytes(c.slot).U(c.index).Run(c.owner), 0);
    const bool changed = c.slot == 0 ? model.IsSubModelVisible(0) : model.IsEffectAttachmentEnabled(0);
    EXPECT_EQ(changed, c.changes) << c.slot << " " << c.index << " " << std::hex << c.owner;
  }
  // The pairs switch back; a missing index does nothing.
  Bytes(0).U(0).Run(kUnit);
  Bytes(1).U(0).Run(kUnit);
  EXPECT_FALSE(model.IsSubModelVisible(0));
  Bytes(3).U(0).Run(kUnit);
  // An event without an index must not be read as index 0, which would switch the attachment off.
  Bytes(11).Run(kUnit);
  EXPECT_TRUE(model.IsEffectAttachmentEnabled(0));
  Bytes(11).U(0).Run(kUnit);
  EXPECT_FALSE(model.IsEffectAttachmentEnabled(0));
}

TEST_F(Handlers, EffectAtBonePlaysAtTheBoneOrFollowsTheUnit) {
  // Plain, at the bone under the object's transform.
  Bytes(44).U(0).U(1).B(0).B(0).B(0).Run(kBuilding);
  auto played = Played();
  ASSERT_EQ(played.size(), 1u);
  const Z_Vector bone = BoneAt(1);
  EXPECT_FLOAT_EQ(played[0]->position.x, bone.x);
  EXPECT_FLOAT_EQ(played[0]->position.y, bone.y);
  EXPECT_FLOAT_EQ(played[0]->position.z, bone.z);
  EffectManager::Reset();
  // On the ground: the walkable height.
  Bytes(44).U(0).U(1).B(0).B(1).B(1).Run(kObject);
  played = Played();
  ASSERT_EQ(played.size(), 1u);
  // The bone's own height would be replaced by the walkable hook's 2; the terrain hook would have
  // given 1.
  EXPECT_FLOAT_EQ(played[0]->position.z, 2.0f);
  EffectManager::Reset();
  // Attached to a unit's bone.
  Bytes(44).U(0).U(1).B(1).B(0).B(0).Run(kUnit);
  played = Played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0]->GetAttachedUnit(), kUnit);
  EXPECT_EQ(played[0]->GetBone(), 1);
  EffectManager::Reset();
  // Nothing: type 405 or -1, a bone the model lacks, a short event, other kinds.
  Bytes(44).U(405).U(1).B(0).B(0).B(0).Run(kUnit);
  Bytes(44).U(0xFFFFFFFFu).U(1).B(0).B(0).B(0).Run(kUnit);
  Bytes(44).U(0).U(2).B(0).B(0).B(0).Run(kUnit);
  Bytes(44).U(0).Run(kUnit);
  for (uint32_t owner : {kVisualBuilding, kVisualObject, kProjectile, X::kNoOwner})
    Bytes(44).U(0).U(1).B(0).B(0).B(0).Run(owner);
  EXPECT_TRUE(Played().empty());
}

TEST_F(Handlers, EffectAtObjectAndAtProjectile) {
  Bytes(45).U(0).B(1).B(0).B(0).Run(kUnit);
  auto played = Played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0]->GetAttachedUnit(), kUnit);
  EffectManager::Reset();
  // The attach byte is set, yet the effect still plays, at the building's fixed position of 10,
  // 20.
  Bytes(45).U(0).B(1).B(0).B(0).Run(kBuilding);  // only units take attached effects
  played = Played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_FLOAT_EQ(played[0]->position.x, 10.0f);
  EXPECT_FLOAT_EQ(played[0]->position.y, 20.0f);
  EffectManager::Reset();
  Bytes(47).U(0).Run(kProjectile);
  played = Played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_FLOAT_EQ(played[0]->position.x, 50.0f);
  EXPECT_FLOAT_EQ(played[0]->position.z, 7.0f);
  EffectManager::Reset();
  Bytes(45).U(405).B(0).B(0).B(0).Run(kUnit);
  Bytes(45).U(0).B(0).B(0).B(0).Run(kVisualObject);
  Bytes(45).U(0).B(0).B(0).B(0).Run(kProjectile);
  Bytes(47).U(0).Run(kUnit);
  Bytes(47).U(405).Run(kProjectile);
  Bytes(47).U(0).Run(X::ProjectileOwner(8));  // gone
  EXPECT_TRUE(Played().empty());
}

TEST_F(Handlers, SoundsStartOnlyWhenNotPlayingAndOnlyForTheirOwners) {
  // The hook reports sound 5 as playing, so of the two slot 26 events below only the one for sound
  // 4 gets through.
  g_rec.playingSounds = {5};
  Bytes(26).U(4).U(0).Run(X::kNoOwner);
  Bytes(26).U(5).U(0).Run(kUnit);  // still playing: not restarted
  Bytes(9).U(6).U(0).Run(kBuilding);
  Bytes(9).U(6).U(0).Run(kProjectile);
  Bytes(46).U(7).U(0).Run(kProjectile);
  Bytes(46).U(7).U(0).Run(kUnit);
  Bytes(26).Run(kUnit);  // no sound id
  const auto plain = g_rec.Named("sound");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].a, 4);
  const auto at = g_rec.Named("soundAt");
  // Slots 9 and 46 each ran for two owners and each accepted one: sound 6 at the building, then
  // sound 7 at the projectile.
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].a, 6);
  EXPECT_FLOAT_EQ(at[0].at.x, 10.0f);
  EXPECT_FLOAT_EQ(at[0].f, 20.0f);
  EXPECT_FLOAT_EQ(at[0].g, 40.0f);
  EXPECT_EQ(at[1].a, 7);
  EXPECT_FLOAT_EQ(at[1].at.x, 50.0f);

  g_rec.calls.clear();
  Bytes(27).U(3).Run(kUnit);
  Bytes(27).U(3).Run(kBuilding);
  const auto speech = g_rec.Named("speech");
  ASSERT_EQ(speech.size(), 1u);
  EXPECT_EQ(speech[0].a, 3);
  EXPECT_EQ(speech[0].b, 4);

  g_rec.calls.clear();
  Bytes(22).Run(kUnit);
  Bytes(23).Run(kBuilding);
  // The unit's event gives two calls, the loop switch first and the trigger second; the building's
  // gives one, which makes three.
  ASSERT_EQ(g_rec.calls.size(), 3u);
  EXPECT_EQ(g_rec.calls[0].what, "loop");
  EXPECT_EQ(g_rec.calls[0].b, 1);
  EXPECT_EQ(g_rec.calls[1].what, "trigger");
  EXPECT_EQ(g_rec.calls[1].b, 22);
  EXPECT_EQ(g_rec.calls[2].what, "trigger");  // a building has no loop sound, only the trigger
  EXPECT_EQ(g_rec.calls[2].b, 23);
}

TEST_F(Handlers, CameraShakeFadesWithTheDistanceFromAnOffScreenTarget) {
  // Off screen, intensity 2.0 is still whole at distance 10, is down to 1.1 at 25, and at exactly
  // 30 no shake starts. On screen, distance 100 costs nothing, but a place out of sight never
  // shakes.
  struct Case {
    bool onScreen, inSight;
    float distance;
    bool shakes;
    float intensity;
  } cases[] = {
      {true, true, 100.0f, true, 2.0f},  {false, true, 10.0f, true, 2.0f}, {false, true, 25.0f, true, 1.1f},
      {false, true, 30.0f, false, 0.0f}, {false, true, 31.0f, false, 0.0f}, {true, false, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    g_rec.calls.clear();
    g_rec.onScreen = c.onScreen;
    g_rec.inSight = c.inSight;
    // The building stands at x 10, y 20, so adding the distance to x alone makes it the exact flat
    // distance; counting the 500 of height would put every case out of range.
    g_rec.cameraTarget = Z_Vector{10.0f + c.distance, 20.0f, 500.0f, 1.0f};  // height does not count
    Bytes(21).F(1.5f).F(2.0f).Run(kBuilding);
    const auto shakes = g_rec.Named("shake");
    ASSERT_EQ(shakes.size(), c.shakes ? 1u : 0u) << c.distance;
    if (!c.shakes) continue;
    EXPECT_EQ(shakes[0].a, 2);
    EXPECT_FLOAT_EQ(shakes[0].f, 1.5f);
    EXPECT_NEAR(shakes[0].g, c.intensity, 1e-5f) << c.distance;
  }
  // Both values missing: a shake of nothing, still started.
  g_rec.calls.clear();
  g_rec.onScreen = true;
  g_rec.inSight = true;
  Bytes(21).Run(kUnit);
  ASSERT_EQ(g_rec.Named("shake").size(), 1u);
  EXPECT_EQ(g_rec.Named("shake")[0].g, 0.0f);
}

TEST_F(Handlers, FootstepsPlayTheGroundsDustSoundAndFootprint) {
  // Water turns ground 1 into 3. Ground 6 is still accepted, while 7 and -1 are refused before a
  // row is even asked for.
  struct Case {
    bool water;
    int32_t terrainGround, wantGround;
  } cases[] = {{false, 1, 1}, {true, 1, 3}, {false, 6, 6}, {false, 7, -1}, {false, -1, -1}};
  for (const Case& c : cases) {
    g_rec.calls.clear();
    EffectManager::Reset();
    g_rec.water = c.water;
    g_rec.groundType = c.terrainGround;
    Bytes(6).U(1).Run(kUnit);
    const auto rows = g_rec.Named("groundRow");
    if (c.wantGround < 0) {
      EXPECT_TRUE(rows.empty());
      EXPECT_TRUE(Played().empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].a, 4);
    EXPECT_EQ(rows[0].b, c.wantGround);
    const Z_Vector bone = BoneAt(1);
    // The effect, sound 12 and decal 4 checked from here on are the three values of the table 87
    // row filled in SetUp.
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_FLOAT_EQ(Played()[0]->position.y, bone.y);
    const auto sounds = g_rec.Named("soundAt");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].a, 12);
    const auto decals = g_rec.Named("decal");
    ASSERT_EQ(decals.size(), 1u);
    EXPECT_EQ(decals[0].a, 4);
    EXPECT_EQ(decals[0].b, 1);  // a footprint
    EXPECT_EQ(decals[0].f, 0.0f);
  }
  // Gear that rings adds its impact and the unit's speech.
  g_rec.calls.clear();
  g_rec.water = false;
  g_rec.groundType = 0;
  // Impact 0 is the row with sound 13, so the step now makes two positioned sounds, 12 from the
  // ground and 13 from the gear. The default of -1 means no impact.
  g_rec.gearStepImpact = 0;
  Bytes(6).U(1).Run(kUnit);
  EXPECT_EQ(g_rec.Named("soundAt").size(), 2u);
  ASSERT_EQ(g_rec.Named("speech").size(), 1u);
  EXPECT_EQ(g_rec.Named("speech")[0].a, 2);
  // Not a unit, no bone, a bone the model lacks: nothing.
  g_rec.calls.clear();
  Bytes(6).U(1).Run(kBuilding);
  Bytes(6).Run(kUnit);
  // The model's bones are 0 and 1, so 2 is the first index past the end.
  Bytes(6).U(2).Run(kUnit);
  EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(Handlers, BloodDecalsOnlyInSightAndOfTheTypesChosen) {
  // With all three choices equal, every event must place type 9 whichever one is picked.
  g_rec.blood[0] = g_rec.blood[1] = g_rec.blood[2] = 9;
  for (int i = 0; i < 20; ++i) Bytes(15).U(1).Run(kUnit);
  const auto decals = g_rec.Named("decal");
  ASSERT_EQ(decals.size(), 20u);
  const Z_Vector bone = BoneAt(1);
  for (const Call& d : decals) {
    EXPECT_EQ(d.a, 9);
    EXPECT_EQ(d.b, 0);
    EXPECT_GE(d.f, 0.0f);
    EXPECT_LE(d.f, 6.2831855f);
    EXPECT_FLOAT_EQ(d.at.x, bone.x);
  }
  g_rec.calls.clear();
  // Now one choice in three places nothing. The checks below rest on chance: if the pick is even,
  // the odds that 60 events all miss the -1 are (2/3)^60, about 3 in 100 billion.
  g_rec.blood[1] = -1;
  int placed = 0;
  for (int i = 0; i < 60; ++i) {
    Bytes(15).U(1).Run(kUnit);
    // The calls are not cleared inside the loop, so this is a running total and its last value
    // covers all 60 events.
    placed = int(g_rec.Named("decal").size());
  }
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 60);  // the -1 type places nothing
  g_rec.calls.clear();
  g_rec.inSight = false;
  Bytes(15).U(1).Run(kUnit);
  g_rec.inSight = true;
  Bytes(15).U(1).Run(kBuilding);
  EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(Handlers, WeatherStrikesNeedAllFourValues) {
  Bytes(20).U(1).U(5).U(6).U(7).Run(kBuilding);
  // One value short, so nothing may be queued, not even a strike with a zero in its place.
  Bytes(20).U(1).U(5).U(6).Run(kBuilding);
  Bytes(20).U(2).U(5).U(6).U(7).Run(kBuilding);  // no such bone
  const auto strikes = g_rec.Named("strike");
  ASSERT_EQ(strikes.size(), 1u);
  EXPECT_EQ(strikes[0].a, 5);
  EXPECT_EQ(strikes[0].b, 6);
  EXPECT_EQ(strikes[0].f, 7.0f);
  EXPECT_FLOAT_EQ(strikes[0].at.y, BoneAt(1).y);
}

TEST_F(Handlers, GearTriggersAndNoOpSlotsAnswerZero) {
  for (uint32_t slot : {28u, 29u, 30u, 43u}) EXPECT_EQ(Bytes(slot).Run(kProjectile), 0);
  const auto triggers = g_rec.Named("trigger");
  ASSERT_EQ(triggers.size(), 4u);
  EXPECT_EQ(uint32_t(triggers[0].a), kProjectile);
  EXPECT_EQ(triggers[3].b, 43);
  // These answer 0 because a handler is registered, which sets them apart from the empty slots
  // below that answer -1.
  for (uint32_t slot : {14u, 38u, 39u}) EXPECT_EQ(Bytes(slot).Run(kUnit), 0);
  // The combat slots are not built here and stay empty.
  for (uint32_t slot : {4u, 5u, 7u, 8u, 10u, 13u, 16u, 17u, 24u, 25u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 40u, 41u, 42u, 48u})
    EXPECT_EQ(Bytes(slot).U(0).U(0).Run(kUnit), -1) << slot;
}

// Every slot of the model, sound and effect handlers rides one kit animation:
// each fires once per cycle with its own bytes and its handler runs.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> g_seen;
std::vector<int32_t> g_status;
int32_t RecordAndRun(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  // The first byte is enough to name the slot, as the low byte is stored first and the slots used
  // are all below 256.
  g_seen.emplace_back(bytes[0], std::vector<uint8_t>(bytes, bytes + count));
  // Hands the event on to the real executor, so the animation's events reach the handlers and the
  // recorder as well as the two lists.
  g_status.push_back(X::Dispatch(bytes, count, owner));
  return g_status.back();
}

TEST_F(Handlers, AKitAnimationFiresEverySlotOncePerCycle) {
  const uint32_t slots[] = {0,  1,  2,  3,  6,  9,  11, 12, 14, 15, 18, 19, 20, 21,
                            22, 23, 26, 27, 28, 29, 30, 38, 39, 43, 44, 45, 46, 47};
  Z_ModelData d = modelfix::Parent();
  d.events.clear();
  d.bytePool.clear();
  Z_Animation& variant = d.animationSets[1].variants[0];
  variant.events.clear();
  std::map<uint32_t, std::vector<uint8_t>> bytesOf;
  for (uint32_t i = 0; i < std::size(slots); ++i) {
    Bytes b(slots[i]);
    // Each payload is 23 bytes: five 4-byte values and three single bytes. The second value after
    // the slot is i, so no two events look alike. Where a handler reads it as a bone the model
    // lacks, it must still answer 0.
    b.U(0).U(i).U(2).U(3).B(1).B(0).B(0);
    Z_AnimationEvent e;
    e.command = int32_t(slots[i]);
    // Times rise from 0.02 to 0.911 for the 28 slots, so events fire in list order and none share
    // a moment.
    e.time = 0.02f + 0.033f * float(i);
    // The offset must be read before the payload is appended; event i then starts at 23 * i.
    e.parameter2 = uint32_t(d.bytePool.size());
    e.parameter1 = uint32_t(b.b.size());
    e.flag1 = e.flag2 = 0;
    d.bytePool.insert(d.bytePool.end(), b.b.begin(), b.b.end());
    // The variant lists events by index into the model's event array, so the index is taken before
    // the event is pushed.
    variant.events.push_back(uint32_t(d.events.size()));
    d.events.push_back(e);
    bytesOf[slots[i]] = b.b;
  }
  d.bytePoolSize = uint32_t(d.bytePool.size());
  modelfix::World w;
  // Replaces the parent model in a separate world before the instance is made, leaving the
  // fixture's own model as it was.
  w.source.paths[u"parent.zmd"] = kit::WriteModel(d);
  Z_ModelInstance animated;
  ASSERT_TRUE(w.Make(animated));
  // Events are raised by this instance but carry the unit's handle, and the model hook answers
  // with the fixture's model, so that is the one the handlers change.
  animated.SetEventOwner(kUnit);
  // The dispatcher is static and shared by all instances, so it is taken off again after the loop.
  Z_ModelInstance::SetEventDispatcher(RecordAndRun);
  g_seen.clear();
  g_status.clear();
  animated.PlayAnimationSet(1, 0, false, false, false);
  // Runs 200 steps of 10, long enough for two whole cycles, which is why each slot is expected
  // twice.
  for (uint32_t t = 10; t <= 2000; t += 10) {
    animated.UpdateAnimation(t, false, false, -1);
    animated.Update(t, animated.GetWorld());
  }
  Z_ModelInstance::SetEventDispatcher(nullptr);
  std::map<uint32_t, int> count;
  for (const auto& [slot, bytes] : g_seen) {
    ++count[slot];
    EXPECT_EQ(bytes, bytesOf[slot]) << slot;
  }
  for (uint32_t slot : slots) EXPECT_EQ(count[slot], 2) << slot;
  for (int32_t status : g_status) EXPECT_EQ(status, 0);
  // The sounds and triggers among them reached the world.
  std::vector<int32_t> triggers;
  for (const Call& c : g_rec.Named("trigger")) triggers.push_back(c.b);
  // The order follows the rising event times, and the same six appear again in the second cycle.
  EXPECT_EQ(triggers, (std::vector<int32_t>{22, 23, 28, 29, 30, 43, 22, 23, 28, 29, 30, 43}));
  // One from slot 27 in each cycle. The footstep event adds none, since the unit's gear impact is
  // still -1.
  EXPECT_EQ(g_rec.Named("speech").size(), 2u);
}

}  // namespace
