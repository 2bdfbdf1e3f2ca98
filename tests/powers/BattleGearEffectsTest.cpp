/*
 * Runs single effect records, or short chains of them, on gear instances and checks what they do
 * to units, buildings, timers, attachments and other instances. A test adds its records first,
 * then calls Start to build the definitions, and only then creates units and instances and runs
 * records by index, so the order of the adds fixes the numbers used later. Outcomes are read from
 * the objects themselves, from hooks that stand in for the outside world, and from the draw count
 * of the synchronised generator. Hooks are global, so they are uninstalled after each test. The
 * last test reads modifiers back through the unit's own damage, sight and animation code.
 */
#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/PlayerStatistics.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectVisuals.h"
#include "powers/BattleGearEffectHooks.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitEffect.h"
#include "tests/powers/BattleGearFixture.h"
#include "units/UnitOrderController.h"

namespace {

using namespace gearfix;
using Ints = std::vector<int32_t>;

// An effect record of the kind: no owner, target or area flags, every id -1.
BattleGearEffectRecord& AddEffect(kit::KitDatabase& db, int32_t kind, int32_t next = -1) {
  BattleGearEffectRecord& e = db.Add<99>();
  e.nextEffect = next;
  e.kind = kind;
  // Index 0 is a real timer, entry or effect type in the tests below, so a zeroed field would
  // silently name one. Starting from -1, a test sets just the fields its kind needs.
  e.areaFilter = e.animation = e.variant = e.modelOrJoint = e.weapon = e.effectType = e.unitBone = -1;
  e.entry = e.timer = e.definition = e.gearType = e.sound = e.decalType = e.unitType = e.objectType = -1;
  e.areaArc = 360.0f;
  return e;
}

class GearEffects : public GearTest {
 protected:
  void TearDown() override {
    // The hooks go before the base class tears down the rest, so nothing released there reaches a
    // lambda of the finished test.
    BattleGearEffectHooks::Uninstall();
    GearTest::TearDown();
  }
  // Runs one record of the loaded table on the instance.
  static void Run(BattleGearInstance* g, int32_t effect) {
    const BattleGearEffectRecord* r = BattleGearDefinitions::GetEffect(effect);
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // carries on.
    ASSERT_NE(r, nullptr) << effect;
    g->RunEffect(*r);
  }
  // A count that only makes sense as a difference: tests read it before and after a Run.
  static uint32_t Draws() { return SynchronisedRandoms::General().DrawCount(); }
};

TEST_F(GearEffects, ChainsRunInOrderCutAtARevisitedRecordAndStopWithTheirInstance) {
  // 0 -> 1 -> back to 0: the chain runs 0 and 1 once each.
  AddEffect(db_, 33, 1).value = 2.0f;
  AddEffect(db_, 33, 0).value = 3.0f;
  // 2 -> a record that does not exist: 2 runs, the chain ends.
  AddEffect(db_, 33, 40).value = 5.0f;
  // 3 releases the instance: 4 (restart a timer) must not run on the free record.
  AddEffect(db_, 97, 4);
  AddEffect(db_, 19).timer = 0;
  // Without a target flag a record of kind 33 has no unit to work on, so the multipliers would
  // stay at 1.
  for (auto* e : {&db_.At<99>(0), &db_.At<99>(1), &db_.At<99>(2)}) e->onOwner = 1;
  AddEntry(db_, 0, -1).firstEffect = 0;
  AddEntry(db_, 0, -1).firstEffect = 2;
  AddEntry(db_, 0, -1).firstEffect = 3;
  AddDefinition(db_, 0);
  Start();
  // The chain is looked up by entry, not by effect: entry 1 starts at record 2. Entry 9 does not
  // exist and gives an empty chain.
  EXPECT_EQ(BattleGearDefinitions::GetEffectChain(0), (Ints{0, 1}));
  EXPECT_EQ(BattleGearDefinitions::GetEffectChain(1), (Ints{2}));
  EXPECT_TRUE(BattleGearDefinitions::GetEffectChain(9).empty());

  Unit* owner = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* g = Create(0, owner);
  g->RunEffectChain(0);
  // The multiplier goes from 1 to 2 to 6; running record 0 again after the link back would give
  // 12. Entry 1 then multiplies by 5 to reach 30.
  EXPECT_FLOAT_EQ(owner->damageMultiplier, 6.0f);
  g->RunEffectChain(1);
  EXPECT_FLOAT_EQ(owner->damageMultiplier, 30.0f);
  g->RunEffectChain(2);
  // Instances are pool records, so g can still be read after its release. Its timer 0 shows
  // whether record 4 ran on the freed record.
  EXPECT_FALSE(g->InUse());
  EXPECT_EQ(g->timers[0].running, 0) << "a record after the release ran";
}

TEST_F(GearEffects, AreaRadiusArcAndFilter) {
  AddOpenFilter(db_);  // filter 0
  // Neither onOwner nor onTarget is set, so a changed multiplier can only come from the area.
  auto area = [this](float radius, float arc, int32_t filter) {
    BattleGearEffectRecord& e = AddEffect(db_, 33);
    e.inArea = 1;
    e.areaRadius = radius;
    e.areaArc = arc;
    e.areaFilter = filter;
    e.value = 2.0f;
  };
  area(10.0f, 90.0f, 0);   // 0
  area(10.0f, 360.0f, 0);  // 1
  area(10.0f, 360.0f, -1); // 2: no area filter
  area(0.0f, 360.0f, 0);   // 3: no radius
  AddDefinition(db_, -1);
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  Z_Vector f;
  owner->GetForwardVector(f, false);
  const float fx = f.x, fy = f.y;
  // The facing turned by a quarter, so that c * f + s * r is the point at the wanted angle. A
  // 90-degree arc reaches 45 degrees to either side, hence units at 44 and 46 on both sides of its
  // edge.
  const float rx = fy, ry = -fx;  // to the owner's side
  // Units 6 away at these angles from the facing, one on the owner's spot
  // and one beyond the radius.
  const float degrees[] = {0.0f, 44.0f, -44.0f, 46.0f, -46.0f, 180.0f};
  std::vector<Unit*> ring;
  for (float d : degrees) {
    const double a = double(d) * 3.14159265358979 / 180.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    ring.push_back(MakeUnit(kSoldier, 1, 100.0f + 6.0f * (c * fx + s * rx), 100.0f + 6.0f * (c * fy + s * ry)));
  }
  // At distance zero there is no direction to compare with the arc; such a unit is expected to
  // count as inside it.
  Unit* onSpot = MakeUnit(kSoldier, 1, 100.0f, 100.0f);
  Unit* far = MakeUnit(kSoldier, 1, 100.0f + 11.0f * fx, 100.0f + 11.0f * fy);
  BattleGearInstance* g = Create(0, owner);

  // Eight values: the six ring units in the order of degrees, then the one on the spot, then the
  // one 11 away, which is past the radius of 10.
  auto multipliers = [&] {
    std::vector<float> out;
    for (Unit* u : ring) out.push_back(u->damageMultiplier);
    out.push_back(onSpot->damageMultiplier);
    out.push_back(far->damageMultiplier);
    return out;
  };
  // The two records without a working area run first, while every multiplier is still 1, so any
  // effect of theirs would be visible.
  Run(g, 2);
  Run(g, 3);
  EXPECT_EQ(multipliers(), (std::vector<float>(8, 1.0f))) << "no filter or no radius: no area";
  Run(g, 0);
  EXPECT_EQ(multipliers(), (std::vector<float>{2, 2, 2, 1, 1, 1, 2, 1})) << "a 90-degree arc";
  Run(g, 1);
  EXPECT_EQ(multipliers(), (std::vector<float>{4, 4, 4, 2, 2, 2, 4, 1})) << "the full circle";
  EXPECT_FLOAT_EQ(owner->damageMultiplier, 4.0f) << "the owner stands in its own area";
}

// Kind 17 with its switch at 1 sets the flag when applied to the owner, but through an area it
// writes 0 despite the same switch. The near unit starts with the flag set by hand: it must
// survive record 0, which concerns the owner alone, and be cleared by record 1.
TEST_F(GearEffects, HealerFlagInAnAreaAlwaysClears) {
  AddOpenFilter(db_);
  AddEffect(db_, 17).onOwner = 1;
  BattleGearEffectRecord& area = AddEffect(db_, 17);
  area.inArea = 1;
  area.areaRadius = 5.0f;
  area.areaFilter = 0;
  for (int32_t i : {0, 1}) db_.At<99>(i).switchValue = 1;
  AddDefinition(db_, -1);
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  Unit* near = MakeUnit(kSoldier, 1, 101.0f, 100.0f);
  near->healerOverride = 1;
  BattleGearInstance* g = Create(0, owner);
  Run(g, 0);
  EXPECT_EQ(owner->healerOverride, 1);
  EXPECT_EQ(near->healerOverride, 1);
  Run(g, 1);
  EXPECT_EQ(near->healerOverride, 0);
  EXPECT_EQ(owner->healerOverride, 0) << "the owner stands in its own area";
}

// Each pair undoes itself, and a value of 0 changes nothing on either side.
TEST_F(GearEffects, DividingPairsSkipZeroAndUndoThemselves) {
  struct Pair {
    int32_t up, down;
    std::function<float(const Unit&)> field;
  };
  // The first pair is read as the product of two fields, so a change to either of them shows.
  const Pair pairs[] = {
      {24, 25, [](const Unit& u) { return u.damageMultiplier * u.animationRateFactors[0]; }},
      {29, 30, [](const Unit& u) { return u.buildingDamageMultiplier; }},
      {33, 34, [](const Unit& u) { return u.damageMultiplier; }},
      {38, 39, [](const Unit& u) { return u.damageTakenScale; }},
      {56, 57, [](const Unit& u) { return u.maxHealthMultiplier; }},
      {90, 91, [](const Unit& u) { return u.damageDealtMultiplier; }},
  };
  // Each pair gets four records: up with 0, down with 0, up with 0.5, down with 0.5. Kinds 33 and
  // 34, third in the list, therefore own records 8 to 11, and the loop below moves on by four.
  for (const Pair& p : pairs)
    for (float v : {0.0f, 0.5f}) {
      AddEffect(db_, p.up).value = v;
      AddEffect(db_, p.down).value = v;
    }
  for (uint32_t i = 0; i < db_.RecordCount(99); ++i) db_.At<99>(i).onOwner = 1;
  AddDefinition(db_, -1);
  Start();
  int32_t record = 0;
  for (const Pair& p : pairs) {
    // A new unit for each pair, so that no earlier multiplier is mixed into the value read as
    // before.
    Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
    BattleGearInstance* g = Create(0, u);
    const float before = p.field(*u);
    Run(g, record);
    EXPECT_EQ(p.field(*u), before) << p.up << " with 0";
    Run(g, record + 1);
    EXPECT_EQ(p.field(*u), before) << p.down << " with 0";
    Run(g, record + 2);
    EXPECT_NE(p.field(*u), before) << p.up;
    Run(g, record + 3);
    // Exact equality can be asked for because 0.5 is a power of two: multiplying by it and
    // dividing again loses no bits.
    EXPECT_EQ(p.field(*u), before) << p.down << " undoes " << p.up;
    record += 4;
  }
}

TEST_F(GearEffects, HealthOverTimeIsNonLethalAndCreditsTheGiver) {
  BattleGearEffectRecord& drain = AddEffect(db_, 26);  // 0: non-lethal drain, 100 a second
  drain.onTarget = 1;
  // For a drain the switch decides whether it may kill: set, it stops at 0.1 health; left at 0, as
  // in record 3, it goes all the way.
  drain.switchValue = 1;
  drain.value = -100.0f;
  BattleGearEffectRecord& blow = AddEffect(db_, 41);  // 1: 500 at once
  blow.onTarget = 1;
  blow.value = -500.0f;
  BattleGearEffectRecord& heal = AddEffect(db_, 26);  // 2: heals 10 a second
  heal.onTarget = 1;
  heal.switchValue = 1;
  heal.value = 10.0f;
  BattleGearEffectRecord& lethal = AddEffect(db_, 26);  // 3: lethal drain
  lethal.onTarget = 1;
  lethal.value = -100.0f;
  BattleGearDefinitionRecord& d = AddDefinition(db_, -1);
  // The experience check needs a factor on the definition and on the hero's unit type, and a
  // maximum level that leaves the hero room to learn.
  d.experienceFactor = 1.0f;
  db_.At<24>(kHero).experienceFactor = 1.0f;
  db_.At<24>(kHero).maxExperienceLevel = 5;
  Start();
  Unit* hero = MakeUnit(kHero, 0, 50.0f, 50.0f);
  Unit* victim = MakeUnit(kSoldier, 1, 55.0f, 50.0f);
  BattleGearInstance* g = Create(0, hero);
  g->giverUnit = H(hero);
  g->targetUnit = H(victim);
  // Kind 26 scales its value by the time since lastTick, here 1000 ms, so a Run applies exactly
  // one second's worth: -100 for the drains, +10 for the heal. Neither g_now nor lastTick is
  // changed by the test in between, so each Run counts the same second.
  g->lastTick = g_now - 1000;  // one second since the last tick

  victim->health = 5.0f;
  Run(g, 0);
  // 5 - 100 would be far below zero, so the floor of 0.1 applies. The second Run then finds the
  // unit at the floor and leaves it there.
  EXPECT_NEAR(victim->health, 0.1f, 1e-6f) << "left at 0.1";
  EXPECT_FALSE(victim->IsDeadOrDying());
  EXPECT_EQ(hero->killCount, 0);
  EXPECT_GT(hero->experience, 0.0f) << "a hero giver learns from the damage";
  Run(g, 0);
  EXPECT_NEAR(victim->health, 0.1f, 1e-6f) << "a unit at 0.1 is not drained";
  Run(g, 2);
  EXPECT_NEAR(victim->health, 10.1f, 1e-5f) << "heals the living";

  // The lethal drain kills and records the kill in the statistics.
  Run(g, 3);
  // Health is 10.1 at this point, so one second at -100 is enough to kill.
  EXPECT_TRUE(victim->IsDeadOrDying());
  EXPECT_EQ(hero->killCount, 1);
  EXPECT_EQ(PlayerManager::players[0].statistics.EnemyUnitsKilled(), 1u);
  EXPECT_EQ(PlayerManager::players[1].statistics.GetUnitsLostTo(0), 1u);

  // The immediate change counts the kill, not the statistics.
  Unit* second = MakeUnit(kSoldier, 1, 56.0f, 50.0f);
  g->targetUnit = H(second);
  // Kind 41 takes its 500 at once, without regard to lastTick.
  Run(g, 1);
  EXPECT_TRUE(second->IsDeadOrDying());
  EXPECT_EQ(hero->killCount, 2);
  EXPECT_EQ(PlayerManager::players[0].statistics.EnemyUnitsKilled(), 1u);
}

TEST_F(GearEffects, StunTruncatesToWholeSecondsAndPauseKeepsMilliseconds) {
  AddEffect(db_, 32).onOwner = 1;
  AddEffect(db_, 87).onOwner = 1;
  AddEffect(db_, 32).onOwner = 1;  // 2: switch 0 resets
  for (int32_t i : {0, 1}) {
    db_.At<99>(i).value = 2.9f;
    db_.At<99>(i).switchValue = 1;
  }
  AddDefinition(db_, -1);
  Start();
  Unit* a = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  Unit* b = MakeUnit(kSoldier, 0, 60.0f, 50.0f);
  Run(Create(0, a), 0);
  // Kind 32 cuts 2.9 down to 2 whole seconds, giving 2000 ms, while kind 87 keeps the fraction and
  // gives 2900 ms.
  EXPECT_EQ(a->orderController.state, UnitOrderController::kStunned);
  EXPECT_EQ(a->orderController.stunDuration, 2000);
  Run(Create(0, b), 1);
  EXPECT_EQ(b->orderController.state, UnitOrderController::kPaused);
  EXPECT_EQ(b->orderController.pauseDuration, 2900);
  // A different instance ends the stun, because the state lives in the unit's order controller and
  // not in the instance that set it.
  Run(Create(0, a), 2);
  EXPECT_EQ(a->orderController.state, UnitOrderController::kNormal);
}

// Slots, timers, entries and bits from the records are checked before use.
TEST_F(GearEffects, IndicesFromRecordsAreChecked) {
  // Static, because the hook's lambda captures nothing and could not reach an ordinary local.
  static uint32_t shownMask = 0;
  struct Case {
    int32_t kind;
    std::function<void(BattleGearEffectRecord&)> set;
  };
  // Valid timer slots are 0 to 2 and valid entries 0 to 331, so 3 and 332 are the first values
  // past the end, and -1 and -5 lie below the start.
  const Case cases[] = {
      {19, [](auto& e) { e.timer = -1; }},        {19, [](auto& e) { e.timer = 3; }},
      {20, [](auto& e) { e.timer = -1; }},        {21, [](auto& e) { e.timer = 3; }},
      {7, [](auto& e) { e.effectSlot = -1; e.effectType = 0; e.onOwner = 1; }},
      {44, [](auto& e) { e.effectSlot = 3; }},    {10, [](auto& e) { e.entry = 332; }},
      {10, [](auto& e) { e.entry = -5; }},        {88, [](auto& e) { e.attachmentSlot = 3; e.onOwner = 1; }},
      {89, [](auto& e) { e.attachmentSlot = -1; e.onOwner = 1; }},
      {12, [](auto& e) { e.attachmentFlagBit = -1; e.switchValue = 1; e.onOwner = 1; }},
  };
  // Adding in list order makes a case's position its record index; the four timer records follow
  // directly after the last case.
  for (const Case& c : cases) c.set(AddEffect(db_, c.kind));
  // Timer durations: negative and non-finite give 0.
  for (float v : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.5f}) {
    BattleGearEffectRecord& e = AddEffect(db_, 20);
    e.timer = 1;
    e.value = v;
  }
  AddDefinition(db_, -1);
  Start();
  BattleGearEffectHooks hooks;
  hooks.showEffectAttachments = [](Unit&, uint32_t mask, bool) { shownMask = mask; };
  // A non-zero attachment, so the record for slot 3 cannot pass merely because there was nothing
  // to store.
  hooks.createAttachment = [](Unit&, int32_t, int32_t, float) -> uint32_t { return 7; };
  BattleGearEffectHooks::Install(hooks);
  Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* g = Create(0, u);
  const BattleGearInstance::Timer before[3] = {g->timers[0], g->timers[1], g->timers[2]};
  for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) Run(g, i);
  for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(g->timers[t].running, before[t].running);
  // Kind 10 was given entries 332 and -5; neither may touch a bit that belongs to another entry.
  EXPECT_TRUE(g->enabledEntries.all());
  // In two's complement -1 has all its bits set, so its low five bits make 31.
  EXPECT_EQ(shownMask, 1u << 31) << "the bit number's low five bits";
  // In milliseconds, for -1, NaN, infinity and 1.5 seconds in that order.
  const uint32_t expected[] = {0, 0, 0, 1500};
  for (int32_t i = 0; i < 4; ++i) {
    // Stopped before each record, so running being 1 afterwards proves that this record started
    // the timer, even with a duration of 0.
    g->StopTimer(1);
    Run(g, int32_t(std::size(cases)) + i);
    EXPECT_EQ(g->timers[1].duration, expected[i]) << i;
    EXPECT_EQ(g->timers[1].running, 1);
  }
}

