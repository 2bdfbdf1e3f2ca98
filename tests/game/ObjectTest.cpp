/*
 * Exercises map objects against the small world that ObjectWorld builds before each test: choice
 * of model, damage, resources, work slots, lifetime, removal and what players know. A test usually
 * makes an object by type, acts on it directly, then calls Tick, which moves the game clock on
 * (100 ms by default) and runs the manager's update with the new time. Regrowth, expiry, fading
 * and collapse therefore show only after a Tick. The expected numbers follow from the type,
 * variant and weapon records written in the fixture's SetUp, so a change there has to be carried
 * over to the values here.
 */
#include <gtest/gtest.h>

#include "database/DatabaseCatalogue.h"
#include "game/GameSetup.h"
#include "tests/game/ObjectWorldFixture.h"
#include "units/Unit.h"

using namespace objfix;

namespace {

class Objects : public ObjectWorld {};

TEST_F(Objects, VariantChoosesItsPairOrDrawsOnceByAbsoluteWeight) {
  // Set 0 holds the pairs (10, 3), (-1, 9), (11, 0), (12, -2). A variant counts from 1, so 3 gives
  // model 11 although its weight is 0. Zero, -2 and numbers past the last pair give -1, as does
  // variant 2, whose pair has no model.
  const ObjectTypeRecord& type = *GetObjectTypeRecord(kVariant);
  Z_Random& random = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kMapObjects);
  struct Case {
    int32_t variant, model;
  } fixed[] = {{1, 10}, {2, -1}, {3, 11}, {4, 12}, {10, -1}, {0, -1}, {11, -1}, {-2, -1}};
  for (const Case& c : fixed) {
    const uint32_t before = random.DrawCount();
    EXPECT_EQ(Object::ChooseModelVariant(type, c.variant), c.model) << c.variant;
    // The generator is shared and synchronised, so a fixed variant must not use up a draw; an
    // extra one would shift every later result taken from it.
    EXPECT_EQ(random.DrawCount(), before) << c.variant;
  }
  // Total |3| + |0| + |-2| = 5; a draw d in 0..5: 0..3 gives model 10, 4..5 model 12.
  for (int i = 0; i < 40; ++i) {
    // Drawing from a copy foretells the value that the call below will take, without advancing the
    // shared generator. The pair without a model adds nothing to the total, despite its weight of
    // 9.
    Z_Random copy = random;
    const uint32_t d = copy.Below(6);
    const uint32_t before = random.DrawCount();
    EXPECT_EQ(Object::ChooseModelVariant(type, -1), d <= 3 ? 10 : 12) << d;
    EXPECT_EQ(random.DrawCount(), before + 1);
  }
  // A copy of the record, so that the loaded table keeps its own variant set. Set 1 has a single
  // pair of weight 0, which leaves nothing to draw for.
  ObjectTypeRecord weightless = type;
  weightless.modelVariantSet = 1;
  const uint32_t before = random.DrawCount();
  EXPECT_EQ(Object::ChooseModelVariant(weightless, -1), -1);
  EXPECT_EQ(random.DrawCount(), before);
  weightless.modelVariantSet = -1;
  EXPECT_EQ(Object::ChooseModelVariant(weightless, 1), -1);
}

