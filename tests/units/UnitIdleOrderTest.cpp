// Units that keep busy by themselves: standing idle, guarding a unit, a
// building or a point, healing, and creatures roaming. The world is the
// test's: which spots are free, what the free-point searches find, the guard
// distance, the heal values and the creature's gear record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/CreatureAreaSet.h"
#include "units/UnitBase.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitTickServices.h"

namespace {

// Orders and suborders are numbered separately. 28 is the heal order here and the move-to-location
// suborder in the next list, so a check of an order's type must take its constant from this list
// and a check of a suborder's type from the other.
constexpr int32_t kIdleOrder = 0, kGuardObjectOrder = 2, kGuardLocationOrder = 3, kMoveOrder = 4,
                  kHealUnitOrder = 28, kRoamOrder = 30;
constexpr int32_t kStandIdle = 0, kStayNearObject = 2, kMoveToPosition = 4, kCastHeal = 21, kTendUnit = 22,
                  kMoveIntoHealRange = 23, kMoveToLocation = 28, kRoamToPosition = 31;
constexpr int32_t kAnimIdle = 35, kAnimHeal = 91, kAnimWalk = 96;

// The answers the service hooks give, plus a log of what was asked of them. SetUp assigns a fresh
// one for each test, so a value changed in one test doesn't reach the next.
struct BusyWorld {
  float guardDistance = 20.0f;
  UnitCombatServices::TypeValues type;
  // Matched by exact x and y, so a test has to push the very position the code will ask about.
  // HealTest pushes the healer's own position for that reason.
  std::vector<Z_Vector> taken;  // spots no placement test finds free
  bool circleFinds = true;
  Z_Vector circleSpot{0, 0, 0, 1};
  // Counts calls of findFreeInCircles only. The annulus and near searches leave no trace here.
  int circleSearches = 0;
  bool annulusFinds = true;
  Z_Vector annulusSpot{0, 0, 0, 1};
  bool nearFinds = true;
  Z_Vector nearSpot{0, 0, 0, 1};
  std::vector<int32_t> sounds, effects;
  bool buildingDestroyed = false;
};
// The hooks capture nothing and read this object when they are called. A test can therefore change
// a value between two ticks and the next call already sees it.
BusyWorld g_busy;

// One standing building the handle lookups resolve.
UnitBase g_building;

// Exact float comparison that ignores z and w. It suits positions that were set or copied, not
// ones that come out of a calculation.
bool Same(const Z_Vector& a, const Z_Vector& b) { return a.x == b.x && a.y == b.y; }

class BusyUnitTest : public UnitOrderTest {
 protected:
  // The base fixture is set up first and the world is replaced before any hook can read it. Each
  // service table set up here is reset before its hooks are installed, so nothing is carried over
  // from an earlier test.
  void SetUp() override {
    UnitOrderTest::SetUp();
    g_busy = BusyWorld{};
    // The heal tests do their sums with these three values: a reach of 5 units, 1.5 s or 1500 ms
    // between heals, and 30 hit points for each heal.
    g_busy.type.healRange = 5.0f;
    g_busy.type.healInterval = 1.5f;
    g_busy.type.healAmount = 30.0f;
    Unit::SetDamageEnabled(true);
    // Answers yes for each unit and animation id, so no expectation on currentAnimation depends on
    // model data.
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
    UnitTickServices::Reset();
    UnitTickServices::Get().guardRadius = [] { return g_busy.guardDistance; };
    UnitCombatServices::Reset();
    // Gives the same values to a unit of any type. Healer and patient can both be plain soldiers
    // because of this.
    UnitCombatServices::Get().typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
      v = g_busy.type;
      return true;
    };
    UnitDamageServices::Reset();
    UnitDamageServices& d = UnitDamageServices::Get();
    d.playSoundAtPosition = [](int32_t id, const Z_Vector&) { g_busy.sounds.push_back(id); };
    d.playEffectAttached = [](int32_t id, Unit&, int32_t) { g_busy.effects.push_back(id); };
    UnitOrderServices::Get().buildingDestroyed = [](uint32_t) { return g_busy.buildingDestroyed; };
    UnitMovementServices::Reset();
    UnitMovementServices& s = UnitMovementServices::Get();
    s.isPlacementFreeFor = [](const Z_Vector& p, float, int32_t, uint32_t, const Unit*, const SceneObject*) {
      for (const Z_Vector& t : g_busy.taken)
        if (Same(t, p)) return false;
      return true;
    };
    // The spot is written even when the search reports failure, so a test that sets circleFinds to
    // false also covers code that must go by the result and not by the output.
    s.findFreeInCircles = [](const Z_Vector&, float, float, float, int32_t, uint32_t, const Unit*, bool,
                             Z_Vector& out) {
      ++g_busy.circleSearches;
      out = g_busy.circleSpot;
      return g_busy.circleFinds;
    };
    s.findFreeInAnnulus = [](const Z_Vector&, float, float, float, int32_t, uint32_t, const Unit*, bool,
                             Z_Vector& out) {
      out = g_busy.annulusSpot;
      return g_busy.annulusFinds;
    };
    s.findFreeNearFor = [](const Z_Vector&, float, float, int32_t, uint32_t, const Unit*, Z_Vector& out) {
      out = g_busy.nearSpot;
      return g_busy.nearFinds;
    };
    // The kind sits in the high bits and the bits below it are zero, which goes with the
    // single-element array registered for buildings just below.
    g_building.handle = object_handle::kBuilding << object_handle::kKindShift;
    g_building.position = P(300, 300);
    ASSERT_TRUE(RegisterHandlePoolArray<UnitBase>(object_handle::kBuilding, &g_building, 1));
    CreatureAreaSet::Clear();
  }
  // Undoes SetUp, with the base fixture last. The building pool has to be unregistered because the
  // next SetUp registers the same kind again and asserts that this works.
  void TearDown() override {
    UnregisterHandlePool(object_handle::kBuilding);
    CreatureAreaSet::Clear();
    UnitMovementServices::Reset();
    UnitDamageServices::Reset();
    UnitCombatServices::Reset();
    UnitTickServices::Reset();
    Unit::SetModelAnimationTest(nullptr);
    UnitOrderTest::TearDown();
  }
  static Z_Vector P(float x, float y, float z = 0.0f) { return Z_Vector{x, y, z, 1.0f}; }
  // Creates the unit through the order fixture and gives it a fixed footprint radius of 0.5, so
  // distances in the tests don't vary with the unit type.
  static Unit* Placed(int32_t type, float x, float y, int32_t owner = 1) {
    Unit* u = Create(type, owner, x, y);
    u->footprintRadius = 0.5f;
    return u;
  }
  static UnitOrder* Front(const Unit* u) { return u->orderController.GetFrontOrder(); }
  // Null when no suborder is queued. The roaming test uses that to tell a pausing creature from a
  // walking one, while tests that dereference it at once rely on a suborder being there.
  static UnitSuborder* FrontSub(const Unit* u) { return u->orderController.GetFrontSuborder(); }
  // Ticks until the unit manager's 21-tick phase counter meets the unit's.
  static void TickToPhase(Unit* u) {
    // Takes no step at all when the phases already match, so a caller that wants the next match
    // must call Step in between. The limit of 21 is one full cycle and keeps the loop finite if
    // the phases never meet.
    for (int i = 0; i < 21 && u->phase[1] != UnitManager::PhaseCounter(1); ++i) Step();
  }
  // One simulation tick of every unit.
  static void Step() {
    // Advances the clock by 100 ms and goes through the unit manager, whose phase counter the
    // guard tests depend on.
    g_world.now += 100;
    UnitManager::UpdateUnits(g_world.now);
  }
};

