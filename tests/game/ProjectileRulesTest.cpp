// Shots among units: allies, piercing, chained damage, leaving the map and
// leading a moving target, with the game's projectile rules installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "database/Database.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/AnimationEventHooks.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EffectWorldHooks.h"
#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileType.h"
#include "effects/ProjectileTypeTable.h"
#include "foundation/Z_ByteReader.h"
#include "effects/ToolScriptExecutor.h"
#include "game/CombatEventHandlers.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultServices.h"
#include "game/CatapultGameServices.h"
#include "game/DeferredEventQueue.h"
#include "game/ProjectileGameRules.h"
#include "game/World.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"
#include "render/Z_ModelRecords.h"
#include "tests/game/FireModelFixture.h"
#include "tests/game/ObjectWorldFixture.h"
#include "tests/render/KitArchiveFile.h"
#include "pathing/PathingWorld.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "units/Unit.h"
#include "units/UnitOrderServices.h"

using namespace objfix;

namespace {

// A shot carries the time since its shooter's last attack, which the damage
// path scales by: a full second deals the whole damage.
constexpr uint32_t kFullSecond = 1000;

constexpr int32_t kArrow = 0;
constexpr int32_t kPiercing = 1;  // strikes up to 3 units
constexpr int32_t kChained = 2;   // falloff 0.25 a step
constexpr int32_t kFast = 3;      // projectile 1: slow enough to need a lead
constexpr int32_t kTargetOnly = 4;  // projectile 2: strikes its launch target only

Z_Vector P(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

class ProjectileRules : public ObjectWorld {
 protected:
  static constexpr uint32_t kUnits = 8;
  void SetUp() override {
    ObjectWorld::SetUp();
    kit::KitDatabase db;
    for (int32_t w = 0; w < 5; ++w) {
      auto& r = db.Add<29>();
      r.damage = 10.0f;
      r.maxRange = 100.0f;
      r.projectile = w == kFast ? 1 : w == kTargetOnly ? 2 : 0;
      r.alternateProjectile = 1;  // the alternate projectile
      if (w == kPiercing) r.maxTargets = 3;
      if (w == kChained) r.chainFalloff = 0.25f;
    }
    const std::vector<uint8_t> bytes = db.TableBytes(29);
    ASSERT_TRUE(Database::Instance().ReadTable(29, bytes.data(), bytes.size()));

    kit::QvxWriter archive;
    for (float speed : {10.0f, 20.0f, 20.0f}) {
      kit::ProjectileDesc d;
      d.lifetime = 6000;
      kit::ProjectileMotionDesc m;
      m.mode = 1;
      m.speed[0] = speed;
      d.motion = {m};
      d.radius = 0.1f;
      d.hitLimit[0] = 100;  // flies on through what it strikes
      d.defaultImpact.mode = 4;
      // The third strikes only its launch target, once past it.
      if (archive.Count() == 2) {
        d.hits[0] = d.hits[1] = d.hits[3] = 0;
        d.hits[4] = 1;
        d.hitLimit[0] = 1;
      }
      archive.Add(u"", u"p.proj", kit::BuildProjectile(d), true);
    }
    archive_ = std::make_unique<KitArchiveFile>(archive);
    ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, archive_->Get());
    ASSERT_TRUE(ProjectileManager::Init(nullptr, &SynchronisedRandoms::General()));
    ProjectileGameRules::Install();
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, kUnits));
  }
  void TearDown() override {
    ProjectileGameRules::Uninstall();
    ProjectileManager::Shutdown();
    archive_.reset();
    for (Unit& u : units) SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
    UnregisterHandlePool(object_handle::kUnit);
    ObjectWorld::TearDown();
  }
  Unit& PlaceUnit(uint32_t slot, int32_t owner, float x, float y) {
    Unit& u = units[slot];
    u.InitHandle(slot, object_handle::kUnit);
    u.ActivateHandle();
    u.SetOwner(owner);
    u.position = u.previousPosition = P(x, y, 0.0f);
    u.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    EXPECT_TRUE(SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, slot));
    u.SetHealth(100.0f);
    return u;
  }
  // Ticks of 50 ms from the clock's time for `ms` milliseconds.
  void Run(uint32_t ms) {
    GameClock& clock = GameClock::Instance();
    for (uint32_t t = 0; t < ms; t += 50) {
      clock.gameTime += 50;
      ProjectileManager::Tick(clock.gameTime);
    }
  }
  ProjectileRecord* ShootAlongX(const Unit* source, int32_t weapon, int32_t player, float damage = 10.0f) {
    return ProjectileManager::LaunchProjectile(source, weapon, P(200, 100, 1), P(100, 100, 1), player, damage, 0.0f,
                                               kFullSecond, false, false);
  }

  Unit units[kUnits];
  std::unique_ptr<KitArchiveFile> archive_;
};

TEST_F(ProjectileRules, AUnitsShotSparesAlliesAScriptsShotDoesNot) {
  PlayerManager::players[1].SetAlliedWith(3);
  PlayerManager::players[3].SetAlliedWith(1);
  Unit& shooter = PlaceUnit(0, 1, 99, 100);
  Unit& ally = PlaceUnit(1, 3, 103, 100);
  Unit& enemy = PlaceUnit(2, 2, 106, 100);
  ASSERT_NE(ShootAlongX(&shooter, kArrow, 1), nullptr);
  Run(1000);
  EXPECT_EQ(ally.GetHealth(), 100.0f);
  EXPECT_EQ(enemy.GetHealth(), 90.0f);
  EXPECT_EQ(shooter.GetHealth(), 100.0f);  // never its own source

  ASSERT_NE(ShootAlongX(nullptr, kArrow, 1), nullptr);
  Run(1000);
  EXPECT_EQ(ally.GetHealth(), 90.0f);
  EXPECT_EQ(enemy.GetHealth(), 90.0f);  // the first unit in the way took it
}