TEST_F(Objects, DamageBeyondArmourScalesWithTimeAndLevelsFollowHealth) {
  Object* rock = Make(kRock);
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->GetHealth(), 90.0f);
  // The levels track the share of the maximum of 90: full health is 3, 50 (about 0.56) is 2, 20
  // (about 0.22) is 1, and a destroyed object is 0.
  EXPECT_EQ(rock->GetHealthLevel(), 3);
  rock->TakeDamage(nullptr, 2.0f, 1000, -1);  // equal to the armour: nothing
  EXPECT_EQ(rock->GetHealth(), 90.0f);
  rock->TakeDamage(nullptr, 42.0f, 1000, -1);  // 40 per second for one second
  EXPECT_EQ(rock->GetHealth(), 50.0f);
  EXPECT_EQ(rock->GetHealthLevel(), 2);
  rock->TakeDamage(nullptr, 62.0f, 500, -1);  // 60 per second for half a second
  EXPECT_FLOAT_EQ(rock->GetHealth(), 20.0f);
  EXPECT_EQ(rock->GetHealthLevel(), 1);
  rock->SetInvincible(true);
  rock->TakeDamage(nullptr, 1000.0f, 1000, -1);
  EXPECT_FLOAT_EQ(rock->GetHealth(), 20.0f);
  rock->SetInvincible(false);
  rock->TakeDamage(nullptr, 1000.0f, 1000, -1);
  EXPECT_TRUE(rock->IsDead());
  EXPECT_EQ(rock->GetHealthLevel(), 0);
  rock->SetHealth(50.0f);  // ignored once destroyed
  EXPECT_LE(rock->GetHealth(), 0.0f);
}

TEST_F(Objects, OnlyPermittedUnitsDamageAnIndestructibleType) {
  Object* gated = Make(kGated, 100, 100, 1);
  ASSERT_NE(gated, nullptr);
  Unit enemy, ally;
  enemy.InitHandle(0, object_handle::kUnit);
  enemy.ActivateHandle();
  enemy.SetOwner(2);
  enemy.SetTypeId(5);
  ally.InitHandle(1, object_handle::kUnit);
  ally.ActivateHandle();
  ally.SetOwner(1);
  ally.SetTypeId(5);
  struct Case {
    const char* what;
    Unit* unit;
    bool known, listed, want;
  } cases[] = {
      {"unknown to the enemy", &enemy, false, true, false},
      {"known, type not listed", &enemy, true, false, false},
      {"known, type listed", &enemy, true, true, true},
      {"ally, type listed", &ally, true, true, false},
  };
  for (const Case& c : cases) {
    Object* o = Make(kGated, 100, 100, 1);
    ASSERT_NE(o, nullptr);
    // Player 2 owns the enemy unit. The object belongs to player 1, as the ally does, so the last
    // case fails on ownership alone.
    if (c.known) o->SetKnownToPlayerAndAllies(2);
    if (c.listed) o->AddDestroyableUnitType(5);
    EXPECT_EQ(o->CanBeDamagedBy(*c.unit), c.want) << c.what;
    const float before = o->GetHealth();
    // 12 less the armour of 2 takes 10 health in one second when the unit is permitted.
    o->TakeDamage(c.unit, 12.0f, 1000, -1);
    EXPECT_EQ(o->GetHealth() < before, c.want) << c.what;
    // A new object for each case keeps knowledge and listed types from carrying over into the next
    // one.
    manager().DeleteObject(o);
  }
  // A destroyable object takes any unit's damage; a building or nothing
  // cannot hurt a type that neither burns nor is destroyable by anyone.
  gated->SetDestroyable(true);
  gated->SetKnownToPlayerAndAllies(2);
  EXPECT_TRUE(gated->CanBeDamagedBy(enemy));
  gated->TakeDamage(nullptr, 12.0f, 1000, -1);
  EXPECT_EQ(gated->GetHealth(), 90.0f);
}

TEST_F(Objects, BurnableTypeTakesAnyonesDamageAndWeaponFire) {
  Object* tree = Make(kTree);
  ASSERT_NE(tree, nullptr);
  // The tree is not destroyable by anyone and there is no attacker, yet being burnable lets the
  // damage through: 90 - (12 - 2) = 80. The weapon id is what brings in the fire.
  tree->TakeDamage(nullptr, 12.0f, 1000, kFireWeapon);
  EXPECT_EQ(tree->GetHealth(), 80.0f);
  EXPECT_GT(tree->GetFireValue(), 0.0f);
}