// ---- idle ----

TEST_F(BusyUnitTest, StandIdleAsksForTheIdleOnlyWhenAnotherPlaysAndKeepsAScriptsIdle) {
  Unit* u = Placed(kSoldier, 100, 100);
  Tick(u);
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kStandIdle});
  EXPECT_EQ(u->currentAnimation, kAnimIdle);
  // A running idle animation is not restarted.
  u->animationChanged = 0;
  Tick(u, 3);
  EXPECT_EQ(u->animationChanged, 0);

  // Planting another animation makes the request visible: after one tick StandIdle has to have put
  // the idle animation back.
  u->currentAnimation = kAnimWalk;
  Tick(u);
  EXPECT_EQ(u->currentAnimation, kAnimIdle);
  u->scriptIdleAnimation = 40;
  Tick(u);
  EXPECT_EQ(u->currentAnimation, 40);
  u->scriptIdleAnimation = -1;  // a script move clears it
  Tick(u);
  EXPECT_EQ(u->currentAnimation, kAnimIdle);

  // Another order at the front: StandIdle takes itself off.
  UnitOrder* move = UnitOrderPool::Take();
  // The order is built by hand and pushed in front, which leaves the idle order and its StandIdle
  // suborder in place. Running that suborder directly, without a tick, keeps the move order from
  // being processed and queuing a suborder of its own, so an empty list shows that StandIdle
  // removed itself.
  move->type = kMoveOrder;
  move->Init(u, 0, 0, 0);
  move->SetDataX(100);
  move->SetDataY(100);
  ASSERT_TRUE(u->orderController.PushOrderFront(move));
  FrontSub(u)->Run();
  EXPECT_TRUE(SuborderTypes(u).empty());
}

