/*
 * Exercises the unit manager one behaviour at a time, from handing out slots to bulk orders and
 * animation speeds. The tests create units through the shared fixture, act on them through the
 * manager's static calls and read the outcome from the units, the manager's lists or g_books.
 * After SetUp the slots are handed out from index 0 upwards, so many expectations identify a unit
 * by the order of its creation. A hook replaced within a test stays in place until TearDown resets
 * the services.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Z_BitArray.h"
#include "scene/SObjectVisibilityCuller.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"

namespace {

// The free list works as a queue: a plain create takes the slot at its head and a destroyed unit's
// slot joins its tail. With the pool full, a create returns null.
TEST_F(UnitManagerTest, SlotsFillInOrderAndFreedSlotsGoToTheBack) {
  std::vector<Unit*> made;
  for (int i = 0; i < UnitManager::kSlotCount; ++i) {
    Unit* u = Create(kSoldier, i % 10);
    ASSERT_NE(u, nullptr) << i;
    EXPECT_EQ(Slot(u), i);
    made.push_back(u);
  }
  EXPECT_EQ(Create(kSoldier, 0), nullptr);
  EXPECT_EQ(UnitManager::FreeUnits().Count(), 0u);

  // The slot freed longest ago comes back first, not the one just freed.
  UnitManager::DestroyUnit(made[10]);
  UnitManager::DestroyUnit(made[500]);
  EXPECT_EQ(Slot(Create(kSoldier, 1)), 10);
  EXPECT_EQ(Slot(Create(kSoldier, 1)), 500);

  // A level init frees every slot in index order.
  UnitManager::LevelInit();
  const std::vector<int32_t> free = Slots(UnitManager::FreeUnits());
  ASSERT_EQ(free.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(free[i], i);
  EXPECT_EQ(UnitManager::LiveUnits().Count(), 0u);
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), 0);
}

TEST_F(UnitManagerTest, SlotHandlesNameOnlyFreeSlotsBelowTheLimit) {
  Unit* live = Create(kSoldier, 2, 50.0f, 60.0f);
  const uint32_t handle = static_cast<uint32_t>(live->GetHandle());
  // The handle names slot 0, which is in use, so the create is refused and the live unit must keep
  // its type, owner and handle.
  EXPECT_EQ(Create(kHero, 3, 10.0f, 10.0f, live->GetHandle()), nullptr);
  EXPECT_EQ(live->typeId, kSoldier);
  EXPECT_EQ(live->owner, 2);
  EXPECT_EQ(static_cast<uint32_t>(live->GetHandle()), handle);

  // The slot named by the low 16 bits is taken out of the middle of the free list.
  Unit* chosen = Create(kSoldier, 0, 1.0f, 1.0f, (7 << 16) | 300);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(Slot(chosen), 300);
  // Taking slot 300 out of the middle leaves the rest of the queue in order, so the next plain
  // create gets slot 1, right after the live slot 0.
  EXPECT_EQ(Slot(Create(kSoldier, 0)), 1);

  // The first index past the pool and the largest value that 16 bits can hold.
  for (int32_t handleOutside : {1000, 0xFFFF}) {
    EXPECT_EQ(Create(kSoldier, 0, 1.0f, 1.0f, handleOutside), nullptr);
    EXPECT_EQ(UnitManager::TakeSlotForLoad(handleOutside), nullptr);
  }
  EXPECT_EQ(UnitManager::GetUnitSlot(1000), nullptr);
  EXPECT_EQ(UnitManager::GetUnitSlot(-1), nullptr);
  EXPECT_EQ(UnitManager::TakeSlotForLoad(live->GetHandle()), nullptr);
  EXPECT_EQ(Slot(UnitManager::TakeSlotForLoad(999)), 999);
  // Slots 0, 300, 1 and 999 are gone. TakeSlotForLoad removes its slot from the free list although
  // no unit has been set up in it yet.
  EXPECT_EQ(UnitManager::FreeUnits().Count(), 1000u - 4u);
}

TEST_F(UnitManagerTest, TypesAndOwnersOutsideTheTablesAreRefusedAndAnswerNothing) {
  Unit* u = Create(kSoldier, 1);
  struct Case {
    int32_t type, owner;
  };
  // kMissing lies inside the table but its record is absent, so a range check alone would let it
  // through.
  for (const Case c : {Case{-1, 0}, Case{85, 0}, Case{kMissing, 0}, Case{1000000, 0}, Case{kSoldier, -1},
                       Case{kSoldier, 10}, Case{kSoldier, 1 << 20}}) {
    EXPECT_EQ(Create(c.type, c.owner), nullptr) << c.type << " " << c.owner;
    // The refusal has to come before the unit, its lists or the books are touched: afterwards u is
    // still a soldier of player 1 with a population of 1.
    EXPECT_EQ(UnitManager::ChangeUnitTypeOrOwner(u, c.type, c.owner, -1, false), nullptr) << c.type;
  }
  EXPECT_EQ(UnitManager::LiveUnits().Count(), 1u);
  EXPECT_EQ(u->typeId, kSoldier);
  EXPECT_EQ(u->owner, 1);
  EXPECT_EQ(g_books.population[1], 1);

  // Queries outside the tables answer with 0, false or null instead of reading past the arrays.
  for (const Case c : {Case{-1, 1}, Case{85, 1}, Case{kSoldier, -1}, Case{kSoldier, 10}}) {
    EXPECT_EQ(UnitManager::CountUnitsOfType(c.owner, c.type), 0);
    EXPECT_FALSE(UnitManager::HasPlayerUnitOfType(c.owner, c.type));
    EXPECT_EQ(UnitManager::GetFirstUnitOfType(c.owner, c.type), nullptr);
    EXPECT_EQ(UnitManager::FindIdleUnitOfType(c.owner, c.type, false), nullptr);
    EXPECT_EQ(UnitManager::NextIdleUnitOfType(c.owner, c.type, false), nullptr);
    EXPECT_FALSE(UnitManager::IsUnitTypeEnabled(c.owner, c.type));
    EXPECT_EQ(UnitManager::GetFoodCost(c.owner, c.type), 0);
  }
  // Jobs run from 0 to 6, so 7 is the first one outside.
  EXPECT_EQ(UnitManager::GetWorkerJobCount(1, 7), 0);
  EXPECT_EQ(UnitManager::GetFirstWorkerOfJob(11, 0), nullptr);
  EXPECT_EQ(UnitManager::PlayerUnitCount(10), 0);
}

// Soldier, worker and hero cost 1 each, which makes 3. The house is created without its population
// cost of 2, yet its housing of 5 is counted all the same.
TEST_F(UnitManagerTest, CreateCountsPopulationHousingAndTraining) {
  Create(kSoldier, 3, 1, 1, UnitManager::kAnySlot, true, true);
  Create(kWorker, 3, 1, 1, UnitManager::kAnySlot, true, true);
  Create(kHero, 3, 1, 1, UnitManager::kAnySlot, true, true);
  Create(kHouse, 3, 1, 1, UnitManager::kAnySlot, false, false);  // housing always, population not
  EXPECT_EQ(g_books.population[3], 3);
  EXPECT_EQ(g_books.housing[3], 5);
  EXPECT_EQ(g_books.trained[3][0], 1);  // workers
  EXPECT_EQ(g_books.trained[3][1], 2);  // other units, the hero among them
  EXPECT_EQ(g_books.trained[3][2], 1);  // heroes
  EXPECT_EQ(UnitManager::GetPopulationUsed(3), 3);

  // Destroying gives nothing back: that is the death's business.
  UnitManager::DestroyUnit(UnitManager::GetUnitSlot(3));
  EXPECT_EQ(g_books.housing[3], 5);
}

TEST_F(UnitManagerTest, ChangesMovePopulationListsAndSelection) {
  Unit* u = Create(kHouse, 1);
  Create(kSoldier, 1);
  g_books.selected.insert(u);
  // Player 1 starts at 2 + 1 = 3 population and 5 housing. The change gives back the house's 2 and
  // 5 under the old type and owner, leaving 1 and 0, then charges the soldier's 1 to player 4. As
  // u was selected, it is selected again exactly once.
  ASSERT_EQ(UnitManager::ChangeUnitTypeOrOwner(u, kSoldier, 4, -1, false), u);
  EXPECT_EQ(g_books.population[1], 1);
  EXPECT_EQ(g_books.housing[1], 0);
  EXPECT_EQ(g_books.population[4], 1);
  EXPECT_EQ(UnitManager::CountUnitsOfType(1, kHouse), 0);
  EXPECT_EQ(UnitManager::CountUnitsOfType(4, kSoldier), 1);
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), 1);
  EXPECT_EQ(UnitManager::PlayerUnitCount(4), 1);
  ASSERT_EQ(g_books.reselected.size(), 1u);
  EXPECT_EQ(g_books.reselected[0], u);

  UnitManager::ChangeUnitOwner(u, 6);
  EXPECT_EQ(u->owner, 6);
  EXPECT_EQ(g_books.population[4], 0);
  EXPECT_EQ(g_books.population[6], 1);
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(6, kSoldier), u);
  EXPECT_EQ(UnitManager::CountUnitsOfType(4, kSoldier), 0);

  // A dying unit is left alone.
  u->SetDeadOrDying(true);
  EXPECT_EQ(UnitManager::ChangeUnitTypeOrOwner(u, kHero, 2, -1, false), nullptr);
  UnitManager::ChangeUnitOwner(u, 2);
  EXPECT_EQ(u->owner, 6);
}

// After the retype the unit is a soldier and still in the creature list, so its removal on
// destruction cannot depend on the current type.
TEST_F(UnitManagerTest, CreaturesKeepTheirListThroughARetypeAndLeaveItWhenDestroyed) {
  Unit* creature = Create(kCreature, 9);
  ASSERT_NE(creature, nullptr);
  EXPECT_EQ(Slots(UnitManager::CreatureUnits()), (std::vector<int32_t>{0}));
  ASSERT_EQ(UnitManager::ChangeUnitTypeOrOwner(creature, kSoldier, 9, -1, false), creature);
  EXPECT_EQ(UnitManager::CreatureUnits().Count(), 1u);
  UnitManager::DestroyUnit(creature);
  EXPECT_EQ(UnitManager::CreatureUnits().Count(), 0u);
}

TEST_F(UnitManagerTest, LimboRoundTripAndDestroyInLimbo) {
  // The culler has to be set up before the units are created, or they would have no cell whose
  // loss and return the test could follow.
  ASSERT_TRUE(SObjectVisibilityCuller::Primary().Init(1024.0f, 1024.0f, 5));
  Unit* a = Create(kSoldier, 0);
  Unit* b = Create(kSoldier, 0);
  Unit* c = Create(kSoldier, 0);
  ASSERT_NE(b->cullerCell, -1);
  UnitManager::SendUnitToLimbo(b, 1);
  EXPECT_EQ(b->cullerCell, -1) << "out of the world, out of the culler";
  EXPECT_EQ(Slots(UnitManager::LiveUnits()), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Slots(UnitManager::LimboUnits()), (std::vector<int32_t>{1}));
  EXPECT_EQ(b->limboReason, 1);
  EXPECT_TRUE(UnitManager::IsInLimbo(b));
  EXPECT_EQ(UnitManager::PlayerUnitCount(0), 3);  // still its owner's

  UnitManager::RestoreUnitFromLimbo(b);
  // A restored unit joins the tail of the live list and does not get its old place back: slots 0,
  // 1, 2 have become 0, 2, 1.
  EXPECT_EQ(Slots(UnitManager::LiveUnits()), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(b->limboReason, 0);
  EXPECT_EQ(b->cullerCell, SObjectVisibilityCuller::Primary().CellOf(b->position.x, b->position.y))
      << "back in the culler";
  UnitManager::RestoreUnitFromLimbo(a);  // not in limbo: nothing
  EXPECT_EQ(Slots(UnitManager::LiveUnits()), (std::vector<int32_t>{0, 2, 1}));

  UnitManager::SendUnitToLimbo(c, 1);
  // Destroying a unit in limbo takes it out of the limbo list, and with reason 1 the building is
  // told once through dropFromBuilding. Its slot 2 then goes to the back of the free list.
  UnitManager::DestroyUnit(c);
  EXPECT_EQ(UnitManager::LimboUnits().Count(), 0u);
  ASSERT_EQ(g_books.droppedFromBuilding.size(), 1u);
  EXPECT_EQ(g_books.droppedFromBuilding[0], c);
  EXPECT_EQ(Slots(UnitManager::FreeUnits()).back(), 2);
  EXPECT_EQ(UnitManager::CountUnitsOfType(0, kSoldier), 2);
  // a and b still have cells in the culler, so they are destroyed before it is freed; TearDown
  // would come too late for that.
  UnitManager::DestroyUnit(a);
  UnitManager::DestroyUnit(b);
  SObjectVisibilityCuller::Primary().Free();
}

TEST_F(UnitManagerTest, HeroVeterancyIsKeptPerTypeAndComesBack) {
  Unit* hero = Create(kHero, 2);
  hero->experience = 120.0f;
  hero->level = 3;
  hero->killCount = 9;
  // DestroyUnit stores the hero's experience, level and kills under its owner and type, and the
  // next create with the same pair takes them over.
  UnitManager::DestroyUnit(hero);
  hero = Create(kHero, 2);
  EXPECT_EQ(hero->experience, 120.0f);
  EXPECT_EQ(hero->level, 3);
  EXPECT_EQ(hero->killCount, 9);
  EXPECT_EQ(Create(kHero, 3)->level, 1);  // another owner's hero starts afresh

  hero->level = 5;
  UnitManager::DestroyUnit(hero);
  UnitManager::VeterancyRecord r;
  ASSERT_TRUE(UnitManager::FindHeroVeterancy(2, kHero, r));
  EXPECT_EQ(r.level, 5);  // overwritten, not a second record
  // A soldier is no hero, so its destruction leaves no record. The owner 10 in the last check is
  // outside the table and finds nothing.
  UnitManager::DestroyUnit(Create(kSoldier, 2));
  EXPECT_FALSE(UnitManager::FindHeroVeterancy(2, kSoldier, r));
  EXPECT_FALSE(UnitManager::FindHeroVeterancy(10, kHero, r));
}

// Player 1 loses the special hero twice in the campaign and player 4 once. Commands are disabled a
// single time: the second loss finds the flag already set, and player 4 is not the local player. A
// level init clears the flags.
TEST_F(UnitManagerTest, SpecialHeroLostInACampaignOnce) {
  g_books.localPlayer = 1;
  UnitManager::DestroyUnit(Create(kSpecialHero, 1));
  EXPECT_FALSE(UnitManager::IsHeroLost(1));  // a skirmish keeps nothing

  g_books.campaign = true;
  UnitManager::DestroyUnit(Create(kSpecialHero, 1));
  UnitManager::DestroyUnit(Create(kSpecialHero, 1));
  UnitManager::DestroyUnit(Create(kSpecialHero, 4));
  EXPECT_TRUE(UnitManager::IsHeroLost(1));
  EXPECT_TRUE(UnitManager::IsHeroLost(4));
  EXPECT_EQ(g_books.disabledHeroCommands, 1);  // only for the local player, once

  UnitManager::LevelInit();
  EXPECT_FALSE(UnitManager::IsHeroLost(1));
}

TEST_F(UnitManagerTest, WorkerTypesCountEveryJobList) {
  std::vector<Unit*> workers;
  for (int job = 0; job < UnitManager::kJobCount; ++job) {
    Unit* w = Create(kWorker, 5);
    // The unit has to leave its list under the old job, -1, before the job changes, since the job
    // selects the list it is taken from.
    UnitManager::RemoveFromTypeList(w);
    w->workerJob = job;
    UnitManager::AddToTypeList(w);
    workers.push_back(w);
  }
  Create(kWorker, 5);  // job -1 counts in the first job list
  // Seven workers with jobs 0 to 6 plus the one with job -1 make 8. The last one shares list 0
  // with workers[0], hence the 2 on the next line.
  EXPECT_EQ(UnitManager::CountUnitsOfType(5, kWorker), 8);
  EXPECT_EQ(UnitManager::GetWorkerJobCount(5, 0), 2);
  EXPECT_EQ(UnitManager::GetWorkerJobCount(5, 6), 1);
  EXPECT_EQ(UnitManager::GetFirstWorkerOfJob(5, 3), workers[3]);
  // Workers are kept in the job lists alone; the type list of a worker type stays empty, and
  // counting goes through the job lists instead.
  EXPECT_EQ(UnitManager::TypeList(5, kWorker)->count, 0);

  UnitManager::DestroyUnit(workers[0]);
  UnitManager::DestroyUnit(workers[6]);
  EXPECT_EQ(UnitManager::CountUnitsOfType(5, kWorker), 6);
  // With workers[0] gone, the worker of job -1 heads the first job list, and the search by type
  // starts there.
  EXPECT_EQ(UnitManager::GetFirstUnitOfType(5, kWorker), UnitManager::GetFirstWorkerOfJob(5, 0));
}

TEST_F(UnitManagerTest, NextIdleUnitCyclesInListOrderAndWrapsAStaleCursor) {
  Unit* a = Create(kSoldier, 1);
  Unit* busy = Create(kSoldier, 1);
  Unit* c = Create(kSoldier, 1);
  Unit* d = Create(kSoldier, 1);
  UnitOrderPool::IssueMove(busy, Z_Vector{1, 1, 0, 1}, 0, 0, 1, 0);
  d->SetDeadOrDying(true);
  EXPECT_EQ(UnitManager::FindIdleUnitOfType(1, kSoldier, false), a);
  std::vector<Unit*> seen;
  // The search begins behind the cursor, which starts at position 0, on a. It passes busy, which
  // has a move order, and stops at c; the next call passes the dying d and wraps round to a.
  for (int i = 0; i < 5; ++i) seen.push_back(UnitManager::NextIdleUnitOfType(1, kSoldier, false));
  EXPECT_EQ(seen, (std::vector<Unit*>{c, a, c, a, c}));

  // The cursor stays on the last unit while the units before it go away.
  UnitManager::DestroyUnit(a);
  UnitManager::DestroyUnit(busy);
  UnitManager::DestroyUnit(d);
  EXPECT_EQ(UnitManager::TypeList(1, kSoldier)->count, 1);
  // A list of one unit: the search goes full circle and comes back to c itself. Once c is dying
  // too, the answer is null and the cursor rests at 0.
  EXPECT_EQ(UnitManager::NextIdleUnitOfType(1, kSoldier, false), c);
  c->SetDeadOrDying(true);
  EXPECT_EQ(UnitManager::NextIdleUnitOfType(1, kSoldier, false), nullptr);
  EXPECT_EQ(UnitManager::TypeList(1, kSoldier)->cursor, 0);
}

// The idle-worker key walks the first job list only: a soldier and a worker
// at another job are never offered.
TEST_F(UnitManagerTest, IdleWorkersComeFromTheFirstJobListInTurn) {
  Create(kSoldier, 2);
  Unit* first = Create(kWorker, 2);
  Unit* elsewhere = Create(kWorker, 2);
  UnitManager::RemoveFromTypeList(elsewhere);
  elsewhere->workerJob = 3;
  UnitManager::AddToTypeList(elsewhere);
  Unit* second = Create(kWorker, 2);
  EXPECT_EQ(UnitManager::FirstIdleWorker(2), first);
  std::vector<Unit*> seen;
  // List 0 holds first and second in that order. As with soldiers, the search starts behind the
  // cursor, so second comes before first.
  for (int i = 0; i < 3; ++i) seen.push_back(UnitManager::NextIdleWorker(2));
  EXPECT_EQ(seen, (std::vector<Unit*>{second, first, second}));
  EXPECT_EQ(UnitManager::FirstIdleWorker(4), nullptr);
  EXPECT_EQ(UnitManager::NextIdleWorker(-1), nullptr);
}

TEST_F(UnitManagerTest, NearestAttackableUnitKeepsTheFirstOfEqualDistances) {
  Unit* attacker = Create(kSoldier, 0, 0.0f, 0.0f);
  Create(kSoldier, 1, 110.0f, 100.0f);
  Unit* first = Create(kSoldier, 1, 100.0f, 103.0f);
  Create(kSoldier, 1, 103.0f, 100.0f);  // as near
  Unit* dying = Create(kSoldier, 1, 100.0f, 100.0f);
  dying->SetDeadOrDying(true);
  float distance = -1.0f;
  // The distances are 10, 3 and 3, and of the equal ones the unit created earlier wins. The dying
  // soldier at distance 0 is passed over. The query's height of 50 plays no part, as the distance
  // comes out as 3.
  EXPECT_EQ(UnitManager::FindNearestAttackableUnit(1, Z_Vector{100, 100, 50, 1}, attacker, &distance), first);
  EXPECT_FLOAT_EQ(distance, 3.0f);
  // The hook now refuses targets at x = 100, which rules out first. The call below also shows that
  // the distance pointer may be null.
  UnitManagerServices::Get().mayAttack = [](const Unit&, const Unit& t) { return t.position.x != 100.0f; };
  EXPECT_NE(UnitManager::FindNearestAttackableUnit(1, Z_Vector{100, 100, 0, 1}, attacker, nullptr), first);
  EXPECT_EQ(UnitManager::FindNearestAttackableUnit(2, Z_Vector{100, 100, 0, 1}, attacker, &distance), nullptr);
  EXPECT_EQ(UnitManager::FindNearestAttackableUnit(-1, Z_Vector{100, 100, 0, 1}, attacker, &distance), nullptr);
}

TEST_F(UnitManagerTest, SnapshotsResolveMasksByKeyAndSize) {
  Unit* a = Create(kSoldier, 2);
  Unit* b = Create(kHero, 2);
  Unit* c = Create(kSoldier, 2);
  g_books.selected = {a, b, c};
  Z_BitArray mask;
  // Bit i stands for the i-th unit in the player's list. All three are selected, but b is a hero
  // and the mask asks for soldiers, so bit 1 stays clear.
  UnitManager::BuildSelectionMask(2, kSoldier, mask);
  ASSERT_EQ(mask.BitCount(), 3u);
  EXPECT_TRUE(mask.Test(0));
  EXPECT_FALSE(mask.Test(1));
  EXPECT_TRUE(mask.Test(2));
  // Fixes the list a, b, c under key 7, so that the mask's bits can be matched to units even after
  // the player's list has changed.
  UnitManager::RecordUnitListSnapshots(7);

  Z_List<Unit> out;
  out.Init(8, 8);
  UnitManager::ResolveUnitMask(2, 7, mask, out);
  EXPECT_EQ(Slots(out), (std::vector<int32_t>{0, 2}));

  // Dying units and units destroyed since the snapshot are left out.
  a->SetDeadOrDying(true);
  UnitManager::DestroyUnit(c);
  // Slot 2 is in use again, but by another unit. Matching by slot index alone would wrongly return
  // it for bit 2.
  Create(kSoldier, 2, 100.0f, 100.0f, 2);  // c's slot, another unit
  UnitManager::ResolveUnitMask(2, 7, mask, out);
  EXPECT_EQ(out.Count(), 0u);

  // A mask of another size gives an empty list; an unknown key leaves the list alone.
  Z_BitArray wrong;
  wrong.Allocate(2);
  wrong.SetAll();
  out.Add(b);
  UnitManager::ResolveUnitMask(2, 7, wrong, out);
  EXPECT_EQ(out.Count(), 0u);
  out.Add(b);
  UnitManager::ResolveUnitMask(2, 8, mask, out);
  UnitManager::ResolveUnitMask(-1, 7, mask, out);
  UnitManager::ResolveUnitMask(10, 7, mask, out);
  EXPECT_EQ(out.Count(), 1u);

  // Thirty-two later snapshots push key 7 out.
  mask.Allocate(3);
  mask.Set(1, true);
  // Keys 8 to 38 are 31 snapshots, which with key 7 make 32, so 7 can still be found. Key 39 takes
  // its place, and key 8 is then the oldest.
  for (int32_t key = 8; key < 8 + 31; ++key) UnitManager::RecordUnitListSnapshots(key);
  UnitManager::ResolveUnitMask(2, 7, mask, out);
  EXPECT_EQ(Slots(out), (std::vector<int32_t>{1}));
  UnitManager::RecordUnitListSnapshots(39);
  // Needed because an unknown key leaves the list untouched: without it the earlier result would
  // still be there.
  out.Clear();
  UnitManager::ResolveUnitMask(2, 7, mask, out);
  EXPECT_EQ(out.Count(), 0u);
  UnitManager::ResolveUnitMask(2, 8, mask, out);
  EXPECT_EQ(Slots(out), (std::vector<int32_t>{1}));
}

TEST_F(UnitManagerTest, KillAllUnitsOfPlayerSurvivesUnitsDestroyedByTheirDeath) {
  for (int i = 0; i < 4; ++i) Create(kSoldier, 3);
  Create(kSoldier, 4);
  // Every second death gibs: the unit is destroyed at once.
  UnitManagerServices::Get().takeLethalDamage = [](Unit& u, float amount, uint32_t ms) {
    EXPECT_EQ(ms, 1000u);
    EXPECT_FLOAT_EQ(amount, 2.0f * static_cast<float>(u.GetMaxHealthBase()));
    u.SetDeadOrDying(true);
    if (u.GetHandle() % 2 == 0) UnitManager::DestroyUnit(&u);
  };
  UnitManager::KillAllUnitsOfPlayer(3);
  // Slots 0 and 2 have even handles and are destroyed. Slots 1 and 3 are dying but still belong to
  // player 3, so the count is 2, while the living units come down to player 4's soldier.
  EXPECT_EQ(UnitManager::PlayerUnitCount(3), 2);
  EXPECT_EQ(UnitManager::CountLivingUnits(UnitManager::LiveUnits()), 1);
  UnitManager::KillAllUnitsOfPlayer(10);
}

TEST_F(UnitManagerTest, LevelPlacedUnitsSkipBadEntriesAndRegisterNames) {
  const Z_String name("Gatekeeper"), none("");
  // Entries 1 to 3 are refused for a type past the table, an owner past the last player and an
  // absent record; the other two are created.
  UnitManager::PlacedUnit entries[] = {
      {kSoldier, 1, 50.0f, 60.0f, 0.0f, 0.0f, 0.0f, 1.5707964f, &name},
      {85, 1, 10.0f, 10.0f, 0, 0, 0, 0, nullptr},
      {kSoldier, 12, 10.0f, 10.0f, 0, 0, 0, 0, &name},
      {kMissing, 1, 10.0f, 10.0f, 0, 0, 0, 0, nullptr},
      {kWorker, 2, 20.0f, 30.0f, 0, 0, 0, 0, &none},
  };
  EXPECT_EQ(UnitManager::CreateLevelPlacedUnits(entries, 5), 2);
  Unit* gate = UnitManager::GetUnitSlot(0);
  EXPECT_EQ(gate->owner, 1);
  EXPECT_FLOAT_EQ(gate->position.x, 50.0f);
  EXPECT_FLOAT_EQ(gate->position.y, 60.0f);
  Z_Vector forward;
  gate->GetForwardVector(forward, false);
  EXPECT_NEAR(forward.x, -1.0f, 1e-3f);  // a quarter turn about z
  // The refused entry with owner 12 carries the same name, so a single registration shows that
  // names are recorded for created units only.
  ASSERT_EQ(g_books.names.size(), 1u);
  EXPECT_EQ(g_books.names[0].first, "Gatekeeper");
  EXPECT_EQ(g_books.names[0].second, static_cast<uint32_t>(gate->GetHandle()));
  // Placed units count towards population but not as trained.
  EXPECT_EQ(g_books.population[1], 1);
  EXPECT_EQ(g_books.trained[1][1], 0);
}

TEST_F(UnitManagerTest, BulkOperationsQueueOrdersInTheControllers) {
  Unit* a = Create(kSoldier, 1, 100.0f, 100.0f);
  Unit* b = Create(kSoldier, 2, 104.0f, 96.0f);
  Unit* far = Create(kSoldier, 1, 120.0f, 100.0f);
  UnitOrderPool::IssueMove(far, Z_Vector{1, 1, 0, 1}, 0, 0, 0, 0);
  // The move stands in front of the idle order, which makes two. IssueIdleToAllUnits replaces both
  // with a single idle order.
  ASSERT_EQ(far->orderController.Orders().Count(), 2u);
  UnitManager::IssueIdleToAllUnits();
  EXPECT_EQ(far->orderController.Orders().Count(), 1u);
  EXPECT_EQ(far->orderController.GetFrontOrderType(), UnitOrder::kIdle);

  UnitManagerServices::Get().findFreePosition = [](const Z_Vector& p, float, int32_t, uint32_t flags, float distance,
                                                   Z_Vector& out) {
    EXPECT_EQ(flags, 47u);
    EXPECT_EQ(distance, 35.0f);
    out = Z_Vector{p.x + 30.0f, p.y, 0.0f, 1.0f};
    return true;
  };
  constexpr int32_t kMove = 4;
  // a stands at the centre and gets a move to x = 100 + 30 from the hook above. far is 20 away,
  // beyond the 5, and so remains the first idle soldier.
  UnitManager::ClearArea(Z_Vector{100, 100, 0, 1}, 5.0f, 1, 35.0f);
  const UnitOrder* o = a->orderController.GetFrontOrder();
  ASSERT_EQ(o->type, kMove);
  EXPECT_FLOAT_EQ(o->GetDataX(), 130.0f);
  EXPECT_EQ(a->orderController.Orders().Count(), 2u) << "mode 1: the move in front of the idle order";
  EXPECT_EQ(UnitManager::FindIdleUnitOfType(1, kSoldier, false), far);
  EXPECT_EQ(b->orderController.GetFrontOrderType(), UnitOrder::kIdle);  // another player's
  // Player -1 means all players. b is off by 4 in x and 4 in y, inside the square of half side 5
  // although about 5.7 from the centre, so a circular test would miss it.
  UnitManager::ClearArea(Z_Vector{100, 100, 0, 1}, 5.0f, -1, 35.0f);
  EXPECT_EQ(b->orderController.GetFrontOrderType(), kMove);
  EXPECT_EQ(far->orderController.GetFrontOrderType(), UnitOrder::kIdle);  // outside the square

  // Units on a surface that goes fall back to the ground.
  a->onWalkableSurface = b->onWalkableSurface = far->onWalkableSurface = 1;
  a->walkableSurface = b->walkableSurface = 77;
  far->walkableSurface = 78;
  a->groundFollow = 0;
  // Surface 77 carries a and b, which both leave it; far stands on 78 and is left alone.
  UnitManager::DropUnitsFromSurface(77);
  EXPECT_EQ(a->onWalkableSurface, 0);
  EXPECT_EQ(a->groundFollow, 1);
  EXPECT_EQ(b->orderController.state, UnitOrderController::kThrown);
  EXPECT_EQ(b->orderController.subState, 0) << "the start of a fall";
  EXPECT_EQ(far->onWalkableSurface, 1);
  // far is at x = 120, exactly 20 from the point, so this fails if the comparison leaves out the
  // boundary.
  UnitManager::DropUnitsNearPoint(78, Z_Vector{100, 100, 0, 1}, 20.0f);  // boundary included
  EXPECT_EQ(far->onWalkableSurface, 0);
}

TEST_F(UnitManagerTest, MeasuredAnimationSpeedsAndTheirLookup) {
  Unit* u = Create(kSoldier, 0);
  // Before measuring, the typical speed is the record's moveSpeed; afterwards it is the measured
  // 3.0.
  EXPECT_FLOAT_EQ(UnitManager::GetTypicalSpeed(kSoldier), 0.004f);
  // A speed is distance over duration, 12 / 4 = 3. Animation 96 has a duration of 0 and animation
  // 86 reports no cycle; both must give 0, the first without dividing by zero.
  UnitManagerServices::Get().animationCycle = [](const Unit&, int32_t id, float& distance, float& duration) {
    distance = 12.0f;
    duration = id == 96 ? 0.0f : 4.0f;  // a walk cycle of no length
    return id != 86;
  };
  UnitManager::MeasureAnimationSpeeds(*u);
  EXPECT_FLOAT_EQ(UnitManager::GetTypicalSpeed(kSoldier), 3.0f);
  EXPECT_EQ(UnitManager::GetTypeAnimationSpeed(kSoldier, 96), 0.0f);
  EXPECT_FLOAT_EQ(UnitManager::GetTypeAnimationSpeed(kSoldier, 81), 3.0f);
  EXPECT_EQ(UnitManager::GetTypeAnimationSpeed(kSoldier, 86), 0.0f);
  struct Case {
    int32_t animation;
    bool walking;
    float speed;
  };
  // Animation 71 gives 3 or 0 depending on the walking flag alone, so the flag takes part in the
  // lookup.
  for (const Case c : {Case{71, false, 3.0f}, Case{87, true, 3.0f}, Case{71, true, 0.0f}, Case{81, false, 3.0f},
                       Case{35, false, 0.0f}}) {
    u->currentAnimation = c.animation;
    EXPECT_FLOAT_EQ(UnitManager::GetAnimationSpeed(*u, c.walking), c.speed) << c.animation;
  }
}

}  // namespace