TEST_F(Objects, ResourcesClampRegrowAndUseAlternateRatesForABuildingsObject) {
  Object* deposit = Make(kDeposit);
  ASSERT_NE(deposit, nullptr);
  EXPECT_TRUE(deposit->HoldsResource());
  EXPECT_TRUE(deposit->IsResourceKind0());
  EXPECT_EQ(deposit->GetContainedResource(), 100.0f);
  deposit->SetContainedResource(9000.0f);
  EXPECT_EQ(deposit->GetContainedResource(), 500.0f);
  deposit->RemoveResource(600.0f);
  EXPECT_EQ(deposit->GetContainedResource(), 0.0f);
  Tick();  // 5 per second for a tenth of a second
  EXPECT_FLOAT_EQ(deposit->GetContainedResource(), 0.5f);
  EXPECT_EQ(deposit->GetGatherRate(), 1.0f);
  EXPECT_EQ(deposit->GetGatherCapacity(), 10.0f);
  // Any non-null pointer marks the deposit as belonging to a building, which switches it to the
  // alternate rates.
  int building = 0;
  deposit->owningBuilding = &building;
  EXPECT_EQ(deposit->GetGatherRate(), 2.0f);
  EXPECT_EQ(deposit->GetGatherCapacity(), 20.0f);
  // The building is still set, so regrowth runs at 50 per second: a tenth of a second would give
  // 503, which is cut to 500. The ordinary 5 per second would reach only 498.5.
  deposit->SetContainedResource(498.0f);
  Tick();
  EXPECT_EQ(deposit->GetContainedResource(), 500.0f);  // regrowth stops at the maximum
}

TEST_F(Objects, WorkSlotsAreCappedFoundAndCheckTheirIndexes) {
  Object* deposit = Make(kDeposit);
  ASSERT_NE(deposit, nullptr);
  EXPECT_EQ(deposit->GetWorkSlotCount(), 16u);  // 20 in the type
  Unit a, b;
  for (uint32_t i = 0; i < 16; ++i) EXPECT_FALSE(deposit->IsWorkSlotOccupied(i));
  uint32_t slot = 99;
  float d2 = -1.0f;
  ASSERT_TRUE(deposit->FindNearestWorkSlot(Z_Vector{100, 100, 0, 1}, slot, d2, true));
  EXPECT_EQ(slot, 0u);
  deposit->SetWorkSlotOccupant(0, &a);
  deposit->SetWorkSlotOccupant(5, &b);
  EXPECT_EQ(deposit->FindWorkSlotOf(&b), 5);
  ASSERT_TRUE(deposit->FindNearestWorkSlot(Z_Vector{100, 100, 0, 1}, slot, d2, true));
  EXPECT_EQ(slot, 1u);
  // The last argument asks for free slots only; with false, slot 0 is found again although it is
  // taken.
  ASSERT_TRUE(deposit->FindNearestWorkSlot(Z_Vector{100, 100, 0, 1}, slot, d2, false));
  EXPECT_EQ(slot, 0u);
  // Indexes at or past the count, and the "none" answer 16, touch nothing.
  for (uint32_t bad : {16u, 17u, 0xFFFFFFFFu}) {
    // 0xFFFFFFFF is what the -1 from FindWorkSlotOf becomes when passed on as an unsigned index.
    deposit->SetWorkSlotOccupant(bad, &a);
    EXPECT_FALSE(deposit->IsWorkSlotOccupied(bad));
    EXPECT_EQ(deposit->GetWorkSlotOccupant(bad), nullptr);
    // The sevens show that a refused query leaves the caller's position as it was.
    Z_Vector p{7, 7, 7, 1};
    EXPECT_FALSE(deposit->GetWorkSlotPosition(bad, p));
    EXPECT_EQ(p.x, 7.0f);
  }
  deposit->ReleaseWorkSlotsOf(&b);
  EXPECT_EQ(deposit->FindWorkSlotOf(&b), -1);
  EXPECT_FALSE(deposit->AreAllWorkSlotsOccupied());
  // One unit may hold several slots at once; the setter does not look for an earlier claim.
  for (uint32_t i = 0; i < 16; ++i) deposit->SetWorkSlotOccupant(i, &a);
  EXPECT_TRUE(deposit->AreAllWorkSlotsOccupied());
  EXPECT_FALSE(deposit->FindNearestWorkSlot(Z_Vector{100, 100, 0, 1}, slot, d2, true));
  EXPECT_EQ(slot, Object::kNoWorkSlot);

  Object* rock = Make(kRock);  // no work slots: none laid, all occupied
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->GetWorkSlotCount(), 0u);
  // With no slots this is true as well, so a caller that must tell "full" from "has none" needs
  // the count too.
  EXPECT_TRUE(rock->AreAllWorkSlotsOccupied());
  EXPECT_FALSE(rock->FindNearestWorkSlot(Z_Vector{100, 100, 0, 1}, slot, d2, false));
}