// ---- guarding ----

TEST_F(BusyUnitTest, GuardingAUnitOrABuildingEndsWhenItIsGone) {
  // Both cases lose the guarded object but differ in what follows. With a building the whole order
  // goes and the idle animation starts; with a unit only the suborder goes and the animation is
  // left alone.
  struct Case {
    const char* name;
    bool building;
    int32_t wantAnimation;
  };
  for (const Case& c : {Case{"destroyed building pops with the idle", true, kAnimIdle},
                        Case{"dead unit ends the stay without the idle", false, kAnimWalk}}) {
    SCOPED_TRACE(c.name);
    g_busy.buildingDestroyed = false;
    Unit* guard = Placed(kSoldier, 300, 310);
    Unit* ward = Placed(kSoldier, 300, 305);
    const uint32_t object = c.building ? g_building.handle : static_cast<uint32_t>(ward->GetHandle());
    UnitOrderPool::IssueGuardObject(guard, c.building ? 1 : 0, object, 1, 0, 1, 0);
    Tick(guard);
    ASSERT_EQ(Front(guard)->type, kGuardObjectOrder);
    EXPECT_EQ(FrontSub(guard)->type, kStayNearObject);
    EXPECT_EQ(FrontSub(guard)->noAutoEngage, 1) << "the suborder keeps the flag as it was";
    EXPECT_EQ(Front(guard)->noAutoEngage, 0) << "the engagement acts for the guard";
    // A marker: if it is still there at the end, no idle animation was asked for.
    guard->currentAnimation = kAnimWalk;
    if (c.building) {
      g_busy.buildingDestroyed = true;
      Tick(guard);
      EXPECT_EQ(Front(guard)->type, kIdleOrder);
    } else {
      ward->SetDeadOrDying(true);
      // Only the suborder is run here. A full tick would also process the guard order, which could
      // queue something new and hide that the list became empty.
      FrontSub(guard)->Run();
      EXPECT_TRUE(SuborderTypes(guard).empty());
    }
    EXPECT_EQ(guard->currentAnimation, c.wantAnimation);
    UnitManager::DestroyUnit(guard);
    UnitManager::DestroyUnit(ward);
  }
}

TEST_F(BusyUnitTest, AGuardWithinTheGuardDistanceStaysAndOneBeyondWalksToASpotNearIt) {
  Unit* ward = Placed(kSoldier, 300, 300);
  for (float gap : {20.0f, 20.5f}) {
    SCOPED_TRACE(gap);
    Unit* guard = Placed(kSoldier, 300, 300 + gap);
    g_busy.nearSpot = P(300, 310);
    UnitOrderPool::IssueGuardObject(guard, 0, static_cast<uint32_t>(ward->GetHandle()), 0, 0, 1, 0);
    // Process queues StayNearObject and Run then makes it measure the distance. Calling the two by
    // hand leaves no room for the walk itself to begin.
    Front(guard)->Process();
    FrontSub(guard)->Run();
    if (gap == 20.0f) {
      EXPECT_EQ(SuborderTypes(guard), std::vector<int32_t>{kStayNearObject}) << "exactly at the distance";
    } else {
      EXPECT_EQ(SuborderTypes(guard), (std::vector<int32_t>{26, kStayNearObject})) << "MoveNearUnit in front";
    }
    UnitManager::DestroyUnit(guard);
  }
}

