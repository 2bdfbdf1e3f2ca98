// Units fighting on an open pathing map: the strikes with their attack
// sub-states, the supervisors that walk a unit into its weapon band or onto
// an attack spot, the attack orders and the automatic engagement. The
// animation events are stood in for by the fixture: a strike animation that
// plays out deals the weapon's damage once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "foundation/Z_OrientedBox.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/PlacementSearch.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/UnitCombatServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

const std::vector<std::string> kField(10, "..........");  // 160 x 160

// Weapons: a sword (close combat, reach 1.5, 20 damage, object reach 2.0),
// a bow (missile, 5 to 30), a spear measured in the ground plane (reach 2)
// and a number that names no record.
constexpr int32_t kSword = 0, kBow = 1, kSpear = 2, kNoRecord = 9;
// Orders and suborders are numbered separately: 9 is kAttackUnit as an order and kEngageBuilding
// as a suborder, so a value means something only together with the queue it was read from.
constexpr int32_t kIdleOrder = 0, kMoveOrder = 4, kAttackUnit = 9, kAttackPosition = 10;
constexpr int32_t kMoveToPosition = 4, kMoveIntoUnitRange = 5, kEngageUnit = 6, kMoveCloserToUnit = 7,
                  kEngageObject = 8, kEngageBuilding = 9, kStrikeBuilding = 10, kStrikeObject = 11, kStrikeUnit = 12,
                  kStrikeUnitInPlace = 13, kMoveToBuilding = 19, kSearchForUnit = 32;
// Generic animation numbers. A unit's model maps them to its own, so they are compared through
// Plays and not with currentAnimation directly.
constexpr int32_t kAnimIdle = 35, kAnimMelee = 2, kAnimMissile = 12;

// What the service callbacks below answer from. The callbacks capture nothing, so a test steers
// them by changing this global state, and SetUp starts each test with a fresh one.
struct FightWorld {
  // One flag for all units; a test that steps several units sets it anew before each step.
  bool animationEnded = false;
  bool seen = true;
  std::vector<int32_t> computerPlayers;
  uint32_t meleeLimit = 4;
  float guardRadius = 10.0f;
  // A site's place in this list is the slot in its handle, and SiteView depends on that.
  std::vector<CombatSiteView> sites;  // buildings and objects by slot
  std::vector<Z_OrientedBox> walls;
  std::vector<std::pair<uint32_t, bool>> buildingAttackers;
  std::vector<std::string> fatal;
};
FightWorld g_fight;

uint32_t SiteHandle(uint32_t kind, uint32_t slot) { return slot | (kind << object_handle::kKindShift); }

// Compares the whole handle and not just the slot, so an object's handle never finds a building in
// the same slot. A test makes a site vanish by overwriting its stored handle; out is left
// untouched then.
bool SiteView(uint32_t handle, CombatSiteView& out) {
  const uint32_t slot = object_handle::SlotOf(handle);
  if (slot >= g_fight.sites.size() || g_fight.sites[slot].handle != handle) return false;
  out = g_fight.sites[slot];
  return true;
}