TEST_F(GearEffects, SpawningByReplacementModeAndPlayerLimit) {
  AddOpenFilter(db_);  // 0
  // Definitions 0..3: spawned ones, modes 0 (two per target), 2, 3, and one
  // limited to two per player (4) and that replaces its oldest (5).
  for (int32_t mode : {0, 2, 3}) {
    BattleGearDefinitionRecord& d = AddDefinition(db_, -1, 0);
    d.spawnReplacementMode = mode;
    d.maxPerTarget = mode == 0 ? 2 : 0;
  }
  AddDefinition(db_, -1);  // 3: the spawner
  AddDefinition(db_, -1, 0).maxPerPlayer = 1;  // 4
  BattleGearDefinitionRecord& oldest = AddDefinition(db_, -1, 0);  // 5
  oldest.maxPerPlayer = 1;
  oldest.replaceOldest = 1;
  // Record and definition numbers part ways here: records 0 to 4 spawn definitions 0, 1, 2, 4 and
  // 5, as 3 is the spawner. Below, spawnOn takes a record and on() takes a definition, so record 3
  // is checked with definition 4.
  for (int32_t d : {0, 1, 2, 4, 5}) {
    BattleGearEffectRecord& e = AddEffect(db_, 22);
    e.onTarget = 1;
    e.definition = d;
  }
  BattleGearEffectRecord& child = AddEffect(db_, 22);  // 5: a child at a location
  child.onTarget = 1;
  child.definition = 1;
  child.asChild = 1;
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  Unit* a = MakeUnit(kSoldier, 1, 55.0f, 50.0f);
  Unit* b = MakeUnit(kSoldier, 1, 60.0f, 50.0f);
  BattleGearInstance* g = Create(3, owner);
  g->ownerPlayer = 0;
  // Gives the pool indices of the unit's live instances of one definition, in the order of the
  // unit's list. Comparing such lists tells a kept instance from a replaced one.
  auto on = [](const Unit* u, int32_t definition) {
    Ints out;
    for (uint32_t i = 0; i < u->gearInstances.Count(); ++i) {
      const BattleGearInstance* s = BattleGearInstancePool::GetInstance(u->gearInstances.At(i));
      if (s && s->InUse() && s->definitionIndex == definition) out.push_back(s->index);
    }
    return out;
  };
  auto spawnOn = [&](Unit* u, int32_t record) {
    g->targetUnit = H(u);
    // The clock moves with each spawn, so activation times differ and the earliest one is never a
    // tie.
    g_now += 10;
    Run(g, record);
  };
  spawnOn(a, 0);
  spawnOn(a, 0);
  const Ints two = on(a, 0);
  ASSERT_EQ(two.size(), 2u);
  spawnOn(a, 0);
  Ints three = on(a, 0);
  EXPECT_EQ(three.size(), 2u) << "mode 0 keeps the maximum";
  // With two holding x and y, the third spawn releases x and adds z. The list is then y, z, so its
  // front is the old back.
  EXPECT_EQ(three.front(), two.back()) << "the earliest activated went";
  const BattleGearInstance* spawned = BattleGearInstancePool::GetInstance(three.front());
  // A spawned instance is switched on at once and goes back to the pool when it is switched off.
  EXPECT_TRUE(spawned->active && spawned->releaseOnDeactivation);
  EXPECT_EQ(spawned->ownerPlayer, 0);

  spawnOn(a, 1);
  const Ints first = on(a, 1);
  spawnOn(a, 1);
  EXPECT_EQ(on(a, 1).size(), 1u) << "mode 2 replaces";
  spawnOn(a, 2);
  const Ints kept = on(a, 2);
  spawnOn(a, 2);
  EXPECT_EQ(on(a, 2), kept) << "mode 3 keeps the first";

  // The limit is counted over the player's instances and not per target: the one on a uses it up,
  // so b gets none. Record 4 has the same limit with replaceOldest, where the one on a gives way
  // to the one on b.
  spawnOn(a, 3);
  spawnOn(b, 3);
  EXPECT_EQ(on(a, 4).size(), 1u);
  EXPECT_TRUE(on(b, 4).empty()) << "the player's limit";
  spawnOn(a, 4);
  spawnOn(b, 4);
  EXPECT_TRUE(on(a, 5).empty()) << "the oldest made room";
  EXPECT_EQ(on(b, 5).size(), 1u);

  // A location spawn: owned by the location, a child released with its parent.
  g->ClearTarget();
  g->targetLocation = Z_Vector{70.0f, 70.0f, 0.0f, 1.0f};
  g->hasTargetLocation = 1;
  ASSERT_TRUE(g->Activate());
  // Set again after Activate, so the record finds a location whatever activation did with the
  // first one.
  g->targetLocation = Z_Vector{70.0f, 70.0f, 0.0f, 1.0f};
  g->hasTargetLocation = 1;
  Run(g, 5);
  ASSERT_EQ(g->children.size(), 1u);
  BattleGearInstance* c = BattleGearInstancePool::GetInstance(g->children[0]);
  EXPECT_TRUE(c->ownedByLocation);
  EXPECT_EQ(c->GetOwnerPlayer(), 0) << "a child answers with its parent's owner";
  // The index is kept so the child can be looked up in the pool again after its release.
  const int32_t childIndex = c->index;
  g->Deactivate();
  EXPECT_FALSE(BattleGearInstancePool::GetInstance(childIndex)->InUse());
}

