/*
 * Tests the unit manager under long random operation lists, for equal results in two processes,
 * and for the tables it derives at start-up. RunOperations draws its choices from one seeded
 * generator and, if asked, runs CheckInvariants after each step, which walks the pool, player,
 * type and job lists and compares them with one another. LockstepScript runs such a list without
 * those checks and returns a state hash for the process comparison. The start-up tables have a
 * fixture of their own that loads more tables, with expected numbers that follow from the records
 * it adds.
 */
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/units/ChildProcess.h"
#include "tests/units/UnitManagerFixture.h"

namespace {

// Every slot in exactly one of free, live and limbo; creatures among the
// live or limbo units; every live or limbo unit once in its owner's list and
// once in the type or job list it belongs in, with each list's links, ends
// and count consistent.
void CheckInvariants() {
  std::map<const Unit*, int> where;  // 1 free, 2 live, 3 limbo
  // The assertions in here return from the lambda alone, so CheckInvariants carries on after a
  // failure. That is why RunOperations asks HasFatalFailure afterwards.
  auto mark = [&](const Z_List<Unit>& list, int kind) {
    for (auto* n = list.Head(); n; n = n->next) {
      // Catches a unit met twice, whether in two lists or in one. It also ends the walk of a list
      // whose links run in a circle, as the second visit to a node fails.
      ASSERT_EQ(where.count(n->value), 0u) << "slot in two lists";
      where[n->value] = kind;
      ASSERT_EQ(n->value->IsFree(), kind == 1);
      ASSERT_EQ(n->value->limboReason != 0, kind == 3);
    }
  };
  mark(UnitManager::FreeUnits(), 1);
  mark(UnitManager::LiveUnits(), 2);
  mark(UnitManager::LimboUnits(), 3);
  // No unit was met twice, so a total of 1000 means that no slot is missing from the three lists.
  ASSERT_EQ(where.size(), 1000u);
  // The creature list is an extra one beside the three. A unit unknown to the map reads as 0 here
  // and fails just as a free one does.
  for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next) ASSERT_GE(where[n->value], 2);

  std::map<const Unit*, int> inPlayerList, inTypeList;
  for (int p = 0; p < 10; ++p) {
    UnitManager::Cursor c;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(p, c); u; u = UnitManager::GetNextPlayerUnit(p, c)) {
      ASSERT_EQ(u->owner, p);
      ++inPlayerList[u];
    }
  }
  // A job of -1 means that h is a type list, which must hold no workers; otherwise h is a job
  // list, which must hold nothing else. After the loop prev is the last unit visited, or null for
  // an empty list, and so is what h->last has to be.
  auto walk = [&](const UnitManager::ListHead* h, int32_t owner, int32_t type, int32_t job) {
    int32_t count = 0;
    const Unit* prev = nullptr;
    for (const Unit* u = h->first; u; prev = u, u = u->chainNext, ++count) {
      ASSERT_EQ(u->chainPrev, prev);
      ASSERT_EQ(u->owner, owner);
      ASSERT_EQ(u->IsWorker(), job >= 0);
      if (job < 0) {
        ASSERT_EQ(u->typeId, type);
      }
      ++inTypeList[u];
    }
    ASSERT_EQ(h->last, prev);
    ASSERT_EQ(h->count, count);
  };
  for (int p = 0; p < 10; ++p) {
    for (int t = 0; t < UnitManager::kUnitTypeCount; ++t) walk(UnitManager::TypeList(p, t), p, t, -1);
    for (int j = 0; j < UnitManager::kJobCount; ++j) walk(UnitManager::JobList(p, j), p, -1, j);
  }
  // The map's operator[] gives 0 for a unit that was not met, so the comparison with 1 catches
  // missing units as well as repeated ones.
  for (const auto& [u, kind] : where) {
    if (kind == 1) continue;
    ASSERT_EQ(inPlayerList[u], 1);
    ASSERT_EQ(inTypeList[u], 1);
  }
  // The loop above found each live or limbo unit in a player list; equal sizes now rule out
  // further units there, such as freed ones.
  ASSERT_EQ(inPlayerList.size(), UnitManager::LiveUnits().Count() + UnitManager::LimboUnits().Count());
}

