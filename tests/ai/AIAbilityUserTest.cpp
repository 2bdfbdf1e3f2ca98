// A computer player's gear use: the frame every moment passes through, one
// case per rule that acts and one that refuses, the after-pass (garrison
// release, trigger objects) and the faults it must not repeat. The gear
// slots are the test's own: each carried gear answers from a small record
// (kind, toggle, state, a range within which targets are valid).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/analysis/AIAbilityRules.h"
#include "ai/analysis/AIAbilityUser.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborderPool.h"
#include "units/UnitTickServices.h"

namespace ability_test {

using namespace aifix;
using Moment = AIAbilityUser::Moment;

constexpr int32_t kMe = 2, kFoe = 3;
constexpr int32_t kRated = 9;  // type rating 5 (the soldier 3, the flagged type 7)
constexpr int32_t kReleased = 15, kTreant = 52;
constexpr ObjectHandle kNone = object_handle::kNone;
// Expected outcomes besides an order type.
constexpr int32_t kNothing = -1, kSwitchedOff = -2;
constexpr int32_t kActivate = 22, kOnUnit = 24, kOnBuilding = 25, kAtLocation = 27;

// The test's gear slots.
struct FakeGear {
  AIAbilityUser::GearState state;
  float range = 30.0f;  // targets within it are valid with the range test
  bool definition = true;
};
std::map<std::pair<ObjectHandle, int32_t>, FakeGear> g_gear;
std::vector<std::pair<ObjectHandle, int32_t>> g_switchedOff;
std::function<void(Unit&)> g_onSwitchOff;
std::vector<Unit*> g_affected;
int32_t g_nextInstance = 400;

float Distance2(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

const FakeGear* FindGear(const Unit& u, int32_t gear) {
  auto it = g_gear.find({u.handle, gear});
  return it == g_gear.end() ? nullptr : &it->second;
}

bool Within(const Unit& u, int32_t gear, const Z_Vector& p, bool withRange) {
  const FakeGear* g = FindGear(u, gear);
  return g && (!withRange || Distance2(u.position, p) <= g->range * g->range);
}

AIAbilityUser::GearAccess FakeAccess() {
  AIAbilityUser::GearAccess a;
  a.state = [](const Unit& u, int32_t gear, AIAbilityUser::GearState& out) {
    const FakeGear* g = FindGear(u, gear);
    if (!g || !g->definition) return false;
    out = g->state;
    return true;
  };
  a.unitTarget = [](const Unit& u, int32_t gear, const Unit& t, bool r) { return Within(u, gear, t.position, r); };
  a.buildingTarget = [](const Unit& u, int32_t gear, const Building& b, bool r) {
    return Within(u, gear, b.position, r);
  };
  a.locationTarget = [](const Unit& u, int32_t gear, const Z_Vector& p, bool r) { return Within(u, gear, p, r); };
  a.switchOff = [](Unit& u, int32_t gear) {
    g_switchedOff.push_back({u.handle, gear});
    if (g_onSwitchOff) g_onSwitchOff(u);
    return true;
  };
  return a;
}

Unit* Foe(float x, float y, int32_t type = kSoldier) { return World::MakeUnit(type, kFoe, x, y); }
Unit* Friend(float x, float y, int32_t type = kSoldier) { return World::MakeUnit(type, kMe, x, y); }
void SetHealth(Unit* u, float fraction) { u->health = fraction * float(u->unitType->maxHealth); }

FakeGear& Give(Unit* u, int32_t gear, int32_t kind) {
  u->AddBattleGear(gear, false);
  PlayerManager::players[kMe].purchasedBattleGear.Set(uint32_t(gear), true);
  FakeGear& g = g_gear[{u->handle, gear}];
  g.state.targetingKind = kind;
  g.state.ready = g.state.canUse = true;
  return g;
}

// An instance of the definition acting on the unit.
void Affect(Unit* u, int32_t definition, ObjectHandle giver = kNone) {
  BattleGearInstance* g = BattleGearInstancePool::GetInstance(g_nextInstance++);
  ASSERT_NE(g, nullptr);
  g->definitionIndex = definition;
  g->giverUnit = giver;
  u->gearInstances.Add(g->index = g_nextInstance - 1);
  g_affected.push_back(u);
}

int32_t Order(const Unit* u) { return u->orderController.GetFrontOrderType(); }

// What a case sets up around the carrier U at (100, 100).
struct Scene {
  Unit* u = nullptr;
  FakeGear* gear = nullptr;
  ObjectHandle x = kNone, t = kNone;
  ObjectHandle target = kNone;  // the order's expected unit or building
  bool checkPoint = false;
  Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
};

class Abilities : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    for (int32_t t = kUnitTypeCount; t <= kTreant; ++t) db.AddAbsent<24>();
    for (int32_t t : {kRated, kReleased, kTreant}) {
      auto& r = db.At<24>(uint32_t(t));
      r = db.At<24>(kSoldier);
      r.id = uint32_t(t);
      r.present = 1;
    }
    db.At<24>(kRated).typeRating = 5;
    db.At<24>(kFlagged).typeRating = 7;
    db.At<24>(kSoldier).typeRating = 3;
    db.At<24>(kHealer).typeRating = 4;
    db.At<24>(kHealer).unitFlag1 = 1;
    db.At<24>(kReleased).garrisonFlag = 1;
    for (int32_t b : {kHut, kTower}) {
      db.At<25>(uint32_t(b)).garrisonFlag = 1;
      db.At<25>(uint32_t(b)).garrisonCapacity = 4;
    }
  }
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    Player& me = PlayerManager::players[kMe];
    me.active = me.computer = 1;
    if (me.purchasedBattleGear.BitCount() < 61) me.purchasedBattleGear.Allocate(61);
    me.purchasedBattleGear.ClearAll();
    ASSERT_TRUE(ai.Init(kMe));
    ASSERT_TRUE(ai.abilityUser.Allowed());
    ASSERT_TRUE(BattleGearInstancePool::Init());
    AIAbilityUser::SetGearAccess(FakeAccess());
    g_gear.clear();
    g_switchedOff.clear();
    g_onSwitchOff = nullptr;
  }
  void TearDown() override {
    g_onSwitchOff = nullptr;
    for (Unit* u : g_affected) u->gearInstances.Clear();
    BattleGearInstancePool::Shutdown();
    g_affected.clear();
    g_nextInstance = 400;
    AIServices::Reset();
    AIAbilityUser::ResetGearAccess();
    ai.Reset();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  Unit* Carrier(int32_t gear, int32_t kind, float x = 100.0f, float y = 100.0f) {
    Unit* u = Friend(x, y);
    EXPECT_NE(u, nullptr);
    if (u) Give(u, gear, kind);
    return u;
  }
  void UseProfile(bool abilities) {
    const uint32_t i =
        AIProfileList::Instance().AddProfile(Z_String("T"), 1, 0.5f, 0.5f, 0.5f, 0.5f, abilities, true);
    ASSERT_TRUE(ai.SetProfileIndex(int32_t(i)));
  }

  AIPlayer ai;
};