// Definition 0 spawns itself on its owner with mode 2, so the instance to be replaced is the very
// one running the record. Its release has to end both the spawn and the chain: the unit is left
// with no instance, and its multiplier stays at 1 because record 1 never runs.
TEST_F(GearEffects, ASpawnThatReplacesItsSpawnerStops) {
  AddOpenFilter(db_);
  BattleGearDefinitionRecord& d = AddDefinition(db_, -1, 0);
  d.spawnReplacementMode = 2;
  BattleGearEffectRecord& e = AddEffect(db_, 22, 1);
  e.onOwner = 1;
  e.definition = 0;
  AddEffect(db_, 33).onOwner = 1;
  db_.At<99>(1).value = 2.0f;
  AddEntry(db_, 0, -1).firstEffect = 0;
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* g = Create(0, u);
  g->RunEffectChain(0);
  EXPECT_FALSE(g->InUse());
  EXPECT_EQ(u->gearInstances.Count(), 0u) << "nothing spawned after the spawner went";
  EXPECT_FLOAT_EQ(u->damageMultiplier, 1.0f);
}

// The draws come from the synchronised generator, in a fixed number.
TEST_F(GearEffects, SeededDrawsForKnockBackAndObjects) {
  BattleGearEffectRecord& k = AddEffect(db_, 15);
  k.onTarget = 1;
  k.knockBackForce = 10;
  k.forceSpread = 3;
  k.launchAngle = 30.0f;
  k.angleSpread = 10.0f;
  BattleGearEffectRecord& o = AddEffect(db_, 67);
  o.onOwner = 1;
  o.objectType = 4;
  AddDefinition(db_, -1);
  Start();
  static int32_t made = 0;
  static Z_Quaternion turned;
  BattleGearEffectHooks hooks;
  // The hook makes an object on its first call and none after that, so the same record can be
  // tested both with and without one.
  hooks.createObject = [](int32_t, int32_t, const Z_Vector&) { return made++ < 1 ? ObjectHandle(77) : object_handle::kNone; };
  hooks.setObjectRotation = [](ObjectHandle, const Z_Quaternion& q) { turned = q; };
  BattleGearEffectHooks::Install(hooks);

  auto throwOnce = [&](Z_Vector& landing) {
    SynchronisedRandoms::Seed(7);
    Unit* owner = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
    Unit* victim = MakeUnit(kSoldier, 1, 53.0f, 50.0f);
    BattleGearInstance* g = Create(0, owner);
    g->targetUnit = H(victim);
    // Read after the units and the instance are made, so that draws taken by their creation are
    // not counted.
    const uint32_t before = Draws();
    Run(g, 0);
    EXPECT_EQ(Draws() - before, 2u) << "force, then angle";
    EXPECT_EQ(victim->orderController.state, UnitOrderController::kThrown);
    landing = victim->orderController.knockBackTarget;
    // Everything is removed again so that the second throw starts from the same positions on an
    // equally empty field.
    BattleGearInstancePool::ReleaseInstance(g);
    UnitManager::DestroyUnit(owner);
    UnitManager::DestroyUnit(victim);
  };
  Z_Vector a, b;
  throwOnce(a);
  throwOnce(b);
  // Compared bit by bit: an equal seed has to give an identical landing point, not merely a close
  // one.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the same seed throws the same way";

  Unit* owner = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* g = Create(0, owner);
  uint32_t before = Draws();
  Run(g, 1);
  EXPECT_EQ(Draws() - before, 1u) << "one angle for the object made";
  // The quaternion started at its default, so a different value shows that the hook was called
  // with a real rotation.
  EXPECT_NE(turned, Z_Quaternion());
  before = Draws();
  Run(g, 1);
  EXPECT_EQ(Draws() - before, 0u) << "no object, no draw";
}