TEST_F(Objects, LifetimeKillsWithoutEndGearAndHandsOverWithIt) {
  Object* mortal = Make(kMortal);
  Object* geared = Make(kMortalGear);
  ASSERT_TRUE(mortal && geared);
  for (int i = 0; i < 20; ++i) Tick();  // exactly 2 s: not yet over
  EXPECT_FALSE(mortal->IsDead());
  Tick();
  EXPECT_TRUE(mortal->IsDead());
  EXPECT_FALSE(geared->IsDead());
  EXPECT_EQ(geared->InnateGearCount(), 1u);
  EXPECT_EQ(geared->InnateGearAt(0), 7);
  // Further updates past the end of the lifetime would raise the gear count if the handover were
  // repeated.
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_FALSE(geared->IsDead());
  EXPECT_EQ(geared->InnateGearCount(), 1u);  // handed over once
}

TEST_F(Objects, DestroyedObjectFadesOutThenLeaves) {
  Object* rock = Make(kRock);
  ASSERT_NE(rock, nullptr);
  // The handle is kept because the pointer must not be used once the object has left; looking the
  // handle up then gives null.
  const ObjectHandle h = rock->handle;
  rock->Kill();
  EXPECT_EQ(rock->GetDestroyProgress(), 0.0f);
  Tick();  // the destroy time starts here
  EXPECT_EQ(rock->GetDestroyProgress(), 0.0f);
  for (int i = 0; i < 9; ++i) Tick();
  EXPECT_NE(GetObjectByHandle(h), nullptr);
  Tick();  // 1000 ms of fade-out
  EXPECT_EQ(GetObjectByHandle(h), nullptr);
}

// Values of zero in the data must not stall or poison the tick.
TEST_F(Objects, ZeroDivisorsInTheDataHaveSoundAnswers) {
  Object* o = Make(kNoFade);  // fade-out 0, maximum health 0
  ASSERT_NE(o, nullptr);
  // Health over maximum would be 0 / 0 here, so the fraction has to be answered without dividing.
  EXPECT_EQ(o->GetHealthFraction(), 0.0f);
  EXPECT_EQ(o->GetHealthLevel(), 0);
  const ObjectHandle h = o->handle;
  o->Kill();
  Tick();
  EXPECT_EQ(GetObjectByHandle(h), nullptr);  // progress 1 as soon as the destroy time is set

  Object* rock = Make(kRock);
  rock->StartCrossFade(0, 0.75f);  // no length: the target at once
  EXPECT_EQ(rock->GetTintLevel(), 0.75f);
  Tick();
  EXPECT_EQ(rock->GetTintLevel(), 0.75f);
  rock->StartCrossFade(1000, 0.25f);
  Tick(500);
  EXPECT_FLOAT_EQ(rock->GetTintLevel(), 0.5f);
  // 1100 ms in all is past the fade's length; the level rests at the target of 0.25, where
  // unchecked interpolation would give 0.2.
  Tick(600);
  EXPECT_EQ(rock->GetTintLevel(), 0.25f);
}