// A guard walks only if the free point found is clearly nearer to the guarded point than the guard
// is. From 2 units off to a spot 1 unit off gains 1 and isn't worth a walk; from 4 units off the
// gain is 3 and it goes. The margin is thus pinned only to somewhere between those two gains.
TEST_F(BusyUnitTest, AGuardedPointIsKeptWithTheMarginAndOnlyRootedUnitsTurn) {
  struct Case {
    const char* name;
    float distance;  // of the unit from the point, along y
    float spot;      // of the free point found from the point
    bool rooted;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"far unit walks to the free point", 100.0f, 1.0f, false, {kMoveToLocation}},
      {"2 units off does not move 1 unit nearer", 2.0f, 1.0f, false, {}},
      {"a clear margin does move", 4.0f, 1.0f, false, {kMoveToLocation}},
      {"rooted unit only turns", 100.0f, 1.0f, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* u = Placed(kSoldier, 200, 200 + c.distance);
    u->canMove = c.rooted ? 0 : 1;
    // The unit stands at y 202, 204 or 300 and the guarded point is at y 200, so looking towards y
    // 400 means looking directly away from it. Its forward y starts at about 1, and a value below
    // 0.99 proves a turn.
    u->FacePoint(200, 400, false);
    g_busy.circleSpot = P(200, 200 + c.spot);
    UnitOrderPool::IssueGuardLocation(u, P(200, 200), 1, 0, 1, 0);
    Front(u)->Process();
    EXPECT_EQ(Front(u)->type, kGuardLocationOrder);
    EXPECT_EQ(SuborderTypes(u), c.want);
    if (c.rooted) {
      Z_Vector f;
      u->GetForwardVector(f, false);
      EXPECT_LT(f.y, 0.99f) << "turned towards the point";
    }
    UnitManager::DestroyUnit(u);
  }
}

// Two things run at different rates: the engagement flag is right on each tick, while the search
// for a free point runs once in 21 ticks. The first part looks at a guard far outside the radius
// of 20, the second at one 5 units from its point.
TEST_F(BusyUnitTest, AGuardEngagesByItselfOnlyWithinTheRadiusAndSearchesOnceEvery21Ticks) {
  Unit* u = Placed(kSoldier, 200, 300);
  g_busy.circleSpot = P(200, 210);
  UnitOrderPool::IssueGuardLocation(u, P(200, 200), 1, 0, 1, 0);
  Front(u)->Process();
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToLocation});
  EXPECT_EQ(Front(u)->noAutoEngage, 1) << "100 units out the guard does not engage";
  EXPECT_EQ(g_busy.circleSearches, 1);

  // Arrived near the point: the walk is over.
  u->orderController.RemoveSuborder(nullptr);
  // The guard is put 5 units from the point and the spot offered is 4.5 units from it. A gain of
  // half a unit is too little for a walk, so the order stays free of suborders and goes on
  // searching.
  u->position = P(200, 205);
  g_busy.circleSpot = P(200, 204.5f);  // no nearer by the margin: it stays
  // Clears the search made by the first Process. The 42 steps that follow are two full cycles of
  // 21, which gives exactly two searches.
  g_busy.circleSearches = 0;
  for (int i = 0; i < 42; ++i) {
    Step();
    EXPECT_EQ(Front(u)->noAutoEngage, 0) << "within 20 the engagement acts";
  }
  EXPECT_EQ(g_busy.circleSearches, 2) << "the rest of the step runs in the unit's phase only";
}