TEST_F(GearEffects, RestartingReactivatesOnlyPassiveTopLevelInstances) {
  AddDefinition(db_, -1);                   // 0: passive
  AddDefinition(db_, -1).targetingKind = 2;  // 1: switched on
  AddEffect(db_, 46).onOwner = 1;
  AddEffect(db_, 102).onOwner = 1;
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* passive = Create(0, u);
  BattleGearInstance* switched = Create(1, u);
  // Kind 102 looks at whose side an instance is on, so both need an owning player.
  passive->ownerPlayer = switched->ownerPlayer = 0;
  ASSERT_TRUE(passive->Activate());
  ASSERT_TRUE(switched->Activate());
  const uint32_t stamp = passive->activationTime;
  // Without this step a renewed activation would carry the same time as the first, and the
  // comparison with stamp could not see it.
  g_now += 100;
  // A third instance runs the records, so that the two being checked are not also the one at work.
  BattleGearInstance* runner = Create(0, u);
  Run(runner, 0);
  EXPECT_TRUE(passive->active);
  EXPECT_NE(passive->activationTime, stamp) << "deactivated and activated again";
  EXPECT_FALSE(switched->active);
  // Record 0 left this one off; it has to be on again before 102 can be seen to leave it alone.
  ASSERT_TRUE(switched->Activate());
  Run(runner, 1);
  EXPECT_TRUE(switched->active) << "102 leaves instances of the unit's own side";

  // An instance that goes back to the pool when switched off changes the
  // list under the walk: the walk starts again and still ends.
  BattleGearInstance* passing = Create(1, u);
  passing->releaseOnDeactivation = 1;
  ASSERT_TRUE(passing->Activate());
  Run(runner, 0);
  EXPECT_FALSE(passing->InUse());
  EXPECT_TRUE(passive->active);
  EXPECT_FALSE(switched->active);
}