// One fixed list of operations drawn from a seeded generator: creates with
// good and bad types, owners and slot handles, destroys, limbo trips, type
// and owner changes, deaths and level inits.
void RunOperations(uint32_t seed, int steps, bool check) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  const int32_t types[] = {kSoldier, kWorker, kHero, kCreature, kHouse, kMissing, kSpecialHero, -1, 85};
  // A free slot gives null, which goes straight into the manager's calls below, so those have to
  // accept null.
  auto anyUnit = [&]() -> Unit* {
    Unit* u = UnitManager::GetUnitSlot(pick(1000));
    return u->IsFree() ? nullptr : u;
  };
  for (int step = 0; step < steps; ++step) {
    const int op = pick(100);
    if (op < 40) {
      // Several ranges overshoot the valid ones. One create in four on average names a slot from 0
      // to 1099, where 1000 exist, and the owner runs from -1 to 10, where 0 to 9 exist.
      const int32_t slot = pick(4) == 0 ? pick(1100) : UnitManager::kAnySlot;
      UnitManager::CreateUnit(UnitManagerTest::At(static_cast<float>(pick(1000)), static_cast<float>(pick(1000))),
                              pick(12) - 1, types[pick(9)], 1.0f, slot, pick(2) == 0, pick(2) == 0);
    } else if (op < 60) {
      UnitManager::DestroyUnit(anyUnit());
    } else if (op < 70) {
      UnitManager::SendUnitToLimbo(anyUnit(), 1 + pick(4));
    } else if (op < 78) {
      UnitManager::RestoreUnitFromLimbo(anyUnit());
    } else if (op < 86) {
      UnitManager::ChangeUnitTypeOrOwner(anyUnit(), types[pick(9)], pick(11), -1, false);
    } else if (op < 92) {
      UnitManager::ChangeUnitOwner(anyUnit(), pick(11));
    } else if (op < 96) {
      if (Unit* u = anyUnit()) {
        // The job decides which list holds a worker, so the unit must leave its list while the old
        // job is still set and join again after the change.
        UnitManager::RemoveFromTypeList(u);
        if (u->IsWorker()) u->workerJob = pick(7);
        UnitManager::AddToTypeList(u);
      }
    } else if (op < 99) {
      if (Unit* u = anyUnit()) u->SetDeadOrDying(true);
    } else {
      // Drawn about once in a hundred steps, this frees the whole pool, so later steps build it up
      // again from nothing.
      UnitManager::LevelInit();
    }
    if (check) {
      CheckInvariants();
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "after step " << step << " (operation " << op << ")";
        return;
      }
    }
  }
}

TEST_F(UnitManagerTest, RandomOperationsKeepEverySlotInOneListAndTheListsConsistent) {
  RunOperations(4101, 3000, true);
}

TEST_F(UnitManagerTest, FullPoolUnderRandomOperationsStaysConsistent) {
  // Leaves ten slots free, so the creates that follow can soon meet an empty free list.
  for (int i = 0; i < 990; ++i) Create(i % 2 ? kWorker : kSoldier, i % 10);
  RunOperations(4102, 600, true);
}

uint64_t LockstepScript() {
  kit::KitDatabase kdb;
  AddManagerTypes(kdb);
  LoadTables(kdb, {24, 27});
  InstallManagerServices();
  SynchronisedRandoms::Seed(20261214);
  if (!UnitManager::Init()) return 0;
  UnitManager::LevelInit();
  RunOperations(777, 2000, false);
  for (int32_t key = 1; key < 5; ++key) UnitManager::RecordUnitListSnapshots(key);
  const uint64_t hash = UnitManager::StateHash();
  UnitManager::Shutdown();
  Database::Instance().Clear();
  return hash;
}

