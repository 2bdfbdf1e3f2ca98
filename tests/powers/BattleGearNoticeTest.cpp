/*
 * Checks which effect entries of an active battle gear instance run when the game reports an event
 * such as a hit, a death, an order change or a projectile landing. The fixture chains thirteen
 * entries on one definition and activates an instance of it on the owner. Tests raise events
 * through live units, installed service hooks or the instance pool, then compare the entry indexes
 * from Ran() with those expected. Ran() also empties the record, so every step is judged on its
 * own calls.
 */
#include <vector>

#include <gtest/gtest.h>

#include "buildings/BuildingServices.h"
#include "effects/AnimationEventHooks.h"
#include "tests/powers/BattleGearFixture.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"

namespace {

using namespace gearfix;
using Ints = std::vector<int32_t>;

// One definition holding an entry of every notice category, each entry its
// own index: 0 cat 2, 1 cat 18, 2 cat 25, 3 cat 16 (owner), 4 cat 16
// (target), 5 cat 24, 6 cat 21, 7 cat 20, 8 cat 7 (code 4), 9 cat 22,
// 10 cat 23, 11 cat 6 (projectile type 3), 12 cat 8 (animation 7).
class GearNotices : public GearTest {
 protected:
  void SetUp() override {
    GearTest::SetUp();
    AddOpenFilter(db_);
    AddDefinition(db_, 0, 0);
    const int32_t categories[] = {2, 18, 25, 16, 16, 24, 21, 20, 7, 22, 23, 6, 8};
    const int32_t n = int32_t(sizeof categories / sizeof categories[0]);
    // The last argument links entry i to entry i + 1, and -1 ends the chain after entry 12. The
    // tweaks below address entries by these same indexes.
    for (int32_t i = 0; i < n; ++i) AddEntry(db_, categories[i], i + 1 < n ? i + 1 : -1);
    db_.At<98>(4).unitSelector = 1;
    db_.At<98>(8).eventCode = 4;
    db_.At<98>(11).projectileType = 3;
    db_.At<98>(12).animation = 7;
    Start();
    owner_ = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
    victim_ = MakeUnit(kSoldier, 1, 104.0f, 100.0f);
    gear_ = Create(0, owner_);
    ASSERT_TRUE(gear_->Activate());
    // Discards whatever activation recorded, so that the tests start from an empty record.
    Ran();
  }
  Unit* owner_ = nullptr;
  Unit* victim_ = nullptr;
  BattleGearInstance* gear_ = nullptr;
};

TEST_F(GearNotices, AHitRunsTheAttackThenTheDamageEntries) {
  victim_->TakeDamage(owner_, 10.0f, 1000, -1, true, false, false);
  // Reads the raw record because Ran() gives the indexes without the targets. Reading it this way
  // does not empty it, hence the explicit clear before the second hit.
  const auto calls = BattleGearInstancePool::RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].entry, 0);
  EXPECT_EQ(calls[0].target, H(victim_)) << "the victim becomes the target first";
  EXPECT_EQ(calls[1].entry, 1);
  BattleGearInstancePool::ClearRecordedCalls();
  owner_->TakeDamage(victim_, 10.0f, 1000, -1, true, false, false);
  EXPECT_TRUE(Ran().empty()) << "the owner was hit, it hit nobody";
}

TEST_F(GearNotices, ASpentShieldADeathAndTheTarget) {
  owner_->shield = 5.0f;
  // Damage of 20 uses up the shield of 5. The attacker is null, so no hit by the owner is reported
  // and entry 2 stands alone.
  owner_->TakeDamage(nullptr, 20.0f, 1000, -1, true, false, false);
  EXPECT_EQ(Ran(), (Ints{2}));
  // Entries 3 and 4 share category 16, and unitSelector 1 ties entry 4 to the target. The victim's
  // death must therefore run 4 without 3, and the owner's death 3 without 4.
  gear_->targetUnit = H(victim_);
  victim_->SetHealth(0.0f);
  EXPECT_EQ(Ran(), (Ints{4})) << "the target's death";
  owner_->SetHealth(0.0f);
  EXPECT_EQ(Ran(), (Ints{3})) << "the owner's death";
}

TEST_F(GearNotices, OrdersGarrisonsAnimationEventsAndShots) {
  UnitOrderPool::IssueIdle(owner_);
  Ran();
  owner_->orderController.PopFrontOrder(false);
  EXPECT_EQ(Ran(), (Ints{6}));
  Building* keep = MakeBuilding(0, 120.0f, 100.0f);
  ASSERT_NE(keep, nullptr);
  BuildingServices::Installed().notifyGarrisoned(*owner_, *keep);
  EXPECT_TRUE(Ran().empty()) << "not the target building";
  gear_->targetBuilding = keep->GetHandle();
  BuildingServices::Installed().notifyGarrisoned(*owner_, *keep);
  EXPECT_EQ(Ran(), (Ints{7}));
  AnimationEventHooks::Current().raiseGearTrigger(H(owner_), 5);
  EXPECT_TRUE(Ran().empty()) << "another event code";
  AnimationEventHooks::Current().raiseGearTrigger(H(owner_), 4);
  EXPECT_EQ(Ran(), (Ints{8}));
  BattleGearInstancePool::NotifyMissileShotStart(H(owner_));
  BattleGearInstancePool::NotifyMissileShotEnd(H(owner_));
  // The victim carries no gear, so this call must add nothing to the two recorded for the owner.
  BattleGearInstancePool::NotifyMissileShotEnd(H(victim_));
  EXPECT_EQ(Ran(), (Ints{9, 10}));
}

