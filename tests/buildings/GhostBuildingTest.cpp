// Placement ghosts: construction ghosts that follow their builders' orders
// through waiting and fading, site ghosts, flashes, the pool and the passes.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/UnitOrderPool.h"

namespace {

// Drives placement ghosts through the manager with a hand-moved clock, a flat map and a recorded
// list of ground decals. A test issues unit orders, creates ghosts separately, and ticks the
// manager, which moves construction ghosts between ordered, waiting and fading by looking for an
// order that fits. Other tests cover flashes, site ghosts, pool slots and draw lists. Services
// must be installed before ghosts are created, since these supply the clock, map size, ground
// height and decals.
constexpr int32_t kBarracks = 0, kWarpost = 1, kGateway = 2;
constexpr int32_t kBuilder = 1, kWarpostBuilder = 50;

// The time that the installed clock service returns. It outlives a single test, so SetUp puts it
// back to 0.
uint32_t g_now = 0;

// Unit types 1 (a worker who builds) and 50 (the war-post builder) on the
// unit manager's fixture; building types 0..2 on a 200 x 100 map, flat at 3.
class Ghosts : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    kit::KitDatabase kdb;
    // A unit type is its record's position in the table, so reaching type 50 means adding all the
    // records below it as well.
    for (int32_t t = 0; t <= kWarpostBuilder; ++t) {
      auto& r = kdb.Add<24>();
      r.maxHealth = 100;
      r.moveSpeed = 0.004f;
      r.innateGear = r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
      r.canConstruct = t == kBuilder || t == kWarpostBuilder ? 1 : 0;
    }
    for (int32_t t = 0; t < 3; ++t) {
      auto& b = kdb.Add<25>();
      b.modelResource = -1;
      b.baseMaxHitPoints = 100;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
      // Only barracks ask for a decal, so the tests with gateways and war posts leave the decal
      // list empty.
      b.groundDecalType = t == kBarracks ? 4 : -1;
    }
    LoadTables(kdb, {24, 25});
    g_now = 0;
    BuildingServices& s = BuildingServices::Installed();
    s.now = [] { return g_now; };
    s.mapSize = [](float& w, float& h) {
      w = 200.0f;
      h = 100.0f;
    };
    s.terrainHeight = [](float, float) { return 3.0f; };
    decals.clear();
    // A handle is the list's size after the push, so the first decal gets 1 and its entry sits at
    // handle − 1. Releasing overwrites the entry with -2 instead of erasing it, which keeps the
    // later handles valid.
    BuildingViewServices::Installed().createDecal = [](int32_t type, const Z_Vector&, float, bool) {
      decals.push_back(type);
      return ObjectHandle(decals.size());
    };
    BuildingViewServices::Installed().releaseDecal = [](ObjectHandle h) { decals[h - 1] = -2; };
    ASSERT_TRUE(GhostBuildingManager::Init());
  }
  void TearDown() override {
    // The manager is shut down before the services it uses are cleared.
    GhostBuildingManager::Shutdown();
    BuildingServices::Clear();
    BuildingViewServices::Clear();
    UnitManagerTest::TearDown();
  }

  static GhostBuilding* Ghost(int32_t type, float x, float y, bool site = false) {
    return GhostBuildingManager::CreateGhost(type, 0, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), site);
  }
  // Nothing ties the order to a ghost except player, type and place, so a test has to give both
  // the same values.
  static void OrderConstruction(Unit* u, int32_t type, float x, float y, uint32_t mode = 0) {
    UnitOrderPool::IssueConstructNewBuilding(u, uint32_t(type), At(x, y), 0, 0, mode, 0);
  }
  // Ticks of 100 ms until time t.
  static void RunTo(uint32_t t) {
    // Each tick calls Update, so a state change shows at the first multiple of 100 ms after its
    // limit. A time already reached does nothing.
    while (g_now < t) {
      g_now += 100;
      GhostBuildingManager::Update(g_now);
    }
  }

  static inline std::vector<int32_t> decals;
};