// A failed search means different things at different times. On the order's first tick it replaces
// the guard with a move to the guarded point itself, hence y 200; once the guard is established it
// changes nothing.
TEST_F(BusyUnitTest, NoFreePointOnTheFirstTickTurnsTheGuardIntoAMove) {
  Unit* u = Placed(kSoldier, 200, 300);
  g_busy.circleFinds = false;
  UnitOrderPool::IssueGuardLocation(u, P(200, 200), 1, 0, 1, 0);
  Tick(u);
  ASSERT_EQ(Front(u)->type, kMoveOrder);
  EXPECT_EQ(Front(u)->GetDataY(), 200.0f);
  // Later ticks without a free point only wait.
  Unit* v = Placed(kSoldier, 250, 300);
  g_busy.circleFinds = true;
  // The unit already stands on the spot it is offered, 1 unit from its point, so the first tick
  // succeeds without starting a walk.
  g_busy.circleSpot = P(250, 300);
  UnitOrderPool::IssueGuardLocation(v, P(250, 299), 1, 0, 1, 0);
  Tick(v);
  g_busy.circleFinds = false;
  // The first call reaches the unit's phase, Step leaves it and the second call reaches it again.
  // A full cycle has then passed with the search failing.
  TickToPhase(v);
  Step();
  TickToPhase(v);
  EXPECT_EQ(Front(v)->type, kGuardLocationOrder);
}

// ---- healing ----

class HealTest : public BusyUnitTest {
 protected:
  // The patient stands 3 units from the healer, inside the reach of 5, and has half its health, so
  // a heal can be given without walking unless a test changes this.
  void SetUp() override {
    BusyUnitTest::SetUp();
    healer_ = Placed(kSoldier, 100, 100);
    // Lets an ordinary soldier heal, so the tests need no separate healer type.
    healer_->healerOverride = 1;
    patient_ = Placed(kSoldier, 103, 100);
    patient_->health = static_cast<float>(patient_->GetMaxHealth()) * 0.5f;
    // Long past any earlier heal.
    g_world.now = 100000;
  }
  uint32_t PatientHandle() const { return static_cast<uint32_t>(patient_->GetHandle()); }
  Unit* healer_ = nullptr;
  Unit* patient_ = nullptr;
};

// The fraction of a millisecond is cut off, not rounded: 2.9999 s is 2999.9 ms and becomes 2999.
// NaN and 1e12 s have no int32 value in milliseconds and are expected as INT32_MIN, a negative
// interval.
TEST_F(HealTest, TheIntervalIsTruncatedToWholeMillisecondsAndBadValuesNeverHoldAHealBack) {
  struct Case {
    float seconds;
    int32_t wantMs;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{1.5f, 1500}, Case{2.5f, 2500}, Case{2.9999f, 2999}, Case{nan, INT32_MIN},
                        Case{1e12f, INT32_MIN}}) {
    SCOPED_TRACE(c.seconds);
    g_busy.type.healInterval = c.seconds;
    EXPECT_EQ(UnitOrder::HealIntervalMs(*healer_), c.wantMs);
  }
  // 1.5 s: the next TendUnit comes 1500 ms after the last heal, not earlier.
  g_busy.type.healInterval = 1.5f;
  // The clock is moved by hand and only Process is called, so the limit is tested to the
  // millisecond: nothing is queued after 0 or 1499 ms, and TendUnit comes at 1500.
  healer_->orderController.lastHealTime = g_world.now;
  UnitOrderPool::IssueHealUnit(healer_, PatientHandle(), 0, 0, 1, 0);
  Front(healer_)->Process();
  EXPECT_TRUE(SuborderTypes(healer_).empty());
  g_world.now += 1499;
  Front(healer_)->Process();
  EXPECT_TRUE(SuborderTypes(healer_).empty());
  g_world.now += 1;
  Front(healer_)->Process();
  EXPECT_EQ(SuborderTypes(healer_), std::vector<int32_t>{kTendUnit});
}