class UnitFight : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    SetUpMap(kField);
    kit::KitDatabase kdb;
    // Records are numbered in the order they are added, so the three calls below must keep the
    // order of kSword, kBow and kSpear.
    auto weapon = [&](int32_t kind, float lo, float hi, float damage, float objectReach) {
      auto& w = kdb.Add<29>();
      w.weaponKind = kind;
      w.minRange = lo;
      w.maxRange = hi;
      w.damage = damage;
      w.areaRadius = objectReach;
    };
    weapon(2, 0.0f, 1.5f, 20.0f, 2.0f);
    weapon(3, 5.0f, 30.0f, 10.0f, 0.0f);
    weapon(1, 0.0f, 2.0f, 20.0f, 0.0f);
    LoadTables(kdb, {29});
    g_fight = FightWorld{};
    // Records the text and returns, so a test can go on after a fatal report and check what was
    // said.
    UnitOrder::SetFatalHandler([](const char* text, const char*, const char*, int) { g_fight.fatal.push_back(text); });
    UnitOrderServices& o = UnitOrderServices::Get();
    o.animationEnded = [](const Unit&) { return g_fight.animationEnded; };
    o.playerSeesUnit = [](int32_t, const Unit&) { return g_fight.seen; };
    o.playerSeesPoint = [](int32_t, float, float) { return g_fight.seen; };
    UnitCombatServices& c = UnitCombatServices::Get();
    // A unit counts as a melee type when it has no missile weapon, which is what sets Swordsman
    // apart from Archer here.
    c.typeValues = [](const Unit& u, UnitCombatServices::TypeValues& v) {
      v = UnitCombatServices::TypeValues{};
      v.meleeType = u.noMissileWeapon != 0;
      v.meleeAttackerLimit = g_fight.meleeLimit;
      return true;
    };
    c.searchValues = [](UnitCombatServices::SearchValues& v) {
      v = UnitCombatServices::SearchValues{};
      v.guardRadius = g_fight.guardRadius;
      return true;
    };
    c.isComputerPlayer = [](int32_t p) {
      for (int32_t q : g_fight.computerPlayers)
        if (p == q) return true;
      return false;
    };
    c.unitInSight = [](int32_t, const Unit&) { return true; };
    // One function serves both kinds, since the handle it compares already holds the kind.
    c.buildingView = SiteView;
    c.objectView = SiteView;
    c.joinBuildingAttackers = [](Unit&, uint32_t b, bool melee) { g_fight.buildingAttackers.push_back({b, melee}); };
    // Offers the walls one after another until the visitor returns false. The area asked for is
    // ignored, so a wall anywhere on the map is offered to each query.
    c.forEachCollisionBox = [](float, float, float, float, bool (*visit)(const Z_OrientedBox&, uint32_t, void*),
                               void* user) {
      for (const Z_OrientedBox& box : g_fight.walls)
        if (!visit(box, 0xFFFFFFF0u, user)) return;
    };
    // Finds a spot at once, 1 beyond the inner radius on the +x side, without looking at
    // obstacles: a centre at (80, 80) with an inner radius of 5 gives (86, 80).
    c.findInCircles = [](const Z_Vector& centre, float, float minR, float, bool, const Unit&, uint32_t, uint32_t, bool,
                         bool (*)(const Z_Vector&), const Z_Vector*, float, Z_Vector& out) {
      out = P(centre.x + minR + 1.0f, centre.y);
      return true;
    };
  }
  // The services and the fatal handler are global, so they are put back here before the base
  // fixture goes down.
  void TearDown() override {
    UnitOrder::SetFatalHandler(nullptr);
    UnitCombatServices::Reset();
    UnitOrderServices::Reset();
    UnitTickServices::Reset();
    MovementTest::TearDown();
  }

  // The radius of 0.5 enters most distances below: a sword reaches 1.5 + 0.5 + 0.5 = 2.5 from one
  // swordsman's point to another's.
  Unit* Swordsman(int32_t owner, float x, float y) {
    Unit* u = Walker(x, y);
    u->owner = owner;
    u->footprintRadius = 0.5f;
    u->meleeWeaponOverride = kSword;
    u->noMissileWeapon = 1;
    return u;
  }
  // Carries the sword as well as the bow, so the distance decides which is used unless missileHold
  // keeps the bow.
  Unit* Archer(int32_t owner, float x, float y) {
    Unit* u = Walker(x, y);
    u->owner = owner;
    u->footprintRadius = 0.5f;
    u->meleeWeaponOverride = kSword;
    u->missileWeaponOverride = kBow;
    return u;
  }
  // A site of the kind (building or object) at a point with one work slot.
  uint32_t AddSite(uint32_t kind, int32_t owner, float x, float y) {
    CombatSiteView v;
    // The slot is the list's size before the push, so it equals the index the site will get. A
    // building is also placed on the map in that same slot, and its real handle then replaces this
    // one.
    v.handle = SiteHandle(kind, static_cast<uint32_t>(g_fight.sites.size()));
    v.owner = owner;
    v.position = P(x, y);
    v.slotCount = 1;
    v.slots[0] = P(x - 2.0f, y);
    v.occupants[0] = CombatSiteView::kFreeSlot;
    if (kind == object_handle::kBuilding)
      v.handle = PlaceBuilding(uint32_t(g_fight.sites.size()), x, y, 1.0f, 1.0f).GetHandle();
    g_fight.sites.push_back(v);
    return v.handle;
  }
  static void Remove(Unit* u) {
    u->ResetMovementState();
    UnitManager::DestroyUnit(u);
  }
  // One tick for one unit: the clock moves on by 100, the orders run, and the unit is moved only
  // if they asked for it. Stepping two units in a loop therefore moves the clock by 200 a round.
  static void Step(Unit& u) {
    movement_test::g_now += 100;
    u.movedThisTick = 0;
    u.orderController.Update();
    if (u.movedThisTick) u.MoveBy(P(0, 0), u.steer.velocity);
  }
  static int32_t Front(const Unit& u) { return u.orderController.GetFrontSuborderType(); }
  static bool Plays(const Unit& u, int32_t generic) { return u.currentAnimation == u.MapAnimationId(generic); }
  // Lists the suborder types from the front, so the first entry is the one that runs and the later
  // ones wait beneath it.
  static std::vector<int32_t> Queue(const Unit& u) {
    std::vector<int32_t> out;
    for (auto* n = u.orderController.Suborders().Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
};

// ---- strikes ----

TEST_F(UnitFight, StrikeReachDependsOnTheTargetKindAndTheWeapon) {
  // The idle animation stands for a strike that ended. The spear reaches 2.0 + 1.0 = 3.0 in the
  // plane, so 2.9 strikes whatever the height, while the sword measures in space: 2 across and 10
  // up is about 10.2, far beyond 2.5.
  struct Case {
    const char* what;
    int32_t weapon;
    float dx, dz;
    int32_t animation;  // idle: the strike ended
  };
  // Sword 1.5 + both radii 1.0 on a unit; only close-combat weapons swing,
  // every other kind shoots.
  const Case cases[] = {
      {"unit just within both radii", kSword, 2.49f, 0.0f, kAnimMelee},
      {"unit just beyond", kSword, 2.51f, 0.0f, kAnimIdle},
      {"planar weapon, target high above", kSpear, 2.9f, 10.0f, kAnimMissile},
      {"3-D weapon, target high above", kSword, 2.0f, 10.0f, kAnimIdle},
      {"weapon without a record", kNoRecord, 1.0f, 0.0f, kAnimIdle},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Unit* a = Swordsman(1, 40.0f, 40.0f);
    a->meleeWeaponOverride = k.weapon;
    Unit* t = Swordsman(2, 40.0f + k.dx, 40.0f);
    t->position.z = k.dz;
    ASSERT_NE(UnitSuborderPool::PushStrikeUnit(a, t->handle, 0, 0, 1, 0, 0), nullptr);
    // Runs the suborders alone, without moving the clock or the unit, so the distance set up above
    // is the one judged.
    a->orderController.RunSuborders();
    const bool strikes = k.animation != kAnimIdle;
    EXPECT_EQ(Front(*a), strikes ? kStrikeUnit : -1);
    EXPECT_TRUE(Plays(*a, k.animation));
    EXPECT_EQ(t->meleeAttackers.Find(a->handle) != nullptr, strikes) << "the exit action withdraws it";
    // Both go before the next case, which puts its units on the same ground.
    Remove(a);
    Remove(t);
  }
}

TEST_F(UnitFight, BuildingReachAddsOnlyTheAttackersRadiusAndObjectReachIsTheWeapons) {
  const uint32_t b = AddSite(object_handle::kBuilding, 2, 60.0f, 60.0f);
  const uint32_t o = AddSite(object_handle::kMapObject, 2, 90.0f, 90.0f);
  // Sword 1.5 + own radius 0.5 = 2.0 from the aim point on a building;
  // object reach 2.0 + radius 0.5 = 2.5 on an object.
  const struct {
    uint32_t site;
    float dx;
    bool strikes;
  } cases[] = {{b, 1.99f, true}, {b, 2.01f, false}, {o, 2.49f, true}, {o, 2.51f, false}};
  for (const auto& k : cases) {
    const CombatSiteView& v = g_fight.sites[object_handle::SlotOf(k.site)];
    Unit* a = Swordsman(1, v.position.x + k.dx, v.position.y);
    a->ChooseWeaponByDistance(0.0f);  // as the supervisor's spot search leaves it
    // Joining the attacker list does not wait for the reach check: the case at 2.01 is listed too,
    // which is why the list ends with two entries. Strikes on the object add none.
    if (k.site == b) UnitSuborderPool::PushStrikeBuilding(a, b, v.position, 0, 0, 1, 0, 0);
    else UnitSuborderPool::PushStrikeObject(a, o, v.position, 0, 0, 1, 0, 0);
    a->orderController.RunSuborders();
    EXPECT_EQ(Front(*a), k.strikes ? (k.site == b ? kStrikeBuilding : kStrikeObject) : -1) << k.dx;
    // Swings at buildings and objects use animation 3 and not kAnimMelee, which belongs to strikes
    // on units.
    EXPECT_TRUE(Plays(*a, k.strikes ? 3 : kAnimIdle)) << k.dx;
    Remove(a);
  }
  // The melee attacker joined the building's melee list once.
  EXPECT_EQ(g_fight.buildingAttackers, (std::vector<std::pair<uint32_t, bool>>{{b, true}, {b, true}}));
}

TEST_F(UnitFight, AnObjectWithoutAnOwnerIsNeverStruck) {
  const uint32_t o = AddSite(object_handle::kMapObject, -1, 90.0f, 90.0f);
  // At distance 1 the object is well within the reach of 2.5, so only the missing owner can end
  // the strike.
  Unit* a = Swordsman(1, 91.0f, 90.0f);
  UnitSuborderPool::PushStrikeObject(a, o, P(90.0f, 90.0f), 0, 0, 1, 0, 0);
  a->orderController.RunSuborders();
  EXPECT_EQ(Front(*a), -1);
}

// A model that holds none of the attack animations maps them to -1, as it
// maps the animation of a unit that plays nothing. That is no attack still
// running: a strike on a unit out of reach ends, and a strike on a building
// in reach asks for its swing (and takes the animation lock).
TEST_F(UnitFight, AnAttackTheModelLacksIsNeverTheOneRunning) {
  // Puts the model test back in its destructor, so it does not stay installed for later tests even
  // when an assertion leaves this one early.
  struct IdleOnlyModel {
    IdleOnlyModel() { Unit::SetModelAnimationTest([](const Unit&, int32_t id) { return id == kAnimIdle; }); }
    ~IdleOnlyModel() { Unit::SetModelAnimationTest(nullptr); }
  } model;
  const uint32_t b = AddSite(object_handle::kBuilding, 2, 60.0f, 60.0f);
  for (const bool unitTarget : {true, false}) {
    SCOPED_TRACE(unitTarget ? "unit out of reach" : "building in reach");
    // The first attacker stands 3.0 from the unit, beyond 2.5. The second stands 1.5 from the
    // building's aim point, within 2.0.
    Unit* a = Swordsman(1, unitTarget ? 40.0f : 61.5f, unitTarget ? 40.0f : 60.0f);
    Unit* t = Swordsman(2, 43.0f, 40.0f);  // beyond 1.5 + both radii
    a->currentAnimation = -1;              // the model plays nothing
    if (unitTarget) {
      UnitSuborderPool::PushStrikeUnit(a, t->handle, 0, 0, 1, 0, 0);
    } else {
      a->ChooseWeaponByDistance(0.0f);
      UnitSuborderPool::PushStrikeBuilding(a, b, P(60.0f, 60.0f), 0, 0, 1, 0, 0);
    }
    a->orderController.RunSuborders();
    EXPECT_EQ(Front(*a), unitTarget ? -1 : kStrikeBuilding);
    if (!unitTarget) {
      // The model cannot show the swing, so the lock is the only sign that it was requested.
      EXPECT_EQ(a->orderController.animationLocked, 1) << "the swing was asked for";
    }
    Remove(a);
    Remove(t);
  }
}

TEST_F(UnitFight, AMissileStrikeEndsWhenTheLineOfFireIsBlockedAMeleeStrikeIgnoresIt) {
  // The archer's target is 20 away, inside the bow's band of 5 to 30; the swordsman's is 1.9 away,
  // inside 2.5. Range therefore ends neither strike, and only the walls make a difference.
  Unit* archer = Archer(1, 40.0f, 40.0f);
  Unit* swordsman = Swordsman(1, 80.0f, 40.0f);
  Unit* far = Swordsman(2, 60.0f, 40.0f);
  Unit* near = Swordsman(2, 81.9f, 40.0f);
  UnitSuborderPool::PushStrikeUnit(archer, far->handle, 0, 0, 1, 0, 0);
  UnitSuborderPool::PushStrikeUnit(swordsman, near->handle, 0, 0, 1, 0, 0);
  archer->orderController.RunSuborders();
  swordsman->orderController.RunSuborders();
  ASSERT_EQ(Front(*archer), kStrikeUnit);
  EXPECT_TRUE(Plays(*archer, kAnimMissile));
  EXPECT_EQ(archer->orderController.VolleyTargetCount(), 1u);
  // A wall goes up across both lines; the attacks play out.
  Z_OrientedBox wall;
  wall.SetCentreAndExtents(P(50.0f, 40.0f, 1.0f), Z_Vector{0.5f, 5.0f, 5.0f, 1.0f});
  g_fight.walls.push_back(wall);
  wall.SetCentreAndExtents(P(81.0f, 40.0f, 1.0f), Z_Vector{0.2f, 5.0f, 5.0f, 1.0f});
  g_fight.walls.push_back(wall);
  // With the animation over, the strikes judge their targets again, and the archer's then finds
  // the wall at x = 50 in its way.
  g_fight.animationEnded = true;
  archer->orderController.RunSuborders();
  swordsman->orderController.RunSuborders();
  EXPECT_EQ(Front(*archer), -1);
  EXPECT_EQ(Front(*swordsman), kStrikeUnit);
  EXPECT_TRUE(Plays(*swordsman, kAnimMelee));
}

TEST_F(UnitFight, AGuardBeyondItsLeashStopsStrikingAndStrikesInPlaceEndBeyondMaxRadius) {
  Unit* guard = Swordsman(1, 40.0f, 40.0f);
  // The target is 1.5 away, so reach is no obstacle and the guard point alone decides.
  Unit* t = Swordsman(2, 41.5f, 40.0f);
  // Guard distance 10 + 0.5 slack: the point 10.6 away is beyond it.
  UnitOrderPool::IssueGuardLocation(guard, P(29.4f, 40.0f), 0, 0, 1, 0);
  UnitSuborderPool::PushStrikeUnit(guard, t->handle, 0, 0, 1, 0, 0);
  guard->orderController.RunSuborders();
  EXPECT_EQ(Front(*guard), -1);
  // This point is 40 - 29.6 = 10.4 away, just inside the leash of 10.5, so the same strike now
  // goes on.
  UnitOrderPool::IssueGuardLocation(guard, P(29.6f, 40.0f), 0, 0, 1, 0);
  UnitSuborderPool::PushStrikeUnit(guard, t->handle, 0, 0, 1, 0, 0);
  guard->orderController.RunSuborders();
  EXPECT_EQ(Front(*guard), kStrikeUnit);

  // In place: the 3-D distance between the two station points, no radii.
  Unit* a = Swordsman(1, 100.0f, 100.0f);
  Unit* b = Swordsman(2, 101.9f, 100.0f);
  UnitSuborderPool::PushStrikeUnitInPlace(a, b->handle, 0.0f, 2.0f, 0, 0, 1, 0, 0);
  a->orderController.RunSuborders();
  EXPECT_EQ(Front(*a), kStrikeUnitInPlace);
  EXPECT_TRUE(Plays(*a, kAnimMelee));
  // Now 2.1 apart, beyond the given maximum of 2.0. An ordinary strike would still reach 2.5, so
  // this shows that the radii are not added here.
  b->position.x = 102.1f;
  g_fight.animationEnded = true;
  a->orderController.RunSuborders();
  EXPECT_EQ(Front(*a), -1);
}

TEST_F(UnitFight, AStrikePushedInFrontOfRestartsAtTheBeginWhereTheUnitThenStands) {
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  Unit* t = Swordsman(2, 41.5f, 40.0f);
  UnitSuborderPool::PushStrikeUnit(a, t->handle, 0, 0, 1, 0, 0);
  // The strike stays in the queue while the move lies on top of it, so this pointer can be used
  // through the whole test.
  UnitSuborder* strike = a->orderController.GetFrontSuborder();
  a->orderController.RunSuborders();
  EXPECT_EQ(strike->subState, 1u);
  // Pushing the move puts the strike beneath it back to sub-state 0; once the move is gone it has
  // to begin again and not carry on half way.
  UnitSuborderPool::PushMoveSuborderAt(a, P(60.0f, 60.0f), 0, 0, 2, 0, 0);
  EXPECT_EQ(strike->subState, 0u);
  a->orderController.RemoveSuborder(nullptr);
  // About 0.7 from the target and so still in reach: the strike begins again from this new place
  // and must not pull the unit back to (40, 40).
  a->position = P(41.0f, 40.5f);
  g_fight.animationEnded = true;
  a->orderController.RunSuborders();
  EXPECT_EQ(strike->subState, 1u);
  EXPECT_FLOAT_EQ(a->GetTargetPoint().y, 40.5f) << "the station is where it stood";
}

TEST_F(UnitFight, ASubStateOutsideTheTableIsFatal) {
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  Unit* t = Swordsman(2, 41.5f, 40.0f);
  UnitSuborderPool::PushStrikeUnitInPlace(a, t->handle, 0.0f, 2.0f, 0, 0, 1, 0, 0);
  // The strike in place has its own table, so both kinds are tried, with 2 and with 5. Each run
  // adds one message, and the two equal texts below are one from each kind.
  a->orderController.GetFrontSuborder()->subState = 2;
  a->orderController.RunSuborders();
  UnitSuborderPool::PushStrikeUnit(a, t->handle, 0, 0, 1, 0, 0);
  a->orderController.GetFrontSuborder()->subState = 5;
  a->orderController.RunSuborders();
  EXPECT_EQ(g_fight.fatal, (std::vector<std::string>{"INVALID ATTACK STATE!!!", "INVALID ATTACK STATE!!!"}));
}

// Two swordsmen fight to the end: each strike animation that plays out is
// one hit of 20 on a unit of 100 hit points.
TEST_F(UnitFight, TwoMeleeUnitsFightUntilOneDiesOneHitPerStrikeAnimation) {
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  Unit* b = Swordsman(2, 46.0f, 40.0f);
  UnitOrderPool::IssueAttackUnit(a, b->handle, 0, 0, 1, 0);
  UnitOrderPool::IssueAttackUnit(b, a->handle, 0, 0, 1, 0);
  int hits = 0;
  // The tick limit only keeps a fight that never ends from hanging the test; the assertion after
  // the loop then fails.
  for (int tick = 0; tick < 600 && a->GetHealth() > 0.0f && b->GetHealth() > 0.0f; ++tick) {
    for (Unit* u : {a, b}) {
      Unit* other = u == a ? b : a;
      // The strike animation deals its hit as it plays out, then ends.
      g_fight.animationEnded = false;
      // animationChanged marks a newly started strike animation and is cleared with the hit, so
      // one animation cannot deal damage twice. A unit killed earlier in the same round deals
      // none.
      if (u->GetHealth() > 0.0f && Plays(*u, kAnimMelee) && u->animationChanged) {
        other->TakeDamage(u, 20.0f, 1000, kSword, false, false, false);
        ++hits;
        u->animationChanged = 0;
        // Holds for this one step, in which the strike sees its animation as over and may begin
        // the next.
        g_fight.animationEnded = true;
      }
      Step(*u);
    }
  }
  // True when exactly one of the two is dead; a draw or a fight cut off by the tick limit fails.
  ASSERT_TRUE((a->GetHealth() <= 0.0f) != (b->GetHealth() <= 0.0f));
  const Unit* winner = a->GetHealth() > 0.0f ? a : b;
  // A winner left with 40 took (100 - 40) / 20 = 3 hits, so 5 + 3 = 8 were dealt in all.
  EXPECT_EQ(hits, 5 + int(100.0f - winner->GetHealth()) / 20) << "five kill; every other hit left its mark";
}

// Melee strikes hold their units' footprints: two swordsmen fighting stand
// in one obstacle group, which walkers then go round; it goes when the fight
// ends.
TEST_F(UnitFight, TwoSwordsmenInMeleeStandInOneObstacleGroupUntilTheFightEnds) {
  ASSERT_TRUE(DynamicObstacleManager::Init());
  DynamicObstacleManager::LevelReset();
  // Players 1 and 2 get their own numbers for this test and go back to -1 at its end, as the
  // player table outlives it.
  for (int32_t p = 1; p <= 2; ++p) PlayerManager::players[p].index = p;
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  // 6 apart, beyond the reach of 2.5, so the two have to walk together before a group can form.
  Unit* b = Swordsman(2, 46.0f, 40.0f);
  UnitOrderPool::IssueAttackUnit(a, b->handle, 0, 0, 1, 0);
  UnitOrderPool::IssueAttackUnit(b, a->handle, 0, 0, 1, 0);
  bool together = false;
  for (int tick = 0; tick < 200 && !together; ++tick) {
    for (Unit* u : {a, b}) Step(*u);
    const ObstacleGroup* group = DynamicObstacleManager::GroupOf(*a);
    // The null check matters: two units outside any group would both give null and compare equal.
    together = group && group == DynamicObstacleManager::GroupOf(*b) && Front(*a) == kStrikeUnit;
  }
  EXPECT_TRUE(together);
  EXPECT_EQ(DynamicObstacleManager::UsedGroupCount(), 1u);
  EXPECT_EQ(DynamicObstacleManager::UsedFootprintCount(), 2u);
  // The loser goes: nothing of the fight stands in the way any longer.
  Remove(b);
  // The strike notices its missing target only when it runs, so the survivor gets some ticks in
  // which to end it and give up its footprint.
  for (int tick = 0; tick < 20; ++tick) Step(*a);
  EXPECT_EQ(DynamicObstacleManager::GroupOf(*a), nullptr);
  EXPECT_EQ(DynamicObstacleManager::UsedFootprintCount(), 0u);
  DynamicObstacleManager::Shutdown();
  for (int32_t p = 1; p <= 2; ++p) PlayerManager::players[p].index = -1;
}

// ---- engaging units ----

TEST_F(UnitFight, TheBandsOuterEdgeStrikesForEngageUnitAndNotForMoveIntoUnitRange) {
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  Unit* t = Swordsman(2, 42.5f, 40.0f);  // exactly 1.5 + 0.5 + 0.5
  UnitSuborderPool::PushEngageUnit(a, t->handle, 0, 0, 1, 0, 0);
  a->orderController.RunSuborders();
  EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kStrikeUnit, kEngageUnit}));
  // The walk towards a reserved spot finishes only strictly inside the band.
  for (float x : {42.5f, 42.4f}) {
    SCOPED_TRACE(x);
    a->orderController.CancelAllSuborders();
    t->position.x = x;
    UnitSuborderPool::PushEngageUnit(a, t->handle, 0, 0, 1, 0, 0);
    a->ReserveAttackSpot(P(41.8f, 41.2f));
    UnitSuborderPool::PushMoveIntoUnitRange(a, t->handle, 0.0f, 1.5f, x, 40.0f, 0, 0, 2, 0, 0);
    // Called directly, so only the walk takes a step. When it finishes, the engage suborder
    // beneath comes to the front and has not yet pushed a strike.
    a->orderController.GetFrontSuborder()->RunMoveIntoUnitRange();
    EXPECT_EQ(Front(*a), x < 42.5f ? kEngageUnit : kMoveIntoUnitRange);
  }
}