TEST_F(GearEffects, TeleportMovesTheAuraToAnOwnBuilding) {
  BattleGearTargetFilterRecord& keep = AddOpenFilter(db_);
  // Narrows the filter to buildings of type 1, the type that MakeBuilding is given below.
  keep.buildingType0 = 1;
  BattleGearEffectRecord& e = AddEffect(db_, 61);
  e.onOwner = 1;
  e.areaFilter = 0;
  e.value = 6.0f;
  AddDefinition(db_, -1);
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  Unit* member = MakeUnit(kSoldier, 0, 52.0f, 50.0f);
  BattleGearInstance* g = Create(0, owner);
  // Put in by hand, since no tick runs here that could collect the aura.
  g->aura.push_back(H(member));
  g->targetLocation = Z_Vector{150.0f, 150.0f, 0.0f, 1.0f};
  g->hasTargetLocation = 1;
  Run(g, 0);
  EXPECT_FLOAT_EQ(member->position.x, 52.0f) << "no building of the type there";
  // 3 away from the target location, within the record's value of 6.
  ASSERT_NE(MakeBuilding(0, 153.0f, 150.0f, 1), nullptr);
  Run(g, 0);
  // The tolerance is wide on purpose: the member must arrive near the building, but its exact spot
  // there is not fixed.
  EXPECT_NEAR(member->position.x, 150.0f, 20.0f);
  EXPECT_NEAR(member->position.y, 150.0f, 20.0f);
  EXPECT_FLOAT_EQ(owner->position.x, 50.0f) << "only the aura moves";
}