// In battle a unit's footprint extents stay empty: a shot passing a little
// beside its centre strikes it by its own box all the same.
TEST_F(ProjectileRules, AShotStrikesATypedUnitWithoutFootprintExtents) {
  UnitTypeRecord type{};
  type.present = true;
  Unit& enemy = PlaceUnit(1, 2, 106, 100.3f);
  enemy.footprintHalfExtents = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  enemy.SetUnitTypeRecord(&type);
  ASSERT_NE(ShootAlongX(nullptr, kArrow, 1), nullptr);
  Run(1000);
  // The empty record grants no armour or health bonus: any loss is the hit.
  EXPECT_LT(enemy.GetHealth(), 100.0f);
  enemy.SetUnitTypeRecord(nullptr);
}

TEST_F(ProjectileRules, APiercingShotStrikesThreeDifferentUnitsOnce) {
  Unit* line[5];
  for (uint32_t i = 0; i < 5; ++i) line[i] = &PlaceUnit(i, 2, 103.0f + 3.0f * float(i), 100);
  ProjectileRecord* r = ShootAlongX(nullptr, kPiercing, 1);
  ASSERT_NE(r, nullptr);
  ProjectileInstance* p = r->engine;
  Run(2000);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(line[i]->GetHealth(), 90.0f) << i;
  for (uint32_t i = 3; i < 5; ++i) EXPECT_EQ(line[i]->GetHealth(), 100.0f) << i;
  ASSERT_EQ(r->engine, p);
  EXPECT_EQ(p->struckHandles.size(), 3u);
}

TEST_F(ProjectileRules, ChainedShotsFallOffStepByStep) {
  const float expected[4][3] = {{0.25f, 0, 0.75f}, {0.25f, 1, 0.5f}, {0.25f, 2, 0.25f}, {0.25f, 3, 0.0f}};
  for (const auto& e : expected) EXPECT_EQ(ProjectileGameRules::ChainFactor(e[0], uint32_t(e[1])), e[2]);

  // A shot at the first of five candidates chains along them: 0.75 D, then
  // 0.375 D, then 0.09375 D, then nothing.
  Unit* targets[5];
  for (uint32_t i = 0; i < 5; ++i) targets[i] = &PlaceUnit(i, 2, 110.0f + 4.0f * float(i), 100.0f + 4.0f * float(i % 2));
  ProjectileRecord* r = ProjectileManager::LaunchAtObject(kChained, targets[0]->handle, P(100, 100, 1), 1, nullptr,
                                                         64.0f, 0.0f, kFullSecond, false);
  ASSERT_NE(r, nullptr);
  for (Unit* u : targets) r->engine->candidates.push_back(u->handle);
  Run(6000);
  // The last link carries nothing, and the damage path's floor of 1.0 per
  // second of a hit is what its target loses.
  const float damage[5] = {64.0f, 48.0f, 24.0f, 6.0f, 1.0f};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_NEAR(targets[i]->GetHealth(), 100.0f - damage[i], 1e-3f) << i;
  EXPECT_EQ(ProjectileManager::PendingChainCount(), 0u);
}

TEST_F(ProjectileRules, AShotLeavingTheMapFinishesWithoutDamage) {
  // A flat 32 x 32 map: its terrain's layers take materials from the
  // rasterizer's pools.
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings settings;
  settings.modeIndex = 0;
  settings.depthStencilFormat = 75;
  static int window;
  ASSERT_TRUE(Z_Rasterizer::Init(settings, &window));
  kit::TerrainDesc d;
  d.cellSize = 4.0f;
  d.width = d.depth = 32.0f;
  d.patchCellsX = d.patchCellsY = 8;
  d.heights.assign(9 * 9, 0.0f);
  const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  Z_Terrain terrain;
  ASSERT_TRUE(terrain.Load(in)) << terrain.LoadError();
  World::Battle().AttachTerrain(&terrain);
  Unit& u = PlaceUnit(0, 2, 36, 10);  // beyond the edge, in the shot's line
  ProjectileRecord* r = ProjectileManager::LaunchProjectile(nullptr, kArrow, P(60, 10, 1), P(28, 10, 1), 1, 10.0f,
                                                            0.0f, kFullSecond, false, false);
  ASSERT_NE(r, nullptr);
  Run(500);
  EXPECT_EQ(ProjectileEngine::LiveCount(), 0u);  // gone long before its lifetime
  World::Battle().AttachTerrain(nullptr);
  terrain.Free();
  Z_Rasterizer::Kill();
  EXPECT_EQ(u.GetHealth(), 100.0f);
  EXPECT_EQ(ProjectileManager::LiveCount(), 0u);
  EXPECT_EQ(ProjectileEngine::LiveCount(), 0u);
}

// A shot striking water splashes it once from its simulation copy, with
// the shot's radius and strength; one striking dry ground does not.
std::vector<Z_Vector> g_splashes;