TEST_F(UnitFight, AHumansUnitLosesATargetInTheFogUnlessScriptedAComputersKeepsChasing) {
  const struct {
    const char* what;
    bool computer, script, keeps;
  } cases[] = {{"human", false, false, false}, {"script", false, true, true}, {"computer", true, false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    g_fight.seen = true;
    g_fight.computerPlayers = k.computer ? std::vector<int32_t>{1} : std::vector<int32_t>{};
    Unit* a = Swordsman(1, 40.0f, 40.0f);
    Unit* t = Swordsman(2, 45.0f, 40.0f);
    // The last argument marks the order as scripted. The target is still in sight here, so its
    // position is known before the fog closes below.
    UnitSuborderPool::PushEngageUnit(a, t->handle, 0, 0, 1, 0, k.script ? 1 : 0);
    g_fight.seen = false;
    a->orderController.GetFrontSuborder()->RunEngageUnit();
    // Losing the target removes the engage suborder and leaves an empty queue.
    EXPECT_EQ(!Queue(*a).empty(), k.keeps);
    Remove(a);
    Remove(t);
  }
}

TEST_F(UnitFight, ATargetFarFromWhereItWasSeenAndUnseenIsSearchedFor) {
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  Unit* t = Swordsman(2, 45.0f, 40.0f);
  UnitSuborderPool::PushEngageUnit(a, t->handle, 0, 0, 1, 0, 0);
  // Moved after the push, which had noted the target at (45, 40). A human's unit 5 away gives up
  // in the fog, as the test above shows; at 15 it puts a search on top of the engagement.
  a->position = P(30.0f, 40.0f);  // 15 from the last known position
  g_fight.seen = false;
  a->orderController.GetFrontSuborder()->RunEngageUnit();
  EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kSearchForUnit, kEngageUnit}));
}

