// The fire model of burnable objects against recorded effects, projectiles,
// sounds and interface alerts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/ProjectileManager.h"
#include "game/StartUp.h"
#include "hud/HudAlerts.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/game/FireModelFixture.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

namespace {

using firefix::Burnable;

// Bone flags, named after the effect type of the fire point they produce. A bone with both kType6
// and kType8 becomes one point of type 6.
constexpr uint32_t kType6 = 0x100, kType8 = 0x40, kType7 = 0x80;

// Starts the global services afresh for each test and gives it one activated object with slot 3.
// The fire points are not built here, because a test first sets position, rotation and thresholds,
// which BuildFirePoints reads.
class FireModel : public testing::Test {
 protected:
  void SetUp() override {
    EffectVisuals::Init(EffectVisuals::Capacities{1100});
    // The effect types 0 to 8 exist in the type table.
    kit::KitDatabase db;
    for (int i = 0; i < 9; ++i) db.Add<6>();
    const std::vector<uint8_t> table = db.TableBytes(6);
    ASSERT_TRUE(Database::Instance().ReadTable(6, table.data(), table.size()));
    // The eye stays at the origin and the second callback accepts whatever it is asked, so no
    // result depends on a camera.
    EffectSystem::SetViewServices([](Z_Vector& eye) { eye = Z_Vector{}; }, [](const Z_Vector&, float) { return true; });
    // Fire effects get their visuals from definitions 0 to 8 (no emitters).
    for (int i = 0; i < 9; ++i) writer.Add(u"", std::u16string(1, char16_t(u'a' + i)), kit::BuildEffect({}), false);
    archive = std::make_unique<KitArchiveFile>(writer);
    EffectDefinitionCache::Instance().SetArchive(405, archive->Get());
    ASSERT_TRUE(EffectManager::Init());
    ProjectileManager::Init();
    HudAlerts::Global().Reset();
    PlayerManager::SetLocalPlayerIndex(0);
    // The threshold test seeds with 77 again to replay its draws, so the two numbers must stay
    // equal.
    SynchronisedRandoms::Seed(77);
    parameters.debrisPeriod = 2.0f;
    parameters.debrisDistanceMin = 3.0f;
    parameters.debrisDistanceMax = 6.0f;
    StartUpState::gameParameters = &parameters;
    Activate(object);
  }
  // googletest also runs this after a failed assertion in SetUp. It takes back the pointers to the
  // parameters and the archive before the fixture's members are destroyed.
  void TearDown() override {
    StartUpState::gameParameters = nullptr;
    EffectManager::Shutdown();
    ProjectileManager::Shutdown();
    EffectSystem::SetViewServices(nullptr, nullptr);
    Database::Instance().Clear();
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
  }
  // Gives the object a live handle, which alerts and launches use to name it. Two objects alive at
  // once need different slots.
  static void Activate(Burnable& o, uint32_t slot = 3) {
    o.InitHandle(slot, object_handle::kMapObject);
    o.ActivateHandle();
  }
  // Builds the object's fire points on a model with these bone flags.
  void Build(Burnable& o, const std::vector<uint32_t>& flags) {
    models = std::make_unique<firefix::Models>(flags);
    model = std::make_unique<Z_ModelInstance>();
    // A failed assertion leaves only this helper, not the calling test; the object then keeps its
    // previous model pointer and gets no points here.
    ASSERT_TRUE(models->Make(*model));
    o.model = model.get();
    o.BuildFirePoints();
  }
  // Null for a point without an effect and also for a handle whose effect has been released.
  static EffectInstance* EffectOf(const FirePoint& p) { return GetEffectInstanceByHandle(p.effect); }
  // Two frames: the stopped effects go idle, then the manager frees them.
  void PlayOut() {
    EffectManager::UpdateEffects(frameTime += 10);
    EffectManager::UpdateEffects(frameTime += 10);
  }
  // Kept between calls of PlayOut so that the time handed to the manager keeps rising within a
  // test.
  uint32_t frameTime = 0;