// A flat 32 x 32 map whose western half is under water body 1, attached to
// the battle's world while it lives.
struct HalfWaterMap {
  HalfWaterMap() {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    settings.depthStencilFormat = 75;
    static int window;
    EXPECT_TRUE(Z_Rasterizer::Init(settings, &window));
    kit::TerrainDesc d;
    d.cellSize = 4.0f;
    d.width = d.depth = 32.0f;
    d.patchCellsX = d.patchCellsY = 8;
    d.heights.assign(9 * 9, 0.0f);
    d.cellValues.assign(9 * 9, 0);
    for (uint32_t row = 0; row < 9; ++row)
      for (uint32_t col = 0; col < 4; ++col) d.cellValues[row * 9 + col] = 0x10000;
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    loaded = terrain.Load(in);
    EXPECT_TRUE(loaded) << terrain.LoadError();
    World::Battle().AttachTerrain(&terrain);
  }
  ~HalfWaterMap() {
    World::Battle().AttachTerrain(nullptr);
    terrain.Free();
    Z_Rasterizer::Kill();
  }
  Z_Terrain terrain;
  bool loaded = false;
};

TEST_F(ProjectileRules, AShotStrikingWaterSplashesIt) {
  HalfWaterMap map;
  ASSERT_TRUE(map.loaded);
  ASSERT_TRUE(World::Battle().IsWaterAt(6, 16));
  ASSERT_FALSE(World::Battle().IsWaterAt(26, 16));
  g_splashes.clear();
  ProjectileGameRules::SetWaterSplash([](float x, float y, float radius, float strength, bool forced) {
    EXPECT_EQ(radius, ProjectileGameRules::kShotSplashRadius);
    EXPECT_EQ(strength, ProjectileGameRules::kShotSplashStrength);
    EXPECT_FALSE(forced);
    g_splashes.push_back(P(x, y, 0));
  });
  for (float x : {26.0f, 6.0f}) {
    ASSERT_NE(ProjectileManager::LaunchProjectile(nullptr, kArrow, P(x, 16, -1), P(x, 12, 3), 1, 10.0f, 0.0f,
                                                  kFullSecond, false, false),
              nullptr);
    Run(1500);
  }
  ProjectileGameRules::SetWaterSplash(nullptr);
  ASSERT_EQ(g_splashes.size(), 1u);
  EXPECT_LT(g_splashes[0].x, 16.0f);
}

TEST_F(ProjectileRules, OnlyAMovingTargetIsLedAndOnlyWithARealSolution) {
  struct Case {
    const char* what;
    int32_t weapon;
    float vy;  // the target's ground speed per second along y
    bool led;
  } cases[] = {
      {"standing still", kArrow, 0.0f, false},
      {"moving, the shot faster", kArrow, 4.0f, true},
      {"moving faster than the shot can", kArrow, 30.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = PlaceUnit(0, 2, 130, 100);
    const float tick = float(GameClock::Instance().renderTime.tickLength) * 0.001f;
    u.previousPosition = P(130, 100.0f - c.vy * tick, 0);
    ProjectileRecord* r =
        ProjectileManager::LaunchAtObject(c.weapon, u.handle, P(100, 100, 1), 1, nullptr, 1.0f, 0.0f, 0, false);
    ASSERT_NE(r, nullptr);
    const bool led = r->engine->target.y != 100.0f;
    EXPECT_EQ(led, c.led);
    if (led) {
      EXPECT_GT(r->engine->target.y, 100.0f);
    }
    ProjectileManager::EndBattle();
    SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
  }
}

// A target's speed is its step over one tick's game time: the replay's fast
// and slow speeds and the session's pacing change only the real time between
// ticks, so a shot leads its target alike on every machine and in a replay.
TEST_F(ProjectileRules, AShotLeadsItsTargetAlikeAtEveryPlaybackSpeedAndPacing) {
  GameClock& clock = GameClock::Instance();
  const float multiplier = clock.speedMultiplier, pacing = clock.pacingFactor;
  const auto leadAt = [&](float speedMultiplier, float pacingFactor) {
    clock.speedMultiplier = speedMultiplier;
    clock.pacingFactor = pacingFactor;
    Unit& u = PlaceUnit(0, 2, 130, 100);
    u.previousPosition = P(130, 99.6f, 0);  // 4 a second at 100 ms ticks
    ProjectileRecord* r =
        ProjectileManager::LaunchAtObject(kArrow, u.handle, P(100, 100, 1), 1, nullptr, 1.0f, 0.0f, 0, false);
    const float y = r ? r->engine->target.y : 0.0f;
    ProjectileManager::EndBattle();
    SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
    return y;
  };
  const float normal = leadAt(1.0f, 1.0f);
  EXPECT_GT(normal, 100.0f);
  for (const auto& [speedMultiplier, pacingFactor] :
       std::vector<std::pair<float, float>>{{1.0f / 6.0f, 1.0f}, {6.0f, 1.0f}, {1.0f, 1.5f}, {1.0f, 0.75f}})
    EXPECT_EQ(leadAt(speedMultiplier, pacingFactor), normal) << speedMultiplier << " " << pacingFactor;
  clock.speedMultiplier = multiplier;
  clock.pacingFactor = pacing;
}

// The battle's animation events run through the executor as the models
// dispatch them.
class CombatEvents : public ProjectileRules {
 protected:
  void SetUp() override {
    ProjectileRules::SetUp();
    CombatEventHandlers::Register();
    ASSERT_TRUE(ToolScriptExecutor::Init());
  }
  void TearDown() override {
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    ProjectileRules::TearDown();
  }
  static void Dispatch(uint32_t slot, uint32_t owner, uint32_t bone = 0) {
    const uint8_t bytes[8] = {uint8_t(slot), 0, 0, 0, uint8_t(bone), 0, 0, 0};
    ToolScriptExecutor::Dispatch(bytes, 8, owner);
  }
};

TEST_F(CombatEvents, MissileEventsShootAtTheFirstLiveTargetOrTheStoredPoint) {
  Unit& archer = PlaceUnit(0, 1, 100, 100);
  Unit& a = PlaceUnit(1, 2, 120, 100);
  Unit& b = PlaceUnit(2, 2, 124, 100);
  // Without a missile weapon nothing flies.
  Dispatch(CombatEventHandlers::kFireMissile, archer.handle);
  EXPECT_EQ(ProjectileManager::LiveCount(), 0u);

  archer.missileWeaponOverride = kArrow;
  archer.orderController.volleyTargets.AddTail(a.handle);
  archer.orderController.volleyTargets.AddTail(b.handle);
  Dispatch(CombatEventHandlers::kFireMissile, archer.handle);
  ProjectileRecord* r = ProjectileManager::FindLiveRecord(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->engine->targetHandle, int32_t(a.handle));
  EXPECT_EQ(r->engine->candidates, (std::vector<uint32_t>{a.handle, b.handle}));
  EXPECT_EQ(r->source, archer.handle);
  EXPECT_EQ(r->player, 1);

  // The first target gone: the shot flies at the stored point, with the
  // alternate projectile from slot 33.
  a.SetDeadOrDying(true);
  archer.orderController.SetVolleyAimPoint(P(90, 90, 0));
  archer.orderController.volleyAtPoint = 0;
  Dispatch(CombatEventHandlers::kFireAlternateMissile, archer.handle);
  ProjectileRecord* point = ProjectileManager::FindLiveRecord(1);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->engine->targetHandle, -1);
  EXPECT_EQ(point->engine->target.x, 90.0f);
  EXPECT_EQ(point->engine->type->index, 1);
  // A bad bone index on a unit with no model still shoots from the unit;
  // a projectile or no owner shoots nothing.
  Dispatch(CombatEventHandlers::kFireMissile, ToolScriptExecutor::ProjectileOwner(0));
  Dispatch(CombatEventHandlers::kFireMissile, ToolScriptExecutor::kNoOwner);
  EXPECT_EQ(ProjectileManager::LiveCount(), 2u);
}