// ---- the frame ----

TEST_F(Abilities, TheSwitchAndTheProfileStopEveryUseAndTheEventsAnswerFalse) {
  Unit* u = Carrier(13, 2);
  Unit* foe = Foe(105.0f, 100.0f);
  ai.SetSwitch(AIPlayer::kBattleGearUsage, false);
  EXPECT_FALSE(ai.abilityUser.OnAttackOrderIssued(u->handle, foe->handle));
  ai.abilityUser.OnObjectAttacked(u->handle, foe->handle);
  ai.abilityUser.Update();
  ai.SetSwitch(AIPlayer::kBattleGearUsage, true);
  UseProfile(false);
  EXPECT_FALSE(ai.abilityUser.OnAttackOrderIssued(u->handle, foe->handle));
  ai.abilityUser.OnObjectAttacked(u->handle, foe->handle);
  ai.abilityUser.Update();
  EXPECT_EQ(ai.abilityUser.uses, 0u);
  EXPECT_NE(Order(u), kActivate);
  // With both on, the same event uses the gear.
  UseProfile(true);
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, foe->handle));
  EXPECT_EQ(Order(u), kActivate);
  EXPECT_EQ(ai.abilityUser.uses, 1u);
}

TEST_F(Abilities, ABusyUnitGetsNoSecondOrderAndADeadOneNone) {
  Unit* u = Carrier(13, 2);
  Unit* foe = Foe(105.0f, 100.0f);
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, foe->handle));
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  // Its first order is a gear order now: C, D and E answer true, nothing new.
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, foe->handle));
  EXPECT_TRUE(ai.abilityUser.OnSpecialAttackHitA(u->handle, foe->handle));
  EXPECT_TRUE(ai.abilityUser.OnSpecialAttackHitB(u->handle, foe->handle));
  ai.abilityUser.OnObjectAttacked(u->handle, foe->handle);
  ai.abilityUser.Update();
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  // A dead attacker: no order, and the answer is false.
  Unit* dead = Carrier(13, 2, 110.0f, 100.0f);
  dead->SetDeadOrDying(true);
  EXPECT_FALSE(ai.abilityUser.OnAttackOrderIssued(dead->handle, foe->handle));
  EXPECT_FALSE(ai.abilityUser.OnSpecialAttackHitB(dead->handle, foe->handle));
  // A live unit whose gear has no rule for the moment answers false.
  Unit* other = Carrier(13, 2, 200.0f, 200.0f);
  EXPECT_FALSE(ai.abilityUser.OnSpecialAttackHitA(other->handle, foe->handle));
  // A building is no unit to offer.
  Building* hut = MakeBuilding(kHut, kMe, 150.0f, 150.0f);
  EXPECT_FALSE(ai.abilityUser.OnAttackOrderIssued(hut->GetHandle(), foe->handle));
  EXPECT_EQ(ai.abilityUser.uses, 1u);
}

TEST_F(Abilities, ScriptedUnitsAndMembersOfScriptedPartiesAreSkipped) {
  Unit* u = Carrier(13, 2);
  UnitOrderPool::IssueMove(u, Z_Vector{120.0f, 100.0f, 0.0f, 1.0f}, 0, 0, 1, 1);
  ASSERT_NE(u->orderController.GetFrontOrder(), nullptr);
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, kNone));
  EXPECT_EQ(ai.abilityUser.uses, 0u);
  UnitOrderPool::IssueMove(u, Z_Vector{120.0f, 100.0f, 0.0f, 1.0f}, 0, 0, 1, 0);
  // A member of a deployed party whose front order a script gave.
  ASSERT_TRUE(WarPartyOrderPool::CreatePools());
  WarParty* party = ai.warParties.Create();
  ASSERT_NE(party, nullptr);
  party->deployed = 1;
  party->AddUnit(*u);
  WarPartyOrderPool::IssueMove(*party, Z_Vector{150.0f, 100.0f, 0.0f, 1.0f}, 0, 1, 0, 1);
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, kNone));
  EXPECT_EQ(ai.abilityUser.uses, 0u);
  party->deployed = 0;
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, kNone));
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  ai.warParties.Release(*party);
  WarPartyOrderPool::FreePools();
}

TEST_F(Abilities, SlotsAreOfferedInOrderUntilOneActsAndAtSettingOffGear31LetsTheNextAct) {
  // Gear 2 does not act (no enemies), gear 13 does, gear 37 is never asked.
  Unit* u = Carrier(2, 2);
  Give(u, 13, 2);
  Give(u, 37, 2);
  EXPECT_TRUE(ai.abilityUser.OnAttackOrderIssued(u->handle, kNone));
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  // At setting off gear 31 activates and reports it did not act: gear 13
  // after it acts too.
  Unit* v = Carrier(31, 2, 200.0f, 200.0f);
  Give(v, 13, 2);
  EXPECT_TRUE(ai.abilityUser.Offer(AIAbilityUser::kPartySetsOff, v->handle, kNone, kNone));
  EXPECT_EQ(ai.abilityUser.uses, 3u);
  // Alone, gear 31 at setting off answers that nothing acted.
  Unit* w = Carrier(31, 2, 300.0f, 300.0f);
  EXPECT_FALSE(ai.abilityUser.Offer(AIAbilityUser::kPartySetsOff, w->handle, kNone, kNone));
  EXPECT_EQ(Order(w), kActivate);
  // The party moments go through the same frame; deploying has no rule.
  Unit* y = Carrier(13, 2, 400.0f, 300.0f);
  ai.abilityUser.OnPartyDeploys(y->handle);
  EXPECT_NE(Order(y), kActivate);
  ai.abilityUser.OnPartyAttacks(y->handle);
  EXPECT_EQ(Order(y), kActivate);
}