  kit::QvxWriter writer;
  std::unique_ptr<KitArchiveFile> archive;
  GameParametersRecord parameters;
  Burnable object;
  std::unique_ptr<firefix::Models> models;
  // Declared after models and therefore destroyed before the render context it was made with.
  std::unique_ptr<Z_ModelInstance> model;
};

// The change is amount times ms / 1000, less the resistance when fire is added: 3 for 1000 ms
// gives 3 - 1 = 2, and 4 for 250 ms without resistance gives 1. A negative amount skips the
// resistance, so 5 - 2 = 3.
TEST_F(FireModel, AddFireAmountsClampsAndSetter) {
  // Maximum 10, resistance 1.
  const struct {
    const char* name;
    float value0;
    int32_t setter0, setter;
    float amount;
    uint32_t ms;
    bool resist, canBurn, dead;
    float value;
    int32_t setterAfter;
  } cases[] = {
      {"amount 0 changes nothing", 3, 2, 5, 0, 1000, true, true, false, 3, 2},
      {"cannot burn", 3, 2, 5, 4, 1000, false, false, false, 3, 2},
      {"dead", 3, 2, 5, 4, 1000, false, true, true, 3, 2},
      {"a new fire takes the setter", 0, -1, 4, 3, 1000, true, true, false, 2, 4},
      {"resistance stops at 0", 0, -1, 4, 0.5f, 1000, true, true, false, 0, -1},
      {"resistance only against fire", 5, 2, -1, -2, 1000, true, true, false, 3, 2},
      {"milliseconds scale the amount", 0, -1, 7, 4, 250, false, true, false, 1, 7},
      {"the maximum holds", 9, 2, 2, 5, 1000, false, true, false, 10, 2},
      {"below 0 leaves 0 and forgets the setter", 1, 2, -1, -5, 1000, false, true, false, 0, -1},
      {"another setter clears the setter", 5, 2, 3, 1, 1000, false, true, false, 6, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Burnable o;
    o.canBurn = true;
    // The starting value is set before the case's canBurn and dead apply, so that AddFire alone
    // meets them.
    o.SetFireValue(c.value0, c.setter0);
    o.canBurn = c.canBurn;
    o.dead = c.dead;
    o.AddFire(c.setter, c.amount, c.ms, c.resist);
    EXPECT_FLOAT_EQ(o.GetFireValue(), c.value);
    EXPECT_EQ(o.GetFireSetter(), c.setterAfter);
  }
}

TEST_F(FireModel, SetterClampsAndKeepsTheSetterForMinusOne) {
  object.SetFireValue(25, 4);
  EXPECT_EQ(object.GetFireValue(), 10.0f);
  EXPECT_EQ(object.GetFireSetter(), 4);
  // Unlike AddFire, which forgets the setter once the fire reaches 0, SetFireValue with -1 leaves
  // it as it was.
  object.SetFireValue(-3, -1);
  EXPECT_EQ(object.GetFireValue(), 0.0f);
  EXPECT_EQ(object.GetFireSetter(), 4);
  // The comma operator sets the value first and then reads the fraction, 4 / 10.
  EXPECT_FLOAT_EQ((object.SetFireValue(4, 1), object.GetFireFraction()), 0.4f);
  object.maximum = 0;
  // A maximum of 0 yields fraction 0 instead of a division by zero.
  EXPECT_EQ(object.GetFireFraction(), 0.0f);
}

TEST_F(FireModel, LocalPlayersFiresRaiseAndClearAlerts) {
  object.owner = 0;  // the local player
  object.position = {40, 50, 0, 1};
  object.AddFire(2, 3, 1000, false);
  EXPECT_TRUE(HudAlerts::Global().IsDamagedObject(object.GetHandle()));
  object.AddFire(2, 1, 1000, false);  // burning on: still one alert
  EXPECT_EQ(HudAlerts::Global().DamageGroupCount(), 1);
  // The value stands at 3 + 1 = 4, so -9 puts the fire out, and that removes the alert.
  object.AddFire(-1, -9, 1000, false);
  EXPECT_FALSE(HudAlerts::Global().IsDamagedObject(object.GetHandle()));

  Burnable other;
  Activate(other, 4);
  other.owner = 1;
  other.AddFire(2, 3, 1000, false);
  EXPECT_FALSE(HudAlerts::Global().IsDamagedObject(other.GetHandle()));
  // The object still belongs to player 0, so only the change of local player keeps the new fire
  // from raising an alert.
  PlayerManager::SetLocalPlayerIndex(8);  // a replay: nobody's fires are ours
  object.AddFire(2, 3, 1000, false);
  EXPECT_EQ(HudAlerts::Global().DamageGroupCount(), 0);
}

// Sounds compare the raw value, not the fraction: 0.3 of 10 already plays a sound. The comparison
// is strict, so exactly 0.2 stays silent and exactly 0.5 still plays 123.
TEST_F(FireModel, TickSoundsHealthAndDecay) {
  // Thresholds 0.2, 0.5, 0.8 against the fire value; decay 2 per second.
  const struct {
    float value;
    int32_t sound;  // -1: stopped
  } cases[] = {{0, -1}, {0.2f, -1}, {0.3f, 123}, {0.5f, 123}, {0.6f, 122}, {0.9f, 121}, {5, 121}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Burnable o;
    o.SetFireValue(c.value, -1);
    o.UpdateFire();
    // Every update makes exactly one sound call, a stop if the fire is too low.
    ASSERT_EQ(o.sounds.size(), 1u);
    EXPECT_EQ(o.sounds[0].first, c.sound);
    EXPECT_EQ(o.sounds[0].second, 2.0f);
    // The health loss uses the value before decay: 5 costs 0.5 health and then falls to 4.8. One
    // update counts as a tenth of a second, so a decay of 2 takes off 0.2.
    EXPECT_FLOAT_EQ(o.health, 100.0f - 0.1f * c.value);
    EXPECT_EQ(o.healthFromFire, c.value > 0);
    EXPECT_FLOAT_EQ(o.GetFireValue(), std::max(0.0f, c.value - 0.2f));
  }
  Burnable unburnable;
  unburnable.SetFireValue(5, -1);
  // Switched off after the value is set, so the untouched 5 shows that UpdateFire returns without
  // sound or decay.
  unburnable.canBurn = false;
  unburnable.UpdateFire();
  EXPECT_TRUE(unburnable.sounds.empty());
  EXPECT_EQ(unburnable.GetFireValue(), 5.0f);
}

TEST_F(FireModel, FirePointsOnFlaggedBonesWithSynchronisedThresholds) {
  object.position = {100, 200, 0, 1};
  object.rotation = {0.70710677f, 0, 0, 0.70710677f};  // a quarter turn about z
  const uint32_t drawsBefore = SynchronisedRandoms::General().DrawCount();
  // Bone 5 carries only 0x1 and is skipped, so the fifth point sits on bone 6. The last bone has
  // two fire flags but yields a single point.
  Build(object, {kType6, kType8, kType7, kType8, 0x1, kType6 | kType8});
  ASSERT_EQ(object.GetFirePointCount(), 5u);
  const FirePoint* p = object.GetFirePoints();
  const int32_t types[] = {6, 8, 7, 8, 6};
  const int32_t bones[] = {1, 2, 3, 4, 6};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i].effectType, types[i]);
    EXPECT_EQ(p[i].boneIndex, bones[i]);
    // Bone b stands b units along the model's x, one up: turned onto the y axis.
    EXPECT_NEAR(p[i].worldPosition.x, 100.0f, 1e-4);
    // The absolute value leaves the direction of the quarter turn open. For w below it allows for
    // a quaternion and its negative being the same rotation.
    EXPECT_NEAR(std::fabs(p[i].worldPosition.y - 200.0f), float(bones[i]), 1e-4);
    EXPECT_NEAR(p[i].worldPosition.z, 1.0f, 1e-5);
    EXPECT_NEAR(std::fabs(p[i].worldOrientation.w), 0.70710677f, 1e-5);
    EXPECT_EQ(p[i].effect, object_handle::kNone);
    EXPECT_LE(p[i].endFraction, 1.0f);
  }
  // The first point of a type starts at its threshold; later ones up to half a span on.
  EXPECT_EQ(p[0].startFraction, 0.2f);
  EXPECT_EQ(p[1].startFraction, 0.5f);
  EXPECT_EQ(p[2].startFraction, 0.8f);
  // Half the way from 0.5 to the next threshold 0.8 is 0.15, hence the limit 0.65; for type 6 it
  // is 0.2 + 0.15 = 0.35.
  EXPECT_GE(p[3].startFraction, 0.5f);
  EXPECT_LE(p[3].startFraction, 0.65f);
  EXPECT_GE(p[4].startFraction, 0.2f);
  EXPECT_LE(p[4].startFraction, 0.35f);
  const float span0 = p[0].endFraction - p[0].startFraction;
  // The length lies between half and one and a half times the 0.3 between the first two
  // thresholds. The small tolerance covers rounding in the subtraction.
  EXPECT_GE(span0, 0.15f - 1e-6f);
  EXPECT_LE(span0, 0.45f + 1e-6f);
  // One draw per first point, two per later point, all from the general generator.
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount() - drawsBefore, 7u);

  // The same seed gives the same thresholds.
  SynchronisedRandoms::Seed(77);
  // A second object on the same model repeats the build, and exact equality is expected because
  // simulations must agree bit for bit.
  Burnable again;
  again.position = object.position;
  again.rotation = object.rotation;
  again.model = model.get();
  again.BuildFirePoints();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(again.GetFirePoints()[i].startFraction, p[i].startFraction);
    EXPECT_EQ(again.GetFirePoints()[i].endFraction, p[i].endFraction);
  }
}

