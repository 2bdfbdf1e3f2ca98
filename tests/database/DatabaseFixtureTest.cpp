// Hand-made file images, built byte by byte here rather than by the kit's
// writer, so the loader is checked against the file form itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteWriter.h"
#include "tests/database/DatabaseTestFolder.h"
#include "tools/kit/KitDatabase.h"

namespace {

void Text(Z_ByteWriter& w, const std::u16string& s) {
  w.WriteU8(0);
  w.WriteU32(s.empty() ? 0 : static_cast<uint32_t>(s.size() + 1));
  for (char16_t c : s) w.WriteU16(c);
  if (!s.empty()) w.WriteU16(0);
}

std::u16string Name(int i) {
  std::string n = "T" + std::to_string(i);
  return std::u16string(n.begin(), n.end());
}

// An index image: version, list position 16 (4 filler bytes), count, block, names.
std::vector<uint8_t> Index(uint32_t version, uint32_t names, uint32_t blockCount, uint64_t listPosition = 16) {
  Z_ByteWriter w;
  w.WriteU32(version);
  w.WriteU64(listPosition);
  w.WriteU32(0xDEADBEEF);  // bytes before the list are not read
  w.WriteU32(blockCount);
  for (uint32_t i = 0; i < blockCount; ++i) w.WriteU32(i);
  for (uint32_t i = 0; i < names; ++i) Text(w, Name(static_cast<int>(i)));
  return w.Bytes();
}

// A table image: version, 36 header bytes, block position 56 (8 filler bytes),
// the two count values, then the record bytes.
std::vector<uint8_t> Table(uint32_t version, uint32_t firstCount, uint32_t count, const std::vector<uint8_t>& records,
                           uint8_t headerFill = 0) {
  Z_ByteWriter w;
  w.WriteU32(version);
  for (int i = 0; i < 36; ++i) w.WriteU8(headerFill);
  w.WriteU64(56);
  w.WriteU64(0xFFFFFFFFFFFFFFFFull);
  w.WriteU32(firstCount);
  w.WriteU32(count);
  w.WriteBytes(records.data(), records.size());
  return w.Bytes();
}

// Records of TwoValueRecord (table 93): id, flag, then two values when present.
std::vector<uint8_t> TwoValues(std::initializer_list<std::pair<uint8_t, int32_t>> records) {
  Z_ByteWriter w;
  uint32_t id = 10;
  for (auto [present, v] : records) {
    w.WriteU32(id++);
    w.WriteU8(present);
    if (present) {
      w.WriteI32(v);
      w.WriteI32(v + 1);
    }
  }
  return w.Bytes();
}

class DatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override { db_.Clear(); }
  bool ReadIndex(const std::vector<uint8_t>& b) { return db_.ReadIndex(b.data(), b.size()); }
  bool ReadTable(int t, const std::vector<uint8_t>& b) { return db_.ReadTable(t, b.data(), b.size()); }
  Database db_;
};

TEST_F(DatabaseFixture, IndexVersionRange) {
  const struct {
    uint32_t version;
    bool ok;
  } cases[] = {{99, false}, {100, true}, {101, true}, {102, true}, {103, false}, {0xFFFFFFFF, false}};
  for (auto c : cases) EXPECT_EQ(ReadIndex(Index(c.version, 154, 154)), c.ok) << c.version;
}

TEST_F(DatabaseFixture, BadIndexesFail) {
  std::vector<uint8_t> good = Index(100, 154, 154);
  ASSERT_TRUE(ReadIndex(good));
  std::vector<uint8_t> hugeCount = Index(100, 10, 10);
  hugeCount[19] = 0x40;  // the count at offset 16 becomes 0x4000000A
  EXPECT_TRUE(db_.TableNames()[153].Equals(Z_String(u"T153")));

  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"short version", {100, 0, 0}},
      {"short list position", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"list position beyond the end", Index(100, 154, 154, 1u << 20)},
      {"list position far beyond", Index(100, 154, 154, 0xFFFFFFFFFFFFFFF0ull)},
      {"short count", std::vector<uint8_t>(good.begin(), good.begin() + 18)},
      {"short discarded block", std::vector<uint8_t>(good.begin(), good.begin() + 20 + 4 * 100)},
      {"short name", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"count larger than the file", hugeCount},
      {"fewer than 154 names", Index(100, 153, 153)},
      {"no names", Index(100, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadIndex(c.bytes)) << c.what;
}

TEST_F(DatabaseFixture, IndexNamingMoreTablesKeepsEveryName) {
  ASSERT_TRUE(ReadIndex(Index(102, 160, 160)));
  ASSERT_EQ(db_.TableNames().size(), 160u);
  EXPECT_TRUE(db_.TableNames()[159].Equals(Z_String(u"T159")));
}

TEST_F(DatabaseFixture, TableVersionRangeAndHeaderBytes) {
  const std::vector<uint8_t> one = TwoValues({{1, 5}});
  const struct {
    uint32_t version;
    uint8_t fill;
    bool ok;
  } cases[] = {{99, 0, false}, {100, 0, true}, {106, 0, true}, {107, 0, false}, {103, 0xFF, true}};
  for (auto c : cases) EXPECT_EQ(ReadTable(93, Table(c.version, 1, 1, one, c.fill)), c.ok) << c.version;
}

TEST_F(DatabaseFixture, SecondCountValueStands) {
  ASSERT_TRUE(ReadTable(93, Table(100, 7, 3, TwoValues({{1, 1}, {1, 3}, {1, 5}}))));
  ASSERT_NE(db_.Get<93>(2), nullptr);
  EXPECT_EQ(db_.Get<93>(2)->value2.Int(), 6);
  EXPECT_EQ(db_.Get<93>(3), nullptr);
}

