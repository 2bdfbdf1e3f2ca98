// Armed buildings with models: shots leave from the source bone, the turret
// bones show the facing the tick computed, and the firing looks play by
// damage level and end.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_SkeletonInstance.h"
#include "scene/HandleLookups.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

// Checks how an armed building's weapon and its model work together: where a shot starts, how the
// turret bone is turned and which animation plays while firing. The fixture fills a small
// in-memory database, writes one model and stands two buildings, the gun tower and its target.
// Game time moves only when a test changes g_now, while FrameUpdate is given a clock of its own
// (5000, 5010, 6200), so the facing of the tick and the displayed facing can be driven apart. The
// tests then read the result from the skeleton of the building, or from that of its visual.
constexpr uint32_t kTurretBit = 0x2000, kSourceBit = 0x1000;
// Ids of the building records, given by the order in which SetUp adds them to table 25: the first
// carries weapon 0, the second has -1 there.
constexpr int32_t kGunTower = 0, kTarget = 1;

// The service lambdas capture nothing, so they reach the context and the clock through these
// globals. SetUp points g_context into the fixture's own models, and TearDown clears the services
// before those models go.
Z_RenderContext* g_context = nullptr;
uint32_t g_now = 0;

// Model 0: bone 1 the turret at (1, 0, 1), bone 2 the shot source at
// (2, 0, 1); animation sets 0..2 loop, 3..5 play once (the firing looks).
class ArmedBuildingModels : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    auto& arrow = db.Add<29>();
    arrow.maxRange = 30.0f;
    arrow.damage = 4.0f;
    arrow.projectile = arrow.alternateProjectile = -1;
    auto& gun = db.Add<120>();
    // Names the arrow record added just above, the first in table 29.
    gun.weaponType = 0;
    gun.sourceBoneBit = int32_t(kSourceBit);
    gun.turretBoneBit = int32_t(kTurretBit);
    gun.turretFlag = 1;
    gun.turnRate = 90.0f;
    for (float& r : gun.shotRates) r = 1.0f;
    gun.firingAnimationFlag = 1;
    // The order of this list decides the ids: reversing it would swap kGunTower and kTarget.
    for (int32_t weapon : {0, -1}) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = 1000;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
      b.weapon0 = weapon;
    }
    // The game code sees the records only through these bytes, so every field has to be set before
    // this loop.
    for (int table : {19, 25, 29, 31, 120}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    for (int32_t p : {0, 1}) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    Z_ModelData d = firefix::Model();
    // Adds sets 1 to 5 as copies of set 0, with remap entry i naming set i. Clearing the flags
    // from set 3 on is what makes those play once, and the firing test needs them to end.
    for (int i = 1; i < 6; ++i) {
      d.animationSets.push_back(d.animationSets[0]);
      d.remap.push_back(i);
      if (i >= 3) d.animationSets.back().flags = 0;
    }
    models.world.source.entries[0] = kit::WriteModel(d);
    g_context = &models.world.context;
    g_now = 0;
    BuildingServices::Installed().renderContext = [] { return g_context; };
    BuildingServices::Installed().now = [] { return g_now; };
    ASSERT_TRUE(BuildingWeaponPool::Create());
    // The fixture's own two buildings serve as the building pool, so that handles such as a forced
    // target resolve to them.
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kBuilding, buildings, 2));
    ProjectileManager::Services s;
    // Every target gets the same aim point, because these tests look at where a shot starts, not
    // at where it goes.
    s.aimPoint = [](ObjectHandle, const Z_Vector&, Z_Vector& out) {
      out = Z_Vector{0, 0, 0, 1};
      return true;
    };
    ProjectileManager::SetServices(s);
  }
  // The buildings go first, while the weapon pool, the handle pool and the players still exist,
  // since removing a building gives its weapons back to the pool.
  void TearDown() override {
    for (Building& b : buildings)
      if (!b.IsInactive()) b.Remove();
    BuildingWeaponPool::Destroy();
    UnregisterHandlePool(object_handle::kBuilding);
    ProjectileManager::SetServices(ProjectileManager::Services{});
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }

  // Stands the gun tower and, 10 units away along +y, the target of the other side. It returns the
  // tower's first weapon, or null if it has none; the checks inside do not stop the test, so
  // callers assert the pointer before using it.
  BuildingWeapon* Armed() {
    EXPECT_TRUE(buildfix::Stand(buildings[0], 0, 0, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, kGunTower));
    EXPECT_TRUE(buildings[0].IsModelCreated());
    EXPECT_TRUE(buildfix::Stand(buildings[1], 1, 1, Z_Vector{10.0f, 30.0f, 0.0f, 1.0f}, kTarget));
    return buildings[0].Weapons().Head() ? buildings[0].Weapons().Head()->value : nullptr;
  }
  // The matrix is relative to the building: bone 1 keeps its x of 1 although the tower stands at x
  // = 10. Row 3 holds the translation.
  const Z_Matrix& Bone(uint32_t i) { return buildings[0].GetModelInstance()->GetSkeleton()->GetBoneMatrix(i); }

  // These are the same bits that the gun record names, in bone order: the first marks bone 1, the
  // second bone 2.
  firefix::Models models{{kTurretBit, kSourceBit}};
  Building buildings[2];
};