TEST_F(Abilities, GearOutsideTheTableAndSlotsWithoutADefinitionHaveNoRule) {
  EXPECT_EQ(AIAbilityRules::Find(-1, AIAbilityUser::kAttacked), nullptr);
  EXPECT_EQ(AIAbilityRules::Find(61, AIAbilityUser::kAttacked), nullptr);
  EXPECT_EQ(AIAbilityRules::Find(13, AIAbilityUser::kMomentCount), nullptr);
  EXPECT_EQ(AIAbilityRules::Find(1, AIAbilityUser::kAttacked), nullptr);
  EXPECT_NE(AIAbilityRules::Find(13, AIAbilityUser::kAttacked), nullptr);
  Unit* u = Friend(100.0f, 100.0f);
  for (int32_t gear : {61, 99}) {
    u->AddBattleGear(gear, false);
    g_gear[{u->handle, gear}].state.targetingKind = 2;
  }
  Give(u, 13, 2).definition = false;
  EXPECT_FALSE(ai.abilityUser.OnAttackOrderIssued(u->handle, kNone));
  EXPECT_EQ(ai.abilityUser.uses, 0u);
}

// ---- the rules ----

struct Case {
  std::string name;
  int32_t gear;
  int32_t kind;
  Moment moment;
  int32_t expected;  // order type, kNothing or kSwitchedOff
  std::function<void(Scene&)> setup;
};

constexpr Moment A = AIAbilityUser::kAttacked, B = AIAbilityUser::kAlerted, C = AIAbilityUser::kAttackOrder,
                 D = AIAbilityUser::kSpecialHitA, E = AIAbilityUser::kSpecialHitB, G = AIAbilityUser::kPartySetsOff,
                 H = AIAbilityUser::kPartyAttacks, U = AIAbilityUser::kUpdate;

void Ring(int n, float r, bool foes, float cx = 100.0f, float cy = 100.0f) {
  const float dx[] = {1.0f, 0.0f, -1.0f, 0.0f, 0.7f, -0.7f, 0.7f, -0.7f};
  const float dy[] = {0.0f, 1.0f, 0.0f, -1.0f, 0.7f, 0.7f, -0.7f, -0.7f};
  for (int i = 0; i < n; ++i) {
    Unit* v = foes ? Foe(cx + r * dx[i], cy + r * dy[i]) : Friend(cx + r * dx[i], cy + r * dy[i]);
    ASSERT_NE(v, nullptr);
  }
}

void TargetX(Scene& s, Unit* k) {
  s.x = k->handle;
  s.target = k->handle;
}

void PointAt(Scene& s, const Z_Vector& p) {
  s.checkPoint = true;
  s.point = p;
}

const Z_Vector kOwn{100.0f, 100.0f, 0.0f, 1.0f};

