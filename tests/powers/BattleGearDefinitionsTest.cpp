/*
 * Checks how gear records in the database become runtime definitions, and how an instance behaves
 * when its definition's entry chain loops. The first two tests add records to the fixture's
 * database, call Start and read the outcome back through BattleGearDefinitions or a created
 * instance. A record's index is simply its place in the order of adding, so moving one Add call
 * shifts the indices that the expectations name. The last test goes without the fixture: it writes
 * the demo database to a temporary folder, loads it, builds the definitions from it and finally
 * clears both, because they are shared by the whole process.
 */
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/DatabaseCatalogue.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "tests/powers/BattleGearFixture.h"

namespace {

using namespace gearfix;
using Ints = std::vector<int32_t>;

class GearDefinitions : public GearTest {};

TEST_F(GearDefinitions, ChainsAreSortedIntoCategoriesAndBrokenChainsFollowTheRules) {
  // 0: 0 (cat 0) -> 1 (15) -> 2 (0) -> 3 (9).
  AddDefinition(db_, 0);
  // After the database come the category and the index of the next entry, with -1 ending the
  // chain.
  AddEntry(db_, 0, 1);
  AddEntry(db_, 15, 2);
  AddEntry(db_, 0, 3);
  AddEntry(db_, 9, -1);
  // 1: a loop 4 -> 5 -> 4.
  AddDefinition(db_, 4, 0);
  AddEntry(db_, 0, 5);
  AddEntry(db_, 1, 4);
  // 2: the present flag clear.
  db_.AddAbsent<86>();
  // 3: 6 -> an index beyond the table ends the chain.
  AddDefinition(db_, 6);
  AddEntry(db_, 0, 999);
  // 4: categories 26 and -1 are left out, the chain goes on past them.
  AddDefinition(db_, 7);
  AddEntry(db_, 26, 8);
  AddEntry(db_, -1, 9);
  AddEntry(db_, 15, -1);
  // 5: two entries sharing an id are no cycle: the walk goes by index.
  AddDefinition(db_, 10);
  AddEntry(db_, 0, 11).id = 3;
  AddEntry(db_, 15, -1).id = 3;
  // 6: an entry past the 332 enabled bits is left out.
  AddDefinition(db_, 332);
  AddEntry(db_, 15, -1);  // 12
  while (db_.RecordCount(98) < 332) db_.AddAbsent<98>();
  // The padding gives this entry index 332, the first without an enabled bit, as the bits cover 0
  // to 331. The chain starts here and goes on to 12, so 12 alone is expected.
  AddEntry(db_, 0, 12);  // 332
  // 7: a filter index outside the table.
  AddDefinition(db_, -1, 57);
  // The only filter, index 0. Definition 1 names it correctly and must still lose it because of
  // its loop; 57 here and the lookup of 1 below are outside the table.
  AddOpenFilter(db_);
  EXPECT_EQ(BattleGearDefinitions::GetRuntimeDefinition(0), nullptr) << "not built yet";
  Start();

  struct Want {
    int32_t definition;
    Ints all, category0, category15;
    bool hasRecord;
  };
  const Want wants[] = {
      {0, {0, 1, 2, 3}, {0, 2}, {1}, true},
      {1, {}, {}, {}, true},
      {2, {}, {}, {}, false},
      {3, {6}, {6}, {}, true},
      {4, {9}, {}, {9}, true},
      {5, {10, 11}, {10}, {11}, true},
      {6, {12}, {}, {12}, true},
  };
  for (const Want& w : wants) {
    const BattleGearRuntimeDefinition* d = BattleGearDefinitions::GetRuntimeDefinition(w.definition);
    ASSERT_NE(d, nullptr) << w.definition;
    EXPECT_EQ(d->all, w.all) << w.definition;
    EXPECT_EQ(d->categories[0], w.category0) << w.definition;
    EXPECT_EQ(d->categories[15], w.category15) << w.definition;
    EXPECT_EQ(d->record != nullptr, w.hasRecord) << w.definition;
  }
  // Chain 0 holds the categories 0, 15, 0 and 9, so the mask is 0x8201; the repeated 0 sets its
  // bit once.
  EXPECT_EQ(BattleGearDefinitions::GetRuntimeDefinition(0)->presentCategories, (1u << 0) | (1u << 9) | (1u << 15));
  EXPECT_EQ(BattleGearDefinitions::GetRuntimeDefinition(1)->filter, nullptr) << "a loop keeps no filter";
  EXPECT_EQ(BattleGearDefinitions::GetRuntimeDefinition(7)->filter, nullptr);
  EXPECT_EQ(BattleGearDefinitions::GetRuntimeDefinition(-1), nullptr);
  // Indices on either side of a table give null; the entry table ends at 332, so 400 is outside.
  EXPECT_EQ(BattleGearDefinitions::GetRuntimeDefinition(130), nullptr);
  EXPECT_EQ(BattleGearDefinitions::GetEntry(-1), nullptr);
  EXPECT_EQ(BattleGearDefinitions::GetEntry(400), nullptr);
  EXPECT_EQ(BattleGearDefinitions::GetFilter(1), nullptr);
}

TEST_F(GearDefinitions, ALoopingDefinitionGivesInstancesThatNeverRunAChain) {
  const int32_t open = 0;
  AddOpenFilter(db_);
  AddDefinition(db_, 0, open);
  AddEntry(db_, 0, 1);
  AddEntry(db_, 15, 0);
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  Unit* other = MakeUnit(kSoldier, 1, 105.0f, 100.0f);
  BattleGearInstance* g = Create(0, owner);
  ASSERT_NE(g, nullptr) << "instances of an empty definition can be created";
  EXPECT_FALSE(g->IsValidUnitTarget(H(other), false)) << "and have no filter";
  EXPECT_TRUE(g->Activate());
  // Five ticks while the instance is active: a chain that still held entry 0 or 1 would show up in
  // Ran().
  for (uint32_t t = 1100; t <= 1500; t += 100) TickTo(t);
  EXPECT_TRUE(Ran().empty());
}

}  // namespace