TEST_F(ArmedBuildingModels, ShotsLeaveFromTheSourceBone) {
  BuildingWeapon* gun = Armed();
  ASSERT_NE(gun, nullptr);
  // Fire is called directly, which skips the waiting and turning of Update: only 100 ms have
  // passed at one shot a second, and the turret has not turned to the target.
  gun->Fire(&buildings[1], 100);
  const ProjectileLaunch& l = ProjectileManager::Launches().back();
  // The building's place plus the bone's: (10, 20, 0) + (2, 0, 1) = (12, 20, 1).
  EXPECT_NEAR(l.source.x, 12.0f, 1e-4f);
  EXPECT_NEAR(l.source.y, 20.0f, 1e-4f);
  EXPECT_NEAR(l.source.z, 1.0f, 1e-4f);
  EXPECT_EQ(gun->GetLastShotTime(), 100u);
}

TEST_F(ArmedBuildingModels, TheTurretBonesShowTheTicksFacingAndOnlyThem) {
  BuildingWeapon* gun = Armed();
  ASSERT_NE(gun, nullptr);
  // The target due east: a quarter turn counter-clockwise from the model's
  // (0, -1), made in one tick of 1.1 s at 90 degrees a second.
  ASSERT_TRUE(buildfix::Stand(buildings[1], 1, 1, Z_Vector{20.0f, 20.0f, 0.0f, 1.0f}, kTarget));
  gun->SetForcedTarget(&buildings[1]);
  // A target the gun cannot accept would leave no handle here, and the turning below would then
  // prove nothing.
  ASSERT_EQ(gun->GetForcedTarget(), buildings[1].GetHandle());
  // Gives the frame clock its starting point, so that the frame at 5010 covers 10 ms only.
  gun->FrameUpdate(5000);
  g_now = 1100;
  gun->Update(g_now);
  EXPECT_NEAR(gun->GetFacing().x, 1.0f, 1e-4f);
  // The next frame 10 ms later: the shown facing has barely begun to turn.
  gun->FrameUpdate(5010);
  EXPECT_LT(gun->GetDisplayFacing().x, 0.1f);
  // Poses the skeleton. The displayed facing is still near its start, so a full quarter turn in
  // the bone can only come from the facing of the tick.
  buildings[0].Update(g_now);
  const Z_Matrix& turret = Bone(1);
  // A quarter turn counter-clockwise has the rows (0, 1) and (-1, 0).
  EXPECT_NEAR(turret.m[0][0], 0.0f, 1e-3f);
  EXPECT_NEAR(turret.m[0][1], 1.0f, 1e-3f);
  EXPECT_NEAR(turret.m[1][0], -1.0f, 1e-3f);
  EXPECT_NEAR(turret.m[3][0], 1.0f, 1e-4f) << "the bone turns where it stands";
  EXPECT_NEAR(Bone(2).m[0][0], 1.0f, 1e-4f) << "a bone without the turret bit stays";
  // The weapon gone, the bones stand as the animation poses them.
  buildings[0].DestroyWeapons();
  g_now += 50;
  buildings[0].Update(g_now);
  EXPECT_NEAR(Bone(1).m[0][0], 1.0f, 1e-4f);
}

TEST_F(ArmedBuildingModels, TheFiringLookFollowsTheDamageLevelAndEnds) {
  BuildingWeapon* gun = Armed();
  ASSERT_NE(gun, nullptr);
  struct Case {
    float hitPoints;
    int32_t animation;
  };
  // Full, half and a tenth of the 1000 hit points. The sets do not follow the order of damage: the
  // middle level plays 5, the heaviest 4.
  for (const Case& c : {Case{1000.0f, 3}, Case{500.0f, 5}, Case{100.0f, 4}}) {
    buildings[0].SetHitPoints(c.hitPoints);
    // The level has to be brought up to date before Fire, which picks the animation by it.
    buildings[0].UpdateDamageLevel(false);
    g_now += 100;
    gun->Fire(&buildings[1], g_now);
    EXPECT_EQ(buildings[0].GetAnimation(), c.animation) << c.hitPoints;
    EXPECT_TRUE(gun->IsFiringAnimationOn());
    // Still playing: the look stays.
    g_now += 200;
    buildings[0].Update(g_now);
    gun->Update(g_now);
    EXPECT_TRUE(gun->IsFiringAnimationOn()) << c.hitPoints;
    // Played out (one second, not looping): the building shows its own look again.
    for (int i = 0; i < 12; ++i) {
      // Up to 1200 ms on top of the 200 already played, enough for a look of one second. The loop
      // stops at the first step that ends it.
      g_now += 100;
      buildings[0].Update(g_now);
      gun->Update(g_now);
      if (!gun->IsFiringAnimationOn()) break;
    }
    EXPECT_FALSE(gun->IsFiringAnimationOn()) << c.hitPoints;
    EXPECT_EQ(buildings[0].GetAnimation(), Building::CompleteAnimation(Building::kIdle, buildings[0].GetDamageLevel()))
        << c.hitPoints;
  }
}