// The effect a unit's gear sends with its missiles starts at the launch
// point, rides the shot and goes when the shot is gone.
TEST_F(CombatEvents, AShotCarriesItsShootersMissileEffect) {
  kit::KitDatabase db;
  for (const char16_t* name : {u"Dust", u"Sparks"}) {
    auto& effect = db.Add<6>();
    effect.name1 = name;
    effect.name2 = name;
    effect.name2.AppendWide(u".eff");
  }
  const std::vector<uint8_t> rows = db.TableBytes(6);
  ASSERT_TRUE(Database::Instance().ReadTable(6, rows.data(), rows.size()));
  kit::QvxWriter definitions;
  kit::AddDemoEffects(definitions);
  KitArchiveFile archive(definitions);
  ASSERT_TRUE(EffectVisuals::Init());
  EffectDefinitionCache::Instance().SetArchive(405, archive.Get());
  EffectSystem::SetViewServices([](Z_Vector& eye) { eye = Z_Vector{0, 0, 50, 1}; },
                                [](const Z_Vector&, float) { return true; });
  ASSERT_TRUE(EffectManager::Init());
  EffectWorldHooks hooks;
  hooks.projectileMatrix = ProjectileManager::ProjectileMatrix;
  EffectWorldHooks::Install(hooks);

  Unit& archer = PlaceUnit(0, 1, 100, 100);
  Unit& target = PlaceUnit(1, 2, 130, 100);
  archer.missileWeaponOverride = kArrow;
  archer.orderController.volleyTargets.AddTail(target.handle);
  // Without an override, or with one beyond the table, no effect flies.
  for (int32_t effect : {-1, int32_t(EffectManager::kTypeCount)}) {
    archer.missileEffectOverride = effect;
    Dispatch(CombatEventHandlers::kFireMissile, archer.handle);
  }
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  archer.missileEffectOverride = int32_t(kit::kDemoSparks);
  Dispatch(CombatEventHandlers::kFireMissile, archer.handle);
  ProjectileRecord* shot = ProjectileManager::FindLiveRecord(2);
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(EffectManager::ActiveCount(), 1u);
  EffectInstance* riding = nullptr;
  for (uint32_t slot = 0; slot < EffectManager::kSlotCount && !riding; ++slot)
    if (EffectInstance* e = EffectManager::GetInstance(slot); e && e->GetEffect()) riding = e;
  ASSERT_NE(riding, nullptr);
  EXPECT_EQ(riding->position.x, 100.0f);
  const ObjectHandle h = riding->GetHandle();

  Run(500);
  EffectManager::UpdateEffects(GameClock::Instance().gameTime);
  Z_Matrix flight;
  ASSERT_TRUE(ProjectileManager::ProjectileMatrix(int32_t(shot->index), flight));
  EXPECT_GT(flight.m[3][0], 100.0f);
  EXPECT_EQ(riding->position.x, flight.m[3][0]);
  // The shot strikes and ends; its effect is released with it.
  Run(6000);
  EffectManager::UpdateEffects(GameClock::Instance().gameTime);
  EXPECT_EQ(ProjectileManager::FindLiveRecord(2), nullptr);
  EXPECT_EQ(GetEffectInstanceByHandle(h), nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);

  EffectWorldHooks::Uninstall();
  EffectManager::Shutdown();
  EffectSystem::SetViewServices(nullptr, nullptr);
  EffectDefinitionCache::Instance().SetArchive(0, nullptr);
  EffectVisuals::Shutdown();
}