// Waiting starts at 1100, the first tick without the order. At 11100 exactly 10000 ms have passed,
// which is not yet too long, so fading begins at 11200 and ends 2000 ms later at 13200.
TEST_F(Ghosts, ABuilderKilledOnTheWayLeavesTheGhostTenSecondsThenItFadesOverTwo) {
  Unit* worker = Create(kBuilder, 0, 10.0f, 10.0f);
  ASSERT_NE(worker, nullptr);
  OrderConstruction(worker, kBarracks, 50.0f, 60.0f);
  GhostBuilding* g = Ghost(kBarracks, 50.0f, 60.0f);
  ASSERT_NE(g, nullptr);
  RunTo(1000);
  EXPECT_EQ(g->GetState(), GhostBuilding::kOrdered);
  UnitManager::DestroyUnit(worker);
  RunTo(1100);
  ASSERT_EQ(g->GetState(), GhostBuilding::kWaiting);
  EXPECT_EQ(g->GetWaitingSince(), 1100u);
  RunTo(11100);
  EXPECT_EQ(g->GetState(), GhostBuilding::kWaiting) << "10 s exactly is still waiting";
  RunTo(11200);
  ASSERT_EQ(g->GetState(), GhostBuilding::kFading);
  // The fade: 0.3 down to 0 over 2 s.
  struct Case {
    uint32_t t;
    float alpha;
  };
  // NormalAlpha takes the time as an argument, so later alphas can be read without ticking.
  // Halfway, at 12200, 0.3 has dropped to 0.15.
  for (const Case& c : {Case{11200, 0.3f}, Case{12200, 0.15f}, Case{13200, 0.0f}})
    EXPECT_NEAR(g->NormalAlpha(c.t), c.alpha, 1e-6f) << c.t;
  RunTo(13100);
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 1u);
  RunTo(13200);
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 0u) << "finished and removed";
  EXPECT_TRUE(object_handle::IsInactive(g->GetHandle()));
  // A single entry shows that one decal was created during the ghost's whole life, and -2 that it
  // was released.
  EXPECT_EQ(decals, std::vector<int32_t>{-2}) << "its decal went with it";
}

TEST_F(Ghosts, ASecondOrderForTheSpotBringsAWaitingGhostBack) {
  Unit* first = Create(kBuilder, 0);
  Unit* second = Create(kBuilder, 0);
  OrderConstruction(first, kBarracks, 50.0f, 60.0f);
  GhostBuilding* g = Ghost(kBarracks, 50.0f, 60.0f);
  UnitManager::DestroyUnit(first);
  RunTo(5000);
  ASSERT_EQ(g->GetState(), GhostBuilding::kWaiting);
  // Another spot, another type or another player's order keep it waiting.
  OrderConstruction(second, kBarracks, 50.5f, 60.0f);
  OrderConstruction(second, kGateway, 50.0f, 60.0f);
  Unit* theirs = Create(kBuilder, 1);
  // Type and place are right here, and only the owner differs.
  OrderConstruction(theirs, kBarracks, 50.0f, 60.0f);
  RunTo(6000);
  EXPECT_EQ(g->GetState(), GhostBuilding::kWaiting);
  OrderConstruction(second, kBarracks, 50.0f, 60.0f);
  RunTo(6100);
  EXPECT_EQ(g->GetState(), GhostBuilding::kOrdered);
  EXPECT_EQ(g->GetWaitingSince(), 0u);
  // Far beyond the 10 s wait and 2 s fade, so an old waiting time that was still running would
  // have removed the ghost by now.
  RunTo(30000);
  EXPECT_EQ(g->GetState(), GhostBuilding::kOrdered);
}

TEST_F(Ghosts, AWarpostOrderKeepsTheWarpostGhostOnly) {
  Unit* builder = Create(kWarpostBuilder, 0);
  UnitOrderPool::IssuePlaceWarpost(builder, At(40.0f, 40.0f), 0, 0, 1, 0);
  GhostBuilding* warpost = Ghost(kWarpost, 40.0f, 40.0f);
  // Same spot and same owner as the war-post ghost, so the type alone decides which of the two the
  // order keeps.
  GhostBuilding* other = Ghost(kGateway, 40.0f, 40.0f);
  RunTo(200);
  EXPECT_EQ(warpost->GetState(), GhostBuilding::kOrdered);
  EXPECT_EQ(other->GetState(), GhostBuilding::kWaiting);
}

