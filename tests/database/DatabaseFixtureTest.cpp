// Hand-made file images, built byte by byte here rather than by the kit's
// writer, so the loader is checked against the file form itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseConstFieldVisitor.h"
#include "database/DatabaseRecordCodec.h"
#include "database/DatabaseRecordType.h"
#include "foundation/Z_ByteWriter.h"
#include "tests/database/DatabaseTestFolder.h"
#include "tools/kit/KitDatabase.h"

namespace {

// Wide text is a marker byte 0, a 32-bit count of units with the terminator included, then the
// units. u"share" gets count 6 and takes 5 + 12 = 17 bytes.
void Text(Z_ByteWriter& w, const std::u16string& s) {
  w.WriteU8(0);
  // An empty text is count 0 with no terminator after it, five bytes in all; the sizes in kLayouts
  // rest on this.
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
  // The version takes bytes 0 to 3, the position 4 to 11 and the filler 12 to 15, so the count
  // lands at 16, the default listPosition. Another position changes just the stored number and
  // leaves the list where it is, which is how the bad-position cases are made.
  Z_ByteWriter w;
  w.WriteU32(version);
  w.WriteU64(listPosition);
  w.WriteU32(0xDEADBEEF);  // bytes before the list are not read
  // blockCount is both the stored count and the number of 4-byte block entries, while the names
  // are counted apart. With 154 entries the names begin at 20 + 616 = 636.
  w.WriteU32(blockCount);
  for (uint32_t i = 0; i < blockCount; ++i) w.WriteU32(i);
  for (uint32_t i = 0; i < names; ++i) Text(w, Name(static_cast<int>(i)));
  return w.Bytes();
}

// A table image: version, 36 header bytes, block position 56 (8 filler bytes),
// the two count values, then the record bytes.
std::vector<uint8_t> Table(uint32_t version, uint32_t firstCount, uint32_t count, const std::vector<uint8_t>& records,
                           uint8_t headerFill = 0) {
  // 48 bytes come before the filler and 8 more in it, so the first count lies at 56, the second at
  // 60 and the records at 64. The cut points and the patched byte in BadTablesFail depend on these
  // offsets.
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
  // Ids run on from 10 whether or not a record is present, and the value given for an absent one
  // is ignored. {{1, 1}, {0, 0}, {1, 20}} yields ids 10, 11 and 12 in 13 + 5 + 13 = 31 bytes.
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

// Feeds images from memory to a Database of its own, not to the shared Database::Instance().
// Several tests read one image after another into the same db_, so a refused image must not spoil
// the next read.
class DatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override { db_.Clear(); }
  bool ReadIndex(const std::vector<uint8_t>& b) { return db_.ReadIndex(b.data(), b.size()); }
  bool ReadTable(int t, const std::vector<uint8_t>& b) { return db_.ReadTable(t, b.data(), b.size()); }
  Database db_;
};

// Versions 100 to 102 load, and the neighbours 99 and 103 pin both ends of the range.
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
  // Numbers are stored low byte first, so byte 19 is the top byte of the count. Four bytes for
  // each of 0x4000000A entries make 0x100000028, which cut to 32 bits is 40, just the size of the
  // ten-entry block that is there.
  hugeCount[19] = 0x40;  // the count at offset 16 becomes 0x4000000A
  // Checked before the cases below, which read into the same db_. Entry 153 is the last of the 154
  // names, so the whole list was walked.
  EXPECT_TRUE(db_.TableNames()[153].Equals(Z_String(u"T153")));