TEST_F(UnitFight, ARefusedMeleeAttackerWalksCloserOnlyWhenThatGainsMoreThanTwo) {
  // The first attacker takes the only place, so the second is refused and has to look for a spot
  // to wait at.
  g_fight.meleeLimit = 1;
  const auto installed = UnitMovementServices::Get().findFreeInCircles;
  // The gain is the difference of the squared distances and must exceed 4. From 60 it is 20 x 20 -
  // 5.5 x 5.5 = 369.75; from 45.8 it is 33.64 - 30.25 = 3.39, so the unit stays and plays idle.
  for (float x : {60.0f, 45.8f}) {
    SCOPED_TRACE(x);
    Unit* t = Swordsman(2, 40.0f, 40.0f);
    Unit* first = Swordsman(3, 41.0f, 41.0f);
    t->AddMeleeAttacker(first->handle);
    Unit* a = Swordsman(1, x, 40.0f);
    // The free spot the search gives lies 5.5 from the target's point.
    g_fight.animationEnded = false;
    UnitMovementServices::Get().findFreeInCircles = [](const Z_Vector& c, float, float, float, int32_t, uint32_t,
                                                       const Unit*, bool, Z_Vector& out) {
      out = P(c.x + 5.5f, c.y);
      return true;
    };
    UnitSuborderPool::PushEngageUnit(a, t->handle, 0, 0, 1, 0, 0);
    a->orderController.GetFrontSuborder()->RunEngageUnit();
    if (x > 50.0f) {
      EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kMoveCloserToUnit, kEngageUnit}));
    } else {
      EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kEngageUnit}));
      EXPECT_TRUE(Plays(*a, kAnimIdle));
    }
    // Puts the fixture's own search back before the next case replaces it again.
    UnitMovementServices::Get().findFreeInCircles = installed;
    Remove(a);
    Remove(first);
    Remove(t);
  }
}