// One tick goes the whole way: the order queues TendUnit, which puts CastHeal in front of itself,
// and the health rises as the animation starts. With 100 hit points the patient goes from 99 to
// 100 and not to 129.
TEST_F(HealTest, AHealInReachIsGivenWhenTheAnimationStartsAndClampedToTheMaximum) {
  patient_->health = static_cast<float>(patient_->GetMaxHealth()) * 0.99f;
  UnitOrderPool::IssueHealUnit(healer_, PatientHandle(), 0, 0, 1, 0);
  Tick(healer_);
  EXPECT_EQ(SuborderTypes(healer_), (std::vector<int32_t>{kCastHeal, kTendUnit}));
  EXPECT_EQ(healer_->currentAnimation, kAnimHeal);
  EXPECT_EQ(patient_->health, static_cast<float>(patient_->GetMaxHealth()));
  EXPECT_EQ(g_busy.sounds, std::vector<int32_t>{182});
  EXPECT_EQ(g_busy.effects, std::vector<int32_t>{155});
  EXPECT_EQ(healer_->orderController.lastHealTime, g_world.now);
  // Whole after the interval: the heal is cancelled and the order ends.
  Tick(healer_, 16);
  EXPECT_EQ(Front(healer_)->type, kIdleOrder);
  EXPECT_EQ(g_busy.sounds.size(), 1u);
}