TEST_F(GearEffects, AttachmentSlotsHoldAndReleaseTheirAttachment) {
  static std::vector<uint32_t> released;
  static uint32_t next = 0;
  released.clear();
  BattleGearEffectRecord& add = AddEffect(db_, 88);
  add.onOwner = 1;
  add.attachmentSlot = 2;
  add.modelOrJoint = 9;
  AddEffect(db_, 89).onOwner = 1;
  db_.At<99>(1).attachmentSlot = 2;
  AddDefinition(db_, -1);
  Start();
  BattleGearEffectHooks hooks;
  // The number tells which call made it: model 9 gives 90, plus the running count, so the first
  // attachment is 91 and the second 92.
  hooks.createAttachment = [](Unit&, int32_t model, int32_t, float) { return uint32_t(model * 10) + ++next; };
  hooks.releaseAttachment = [](Unit&, uint32_t a) { released.push_back(a); };
  BattleGearEffectHooks::Install(hooks);
  Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* g = Create(0, u);
  Run(g, 0);
  EXPECT_EQ(g->attachments[2], 91u);
  // Slot 2 still holds 91. The second run has to release it as 92 takes its place, or nobody would
  // hold 91 any longer.
  Run(g, 0);
  EXPECT_EQ(released, (std::vector<uint32_t>{91})) << "a slot's attachment is not forgotten";
  Run(g, 1);
  // 0 marks an empty slot; clearing it keeps 92 from being released a second time.
  EXPECT_EQ(g->attachments[2], 0u);
  EXPECT_EQ(released, (std::vector<uint32_t>{91, 92}));
}

TEST_F(GearEffects, RemovingTheOwnerEndsTheChain) {
  AddEffect(db_, 74, 1);
  AddEffect(db_, 33).onOwner = 1;
  AddEntry(db_, 0, -1).firstEffect = 0;
  AddDefinition(db_, -1);
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  // The handle is taken first, because u must not be followed once the chain has removed the unit;
  // looking the handle up is how the test sees that it is gone.
  const ObjectHandle h = H(u);
  BattleGearInstance* g = Create(0, u);
  g->RunEffectChain(0);
  EXPECT_EQ(GetUnitByHandle(h), nullptr);
  EXPECT_FALSE(g->InUse()) << "the instance went with its owner";

  Building* b = MakeBuilding(0, 80.0f, 80.0f);
  ASSERT_NE(b, nullptr);
  const ObjectHandle bh = b->GetHandle();
  // The same record on an instance attached to a building: there it removes the building.
  g = BattleGearInstancePool::CreateInstance(0);
  g->AttachToBuilding(bh);
  g->RunEffectChain(0);
  EXPECT_EQ(GetBuildingByHandle(bh), nullptr);
}

TEST_F(GearEffects, DamageIsCreditedToTheGiverForUnitsAndTheOwnerForBuildings) {
  AddOpenFilter(db_);
  db_.At<104>(0).targetsBuildings = 1;
  // Keeps the owner, who stands at the centre of the area, from being hit by its own 500 damage.
  db_.At<104>(0).allowsOwner = 0;
  BattleGearEffectRecord& e = AddEffect(db_, 14);
  e.onTarget = 1;
  e.inArea = 1;
  e.areaRadius = 5.0f;
  e.areaFilter = 0;
  e.damage = 500;
  AddDefinition(db_, -1);
  Start();
  // The distances separate the two ways to be hit. The giver at 10, 10 and the victim at 200, 200
  // are far outside the radius of 5 around the owner, so the victim is reached only as the target,
  // while the building 2 away is reached only by the area.
  Unit* giver = MakeUnit(kSoldier, 2, 10.0f, 10.0f);
  Unit* owner = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  Unit* victim = MakeUnit(kSoldier, 1, 200.0f, 200.0f);
  Building* b = MakeBuilding(1, 52.0f, 50.0f);
  ASSERT_NE(b, nullptr);
  BattleGearInstance* g = Create(0, owner);
  g->giverUnit = H(giver);
  g->targetUnit = H(victim);
  const float hp = b->GetHitPoints();
  Run(g, 0);
  EXPECT_TRUE(victim->IsDeadOrDying());
  EXPECT_EQ(giver->killCount, 1);
  EXPECT_EQ(owner->killCount, 0);
  EXPECT_LT(b->GetHitPoints(), hp) << "the area reaches buildings for damage";
}