TEST_F(Objects, CollapseHitsTheAreaAndLeavesAtTheNextUpdate) {
  Unit units[2];
  // The pool and the spatial index refer to these local units, so both are cleared of them before
  // the test returns.
  ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, 2));
  for (uint32_t i = 0; i < 2; ++i) {
    units[i].InitHandle(i, object_handle::kUnit);
    units[i].ActivateHandle();
    units[i].SetOwner(2);
    units[i].SetHealth(100.0f);
    units[i].position = Z_Vector{100.0f + 4.0f * float(i), 100.0f, 0.0f, 1.0f};
    units[i].footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    ASSERT_TRUE(SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(units[i], i));
  }
  Object* c = Make(kCollapsible, 100, 100, 1);
  ASSERT_NE(c, nullptr);
  ObjectManager::cameraTargetX = 100.0f;  // 10 units from the impact: full shake
  ObjectManager::cameraTargetY = 110.0f;
  const ObjectHandle h = c->handle;
  c->StartCollapse();
  // StartCollapse only marks the object; the damage, effect, sound and shake come with the next
  // update.
  EXPECT_TRUE(c->IsCollapsePending());
  Tick();
  EXPECT_TRUE(c->IsDead());
  EXPECT_EQ(units[0].GetHealth(), 60.0f);            // 40 at the centre
  // Falloff goes by squared distance: 4 units away within a radius of 10 leaves 0.84 of 40, so
  // 33.6 is lost.
  EXPECT_FLOAT_EQ(units[1].GetHealth(), 100.0f - 40.0f * (1.0f - 16.0f / 100.0f));
  EXPECT_EQ(units[0].AlarmRaisedAgainst(), h);
  EXPECT_EQ(effects, std::vector<int32_t>{4});
  EXPECT_EQ(sounds, std::vector<int32_t>{5});
  EXPECT_EQ(shakes, std::vector<float>{2.5f});
  // The type has a fade-out of 1000 ms, but a collapsed object is gone after this single update.
  Tick();
  EXPECT_EQ(GetObjectByHandle(h), nullptr);
  for (Unit& u : units) SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
  UnregisterHandlePool(object_handle::kUnit);
}

TEST_F(Objects, KnowledgeAndSightCheckThePlayerIndex) {
  Object* gated = Make(kGated, 100, 100, 1);
  ASSERT_NE(gated, nullptr);
  for (int32_t p : {-1, 10, 11, -100}) {
    gated->SetKnownToPlayerAndAllies(p);
    gated->SetSightedBy(p, true);
    EXPECT_FALSE(gated->IsKnownToPlayer(p)) << p;
    EXPECT_FALSE(gated->IsSightedBy(p)) << p;
  }
  EXPECT_FALSE(gated->IsSelectableBy(2));
  EXPECT_TRUE(gated->IsSelectableBy(1));  // the owner
  // The fixture puts each player on a team of its own, so this alliance, set from both sides, is
  // the only way player 3 can learn of the object through player 2.
  PlayerManager::players[3].SetAlliedWith(2);  // 3 and 2 are allied
  PlayerManager::players[2].SetAlliedWith(3);
  gated->SetKnownToPlayerAndAllies(2);
  EXPECT_TRUE(gated->IsKnownToPlayer(2));
  EXPECT_TRUE(gated->IsKnownToPlayer(3));
  EXPECT_FALSE(gated->IsKnownToPlayer(0));
  EXPECT_TRUE(gated->IsSelectableBy(2));
  GameSetup::Instance().slots[0].kind = 10;  // sees every object
  EXPECT_TRUE(gated->IsKnownToPlayer(0));
  EXPECT_TRUE(gated->IsSightedBy(0));
  // TearDown does not reset GameSetup, so the slot is put back here for the tests that follow.
  GameSetup::Instance().slots[0].kind = 0;
}

}  // namespace