TEST_F(FireModel, NoFlaggedBonesNoPointsNoEffects) {
  // None of these bits is a fire flag, so the build leaves a null array rather than an empty
  // allocation.
  Build(object, {0x1, 0x2, 0x200});
  EXPECT_EQ(object.GetFirePointCount(), 0u);
  EXPECT_EQ(object.GetFirePoints(), nullptr);
  object.SetFireValue(9, -1);
  object.UpdateFireEffects();
  // The flag follows the fire itself, not the number of effects, so it rises even with no point to
  // show.
  EXPECT_TRUE(object.AreFireEffectsShown());
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  // Even a forced launch needs a point to start from.
  object.LaunchBurningDebris(FlammableObject::kForceLaunch, 3);
  EXPECT_EQ(ProjectileManager::LaunchCount(), 0u);
  // Nor without a model or when the object cannot burn.
  Burnable bare;
  bare.BuildFirePoints();
  EXPECT_EQ(bare.GetFirePointCount(), 0u);
}

TEST_F(FireModel, EffectsFollowTheFireFraction) {
  object.position = {5, 6, 0, 1};
  Build(object, {kType6, kType8, kType7});
  FirePoint* p = object.GetFirePoints();

  // At a point's start its effect shows at intensity 0: parameter 0.25.
  object.SetFireValue(2, -1);  // fraction 0.2
  object.UpdateFireEffects();
  ASSERT_NE(EffectOf(p[0]), nullptr);
  EXPECT_EQ(EffectOf(p[0])->GetEffectType(), 6);
  EXPECT_FLOAT_EQ(EffectOf(p[0])->GetEffect()->GetSizeScale(), 0.25f);
  EXPECT_EQ(EffectOf(p[0])->position, p[0].worldPosition);
  EXPECT_EQ(EffectOf(p[1]), nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), 1u);

  // Past its end: full intensity; the next point joins.
  object.SetFireValue(7, -1);
  object.UpdateFireEffects();
  EXPECT_FLOAT_EQ(EffectOf(p[0])->GetEffect()->GetSizeScale(), 1.0f);
  ASSERT_NE(EffectOf(p[1]), nullptr);
  // The second point's end is random and may lie below 0.7, so the expected intensity is capped at
  // 1.
  const float i1 = (0.7f - p[1].startFraction) / (p[1].endFraction - p[1].startFraction);
  EXPECT_FLOAT_EQ(EffectOf(p[1])->GetEffect()->GetSizeScale(), 0.75f * std::min(i1, 1.0f) + 0.25f);
  EXPECT_EQ(EffectManager::ActiveCount(), 2u);

  // Below a point's start its effect stops and is forgotten; the manager frees
  // it once played out.
  object.SetFireValue(3, -1);
  // Fetched before the update, because the point drops its handle there while the instance lives
  // on until it has played out.
  EffectInstance* second = EffectOf(p[1]);
  object.UpdateFireEffects();
  EXPECT_TRUE(second->IsAutoRelease());
  EXPECT_EQ(p[1].effect, object_handle::kNone);
  PlayOut();
  EXPECT_EQ(EffectManager::ActiveCount(), 1u);

  // Dead: every effect stops once.
  object.dead = true;
  object.UpdateFireEffects();
  EXPECT_FALSE(object.AreFireEffectsShown());
  EXPECT_EQ(p[0].effect, object_handle::kNone);
  PlayOut();
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);

  // Out: the shown flag drops and nothing starts.
  object.dead = false;
  object.SetFireValue(0, -1);
  object.UpdateFireEffects();
  EXPECT_FALSE(object.AreFireEffectsShown());
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
}

