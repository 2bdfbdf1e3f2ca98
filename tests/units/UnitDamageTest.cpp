#include <algorithm>
#include <string>
#include <vector>

#include "tests/units/UnitDamageFixture.h"
#include "units/UnitOrderController.h"
#include "units/UnitViewServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

using namespace dmgfix;

namespace {

bool Heard(const std::string& call) {
  return std::find(g_heard.calls.begin(), g_heard.calls.end(), call) != g_heard.calls.end();
}

// The floor of 1.0 applies to the rate before the duration scales it.
TEST_F(UnitDamageTest, ArmourFloorsTheRateBeforeTheDurationScalesIt) {
  struct Case {
    float damage;
    uint32_t ms;
    float dealt;
  };
  for (const Case& c : {Case{10, 1000, 1.0f}, Case{10, 500, 0.5f}, Case{40, 1000, 25.0f}, Case{40, 200, 5.0f},
                        Case{15, 1000, 1.0f}}) {
    Unit* u = Create(kArmoured, 1);
    const float dealt = u->TakeDamage(nullptr, c.damage, c.ms, -1, false, false, false);
    // A hit below 1.0 reports 1.0 but takes only what it carries.
    EXPECT_FLOAT_EQ(dealt, std::max(c.dealt, 1.0f)) << c.damage << " " << c.ms;
    EXPECT_FLOAT_EQ(u->health, 100.0f - c.dealt) << c.damage << " " << c.ms;
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(UnitDamageTest, ModifierTableRefusesImmunePairsAndScalesTheDiagonal) {
  Unit* hero = Create(kHero, 1);
  Unit* shy = Create(kShy, 2);
  Unit* a = Create(kSoldier, 1);
  Unit* b = Create(kSoldier, 2);
  const uint32_t hits = Draws(SynchronisedRandoms::kHitEffects);
  shy->health = 5.0f;
  EXPECT_EQ(shy->TakeDamage(hero, 50.0f, 1000, kPlain, true, false, true), 0.0f);
  EXPECT_EQ(shy->health, 5.0f);
  EXPECT_TRUE(g_heard.calls.empty()) << "no statistics, effects or sounds";
  EXPECT_EQ(g_heard.power[1], 0.0f);
  EXPECT_EQ(hero->experience, 0.0f);
  EXPECT_EQ(Draws(SynchronisedRandoms::kHitEffects), hits);

  // Same attacker and target type: the diagonal entry doubles the hit.
  EXPECT_FLOAT_EQ(b->TakeDamage(a, 10.0f, 1000, -1, false, false, false), 20.0f);
  EXPECT_FLOAT_EQ(b->health, 80.0f);
  EXPECT_FLOAT_EQ(a->TakeDamage(hero, 10.0f, 1000, -1, false, false, false), 10.0f) << "no entry: 1.0";

  // Records whose types lie outside the table change nothing anywhere.
  for (int32_t t = 0; t < DamageModifierTable::kTypes; ++t) {
    const DamageModifierTable::Entry e = DamageModifierTable::Get(1, t);
    EXPECT_TRUE(e.multiplier == 1.0f && !e.immune) << t;
  }
  EXPECT_EQ(DamageModifierTable::Get(-1, 84).multiplier, 1.0f);
  EXPECT_EQ(DamageModifierTable::Get(84, 85).multiplier, 1.0f);
}

TEST_F(UnitDamageTest, ShieldsAbsorbFirstAndAHitStillReportsAtLeastOne) {
  struct Case {
    float shield, damage;
    float shieldAfter, health, dealt;
  };
  for (const Case& c : {Case{30, 50, 0, 80, 20}, Case{30, 20, 10, 100, 1}, Case{0, 20, 0, 80, 20}}) {
    Unit* u = Create(kSoldier, 2);
    u->shield = c.shield;
    EXPECT_FLOAT_EQ(u->TakeDamage(nullptr, c.damage, 1000, -1, false, false, false), c.dealt) << c.damage;
    EXPECT_FLOAT_EQ(u->shield, c.shieldAfter);
    EXPECT_FLOAT_EQ(u->health, c.health);
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(UnitDamageTest, SwitchedOffDamageIsReportedButHealthStays) {
  Unit* u = Create(kSoldier, 2);
  Unit::SetDamageEnabled(false);
  EXPECT_FLOAT_EQ(u->TakeDamage(nullptr, 30.0f, 1000, -1, false, false, false), 30.0f);
  EXPECT_EQ(u->health, 100.0f);
  u->AddHealth(-500.0f);
  EXPECT_FALSE(u->IsDeadOrDying());
  Unit::SetDamageEnabled(true);
  u->invincible = 1;
  u->AddHealth(-500.0f);
  u->AddHealth(-0.0f);
  EXPECT_EQ(u->health, 100.0f) << "invincible";
}

// The difficulty and slot factors of the attacker's player come from the
// game setup's accessors (which apply the difficulty only where every
// machine agrees on it), after the attacker's own multiplier.
TEST_F(UnitDamageTest, AttackerPlayerFactorsScaleTheHit) {
  UnitServices::Get().difficultyHealthFactor = [](int32_t p) { return p == 1 ? 2.0f : 1.0f; };
  UnitServices::Get().slotHealthFactor = [](int32_t p) { return p == 1 ? 1.5f : 1.0f; };
  Unit* attacker = Create(kHero, 1);
  Unit* target = Create(kArmoured, 2);
  attacker->damageDealtMultiplier = 2.0f;
  // 10 x 2 x 2 x 1.5 = 60, less armour 15.
  EXPECT_FLOAT_EQ(target->TakeDamage(attacker, 10.0f, 1000, -1, false, false, false), 45.0f);
  // The first hit of an attacker lasts a full second whatever was asked.
  attacker->firstHit = 1;
  EXPECT_FLOAT_EQ(target->TakeDamage(attacker, 10.0f, 100, -1, false, false, false), 45.0f);
  EXPECT_EQ(attacker->firstHit, 0);
  EXPECT_FLOAT_EQ(target->TakeDamage(attacker, 10.0f, 100, -1, false, false, false), 4.5f);
}

TEST_F(UnitDamageTest, AKillIsCountedOnceWithPowerAndFeedbackAndDiesThroughTheController) {
  Unit* hero = Create(kHero, 3);
  Unit* victim = Create(kSoldier, 2);
  EXPECT_EQ(g_heard.population[2], 1);
  victim->health = 12.0f;
  g_heard.local = 2;
  EXPECT_FLOAT_EQ(victim->TakeDamage(hero, 40.0f, 1000, kPlain, false, true, true), 40.0f);
  EXPECT_TRUE(victim->IsDeadOrDying());
  EXPECT_EQ(victim->orderController.state, UnitOrderController::kDying);
  EXPECT_EQ(hero->killCount, 1);
  // Power from the health it had: 1.0 x 0.5 x 12.
  EXPECT_FLOAT_EQ(g_heard.power[3], 6.0f);
  EXPECT_FLOAT_EQ(hero->experience, 40.0f);
  EXPECT_EQ(g_heard.population[2], 0) << "the dead unit gave its population back";
  for (const char* call : {"loss 2 to 3", "kill 3", "lost 2", "speech 3 type 0 at 100", "hurt type 0"})
    EXPECT_TRUE(Heard(call)) << call;
  EXPECT_FALSE(Heard("herokill 3"));
  // Dead: further hits and healing change nothing, and death is not counted again.
  g_heard.calls.clear();
  EXPECT_EQ(victim->TakeDamage(hero, 40.0f, 1000, kPlain, false, true, true), 0.0f);
  victim->AddHealth(-10.0f);
  EXPECT_TRUE(g_heard.calls.empty());
  EXPECT_EQ(g_heard.population[2], 0);
}

TEST_F(UnitDamageTest, HeroTargetsCountHeroKillsAndLosses) {
  Unit* soldier = Create(kSoldier, 1);
  Unit* hero = Create(kHero, 2);
  hero->health = 5.0f;
  hero->TakeDamage(soldier, 40.0f, 1000, -1, false, false, false);
  for (const char* call : {"loss 2 to 1", "kill 1", "herokill 1", "lost 2", "herolost 2"})
    EXPECT_TRUE(Heard(call)) << call;
  // The owner keeps the time its hero of the type died; a soldier leaves none.
  g_heard.calls.clear();
  g_heard.now = 4321;
  hero->OnDeath();
  soldier->OnDeath();
  EXPECT_EQ(g_heard.calls, (std::vector<std::string>{"hero death 2 type " + std::to_string(kHero) + " at 4321"}));
}

// Gibbing releases the slot at once; the voice and the interface still get
// the unit's position and type from before the release.
TEST_F(UnitDamageTest, GibbingDestroysTheUnitAtOnceAndNothingReadsTheSlotAfter) {
  struct Case {
    int32_t type, weapon;
    bool noGib;
    bool gibbed;
  };
  for (const Case& c : {Case{kGibber, kGibWeapon, false, true}, Case{kGibber, kPlain, false, false},
                        Case{kGibber, kGibWeapon, true, false}, Case{kSoldier, kGibWeapon, false, false}}) {
    g_heard.calls.clear();
    g_heard.local = 2;
    Unit* u = Create(c.type, 2, 120.0f, 90.0f);
    u->modelCentre = Z_Vector{121.0f, 90.0f, 1.0f, 1.0f};
    u->health = 10.0f;
    const uint32_t before = UnitManager::LiveUnits().Count();
    u->TakeDamage(nullptr, 60.0f, 1000, c.weapon, false, c.noGib, true);
    EXPECT_EQ(UnitManager::LiveUnits().Count(), c.gibbed ? before - 1 : before) << c.type << c.weapon << c.noGib;
    EXPECT_EQ(u->IsFree(), c.gibbed);
    EXPECT_EQ(Heard("effect 77 at 121"), c.gibbed);
    EXPECT_EQ(Heard("sound 392 at 120"), c.gibbed);
    EXPECT_EQ(Heard("speech 3 type " + std::to_string(c.type) + " at 120"), !c.gibbed);
    EXPECT_TRUE(Heard("hurt type " + std::to_string(c.type))) << "the type from before the release";
    if (!c.gibbed) UnitManager::DestroyUnit(u);
  }
}

TEST_F(UnitDamageTest, RandomDrawsOnePerHitEffectAndTwoPerKnockBack) {
  Unit* attacker = Create(kSoldier, 1, 90.0f, 100.0f);
  Unit* target = Create(kArmoured, 2);
  const uint32_t hits = Draws(SynchronisedRandoms::kHitEffects);
  const uint32_t units = Draws(SynchronisedRandoms::kUnits);
  const uint32_t creatures = Draws(SynchronisedRandoms::kCreatures);
  target->TakeDamage(attacker, 20.0f, 1000, kPlain, false, false, false);
  target->TakeDamage(nullptr, 20.0f, 1000, kKnockWeapon, false, false, false);  // no attacker: no knock-back
  EXPECT_EQ(Draws(SynchronisedRandoms::kHitEffects), hits + 2);
  EXPECT_EQ(Draws(SynchronisedRandoms::kUnits), units);
  target->TakeDamage(attacker, 20.0f, 1000, kKnockWeapon, false, false, false);
  EXPECT_EQ(Draws(SynchronisedRandoms::kUnits), units + 2);
  EXPECT_EQ(target->orderController.state, UnitOrderController::kThrown);
  // Thrown: the spread is still drawn, the throw not repeated.
  target->TakeDamage(attacker, 20.0f, 1000, kKnockWeapon, false, false, false);
  EXPECT_EQ(Draws(SynchronisedRandoms::kUnits), units + 4);
  EXPECT_EQ(Draws(SynchronisedRandoms::kHitEffects), hits + 4);
  EXPECT_EQ(Draws(SynchronisedRandoms::kCreatures), creatures);

  // A type immune to knock-back draws nothing for it.
  Unit* steady = Create(kSteady, 2);
  const uint32_t u0 = Draws(SynchronisedRandoms::kUnits);
  steady->TakeDamage(attacker, 20.0f, 1000, kKnockWeapon, false, false, false);
  EXPECT_EQ(Draws(SynchronisedRandoms::kUnits), u0);
}

TEST_F(UnitDamageTest, StunsLastWholeSecondsUnlessTheTargetIsImmune) {
  Unit* u = Create(kArmoured, 2);
  u->TakeDamage(nullptr, 20.0f, 1000, kStunWeapon, false, false, false);
  EXPECT_EQ(u->orderController.state, UnitOrderController::kStunned);
  EXPECT_EQ(u->orderController.stunDuration, 2000);
  Unit* immune = Create(kArmoured, 2);
  immune->stunImmune = 1;
  immune->TakeDamage(nullptr, 20.0f, 1000, kStunWeapon, false, false, false);
  EXPECT_EQ(immune->orderController.state, UnitOrderController::kNormal);
}

TEST_F(UnitDamageTest, StartledCreaturesFleeTenToFifteenUnitsInsideTheMap) {
  static std::vector<Z_Vector> fled;
  fled.clear();
  UnitDamageServices::Get().fleeTo = [](Unit&, const Z_Vector& to, bool) { fled.push_back(to); };
  Unit* creature = Create(kCreature, 9, 5.0f, 500.0f);
  Unit* soldier = Create(kSoldier, 1);
  const uint32_t before = Draws(SynchronisedRandoms::kCreatures);
  soldier->AddHealth(-5.0f);
  EXPECT_EQ(Draws(SynchronisedRandoms::kCreatures), before) << "ordinary units are not startled";
  creature->AddHealth(-5.0f);  // no source: angle and distance
  EXPECT_EQ(Draws(SynchronisedRandoms::kCreatures), before + 2);
  const Z_Vector from{20.0f, 500.0f, 0.0f, 1.0f};
  creature->Startle(&from);  // from the east: away to the west, held at x = 2
  EXPECT_EQ(Draws(SynchronisedRandoms::kCreatures), before + 3);
  ASSERT_EQ(fled.size(), 2u);
  const float dx = fled[0].x - 5.0f, dy = fled[0].y - 500.0f;
  const float d2 = dx * dx + dy * dy;
  EXPECT_TRUE(fled[0].x >= 2.0f && d2 <= 15.01f * 15.01f) << fled[0].x << " " << fled[0].y;
  EXPECT_FLOAT_EQ(fled[1].x, 2.0f);
  EXPECT_FLOAT_EQ(fled[1].y, 500.0f);

  // A creature that dies when hurt is killed instead, without a gib and
  // without drawing.
  UnitDamageServices::Get().creatureDiesWhenHurt = [](const Unit&) { return true; };
  creature->AddHealth(-1.0f);
  EXPECT_TRUE(creature->IsDeadOrDying());
  EXPECT_FALSE(creature->IsFree());
  EXPECT_EQ(Draws(SynchronisedRandoms::kCreatures), before + 3);
}

TEST_F(UnitDamageTest, SetHealthToNothingKillsAndKillForDefeatKills) {
  Unit* a = Create(kSoldier, 2);
  a->SetHealth(0.0f);
  EXPECT_TRUE(a->IsDeadOrDying()) << "a unit set to no health does not live on";
  Unit* b = Create(kSoldier, 2);
  b->SetHealth(500.0f, true);
  EXPECT_EQ(b->health, 100.0f);
  b->SetHealth(500.0f, false);
  EXPECT_EQ(b->health, 500.0f);
  b->KillForDefeat();
  EXPECT_TRUE(b->IsDeadOrDying());
  Unit* c = Create(kSoldier, 2);
  c->invincible = 1;
  c->Kill(false);
  EXPECT_FALSE(c->IsDeadOrDying()) << "invincible";
}

// ---- damage over time ----

class DamageOverTime : public UnitDamageTest {
 protected:
  // The game clock moves on and the unit takes its step.
  void Tick(Unit* u, uint32_t ms) {
    g_heard.now += ms;
    u->DamageOverTimeStep();
  }
};

TEST_F(DamageOverTime, StackingModes) {
  struct Case {
    Weapon weapon;
    uint32_t entries;       // after two additions 500 ms apart
    uint32_t secondStart;   // start of the last entry, from the first addition
  };
  for (const Case& c : {Case{kDotChain, 2, 2000}, Case{kDotReplace, 1, 500}, Case{kDotKeep, 1, 0},
                        Case{kDotParallel, 2, 500}, Case{kDotEndless, 1, 0}, Case{kDotMissing, 0, 0}}) {
    Unit* u = Create(kSoldier, 2);
    const uint32_t t0 = g_heard.now;
    u->AddDamageOverTime(c.weapon, nullptr);
    g_heard.now += 500;
    u->AddDamageOverTime(c.weapon, nullptr);
    EXPECT_EQ(u->damageOverTimeList.Count(), c.entries) << c.weapon;
    if (c.entries > 0) {
      const Unit::DamageOverTimeEntry& last = u->damageOverTimeList.Head()->value;
      const Unit::DamageOverTimeEntry& tail = c.entries == 2 ? u->damageOverTimeList.Head()->next->value : last;
      EXPECT_EQ(tail.start - t0, c.secondStart) << c.weapon;
      EXPECT_EQ(tail.lastTick, tail.start);
    }
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(DamageOverTime, AChainedEntryWaitsForThePreviousOne) {
  Unit* u = Create(kSoldier, 2);
  u->AddDamageOverTime(kDotChain, nullptr);
  u->AddDamageOverTime(kDotChain, nullptr);
  u->AddDamageOverTime(kDotChain, nullptr);
  EXPECT_EQ(u->damageOverTimeList.Head()->next->next->value.start, g_heard.now + 4000) << "behind the last";
  // 10 a second while the first runs, the second only after 2000 ms.
  Tick(u, 1000);
  EXPECT_FLOAT_EQ(u->health, 90.0f);
  Tick(u, 1000);
  EXPECT_FLOAT_EQ(u->health, 80.0f);
  Tick(u, 500);  // the first has run out; the second has run 500 ms
  EXPECT_FLOAT_EQ(u->health, 75.0f);
  EXPECT_EQ(u->damageOverTimeList.Count(), 2u);
}

TEST_F(DamageOverTime, DecayingRatesFallAndAZeroDurationHasNoDecay) {
  Unit* u = Create(kSoldier, 2);
  u->AddDamageOverTime(kDotDecay, nullptr);
  EXPECT_FLOAT_EQ(u->damageOverTimeList.Head()->value.decay, 5.0f);  // 10 over 2 seconds
  Tick(u, 1000);
  EXPECT_FLOAT_EQ(u->health, 90.0f);
  EXPECT_FLOAT_EQ(u->damageOverTimeList.Head()->value.rate, 5.0f);
  Tick(u, 1000);
  EXPECT_FLOAT_EQ(u->health, 85.0f);
  EXPECT_FLOAT_EQ(u->damageOverTimeList.Head()->value.rate, 0.0f);

  Unit* z = Create(kSoldier, 2);
  z->AddDamageOverTime(kDotZero, nullptr);
  EXPECT_EQ(z->damageOverTimeList.Head()->value.decay, 0.0f);
  Tick(z, 0);
  EXPECT_FLOAT_EQ(z->health, 100.0f);
  Tick(z, 100);
  EXPECT_EQ(z->damageOverTimeList.Count(), 0u) << "run out";
}

TEST_F(DamageOverTime, AKillByDamageOverTimeIsCreditedOncePaysPowerAndStopsTheList) {
  Unit* hero = Create(kHero, 1);
  Unit* u = Create(kSoldier, 2);
  u->health = 4.0f;
  u->AddDamageOverTime(kDotParallel, hero);
  u->AddDamageOverTime(kDotParallel, hero);
  EXPECT_EQ(u->damageOverTimeList.Head()->value.attackerPlayer, 1);
  Tick(u, 1000);
  EXPECT_TRUE(u->IsDeadOrDying());
  EXPECT_FLOAT_EQ(u->health, -6.0f) << "the second entry did not hurt the dying unit";
  EXPECT_EQ(hero->killCount, 1);
  EXPECT_EQ(std::count(g_heard.calls.begin(), g_heard.calls.end(), "herokill 1"), 1);
  EXPECT_EQ(std::count(g_heard.calls.begin(), g_heard.calls.end(), "lost 2"), 1);
  // Power 2.0 x 0.5 x the 4 hit points it had; experience 1 x 1 x 10.
  EXPECT_FLOAT_EQ(g_heard.power[1], 4.0f);
  EXPECT_FLOAT_EQ(hero->experience, 10.0f);
  Tick(u, 1000);
  EXPECT_FLOAT_EQ(u->health, -6.0f) << "a dying unit takes no further steps";
}

// A weapon hit adds its entry unless the target is immune to weapon effects.
TEST_F(DamageOverTime, WeaponHitsAddEntriesUnlessImmune) {
  Unit* u = Create(kSoldier, 2);
  u->TakeDamage(nullptr, 1.0f, 1000, kDotParallel, false, false, false);
  EXPECT_EQ(u->damageOverTimeList.Count(), 1u);
  u->weaponEffectImmune = 1;
  u->TakeDamage(nullptr, 1.0f, 1000, kDotParallel, false, false, false);
  EXPECT_EQ(u->damageOverTimeList.Count(), 1u);
}

// A dying unit lets go of everything that pointed at it: its selection, its
// three reserved spots, the units that strike it and those it strikes, the
// building it was striking and its slot there; release does the same.
TEST_F(UnitDamageTest, DeathAndReleaseDetachTheUnitFromTheWorld) {
  UnitOrderServices& o = UnitOrderServices::Get();
  o.deselect = [](Unit& u) { g_heard.calls.push_back("deselect " + std::to_string(u.GetOwner())); };
  o.releaseReservation = [](Unit&, int32_t kind) { g_heard.calls.push_back("spot " + std::to_string(kind)); };
  o.leaveBuildingAttackers = [](Unit&, uint32_t b) { g_heard.calls.push_back("leave " + std::to_string(b)); };
  o.releaseBuildingSlot = [](Unit&) { g_heard.calls.push_back("slot"); };
  o.releaseObjectSlot = [](Unit&) { g_heard.calls.push_back("object slot"); };
  UnitViewServices::Get().removeHighlight = [](Unit&) { g_heard.calls.push_back("unhighlight"); };
  UnitDamageServices::Get().forgetSightShares = [](Unit&) { g_heard.calls.push_back("sight"); };
  Unit* victim = Create(kSoldier, 2);
  victim->highlighted = 1;
  Unit* attacker = Create(kSoldier, 1);
  Unit* target = Create(kSoldier, 1);
  victim->AddMeleeAttacker(attacker->GetHandle());
  target->AddMeleeAttacker(victim->GetHandle());
  UnitSuborder* strikeUnit = UnitSuborderPool::Take();
  strikeUnit->type = UnitSuborder::kStrikeUnit;
  strikeUnit->Init(victim, 0, 0, 0, 0);
  strikeUnit->SetDataUnitID(target->GetHandle());
  victim->orderController.PushSuborderFront(strikeUnit);
  UnitSuborder* strikeBuilding = UnitSuborderPool::Take();
  strikeBuilding->type = UnitSuborder::kStrikeBuilding;
  strikeBuilding->Init(victim, 0, 0, 0, 0);
  strikeBuilding->SetDataBuildingID(77);
  victim->orderController.PushSuborderFront(strikeBuilding);
  g_heard.calls.clear();
  victim->OnDeath();
  for (const char* call : {"deselect 2", "unhighlight", "spot 0", "spot 1", "spot 2", "leave 77", "slot", "object slot", "sight"})
    EXPECT_TRUE(Heard(call)) << call;
  EXPECT_EQ(victim->highlighted, 0);
  Unit::AttackerCursor c;
  EXPECT_EQ(victim->FirstMeleeAttacker(c), -1) << "its own attackers are forgotten";
  EXPECT_EQ(target->FirstMeleeAttacker(c), -1) << "it left the set of the unit it struck";
  g_heard.calls.clear();
  attacker->Release();
  EXPECT_TRUE(Heard("deselect 1"));
  EXPECT_FALSE(Heard("unhighlight")) << "it was not highlighted";
  EXPECT_TRUE(Heard("sight"));
  UnitViewServices::Reset();
}

// Leaving the world drops what the unit carries; a carried unit that leaves
// alive is let go by its carrier, a dying one stays on it.
TEST_F(UnitDamageTest, LeavingTheWorldUndoesCarryingLinks) {
  auto link = [](Unit* carrier, Unit* load) {
    carrier->carriedUnit = load->SceneObject::GetHandle();
    load->carrierUnit = carrier->SceneObject::GetHandle();
  };
  Unit* carrier = Create(kSoldier, 1);
  Unit* load = Create(kSoldier, 1);
  link(carrier, load);
  carrier->DetachFromWorld();
  EXPECT_EQ(carrier->carriedUnit, object_handle::kNone);
  EXPECT_EQ(load->carrierUnit, object_handle::kNone);

  link(carrier, load);
  load->DetachFromWorld();
  EXPECT_EQ(carrier->carriedUnit, object_handle::kNone) << "alive: let go";
  EXPECT_EQ(load->carrierUnit, object_handle::kNone);

  link(carrier, load);
  load->orderController.state = UnitOrderController::kDying;
  load->DetachFromWorld();
  EXPECT_EQ(carrier->carriedUnit, load->SceneObject::GetHandle()) << "dying: kept";
}

// The base radius follows the sight range and the owner's sight is redrawn.
TEST_F(UnitDamageTest, RefreshingTheSightRadiusRedrawsTheOwnersSight) {
  Unit* u = Create(kSoldier, 3);
  UnitServices::Get().invalidateLineOfSight = [](int32_t p) { g_heard.calls.push_back("los " + std::to_string(p)); };
  u->radius = 1.0f;
  u->RefreshSightRadius();
  EXPECT_FLOAT_EQ(u->radius, u->GetSightRange());
  EXPECT_TRUE(Heard("los 3"));
}

}  // namespace