std::vector<Case> Cases() {
  std::vector<Case> c;
  // Gear 0: a unit target in range, healthy enough, not special.
  c.push_back({"Gear0OnTheAttacker", 0, 1, A, kOnUnit, [](Scene& s) { TargetX(s, Foe(110.0f, 100.0f)); }});
  c.push_back({"Gear0NotOnASpecialType", 0, 1, A, kNothing, [](Scene& s) { s.x = Foe(110.0f, 100.0f, kArcher)->handle; }});
  c.push_back({"Gear0NotBelowAHealthOf015", 0, 1, E, kNothing, [](Scene& s) {
                 Unit* k = Foe(110.0f, 100.0f);
                 SetHealth(k, 0.14f);
                 s.x = k->handle;
               }});
  c.push_back({"Gear0OnTheThreatWhenAlerted", 0, 1, B, kOnUnit, [](Scene& s) {
                 s.x = Foe(140.0f, 100.0f)->handle;
                 Unit* k = Foe(110.0f, 100.0f);
                 s.t = s.target = k->handle;
               }});
  c.push_back({"Gear0AtAnOrderOnlyInSight", 0, 1, C, kNothing, [](Scene& s) {
                 AIServices::Get().isUnitInLOS = [](int32_t, const Unit&) { return false; };
                 s.x = Foe(110.0f, 100.0f)->handle;
               }});
  // Gear 2: at least 3 visible enemies within 5.
  c.push_back({"Gear2ThreeVisibleWithin5", 2, 2, A, kActivate, [](Scene&) { Ring(3, 5.0f, true); }});
  c.push_back({"Gear2NotTwo", 2, 2, D, kNothing, [](Scene&) {
                 Ring(2, 5.0f, true);
                 Foe(105.5f, 100.0f);
               }});
  c.push_back({"Gear2HiddenOnesDoNotCount", 2, 2, A, kNothing, [](Scene&) {
                 Ring(2, 4.0f, true);
                 Foe(100.0f, 104.0f)->visible = 0;
               }});
  // Gear 6: a crowd of more than 2 allies within 8 at A and C; at G and H
  // at once.
  c.push_back({"Gear6WithAFriendlyCrowd", 6, 2, C, kActivate, [](Scene&) { Ring(2, 6.0f, false); }});
  c.push_back({"Gear6NotAlone", 6, 2, A, kNothing, [](Scene&) { Ring(1, 6.0f, false); }});
  c.push_back({"Gear6WhenThePartyAttacks", 6, 2, H, kActivate, [](Scene&) {}});
  c.push_back({"Gear6NotWhileRecharging", 6, 2, G, kNothing, [](Scene& s) { s.gear->state.recharging = true; }});
  c.push_back({"Gear6NotUnbought", 6, 2, G, kNothing,
               [](Scene&) { PlayerManager::players[kMe].purchasedBattleGear.Set(6, false); }});
  // Gear 7: on unless a detector with bit 1 is near or health is low; off
  // at 0.1.
  c.push_back({"Gear7OnWithADetectorOfBit0", 7, 2, B, kActivate, [](Scene& s) {
                 Unit* d = Foe(105.0f, 100.0f);
                 d->detectorOverride = 1;
                 d->detectionFlags = 1;
                 s.x = d->handle;
               }});
  c.push_back({"Gear7NotNearADetectorOfBit1", 7, 2, A, kNothing, [](Scene&) {
                 Unit* d = Foe(105.0f, 100.0f);
                 d->detectorOverride = 1;
                 d->detectionFlags = 2;
               }});
  c.push_back({"Gear7NotBelowAHealthOf03", 7, 2, C, kNothing, [](Scene& s) { SetHealth(s.u, 0.29f); }});
  c.push_back({"Gear7OffAtHealth01", 7, 2, U, kSwitchedOff, [](Scene& s) {
                 s.gear->state.toggle = s.gear->state.active = true;
                 SetHealth(s.u, 0.1f);
               }});
  c.push_back({"Gear7NotOffAbove01", 7, 2, U, kNothing, [](Scene& s) {
                 s.gear->state.toggle = s.gear->state.active = true;
                 SetHealth(s.u, 0.12f);
               }});
  // Gear 9: at least 2 enemies and 5 units in all within the indicator
  // radius around the target.
  c.push_back({"Gear9TwoEnemiesAndFiveInAll", 9, 1, A, kAtLocation, [](Scene& s) {
                 s.gear->state.indicatorRadius = 6.0f;
                 Unit* k = Foe(120.0f, 100.0f);
                 s.x = k->handle;
                 Foe(124.0f, 100.0f);
                 Ring(3, 5.0f, false, 120.0f, 100.0f);
                 PointAt(s, k->position);
               }});
  c.push_back({"Gear9NotFourInAll", 9, 1, A, kNothing, [](Scene& s) {
                 s.gear->state.indicatorRadius = 6.0f;
                 s.x = Foe(120.0f, 100.0f)->handle;
                 Foe(124.0f, 100.0f);
                 Ring(2, 5.0f, false, 120.0f, 100.0f);
               }});
  c.push_back({"Gear9NotOneEnemy", 9, 1, B, kNothing, [](Scene& s) {
                 s.gear->state.indicatorRadius = 6.0f;
                 Unit* k = Foe(120.0f, 100.0f);
                 s.x = Foe(160.0f, 100.0f)->handle;
                 s.t = k->handle;
                 Ring(5, 5.0f, false, 120.0f, 100.0f);
               }});
  c.push_back({"Gear9EnemiesUnderEffect15DoNotCount", 9, 1, E, kNothing, [](Scene& s) {
                 s.gear->state.indicatorRadius = 6.0f;
                 Unit* k = Foe(120.0f, 100.0f);
                 s.x = k->handle;
                 Affect(Foe(124.0f, 100.0f), 15);
                 Ring(4, 5.0f, false, 120.0f, 100.0f);
               }});
  // Gear 13: at once at A and C.
  c.push_back({"Gear13AtOnce", 13, 2, A, kActivate, [](Scene&) {}});
  // Gear 15 and 27: three idle, mobile enemies within 7, hidden ones too.
  c.push_back({"Gear15ThreeIdleMobile", 15, 2, B, kActivate, [](Scene& s) {
                 s.x = Foe(103.0f, 100.0f)->handle;
                 Foe(100.0f, 103.0f);
                 Foe(97.0f, 100.0f)->visible = 0;
               }});
  c.push_back({"Gear27NotWithOneRooted", 27, 2, D, kNothing, [](Scene&) {
                 Foe(103.0f, 100.0f);
                 Foe(100.0f, 103.0f);
                 Foe(97.0f, 100.0f)->canMove = 0;
               }});
  // Gear 17: three visible enemies within 15 not under effect 85.
  c.push_back({"Gear17ThreeWithin15", 17, 2, A, kActivate, [](Scene&) { Ring(3, 14.0f, true); }});
  c.push_back({"Gear17NotUnderEffect85", 17, 2, B, kNothing, [](Scene& s) {
                 Ring(2, 14.0f, true);
                 Unit* f = Foe(100.0f, 86.0f);
                 Affect(f, 85);
                 s.x = f->handle;
               }});
  // Gear 18: the best rating among visible enemies within 15 with health
  // at least 0.3, at any range.
  c.push_back({"Gear18BestRating", 18, 1, U, kOnUnit, [](Scene& s) {
                 s.gear->range = 1.0f;
                 Foe(105.0f, 100.0f);
                 Unit* best = Foe(110.0f, 100.0f, kRated);
                 SetHealth(Foe(112.0f, 100.0f, kFlagged), 0.29f);
                 s.target = best->handle;
               }});
  c.push_back({"Gear18NoRatingNoTarget", 18, 1, A, kNothing, [](Scene& s) {
                 s.x = Foe(105.0f, 100.0f, kWorker)->handle;
               }});
  // Gear 19: an ally within 12, and more than 2 missile units and armed
  // buildings within 20.
  c.push_back({"Gear19AgainstMissilesAndTowers", 19, 2, A, kActivate, [](Scene&) {
                 Friend(105.0f, 100.0f);
                 Foe(110.0f, 100.0f, kArcher);
                 Foe(90.0f, 100.0f, kArcher);
                 World::MakeBuilding(kTower, kFoe, 100.0f, 115.0f);
               }});
  c.push_back({"Gear19NotTwoThreats", 19, 2, B, kNothing, [](Scene& s) {
                 Friend(105.0f, 100.0f);
                 s.x = Foe(110.0f, 100.0f, kArcher)->handle;
                 World::MakeBuilding(kTower, kFoe, 100.0f, 115.0f);
                 World::MakeBuilding(kHut, kFoe, 100.0f, 85.0f);
               }});
  // Gear 20: the best rating among enemies within 15 not under effect 32.
  c.push_back({"Gear20SkipsEffect32", 20, 1, U, kOnUnit, [](Scene& s) {
                 Affect(Foe(105.0f, 100.0f, kFlagged), 32);
                 s.target = Foe(110.0f, 100.0f)->handle;
               }});
  // Gear 21: an own building of type 1 with more than one hurt ally near
  // it first, then U when hurt, else the most hurt ally.
  c.push_back({"Gear21TheBuildingFirst", 21, 1, U, kOnBuilding, [](Scene& s) {
                 Building* post = World::MakeBuilding(kWarPost, kMe, 106.0f, 100.0f);
                 SetHealth(Friend(108.0f, 100.0f), 0.7f);
                 SetHealth(Friend(108.0f, 102.0f), 0.5f);
                 SetHealth(s.u, 0.2f);
                 s.target = post->GetHandle();
               }});
  c.push_back({"Gear21ItselfBeforeOthers", 21, 1, U, kOnUnit, [](Scene& s) {
                 World::MakeBuilding(kWarPost, kMe, 106.0f, 100.0f);
                 SetHealth(Friend(95.0f, 100.0f), 0.2f);
                 SetHealth(s.u, 0.6f);
                 s.target = s.u->handle;
               }});
  c.push_back({"Gear21TheMostHurtAlly", 21, 1, U, kOnUnit, [](Scene& s) {
                 SetHealth(Friend(95.0f, 100.0f), 0.6f);
                 Unit* worst = Friend(104.0f, 100.0f);
                 SetHealth(worst, 0.3f);
                 SetHealth(Friend(100.0f, 96.0f), 0.7f);
                 s.target = worst->handle;
               }});
  // Gear 22: more than 2 visible enemies ahead within 30 degrees.
  c.push_back({"Gear22ThreeAhead", 22, 2, A, kActivate, [](Scene&) {
                 // A new unit faces +y.
                 Foe(100.0f, 105.0f);
                 Foe(102.0f, 108.0f);
                 Foe(97.0f, 106.0f);
               }});
  c.push_back({"Gear22NotWithOneBehind", 22, 2, D, kNothing, [](Scene&) {
                 Foe(100.0f, 105.0f);
                 Foe(102.0f, 108.0f);
                 Foe(100.0f, 95.0f);
               }});
  c.push_back({"Gear22NotWithOneWide", 22, 2, A, kNothing, [](Scene&) {
                 Foe(100.0f, 105.0f);
                 Foe(102.0f, 108.0f);
                 Foe(104.0f, 106.0f);
               }});
  // Gear 23: at a strengthened enemy not under effect 50.
  c.push_back({"Gear23AtAStrengthenedUnit", 23, 1, A, kAtLocation, [](Scene& s) {
                 Unit* k = Foe(110.0f, 100.0f);
                 k->armourBonus = 2.0f;
                 s.x = k->handle;
                 PointAt(s, k->position);
               }});
  c.push_back({"Gear23AtAUnitAnotherRaised", 23, 1, B, kAtLocation, [](Scene& s) {
                 Unit* k = Foe(110.0f, 100.0f);
                 Affect(k, 3, Foe(130.0f, 100.0f)->handle);
                 s.x = Foe(140.0f, 100.0f)->handle;
                 s.t = k->handle;
                 PointAt(s, k->position);
               }});
  c.push_back({"Gear23NotAtAPlainUnit", 23, 1, A, kNothing, [](Scene& s) { s.x = Foe(110.0f, 100.0f)->handle; }});
  // Gear 24: on U when idle at A and H; at B on a hurt alerting unit.
  c.push_back({"Gear24OnItselfWhenIdle", 24, 1, A, kOnUnit, [](Scene& s) {
                 s.x = Foe(110.0f, 100.0f)->handle;
                 s.target = s.u->handle;
               }});
  c.push_back({"Gear24NotUnderEffect54", 24, 1, H, kNothing, [](Scene& s) { Affect(s.u, 54); }});
  c.push_back({"Gear24OnAHurtAlerter", 24, 1, B, kOnUnit, [](Scene& s) {
                 Unit* x = Friend(110.0f, 100.0f);
                 SetHealth(x, 0.4f);
                 s.x = s.target = x->handle;
               }});
  c.push_back({"Gear24NotOnAHealthyAlerter", 24, 1, B, kNothing, [](Scene& s) { s.x = Friend(110.0f, 100.0f)->handle; }});
  // Gear 28: at a special hit on any unit at any range.
  c.push_back({"Gear28OnTheVictim", 28, 1, D, kOnUnit, [](Scene& s) {
                 s.gear->range = 1.0f;
                 TargetX(s, Foe(110.0f, 100.0f));
               }});
  c.push_back({"Gear28NotWhenAttackedByAMissileUnit", 28, 1, A, kNothing, [](Scene& s) {
                 s.x = Foe(110.0f, 100.0f)->handle;
               }});
  // Gear 30: U's own position only with strictly more enemies than the
  // second point; at least 4.
  c.push_back({"Gear30EqualCountsTakeTheSecondPoint", 30, 1, A, kAtLocation, [](Scene& s) {
                 Unit* x = Foe(122.0f, 100.0f);
                 s.x = x->handle;
                 Ring(4, 3.0f, true);
                 Ring(3, 3.0f, true, 122.0f, 100.0f);
                 PointAt(s, x->position);
               }});
  c.push_back({"Gear30MoreAtHomeTakesItsOwnPosition", 30, 1, B, kAtLocation, [](Scene& s) {
                 s.x = Foe(180.0f, 100.0f)->handle;
                 Unit* t = Foe(122.0f, 100.0f);
                 s.t = t->handle;
                 Ring(5, 3.0f, true);
                 Ring(3, 3.0f, true, 122.0f, 100.0f);
                 PointAt(s, kOwn);
               }});
  c.push_back({"Gear30NotWithThreeAtHomeAndFewerThere", 30, 1, A, kNothing, [](Scene& s) {
                 s.x = Foe(122.0f, 100.0f)->handle;
                 Ring(3, 3.0f, true);
               }});
  c.push_back({"Gear47NeedsFourWithin6", 47, 1, A, kAtLocation, [](Scene& s) {
                 s.x = Foe(150.0f, 150.0f)->handle;
                 Ring(4, 5.0f, true);
                 PointAt(s, kOwn);
               }});
  // Gear 31: at the update when standing idle with no enemy within 20.
  c.push_back({"Gear31WhenAloneAndIdle", 31, 2, U, kActivate, [](Scene& s) {
                 UnitSuborderPool::PushStandIdle(s.u, 0);
                 Foe(121.0f, 100.0f);
               }});
  c.push_back({"Gear31NotWithAnEnemyNear", 31, 2, U, kNothing, [](Scene& s) {
                 UnitSuborderPool::PushStandIdle(s.u, 0);
                 Foe(119.0f, 100.0f);
               }});
  c.push_back({"Gear31NotWhileDoingSomething", 31, 2, U, kNothing, [](Scene&) {}});
  // Gear 32: against a melee attacker, or an order on a unit within 10,
  // unless U carries gear 4.
  c.push_back({"Gear32AgainstMelee", 32, 2, A, kActivate, [](Scene& s) {
                 Unit* x = Foe(103.0f, 100.0f);
                 x->meleeMode = 1;
                 s.x = x->handle;
               }});
  c.push_back({"Gear32NotWithGear4", 32, 2, C, kNothing, [](Scene& s) {
                 s.u->AddBattleGear(4, false);
                 s.x = Foe(103.0f, 100.0f)->handle;
               }});
  c.push_back({"Gear32OrderWithin10", 32, 2, C, kActivate, [](Scene& s) { s.x = Foe(110.0f, 100.0f)->handle; }});
  c.push_back({"Gear32NotBeyond10", 32, 2, C, kNothing, [](Scene& s) { s.x = Foe(110.1f, 100.0f)->handle; }});
  // Gear 33: on when hurt with idle allies about; off again when nobody
  // near is held.
  c.push_back({"Gear33OnWhenHurt", 33, 2, A, kActivate, [](Scene& s) {
                 Ring(2, 10.0f, false);
                 SetHealth(s.u, 0.2f);
               }});
  c.push_back({"Gear33NotWithoutAllies", 33, 2, A, kNothing, [](Scene& s) {
                 Ring(1, 10.0f, false);
                 SetHealth(s.u, 0.2f);
               }});
  c.push_back({"Gear33OffWhenNothingIsHeld", 33, 2, U, kSwitchedOff,
               [](Scene& s) { s.gear->state.toggle = s.gear->state.active = true; }});
  c.push_back({"Gear33StaysWhileHoldingWithAlliesAbout", 33, 2, U, kNothing, [](Scene& s) {
                 s.gear->state.toggle = s.gear->state.active = true;
                 Affect(Foe(105.0f, 100.0f), 68);
                 Ring(2, 10.0f, false);
               }});
  // Gear 34 and 35: more than 2 visible enemies within 10.
  c.push_back({"Gear35ThreeWithin10", 35, 2, D, kActivate, [](Scene&) { Ring(3, 10.0f, true); }});
  c.push_back({"Gear34NotTwo", 34, 2, A, kNothing, [](Scene&) { Ring(2, 10.0f, true); }});
  // Gear 36: the healthiest free type-52 unit near, with more than 3 owned.
  c.push_back({"Gear36TheHealthiestTreant", 36, 1, U, kOnUnit, [](Scene& s) {
                 for (int i = 0; i < 3; ++i) SetHealth(Friend(105.0f + float(i), 100.0f, kTreant), 0.5f);
                 Unit* best = Friend(110.0f, 100.0f, kTreant);
                 s.target = best->handle;
               }});
  c.push_back({"Gear36NotWithThreeOwned", 36, 1, U, kNothing, [](Scene&) {
                 for (int i = 0; i < 3; ++i) Friend(105.0f + float(i), 100.0f, kTreant);
               }});
  // Gear 37: never near a detector with bit 0.
  c.push_back({"Gear37WithNoDetector", 37, 2, G, kActivate, [](Scene&) { Foe(105.0f, 100.0f); }});
  c.push_back({"Gear37NeverNearADetectorOfBit0", 37, 2, H, kNothing, [](Scene&) {
                 Unit* d = Foe(105.0f, 100.0f);
                 d->detectorOverride = 1;
                 d->detectionFlags = 1;
               }});
  // Gear 40: two visible enemies near the target carrying bought gear.
  c.push_back({"Gear40AtGearCarriers", 40, 1, C, kAtLocation, [](Scene& s) {
                 PlayerManager::players[kFoe].purchasedBattleGear.Allocate(61);
                 PlayerManager::players[kFoe].purchasedBattleGear.Set(5, true);
                 Unit* k = Foe(110.0f, 100.0f);
                 k->AddBattleGear(5, false);
                 Foe(112.0f, 100.0f)->AddBattleGear(5, false);
                 s.x = k->handle;
                 PointAt(s, k->position);
               }});
  c.push_back({"Gear40NotAtUnboughtGear", 40, 1, A, kNothing, [](Scene& s) {
                 Unit* k = Foe(110.0f, 100.0f);
                 k->AddBattleGear(5, false);
                 Foe(112.0f, 100.0f)->AddBattleGear(5, false);
                 s.x = k->handle;
               }});
  // Gear 41: U below 0.4, else the most hurt (0.3 or less) ally, close
  // ones (within 5) first.
  c.push_back({"Gear41ItselfBelow04", 41, 1, U, kOnUnit, [](Scene& s) {
                 SetHealth(s.u, 0.39f);
                 SetHealth(Friend(103.0f, 100.0f), 0.1f);
                 s.target = s.u->handle;
               }});
  // A close one (0.3) met before a far one (0.1) keeps the choice; met after
  // it, it is not below the best. Where the far one stands decides the
  // list's order, so both sides of the rule are met.
  for (float farX : {109.0f, 91.0f, 100.0f}) {
    c.push_back({"Gear41CloseFirstWithAFarOneAt" + std::to_string(int(farX)), 41, 1, U, kOnUnit, [farX](Scene& s) {
                   Unit* far = Friend(farX, farX == 100.0f ? 93.0f : 100.0f);
                   SetHealth(far, 0.1f);
                   Unit* close = Friend(104.0f, 100.0f);
                   SetHealth(close, 0.3f);
                   std::vector<Unit*> order;
                   AIWorldQueries::ListAlliedUnitsInRadius(kMe, kOwn, 10.0f, order);
                   const auto at = [&](Unit* u) { return std::find(order.begin(), order.end(), u) - order.begin(); };
                   s.target = at(close) < at(far) ? close->handle : far->handle;
                 }});
  }
  c.push_back({"Gear41ACloserOneReplacesACloseOne", 41, 1, U, kOnUnit, [](Scene& s) {
                 SetHealth(Friend(104.0f, 100.0f), 0.3f);
                 Unit* closer = Friend(100.0f, 104.0f);
                 SetHealth(closer, 0.2f);
                 s.target = closer->handle;
               }});
  c.push_back({"Gear41NotAboveA03", 41, 1, U, kNothing, [](Scene&) { SetHealth(Friend(104.0f, 100.0f), 0.31f); }});
  // Gear 42: on U unless under effect 91, else the best hurt ally.
  c.push_back({"Gear42OnItself", 42, 1, H, kOnUnit, [](Scene& s) { s.target = s.u->handle; }});
  c.push_back({"Gear42OnTheBestHurtAlly", 42, 1, A, kOnUnit, [](Scene& s) {
                 Affect(s.u, 91);
                 Friend(104.0f, 100.0f, kFlagged);
                 Unit* hurt = Friend(106.0f, 100.0f, kRated);
                 SetHealth(hurt, 0.4f);
                 s.target = hurt->handle;
               }});
  // Gear 43: more than 2 enemies within 10 of the target not under 95.
  c.push_back({"Gear43AtAGroup", 43, 1, A, kAtLocation, [](Scene& s) {
                 Unit* k = Foe(115.0f, 100.0f);
                 s.x = k->handle;
                 Ring(2, 5.0f, true, 115.0f, 100.0f);
                 PointAt(s, k->position);
               }});
  c.push_back({"Gear43NotUnderEffect95", 43, 1, C, kNothing, [](Scene& s) {
                 Unit* k = Foe(115.0f, 100.0f);
                 s.x = k->handle;
                 Ring(1, 5.0f, true, 115.0f, 100.0f);
                 Affect(Foe(118.0f, 100.0f), 95);
               }});
  // Gear 45: an armed building; at the update the one with most hit points.
  c.push_back({"Gear45OnAnArmedAttacker", 45, 1, A, kOnBuilding, [](Scene& s) {
                 Building* tower = World::MakeBuilding(kTower, kFoe, 150.0f, 100.0f);
                 s.x = s.target = tower->GetHandle();
               }});
  c.push_back({"Gear45NotOnAnUnarmedOne", 45, 1, C, kNothing,
               [](Scene& s) { s.x = World::MakeBuilding(kHut, kFoe, 110.0f, 100.0f)->GetHandle(); }});
  c.push_back({"Gear45TheStrongestTowerNear", 45, 1, U, kOnBuilding, [](Scene& s) {
                 World::MakeBuilding(kTower, kFoe, 108.0f, 100.0f)->ChangeHitPoints(-100.0f, false);
                 s.target = World::MakeBuilding(kTower, kFoe, 92.0f, 100.0f)->GetHandle();
                 World::MakeBuilding(kHut, kFoe, 100.0f, 108.0f);
               }});
  // Gear 46: what U attacks first.
  c.push_back({"Gear46TheBestRatedWithoutAFight", 46, 1, B, kOnUnit, [](Scene& s) {
                 s.x = Foe(105.0f, 100.0f)->handle;
                 s.target = Foe(107.0f, 100.0f, kRated)->handle;
               }});
  // Gear 54: three visible enemies within 10 not under effect 113.
  c.push_back({"Gear54ThreeWithin10", 54, 2, A, kActivate, [](Scene&) { Ring(3, 9.0f, true); }});
  c.push_back({"Gear54NotUnderEffect113", 54, 2, B, kNothing, [](Scene& s) {
                 Ring(2, 9.0f, true);
                 Unit* f = Foe(100.0f, 109.0f);
                 Affect(f, 113);
                 s.x = f->handle;
               }});
  // Gear 11: the bar of unit flag A. The index lists these in the reverse
  // of their making; each case makes sure of it.
  auto gear11 = [](const char* name, int32_t firstType, int32_t secondType, int chosen) {
    return Case{name, 11, 1, A, kOnUnit, [=](Scene& s) {
                  Unit* second = Foe(106.0f, 100.0f, secondType);
                  Unit* first = Foe(104.0f, 100.0f, firstType);
                  std::vector<Unit*> order;
                  AIWorldQueries::ListEnemyUnitsInRadius(kMe, kOwn, 15.0f, order, true);
                  ASSERT_EQ(order, (std::vector<Unit*>{first, second}));
                  s.target = (chosen == 0 ? first : second)->handle;
                }};
  };
  // Unflagged 5 sets the bar; flagged 7 beats it, flagged 4 does not.
  c.push_back(gear11("Gear11AFlaggedUnitAboveTheBarIsChosen", kRated, kFlagged, 1));
  c.push_back(gear11("Gear11AFlaggedUnitBelowTheBarIsNot", kRated, kHealer, 0));
  // An unflagged unit is chosen outright even below a flagged one.
  c.push_back(gear11("Gear11AnUnflaggedUnitIsChosenOutright", kFlagged, kSoldier, 1));
  return c;
}