// Facing is set to a known direction first and compared exactly afterwards, so even a slight turn
// would fail. Health goes from 50 to 80 of 100, below the maximum, so the full 30 points show.
TEST_F(HealTest, AHealerHealsItselfWithoutWalkingOrTurning) {
  healer_->health = static_cast<float>(healer_->GetMaxHealth()) * 0.5f;
  healer_->FacePoint(100, 200, false);
  Z_Vector before;
  healer_->GetForwardVector(before, false);
  UnitOrderPool::IssueHealUnit(healer_, static_cast<uint32_t>(healer_->GetHandle()), 0, 0, 1, 0);
  Tick(healer_);
  Z_Vector after;
  healer_->GetForwardVector(after, false);
  EXPECT_EQ(SuborderTypes(healer_), (std::vector<int32_t>{kCastHeal, kTendUnit}));
  EXPECT_EQ(healer_->health, static_cast<float>(healer_->GetMaxHealth()) * 0.5f + 30.0f);
  EXPECT_TRUE(Same(healer_->position, P(100, 100)));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

// Distance alone doesn't allow a heal: the patient is only 3 units away, but the healer's own spot
// counts as taken. The spot offered instead, (104, 103), lies about 3.2 units from the patient and
// so still within reach. TendUnit waits behind the walk.
TEST_F(HealTest, APatientInTheBandOnATakenSpotMakesTheHealerWalk) {
  g_busy.taken.push_back(healer_->position);
  g_busy.annulusSpot = P(104, 103);
  UnitOrderPool::IssueHealUnit(healer_, PatientHandle(), 0, 0, 1, 0);
  Front(healer_)->Process();
  FrontSub(healer_)->Run();
  EXPECT_EQ(SuborderTypes(healer_), (std::vector<int32_t>{kMoveIntoHealRange, kTendUnit}));
  EXPECT_EQ(patient_->health, static_cast<float>(patient_->GetMaxHealth()) * 0.5f) << "no heal yet";
  EXPECT_EQ(FrontSub(healer_)->GetDataMaxRadius(), 5.0f);
}

TEST_F(HealTest, AKnockedBackPatientStopsTheHeal) {
  UnitOrderPool::IssueHealUnit(healer_, PatientHandle(), 0, 0, 1, 0);
  Tick(healer_);
  ASSERT_EQ(FrontSub(healer_)->type, kCastHeal);
  // The state is set directly, without a real knock-back, because only the healer's reaction
  // matters. Moving the clock by the full interval makes the next heal due, so it is the patient's
  // state that prevents it.
  patient_->orderController.state = UnitOrderController::kThrown;
  g_world.now += 1500;
  // Runs the suborders but not the order, which could otherwise queue a new TendUnit and leave the
  // list filled.
  healer_->orderController.RunSuborders();
  EXPECT_TRUE(SuborderTypes(healer_).empty()) << "CastHeal, then TendUnit, take themselves off";
  EXPECT_EQ(healer_->currentAnimation, kAnimIdle);
  EXPECT_EQ(g_busy.sounds.size(), 1u);
}

// The patient starts with 10 of 100 hit points and goes to 40, 70 and 100, so three heals are due,
// each 1500 ms after the last. The limit of 200 ticks only stops the loop if the order never ends.
TEST_F(HealTest, AReplacedHealAnimationHealsAgainEachIntervalUntilThePatientIsWhole) {
  patient_->health = static_cast<float>(patient_->GetMaxHealth()) * 0.1f;
  UnitOrderPool::IssueHealUnit(healer_, PatientHandle(), 0, 0, 1, 0);
  std::vector<uint32_t> healTimes;
  for (int i = 0; i < 200 && Front(healer_)->type == kHealUnitOrder; ++i) {
    const float before = patient_->health;
    Tick(healer_);
    if (patient_->health > before) healTimes.push_back(g_world.now);
    // Something else always replaces the heal animation at once.
    if (healer_->currentAnimation == kAnimHeal) healer_->currentAnimation = kAnimIdle;
  }
  const float max = static_cast<float>(patient_->GetMaxHealth());
  EXPECT_EQ(patient_->health, max);
  ASSERT_EQ(healTimes.size(), 3u) << "10 % plus three heals of 30 fills 100 hit points";
  for (size_t i = 1; i < healTimes.size(); ++i) EXPECT_EQ(healTimes[i] - healTimes[i - 1], 1500u);
  EXPECT_EQ(Front(healer_)->type, kIdleOrder);
}

// The counterpart of the test above: here the heal animation is left to finish. After 14 ticks,
// 1400 ms, the order is still waiting; the 15th completes the 1500 ms and ends it, with the
// patient at 40 of 100.
TEST_F(HealTest, AHealAnimationThatEndsAfterTheIntervalEndsTheHealUnitOrder) {
  patient_->health = static_cast<float>(patient_->GetMaxHealth()) * 0.1f;
  UnitOrderPool::IssueHealUnit(healer_, PatientHandle(), 0, 0, 1, 0);
  Tick(healer_);
  ASSERT_EQ(healer_->currentAnimation, kAnimHeal);
  g_world.animationEnded = true;
  Tick(healer_, 14);
  EXPECT_EQ(Front(healer_)->type, kHealUnitOrder) << "the interval is not over";
  Tick(healer_);
  EXPECT_EQ(Front(healer_)->type, kIdleOrder);
  EXPECT_LT(patient_->GetHealthFraction(), 1.0f) << "one heal only";
}

// ---- roaming ----

class RoamTest : public BusyUnitTest {
 protected:
  // Reloads the creature's gear record (table 27, record 0).
  static void Gear(int32_t roams, int32_t withoutPause, int32_t base, int32_t spread, int32_t slowTurn = 0) {
    kit::KitDatabase gear;
    auto& r = gear.Add<27>();
    r.roams = roams;
    r.roamsWithoutPause = withoutPause;
    r.roamPauseBase = base;
    r.roamPauseSpread = spread;
    r.slowTurn = slowTurn;
    LoadTables(gear, {27});
  }
  // The creatures' area 0: one map entry of kind 0 (the gear record above).
  static void Area(const Z_Vector& centre, float radius) {
    const CreatureAreaSet::MapEntry entry{centre.x, centre.y, 1, radius, 0};
    CreatureAreaSet::LoadFromMap(&entry, 1);
    // A fatal assertion in a helper returns from the helper only. The test itself goes on, already
    // marked as failed.
    ASSERT_NE(CreatureAreaSet::FindByIndex(0), nullptr);
  }
  // The area index is set right after creation, before the first Process. SetUp clears the area
  // set, so index 0 has an area behind it only in tests that call Area.
  Unit* Creature(float x, float y) {
    Unit* u = Placed(kCreature, x, y, 9);
    u->creatureArea = 0;
    return u;
  }
};

// With a base of 5000 and a spread of 2000 the pauses lie between 3000 and 7000 ms. With no spread
// they are all the same, which lets the second case check the exact tick.
TEST_F(RoamTest, ACreaturePausesBaseGiveOrTakeSpreadCountedFromTheEndOfEachWalk) {
  struct Case {
    int32_t base, spread, lo, hi;
  };
  for (const Case& c : {Case{5000, 2000, 3000, 7000}, Case{5000, 0, 5000, 5000}}) {
    SCOPED_TRACE(c.spread);
    Gear(1, 0, c.base, c.spread);
    Area(P(200, 200), 30.0f);
    Unit* u = Creature(200, 200);
    ASSERT_EQ(Front(u)->type, kRoamOrder);
    std::vector<uint32_t> pauses;
    uint32_t walkEnd = 0;
    for (int i = 0; i < 2000 && pauses.size() < 6; ++i) {
      // Read before Process, so that a suborder present afterwards marks the very tick on which a
      // walk began.
      const bool walking = FrontSub(u) != nullptr;
      Front(u)->Process();
      if (!walking && FrontSub(u)) {
        EXPECT_EQ(FrontSub(u)->type, kMoveToPosition);
        // The first walk has no earlier one to count from, so it adds no pause. Zero stands for no
        // walk yet.
        if (walkEnd) pauses.push_back(g_world.now - walkEnd);
        // The walk lasts three ticks.
        for (int t = 0; t < 3; ++t) {
          g_world.now += 100;
          Front(u)->Process();
        }
        u->orderController.RemoveSuborder(nullptr);
        walkEnd = g_world.now;
      }
      g_world.now += 100;
    }
    ASSERT_EQ(pauses.size(), 6u);
    for (uint32_t p : pauses) {
      // The next walk starts on the first tick past the pause.
      EXPECT_GE(p, static_cast<uint32_t>(c.lo));
      EXPECT_LE(p, static_cast<uint32_t>(c.hi) + 100);
    }
    if (c.spread == 0) {
      // Ticks are 100 ms apart and the creature still waits at exactly 5000 ms, so the walk starts
      // at 5100.
      for (uint32_t p : pauses) EXPECT_EQ(p, 5100u);
    }
    UnitManager::DestroyUnit(u);
  }
}

// Either reason for staying is enough by itself. The roam order must remain as the only order and
// without suborders, not give way to an idle order.
TEST_F(RoamTest, ACreatureThatDoesNotRoamOrHasNoGearRecordKeepsItsRoamOrderAndStays) {
  for (bool noRecord : {false, true}) {
    SCOPED_TRACE(noRecord);
    Gear(0, 0, 0, 0);
    Area(P(200, 200), 30.0f);
    if (noRecord) {
      // The creature's type names a gear index past the table: the accessor
      // answers null.
      kit::KitDatabase kdb;
      // Only the creature type is changed. Gear index 7 lies past table 27, which holds one
      // record, and the types are reloaded before the creature is created.
      AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
        if (t == kCreature) r.innateGear = 7;
      });
      LoadTables(kdb, {24});
    }
    Unit* u = Creature(200, 200);
    for (int i = 0; i < 100; ++i) Tick(u);
    EXPECT_EQ(OrderTypes(u), std::vector<int32_t>{kRoamOrder});
    EXPECT_TRUE(SuborderTypes(u).empty());
    EXPECT_TRUE(Same(u->position, P(200, 200)));
    UnitManager::DestroyUnit(u);
  }
}

// Roaming is switched off in the gear record, so the way inwards comes from slowTurn alone. From x
// 10 the target must be at x 20 or more, while a creature in the middle of the map gets no
// suborder.
TEST_F(RoamTest, ASlowTurningCreatureNearTheMapEdgeIsSentInwards) {
  Gear(0, 0, 0, 0, 1);
  Unit* near = Creature(10, 500);
  Front(near)->Process();
  ASSERT_EQ(SuborderTypes(near), std::vector<int32_t>{kRoamToPosition});
  EXPECT_GE(FrontSub(near)->GetDataX(), 20.0f);
  Unit* inside = Creature(500, 500);
  Front(inside)->Process();
  EXPECT_TRUE(SuborderTypes(inside).empty());
}

}  // namespace