// The drawn copy's turret shows the frame's facing, not the tick's; once the
// weapons go back to the pool it stops asking them, even when another
// building takes the same weapon and turns it.
TEST_F(ArmedBuildingModels, TheVisualsTurretShowsTheDisplayedFacingUntilTheWeaponsGo) {
  PlayerManager::SetLocalPlayerIndex(0);
  // Has to come before Armed, so that the tower gets its visual when it is stood.
  ASSERT_TRUE(VisualBuildingManager::Init());
  BuildingWeapon* gun = Armed();
  ASSERT_NE(gun, nullptr);
  VisualBuilding* v = VisualBuildingManager::Get(buildings[0].visual);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->HasModel());
  // Poses the visual's model at the given time and returns a copy of bone 1, so an earlier result
  // survives later calls. Each call passes a later time than the one before.
  const auto shownTurret = [&](uint32_t now) {
    v->Model().Update(now, Z_Matrix(v->position, v->rotation), true);
    return v->Model().GetSkeleton()->GetBoneMatrix(1);
  };
  ASSERT_TRUE(buildfix::Stand(buildings[1], 1, 1, Z_Vector{20.0f, 20.0f, 0.0f, 1.0f}, kTarget));
  gun->SetForcedTarget(&buildings[1]);
  gun->FrameUpdate(5000);
  g_now = 1100;
  gun->Update(g_now);
  ASSERT_NEAR(gun->GetFacing().x, 1.0f, 1e-4f);
  gun->FrameUpdate(5010);
  EXPECT_NEAR(shownTurret(g_now).m[0][0], 1.0f, 0.02f) << "the frame has barely begun to turn it";
  // 1190 ms after the last frame: at 90 degrees a second that is more than the quarter turn needs.
  gun->FrameUpdate(6200);
  Z_Matrix turned = shownTurret(g_now + 10);
  EXPECT_NEAR(turned.m[0][0], 0.0f, 1e-3f);
  EXPECT_NEAR(turned.m[0][1], 1.0f, 1e-3f);

  buildings[0].DestroyWeapons();
  // The pool keeps its weapons in place, so gun still points at the released object and its index
  // takes the same one again.
  BuildingWeapon* again = BuildingWeaponPool::TakeByIndex(int32_t(gun->poolIndex));
  ASSERT_EQ(again, gun);
  ASSERT_TRUE(again->Bind(0, &buildings[1])) << "the same weapon serves the other building";
  // Turns the weapon due east. A visual that still asked it would show 0 in m[0][0] instead of 1.
  again->RestoreState(Z_Vector{1, 0, 0, 0}, Z_Vector{1, 0, 0, 0}, object_handle::kNone, object_handle::kNone, 0, 0,
                      0);
  EXPECT_NEAR(shownTurret(g_now + 20).m[0][0], 1.0f, 1e-4f) << "the visual's turret no longer follows it";
  BuildingWeaponPool::Release(again);

  // A morph out of sight keeps the visual's model; the new weapons turn its turret.
  PlayerManager::SetLocalPlayerIndex(1);
  BuildingViewServices::Installed().seenAt = [](float, float) { return false; };
  Z_ModelInstance* const shownModel = &v->Model();
  ASSERT_TRUE(buildings[0].Morph(kGunTower, 0, true));
  ASSERT_EQ(VisualBuildingManager::Get(buildings[0].visual), v);
  ASSERT_EQ(&v->Model(), shownModel);
  ASSERT_NE(buildings[0].Weapons().Head(), nullptr);
  BuildingWeapon* remade = buildings[0].Weapons().Head()->value;
  remade->RestoreState(Z_Vector{1, 0, 0, 0}, Z_Vector{1, 0, 0, 0}, object_handle::kNone, object_handle::kNone, 0, 0,
                       0);
  EXPECT_NEAR(shownTurret(g_now + 30).m[0][1], 1.0f, 1e-3f);
  // Removed here and not left to TearDown, so that the buildings are gone before the visual
  // manager shuts down; TearDown then finds them inactive.
  for (Building& b : buildings)
    if (!b.IsInactive()) b.Remove();
  VisualBuildingManager::Shutdown();
  BuildingViewServices::Clear();
}

}  // namespace