// A plain TEST, since LockstepScript sets up and shuts down the manager itself.
TEST(UnitManagerLockstep, TwoProcessesGetTheSameSlotsListsAndState) {
  const uint64_t a = RunInChild(LockstepScript);
  const uint64_t b = RunInChild(LockstepScript);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
}

// The start-up tables against values worked out by hand from the records.
class UnitManagerTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase kdb;
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      if (t == kSoldier) r.missileWeapon = 0;  // its own weapon; the others fall back on 13
    });
    auto& bow = kdb.Add<29>();
    bow.damage = 5.0f;
    bow.maxRange = 30.0f;
    // Twelve placeholders put the next record at index 13, the fallback weapon for types without
    // one of their own.
    for (int w = 1; w < 13; ++w) kdb.AddAbsent<29>();
    auto& fists = kdb.Add<29>();
    fists.damage = 6.0f;
    fists.maxRange = 1.5f;

    for (int r = 0; r < UnitManager::kImpactRows; ++r) {
      if (r == 1) {
        kdb.AddAbsent<83>();
        continue;
      }
      kdb.Add<83>().value1 = DatabaseValue::FromInt(100 + r);
    }
    // Listed most specific first: the passes, not the order, decide.
    const int32_t impacts[][2] = {{3, 2}, {-1, 2}, {3, -1}, {20, 1}, {-1, -1}, {4, 17}, {-1, 16}};
    for (const auto& i : impacts) {
      auto& r = kdb.Add<84>();
      r.field1 = i[0];
      r.field2 = i[1];
    }
    kdb.AddAbsent<84>();
    const int32_t grounds[][2] = {{2, 3}, {-1, 3}, {2, -1}, {85, 0}, {0, 7}};
    for (const auto& g : grounds) {
      auto& r = kdb.Add<87>();
      r.field1 = g[0];
      r.field2 = g[1];
    }
    struct Bonus {
      int32_t type, technique;
      float damage, armour;
    };
    // The first record covers technique 5 for all types and the second replaces it for type 2. The
    // other three lie outside the table and must leave no trace, which the test checks next to
    // them at (3, 69) and (84, 1).
    for (const Bonus b : {Bonus{-1, 5, 1.5f, 2.5f}, Bonus{2, 5, 4.0f, 8.0f}, Bonus{3, 70, 9.0f, 9.0f},
                          Bonus{85, 1, 9.0f, 9.0f}, Bonus{-2, 1, 9.0f, 9.0f}}) {
      auto& r = kdb.Add<110>();
      r.value1 = DatabaseValue::FromInt(b.type);
      r.value2 = DatabaseValue::FromInt(b.technique);
      r.value3 = DatabaseValue::FromFloat(b.damage);
      r.value4 = DatabaseValue::FromFloat(b.armour);
    }
    LoadTables(kdb, {24, 27, 29, 83, 84, 87, 110});
    InstallManagerServices();
    ASSERT_TRUE(UnitManager::Init());
  }
  void TearDown() override {
    UnitManager::Shutdown();
    // The bonuses are reached through static functions of Unit, so they are cleared here on their
    // own, lest they carry over into another test.
    Unit::ClearTechniqueBonuses();
    UnitManagerServices::Reset();
    Database::Instance().Clear();
  }
};