TEST_F(GearEffects, CaptureEmptiesTheGarrisonAndTakesTheBuilding) {
  db_.At<24>(kSoldier).garrisonFlag = 1;
  // 0: no angle spread; 1: the same throw with one.
  for (float spread : {0.0f, 10.0f}) {
    BattleGearEffectRecord& e = AddEffect(db_, 85);
    e.onOwner = 1;
    e.knockBackForce = 5;
    e.forceSpread = 2;
    e.launchAngle = 40.0f;
    e.angleSpread = spread;
  }
  AddDefinition(db_, -1);
  Start();
  {
    // Table 25 is read by itself after Start, so that the one building type in use has garrison
    // room for the two defenders and the taker.
    kit::KitDatabase types;
    auto& t = types.Add<25>();
    t.side = 1;
    t.baseMaxHitPoints = 1000;
    t.garrisonFlag = 1;
    t.garrisonCapacity = 4;
    buildfix::ClearEffectIds(t);
    // 0 would make this type, which has index 0, its own upgrade.
    t.upgradesTo = t.upgradedFrom = -1;
    const std::vector<uint8_t> bytes = types.TableBytes(25);
    ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
  }
  // Two units are thrown. Without angle spread each takes two draws, direction and force, which
  // makes 4; with it each takes three, which makes 6. The third case repeats the second so that
  // their landing points can be compared.
  struct Case {
    int32_t record;
    uint32_t draws;  // per thrown unit: direction, angle when spread, force
  } cases[] = {{0, 4}, {1, 6}, {1, 6}};
  std::vector<Z_Vector> landings;
  for (const Case& c : cases) {
    SynchronisedRandoms::Seed(11);
    Building* tower = MakeBuilding(1, 80.0f, 80.0f);
    ASSERT_NE(tower, nullptr);
    Unit* x = MakeUnit(kSoldier, 1, 85.0f, 80.0f);
    Unit* y = MakeUnit(kSoldier, 1, 86.0f, 80.0f);
    Unit* taker = MakeUnit(kSoldier, 0, 87.0f, 80.0f);
    ASSERT_TRUE(tower->GarrisonUnit(x));
    ASSERT_TRUE(tower->GarrisonUnit(y));
    // Lets a unit of player 0 into a tower of player 1; the capture is expected to take the
    // permission away again.
    taker->enterAnyGarrison = 1;
    ASSERT_TRUE(tower->GarrisonUnit(taker));
    BattleGearInstance* g = Create(0, taker);
    g->targetBuilding = tower->GetHandle();
    const float full = x->health;
    // Taken after the garrison is filled, so only the draws of the capture itself are counted.
    const uint32_t before = Draws();
    Run(g, c.record);
    EXPECT_EQ(Draws() - before, c.draws) << c.record;
    EXPECT_FLOAT_EQ(x->health, full - 25.0f);
    EXPECT_FLOAT_EQ(y->health, full - 25.0f);
    EXPECT_EQ(tower->GetOwner(), 0);
    EXPECT_EQ(taker->enterAnyGarrison, 0);
    EXPECT_TRUE(tower->IsGarrisoned(taker)) << "the taker stays inside";
    EXPECT_EQ(y->orderController.state, UnitOrderController::kThrown);
    landings.push_back(y->orderController.knockBackTarget);
    // Each round clears away its instance, units and tower, so the next one starts from the same
    // map.
    BattleGearInstancePool::ReleaseInstance(g);
    for (Unit* u : {x, y, taker}) UnitManager::DestroyUnit(u);
    BuildingManager::DeleteBuilding(tower);
  }
  // Entries 1 and 2 come from the two runs with angle spread; entry 0 was thrown without it and
  // would not match.
  EXPECT_EQ(std::memcmp(&landings[1], &landings[2], sizeof(Z_Vector)), 0) << "the same seed throws the same way";
}
// A persistent effect put into an occupied slot: the one there is stopped
// and left to release itself, so it cannot play on for ever unowned.
TEST_F(GearEffects, APersistentEffectIntoAnOccupiedSlotStopsTheOneThere) {
  BattleGearEffectRecord& e = AddEffect(db_, 7);
  e.onOwner = 1;
  e.effectType = 0;
  e.effectSlot = 0;
  AddDefinition(db_, -1);
  Start();
  // Effect type 0: a looping flame from a kit archive.
  kit::QvxWriter writer;
  kit::EffectDesc flame = kit::DemoEffects()[kit::kDemoFlames].effect;
  // Cut down to one emitter and no lights, as the test only needs an effect that keeps playing
  // until it is stopped.
  flame.lights.clear();
  flame.emitters.resize(1);
  writer.Add(u"", u"a", kit::BuildEffect(flame), false);
  KitArchiveFile archive(writer);
  ASSERT_NE(archive.Get(), nullptr);
  kit::KitDatabase types;
  types.Add<6>();
  const std::vector<uint8_t> table = types.TableBytes(6);
  ASSERT_TRUE(Database::Instance().ReadTable(6, table.data(), table.size()));
  // A guard object, so the effect system is shut down even if an assertion leaves the test early.
  // It is declared after the archive and therefore destroyed before it, which means the cache lets
  // go of the archive while that still exists.
  struct Effects {
    Effects(Z_Archive* a) {
      EffectVisuals::Init();
      EffectDefinitionCache::Instance().SetArchive(405, a);
      EffectManager::SetEffectDetail(2);
      EffectManager::Init();
    }
    ~Effects() {
      EffectManager::Shutdown();
      EffectDefinitionCache::Instance().SetArchive(0, nullptr);
      EffectVisuals::Shutdown();
    }
  } effects(archive.Get());

  BattleGearInstance* g = BattleGearInstancePool::CreateInstance(0);
  ASSERT_NE(g, nullptr);
  // Owned by a place and by player 0, with no unit involved, so the effect does not depend on one.
  g->AttachToLocation(Z_Vector{10.0f, 10.0f, 0.0f, 1.0f}, 0);
  Run(g, 0);
  const ObjectHandle first = g->effects[0];
  const EffectInstance* played = GetEffectInstanceByHandle(first);
  ASSERT_NE(played, nullptr);
  // An effect held by a slot does not release itself; it plays on until the slot's holder stops
  // it.
  EXPECT_FALSE(played->IsAutoRelease());
  Run(g, 0);
  EXPECT_NE(g->effects[0], first);
  EXPECT_NE(g->effects[0], object_handle::kNone);
  // Being stopped does not remove the effect at once, which is why played can still be asked here.
  EXPECT_TRUE(played->IsAutoRelease()) << "the effect the slot held was stopped";
  // Released while the effect manager is still up, because the instance holds the second effect in
  // its slot and the guard shuts the manager down right after this.
  BattleGearInstancePool::ReleaseInstance(g);
}

