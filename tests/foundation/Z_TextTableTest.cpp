/*
 * Builds an archive of text tables and checks the cache that serves them by index. Acquire loads a
 * table into a pool of 32 or shares one already loaded and counts the use, GetText looks up an id
 * in it, and the last Release gives the pool entry back. The fixture prepares the pool before
 * setting up the cache and frees the cache before closing the archive that tables are loaded from.
 * A final check does the same with the demo content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_TextTable.h"
#include "tests/foundation/ArchiveTestFolder.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"

namespace {

constexpr uint32_t kSlots = 57;

// A Text archive whose entry i is a table with the texts {i * 100 + k}; a few
// entries are damaged on purpose.
class TextTableTest : public ::testing::Test {
 protected:
  // Entries 0 to 39 are ordinary tables and 40 to 45 are the special ones, which makes kTables the
  // total of 46.
  enum : uint32_t { kVersion11 = 40, kVersion09, kEmpty, kHugeCount, kShort, kNotATable, kTables };

  void SetUp() override {
    kit::QvxWriter w;
    for (uint32_t i = 0; i < kTables; ++i) {
      // Entry 3 is tableDa and entry 32 is tableGb. Sorted by name, tableAb would come second, so
      // the expected texts also show that an index follows the order of adding.
      const std::u16string name = u"table" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                  std::u16string(1, char16_t(u'a' + i / 26)) + u".txt";
      std::vector<uint8_t> table;
      if (i == kVersion11) {
        table = kit::BuildTextTable({{1, u"x"}}, 1.1f);
      } else if (i == kVersion09) {
        table = kit::BuildTextTable({{1, u"x"}}, 0.9f);
      } else if (i == kEmpty) {
        table = kit::BuildTextTable({});
      } else if (i == kHugeCount) {
        table = kit::BuildTextTable({{1, u"x"}});
        // Sets the table's count to 0xFFFFFFFF while it still holds one text.
        table[12] = table[13] = table[14] = table[15] = 0xFF;
      } else if (i == kShort) {
        table = kit::BuildTextTable({{1, u"first"}, {2, u"second"}});
        // Three missing bytes leave the table shorter than its contents require.
        table.resize(table.size() - 3);
      } else if (i == kNotATable) {
        // The four zero bytes sit where the count would be, so a count check alone would accept
        // this as an empty table.
        table = {'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'b', 'l', 'e', '!', 0, 0, 0, 0};
      } else {
        // Ids out of order: the table sorts them.
        table = kit::BuildTextTable({{i * 100 + 7, u"seven " + name},
                                     {i * 100 + 1, u"one " + name},
                                     {i * 100 + 3, u""},
                                     {i * 100 + 5, u"five"}});
      }
      w.Add(u"", name, table, i % 2 == 0);
    }
    path_ = folder_.Write("Text.QVX", w.Build());
    archive_ = Z_Archive::Open(Z_String(path_.c_str()), true);
    ASSERT_NE(archive_, 0u);
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kSlots, archive_);
  }
  void TearDown() override {
    // The cache goes first because it works from the archive handle closed below.
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    Z_Archive::Close(archive_);
  }

  ArchiveTestFolder folder_;
  std::string path_;
  Z_Archive::Handle archive_ = 0;
};

std::u16string Text(const Z_TextTable* t, uint32_t id) {
  // The preset text tells a missing id, which leaves it in place, from an id whose stored text is
  // empty.
  Z_String out(u"untouched");
  Z_TextTable::GetText(t, id, out);
  return out.GetWide();
}

TEST_F(TextTableTest, LooksTextsUpById) {
  Z_TextTable* t = Z_TextTable::Acquire(3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetIndex(), 3);
  EXPECT_EQ(t->GetTextCount(), 4u);
  EXPECT_EQ(Text(t, 301), u"one tableDa.txt");
  EXPECT_EQ(Text(t, 307), u"seven tableDa.txt");
  EXPECT_EQ(Text(t, 305), u"five");
  EXPECT_EQ(Text(t, 303), u"");
  // Missing ids leave the output alone.
  for (uint32_t id : {0u, 300u, 302u, 306u, 308u, 101u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Text(t, id), u"untouched");
  }
  // The output is cut at its capacity.
  Z_FixedString<7> small;
  // Cutting the text to seven characters still counts as success.
  EXPECT_TRUE(Z_TextTable::GetText(t, 307, small));
  EXPECT_EQ(std::u16string(small.GetWide()), u"seven t");
  EXPECT_FALSE(Z_TextTable::GetText(nullptr, 301, small));
  Z_TextTable::Release(t);
}

TEST_F(TextTableTest, SharedThroughUseCounts) {
  Z_TextTable* a = Z_TextTable::Acquire(5);
  Z_TextTable* b = Z_TextTable::Acquire(5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Z_TextTable::UseCount(5), 2u);
  Z_TextTable::Release(a);
  EXPECT_EQ(Z_TextTable::UseCount(5), 1u);
  EXPECT_EQ(Text(b, 501), u"one tableFa.txt");
  Z_TextTable::Release(b);
  EXPECT_EQ(Z_TextTable::UseCount(5), 0u);
  // The pointer refers to a pool entry that outlives its last use, so it can still be read here;
  // an index of -1 marks the entry as free.
  EXPECT_EQ(b->GetIndex(), -1);
  // Loaded again on the next use.
  Z_TextTable* c = Z_TextTable::Acquire(5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Text(c, 505), u"five");
  Z_TextTable::Release(c);
}

TEST_F(TextTableTest, PoolHoldsThirtyTwoTables) {
  std::vector<Z_TextTable*> held;
  for (uint32_t i = 0; i < Z_TextTable::kPoolSize; ++i) {
    held.push_back(Z_TextTable::Acquire(i));
    ASSERT_NE(held.back(), nullptr) << i;
  }
  // With all 32 entries in use the next table is refused, and the failed attempt must not leave a
  // use behind.
  EXPECT_EQ(Z_TextTable::Acquire(32), nullptr);
  EXPECT_EQ(Z_TextTable::UseCount(32), 0u);
  // A table already loaded is still shared.
  EXPECT_EQ(Z_TextTable::Acquire(0), held[0]);
  // Undoes only the second use of table 0, which therefore stays loaded. The next release drops
  // table 7's only use and makes room for table 32.
  Z_TextTable::Release(held[0]);
  Z_TextTable::Release(held[7]);
  Z_TextTable* t = Z_TextTable::Acquire(32);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Text(t, 3201), u"one tableGb.txt");
  Z_TextTable::Release(t);
  for (uint32_t i = 0; i < Z_TextTable::kPoolSize; ++i) {
    // Table 7 was released above, and a second release would not match any use.
    if (i != 7) Z_TextTable::Release(held[i]);
  }
}

TEST_F(TextTableTest, BadTablesAndIndexesAnswerNull) {
  // Besides the damaged tables, this covers indexes at and beyond the slot count, where there is
  // no slot to look at.
  for (uint32_t index : {uint32_t(kVersion11), uint32_t(kVersion09), uint32_t(kHugeCount),
                         uint32_t(kShort), uint32_t(kNotATable), kSlots, kSlots + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Z_TextTable::Acquire(index), nullptr);
    EXPECT_EQ(Z_TextTable::UseCount(index), 0u);
  }
  // Failed loads leave the pool whole.
  std::vector<Z_TextTable*> held;
  // Holding all 32 at once shows that none of the refused loads kept an entry.
  for (uint32_t i = 0; i < Z_TextTable::kPoolSize; ++i) held.push_back(Z_TextTable::Acquire(i));
  for (Z_TextTable* t : held) {
    EXPECT_NE(t, nullptr);
    Z_TextTable::Release(t);
  }
}

TEST_F(TextTableTest, EmptyTableLoadsAndFindsNothing) {
  // A table without texts is valid: it gives a pointer, unlike the damaged ones.
  Z_TextTable* t = Z_TextTable::Acquire(kEmpty);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTextCount(), 0u);
  EXPECT_EQ(Text(t, 0), u"untouched");
  EXPECT_EQ(Text(t, 1), u"untouched");
  Z_TextTable::Release(t);
}

TEST_F(TextTableTest, NoArchiveOrNoSlots) {
  // A handle of 0 stands for no archive, so there is nothing to load from.
  Z_TextTable::InitCache(kSlots, 0);
  EXPECT_EQ(Z_TextTable::Acquire(0), nullptr);
  Z_TextTable::InitCache(0, archive_);
  EXPECT_EQ(Z_TextTable::Acquire(0), nullptr);
  // TearDown frees the cache again after this, so freeing twice has to work.
  Z_TextTable::FreeCache();
  EXPECT_EQ(Z_TextTable::Acquire(0), nullptr);
}

}  // namespace

namespace {

// The demo content's 23 archives all mount, and its Text archive serves a table.
TEST(DemoArchives, MountAndServeText) {
  ArchiveTestFolder folder;
  std::string error;
  ASSERT_TRUE(kit::WriteDemoArchives(folder.Path(""), error)) << error;
  std::vector<Z_Archive::Handle> handles;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path("Archives"))) {
    const Z_Archive::Handle h = Z_Archive::Open(Z_String(entry.path().string().c_str()), true);
    EXPECT_NE(h, 0u) << entry.path();
    handles.push_back(h);
  }
  EXPECT_EQ(handles.size(), 23u);
  // Opens the text archive a second time while the loop's handle is still open; each handle is
  // closed separately.
  const Z_Archive::Handle text = Z_Archive::Open(Z_String(folder.Path("Archives/Text.QVX").c_str()), true);
  ASSERT_NE(text, 0u);
  Z_TextTable::PreparePool();
  Z_TextTable::InitCache(57, text);
  Z_TextTable* t = Z_TextTable::Acquire(0);
  ASSERT_NE(t, nullptr);
  Z_String out;
  EXPECT_TRUE(Z_TextTable::GetText(t, 1, out));
  EXPECT_EQ(std::u16string(out.GetWide()), u"Vorns");
  Z_TextTable::Release(t);
  Z_TextTable::FreeCache();
  Z_Archive::Close(text);
  for (Z_Archive::Handle h : handles) Z_Archive::Close(h);
}

}  // namespace
