/*
 * Drives the script group table by itself, with plain numbers in place of unit handles, since the
 * table only stores and compares them. The fixture works on the shared instance and resets it
 * before and after a test, because groups and the id counter would otherwise carry over into the
 * next one. Groups are then built through the table's own calls and read back by position or by
 * id. The saved form is loaded into a second, local table, so a refused load can be seen to leave
 * earlier contents alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "script/ScriptGroupTable.h"

namespace {

class ScriptGroupTableTest : public ::testing::Test {
 protected:
  void SetUp() override { t.ResetToProgramStart(); }
  void TearDown() override { t.ResetToProgramStart(); }
  uint32_t Create() {
    uint32_t id = 0;
    EXPECT_TRUE(t.CreateGroup(id));
    return id;
  }
  // Reads by position until At gives null, so the ids come out in table order and a shift after a
  // removal shows.
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; const ScriptGroupTable::Group* g = t.At(i); ++i) ids.push_back(g->id);
    return ids;
  }
  // The buffer has room for a full group; only the first n slots are filled, so nothing past them
  // may be read.
  std::vector<uint32_t> Members(uint32_t id) const {
    uint32_t units[ScriptGroupTable::kMaxUnits];
    const uint32_t n = t.CopyMembers(id, units);
    return std::vector<uint32_t>(units, units + n);
  }
  ScriptGroupTable& t = ScriptGroupTable::Instance();
};

TEST_F(ScriptGroupTableTest, IdsAndCapacity) {
  // Without Initialize the ids start at 1; after it at 1001.
  EXPECT_EQ(Create(), 1u);
  // Also empties the table: the group with id 1 is gone afterwards.
  t.Initialize();
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_EQ(Create(), 1001u);
  for (uint32_t i = 1; i < 32; ++i) Create();
  // A marker value: a refused creation must leave the caller's id as it was.
  uint32_t id = 77;
  EXPECT_FALSE(t.CreateGroup(id)) << "the 33rd group";
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(t.Count(), 32u);
  // Frees one place. The last id given was 1032 and the refused creation used none up, so the next
  // is 1033, not 1010 or 1034.
  t.RemoveGroup(1010);
  EXPECT_TRUE(t.CreateGroup(id));
  EXPECT_EQ(id, 1033u) << "ids are never reused";
  // 64 units, then a full group refuses.
  for (uint32_t u = 0; u < 64; ++u) EXPECT_TRUE(t.AddUnit(100 + u, 1001));
  EXPECT_FALSE(t.AddUnit(999, 1001));
  EXPECT_FALSE(t.AddUnit(5, 4242)) << "unknown id";
  EXPECT_EQ(t.TotalUnits(1001), 64u);
  EXPECT_EQ(t.TotalUnits(4242), 0u);
}

TEST_F(ScriptGroupTableTest, RemovalShiftsAndNewGroupsStartEmpty) {
  t.Initialize();
  const uint32_t a = Create(), b = Create(), c = Create();
  t.AddUnit(10, a);
  t.AddUnit(20, c);
  t.AddUnit(21, c);
  // Remove takes a position, not an id: 0 is a here, and b and c move down to 0 and 1.
  t.Remove(0);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{b, c}));
  uint32_t position = 9;
  EXPECT_TRUE(t.FindGroup(c, position));
  EXPECT_EQ(position, 1u);
  EXPECT_TRUE(t.IsGroupKilled(a));
  t.Remove(2);  // past the count: nothing
  EXPECT_EQ(t.Count(), 2u);
  // The record freed at the end holds c's old contents; a new group must not.
  const uint32_t d = Create();
  EXPECT_EQ(t.TotalUnits(d), 0u);
  // The count alone could hide an old handle, so the slot itself is checked; c had 20 there.
  EXPECT_EQ(t.At(2)->units[0], ScriptGroupTable::kNoUnit);
  t.RemoveGroup(d);
  t.RemoveGroup(c);  // the last: its record stays behind the count
  EXPECT_EQ(t.TotalUnits(Create()), 0u);
}

TEST_F(ScriptGroupTableTest, KilledUnitsLeaveTheFirstGroupHoldingThem) {
  t.Initialize();
  const uint32_t a = Create(), b = Create();
  t.AddUnit(7, a);
  t.AddUnit(8, a);
  t.AddUnit(9, a);
  t.AddUnit(8, b);
  t.AddUnit(8, b);  // twice in one group
  uint32_t position = 9, slot = 9, id = 0;
  ASSERT_TRUE(t.FindUnit(8, position, slot));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(slot, 1u);
  ASSERT_TRUE(t.FindUnitGroup(8, id));
  EXPECT_EQ(id, a);
  // One call takes out one entry, searching groups in table order: the first call hits a, the next
  // two the double entry in b.
  t.UnitKilled(8);
  EXPECT_EQ(Members(a), (std::vector<uint32_t>{7, 9})) << "the last member moves into the freed slot";
  EXPECT_EQ(Members(b), (std::vector<uint32_t>{8, 8}));
  t.UnitKilled(8);
  EXPECT_EQ(Members(b), (std::vector<uint32_t>{8}));
  t.UnitKilled(8);
  EXPECT_TRUE(t.IsGroupKilled(b)) << "the last unit killed removes its group";
  t.UnitKilled(0);
  t.UnitKilled(12345);  // in no group
  EXPECT_EQ(Members(a), (std::vector<uint32_t>{7, 9}));
  EXPECT_FALSE(t.FindUnit(8, position, slot));
}

// The saved form: round trip, a long group cut to 64, groups past the 32nd
// dropped, and every damaged form refused with the table as it was.
TEST_F(ScriptGroupTableTest, SavedForm) {
  t.Initialize();
  const uint32_t a = Create();
  Create();
  for (uint32_t u = 0; u < 5; ++u) t.AddUnit(50 + u, a);
  Z_ByteWriter out;
  t.Save(out);
  // Three header words (version, group count, id counter), then per group a unit count, the
  // handles and the id: 12 + (4 + 20 + 4) + (4 + 4) = 48 bytes.
  EXPECT_EQ(out.Size(), 12u + 4 + 20 + 4 + 4 + 4);
  ScriptGroupTable copy;
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(copy.Load(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(copy.Count(), 2u);
  EXPECT_EQ(copy.IdCounter(), 1002u);
  EXPECT_EQ(copy.TotalUnits(a), 5u);
  EXPECT_EQ(copy.At(0)->units[4], 54u);
  // Every shorter prefix must fail, and copy must still hold its five units, so a load may not
  // touch the table before the whole form has been read.
  for (uint64_t cut = 0; cut < out.Size(); ++cut) {
    Z_ByteReader part(out.Data(), cut);
    EXPECT_FALSE(copy.Load(part)) << cut;
    EXPECT_EQ(copy.TotalUnits(a), 5u) << cut;
  }

  // 33 groups, the first of 70 units.
  Z_ByteWriter big;
  big.WriteU32(1);
  big.WriteU32(33);
  big.WriteU32(2000);
  for (uint32_t g = 0; g < 33; ++g) {
    const uint32_t n = g == 0 ? 70 : 1;
    big.WriteU32(n);
    // Group 0 holds the handles 0 to 69; slot 63 keeps 63, and 64 to 69 are dropped.
    for (uint32_t u = 0; u < n; ++u) big.WriteU32(1000 * g + u);
    big.WriteU32(3000 + g);
  }
  Z_ByteReader bigIn(big.Data(), big.Size());
  ASSERT_TRUE(copy.Load(bigIn));
  EXPECT_TRUE(bigIn.AtEnd());
  EXPECT_EQ(copy.Count(), 32u);
  EXPECT_EQ(copy.TotalUnits(3000), 64u);
  EXPECT_EQ(copy.At(0)->units[63], 63u);
  EXPECT_EQ(copy.At(1)->id, 3001u) << "the skipped handles are read past";
  EXPECT_TRUE(copy.IsGroupKilled(3032));

  struct Bad {
    const char* what;
    std::vector<uint32_t> words;
  };
  // 0x40000000 groups at four bytes each make 2^32 bytes, which is 0 in 32-bit arithmetic, so that
  // row also catches a size check that wraps round.
  const Bad bad[] = {
      {"version 0", {0, 0, 0}},
      {"version 2", {2, 0, 0}},
      {"more groups than bytes", {1, 0x40000000u, 0}},
      {"a unit count past the bytes", {1, 1, 0, 0xFFFFFFF0u, 1}},
      {"no id after the units", {1, 1, 0, 2, 5, 6}},
  };
  for (const Bad& b : bad) {
    Z_ByteWriter w;
    for (uint32_t word : b.words) w.WriteU32(word);
    Z_ByteReader r(w.Data(), w.Size());
    EXPECT_FALSE(copy.Load(r)) << b.what;
    EXPECT_EQ(copy.Count(), 32u) << b.what;
  }
}

}  // namespace