// A knock-back throws the units around its bone, never its source, the dead
// or a type that stands firm.
TEST_F(CombatEvents, AKnockBackSparesItsSourceTheDeadAndTheImmune) {
  UnitTypeRecord firm{};
  firm.innateGear = -1;
  firm.knockBackImmune = 1;
  Unit& source = PlaceUnit(0, 1, 100, 100);
  Unit& plain = PlaceUnit(1, 2, 101, 100);
  Unit& immune = PlaceUnit(2, 2, 99, 100);
  immune.SetUnitTypeRecord(&firm);
  Unit& dead = PlaceUnit(3, 2, 100, 101);
  dead.SetDeadOrDying(true);
  for (Unit* u : {&source, &plain, &immune, &dead}) u->orderController.Init(u);
  uint8_t bytes[24] = {uint8_t(CombatEventHandlers::kKnockBack)};
  const float params[4] = {3.0f, 5.0f, 45.0f, 0.0f};  // radius, force, angle, variation
  std::memcpy(bytes + 8, params, sizeof params);
  ToolScriptExecutor::Dispatch(bytes, sizeof bytes, source.handle);
  EXPECT_EQ(plain.orderController.state, UnitOrderController::kThrown);
  for (const Unit* u : {&source, &immune, &dead}) EXPECT_NE(u->orderController.state, UnitOrderController::kThrown);
}

// A unit of the marking kind leaves its mark (effect 115) riding each unit it
// throws; another thrower's units fly unmarked.
TEST_F(CombatEvents, TheMarkingThrowerMarksEachUnitItThrows) {
  kit::KitDatabase db;
  for (uint32_t row = 0; row <= 115; ++row) {
    auto& effect = db.Add<6>();
    effect.name1 = u"Dust";
    effect.name2 = u"Dust.eff";
  }
  const std::vector<uint8_t> rows = db.TableBytes(6);
  ASSERT_TRUE(Database::Instance().ReadTable(6, rows.data(), rows.size()));
  kit::QvxWriter definitions;
  while (definitions.Count() < 115) definitions.AddAbsent();
  definitions.Add(u"Effects", u"mark.eff", kit::BuildEffect(kit::DemoEffects()[kit::kDemoDust].effect), true);
  KitArchiveFile archive(definitions);
  ASSERT_TRUE(EffectVisuals::Init());
  EffectDefinitionCache::Instance().SetArchive(405, archive.Get());
  ASSERT_TRUE(EffectManager::Init());
  EffectWorldHooks hooks;
  hooks.findUnit = [](ObjectHandle h, EffectUnitView& out) {
    const Unit* u = GetUnitByHandle(h);
    if (u) out.position = u->position;
    return u != nullptr;
  };
  EffectWorldHooks::Install(hooks);

  for (int32_t thrower : {1, 31}) {
    Unit& source = PlaceUnit(0, 1, 100, 100);
    source.typeId = thrower;
    Unit& near = PlaceUnit(1, 2, 101, 100);
    Unit& other = PlaceUnit(2, 2, 99, 100);
    for (Unit* u : {&source, &near, &other}) u->orderController.Init(u);
    uint8_t bytes[24] = {uint8_t(CombatEventHandlers::kKnockBack)};
    const float params[4] = {3.0f, 5.0f, 45.0f, 0.0f};
    std::memcpy(bytes + 8, params, sizeof params);
    ToolScriptExecutor::Dispatch(bytes, sizeof bytes, source.handle);
    EXPECT_EQ(near.orderController.state, UnitOrderController::kThrown);
    std::vector<ObjectHandle> marked;
    for (uint32_t slot = 0; slot < EffectManager::kSlotCount; ++slot)
      if (EffectInstance* e = EffectManager::GetInstance(slot); e && e->GetEffect()) {
        marked.push_back(e->GetAttachedUnit());
        EffectManager::ReleaseEffect(e);
      }
    std::sort(marked.begin(), marked.end());
    if (thrower == 31) {
      EXPECT_EQ(marked, (std::vector<ObjectHandle>{ObjectHandle(near.handle), ObjectHandle(other.handle)}));
    } else {
      EXPECT_TRUE(marked.empty());
    }
    for (Unit& u : units) SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
  }
  EffectWorldHooks::Uninstall();
  EffectManager::Shutdown();
  EffectDefinitionCache::Instance().SetArchive(0, nullptr);
  EffectVisuals::Shutdown();
}

