// Orders that keep a unit at one task: standing its ground, facing a point,
// holding still for a script's animation, bombarding an area and using a
// world object. The world is the test's: which spots are free, what the
// free-point searches find, the map's size and the objects' work slots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Z_Random.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SynchronisedRandoms.h"
#include "scene/SpatialIndexes.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/ObjectUseServices.h"
#include "units/UnitBase.h"
#include "units/UnitMovementServices.h"

namespace special_order_test {

constexpr int32_t kStandGroundOrder = 1, kFaceOrder = 6, kBombardOrder = 17, kPlayAnimationOrder = 18,
                  kObjectTargetOrder = 31, kIdleOrder = 0;
constexpr int32_t kHoldGround = 1, kMoveToPosition = 4, kBombardPosition = 18, kMoveToObject = 24,
                  kUseObject = 29;
constexpr int32_t kAnimIdle = 35, kAnimBombard = 12;
constexpr int32_t kMissileWeapon = 0;
constexpr float kMapSize = 100.0f;

struct SpecialWorld {
  std::vector<Z_Vector> taken;  // spots no placement test finds free
  bool nearFinds = true;
  Z_Vector nearSpot{0, 0, 0, 1};
  bool allSlotsTaken = false;
  uint32_t firstSlotUnit = object_handle::kNone;
  int triggers = 0;
};
SpecialWorld g_special;

// One world object the handle lookups resolve.
UnitBase g_object;

bool SamePoint(const Z_Vector& a, const Z_Vector& b) { return a.x == b.x && a.y == b.y; }

class SpecialOrderTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    kit::KitDatabase kdb;
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      if (t == kSoldier) r.missileWeapon = kMissileWeapon;
    });
    auto& w = kdb.Add<29>();
    w.minRange = 0.0f;
    w.maxRange = 60.0f;
    LoadTables(kdb, {24, 27, 29});
    g_special = SpecialWorld{};
    ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
    UnitMovementServices::Reset();
    UnitMovementServices& s = UnitMovementServices::Get();
    s.isPlacementFreeFor = [](const Z_Vector& p, float, int32_t, uint32_t, const Unit*, const SceneObject*) {
      for (const Z_Vector& t : g_special.taken)
        if (SamePoint(t, p)) return false;
      return true;
    };
    s.findFreeNearFor = [](const Z_Vector&, float, float, int32_t, uint32_t, const Unit*, Z_Vector& out) {
      out = g_special.nearSpot;
      return g_special.nearFinds;
    };
    ObjectUseServices::Reset();
    ObjectUseServices& o = ObjectUseServices::Get();
    o.useDistance = [](uint32_t) { return 4.0f; };
    o.allWorkSlotsOccupied = [](uint32_t) { return g_special.allSlotsTaken; };
    o.workSlotUnit = [](uint32_t, uint32_t) { return g_special.firstSlotUnit; };
    o.trigger = [](uint32_t) { ++g_special.triggers; };
    g_object.handle = object_handle::kMapObject << object_handle::kKindShift;
    g_object.position = P(50, 50);
    ASSERT_TRUE(RegisterHandlePoolArray<UnitBase>(object_handle::kMapObject, &g_object, 1));
  }
  void TearDown() override {
    UnregisterHandlePool(object_handle::kMapObject);
    ObjectUseServices::Reset();
    SpatialIndexes::FreeAll();
    UnitMovementServices::Reset();
    Unit::SetModelAnimationTest(nullptr);
    UnitOrderTest::TearDown();
  }
  static Z_Vector P(float x, float y, float z = 0.0f) { return Z_Vector{x, y, z, 1.0f}; }
  static Unit* Placed(int32_t type, float x, float y, int32_t owner = 1) {
    Unit* u = Create(type, owner, x, y);
    u->footprintRadius = 0.5f;
    return u;
  }
  static UnitOrder* Front(const Unit* u) { return u->orderController.GetFrontOrder(); }
  static UnitSuborder* FrontSub(const Unit* u) { return u->orderController.GetFrontSuborder(); }
  static Z_Vector Forward(const Unit* u) {
    Z_Vector f;
    u->GetForwardVector(f, false);
    return f;
  }
};

// ---- stand ground ----

