// The effect, projectile, growing-band, weather, sun-light and sky exports:
// their edge cases as tables, the effect kill and its stale id, and one table
// of the arguments they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EffectWorldHooks.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_Color.h"
#include "powers/GrowingMagicRadius.h"
#include "render/Z_TextureManager.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"
#include "units/UnitServices.h"

namespace effect_exports_test {

// The tests reach the exports through this table, with the calling script's handle as the first
// argument of each call.
const ScriptHostTable& Host() { return ScriptExports::Table(); }

// The id an effect export writes when it makes no effect. Read as a signed number it is -1.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Effect types: a short one, one above medium detail, a looping one.
constexpr int32_t kPlain = 0, kDetail70 = 1, kLooping = 2, kEffectRows = 3;
// Weapon types: one with a projectile, one without.
constexpr int32_t kArrow = 0, kNoProjectile = 1;
// Valid sky texture indices run from 0 to 15: the tests take 15 as the last good one and 16 as the
// first refused.
constexpr uint32_t kSkyTextures = 16;
// NaN compares false with both bounds of a range, so a plain clamp or limit check can let it
// through. That is why the refusal table tries it on so many float arguments.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// One clock for the whole test. The hooks below read it at each call instead of copying it, so
// setting it once moves the time for effects, units and scripts together.
uint32_t g_time = 1000;

// A 512 x 256 map whose ground lies at height 3.
void InstallEffectWorld() {
  EffectWorldHooks h;
  h.terrainHeight = [](float, float) { return 3.0f; };
  h.walkableHeight = [](const Z_Vector&, int32_t) { return 3.0f; };
  // The size sets the edges the placement test expects: x is held to 0.01..511.99 and y to
  // 0.01..255.99. The two sides differ, so swapped axes would show up.
  h.mapSize = [](float& w, float& d) {
    w = 512.0f;
    d = 256.0f;
    return true;
  };
  // No shroud, nothing unrevealed and full visibility, so no effect in these tests is held back by
  // what a player can see.
  h.fogShroudOn = [] { return false; };
  h.isUnrevealedAt = [](float, float) { return false; };
  h.visibilityAt = [](float, float) { return 1.0f; };
  h.shadeAt = [](float, float) { return 1.0f; };
  h.matureContentOn = [] { return false; };
  h.gameTime = [] { return g_time; };
  EffectWorldHooks::Install(h);
}

// Sets up the effect, weather, sky and script systems on small built-in data, then lets a test act
// as a script through Run. Most of these systems are singletons or static, so what one test leaves
// behind would reach the next unless SetUp and TearDown reset it.
class ScriptEffectWeatherExportsTest : public ::testing::Test {
 protected:
  // The data comes first, then the managers that read it, then the script side. A failed ASSERT
  // here leaves SetUp early; gtest then skips the test body but still runs TearDown.
  void SetUp() override {
    g_time = 1000;
    kit::EffectDesc brief;
    brief.duration = 100;
    // The looping effect is a demo flame cut down to one emitter and no lights, which leaves its
    // particles as the thing the kill test waits for.
    kit::EffectDesc flame = kit::DemoEffects()[kit::kDemoFlames].effect;
    flame.lights.clear();
    flame.emitters.resize(1);
    // One definition is written per effect type, in type order and named a, b and c. Only type 2
    // gets the flame; types 0 and 1 share the brief one and differ only in their database row.
    for (int32_t t = 0; t < kEffectRows; ++t)
      writer.Add(u"", std::u16string(1, char16_t(u'a' + t)), kit::BuildEffect(t == kLooping ? flame : brief), false);
    // The cache is given a plain pointer into this archive, so the archive must live until
    // TearDown has cleared that pointer.
    archive = std::make_unique<KitArchiveFile>(writer);
    ASSERT_NE(archive->Get(), nullptr);

    kit::KitDatabase db;
    // Row order gives the type number. Only type 1 asks for detail 70, which the level of 1 set
    // below does not reach, so it is the one type that is refused.
    for (int32_t t = 0; t < kEffectRows; ++t) db.Add<6>().minimumDetail = t == kDetail70 ? 70 : 0;
    for (int32_t t = 0; t < 2; ++t) {
      WeaponTypeRecord& w = db.Add<29>();
      // Projectile 0 makes type 0 launchable, while -1 stands for none. The alternate is -1 for
      // both, so a launch has nothing to fall back on.
      w.projectile = t == kArrow ? 0 : -1;
      w.alternateProjectile = -1;
    }
    // Only the two tables filled above are loaded, each passed through its byte form as the
    // database reads it.
    for (uint32_t table : {6u, 29u}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(EffectVisuals::Init());
    EffectDefinitionCache::Instance().SetArchive(405, archive->Get());
    // The eye sits at the origin and the second service answers true for whatever it is asked, so
    // no effect is dropped for being out of view.
    EffectSystem::SetViewServices([](Z_Vector& eye) { eye = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}; },
                                  [](const Z_Vector&, float) { return true; });
    InstallEffectWorld();
    EffectManager::SetEffectDetail(1);
    ASSERT_TRUE(EffectManager::Init());

    UnitServices::Reset();
    UnitServices::Get().gameTime = [] { return g_time; };
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    GrowingMagicRadiusManager::Init();

    Weather::Instance().Clear();
    // Opens the humidity range up to 100. The first row of the range test relies on it: a minimum
    // of 100 gives 99..100 only because the maximum is already 100.
    Weather::Instance().SetMaxHumidity(100.0f);
    TimeOfDay::Reset();
    // Both skies start switched off, so a sky test has to bring its target on by itself.
    SkyBox::Instance().SetEnabledFlag(false);
    SkyDome::Instance().SetEnabledFlag(false);
    // A texture table of kSkyTextures entries (no archive behind it: the
    // skies keep the indices and take no texture).
    Z_TextureManager::SetIndexCache(kSkyTextures, nullptr);

    ScriptWorldServices services;
    services.gameTime = [] { return g_time; };
    ScriptWorldServices::Install(services);
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    ScriptDiagnostics::Reset();
    iface.Init(5);
    // Waypoint 0 lies inside the map. Waypoint 1 is off it on both axes, with x below 0 and y
    // above 256, and its height of 7 differs from the ground height of 3.
    iface.Waypoints().push_back({100, 100, 0});
    iface.Waypoints().push_back({-20, 300, 7});
  }
  // Takes the systems down while what they use is still there: the effect manager stops before its
  // world hooks are removed, and the tables are cleared last.
  void TearDown() override {
    iface.Init(0);
    Z_TextureManager::ClearIndexCache();
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
    Weather::Instance().Clear();
    TimeOfDay::Reset();
    GrowingMagicRadiusManager::Shutdown();
    SpatialIndexes::FreeAll();
    UnitServices::Reset();
    EffectManager::Shutdown();
    EffectWorldHooks::Uninstall();
    EffectSystem::SetViewServices(nullptr, nullptr);
    // Must happen before the fixture's members are destroyed, or the cache would keep a pointer to
    // a freed archive.
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
    Database::Instance().Clear();
  }
  // Runs body as a call of the test's script.
  void Run(std::function<void(uint32_t)> body) {
    // The setup function below captures nothing, so the body is parked in a static where it can be
    // found. For the same reason the tests keep their results in static locals, which a lambda can
    // use without capturing them.
    body_ = std::move(body);
    iface.SetSetupFunction([](ScriptInterfaceRef* ref) { body_(ref->handle); });
    // A failure here returns from Run only. The test itself goes on, and its later checks then see
    // the old values.
    ASSERT_TRUE(iface.CallSetup());
  }
  static void UpdateEffectsAt(uint32_t time) {
    // The clock moves before the update, so code that asks the gameTime hook sees the same time as
    // the argument.
    g_time = time;
    EffectManager::UpdateEffects(time);
  }
  static inline std::function<void(uint32_t)> body_;
  kit::QvxWriter writer;
  std::unique_ptr<KitArchiveFile> archive;
  BattleScriptInterface iface;
};

// Off-map points come 0.01 inside the nearest edge; a type above the detail
// level, and one past the table, give -1; an angle turns about (0, 0, -1).
TEST_F(ScriptEffectWeatherExportsTest, EffectsArePlacedInsideTheMapOrNotMade) {
  // The expected position is read only when made is true; the refused row just fills it with
  // zeros.
  struct Case {
    int32_t type;
    float x, y;
    bool made;
    float atX, atY;
  } cases[] = {{kPlain, 50, 60, true, 50, 60},          {kPlain, -5, 300, true, 0.01f, 255.99f},
               {kLooping, 600, -1, true, 511.99f, 0.01f}, {kDetail70, 50, 60, false, 0, 0}};
  for (const Case& c : cases) {
    // Being static, the id keeps its value from one case to the next. When the refused type comes
    // last it still holds the looping effect's id, so the check passes only if the export itself
    // writes -1.
    static uint32_t id;
    static const Case* current;
    current = &c;
    Run([](uint32_t h) { Host().EffectPlayPosition(h, current->type, current->x, current->y, 5.0f, &id); });
    SCOPED_TRACE(c.type);
    ASSERT_EQ(id != kNone, c.made);
    if (!c.made) continue;
    EffectInstance* e = GetEffectInstanceByHandle(id);
    ASSERT_NE(e, nullptr);
    // The tolerance is a tenth of the 0.01 inset, so a point left exactly on the edge would fail.
    EXPECT_NEAR(e->position.x, c.atX, 1e-3f);
    EXPECT_NEAR(e->position.y, c.atY, 1e-3f);
  }
  static uint32_t turned, atWaypoint;
  Run([](uint32_t h) {
    Host().EffectPlayPositionAngle(h, kPlain, 10, 10, 0, 90.0f, &turned);
    Host().EffectPlayWayPoint(h, kLooping, 1, &atWaypoint);
  });
  ASSERT_NE(turned, kNone);
  Z_Quaternion q;
  // The expected turn is built with the same library call. Its z part has the size of sin 45,
  // about 0.707, and the comparison keeps the sign, so a turn the other way would fail.
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, -1.0f, q, 90.0f);
  EXPECT_FLOAT_EQ(GetEffectInstanceByHandle(turned)->rotation.z, q.z);
  ASSERT_NE(atWaypoint, kNone);
  // Waypoint 1 has x = -20 and comes in to 0.01, so waypoints get the same clamp as plain points.
  EXPECT_NEAR(GetEffectInstanceByHandle(atWaypoint)->position.x, 0.01f, 1e-3f);
  // Neither an off-map point nor a type above the detail level counts as a fault: both are handled
  // without a report.
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// A killed looping effect stops, its particles die out and its instance goes
// back to the pool; the id, stale then, kills nothing more.
TEST_F(ScriptEffectWeatherExportsTest, KilledEffectPlaysOutAndItsIdGoesStale) {
  static uint32_t id;
  Run([](uint32_t h) { Host().EffectPlayWayPoint(h, kLooping, 0, &id); });
  ASSERT_NE(id, kNone);
  // The pointer is kept for the check right after the kill. Once the effect has played out only
  // the handle lookup is used, as the instance may then serve another effect.
  EffectInstance* e = GetEffectInstanceByHandle(id);
  // Five updates of 100 ms let the flame emit particles, so the kill meets an effect with
  // something still alive. The visible mark is set again before every update.
  for (uint32_t t = 1100; t <= 1500; t += 100) {
    EffectManager::MarkVisible(object_handle::SlotOf(id));
    UpdateEffectsAt(t);
  }
  Run([](uint32_t h) { Host().EffectKillEffect(h, id); });
  // The kill stops the effect but does not free it; that is left to the updates that follow.
  EXPECT_TRUE(e->IsNotRunning());
  // Stops as soon as the handle no longer resolves, after 45 updates at the latest. If the effect
  // never ended, the null check below would fail instead of the loop hanging.
  for (uint32_t t = 1600; t <= 6000 && GetEffectInstanceByHandle(id); t += 100) {
    EffectManager::MarkVisible(object_handle::SlotOf(id));
    UpdateEffectsAt(t);
  }
  EXPECT_EQ(GetEffectInstanceByHandle(id), nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  static uint32_t other;
  Run([](uint32_t h) {
    // The new effect is made before the stale kill on purpose. Should it take the freed slot, a
    // kill that looked at the slot alone and not the whole handle would stop it.
    Host().EffectPlayPosition(h, kLooping, 5, 5, 0, &other);
    Host().EffectKillEffect(h, id);  // stale: the new effect plays on
  });
  ASSERT_NE(other, kNone);
  EXPECT_FALSE(GetEffectInstanceByHandle(other)->IsNotRunning());
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The projectile flies from waypoint to waypoint for the player with the
// damages, as a 1000 ms attack without launcher, alternate or kept target.
TEST_F(ScriptEffectWeatherExportsTest, ProjectileLaunchBetweenWaypoints) {
  // The fixture does not empty the launch list, so the test compares its growth and then reads the
  // last entry.
  const size_t before = ProjectileManager::Launches().size();
  Run([](uint32_t h) { Host().ProjectileLaunchProjectile(h, kArrow, 0, 1, 3, 12.5f, 4.0f); });
  ASSERT_EQ(ProjectileManager::Launches().size(), before + 1);
  const ProjectileLaunch& l = ProjectileManager::Launches().back();
  EXPECT_EQ(l.type, kArrow);
  EXPECT_EQ(l.source.x, 100.0f);
  // The target keeps waypoint 1's raw x of -20: unlike effects, projectiles are not pulled inside
  // the map.
  EXPECT_EQ(l.target.x, -20.0f);
  EXPECT_EQ(l.target.z, 7.0f);
  EXPECT_EQ(l.player, 3);
  EXPECT_EQ(l.value1, 12.5f);
  EXPECT_EQ(l.value2, 4.0f);
  EXPECT_EQ(l.value3, 1000u);
  EXPECT_EQ(l.value4, 0);
  EXPECT_EQ(l.value5, 0);
  EXPECT_EQ(l.sourceObject, object_handle::kNone);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Each creator's band: kind, centre, radius growing from 0, duration in
// truncated ms and its values; enemy units only, each once. A band of
// 0.0005 s lasts 0 ms and goes at the next update; a full pool takes none.
TEST_F(ScriptEffectWeatherExportsTest, BandsCarryTheirKindValuesAndDuration) {
  // The order matters, as the table below is matched to the bands by index. Durations are given in
  // seconds: 0.0005 s is 0.5 ms and truncates to 0, while 1.5 s gives 1500.
  Run([](uint32_t h) {
    Host().GrowingMagicRadiusCreateKillUnits(h, 2, 0, 10.0f, 0.0005f, false);
    Host().GrowingMagicRadiusCreateKillUnits(h, 2, 0, 10.0f, 1.5f, true);
    Host().GrowingMagicRadiusCreateDamageUnitsAt(h, 3, 40, 50, 1, 8.0f, 2.0f, 30.0f, true);
    Host().GrowingMagicRadiusCreateDamageUnitsAtWaypoint(h, 3, 1, 8.0f, 2.0f, 30.0f, false);
    Host().GrowingMagicRadiusCreateKnockbackUnitsAt(h, 4, 60, 70, 0, 12.0f, 3.0f, 45.0f, 9.0f, true);
    Host().GrowingMagicRadiusCreateKnockbackUnitsAtWaypoint(h, 4, 0, 12.0f, 3.0f, 90.0f, 5.0f, false);
  });
  // The first two rows differ in the last argument of the kill export: true selects the kKillGib
  // kind and clears noGibbing, false gives kKill with noGibbing set. The damage and knockback
  // bands all have it set.
  struct Case {
    int32_t kind, player;
    float x, radius;
    uint32_t duration;
    float amount, angle, force;
    uint8_t fade, noGibbing;
  } cases[] = {{GrowingMagicRadius::kKill, 2, 100, 10, 0, 0, 0, 0, 0, 1},
               {GrowingMagicRadius::kKillGib, 2, 100, 10, 1500, 0, 0, 0, 0, 0},
               {GrowingMagicRadius::kDamage, 3, 40, 8, 2000, 30, 0, 0, 1, 1},
               {GrowingMagicRadius::kDamage, 3, -20, 8, 2000, 30, 0, 0, 0, 1},
               {GrowingMagicRadius::kKnockBack, 4, 60, 12, 3000, 0, 45, 9, 1, 1},
               {GrowingMagicRadius::kKnockBack, 4, 100, 12, 3000, 0, 90, 5, 0, 1}};
  ASSERT_EQ(GrowingMagicRadiusManager::ActiveCount(), 6u);
  int32_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    // Bands made in an empty pool take the slots 0, 1, 2 and so on, which lets the row number
    // serve as the band index.
    const GrowingMagicRadius* b = GrowingMagicRadiusManager::GetBand(i++);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, c.kind);
    EXPECT_EQ(b->player, c.player);
    EXPECT_EQ(b->centre.x, c.x);
    EXPECT_EQ(b->startOuter, 0.0f);
    EXPECT_EQ(b->endOuter, c.radius);
    EXPECT_EQ(b->duration, c.duration);
    EXPECT_EQ(b->startTime, 1000u);
    EXPECT_EQ(b->damageAmount, c.amount);
    EXPECT_EQ(b->knockBackAngle, c.angle);
    EXPECT_EQ(b->knockBackForce, c.force);
    EXPECT_EQ(b->fade, c.fade);
    EXPECT_EQ(b->noGibbing, c.noGibbing);
    EXPECT_TRUE(b->affectsEnemies && !b->affectsAllies && !b->affectsNeutrals);
    EXPECT_TRUE(b->affectsUnits && !b->affectsBuildings && !b->affectsObjects);
    EXPECT_EQ(b->oncePerTarget, 1);
  }
  // The time has not moved since the bands were made, so only the one with a duration of 0 has run
  // out.
  GrowingMagicRadiusManager::Update(1000);
  EXPECT_FALSE(GrowingMagicRadiusManager::IsActive(0)) << "0 ms: released at the next update";
  EXPECT_EQ(GrowingMagicRadiusManager::ActiveCount(), 5u);
  Run([](uint32_t h) {
    // With the five bands left this asks for 205 in all, so the check below holds only while
    // kBandCount is no larger than that. Each band lasts 60 s, so none can end meanwhile.
    for (int n = 0; n < 200; ++n) Host().GrowingMagicRadiusCreateKillUnits(h, 1, 0, 5.0f, 60.0f, false);
  });
  EXPECT_EQ(GrowingMagicRadiusManager::ActiveCount(), uint32_t(GrowingMagicRadiusManager::kBandCount));
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u) << "a full pool is not a fault";
}

// The humidity and wind setters with their clamps, the desired humidity's
// whole seconds, the read-out's clamp, and nothing while paused.
TEST_F(ScriptEffectWeatherExportsTest, WeatherSettersClampAndPauseHoldsThem) {
  Weather& w = Weather::Instance();
  // The rows build on each other, starting from a maximum of 100. A minimum of 100 is held one
  // below it, giving 99..100. A maximum of 0 becomes 1 and pulls the minimum down to 0. A maximum
  // of 80 then gives 0..80, and a minimum of 60 gives 60..80.
  struct RangeCase {
    bool setMin;
    uint32_t value;
    float min, max;
  } ranges[] = {{true, 100, 99, 100}, {false, 0, 0, 1}, {false, 80, 0, 80}, {true, 60, 60, 80}};
  for (const RangeCase& c : ranges) {
    static const RangeCase* current;
    current = &c;
    Run([](uint32_t h) {
      if (current->setMin) Host().WeatherSetMinHumidity(h, current->value);
      else Host().WeatherSetMaxHumidity(h, current->value);
    });
    EXPECT_EQ(w.HumidityMin(), c.min) << c.setMin << " " << c.value;
    EXPECT_EQ(w.HumidityMax(), c.max) << c.setMin << " " << c.value;
  }
  Run([](uint32_t h) { Host().WeatherSetHumidity(h, 50); });
  // The present humidity takes 50 although the range is 60..80; only the target is clamped.
  EXPECT_EQ(w.GetHumidity(), 50.0f);
  EXPECT_EQ(w.HumidityTarget(), 60.0f) << "the desired value kept in the range 60..80";

  // The ticks run on their own time, which starts level with the script clock; that clock stays at
  // 1000 throughout.
  uint32_t t = 1000;
  w.Tick(t);
  Run([](uint32_t h) {
    // The range is opened to 0..100 again first, since under 60..80 the target for 40 would be
    // clamped to 60.
    Host().WeatherSetMinHumidity(h, 0);
    Host().WeatherSetMaxHumidity(h, 100);
    Host().WeatherSetHumidity(h, 40);
    Host().WeatherSetDesiredHumidity(h, 80, 10.9f);  // whole seconds: 10000 ms
  });
  EXPECT_EQ(w.HumidityTarget(), 80.0f);
  EXPECT_EQ(w.GetHumidity(), 40.0f);
  for (int i = 0; i < 240; ++i) w.Tick(t += 40);  // 9600 ms: before the change time runs out
  // The ticks have reached t = 10600, and the humidity has already climbed from 40 to 80 within
  // the 10000 ms.
  EXPECT_EQ(w.GetHumidity(), 80.0f);
  Run([](uint32_t h) {
    Host().WeatherSetHumidity(h, 40);
    // Half a second truncates to 0 whole seconds, so the new value must be there without any tick
    // in between.
    Host().WeatherSetDesiredHumidity(h, 70, 0.5f);  // under a second: at once
  });
  EXPECT_EQ(w.GetHumidity(), 70.0f);
  Run([](uint32_t h) { Host().WeatherSetDesiredHumidity(h, 20, -3.0f); });
  EXPECT_EQ(w.GetHumidity(), 20.0f) << "a negative time arrives at once";

  static uint32_t read;
  Run([](uint32_t h) {
    // A speed of 250 is cut to 100. The direction is scaled to length 1: (3, 4) has length 5 and
    // becomes (0.6, 0.8). The humidity read is the 20 left by the negative-time call.
    Host().WeatherSetWindSpeed(h, 250);
    Host().WeatherSetWindDirection(h, 3.0f, 4.0f);
    Host().WeatherGetHumidity(h, &read);
  });
  EXPECT_EQ(w.GetWindSpeed(), 100.0f);
  EXPECT_EQ(w.WindTarget(), 0.0f) << "the wind range of a cleared weather is 0..0";
  EXPECT_NEAR(w.GetWindDirection().x, 0.6f, 1e-5f);
  EXPECT_NEAR(w.GetWindDirection().y, 0.8f, 1e-5f);
  EXPECT_EQ(read, 20u);

  // The setters try 90 so that a value getting through would stand out: paused weather must read
  // 0, neither the 20 from before nor the 90. The lightning request has to be dropped too, not
  // kept for later.
  Run([](uint32_t h) {
    Host().WeatherPauseWeather(h);
    Host().WeatherSetHumidity(h, 90);
    Host().WeatherSetDesiredHumidity(h, 90, 0);
    Host().WeatherFlashLightning(h);
  });
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.GetHumidity(), 0.0f);
  EXPECT_FALSE(w.FlashRequested());
  // The same flash call now takes effect, which shows that it was the pause that held it back. The
  // strike only has to pass without a report.
  Run([](uint32_t h) {
    Host().WeatherUnPauseWeather(h);
    Host().WeatherFlashLightning(h);
    Host().WeatherLightningStrike(h, 5.0f, 5.0f);
  });
  EXPECT_TRUE(w.IsRunning());
  EXPECT_TRUE(w.FlashRequested());
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The wind's natural change time is the one draw of the synchronised
// generator, after the speed is set: the same seed, the same generator state.
TEST_F(ScriptEffectWeatherExportsTest, WindSpeedDrawsOnceFromTheWeathersGenerator) {
  Weather& w = Weather::Instance();
  Z_Random reference;
  reference.Seed(77);
  w.Random().Seed(77);
  Run([](uint32_t h) { Host().WeatherSetWindSpeed(h, 30); });
  // Repeats the one draw the export is expected to make, which brings both generators to the same
  // state.
  reference.Below(10000);
  // The next numbers agree only if both generators have advanced equally; no draw, or a second
  // one, would set them apart. The wide range of 2^30 makes a match by chance very unlikely.
  EXPECT_EQ(w.Random().Below(1u << 30), reference.Below(1u << 30));
}

// The sun light set and changed over time (0 ms at once); the sky's colour
// and texture reach the box or the dome as the flags say.
TEST_F(ScriptEffectWeatherExportsTest, SunLightAndSkyReachTheirTargets) {
  // Each light takes its intensity first, then red, green and blue. The colours are packed with
  // full alpha on top, so (1, 0, 0) reads back as 0xFFFF0000.
  Run([](uint32_t h) { Host().TimeOfDaySetSunLight(h, 0.5f, 1, 0, 0, 0.8f, 0, 1, 0); });
  EXPECT_EQ(TimeOfDay::GetAmbientColour(), 0xFFFF0000u);
  EXPECT_EQ(TimeOfDay::GetDiffuseColour(), 0xFF00FF00u);
  EXPECT_EQ(TimeOfDay::GetDiffuseIntensity(), 0.8f);
  // The last argument is the change time. At 0 ms, a tick at the unchanged time of 1000 is enough
  // to show the new light.
  Run([](uint32_t h) { Host().TimeOfDayChangeSunLightOverTime(h, 0.2f, 0, 0, 1, 0.3f, 1, 1, 1, 0); });
  TimeOfDay::Tick(1000);
  EXPECT_EQ(TimeOfDay::GetAmbientColour(), 0xFF0000FFu);
  EXPECT_EQ(TimeOfDay::GetAmbientIntensity(), 0.2f);

  SkyBox& box = SkyBox::Instance();
  SkyDome& dome = SkyDome::Instance();
  // After these calls the box is off and the dome is on, despite the name of the first, so the
  // colour and both textures are expected on the dome.
  Run([](uint32_t h) {
    Host().DisableSky(h);
    Host().SetSkyColor(h, 0, 0, 1);
    Host().SetSkyTexture(h, 7);
    Host().SetSkyDomeCloudyTexture(h, 8);
  });
  EXPECT_FALSE(box.IsEnabled());
  EXPECT_TRUE(dome.IsEnabled());
  EXPECT_EQ(dome.Color(), 0xFF0000FFu);
  EXPECT_EQ(dome.SkyTextureIndex(), 7);
  EXPECT_EQ(dome.CloudyTextureIndex(), 8);
  box.SetEnabledFlag(true);  // the box on: it takes both
  Run([](uint32_t h) {
    Host().SetSkyColor(h, 1, 0, 0);
    Host().SetSkyTexture(h, int32_t(kSkyTextures) - 1);  // the last of the table
  });
  EXPECT_EQ(box.Color(), 0xFFFF0000u);
  EXPECT_EQ(box.FaceIndex(0), int32_t(kSkyTextures) - 1);
  // The dome still has its blue and texture 7, so the second round went to the box alone and not
  // to both.
  EXPECT_EQ(dome.Color(), 0xFF0000FFu);
  EXPECT_EQ(dome.SkyTextureIndex(), 7);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Every refused argument is reported and changes nothing.
TEST_F(ScriptEffectWeatherExportsTest, BadArgumentsAreRefusedAndReported) {
  Weather& w = Weather::Instance();
  // Gives the humidity a known value that differs from the 90 in the refused call, so a change
  // would be seen.
  Run([](uint32_t h) { Host().WeatherSetHumidity(h, 30); });
  const float humidity = w.GetHumidity();
  const uint32_t sky = SkyDome::Instance().Color();
  const int32_t skyTexture = SkyDome::Instance().SkyTextureIndex();
  const int32_t cloudyTexture = SkyDome::Instance().CloudyTextureIndex();
  const size_t launches = ProjectileManager::Launches().size();
  // The name is the key the refusal is counted under, and it is not always the function called:
  // the angle variant counts as EffectPlayPosition, the At and AtWaypoint variants share their
  // base name, and SetSkyTextures counts as SetSkyTexture. A new row needs the key the export
  // reports with.
  struct Case {
    const char* name;
    void (*call)(uint32_t h);
  } cases[] = {
      {"EffectPlayPosition", [](uint32_t h) { uint32_t id; Host().EffectPlayPosition(h, 405, 1, 1, 1, &id); }},
      {"EffectPlayPosition", [](uint32_t h) { uint32_t id; Host().EffectPlayPosition(h, kPlain, kNaN, 1, 1, &id); }},
      {"EffectPlayPosition",
       [](uint32_t h) { uint32_t id; Host().EffectPlayPositionAngle(h, kPlain, 1, 1, 1, kNaN, &id); }},
      {"EffectPlayPosition", [](uint32_t h) { Host().EffectPlayPosition(h, kPlain, 1, 1, 1, nullptr); }},
      {"EffectSplashWater", [](uint32_t h) { Host().EffectSplashWater(h, 1, 1, kNaN); }},
      {"ProjectileLaunchProjectile", [](uint32_t h) { Host().ProjectileLaunchProjectile(h, 7, 0, 1, 0, 1, 1); }},
      {"ProjectileLaunchProjectile",
       [](uint32_t h) { Host().ProjectileLaunchProjectile(h, kNoProjectile, 0, 1, 0, 1, 1); }},
      {"ProjectileLaunchProjectile", [](uint32_t h) { Host().ProjectileLaunchProjectile(h, kArrow, 0, 1, 10, 1, 1); }},
      {"ProjectileLaunchProjectile",
       [](uint32_t h) { Host().ProjectileLaunchProjectile(h, kArrow, 0, 1, 0, kNaN, 1); }},
      {"GrowingMagicRadiusCreateKillUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateKillUnits(h, 10, 0, 5, 1, false); }},
      {"GrowingMagicRadiusCreateKillUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateKillUnits(h, 1, 0, kNaN, 1, false); }},
      {"GrowingMagicRadiusCreateKillUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateKillUnits(h, 1, 0, 5, kNaN, false); }},
      {"GrowingMagicRadiusCreateDamageUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateDamageUnitsAt(h, 1, kNaN, 0, 0, 5, 1, 1, false); }},
      {"GrowingMagicRadiusCreateDamageUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateDamageUnitsAtWaypoint(h, 1, 0, 5, 1, kNaN, false); }},
      {"GrowingMagicRadiusCreateKnockbackUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateKnockbackUnitsAt(h, -1, 0, 0, 0, 5, 1, 1, 1, false); }},
      {"GrowingMagicRadiusCreateKnockbackUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateKnockbackUnitsAtWaypoint(h, 1, 0, 5, 1, kNaN, 1, false); }},
      {"GrowingMagicRadiusCreateKnockbackUnits",
       [](uint32_t h) { Host().GrowingMagicRadiusCreateKnockbackUnitsAtWaypoint(h, 1, 0, 5, 1, 1, kNaN, false); }},
      {"WeatherSetDesiredHumidity", [](uint32_t h) { Host().WeatherSetDesiredHumidity(h, 90, kNaN); }},
      {"WeatherSetWindDirection", [](uint32_t h) { Host().WeatherSetWindDirection(h, kNaN, 1); }},
      {"WeatherGetHumidity", [](uint32_t h) { Host().WeatherGetHumidity(h, nullptr); }},
      {"TimeOfDaySetSunLight", [](uint32_t h) { Host().TimeOfDaySetSunLight(h, kNaN, 1, 1, 1, 1, 1, 1, 1); }},
      {"TimeOfDayChangeSunLightOverTime",
       [](uint32_t h) { Host().TimeOfDayChangeSunLightOverTime(h, 1, 1, 1, 1, 1, 1, kNaN, 1, 10); }},
      {"SetSkyColor", [](uint32_t h) { Host().SetSkyColor(h, kNaN, 0, 0); }},
      {"SetSkyTexture", [](uint32_t h) { Host().SetSkyTexture(h, -2); }},
      {"SetSkyTexture", [](uint32_t h) { Host().SetSkyTextures(h, 1, -7); }},
      {"SetSkyDomeCloudyTexture", [](uint32_t h) { Host().SetSkyDomeCloudyTexture(h, -3); }},
      // Past the texture table's end.
      {"SetSkyTexture", [](uint32_t h) { Host().SetSkyTexture(h, int32_t(kSkyTextures)); }},
      {"SetSkyTexture", [](uint32_t h) { Host().SetSkyTextures(h, int32_t(kSkyTextures), 1); }},
      {"SetSkyDomeCloudyTexture", [](uint32_t h) { Host().SetSkyDomeCloudyTexture(h, int32_t(kSkyTextures)); }},
      {"SetSkyDomeTextureWrap", [](uint32_t h) { Host().SetSkyDomeTextureWrap(h, 1, kNaN); }},
  };
  // With the dome on and the box off, a sky call that wrongly got through would change the dome,
  // whose colour and textures are compared at the end.
  SkyDome::Instance().SetEnabledFlag(true);
  for (const Case& c : cases) {
    static const Case* current;
    current = &c;
    // Several rows share a name, so the count is taken anew before each call. The check wants
    // exactly one more report, neither none nor two.
    const uint32_t before = ScriptDiagnostics::Count(c.name);
    Run([](uint32_t h) { current->call(h); });
    EXPECT_EQ(ScriptDiagnostics::Count(c.name), before + 1) << c.name;
  }
  // Checked once after all the rows: none of the refused calls may have made an effect, a launch
  // or a band, or changed the humidity or the dome.
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  EXPECT_EQ(ProjectileManager::Launches().size(), launches);
  EXPECT_EQ(GrowingMagicRadiusManager::ActiveCount(), 0u);
  EXPECT_EQ(w.GetHumidity(), humidity);
  EXPECT_EQ(SkyDome::Instance().Color(), sky);
  EXPECT_EQ(SkyDome::Instance().SkyTextureIndex(), skyTexture);
  EXPECT_EQ(SkyDome::Instance().CloudyTextureIndex(), cloudyTexture);
}

}  // namespace effect_exports_test