// The walk closer takes the first free spot of the whole search out to 35
// around the target, and only when it gains more than 2: a search cut short
// where no spot could gain any more must give the same walk, or none. The
// target stands in a crowd (units a step apart, three deep, so the first
// free circles lie 4 to 5 out) and the refused attacker at distances either
// side of where a spot on them starts to gain enough.
TEST_F(UnitFight, ARefusedAttackerWalksToTheSpotTheWholeAsideSearchGives) {
  g_fight.meleeLimit = 1;
  std::vector<Unit*> crowd;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j)
      if (i != 0 || j != 0) crowd.push_back(Swordsman(4, 40.0f + float(i), 40.0f + float(j)));
  const auto search = UnitMovementServices::Get().findFreeInCircles;
  ASSERT_TRUE(search);
  int pushed = 0, kept = 0;
  // For a spot 4.5 out the limit lies near 4.92: from 4.925 the gain is 24.26 - 20.25 = 4.01, just
  // enough, while from 4.8 it is 2.79. The dense values in the middle test this edge.
  for (float d : {1.2f, 2.0f, 2.5f, 4.0f, 4.6f, 4.8f, 4.925f, 4.95f, 5.0f, 5.2f, 5.4f, 5.7f, 6.0f, 7.0f, 20.0f, 36.0f}) {
    for (float angle : {0.0f, 0.7f, 2.0f, 3.9f}) {
      SCOPED_TRACE(::testing::Message() << d << " at " << angle);
      Unit* t = Swordsman(2, 40.0f, 40.0f);
      Unit* first = crowd[0];
      t->AddMeleeAttacker(first->handle);
      Unit* a = Swordsman(1, 40.0f + d * std::cos(angle), 40.0f + d * std::sin(angle));
      // The plain rule: the whole search, then the gain.
      const Z_Vector p = t->GetTargetPoint();
      Z_Vector spot;
      // Searches the full 0 to 35 with the attacker's own radius and mask, as a yardstick for
      // whatever shortcut the engage suborder takes.
      const bool found = search(p, a->footprintRadius, 0.0f, 35.0f, a->pathRequest.movementMask, 0xFFFFFFFFu, a,
                                true, spot);
      const float dx = a->position.x - p.x, dy = a->position.y - p.y;
      const float sx = spot.x - p.x, sy = spot.y - p.y;
      const bool closer = found && (dx * dx + dy * dy) - (sx * sx + sy * sy) > 4.0f;
      UnitSuborderPool::PushEngageUnit(a, t->handle, 0, 0, 1, 0, 0);
      a->orderController.GetFrontSuborder()->RunEngageUnit();
      if (closer) {
        ++pushed;
        ASSERT_EQ(Queue(*a), (std::vector<int32_t>{kMoveCloserToUnit, kEngageUnit}));
        const UnitSuborder* walk = a->orderController.GetFrontSuborder();
        // Compared exactly, since the walk must go to the very spot of the full search and not to
        // one close by.
        EXPECT_EQ(walk->GetDataX(), spot.x);
        EXPECT_EQ(walk->GetDataY(), spot.y);
      } else {
        ++kept;
        EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kEngageUnit}));
      }
      Remove(a);
      Remove(t);
    }
  }
  for (Unit* u : crowd) Remove(u);
  // Both answers occur.
  EXPECT_GT(pushed, 0);
  EXPECT_GT(kept, 0);
}