TEST_F(Ghosts, ConstructionStartFadesTheGhostAtOnceWhileTheOrderStillStands) {
  Unit* worker = Create(kBuilder, 0);
  OrderConstruction(worker, kBarracks, 50.0f, 60.0f);
  GhostBuilding* g = Ghost(kBarracks, 50.0f, 60.0f);
  GhostBuilding* theirs = GhostBuildingManager::CreateGhost(kBarracks, 1, Z_Vector{50, 60, 0, 1}, Z_Quaternion(), false);
  // Floats near 60 are about 0.000004 apart, so this y really is a different value. It checks that
  // the fade wants the exact place and not a close one.
  GhostBuilding* near = Ghost(kBarracks, 50.0f, 60.00001f);
  RunTo(500);
  // The site carries the ground height, as the ghost does.
  GhostBuildingManager::FadeGhostsAt(Z_Vector{50.0f, 60.0f, 3.0f, 1.0f}, kBarracks, 0);
  EXPECT_EQ(g->GetState(), GhostBuilding::kFading);
  EXPECT_EQ(g->GetFadeStart(), 500u);
  // Player 1 has given no order, so this ghost is not expected to be ordered either. What matters
  // is that player 0's construction leaves it alone.
  EXPECT_NE(theirs->GetState(), GhostBuilding::kFading);
  EXPECT_NE(near->GetState(), GhostBuilding::kFading);
  // A second call does not restart the fade.
  RunTo(1000);
  GhostBuildingManager::FadeGhostsAt(Z_Vector{50.0f, 60.0f, 3.0f, 1.0f}, kBarracks, 0);
  EXPECT_EQ(g->GetFadeStart(), 500u);
  // The fade that began at 500 ends at 2500. Restarted at 1000, it would have lasted until 3000
  // and the ghost would still be active.
  RunTo(2500);
  EXPECT_TRUE(object_handle::IsInactive(g->GetHandle()));
}

TEST_F(Ghosts, FlashesRunTheirCountAndAFlashingGhostIgnoresANewOne) {
  GhostBuilding* g = Ghost(kGateway, 10.0f, 10.0f);
  g->StartFlash(Z_Color(0xFF0000FFu), 1, 1000, 0.3f, 0);
  // The strength is one minus the lowest alpha passed in: 1 − 0.3 = 0.7.
  EXPECT_NEAR(g->GetFlashStrength(), 0.7f, 1e-6f);
  struct Case {
    uint32_t t;
    float intensity;
    int32_t count;
  };
  // Intensity climbs to 1 at half the period and falls back to 0 at its end. The period's last
  // millisecond, 1000, still belongs to the flash. At 1001 the count drops to 0 and the intensity
  // stays at 1.
  for (const Case& c : {Case{0, 0.0f, 1}, Case{250, 0.5f, 1}, Case{500, 1.0f, 1}, Case{750, 0.5f, 1},
                        Case{1000, 0.0f, 1}, Case{1001, 1.0f, 0}}) {
    g->StepFlash(c.t);
    EXPECT_NEAR(g->GetFlashIntensity(), c.intensity, 1e-6f) << c.t;
    EXPECT_EQ(g->GetFlashCount(), c.count) << c.t;
  }
  // The finished flash rests at 0.3, the alpha that NormalAlpha gives a ghost which is not fading.
  EXPECT_FLOAT_EQ(g->FlashAlpha(), 0.3f);
  // Without end, and a new flash changes nothing while it runs.
  g->StartFlash(Z_Color(0xFF0000FFu), -1, 1000, 0.3f, 2000);
  g->StartFlash(Z_Color(0xFFFF0000u), 1, 10, 0.9f, 2100);
  // Had the second call been taken, its 0.9 would have made the strength 0.1.
  EXPECT_NEAR(g->GetFlashStrength(), 0.7f, 1e-6f);
  for (uint32_t t = 2000; t < 60000; t += 700) g->StepFlash(t);
  EXPECT_TRUE(g->IsFlashing());
  // The count goes on falling from -1 with each period, so it moves away from 0 and the flash
  // doesn't end.
  EXPECT_LT(g->GetFlashCount(), -1);
  EXPECT_FLOAT_EQ(g->NormalAlpha(60000), 0.3f);
  // A period of 0 ends the flash at once at full.
  GhostBuilding* h = Ghost(kGateway, 20.0f, 10.0f);
  h->StartFlash(Z_Color(0xFF0000FFu), 3, 0, 0.3f, 0);
  // One step is enough although three flashes were asked for: with no period to run through, the
  // remaining count is dropped.
  h->StepFlash(0);
  EXPECT_FALSE(h->IsFlashing());
  EXPECT_FLOAT_EQ(h->GetFlashIntensity(), 1.0f);
  EXPECT_FLOAT_EQ(h->FlashAlpha(), 0.3f);
}