  // 8 bytes end halfway through the position, 18 halfway through the count, 420 after 100 of the
  // 154 block entries, and one byte less than the whole inside the last terminator. Adding 16 to
  // the position 0xFFFFFFFFFFFFFFF0 wraps to 0, so a bounds check done by addition could let it
  // pass.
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

// 154 is the least number of names, not a fixed one: six more are kept at their own positions
// instead of being dropped or refused.
TEST_F(DatabaseFixture, IndexNamingMoreTablesKeepsEveryName) {
  ASSERT_TRUE(ReadIndex(Index(102, 160, 160)));
  ASSERT_EQ(db_.TableNames().size(), 160u);
  EXPECT_TRUE(db_.TableNames()[159].Equals(Z_String(u"T159")));
}

// Versions 100 to 106 load. The last case fills the 36 header bytes with 0xFF instead of 0 and
// still has to load, so their content must not decide the result.
TEST_F(DatabaseFixture, TableVersionRangeAndHeaderBytes) {
  const std::vector<uint8_t> one = TwoValues({{1, 5}});
  const struct {
    uint32_t version;
    uint8_t fill;
    bool ok;
  } cases[] = {{99, 0, false}, {100, 0, true}, {106, 0, true}, {107, 0, false}, {103, 0xFF, true}};
  for (auto c : cases) EXPECT_EQ(ReadTable(93, Table(c.version, 1, 1, one, c.fill)), c.ok) << c.version;
}

// The first count says 7 while three records follow, so going by it would run past the end of the
// data. With 3 in force, record 2 holds 5 and 6, and index 3 gives null.
TEST_F(DatabaseFixture, SecondCountValueStands) {
  ASSERT_TRUE(ReadTable(93, Table(100, 7, 3, TwoValues({{1, 1}, {1, 3}, {1, 5}}))));
  ASSERT_NE(db_.Get<93>(2), nullptr);
  EXPECT_EQ(db_.Get<93>(2)->value2.Int(), 6);
  EXPECT_EQ(db_.Get<93>(3), nullptr);
}

TEST_F(DatabaseFixture, AbsentRecordTakesFiveBytes) {
  // Exactly the bytes of the three records: any overrun or shortfall fails or misreads.
  ASSERT_TRUE(ReadTable(93, Table(100, 0, 3, TwoValues({{1, 1}, {0, 0}, {1, 20}}))));
  // Flag 0 ends the record after its head: the id 11 is still read, and the values stay zero
  // instead of taking bytes from record 2.
  EXPECT_EQ(db_.Get<93>(1)->present, 0);
  EXPECT_EQ(db_.Get<93>(1)->id, 11u);
  EXPECT_EQ(db_.Get<93>(1)->value1.bits, 0u);
  EXPECT_EQ(db_.Get<93>(2)->id, 12u);
  EXPECT_EQ(db_.Get<93>(2)->value1.Int(), 20);
}

TEST_F(DatabaseFixture, IdOnlyRecordTakesFiveBytesWhateverItsFlag) {
  Z_ByteWriter w;
  // The ids come out as 41, 40, 41. The repeat shows that Get goes by position in the table and
  // not by id.
  for (uint8_t flag : {1, 0, 1}) {
    w.WriteU32(40 + flag);
    w.WriteU8(flag);
  }
  ASSERT_TRUE(ReadTable(32, Table(100, 0, 3, w.Bytes())));
  EXPECT_EQ(db_.Get<32>(2)->present, 1);
  EXPECT_EQ(db_.Get<32>(2)->id, 41u);
}

// Zero records make a valid table, even with 9 as the first count. The read succeeds and record 0
// is null, so an empty table is told from a bad one by the result of the read.
TEST_F(DatabaseFixture, EmptyTableHasNoRecords) {
  ASSERT_TRUE(ReadTable(93, Table(100, 9, 0, {})));
  EXPECT_EQ(db_.Get<93>(0), nullptr);
}

TEST_F(DatabaseFixture, StringFieldsInFileOrder) {
  // KeyActionRecord (table 21): six values, then two texts; one narrow text.
  Z_ByteWriter w;
  w.WriteU32(0);
  w.WriteU8(1);
  // The fifth value, -1, is the one read back as defaultModifierIndex; a shift by one field would
  // show 4 or 6 there.
  for (int32_t v : {1, 2, 3, 4, -1, 6}) w.WriteI32(v);
  Text(w, u"share");
  w.WriteU8(1);  // narrow text: count bytes with the terminator
  w.WriteU32(4);
  w.WriteBytes("ctx", 4);
  ASSERT_TRUE(ReadTable(21, Table(104, 1, 1, w.Bytes())));
  const KeyActionRecord* r = db_.Get<21>(0);
  EXPECT_EQ(r->defaultModifierIndex, -1);
  EXPECT_TRUE(r->shareCodes.Equals(Z_String(u"share")));
  // The stored form does not matter to the reader of the field: the narrow "ctx" equals a wide
  // literal after loading.
  EXPECT_TRUE(r->contextCode.Equals(Z_String(u"ctx")));
}

TEST_F(DatabaseFixture, BadTablesFail) {
  const std::vector<uint8_t> one = TwoValues({{1, 5}});
  std::vector<uint8_t> good = Table(100, 1, 1, one);
  ASSERT_TRUE(ReadTable(93, good));

  std::vector<uint8_t> farBlock = good;
  // Byte 40 is the low byte of the position, so 56 becomes 255, while the file has 64 + 13 = 77
  // bytes.
  farBlock[40] = 0xFF;  // record-block position beyond the end

  // The stated count and the units written are set apart so that they can contradict each other.
  // The terminator is written just where the stated count ends: (50, 10) gives ten letters and no
  // terminator, while (4097, 4097) gives 4096 letters and the terminator.
  auto nameRecord = [](uint32_t count, size_t units) {
    Z_ByteWriter w;
    w.WriteU32(0);
    w.WriteU8(1);
    w.WriteU8(0);
    w.WriteU32(count);
    for (size_t i = 0; i < units; ++i) w.WriteU16(i + 1 == count ? 0 : u'a');
    return w.Bytes();
  };
  // The cuts at 39, 44, 58 and 62 end inside the header bytes, the block position, the first count
  // and the second count in turn. Table 154 gets a well-formed image, so the table number alone is
  // the reason to refuse it.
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
  // The kit supplies a real file for each known table, so the load can get through them all and
  // come to the extra names.
  kit::KitDatabase kit;
  std::string error;
  ASSERT_TRUE(kit.Write(folder.Path().string(), error)) << error;
  Z_ByteWriter w;
  // No filler in this index: version and position take 12 bytes, so the list starts right there.
  w.WriteU32(101);
  w.WriteU64(12);
  w.WriteU32(160);
  w.WriteZeros(160 * 4);
  // Known tables keep the kit's names, because their files are found by them. 154 to 159 become
  // Missing154 to Missing159, for which no file is written.
  for (int t = 0; t < 160; ++t) {
    std::string n = t < kDatabaseTableCount ? kit::KitDatabase::TableName(t) : "Missing" + std::to_string(t);
    Text(w, std::u16string(n.begin(), n.end()));
  }
  // Replaces the index that the kit wrote and leaves its table files in place.
  std::FILE* f = std::fopen((folder.Path() / "Vorns.qdb").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(w.Data(), 1, w.Size(), f);
  std::fclose(f);

  // A missing file among the known tables would make the load fail, so success shows that the six
  // were left alone, though each still gets a path.
  EXPECT_TRUE(db_.Load(Z_String(u"Vorns.qdb")));
  EXPECT_EQ(db_.TablePaths().size(), 160u);
  EXPECT_TRUE(db_.TablePaths()[159].Equals(Z_String(u"Missing159.zkr")));
}

// Every record layout, pinned apart from the generated code: the field counts
// of the table catalogue, the tables of each type, the stored size of a record
// with every text empty (head 5 bytes, a value 4, an empty text 5) and the byte
// offset of its last field from the start of the record.
struct Layout {
  const char* type;
  // Parsed by Kinds, so the wording matters: a number, a space, then "string" or "value" with or
  // without an s, the parts joined by a comma and a space, or "none" alone.
  const char* fields;
  std::vector<int> tables;
  uint32_t size;
  uint32_t lastOffset;  // 0: no field after the head
};

// For KeyActionRecord, six values and two strings give 5 + 24 + 10 = 39 bytes, and its last text
// starts at 5 + 24 + 5 = 34. Work out a new row the same way from the field list, not from what
// the loader reports.
const Layout kLayouts[] = {
    {"BattleGearDefinitionRecord", "1 string, 20 values", {86}, 90, 86},
    {"BattleGearEffectListRecord", "11 values", {98}, 49, 45},
    {"BattleGearEffectRecord", "41 values", {99}, 169, 165},
    {"BattleGearTargetFilterRecord", "36 values", {104}, 149, 145},
    {"BattleGearTypeRecord", "1 string, 22 values", {26, 27}, 98, 94},
    {"BuildingTypeRecord", "1 string, 94 values", {25}, 386, 382},
    {"ElevenNameRecord", "11 strings", {52}, 60, 55},
    {"ElevenValueRecord", "11 values", {87}, 49, 45},
    {"FourNameRecord", "4 strings", {53}, 25, 20},
    {"FourValueRecord", "4 values", {81, 110, 144}, 21, 17},
    {"GameParametersRecord", "86 values", {31}, 349, 345},
    {"GlobalSpellTypeRecord", "1 string, 25 values", {128}, 110, 106},
    {"GroundDecalTypeRecord", "1 string, 35 values", {49}, 150, 146},
    {"IdOnlyRecord", "none", {32, 35, 36, 39, 47, 48, 51, 63, 97, 113, 126, 127, 131, 133, 138, 140, 146, 149}, 5, 0},
    {"ImpactRecord", "5 values", {84}, 25, 21},
    {"KeyActionRecord", "6 values, 2 strings", {21}, 39, 34},
    {"ModelResourceRecord", "1 string, 5 values", {2}, 30, 26},
    {"MusicRecord", "2 values, 1 string, 3 values", {8, 9}, 30, 26},
    {"NameFourValueRecord", "1 string, 4 values", {11, 16, 18, 38, 54, 55, 58, 59, 61}, 26, 22},
    {"NameRecord", "1 string", {37, 41, 44, 45, 95, 96, 103, 105, 112, 124, 150}, 10, 5},
    {"NameThreeValueRecord", "1 string, 3 values", {0, 7, 10, 14, 17, 56, 101, 130}, 22, 18},
    {"NameTwentyValueRecord", "1 string, 20 values", {30}, 90, 86},
    {"NameTwoValueRecord", "1 string, 2 values", {1, 3, 4, 5, 12, 13, 15, 50, 85, 94, 102, 115, 148}, 18, 14},
    {"NameValueRecord", "1 string, 1 value", {72, 79, 80, 89, 111, 129, 143, 153}, 14, 10},
    {"ObjectTypeRecord", "1 string, 136 values", {33}, 554, 550},
    {"PlaceOfPowerTypeRecord", "1 string, 19 values", {109}, 86, 82},
    {"PlayerSideRecord", "1 string, 80 values", {19}, 330, 326},
    {"SevenValueRecord", "7 values", {122, 123, 152}, 33, 29},
    {"SixValueRecord", "6 values", {137, 151}, 29, 25},
    {"SoundBankRecord", "2 strings, 5 values", {23}, 35, 31},
    {"Table108Record", "2 strings, 9 values", {108}, 51, 47},
    {"Table116Record", "3 strings, 3 values", {116}, 32, 28},
    {"Table117Record", "2 strings, 1 value, 1 string", {117}, 24, 19},
    {"Table120Record", "1 string, 12 values", {120}, 58, 54},
    {"UnitRoleRecord", "1 string, 30 values", {132}, 130, 126},
    {"Table134Record", "5 values, 1 string, 1 value", {134}, 34, 30},
    {"Table147Record", "1 string, 6 values", {147}, 34, 30},
    {"WarPartyBehaviourRecord", "13 values", {34}, 57, 53},
    {"Table43Record", "2 strings, 2 values", {43}, 23, 19},
    {"Table46Record", "16 values", {46}, 69, 65},
    {"Table57Record", "1 string, 11 values", {57}, 54, 50},
    {"Table62Record", "20 values", {62}, 85, 81},
    {"EffectTypeRecord", "2 strings, 11 values", {6}, 59, 55},
    {"Table74Record", "1 string, 1 value, 1 string, 12 values", {74}, 67, 63},
    {"Table82Record", "9 values", {82}, 41, 37},
    {"Table90Record", "1 value, 1 string", {90}, 14, 9},
    {"TechniqueTypeRecord", "50 values", {28}, 205, 201},
    {"ThreeNameRecord", "3 strings", {64}, 20, 15},
    {"ThreeValueRecord", "3 values", {20, 92, 114}, 17, 13},
    {"WarPartyTypeRecord", "3 values", {125}, 17, 13},
    {"TwentyFiveValueRecord", "25 values", {22, 78}, 105, 101},
    {"TwoNameRecord", "2 strings", {60}, 15, 10},
    {"TwoNameThreeValueRecord", "2 strings, 3 values", {75, 76, 77, 107}, 27, 23},
    {"TwoNameValueRecord", "2 strings, 1 value", {42}, 19, 15},
    {"TwoValueRecord", "2 values", {40, 65, 66, 67, 68, 69, 70, 71, 88, 91, 93, 106, 119, 135, 139}, 13, 9},
    {"UnitTypeRecord", "1 value, 1 string, 160 values", {24}, 654, 650},
    {"ValueRecord", "1 value", {73, 83, 100, 118, 121, 136, 141, 142, 145}, 9, 5},
    {"WeaponTypeRecord", "1 string, 32 values", {29}, 138, 134},
};

// "2 values, 1 string" -> "NNS": N a 4-byte value, S a text.
std::string Kinds(const std::string& fields) {
  std::string kinds;
  if (fields == "none") return kinds;
  size_t at = 0;
  while (at < fields.size()) {
    size_t used = 0;
    // stoi stops at the first character that is not a digit and tells how many it took. In "20
    // values" used is 2, so at moves on by 3 to the "v" and the kind is N. Six characters are
    // compared, so "strings" matches as well.
    const int n = std::stoi(fields.substr(at), &used);
    at += used + 1;
    kinds.append(static_cast<size_t>(n), fields.compare(at, 6, "string") == 0 ? 'S' : 'N');
    at = fields.find(", ", at);
    // Steps over the comma and the space to the next number, or to the end of the text, which ends
    // the loop.
    at = at == std::string::npos ? fields.size() : at + 2;
  }
  return kinds;
}

// The kinds of a record's fields as its type walks them, and the last one's content.
class WalkSummary final : public DatabaseConstFieldVisitor {
 public:
  // Gets one letter for each array element, not for each Visit call, so an array of eleven texts
  // adds eleven S.
  std::string kinds;
  std::string last;
  // Numbers are kept as their raw 32 bits, so the marker reads back the same from an integer, a
  // float or a DatabaseValue. Taking items[count - 1] needs a count of at least 1.
  void Visit(const char*, const int32_t* items, int count) override { Numbers(static_cast<uint32_t>(items[count - 1]), count); }
  void Visit(const char*, const float* items, int count) override { Numbers(std::bit_cast<uint32_t>(items[count - 1]), count); }
  void Visit(const char*, const DatabaseValue* items, int count) override { Numbers(items[count - 1].bits, count); }
  void Visit(const char*, const DatabaseText* items, int count) override {
    kinds.append(static_cast<size_t>(count), 'S');
    last = items[count - 1].GetNarrow();
  }

 private:
  void Numbers(uint32_t lastBits, int count) {
    kinds.append(static_cast<size_t>(count), 'N');
    last = std::to_string(lastBits);
  }
};

TEST(DatabaseLayout, EveryRecordTypeHasTheCatalogueSizeAndLastFieldOffset) {
  // The other values are written as zero, so a last field read from a wrong offset would not show
  // this number.
  constexpr uint32_t kMarker = 0x5EC0DE01;
  std::set<int> seen;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.type);
    const std::string kinds = Kinds(layout.fields);
    const uint32_t strings = static_cast<uint32_t>(std::count(kinds.begin(), kinds.end(), 'S'));
    // Holds the hand-written row against the size formula first, so that a slip in kLayouts is not
    // taken for a loader error.
    ASSERT_EQ(layout.size, 5 + 5 * strings + 4 * (kinds.size() - strings)) << "size in the table above";
    for (int t : layout.tables) {
      SCOPED_TRACE(t);
      // insert reports false for a table seen before. With the range check and the final count,
      // this proves that the rows cover each table exactly once.
      EXPECT_TRUE(seen.insert(t).second) << "table listed twice";
      ASSERT_TRUE(t >= 0 && t < kDatabaseTableCount);
      const DatabaseRecordType& type = *kDatabaseTables[t].type;
      // The table entry and the type it points to each carry a name; both must agree with the row
      // before its field list means anything.
      ASSERT_STREQ(kDatabaseTables[t].recordType, layout.type);
      ASSERT_STREQ(type.name, layout.type);
      EXPECT_EQ(type.fieldCount, static_cast<int>(kinds.size()));

      // Record 0 present with every field empty but the last, which holds a
      // marker at its offset; record 1 absent right after it.
      Z_ByteWriter w;
      w.WriteU32(7);
      w.WriteU8(1);
      for (size_t f = 0; f < kinds.size(); ++f) {
        const bool last = f + 1 == kinds.size();
        if (last) {
          // The record starts at the writer's first byte, so the size written so far is the offset
          // of the field that comes next.
          ASSERT_EQ(w.Size(), layout.lastOffset) << "last-field offset in the table above";
        }
        if (kinds[f] == 'S') {
          Text(w, last ? u"end" : u"");
        } else {
          w.WriteU32(last ? kMarker : 0);
        }
      }
      // Record 1 is there to catch a wrong length: it follows directly, so its id comes out as 9
      // just when record 0 took the right number of bytes.
      w.WriteU32(9);
      w.WriteU8(0);
      // A new Database for each table, so that nothing read for the table before can answer for
      // this one.
      Database db;
      const std::vector<uint8_t> file = Table(100, 2, 2, w.Bytes());
      ASSERT_TRUE(db.ReadTable(t, file.data(), file.size()));
      ASSERT_NE(db.RecordAt(t, 1), nullptr);
      EXPECT_EQ(db.RecordAt(t, 1)->id, 9u) << "the record did not take exactly its bytes";
      EXPECT_EQ(db.RecordAt(t, 1)->present, 0);
      WalkSummary walk;
      type.inspect(*db.RecordAt(t, 0), walk);
      EXPECT_EQ(walk.kinds, kinds) << "field kinds in file order";
      // IdOnlyRecord has no fields, so nothing was visited and there is no last value to compare.
      if (!kinds.empty()) {
        EXPECT_EQ(walk.last, kinds.back() == 'S' ? "end" : std::to_string(kMarker));
      }

      // The kit writes the same size for a present record with empty fields.
      kit::KitDatabase blank;
      // Append gives a record marked absent, which would be written as the five-byte head alone,
      // hence the flag.
      DatabaseRecord& record = blank.TableRecords(t).Append();
      record.present = 1;
      Z_ByteWriter out;
      DatabaseRecordCodec::Write(out, record, type);
      EXPECT_EQ(out.Size(), layout.size);
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kDatabaseTableCount));
  EXPECT_EQ(std::size(kLayouts), 58u);
}

}  // namespace