TEST_F(UnitFight, ARangedUnitWithoutAnAttackSpotWalksToTheTargetInstead) {
  Unit* a = Archer(1, 40.0f, 40.0f);
  Unit* t = Swordsman(2, 42.0f, 40.0f);  // inside the bow's minimum range
  // With both spot searches taken away the archer cannot find a place to shoot from, and at
  // distance 2 it is too near for the bow, which starts at 5.
  UnitCombatServices::Get().findInCircles = nullptr;
  UnitMovementServices::Get().findFreeInAnnulus = nullptr;
  a->missileHold = 1;  // the bow is kept for the whole attack
  UnitOrderPool::IssueAttackUnit(a, t->handle, 0, 0, 1, 0);
  Step(*a);
  // The attack order itself is replaced by a move to where the target stands.
  EXPECT_EQ(a->orderController.GetFrontOrderType(), kMoveOrder);
  EXPECT_EQ(a->orderController.GetFrontOrder()->GetDataX(), t->position.x);
}

// ---- attack orders and the building and object supervisors ----

TEST_F(UnitFight, AttackBuildingEndsOnItsFirstStepAsTheTargetDemands) {
  enum Outcome { kMove, kIdleAnimation, kNothing };
  const struct {
    const char* what;
    int32_t owner;
    bool attackable, destroyed, handleGone, laterTick;
    Outcome outcome;
  } cases[] = {
      {"allied", 1, true, false, false, false, kMove},
      {"not attackable", 2, false, false, false, false, kIdleAnimation},
      {"dead on the first step", 2, true, true, false, false, kMove},
      {"dead on a later step", 2, true, true, false, true, kNothing},
      {"handle names no building", 2, true, false, true, false, kIdleAnimation},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Cleared so that the new building gets slot 0 again, which the lines below change directly.
    g_fight.sites.clear();
    const uint32_t b = AddSite(object_handle::kBuilding, k.owner, 80.0f, 80.0f);
    g_fight.sites[0].attackable = k.attackable;
    g_fight.sites[0].destroyed = k.destroyed;
    // SiteView then no longer matches the handle, so the order holds a handle that names nothing.
    if (k.handleGone) g_fight.sites[0].handle = 0;
    Unit* a = Swordsman(1, 40.0f, 40.0f);
    // An animation other than idle, so that idle can be seen below only if the order asked for it.
    a->currentAnimation = 96;
    UnitOrderPool::IssueAttackBuilding(a, b, 0, 0, 1, 0);
    // An order that has started is past its first step. A target found dead then ends the order
    // quietly, while on the first step the unit still walks to the place.
    if (k.laterTick) a->orderController.GetFrontOrder()->started = 1;
    a->orderController.GetFrontOrder()->Process();
    EXPECT_EQ(a->orderController.GetFrontOrderType(), k.outcome == kMove ? kMoveOrder : kIdleOrder);
    EXPECT_EQ(Plays(*a, kAnimIdle), k.outcome == kIdleAnimation);
    Remove(a);
  }
}