TEST_F(Ghosts, AGhostOffTheMapIsClampedToItsEdgeOnTheGround) {
  struct Case {
    float x, y, ex, ey;
  };
  for (const Case& c : {Case{-5, 50, 0, 50}, Case{250, 150, 200, 100}, Case{50, -1, 50, 0}}) {
    GhostBuilding* g = Ghost(kGateway, c.x, c.y);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->position.x, c.ex);
    EXPECT_FLOAT_EQ(g->position.y, c.ey);
    // The ghost was created at height 0, so the 3 comes from the terrain service.
    EXPECT_FLOAT_EQ(g->position.z, 3.0f);
  }
}

TEST_F(Ghosts, SiteGhostsAreFoundAndRemovedByTheSitesPlace) {
  GhostBuilding* a = Ghost(kGateway, 30.0f, 30.0f, true);
  GhostBuilding* b = Ghost(kGateway, 80.0f, 30.0f, true);
  GhostBuilding* construction = Ghost(kGateway, 30.0f, 30.0f);
  EXPECT_EQ(a->GetSiteFlag(), 1);
  EXPECT_EQ(construction->GetSiteFlag(), 0);
  // The lookup takes a scene object but needs its position alone here, so the required overrides
  // are left empty.
  struct Site : SceneObject {
    void SetScale(const Z_Vector&) override {}
    void SetScaleModifier(const Z_Vector&) override {}
    void UpdateCullerCell() override {}
    void UpdateSpatialIndex() override {}
    void RemoveFromCuller() override {}
    void RemoveFromSpatialIndex() override {}
  } site;
  // The height of 7 differs from the ghost's 3, so a match shows that only x and y are compared.
  site.position = Z_Vector{30.0f, 30.0f, 7.0f, 1.0f};
  EXPECT_EQ(GhostBuildingManager::FindSiteGhostAt(site), a);
  site.position.x = 30.00001f;
  EXPECT_EQ(GhostBuildingManager::FindSiteGhostAt(site), nullptr) << "within 1e-8 only";
  site.position.x = 30.0f;
  // The construction ghost has the same type and place as the first site ghost, so the site flag
  // is what spares it.
  GhostBuildingManager::RemoveSiteGhostsAt(site);
  EXPECT_TRUE(object_handle::IsInactive(a->GetHandle()));
  EXPECT_FALSE(object_handle::IsInactive(b->GetHandle()));
  EXPECT_FALSE(object_handle::IsInactive(construction->GetHandle())) << "a construction ghost stays";
  // Site ghosts keep their state whatever the orders; the unordered
  // construction ghost waits, fades and goes.
  RunTo(30000);
  // No order was ever given for this one. A construction ghost in its place would have waited 10
  // s, faded for 2 s and been gone long before 30 s.
  EXPECT_EQ(b->GetState(), GhostBuilding::kOrdered);
  EXPECT_TRUE(object_handle::IsInactive(construction->GetHandle()));
  GhostBuildingManager::RemoveSiteGhosts();
  EXPECT_TRUE(object_handle::IsInactive(b->GetHandle()));
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 0u);
}

