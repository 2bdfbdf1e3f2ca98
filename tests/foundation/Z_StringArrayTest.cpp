/*
 * Packs lists of names into byte tables, parses them into an array of strings and checks lookup by
 * position and by name. Parse has to run first; Find then gives the position that Get takes, so
 * the two are checked against each other. Damaged tables are made by altering the bytes of a good
 * one, and the array must still answer later calls after refusing them.
 */
#include <gtest/gtest.h>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "foundation/Z_StringArray.h"
#include "foundation/Z_StringList.h"
#include "tools/kit/KitNameTable.h"

TEST(StringArray, FindsEveryNameCaseInsensitively) {
  for (size_t n : {1u, 2u, 3u, 7u, 64u}) {
    std::vector<std::u16string> names;
    // The letter cycles faster than the digit, so k = 26 gives Name_A1 after Name_Z0 and the
    // longest list arrives out of sorted order.
    for (size_t k = 0; k < n; ++k) names.push_back(u"Name_" + std::u16string(1, char16_t(u'A' + k % 26)) + char16_t(u'0' + k / 26));
    const std::vector<uint8_t> table = kit::PackNameTable(names);
    Z_StringArray a;
    ASSERT_TRUE(a.Parse(table.data(), table.size()));
    ASSERT_EQ(a.GetCount(), n);
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t index = 999;
      Z_String lowered(*a.Get(k));
      lowered.ToLower();
      ASSERT_TRUE(a.Find(lowered, index)) << n << " " << k;
      EXPECT_EQ(index, k);
    }
    uint32_t index;
    // A prefix shared by every name must not count as a match.
    EXPECT_FALSE(a.Find(Z_String(u"name_"), index));
    EXPECT_FALSE(a.Find(Z_String(u"zzz"), index));
    EXPECT_EQ(a.Get(static_cast<uint32_t>(n)), nullptr);
  }
  // Underscore sorts before letters once they are folded.
  const std::vector<uint8_t> table = kit::PackNameTable({u"Zeta", u"a_b", u"AZ"});
  Z_StringArray a;
  ASSERT_TRUE(a.Parse(table.data(), table.size()));
  EXPECT_EQ(std::u16string(a.Get(0)->GetWide()), u"a_b");
  uint32_t index;
  EXPECT_TRUE(a.Find(Z_String(u"az"), index));
  EXPECT_EQ(index, 1u);
}

TEST(StringArray, EmptyTable) {
  const std::vector<uint8_t> table = kit::PackNameTable({});
  Z_StringArray a;
  ASSERT_TRUE(a.Parse(table.data(), table.size()));
  uint32_t index;
  EXPECT_FALSE(a.Find(Z_String(u"a"), index));
  EXPECT_EQ(a.Get(0), nullptr);
}

TEST(StringArray, MalformedTablesAreRefused) {
  std::vector<uint8_t> good = kit::PackNameTable({u"alpha", u"beta"});
  // Writes the value low byte first into a copy, leaving the good table unchanged; offset 0 holds
  // the count and offset 4 the byte size.
  auto patched = [&](uint32_t offset, uint32_t value) {
    std::vector<uint8_t> t = good;
    for (int b = 0; b < 4; ++b) t[offset + b] = static_cast<uint8_t>(value >> (8 * b));
    return t;
  };
  std::vector<uint8_t> unterminated = good;
  unterminated.resize(unterminated.size() - 2);  // the last name loses its terminator
  const struct {
    std::vector<uint8_t> table;
    uint32_t count;  // kept once the header was read
  } cases[] = {
      {{1, 0, 0, 0, 0, 0, 0}, 0},                   // shorter than its header
      {patched(4, uint32_t(good.size() + 1)), 2},  // byte size past the data
      {patched(0, 3), 3},                          // one name more than the bytes hold
      {patched(0, 0xFFFFFFFFu), 0xFFFFFFFFu},      // a count no table can hold
      {unterminated, 2},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t>& t = c.table;
    // The block has exactly the table's size, so a memory checker can see a read past its end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[t.size()]);
    std::copy(t.begin(), t.end(), exact.get());
    Z_StringArray a;
    EXPECT_FALSE(a.Parse(exact.get(), t.size()));
    EXPECT_EQ(a.GetCount(), c.count);
    uint32_t index;
    // The header's count survives a failed parse, 0xFFFFFFFF included, so Find must not trust it
    // as the number of names to search.
    EXPECT_FALSE(a.Find(Z_String(u"zzz"), index));
    EXPECT_EQ(a.Get(a.GetCount()), nullptr);
  }
  Z_StringArray a;
  EXPECT_FALSE(a.Parse(nullptr, 100));
}

// A name longer than a string holds is cut, and the next name still starts
// where it really does.
TEST(StringArray, OverlongNameDoesNotShiftTheNext) {
  // The first name is cut from 5000 units to 4096, yet parsing must step over all 5000 and the
  // terminator to reach b.
  const std::vector<uint8_t> table = kit::PackNameTable({std::u16string(5000, u'a'), u"b"});
  Z_StringArray a;
  ASSERT_TRUE(a.Parse(table.data(), table.size()));
  EXPECT_EQ(a.Get(0)->GetLength(), 4096);
  EXPECT_EQ(std::u16string(a.Get(1)->GetWide()), u"b");
}

TEST(StringList, ResetStartsAgainWithEmptyStrings) {
  Z_StringList list(3, 8);
  list.Reset();
  ASSERT_EQ(list.GetCount(), 3u);
  // Item 1 and the used count are changed so that the second Reset has something to clear.
  list.GetItems()[1] = u"x";
  list.SetUsed(2);
  list.Reset();
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.GetUsed(), 0u);
  EXPECT_TRUE(list.GetItems()[1].IsEmpty());
}