TEST_F(GearNotices, ProjectileHitsAndLandings) {
  struct Case {
    const char* name;
    ObjectHandle shooter;
    int32_t type;
    bool finished, untargeted;
    ObjectHandle hit;
    bool landed, targetLocation;
    bool want;
  };
  // The target unit stays set for the whole table, so the two landing rows differ only in
  // hasTargetLocation, which the loop rewrites before each call.
  gear_->targetUnit = H(victim_);
  const ObjectHandle o = H(owner_), v = H(victim_), none = object_handle::kNone;
  const Case cases[] = {
      {"the target hit", o, 3, false, false, v, false, false, true},
      {"another type", o, 4, false, false, v, false, false, false},
      {"finished", o, 3, true, false, v, false, false, false},
      {"someone else's shot", v, 3, false, false, v, false, false, false},
      {"another thing hit", o, 3, false, false, o, false, false, false},
      {"another thing, untargeted", o, 3, false, true, o, false, false, true},
      {"a landing without a target point", o, 3, false, false, none, true, false, false},
      {"a landing at the target point", o, 3, false, false, none, true, true, true},
  };
  for (const Case& c : cases) {
    gear_->hasTargetLocation = c.targetLocation ? 1 : 0;
    BattleGearInstancePool::NotifyProjectileHit(c.shooter, c.type, c.finished, c.untargeted, c.hit, c.landed);
    EXPECT_EQ(Ran(), c.want ? Ints{11} : Ints{}) << c.name;
  }
}

TEST_F(GearNotices, AnyUnitFinishingTheAnimationRunsEveryInstancesEntry) {
  Unit* other = MakeUnit(kSoldier, 1, 300.0f, 300.0f);
  // Two instances of the same definition are now active on different units. Entry 12 asks for
  // animation 7, so 6 runs nothing, while 7 on one unit runs the entry once per instance.
  BattleGearInstance* second = Create(0, other);
  ASSERT_TRUE(second->Activate());
  Ran();
  other->orderController.scriptedAnimation = 6;
  UnitOrderServices::Get().gearAnimationFinished(*other);
  EXPECT_TRUE(Ran().empty());
  other->orderController.scriptedAnimation = 7;
  UnitOrderServices::Get().gearAnimationFinished(*other);
  EXPECT_EQ(Ran(), (Ints{12, 12})) << "the owner of the first never played it";
}

TEST_F(GearNotices, LimboReleasesASpawnedInstanceAfterItsChain) {
  BattleGearInstance* parent = Create(0);
  BattleGearInstance* spawned = Create(0, victim_);
  // The link is made by hand and needs both sides, the parent index here and the children list
  // below. Having a parent is what marks an instance as spawned; gear_ has none and survives
  // limbo.
  spawned->parent = parent->index;
  parent->children.push_back(spawned->index);
  parent->aura.push_back(H(victim_));
  ASSERT_TRUE(parent->Activate() && spawned->Activate());
  Ran();
  UnitManager::SendUnitToLimbo(owner_, 1);
  EXPECT_EQ(Ran(), (Ints{5})) << "the first instance stays";
  EXPECT_TRUE(gear_->InUse());
  UnitManager::SendUnitToLimbo(victim_, 1);
  EXPECT_EQ(Ran(), (Ints{5}));
  EXPECT_FALSE(spawned->InUse());
  EXPECT_TRUE(parent->aura.empty());
  EXPECT_EQ(victim_->gearInstances.Count(), 0u);
}

TEST_F(GearNotices, AnOwnerLeavingReleasesItsInstances) {
  BattleGearInstance* parent = Create(0);
  BattleGearInstance* onVictim = Create(0, victim_);
  onVictim->parent = parent->index;
  parent->children.push_back(onVictim->index);
  parent->aura.push_back(H(victim_));
  // The child is left inactive, so its release below follows from its owner going and not from
  // having been activated.
  ASSERT_TRUE(parent->Activate());
  EXPECT_EQ(victim_->gearInstances.Count(), 1u);
  UnitManager::DestroyUnit(victim_);
  EXPECT_FALSE(onVictim->InUse());
  EXPECT_TRUE(parent->aura.empty()) << "a child leaves its parent's aura first";
  EXPECT_TRUE(parent->InUse());
  Building* keep = MakeBuilding(0, 120.0f, 100.0f);
  BattleGearInstance* onKeep = Create(0);
  onKeep->AttachToBuilding(keep->GetHandle());
  EXPECT_EQ(keep->gearInstances.Count(), 1u);
  BuildingManager::DeleteBuilding(keep);
  EXPECT_FALSE(onKeep->InUse());
}

}  // namespace