TEST_F(Ghosts, ThePoolRefusesTheFiveHundredAndFirstAndTypesWithoutARecord) {
  // The remainder keeps x on the 200-wide map, so from the 201st ghost on places repeat. Sharing a
  // spot is allowed, and only the full pool refuses a ghost.
  for (uint32_t i = 0; i < GhostBuildingManager::kPoolSize; ++i)
    ASSERT_NE(Ghost(kGateway, float(i % 200), 5.0f), nullptr) << i;
  EXPECT_EQ(Ghost(kGateway, 1.0f, 1.0f), nullptr);
  GhostBuildingManager::LevelReset();
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 0u);
  // Records exist for types 0 to 2, so -1 and 3 lie just outside on either side.
  for (int32_t type : {-1, 3, 40, 41}) EXPECT_EQ(Ghost(type, 1.0f, 1.0f), nullptr) << type;
  EXPECT_EQ(GhostBuildingManager::ActiveCount(), 0u);
  // After the reset this ghost takes slot 0, which is why taking slot 0 by index is refused next.
  EXPECT_NE(Ghost(kGateway, 1.0f, 1.0f), nullptr) << "a refused type leaves the slot free";
  // Saved games take slots by index: outside the pool or in use is refused.
  EXPECT_EQ(GhostBuildingManager::TakeGhost(0), nullptr);
  EXPECT_EQ(GhostBuildingManager::TakeGhost(500), nullptr);
  // The last slot of the pool. Taking it marks it as used, so the same index is refused the second
  // time.
  EXPECT_NE(GhostBuildingManager::TakeGhost(499), nullptr);
  EXPECT_EQ(GhostBuildingManager::TakeGhost(499), nullptr);
}

TEST_F(Ghosts, DrawListsAreNearestFirstAndSkipGhostsRemovedAfterwards) {
  // With the eye above the origin and all ghosts at y 0, distance grows with x and the expected
  // order can be read from the coordinates.
  BuildingViewServices::Installed().cameraEye = [](Z_Vector& out) { out = Z_Vector{0.0f, 0.0f, 40.0f, 1.0f}; };
  GhostBuilding* far = Ghost(kGateway, 90.0f, 0.0f);
  GhostBuilding* near = Ghost(kGateway, 10.0f, 0.0f);
  GhostBuilding* flashing = Ghost(kGateway, 50.0f, 0.0f);
  GhostBuilding* unseen = Ghost(kGateway, 20.0f, 0.0f);
  flashing->StartFlash(Z_Color(0xFF0000FFu), -1, 1000, 0.3f, 0);
  // Marked out of distance order, so the list has to be sorted. The ghost at x 20 stays unmarked
  // and would otherwise come second.
  for (GhostBuilding* g : {far, near, flashing}) GhostBuildingManager::MarkVisible(*g);
  GhostBuildingManager::BuildDrawLists();
  ASSERT_EQ(GhostBuildingManager::NormalCount(), 3u);
  EXPECT_EQ(GhostBuildingManager::NormalAt(0), near);
  EXPECT_EQ(GhostBuildingManager::NormalAt(1), flashing);
  EXPECT_EQ(GhostBuildingManager::NormalAt(2), far);
  // A flashing ghost is in both lists, as the flash is drawn in a pass of its own on top of the
  // normal one.
  EXPECT_EQ(GhostBuildingManager::FlashCount(), 1u);
  // Both lists were built while this ghost was alive and still hold its entry, so each pass must
  // check before drawing. The normal pass draws the near and far ghosts and the flash pass none,
  // which makes 2.
  GhostBuildingManager::RemoveGhost(flashing);
  GhostBuildingManager::DrawNormal(0);
  GhostBuildingManager::DrawFlash(0);
  EXPECT_EQ(GhostBuildingManager::DrawnCount(), 2u);
  // Marks last through drawing until they are cleared, so this has to happen before the next round
  // of marking.
  GhostBuildingManager::ClearVisibleMarks();
  EXPECT_FALSE(GhostBuildingManager::IsMarkedVisible(*near));
  (void)unseen;
}

}  // namespace