TEST_F(SpecialOrderTest, StandGroundQueuesOnceAndStepsOffAnOccupiedSpotBeforeHolding) {
  Unit* u = Placed(kSoldier, 30, 30);
  UnitOrderPool::IssueStandGround(u, 0, 0, 0, 0);
  UnitOrderPool::IssueStandGround(u, 0, 0, 0, 0);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kStandGroundOrder, kIdleOrder}));

  // On an occupied spot the unit first walks to the free one found near it.
  g_special.taken.push_back(u->position);
  g_special.nearSpot = P(33, 30);
  Front(u)->Process();
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToPosition});
  EXPECT_TRUE(SamePoint(P(FrontSub(u)->GetDataX(), FrontSub(u)->GetDataY()), g_special.nearSpot));
  // Arrived: it holds there, and keeps holding.
  u->orderController.RemoveSuborder(nullptr);
  Tick(u, 3);
  EXPECT_EQ(SuborderTypes(u), std::vector<int32_t>{kHoldGround});
  EXPECT_EQ(Front(u)->type, kStandGroundOrder);

  // Nowhere free to stand: the order is given up.
  Unit* v = Placed(kSoldier, 60, 60);
  g_special.taken.push_back(v->position);
  g_special.nearFinds = false;
  UnitOrderPool::IssueStandGround(v, 0, 0, 1, 0);
  Tick(v);
  EXPECT_NE(Front(v)->type, kStandGroundOrder);
}

// ---- face ----

TEST_F(SpecialOrderTest, FaceTurnsUntilTheForwardVectorMatchesAndTowardsItsOwnPositionKeepsItsFacing) {
  Unit* u = Placed(kSoldier, 30, 30);
  UnitOrderPool::IssueFace(u, 40, 30, 1, 0);
  int ticks = 0;
  while (Front(u)->type == kFaceOrder && ticks < 40) {
    Tick(u);
    ++ticks;
  }
  ASSERT_NE(Front(u)->type, kFaceOrder) << "a quarter turn at ten degrees a step ends";
  EXPECT_NEAR(Forward(u).x, 1.0f, 0.01f);
  EXPECT_NEAR(Forward(u).y, 0.0f, 0.01f);

  const Z_Quaternion before = u->orientation;
  UnitOrderPool::IssueFace(u, u->position.x, u->position.y, 1, 0);
  Tick(u, 20);
  EXPECT_EQ(Front(u)->type, kFaceOrder) << "runs until replaced";
  EXPECT_EQ(u->orientation.x, before.x);
  EXPECT_EQ(u->orientation.y, before.y);
  EXPECT_EQ(u->orientation.z, before.z);
  EXPECT_EQ(u->orientation.w, before.w);
}

// ---- scripted animation ----

TEST_F(SpecialOrderTest, PlayAnimationClearsEverySuborderEachTickAndNeverEnds) {
  Unit* u = Placed(kSoldier, 30, 30);
  UnitOrderPool::IssuePlayAnimation(u);
  EXPECT_EQ(Front(u)->scriptOrder, 1);
  for (int i = 0; i < 5; ++i) {
    UnitSuborderPool::PushHoldGround(u, 0, 0, 0, 0, 0);
    UnitSuborderPool::PushMoveSuborderAt(u, P(40, 40), 0, 0, 0, 0, 0);
    Tick(u);
    EXPECT_TRUE(SuborderTypes(u).empty());
    EXPECT_EQ(Front(u)->type, kPlayAnimationOrder);
  }
}

// ---- bombard ----