// A unit landing on dry ground stands; one falling into water splashes it
// by its remaining motion and drowns unless the water there can be stood in.
TEST_F(CombatEvents, ALandingInWaterSplashesAndDrownsWhereTheUnitCannotStand) {
  HalfWaterMap map;
  ASSERT_TRUE(map.loaded);
  g_splashes.clear();
  ProjectileGameRules::SetWaterSplash([](float x, float y, float, float strength, bool) {
    g_splashes.push_back(P(x, y, strength));
  });
  static bool standable;
  UnitOrderServices::Get().pointClearOfObjects = [](const Unit&, const Z_Vector&) { return standable; };
  // The landing sound comes from the ground-type row of the unit's type and
  // the ground under it (row = ground here, sound 100 + ground); water
  // counts as ground 3 whatever is painted under it.
  kit::KitDatabase db;
  for (int32_t ground = 0; ground < 7; ++ground) {
    auto& row = db.Add<87>();
    row.field3 = DatabaseValue::FromInt(100 + ground);
  }
  const std::vector<uint8_t> rows = db.TableBytes(87);
  ASSERT_TRUE(Database::Instance().ReadTable(87, rows.data(), rows.size()));
  static std::vector<int32_t> sounds;
  AnimationEventHooks hooks;
  hooks.groundTypeAt = [](float, float) { return 6; };
  hooks.groundEffectRow = [](int32_t, int32_t ground) { return ground; };
  hooks.playSoundAt = [](int32_t sound, const Z_Vector&, float, float) { sounds.push_back(sound); };
  AnimationEventHooks::Install(hooks);
  struct Case {
    float x;
    bool standable, splashes, survives;
    int32_t sound;
  };
  const Case cases[] = {{26, false, false, true, 106}, {6, true, true, true, 103}, {6, false, true, false, 103}};
  uint32_t slot = 0;
  for (const Case& c : cases) {
    Unit& u = PlaceUnit(slot++, 1, c.x, 16);
    u.orderController.Init(&u);
    u.position.z = u.previousPosition.z = 5.0f;
    u.linearMotion.remainingA = Z_Vector{0.0f, 0.0f, 2.0f, 1.0f};
    u.inFlight = 1;
    standable = c.standable;
    g_splashes.clear();
    sounds.clear();
    Dispatch(CombatEventHandlers::kUnitLands, u.handle);
    EXPECT_EQ(sounds, std::vector<int32_t>{c.sound}) << c.x;
    EXPECT_EQ(u.position.z, 0.0f) << c.x;
    EXPECT_EQ(u.inFlight, 0) << c.x;
    EXPECT_EQ(u.onWalkableSurface, 0) << c.x;
    ASSERT_EQ(g_splashes.size(), c.splashes ? 1u : 0u) << c.x;
    if (c.splashes) {
      EXPECT_EQ(g_splashes[0].z, 6.0f);
    }
    EXPECT_EQ(!u.IsDeadOrDying(), c.survives) << c.x << " " << c.standable;
  }
  UnitOrderServices::Get().pointClearOfObjects = nullptr;
  ProjectileGameRules::SetWaterSplash(nullptr);
  AnimationEventHooks::Uninstall();
}