TEST_F(UnitFight, AnAlliedObjectIsRefusedAtOnceAnEnemyOneIsPursued) {
  const uint32_t o = AddSite(object_handle::kMapObject, 2, 80.0f, 80.0f);
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  // Makes players 1 and 2 allies (1 + 2 = 3), although the object's owner is not the attacker's
  // own player.
  UnitServices::Get().allied = [](int32_t p, int32_t q) { return p == q || p + q == 3; };
  UnitSuborderPool::PushEngageObject(a, o, 0, 0, 1, 0, 0);
  a->orderController.RunSuborders();
  EXPECT_EQ(Front(*a), -1) << "refused at once";
  EXPECT_TRUE(Plays(*a, kAnimIdle));
  // Without this answer the same two players count as enemies again, and the same push is now
  // kept.
  UnitServices::Get().allied = nullptr;
  UnitSuborderPool::PushEngageObject(a, o, 0, 0, 1, 0, 0);
  a->orderController.RunSuborders();
  EXPECT_EQ(Front(*a), kEngageObject);
}

TEST_F(UnitFight, AFailedBuildingSpotSearchLeavesOneMoveToPosition) {
  const uint32_t b = AddSite(object_handle::kBuilding, 2, 80.0f, 80.0f);
  // The count decides: without slots there is no place at the building, even though the first
  // entry still reads as free.
  g_fight.sites[0].slotCount = 0;
  g_fight.sites[0].occupants[0] = CombatSiteView::kFreeSlot;
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  UnitOrderPool::IssueAttackBuilding(a, b, 0, 0, 1, 0);
  // Gives a point 20 to the left of the centre, so the unit still has somewhere to walk after the
  // attack is given up.
  UnitMovementServices::Get().findFreeInCircles = [](const Z_Vector& c, float, float, float, int32_t, uint32_t,
                                                     const Unit*, bool, Z_Vector& out) {
    out = P(c.x - 20.0f, c.y);
    return true;
  };
  Step(*a);
  EXPECT_EQ(a->orderController.GetFrontOrderType(), kIdleOrder) << "the attack order was given up";
  EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kMoveToPosition}));
}

TEST_F(UnitFight, AMissileUnitWithoutALineOfFireWalksToASpotInsteadOfStriking) {
  const uint32_t b = AddSite(object_handle::kBuilding, 2, 80.0f, 80.0f);
  // The archer already stands on the work slot, 20 from the building and within the bow's range.
  // Only the wall at x = 70 keeps it from shooting.
  g_fight.sites[0].slots[0] = P(60.0f, 80.0f);
  Unit* a = Archer(1, 60.0f, 80.0f);
  a->missileHold = 1;
  Z_OrientedBox wall;
  wall.SetCentreAndExtents(P(70.0f, 80.0f, 1.0f), Z_Vector{0.5f, 5.0f, 5.0f, 1.0f});
  g_fight.walls.push_back(wall);
  UnitSuborderPool::PushEngageBuilding(a, b, 0, 0, 1, 0, 0);
  a->orderController.GetFrontSuborder()->RunEngageBuilding();
  // The engagement stays beneath the walk, so the attack is taken up again from the new spot.
  EXPECT_EQ(Queue(*a), (std::vector<int32_t>{kMoveToBuilding, kEngageBuilding}));
}

TEST_F(UnitFight, OrdersOnTargetsThatCannotBeAttackedBecomeMovesOrEnd) {
  // AttackObject on an object without a player: a Move on any tick.
  const uint32_t o = AddSite(object_handle::kMapObject, -1, 80.0f, 80.0f);
  Unit* a = Swordsman(1, 40.0f, 40.0f);
  // Filled in by hand from the pool, so that an object without an owner reaches the order's own
  // check.
  UnitOrder* attack = UnitOrderPool::Take();
  attack->type = 8;
  attack->SetDataObjectID(o);
  attack->Init(a, 0, 0, 0);
  ASSERT_TRUE(a->orderController.ReplaceOrders(attack));
  // Marked as started, so the change to a move is shown not to depend on the first step.
  a->orderController.GetFrontOrder()->started = 1;
  a->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(a->orderController.GetFrontOrderType(), kMoveOrder);
  // AttackPosition with only a melee weapon: a Move to the point.
  Unit* b = Swordsman(1, 40.0f, 60.0f);
  UnitOrderPool::IssueAttackPosition(b, P(70.0f, 60.0f), 0, 0, 1, 0);
  // The order is accepted at first; the missing missile weapon turns it into a move only when it
  // is processed.
  ASSERT_EQ(b->orderController.GetFrontOrderType(), kAttackPosition);
  b->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(b->orderController.GetFrontOrderType(), kMoveOrder);
  // AttackUnit on a target that turned allied: popped, nothing queued.
  Unit* c = Swordsman(1, 40.0f, 80.0f);
  Unit* t = Swordsman(2, 60.0f, 80.0f);
  UnitOrderPool::IssueAttackUnit(c, t->handle, 0, 0, 1, 0);
  Step(*c);
  ASSERT_EQ(c->orderController.GetFrontOrderType(), kAttackUnit);
  // Clears what the first step had queued, so the empty queue at the end is the order's own doing
  // after the target changed sides.
  c->orderController.CancelAllSuborders();
  t->owner = 1;
  c->orderController.GetFrontOrder()->Process();
  EXPECT_EQ(c->orderController.GetFrontOrderType(), kIdleOrder);
  EXPECT_EQ(Front(*c), -1);
}

// ---- the automatic engagement ----