TEST_F(SpecialOrderTest, BombardScattersUniformlyInDistanceAndAngleAndStaysInsideTheMap) {
  struct Case {
    const char* name;
    float x, y, radius;
  };
  // The unit index keeps the map size it was set up with: only the clamp sees this one.
  UnitServices::Get().mapWidth = [] { return kMapSize; };
  UnitServices::Get().mapHeight = [] { return kMapSize; };
  for (const Case& c : {Case{"inside the map", 50, 50, 20}, Case{"over the far corner", 99, 99, 30},
                        Case{"over the near corner", 1, 1, 30}}) {
    SCOPED_TRACE(c.name);
    Unit* u = Placed(kSoldier, 50, 20);
    Z_Random draws = SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>();
    UnitOrderPool::IssueBombard(u, c.x, c.y, c.radius, 1, 0, 0, 1, 0);
    for (int shot = 0; shot < 12; ++shot) {
      g_world.animationEnded = true;  // the last shot's animation is over
      Tick(u);
      ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kBombardPosition});
      const UnitOrderController& ctl = u->orderController;
      ASSERT_TRUE(ctl.volleyAtPoint);
      EXPECT_EQ(u->currentAnimation, kAnimBombard);
      // Distance first, then angle, taken as they are: no square root evens
      // them out, so the shots gather towards the centre.
      const float s = draws.RangeFloat(0.0f, c.radius);
      const float a = draws.RangeFloat(0.0f, 6.2831855f);
      const float wantX = std::fmin(std::fmax(c.x - s * std::sin(a), 0.0f), kMapSize - 0.01f);
      const float wantY = std::fmin(std::fmax(c.y + s * std::cos(a), 0.0f), kMapSize - 0.01f);
      EXPECT_NEAR(ctl.volleyAimPoint.x, wantX, 0.001f) << shot;
      EXPECT_NEAR(ctl.volleyAimPoint.y, wantY, 0.001f) << shot;
      EXPECT_LE(ctl.volleyAimPoint.x, kMapSize - 0.01f);
      EXPECT_GE(ctl.volleyAimPoint.y, 0.0f);
    }
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(SpecialOrderTest, BombardAimsAtTheNearestEnemyItMaySeeAndClearsTheVolleyWhenItEnds) {
  Unit* u = Placed(kSoldier, 50, 20);
  Unit* hidden = Placed(kSoldier, 50, 50, 2);
  Unit* nearer = Placed(kSoldier, 53, 50, 2);
  Unit* farther = Placed(kSoldier, 50, 56, 2);
  Unit* friendOnCentre = Placed(kSoldier, 50, 51, 1);
  hidden->SetVisible(false);
  ASSERT_TRUE(hidden->IsHidden());
  UnitOrderPool::IssueBombard(u, 50, 50, 10, 1, 0, 0, 1, 0);
  Tick(u);
  const UnitOrderController& ctl = u->orderController;
  EXPECT_FALSE(ctl.volleyAtPoint);
  ASSERT_EQ(ctl.VolleyTargetCount(), 1u);
  EXPECT_EQ(ctl.VolleyTarget(0), nearer);

  // Revealed to the bombarding side, the hidden unit on the centre counts.
  hidden->RevealToPlayer(1);
  g_world.animationEnded = true;
  Tick(u);
  ASSERT_EQ(ctl.VolleyTargetCount(), 1u);
  EXPECT_EQ(ctl.VolleyTarget(0), hidden);
  (void)farther;
  (void)friendOnCentre;

  // The suborder's end leaves no volley and no held missile behind.
  u->missileHold = 1;
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kBombardPosition});
  u->orderController.RemoveSuborder(nullptr);
  EXPECT_EQ(ctl.VolleyTargetCount(), 0u);
  EXPECT_FALSE(ctl.volleyAtPoint);
  EXPECT_EQ(u->missileHold, 0);
}

// ---- object use ----

TEST_F(SpecialOrderTest, ObjectTargetFailsOnAFullObjectOnlyOnItsFirstTick) {
  Unit* u = Placed(kWorker, 30, 30);
  g_special.allSlotsTaken = true;
  UnitOrderPool::IssueObjectTarget(u, g_object.handle, 0, 0, 1, 0);
  ASSERT_EQ(Front(u)->type, kObjectTargetOrder);
  Tick(u);
  EXPECT_NE(Front(u)->type, kObjectTargetOrder);
  EXPECT_EQ(u->currentAnimation, kAnimIdle);

  // Started while a slot was free: the order goes on, the unit holding the
  // first slot keeps its use.
  g_special.allSlotsTaken = false;
  UnitOrderPool::IssueObjectTarget(u, g_object.handle, 0, 0, 1, 0);
  Tick(u);
  ASSERT_EQ(Front(u)->type, kObjectTargetOrder);
  u->orderController.RemoveSuborder(nullptr);
  g_special.allSlotsTaken = true;
  g_special.firstSlotUnit = u->handle;
  Tick(u);
  EXPECT_EQ(Front(u)->type, kObjectTargetOrder);
  EXPECT_FALSE(SuborderTypes(u).empty());
}

TEST_F(SpecialOrderTest, AUserOnTheSpotFacingAwayFirstFacesTheObjectThenTriggersItOnce) {
  // The object faces along +y: its spot lies 4.0 in front of it.
  const Z_Vector spot = P(50, 54);
  Unit* u = Placed(kWorker, spot.x, spot.y);  // facing +y, away from the object
  UnitOrderPool::IssueObjectTarget(u, g_object.handle, 0, 0, 1, 0);
  Tick(u);
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kUseObject});
  EXPECT_NEAR(FrontSub(u)->GetDataY(), 54.0f, 0.0001f);
  Tick(u);
  ASSERT_EQ(Front(u)->type, kFaceOrder);
  EXPECT_EQ(g_special.triggers, 0);
  for (int i = 0; i < 40 && g_special.triggers == 0; ++i) Tick(u);
  EXPECT_EQ(g_special.triggers, 1);
  EXPECT_NE(Front(u)->type, kObjectTargetOrder);
  EXPECT_NE(Front(u)->type, kFaceOrder);
  Tick(u, 3);
  EXPECT_EQ(g_special.triggers, 1);

  // Off the spot the user walks to a free point by it first.
  g_special.nearSpot = P(50.5f, 54);
  Unit* far = Placed(kWorker, 20, 20);
  UnitOrderPool::IssueObjectTarget(far, g_object.handle, 0, 0, 1, 0);
  Front(far)->Process();
  FrontSub(far)->Run();
  EXPECT_EQ(SuborderTypes(far), (std::vector<int32_t>{kMoveToObject, kUseObject}));
}

}  // namespace special_order_test