TEST_F(UnitManagerTablesTest, ImpactAndGroundTablesLetTheMostSpecificRecordWin) {
  struct Cell {
    int32_t row, column, record;
  };
  // An exact match beats a row record, which beats a column record, which beats the row's own
  // value. Cell (3, 2) matches records 0, 1 and 2 and gets 0; (3, 16) matches row record 2 and
  // column record 6 and gets 2; (0, 0) has no match and gets 100 from its row. Row 1 has no value
  // of its own, so (1, 0) gives -1 while (1, 2) still finds column record 1. The record {-1, -1}
  // has no effect.
  for (const Cell c : {Cell{0, 0, 100}, Cell{17, 5, 117}, Cell{1, 0, -1}, Cell{1, 2, 1}, Cell{5, 16, 6},
                       Cell{3, 0, 2}, Cell{3, 16, 2}, Cell{3, 2, 0}, Cell{4, 17, -1}, Cell{18, 0, -1}})
    EXPECT_EQ(UnitManager::GetImpactRecord(c.row, c.column), c.record) << c.row << "," << c.column;
  // The same order of precedence, but without a row value to fall back on, so (0, 0) gives -1.
  // Type 85 and column 7 are past the end, and their records 3 and 4 are not found.
  for (const Cell c : {Cell{0, 3, 1}, Cell{84, 3, 1}, Cell{2, 0, 2}, Cell{2, 3, 0}, Cell{0, 0, -1},
                       Cell{85, 0, -1}, Cell{0, 7, -1}})
    EXPECT_EQ(UnitManager::GetGroundEffectRecord(c.row, c.column), c.record) << c.row << "," << c.column;
}

TEST_F(UnitManagerTablesTest, TechniqueBonusesFillAColumnOrACell) {
  EXPECT_EQ(Unit::TechniqueDamageBonusFor(0, 5), 1.5f);
  EXPECT_EQ(Unit::TechniqueArmourBonusFor(84, 5), 2.5f);
  EXPECT_EQ(Unit::TechniqueDamageBonusFor(2, 5), 4.0f);
  EXPECT_EQ(Unit::TechniqueArmourBonusFor(2, 5), 8.0f);
  EXPECT_EQ(Unit::TechniqueDamageBonusFor(3, 69), 0.0f);
  EXPECT_EQ(Unit::TechniqueDamageBonusFor(84, 1), 0.0f);
}

TEST_F(UnitManagerTablesTest, AveragesMaximaAndReciprocals) {
  // Types in use: 0, 1, 2, 3, 4 and 11 with health 100..140 and 210.
  const UnitManager::TypeAverages& a = UnitManager::Averages();
  EXPECT_FLOAT_EQ(a.health, 810.0f / 6.0f);
  EXPECT_FLOAT_EQ(a.healthReciprocal, 6.0f / 810.0f);
  EXPECT_FLOAT_EQ(a.maxHealth, 210.0f);
  // The soldier has the bow with 30, the other five types the fists with 1.5: 37.5 / 6 = 6.25.
  EXPECT_FLOAT_EQ(a.range, (30.0f + 5 * 1.5f) / 6.0f);
  EXPECT_FLOAT_EQ(a.damage, (5.0f + 5 * 6.0f) / 6.0f);
  // Averaged over types with a weapon of their own, here the soldier alone, so the fists do not
  // pull it down.
  EXPECT_FLOAT_EQ(a.ownWeaponRange, 30.0f);
  EXPECT_FLOAT_EQ(a.maxRange, 30.0f);
  EXPECT_FLOAT_EQ(a.maxDamage, 6.0f);
  // Housing counts against the cost: five types at 1 and the house at 2 - 5 = -3 give 2 / 6.
  EXPECT_FLOAT_EQ(a.population, (5 * 1.0f + (2.0f - 5.0f)) / 6.0f);
  EXPECT_FLOAT_EQ(a.buildTime, 10.0f);
  // The special hero is the fastest type: 0.004 * (11 + 1) = 0.048.
  EXPECT_FLOAT_EQ(a.maxTypicalSpeed, 0.048f);
  EXPECT_EQ(a.thirdCost, 0.0f);
  // All third costs are 0; the reciprocal of a zero average is the largest float rather than the
  // result of a division by zero.
  EXPECT_EQ(a.thirdCostReciprocal, std::numeric_limits<float>::max());
}

}  // namespace