// A point holds a handle, not a pointer. The generation in the handle tells its own effect from a
// later one in the same slot, so the object never steers an effect it did not start.
TEST_F(FireModel, AnEffectTheManagerRemovedIsForgottenNotReused) {
  Build(object, {kType6});
  FirePoint& p = object.GetFirePoints()[0];
  object.SetFireValue(9, -1);
  object.UpdateFireEffects();
  EffectInstance* first = EffectOf(p);
  ASSERT_NE(first, nullptr);
  const ObjectHandle kept = p.effect;

  // The manager removes it and hands its slot to someone else's effect.
  EffectManager::ReleaseEffect(first);
  // A freed slot comes round again after every other slot.
  std::vector<EffectInstance*> others;
  // Creates effects until the freed slot returns. A null result also ends the loop, so an
  // exhausted pool fails the assertion below instead of looping on.
  EffectInstance* stranger = nullptr;
  while ((stranger = EffectManager::CreateEffect(8)) != nullptr && stranger != first) others.push_back(stranger);
  ASSERT_EQ(stranger, first);  // same slot, new generation
  // Frees slots again, because the object needs one for its replacement effect.
  for (EffectInstance* e : others) EffectManager::ReleaseEffect(e);
  // A recognisable value: the object's own fire is past its end and would write 1.0, so an update
  // through the old handle would show.
  stranger->SetParameter(0.5f);

  object.UpdateFireEffects();
  EXPECT_NE(p.effect, kept);
  ASSERT_NE(EffectOf(p), nullptr);
  EXPECT_NE(EffectOf(p), stranger);
  EXPECT_EQ(stranger->GetEffect()->GetSizeScale(), 0.5f);
  object.StopFireEffects();
  EXPECT_FALSE(stranger->IsAutoRelease());
  // The stranger and the object's stopped effect, which still counts because no frame has played
  // it out.
  EXPECT_EQ(EffectManager::ActiveCount(), 2u);

  // Removed while the fire dies down: the point lets go of the handle.
  object.UpdateFireEffects();
  // Released behind the object's back, so the next update meets a stale handle at the moment it
  // wants to stop the effect.
  EffectManager::ReleaseEffect(EffectOf(p));
  object.SetFireValue(0, -1);
  object.UpdateFireEffects();
  EXPECT_EQ(p.effect, object_handle::kNone);
}