TEST_F(UnitFight, AnIdleUnitEngagesThenWalksBackAGuardOnlyEngages) {
  // Names the first living unit of another player, whatever the distance, so range plays no part
  // in who engages.
  UnitTickServices::Get().findTarget = [](Unit& u, UnitTickServices::Search, const Z_Vector&, float,
                                          uint32_t& target, bool& building) {
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
      if (n->value->owner != u.owner) {
        target = n->value->handle;
        building = false;
        return true;
      }
    return false;
  };
  Unit* t = Swordsman(2, 60.0f, 40.0f);
  Unit* idle = Swordsman(1, 40.0f, 40.0f);
  Unit* guard = Swordsman(1, 40.0f, 60.0f);
  UnitOrderPool::IssueGuardLocation(guard, P(40.0f, 60.0f), 0, 0, 1, 0);
  guard->orderController.GetFrontOrder()->noAutoEngage = 0;  // a guard order's own step leaves it clear
  for (Unit* u : {idle, guard}) {
    // Makes the search due at once; the order's next step then looks for a target without waiting.
    u->searchNowFlag = 1;
    u->orderController.GetFrontOrder()->Process();
  }
  // The walk back waits beneath the engagement and runs once that is over. The guard gets none
  // from this step.
  EXPECT_EQ(Queue(*idle), (std::vector<int32_t>{kEngageUnit, kMoveToPosition}));
  EXPECT_FLOAT_EQ(idle->orderController.GetFrontSuborder()->GetDataX(), t->position.x);
  EXPECT_EQ(Queue(*guard), (std::vector<int32_t>{kEngageUnit}));
}

// A unit on its way (a MoveToPosition in front and a path) leaves the path
// for a target only when an attack spot is nearer along the ground than the
// rest of its path; a guard's spot must lie within its guard radius. The
// spots come from the placement search itself, the routes from the path
// finder.
TEST_F(UnitFight, AUnitOnItsWayEngagesOnlyForAnAttackSpotNearerThanTheRestOfItsPath) {
  // Static, because the callback below captures nothing; each case stores its own enemy here
  // before the order runs.
  static uint32_t target = object_handle::kNone;
  UnitTickServices::Get().findTarget = [](Unit&, UnitTickServices::Search, const Z_Vector&, float, uint32_t& out,
                                          bool& building) {
    out = target;
    building = false;
    return true;
  };
  UnitTickServices::Get().guardRadius = [] { return 10.0f; };
  // Passes the call on to the real placement search: with a near point to the variant that also
  // takes a distance limit, without one to the plain search.
  UnitCombatServices::Get().findInCircles = [](const Z_Vector& centre, float radius, float minR, float maxR,
                                               bool inward, const Unit& mover, uint32_t other, uint32_t flags,
                                               bool planar, bool (*accept)(const Z_Vector&), const Z_Vector* near,
                                               float maxDistance, Z_Vector& out) {
    const SceneObject* ignored = other == object_handle::kNone ? nullptr : FindObjectByHandle(other);
    const int32_t mask = mover.pathRequest.movementMask;
    return near ? PlacementSearch::FindFreePositionInCirclesNear(centre, radius, out, minR, maxR, inward, mask,
                                                                 &mover, ignored, flags, !planar, false, accept,
                                                                 false, *near, maxDistance)
                : PlacementSearch::FindFreePositionInCircles(centre, radius, out, minR, maxR, inward, mask, &mover,
                                                             ignored, flags, !planar, false, accept, false);
  };
  enum class Order { kMove, kGuard };
  // The long path leaves 120 to walk and the short one 40. The enemy at (60, 84) is about 40 away
  // and the one at (40, 140) about 63, so the second is worth leaving only the long path for. The
  // guard radius is 10: the enemy at (26, 84) is about 7 away and so within it.
  const struct {
    const char* name;
    Order order;
    float toX;     // the walk along y = 80 from x = 20
    bool path;     // the unit follows a path there
    float enemyX, enemyY;
    bool crowd;    // the enemy stands amid its own side, no spot free round it
    bool engages;
  } cases[] = {
      {"enemy beside a long path", Order::kMove, 140.0f, true, 60.0f, 84.0f, false, true},
      {"the same enemy off a short path's line", Order::kMove, 60.0f, true, 40.0f, 140.0f, false, false},
      {"that enemy beside a long path", Order::kMove, 140.0f, true, 40.0f, 140.0f, false, true},
      {"no spot round the enemy", Order::kMove, 140.0f, true, 60.0f, 84.0f, true, false},
      {"a guard: the spot beyond its guard radius", Order::kGuard, 140.0f, true, 60.0f, 84.0f, false, false},
      {"a guard: the spot within its guard radius", Order::kGuard, 140.0f, true, 26.0f, 84.0f, false, true},
      {"no path: engages as before", Order::kMove, 60.0f, false, 40.0f, 140.0f, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* u = Swordsman(1, 20.0f, 80.0f);
    Unit* t = Swordsman(2, c.enemyX, c.enemyY);
    ASSERT_TRUE(u && t);
    target = t->GetHandle();
    std::vector<Unit*> crowd;
    // Fills the ground up to 3 units round the enemy, more than the sword's reach of 2.5, so no
    // attack spot is left free.
    for (int32_t i = -3; c.crowd && i <= 3; ++i)
      for (int32_t j = -3; j <= 3; ++j)
        if (i || j) crowd.push_back(Swordsman(2, c.enemyX + float(i), c.enemyY + float(j)));
    const Z_Vector to = P(c.toX, 80.0f);
    if (c.order == Order::kGuard) {
      UnitOrderPool::IssueGuardLocation(u, P(20.0f, 80.0f), 0, 0, 1, 0);
      u->orderController.GetFrontOrder()->noAutoEngage = 0;
    } else {
      UnitOrderPool::IssueMove(u, to, 0, 0, 1, 0);
      u->orderController.GetFrontOrder()->started = 1;  // on its way: the order's step keeps the walk
    }
    // The walk is made by hand, since the order is marked as started and would not queue one
    // itself.
    UnitSuborder* walk = UnitSuborderPool::Take();
    ASSERT_TRUE(walk);
    walk->type = kMoveToPosition;
    // The order's pool index ties the walk to the order it belongs to.
    walk->Init(u, 0, 0, 0, u->orderController.GetFrontOrder()->poolIndex);
    walk->SetDataX(to.x);
    walk->SetDataY(to.y);
    u->orderController.QueueSuborder(walk);
    if (c.path) {
      // The walk suborder is queued in each case, so the path alone decides whether distances are
      // compared.
      ASSERT_TRUE(u->CreatePath(u->position, to));
    }
    u->searchNowFlag = 1;
    u->orderController.GetFrontOrder()->Process();
    EXPECT_EQ(Front(*u) == kEngageUnit, c.engages) << "front " << Front(*u);
    // The field is emptied after each case, so a leftover unit can neither block a spot nor be
    // taken for a target.
    for (Unit* v : crowd) Remove(v);
    Remove(t);
    Remove(u);
  }
}

}  // namespace