class Rules : public Abilities, public ::testing::WithParamInterface<Case> {};

TEST_P(Rules, ActOrRefuse) {
  const Case& k = GetParam();
  Scene s;
  s.u = Carrier(k.gear, k.kind);
  ASSERT_NE(s.u, nullptr);
  s.gear = &g_gear[{s.u->handle, k.gear}];
  k.setup(s);
  ai.abilityUser.Offer(k.moment, s.u->handle, s.x, s.t);
  if (k.expected == kNothing) {
    EXPECT_EQ(ai.abilityUser.uses, 0u);
    EXPECT_TRUE(g_switchedOff.empty());
    return;
  }
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  if (k.expected == kSwitchedOff) {
    ASSERT_EQ(g_switchedOff.size(), 1u);
    EXPECT_EQ(g_switchedOff[0].second, k.gear);
    return;
  }
  const UnitOrder* o = s.u->orderController.GetFrontOrder();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->type, k.expected);
  EXPECT_EQ(int32_t(o->GetDataBattleGear()), k.gear);
  if (k.expected == kOnUnit) {
    EXPECT_EQ(o->GetDataUnitID(), s.target);
  }
  if (k.expected == kOnBuilding) {
    EXPECT_EQ(o->GetDataBuildingID(), s.target);
  }
  if (s.checkPoint) {
    EXPECT_EQ(o->GetDataX(), s.point.x);
    EXPECT_EQ(o->GetDataY(), s.point.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Rules, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// ---- the faults ----

TEST_F(Abilities, MomentsWithoutAnAttackerOrThreatDoNothingWhereTheRuleNeedsOne) {
  // Fire, bands and effects attack with nobody behind them.
  Unit* u = Carrier(0, 1);
  Give(u, 9, 1).state.indicatorRadius = 6.0f;
  Give(u, 23, 1);
  Give(u, 24, 1);
  Give(u, 30, 1);
  Give(u, 45, 1);
  Ring(3, 3.0f, true);
  ai.abilityUser.OnObjectAttacked(u->handle, kNone);
  EXPECT_EQ(ai.abilityUser.uses, 1u);  // only gear 24 on itself, which needs no attacker
  EXPECT_EQ(Order(u), kOnUnit);
  Unit* v = Carrier(0, 1, 300.0f, 300.0f);
  Give(v, 24, 1);
  ai.abilityUser.OnUnitAlerted(v->handle, Foe(305.0f, 300.0f)->handle, kNone);
  ai.abilityUser.OnUnitAlerted(v->handle, kNone, kNone);
  ai.abilityUser.OnUnitAlerted(v->handle, v->handle, kNone);
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  // Gear 37 needs nobody at B, but the alert must come from another.
  Unit* w = Carrier(37, 2, 400.0f, 400.0f);
  ai.abilityUser.OnUnitAlerted(w->handle, kNone, kNone);
  ai.abilityUser.OnUnitAlerted(w->handle, w->handle, kNone);
  EXPECT_EQ(ai.abilityUser.uses, 1u);
  ai.abilityUser.OnUnitAlerted(w->handle, Foe(420.0f, 400.0f)->handle, kNone);
  EXPECT_EQ(ai.abilityUser.uses, 2u);
}

TEST_F(Abilities, TheUpdateWalksTheHandlesItTookWhenASwitchOffRemovesUnits) {
  std::vector<Unit*> units;
  for (int i = 0; i < 4; ++i) {
    Unit* u = Carrier(7, 2, 100.0f + 30.0f * float(i), 100.0f);
    FakeGear& g = g_gear[{u->handle, 7}];
    g.state.toggle = g.state.active = true;
    SetHealth(u, 0.05f);
    units.push_back(u);
  }
  // The first switch-off's chain takes the second unit out of the battle.
  static Unit* g_victim;
  g_victim = units[1];
  g_onSwitchOff = [](Unit&) {
    if (g_victim) UnitManager::DestroyUnit(g_victim);
    g_victim = nullptr;
  };
  ai.abilityUser.Update();
  std::vector<ObjectHandle> off;
  for (auto& [h, gear] : g_switchedOff) off.push_back(h);
  // Every other unit was still offered its gear once.
  EXPECT_EQ(off.size(), 3u);
  EXPECT_EQ(std::count(off.begin(), off.end(), units[1]->handle), 0);
}

TEST_F(Abilities, AnAimedGearOrderIsNotPutOffByAFightTheUnitPicksByItself) {
  // Attacked, the unit aims its gear at the attacker beside it; on its next
  // tick its own search for enemies finds that attacker too. The gear order
  // is carried out (or refused) then and there: the unit does not first
  // fight and leave the order waiting behind the fight for as long as it lasts.
  Unit* u = Carrier(18, 1);
  Unit* foe = Foe(105.0f, 100.0f, kRated);
  ai.abilityUser.OnObjectAttacked(u->handle, foe->handle);
  ASSERT_EQ(Order(u), kOnUnit);
  const UnitTickServices saved = UnitTickServices::Get();
  static ObjectHandle g_enemy;
  g_enemy = foe->handle;
  UnitTickServices::Get().findTarget = [](Unit&, UnitTickServices::Search, const Z_Vector&, float, uint32_t& target,
                                          bool& building) {
    target = g_enemy;
    building = false;
    return true;
  };
  u->searchNowFlag = 1;
  u->orderController.Update();
  EXPECT_NE(u->orderController.GetFrontSuborderType(), 6) << "no fight of its own in front of the gear order";
  UnitTickServices::Get() = saved;
  // A unit without a gear order still picks that fight (the search works).
  Unit* other = Friend(300.0f, 300.0f);
  Unit* near = Foe(303.0f, 300.0f);
  g_enemy = near->handle;
  UnitTickServices::Get().findTarget = [](Unit&, UnitTickServices::Search, const Z_Vector&, float, uint32_t& target,
                                          bool& building) {
    target = g_enemy;
    building = false;
    return true;
  };
  other->searchNowFlag = 1;
  other->orderController.Update();
  EXPECT_EQ(other->orderController.GetFrontSuborderType(), 6);
  UnitTickServices::Get() = saved;
}

// ---- the after-pass ----

TEST_F(Abilities, TheFirstArmedBuildingHoldingTheReleasedTypeLetsItOut) {
  Building* hut = MakeBuilding(kHut, kMe, 150.0f, 150.0f);
  Building* emptyTower = MakeBuilding(kTower, kMe, 170.0f, 150.0f);
  Building* tower = MakeBuilding(kTower, kMe, 190.0f, 150.0f);
  ASSERT_TRUE(hut && emptyTower && tower && tower->IsArmed() && !hut->IsArmed());
  Unit* first = Friend(150.0f, 140.0f, kReleased);
  ASSERT_NE(first, nullptr);
  // In an unarmed building it stays.
  ASSERT_TRUE(hut->GarrisonUnit(first));
  ai.abilityUser.Update();
  EXPECT_EQ(first->limboReason, 1);
  hut->UngarrisonAt(0);
  ASSERT_EQ(first->limboReason, 0);
  ASSERT_TRUE(tower->GarrisonUnit(first));
  ai.abilityUser.Update();
  EXPECT_EQ(first->limboReason, 0);
  EXPECT_EQ(tower->GarrisonCount(), 0u);
  // Without the switch nothing happens.
  ASSERT_TRUE(tower->GarrisonUnit(first));
  ai.SetSwitch(AIPlayer::kBattleGearUsage, false);
  ai.abilityUser.Update();
  EXPECT_EQ(first->limboReason, 1);
}

struct FakeObject {
  AIServices::PlayerObject info;
  int fired = 0;
};
std::vector<FakeObject> g_objects;

TEST_F(Abilities, ATriggerObjectFiresOnceAt3000MsAndNeverAgain) {
  g_objects.clear();
  auto add = [](int32_t type, bool flag, uint32_t created, int32_t owner) {
    FakeObject o;
    o.info.object = (object_handle::kMapObject << object_handle::kKindShift) | uint32_t(g_objects.size());
    o.info.type = type;
    o.info.triggerFlag = flag;
    o.info.creationTime = created;
    o.info.triggered = owner != kMe;  // another player's object is never listed
    g_objects.push_back(o);
  };
  add(538, true, 1000, kMe);
  add(538, false, 0, kMe);
  add(537, true, 0, kMe);
  add(538, true, 2500, kMe);
  static uint32_t g_time;
  AIServices& s = AIServices::Get();
  s.gameTime = [] { return g_time; };
  s.forEachPlayerObject = [](int32_t player, AIServices::PlayerObjectVisit visit, void* user) {
    if (player != kMe) return;
    for (FakeObject& o : g_objects)
      if (!visit(o.info, user)) return;
  };
  s.triggerObject = [](ObjectHandle h) {
    FakeObject& o = g_objects[object_handle::SlotOf(h)];
    ++o.fired;
    o.info.triggered = true;
    return true;
  };
  g_time = 3999;
  ai.abilityUser.Update();
  EXPECT_EQ(g_objects[0].fired, 0);
  for (uint32_t t : {4000u, 4400u, 5500u, 9000u}) {
    g_time = t;
    ai.abilityUser.Update();
  }
  EXPECT_EQ(g_objects[0].fired, 1);
  EXPECT_EQ(g_objects[1].fired, 0);
  EXPECT_EQ(g_objects[2].fired, 0);
  EXPECT_EQ(g_objects[3].fired, 1);
  // An object whose time lies ahead of the clock waits.
  add(538, true, 20000, kMe);
  ai.abilityUser.Update();
  EXPECT_EQ(g_objects[4].fired, 0);
}

}  // namespace ability_test