TEST_F(FireModel, AnEmptyThresholdSpanShowsFullIntensity) {
  // A third threshold of 1 leaves the type-7 point no span (start = end = 1).
  object.t3 = 1.0f;
  Build(object, {kType7});
  const FirePoint& p = object.GetFirePoints()[0];
  EXPECT_EQ(p.startFraction, 1.0f);
  EXPECT_EQ(p.endFraction, 1.0f);
  // Fraction 1 reaches the start, and with start equal to end the intensity is taken as 1 rather
  // than 0 / 0.
  object.SetFireValue(10, -1);
  object.UpdateFireEffects();
  ASSERT_NE(EffectOf(p), nullptr);
  EXPECT_EQ(EffectOf(p)->GetEffect()->GetSizeScale(), 1.0f);
}

TEST_F(FireModel, DebrisClockAndLaunches) {
  object.position = {50, 60, 0, 1};
  Build(object, {kType6, kType8, kType8});
  const FirePoint* p = object.GetFirePoints();

  object.SetFireValue(2, -1);  // fraction 0.2: not above the first threshold
  object.LaunchBurningDebris(5000, 2);
  EXPECT_EQ(ProjectileManager::LaunchCount(), 0u);
  // Below the threshold the interval is not even computed, so it keeps its initial 0.
  EXPECT_EQ(object.GetDebrisInterval(), 0u);

  // Fraction 0.6: (0.6 - 0.2) / 0.8 of the 2 s period.
  object.SetFireValue(6, -1);
  // Debris draws three numbers per launch from its own generator. The general one must stay
  // untouched, or throwing debris would shift the other draws made from it.
  const uint32_t generalDraws = SynchronisedRandoms::General().DrawCount();
  const uint32_t debrisDraws = SynchronisedRandoms::Purpose<5>().DrawCount();
  object.LaunchBurningDebris(5000, 2);
  // Half of the 2000 ms period; the tolerance of 1 allows for float rounding. A stronger fire
  // gives a longer interval.
  EXPECT_NEAR(object.GetDebrisInterval(), 1000u, 1u);
  EXPECT_EQ(object.GetLastDebrisTime(), 5000u);
  ASSERT_EQ(ProjectileManager::LaunchCount(), 2u);
  EXPECT_EQ(SynchronisedRandoms::Purpose<5>().DrawCount() - debrisDraws, 6u);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), generalDraws);
  for (const ProjectileLaunch& l : ProjectileManager::Launches()) {
    EXPECT_EQ(l.type, 66);
    EXPECT_EQ(l.sourceObject, object.GetHandle());
    // Bones 2 and 3 carry type 8, and either may be drawn as the source.
    EXPECT_TRUE(l.source == p[1].worldPosition || l.source == p[2].worldPosition);
    const float dx = l.target.x - l.source.x, dy = l.target.y - l.source.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    EXPECT_GE(distance, 3.0f - 1e-3f);
    EXPECT_LE(distance, 6.0f + 1e-3f);
    // The debris distance is purely horizontal.
    EXPECT_EQ(l.target.z, l.source.z);
    EXPECT_EQ(l.player, 9);
    EXPECT_EQ(l.value1, 0.0f);
    EXPECT_EQ(l.value2, 0.0f);
    EXPECT_EQ(l.value3, 1000u);
    EXPECT_EQ(l.value4, 0);
    EXPECT_EQ(l.value5, 0);
  }

  const struct {
    uint32_t now;
    uint64_t launchesAfter;
    uint32_t lastAfter;
  } steps[] = {
      {5500, 2, 5000},
      {6000, 3, 6000},
      {0xFFFFFE00u, 4, 0xFFFFFE00u},
      {0x100, 4, 0xFFFFFE00u},  // 768 ms across the wrap: not yet
      {0x300, 5, 0x300},        // 1280 ms across the wrap
      {FlammableObject::kForceLaunch, 6, 0x300},  // forced: the clock is left alone
  };
  // The fire stays at 6, so the interval stays at about 1000 ms: 500 ms after the first launch is
  // too early, 1000 ms is enough. Elapsed time is an unsigned difference, so 0x300 - 0xFFFFFE00
  // gives 0x500, or 1280 ms, across the wrap.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.now);
    object.LaunchBurningDebris(s.now, 1);
    EXPECT_EQ(ProjectileManager::LaunchCount(), s.launchesAfter);
    EXPECT_EQ(object.GetLastDebrisTime(), s.lastAfter);
  }

  // Forcing bypasses the clock but not the check that the object can burn, so the count stays at
  // 6.
  object.canBurn = false;
  object.LaunchBurningDebris(FlammableObject::kForceLaunch, 1);
  EXPECT_EQ(ProjectileManager::LaunchCount(), 6u);
}