TEST_F(DatabaseFixture, AbsentRecordTakesFiveBytes) {
  // Exactly the bytes of the three records: any overrun or shortfall fails or misreads.
  ASSERT_TRUE(ReadTable(93, Table(100, 0, 3, TwoValues({{1, 1}, {0, 0}, {1, 20}}))));
  EXPECT_EQ(db_.Get<93>(1)->present, 0);
  EXPECT_EQ(db_.Get<93>(1)->id, 11u);
  EXPECT_EQ(db_.Get<93>(1)->value1.bits, 0u);
  EXPECT_EQ(db_.Get<93>(2)->id, 12u);
  EXPECT_EQ(db_.Get<93>(2)->value1.Int(), 20);
}

TEST_F(DatabaseFixture, IdOnlyRecordTakesFiveBytesWhateverItsFlag) {
  Z_ByteWriter w;
  for (uint8_t flag : {1, 0, 1}) {
    w.WriteU32(40 + flag);
    w.WriteU8(flag);
  }
  ASSERT_TRUE(ReadTable(32, Table(100, 0, 3, w.Bytes())));
  EXPECT_EQ(db_.Get<32>(2)->present, 1);
  EXPECT_EQ(db_.Get<32>(2)->id, 41u);
}

TEST_F(DatabaseFixture, EmptyTableHasNoRecords) {
  ASSERT_TRUE(ReadTable(93, Table(100, 9, 0, {})));
  EXPECT_EQ(db_.Get<93>(0), nullptr);
}

TEST_F(DatabaseFixture, StringFieldsInFileOrder) {
  // KeyActionRecord (table 21): six values, then two texts; one narrow text.
  Z_ByteWriter w;
  w.WriteU32(0);
  w.WriteU8(1);
  for (int32_t v : {1, 2, 3, 4, -1, 6}) w.WriteI32(v);
  Text(w, u"share");
  w.WriteU8(1);  // narrow text: count bytes with the terminator
  w.WriteU32(4);
  w.WriteBytes("ctx", 4);
  ASSERT_TRUE(ReadTable(21, Table(104, 1, 1, w.Bytes())));
  const KeyActionRecord* r = db_.Get<21>(0);
  EXPECT_EQ(r->secondaryKeyIndex, -1);
  EXPECT_TRUE(r->name1.Equals(Z_String(u"share")));
  EXPECT_TRUE(r->name2.Equals(Z_String(u"ctx")));
}

TEST_F(DatabaseFixture, BadTablesFail) {
  const std::vector<uint8_t> one = TwoValues({{1, 5}});
  std::vector<uint8_t> good = Table(100, 1, 1, one);
  ASSERT_TRUE(ReadTable(93, good));

  std::vector<uint8_t> farBlock = good;
  farBlock[40] = 0xFF;  // record-block position beyond the end

  auto nameRecord = [](uint32_t count, size_t units) {
    Z_ByteWriter w;
    w.WriteU32(0);
    w.WriteU8(1);
    w.WriteU8(0);
    w.WriteU32(count);
    for (size_t i = 0; i < units; ++i) w.WriteU16(i + 1 == count ? 0 : u'a');
    return w.Bytes();
  };
  const struct {
    const char* what;
    int table;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"short header", 93, std::vector<uint8_t>(good.begin(), good.begin() + 39)},
      {"short block position", 93, std::vector<uint8_t>(good.begin(), good.begin() + 44)},
      {"block beyond the end", 93, farBlock},
      {"short first count", 93, std::vector<uint8_t>(good.begin(), good.begin() + 58)},
      {"short second count", 93, std::vector<uint8_t>(good.begin(), good.begin() + 62)},
      {"short record", 93, std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"more records than written", 93, Table(100, 2, 2, one)},
      {"count the file cannot hold", 93, Table(100, 0, 0xFFFFFFFF, one)},
      {"text longer than the file", 37, Table(100, 1, 1, nameRecord(50, 10))},
      {"text beyond the string limit", 37, Table(100, 1, 1, nameRecord(4098, 4098))},
      {"no such table", 154, good},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadTable(c.table, c.bytes)) << c.what;
  EXPECT_TRUE(ReadTable(37, Table(100, 1, 1, nameRecord(4097, 4097)))) << "4096 units fit";
}

TEST_F(DatabaseFixture, NamesAfterTheLastTableAreNeverOpened) {
  // A complete kit database, then a hand-made index naming six more files that do not exist.
  DatabaseTestFolder folder("extra");
  kit::KitDatabase kit;
  std::string error;
  ASSERT_TRUE(kit.Write(folder.Path().string(), error)) << error;
  Z_ByteWriter w;
  w.WriteU32(101);
  w.WriteU64(12);
  w.WriteU32(160);
  w.WriteZeros(160 * 4);
  for (int t = 0; t < 160; ++t) {
    std::string n = t < kDatabaseTableCount ? kit::KitDatabase::TableName(t) : "Missing" + std::to_string(t);
    Text(w, std::u16string(n.begin(), n.end()));
  }
  std::FILE* f = std::fopen((folder.Path() / "Vorns.qdb").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(w.Data(), 1, w.Size(), f);
  std::fclose(f);

  EXPECT_TRUE(db_.Load(Z_String(u"Vorns.qdb")));
  EXPECT_EQ(db_.TablePaths().size(), 160u);
  EXPECT_TRUE(db_.TablePaths()[159].Equals(Z_String(u"Missing159.zkr")));
}

}  // namespace