namespace {

// The demo content's gear: its definitions build, cover most categories,
// and its looping one stays empty; the wellspring starts definition 4.
TEST(GearDemoContent, DefinitionsBuildFromTheDemoDatabase) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::string folder = "/tmp/vorns-gear-demo-" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(kit::WriteDemoDatabase(folder, error)) << error;
  platform::SetBaseFolder(folder + "/");
  const bool loaded = Database::Instance().Load(Z_String(u"Database\\Vorns.qdb"));
  // Removed before the result is asserted, so a failed load leaves no folder behind; what follows
  // needs only the loaded records.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(BattleGearDefinitions::Build());
  uint32_t categories = 0;
  for (int32_t d = 4; d <= 9; ++d) {
    const BattleGearRuntimeDefinition* r = BattleGearDefinitions::GetRuntimeDefinition(d);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->record, nullptr) << d;
    categories |= r->presentCategories;
    if (d != 8) {
      EXPECT_FALSE(r->all.empty()) << d;
    }
  }
  EXPECT_TRUE(BattleGearDefinitions::GetRuntimeDefinition(8)->all.empty()) << "the looping chain";
  // The masks of definitions 4 to 9 are merged, so a category counts once however many of them use
  // it.
  EXPECT_GE(std::popcount(categories), 22);
  const BattleGearRuntimeDefinition* blessing = BattleGearDefinitions::GetRuntimeDefinition(4);
  EXPECT_TRUE(blessing->HasCategory(0) && blessing->HasCategory(9));
  const ObjectTypeRecord* well = GetObjectTypeRecord(12);
  ASSERT_TRUE(well && well->present);
  EXPECT_EQ(well->useGear, 4);
  for (int32_t kind = 0; kind <= 5; ++kind) {
    const BattleGearTargetFilterRecord* f = BattleGearDefinitions::GetFilter(1 + kind);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rangeKind, kind);
  }
  // nearbyFilter is itself a filter index, so following it must lead to an existing record.
  EXPECT_NE(BattleGearDefinitions::GetFilter(BattleGearDefinitions::GetFilter(7)->nearbyFilter), nullptr);
  EXPECT_GT(BattleGearDefinitions::GetFilter(9)->populationLimit, 0);
  BattleGearDefinitions::Reset();
  Database::Instance().Clear();
}

}  // namespace