TEST_F(FireModel, DebrisNeedsATypeEightPoint) {
  Build(object, {kType6, kType7});
  object.SetFireValue(9, -1);
  object.LaunchBurningDebris(5000, 3);
  object.LaunchBurningDebris(FlammableObject::kForceLaunch, 3);
  EXPECT_EQ(ProjectileManager::LaunchCount(), 0u);
  // The absence of a source is noticed before any draw, so such an object leaves the debris
  // generator where it was.
  EXPECT_EQ(SynchronisedRandoms::Purpose<5>().DrawCount(), 0u);
}

// The steps before the reset give each checked member a value other than its default: at fraction
// 0.9 the effect shows, and the launch sets both the debris time and the interval.
TEST_F(FireModel, ResetFireStateClearsEverything) {
  Build(object, {kType8});
  object.SetFireValue(9, 3);
  object.UpdateFireEffects();
  object.LaunchBurningDebris(5000, 1);
  object.ResetFireState();
  EXPECT_EQ(object.GetFireValue(), 0.0f);
  EXPECT_EQ(object.GetFireSetter(), -1);
  EXPECT_FALSE(object.AreFireEffectsShown());
  EXPECT_EQ(object.GetFirePointCount(), 0u);
  EXPECT_EQ(object.GetFirePoints(), nullptr);
  EXPECT_EQ(object.GetLastDebrisTime(), 0u);
  EXPECT_EQ(object.GetDebrisInterval(), 0u);
}

}  // namespace