TEST_F(GearEffects, OwnerlessInstancesChangeNoOwnersOrVision) {
  static int visionCalls = 0;
  AddEffect(db_, 40).onTarget = 1;
  AddEffect(db_, 42).onTarget = 1;
  AddEffect(db_, 85).onTarget = 1;
  AddDefinition(db_, -1);
  Start();
  BattleGearEffectHooks hooks;
  hooks.shareUnitVision = [](int32_t, Unit&, bool) { ++visionCalls; };
  BattleGearEffectHooks::Install(hooks);
  Building* b = MakeBuilding(1, 80.0f, 80.0f);
  Unit* u = MakeUnit(kSoldier, 1, 60.0f, 60.0f);
  BattleGearInstance* g = BattleGearInstancePool::CreateInstance(0);
  // The -1 stands for no player, so there is nobody to share vision with and nobody to hand the
  // building to. The vision hook must stay silent and the building must remain with player 1.
  g->AttachToLocation(Z_Vector{10.0f, 10.0f, 0.0f, 1.0f}, -1);
  g->targetUnit = H(u);
  g->targetBuilding = b->GetHandle();
  for (int32_t i = 0; i < 3; ++i) Run(g, i);
  EXPECT_EQ(visionCalls, 0);
  EXPECT_EQ(b->GetOwner(), 1);
}

}  // namespace

namespace {

using namespace gearfix;

// Takes over Run and the removal of hooks from GearEffects and only gives these checks a suite
// name of their own.
class GearModifiers : public GearEffects {};

// The modifiers the kinds set, read back through the unit's own code.
TEST_F(GearModifiers, ReachTheirReaders) {
  static std::vector<std::pair<int32_t, bool>> vision;
  vision.clear();
  // The weapon needs some damage, or doubling it would leave 0 at 0 and prove nothing.
  db_.At<29>(0).damage = 10.0f;
  db_.Add<31>().blindedSightRange = 3.0f;
  AddEffect(db_, 33).value = 2.0f;        // 0: damage multiplier
  AddEffect(db_, 51).value = 30.0f;       // 1: shield
  AddEffect(db_, 70).animation = 5;       // 2: walk override
  AddEffect(db_, 58).switchValue = 0;     // 3: not healable
  AddEffect(db_, 59).value = 100.0f;      // 4: health over time
  AddEffect(db_, 35).switchValue = 1;     // 5: blinded
  AddEffect(db_, 47).switchValue = 1;     // 6: linked to the parent's owner
  AddEffect(db_, 50).value = 0.5f;        // 7: half of each hit shared
  // Marks the eight records added so far; the two vision records come after the loop because they
  // are meant for the target alone.
  for (uint32_t i = 0; i < db_.RecordCount(99); ++i) db_.At<99>(i).onOwner = 1;
  AddEffect(db_, 40).onTarget = 1;        // 8: vision shared
  AddEffect(db_, 42).onTarget = 1;        // 9: and withdrawn
  AddEntry(db_, gear_category::kShieldSpent, -1);
  AddDefinition(db_, 0);
  Start();
  BattleGearEffectHooks hooks;
  hooks.shareUnitVision = [](int32_t player, Unit&, bool on) { vision.emplace_back(player, on); };
  BattleGearEffectHooks::Install(hooks);
  Unit* u = MakeUnit(kSoldier, 0, 50.0f, 50.0f);
  BattleGearInstance* g = Create(0, u);
  ASSERT_TRUE(g->Activate());
  // Throws away whatever activation ran, so the next reading contains only what the spent shield
  // sets off.
  Ran();

  const float hit = Unit::GetWeaponDamage(u, 0, true, false);
  Run(g, 0);
  EXPECT_FLOAT_EQ(Unit::GetWeaponDamage(u, 0, true, false), 2.0f * hit);

  const float full = u->health;
  Run(g, 1);
  // 50 damage against a shield of 30: the shield is used up, the remaining 20 reach the unit, and
  // entry 0 runs for the spent shield.
  u->TakeDamage(nullptr, 50.0f, 1000, -1, true, false, false);
  EXPECT_FLOAT_EQ(u->health, full - 20.0f) << "the shield took 30";
  EXPECT_EQ(Ran(), (Ints{0})) << "a spent shield fires its category";

  Run(g, 2);
  EXPECT_EQ(u->MapAnimationId(96), 5);

  Run(g, 3);
  const float hurt = u->health;
  // One second at 100 would heal the unit, which has been 20 short since the shield check, so
  // unchanged health shows that the flag from record 3 is obeyed.
  g->lastTick = g_now - 1000;
  Run(g, 4);
  EXPECT_EQ(u->health, hurt) << "not healable";

  Run(g, 5);
  EXPECT_FLOAT_EQ(u->GetSightRange(), 3.0f);

  Unit* keeper = MakeUnit(kSoldier, 0, 60.0f, 50.0f);
  BattleGearInstance* parent = Create(0, keeper);
  // Set by hand: kind 47 finds the unit to link to through the parent instance's owner, which is
  // the keeper.
  g->parent = parent->index;
  Run(g, 6);
  Run(g, 7);
  // The link is stored on the unit, so it outlives the parent index. Clearing that index leaves g
  // an ordinary top-level instance again for the rest of the test.
  g->parent = -1;
  EXPECT_EQ(u->damageLink, H(keeper));
  const float keeperBefore = keeper->health;
  // Of 40 damage the share of 0.5 sends 20 to the keeper.
  u->TakeDamage(nullptr, 40.0f, 1000, -1, true, false, false);
  EXPECT_FLOAT_EQ(keeper->health, keeperBefore - 20.0f) << "the link shares half";

  Unit* enemy = MakeUnit(kSoldier, 1, 70.0f, 50.0f);
  g->targetUnit = H(enemy);
  // The target belongs to player 1, yet the hook is expected to report player 0: vision goes to
  // the side that owns the instance.
  Run(g, 8);
  Run(g, 9);
  EXPECT_EQ(vision, (std::vector<std::pair<int32_t, bool>>{{0, true}, {0, false}}));
}

}  // namespace