// A live unit landing on a deck stands on it, linked to the deck's object so
// a later drop finds it; landing beside the deck unlinks it again.
TEST_F(CombatEvents, ALandingOnADeckLinksTheUnitToItsObject) {
  Object* bridge = Make(kRock, 100.0f, 100.0f);
  ASSERT_NE(bridge, nullptr);
  const Z_Vector corners[4] = {{96, 96, 3, 1}, {104, 96, 3, 1}, {104, 104, 3, 1}, {96, 104, 3, 1}};
  const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t masks[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  Z_Matrix place;
  place.Identity();
  WalkableSurfaceSet* deck = WalkableSurfaceManager::CreateSet();
  ASSERT_TRUE(deck->Build(corners, 4, triangles, masks, 2, place));
  deck->ownerHandle = bridge->GetHandle();
  WalkableSurfaceManager::InstallPathingHooks();
  UnitOrderServices::Get().walkableHeight = [](int32_t, float x, float) { return x < 104.0f ? 3.0f : 0.0f; };

  Unit& u = PlaceUnit(0, 1, 100, 100);
  u.orderController.Init(&u);
  u.position.z = 6.0f;
  u.inFlight = 1;
  Dispatch(CombatEventHandlers::kUnitLands, u.handle);
  EXPECT_EQ(u.position.z, 3.0f);
  EXPECT_EQ(u.onWalkableSurface, 1);
  EXPECT_EQ(u.walkableSurface, bridge->GetHandle());
  EXPECT_EQ(u.currentSurface, deck);

  u.TeleportTo(P(120, 100, 6));
  u.inFlight = 1;
  Dispatch(CombatEventHandlers::kUnitLands, u.handle);
  EXPECT_EQ(u.position.z, 0.0f);
  EXPECT_EQ(u.onWalkableSurface, 0);

  UnitOrderServices::Get().walkableHeight = nullptr;
  PathingWorld::SetSurfaceFinder(nullptr);
  WalkableSurfaceManager::Reset();
  manager().DeleteObject(bridge);
}

// An object's event switches the walkable surface its model carries; a
// unit's event or a missing flag switches nothing.
TEST_F(CombatEvents, AnObjectsEventSwitchesItsWalkableSurface) {
  Object* bridge = Make(kRock, 120.0f, 100.0f);
  ASSERT_NE(bridge, nullptr);
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  set->ownerHandle = bridge->GetHandle();
  Unit& u = PlaceUnit(0, 1, 100, 100);
  auto send = [](uint32_t owner, std::initializer_list<uint8_t> flag) {
    std::vector<uint8_t> bytes = {uint8_t(CombatEventHandlers::kWalkableSurfaceSwitch), 0, 0, 0};
    bytes.insert(bytes.end(), flag);
    ToolScriptExecutor::Dispatch(bytes.data(), uint32_t(bytes.size()), owner);
  };
  send(bridge->GetHandle(), {0});
  EXPECT_EQ(set->active, 0);
  send(u.handle, {1});
  send(bridge->GetHandle(), {});
  EXPECT_EQ(set->active, 0);
  send(bridge->GetHandle(), {1});
  EXPECT_EQ(set->active, 1);
  WalkableSurfaceManager::Reset();
  manager().DeleteObject(bridge);
}

TEST_F(CombatEvents, DeathAndPlacementEvents) {
  Unit& u = PlaceUnit(0, 1, 100, 100);
  Dispatch(CombatEventHandlers::kPlacementFromOrder, u.handle);  // no order of type 15: nothing
  Dispatch(CombatEventHandlers::kUnitDies, u.handle);
  EXPECT_EQ(u.orderController.state, 3);
  EXPECT_EQ(u.orderController.subState, 5);
  EXPECT_EQ(u.orderController.stateTime, GameClock::Instance().gameTime);
}

TEST(CombatHeightFactor, StrikesFromAboveAndBelow) {
  struct Case {
    float difference, limit;
    int32_t up, down;
    float factor;
  } cases[] = {
      {3.0f, 5.0f, 10, 0, 1.3f},     // 3 above
      {-3.0f, 5.0f, 0, -10, 0.7f},   // 3 below, a negative down percentage
      {3.0f, 2.0f, 10, 0, 1.2f},     // only 2 of the 3 count
      {-9.0f, 2.0f, 0, -10, 0.8f},
      {0.0f, 5.0f, 10, 10, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(CombatEventHandlers::HeightFactor(c.difference, c.limit, c.up, c.down), c.factor)
        << c.difference << " " << c.limit;
}

// A target-only shot at a map object strikes it once it has passed it and
// the object takes the damage; an ordinary shot's object test needs the
// object's picking meshes, which this one has none of.
TEST_F(ProjectileRules, ATargetOnlyShotStrikesTheMapObjectItWasLaunchedAt) {
  for (const int32_t weapon : {kTargetOnly, kArrow}) {
    SCOPED_TRACE(weapon);
    Object* rock = Make(kRock, 120.0f, 100.0f);
    ASSERT_NE(rock, nullptr);
    const float before = rock->GetHealth();
    ASSERT_NE(ProjectileManager::LaunchAtObject(weapon, rock->GetHandle(), P(100, 100, 1), 1, nullptr, 10.0f, 0.0f,
                                                kFullSecond, false),
              nullptr);
    Run(2000);
    if (weapon == kTargetOnly) {
      EXPECT_LT(rock->GetHealth(), before);
    } else {
      EXPECT_EQ(rock->GetHealth(), before);
    }
    ProjectileManager::EndBattle();
    manager().DeleteObject(rock);
  }
}

// An ordinary shot strikes a map object by the exact triangles of its shown
// meshes (the picking model's 2 × 2 × 2 box) and damages it; with the mesh
// hidden it flies on.
TEST_F(ProjectileRules, AShotStrikesAMapObjectByItsShownMeshes) {
  firefix::Models models{{0x40, 0x40}};
  // The burn model's box mesh stands 2 high over a 2 x 2 square; its
  // footprint (attachment set 0) gives the object's bounds.
  Z_ModelData crateModel = firefix::Model();
  std::vector<std::vector<Z_AttachmentPoint>> sets(1);
  sets[0].resize(1);
  sets[0][0].centre = Z_Vector{0, 0, 1, 1};
  sets[0][0].halfExtents = Z_Vector{1, 1, 1, 0};
  crateModel.attachmentPoints.Sets() = sets;
  models.world.source.entries[uint32_t(kPickingModel)] = kit::WriteModel(crateModel);
  ObjectManager::SetRenderContext(&models.world.context);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    Object* crate = Make(kPickable, 120.0f, 100.0f);
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->PickingVolumeCount(), 1u);
    if (!shown) crate->GetModelInstance()->SetMeshVisible(0, false, true, true);
    const float before = crate->GetHealth();
    ProjectileRecord* r = ProjectileManager::LaunchProjectile(nullptr, kArrow, P(200, 100, 0.5f), P(100, 100, 0.5f),
                                                              1, 10.0f, 0.0f, kFullSecond, false, false);
    ASSERT_NE(r, nullptr);
    ProjectileInstance* p = r->engine;
    Run(3000);
    if (shown) {
      EXPECT_LT(crate->GetHealth(), before);
      EXPECT_EQ(p->targetHandle, int32_t(crate->GetHandle()));
      EXPECT_NEAR(std::fabs(p->impactNormal.x), 1.0f, 1e-4f) << "the normal of the face the shot met";
    } else {
      EXPECT_EQ(crate->GetHealth(), before);
    }
    ProjectileManager::EndBattle();
    manager().DeleteObject(crate);
  }
  ObjectManager::SetRenderContext(nullptr);
}

// The catapult's shots as the game launches them: real projectiles whose
// ground impacts fire the catapult's impact events (the heavy one through
// the deferred world events 200 ms later), and the visible shot known by
// its projectile's id until it is removed or its instance is reused.
TEST_F(CombatEvents, CatapultShotsLandAndTheirImpactEventsBringTheBands) {
  kit::KitDatabase db;
  for (int32_t w = 0; w < 40; ++w) {
    const int32_t projectile = w == 33 ? 0 : w == 35 ? 1 : w == 36 ? 2 : w == 39 ? 3 : -1;
    if (projectile < 0) {
      db.AddAbsent<29>();
      continue;
    }
    auto& r = db.Add<29>();
    r.projectile = projectile;
    r.alternateProjectile = -1;
  }
  const std::vector<uint8_t> bytes = db.TableBytes(29);
  ASSERT_TRUE(Database::Instance().ReadTable(29, bytes.data(), bytes.size()));
  kit::QvxWriter archive;
  const std::vector<kit::ProjectileDesc> demo = kit::DemoProjectiles();
  ASSERT_GE(demo.size(), 10u);
  for (size_t i = 6; i < 10; ++i) archive.Add(u"", u"c.proj", kit::BuildProjectile(demo[i]), true);
  const KitArchiveFile shots(archive);
  ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, shots.Get());
  DeferredEventQueue::Instance().Init();
  CatapultGameServices::Install();
  static std::vector<CatapultBand> bands;
  bands.clear();
  CatapultServices::Installed().createBand = [](const CatapultBand& b) { bands.push_back(b); };
  CatapultServices::Installed().networked = [] { return false; };

  Catapult c;
  c.shootingPlayer = 2;
  const struct {
    int32_t weapon;
    float x, outer;
  } kinds[] = {{Catapult::kHeavyWeapon, 110.0f, 20.0f}, {Catapult::kMediumWeapon, 130.0f, 15.0f},
               {Catapult::kLightWeapon, 150.0f, 7.0f}};
  for (const auto& k : kinds)
    CatapultServices::Installed().launchShot(c, k.weapon, P(k.x + 3.0f, 100, 100), P(k.x, 100, 0), 10000.0f);
  EXPECT_EQ(ProjectileManager::LiveCount(), 3u);
  // The visible shot climbs, known by its id.
  const uint32_t visible = CatapultServices::Installed().launchVisibleShot(c, P(90, 90, 2), P(90, 90, 102));
  ASSERT_NE(visible, Catapult::kNoShot);
  GameClock& clock = GameClock::Instance();
  float before = 0.0f, after = 0.0f;
  ASSERT_TRUE(CatapultServices::Installed().shotHeight(visible, before));
  uint32_t mediumAt = 0, heavyAt = 0;
  for (int t = 0; t < 60; ++t) {
    clock.gameTime += 50;
    ProjectileManager::Tick(clock.gameTime);
    DeferredEventQueue::Instance().Update(clock.gameTime);
    for (const CatapultBand& b : bands) {
      if (b.centre.x < 120.0f && !heavyAt) heavyAt = clock.gameTime;
      if (b.centre.x > 120.0f && b.centre.x < 140.0f && !mediumAt) mediumAt = clock.gameTime;
    }
    if (t == 5) {
      ASSERT_TRUE(CatapultServices::Installed().shotHeight(visible, after));
    }
  }
  EXPECT_GT(after, before);
  ASSERT_EQ(bands.size(), 12u);
  for (const auto& k : kinds) {
    int count = 0;
    float outer = 0.0f;
    for (const CatapultBand& b : bands)
      if (std::fabs(b.centre.x - k.x) < 1.0f) {
        ++count;
        outer = std::max(outer, b.outer);
        EXPECT_EQ(b.player, 2);
        EXPECT_NEAR(b.centre.y, 100.0f, 0.01f);
        EXPECT_EQ(b.centre.z, 0.0f);
      }
    EXPECT_EQ(count, 4) << k.weapon;
    EXPECT_EQ(outer, k.outer) << k.weapon;
  }
  // The heavy shot's bands came 200 ms or more after the medium one's.
  EXPECT_GE(heavyAt, mediumAt + 200);
  // The shots hurt no unit themselves and are gone; the visible one is
  // removed by its id, and a reused instance does not answer to it.
  EXPECT_EQ(ProjectileManager::LiveCount(), 1u);
  CatapultServices::Installed().removeShot(visible);
  EXPECT_EQ(ProjectileManager::LiveCount(), 0u);
  float z = 0.0f;
  EXPECT_FALSE(CatapultServices::Installed().shotHeight(visible, z));
  EXPECT_NE(CatapultServices::Installed().launchVisibleShot(c, P(90, 90, 2), P(90, 90, 102)), visible);
  EXPECT_FALSE(CatapultServices::Installed().shotHeight(visible, z));
  ProjectileManager::EndBattle();
  CatapultGameServices::Uninstall();
  DeferredEventQueue::Instance().Free();
  ProjectileTypeTable::Shutdown();
}

TEST(ProjectileRulesTables, GroundSurfacesAndPassingTheTarget) {
  const int32_t surfaces[][2] = {{0, 3}, {4, 3}, {1, 5}, {2, 2}, {3, 8}, {5, 12}, {6, 6}, {9, 9}};
  for (const auto& s : surfaces) EXPECT_EQ(ProjectileGameRules::GroundSurface(s[0]), s[1]) << s[0];
  const Z_Vector t = P(10, 0, 0);
  EXPECT_TRUE(ProjectileGameRules::PassedTarget(P(9, 5, 0), P(11, 5, 0), t));
  EXPECT_FALSE(ProjectileGameRules::PassedTarget(P(8, 0, 0), P(9, 0, 0), t));
  EXPECT_FALSE(ProjectileGameRules::PassedTarget(P(11, 0, 0), P(12, 0, 0), t));
  EXPECT_FALSE(ProjectileGameRules::PassedTarget(P(9, 0, 0), P(9, 0, 0), t));
}

}  // namespace
