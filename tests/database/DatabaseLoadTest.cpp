/*
 * Takes the database the whole way round: a KitDatabase is filled, written as an index and table
 * files, loaded through LoadDatabase and compared with what went in. The loaded records sit in the
 * shared Database::Instance(), so the fixture clears it before and after each test. The full
 * comparison walks each record with a field visitor that turns it into text, which lets one loop
 * serve all record types. Other tests remove or replace files to see what a failed or repeated
 * load leaves behind. The last ones load the demo content and check that its rows fit together and
 * stay within its archives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseConstFieldVisitor.h"
#include "database/DatabaseRecordType.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "tests/database/DatabaseTestFolder.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDemo.h"

namespace {

// Tables are looked for beside the index, so the folder part of this path goes into the table
// paths too.
const Z_String kIndexPath(u"Database\\Vorns.qdb");

bool Is(const Z_String& s, const char16_t* text) { return s.Equals(Z_String(text)); }

// Every field of a record as "name=value" text, in file order.
class FieldDump final : public DatabaseConstFieldVisitor {
 public:
  // The letter before a value (i, f, v or s) tells which overload was called, so a field visited
  // as another type does not compare equal even where the digits match. Array elements repeat the
  // name, in order.
  std::vector<std::string> out;
  void Add(const char* name, const std::string& v) { out.push_back(std::string(name) + "=" + v); }
  void Visit(const char* n, const int32_t* items, int count) override {
    for (int i = 0; i < count; ++i) Add(n, "i" + std::to_string(items[i]));
  }
  void Visit(const char* n, const float* items, int count) override {
    for (int i = 0; i < count; ++i) Add(n, "f" + std::to_string(items[i]));
  }
  // A DatabaseValue can be read as an integer or as a float, so its raw bits are compared and
  // neither reading is assumed.
  void Visit(const char* n, const DatabaseValue* items, int count) override {
    for (int i = 0; i < count; ++i) Add(n, "v" + std::to_string(items[i].bits));
  }
  void Visit(const char* n, const DatabaseText* items, int count) override {
    for (int i = 0; i < count; ++i) Add(n, std::string("s") + items[i].GetNarrow());
  }
};

// The id and the flag belong to the record's head, which inspect does not walk, so they are added
// by hand.
std::vector<std::string> Dump(const DatabaseRecord& r, const DatabaseRecordType& type) {
  FieldDump dump;
  dump.Add("id", std::to_string(r.id));
  dump.Add("present", std::to_string(r.present));
  type.inspect(r, dump);
  return dump.out;
}

// Record 1 of these tables is written absent.
bool AbsentInTest(int table) { return table % 7 == 0; }

// Holds the shared Database against what the kit was given. A missing record ends this function
// but not the calling test, as a gtest ASSERT returns from the function it stands in.
void ExpectTablesMatch(const kit::KitDatabase& kit) {
  kit::KitDatabase blank;
  for (int t = 0; t < kDatabaseTableCount; ++t) {
    const DatabaseRecordType& type = *kDatabaseTables[t].type;
    const kit::KitDatabase::Records& written = kit.TableRecords(t);
    // An absent record keeps its empty fields whatever the kit held.
    DatabaseRecord& absent = blank.TableRecords(t).Append();
    for (uint32_t r = 0; r < written.Count(); ++r) {
      const DatabaseRecord* loaded = Database::Instance().RecordAt(t, static_cast<int32_t>(r));
      ASSERT_NE(loaded, nullptr) << "table " << t << " record " << r;
      // An absent record still stores its id, so that is taken over from the written one, and the
      // rest of the expected record stays blank.
      absent.id = written.At(r).id;
      const DatabaseRecord& expected = written.At(r).present ? written.At(r) : absent;
      EXPECT_EQ(Dump(*loaded, type), Dump(expected, type)) << "table " << t << " record " << r;
    }
    // One past the last record must give null, as must -1 below. The demo tests rely on the first
    // to end their loops.
    EXPECT_EQ(Database::Instance().RecordAt(t, static_cast<int32_t>(written.Count())), nullptr) << t;
    EXPECT_EQ(Database::Instance().RecordAt(t, -1), nullptr) << t;
  }
}

// Needs at least two records in tables 0, 7, 14 and so on. Just the flag is cleared: the fields
// keep the kit's fill, so the comparison fails if any of it turns up after loading.
void MarkAbsent(kit::KitDatabase& kit) {
  for (int t = 0; t < kDatabaseTableCount; ++t) {
    if (AbsentInTest(t)) kit.TableRecords(t).At(1).present = 0;
  }
}

// The demo content, written once per process for the tests that load it
// (writing it is most of their time; each test still loads the database
// afresh), and made the base folder; empty when the kit failed.
std::filesystem::path SharedDemoContent() {
  static DatabaseTestFolder folder("demo");
  static std::string error;
  // The write is not tried again after a failure. Since error is static as well, a later test that
  // calls this still reports the first message.
  static const bool written = kit::WriteDemoContent(folder.Path().string(), error);
  EXPECT_TRUE(written) << error;
  // Done on each call and not just with the write, because kIndexPath is relative and must lead
  // into the demo folder rather than the test's own.
  platform::SetBaseFolder(folder.Path().string() + "/");
  platform::ResetCurrentFolder();
  return written ? folder.Path() : std::filesystem::path();
}

// Database::Instance() outlives a single test, so it is cleared on both sides. gtest runs TearDown
// even when an ASSERT ends the test early.
class DatabaseLoad : public ::testing::Test {
 protected:
  void SetUp() override { ClearDatabase(); }
  void TearDown() override { ClearDatabase(); }

  // Writes into the subfolder that kIndexPath names. A failed write marks the test as failed but
  // returns just from here, and the caller goes on.
  void WriteKit(const kit::KitDatabase& kit) {
    std::string error;
    ASSERT_TRUE(kit.Write((folder_.Path() / "Database").string(), error)) << error;
  }
  std::filesystem::path TableFile(int t) const {
    return folder_.Path() / "Database" / (kit::KitDatabase::TableName(t) + ".zkr");
  }

  DatabaseTestFolder folder_{"load"};
};

TEST_F(DatabaseLoad, EveryTableComesBackAsWritten) {
  kit::KitDatabase kit;
  // With three records, the absent record 1 stands between two present ones, so a wrong length for
  // it would garble record 2.
  kit.FillEveryTable(3);
  MarkAbsent(kit);
  WriteKit(kit);

  ASSERT_TRUE(LoadDatabase(kIndexPath));
  EXPECT_TRUE(IsDatabaseLoaded());
  EXPECT_TRUE(Is(Database::Instance().TablePaths()[24], u"Database\\UnitType.zkr"));
  ExpectTablesMatch(kit);
}

TEST_F(DatabaseLoad, NamedFieldsComeBackThroughTheAccessors) {
  kit::KitDatabase kit;
  auto& worker = kit.Add<24>();
  worker.field2 = u"Peasant";
  worker.workerFlag = 1;
  worker.cost1 = 50;
  worker.cost3 = 7;
  worker.maxExperienceLevel = 3;
  worker.field20 = 2.5f;
  worker.stunImmune = -9;
  // Absent records take up a row: this one is row 1, and the next Add becomes row 2 with id 2.
  kit.AddAbsent<24>();
  kit.Add<24>().builderFlag = 0;
  auto& params = kit.Add<31>();
  params.powerScale = 100;
  params.populationLimit = 200;
  params.damagePowerFactor = 0.125f;
  auto& model = kit.Add<2>();
  model.name = u"M\u00e9l";
  model.vectorX = 1.0f;
  model.vectorZ = 3.0f;
  auto& key = kit.Add<21>();
  key.defaultModifierIndex = -1;
  key.contextCode = u"ctx";
  // The last of the eleven names, so the array has to be read to its end.
  kit.Add<52>().names[10] = u"last";
  kit.Add<22>().entryWeightPairs[19] = DatabaseValue::FromInt(4);
  kit.Add<135>().value2 = DatabaseValue::FromFloat(1.5f);
  kit.Add<73>();
  kit.At<73>(0).value1 = DatabaseValue::FromInt(1304);
  kit.Add<128>().castingCost = DatabaseValue::FromInt(500);
  kit.Add<74>().name2 = u"";
  WriteKit(kit);
  ASSERT_TRUE(LoadDatabase(kIndexPath));

  struct Case {
    const char* what;
    std::function<bool()> check;
  };
  // The speech alias case compares pointers, because both accessors must reach the same record and
  // not an equal copy. The weapon table was given no records, so its row 0 is null.
  const Case cases[] = {
      {"unit name", [] { return Is(GetUnitTypeRecord(0)->field2, u"Peasant"); }},
      {"unit worker flag", [] { return GetUnitTypeRecord(0)->workerFlag == 1; }},
      {"unit costs in order", [] { return GetUnitTypeRecord(0)->cost1 == 50 && GetUnitTypeRecord(0)->cost3 == 7; }},
      {"unit last field", [] { return GetUnitTypeRecord(0)->maxExperienceLevel == 3; }},
      {"unit float", [] { return GetUnitTypeRecord(0)->field20 == 2.5f; }},
      {"unit array end", [] { return GetUnitTypeRecord(0)->stunImmune == -9; }},
      {"absent unit", [] { return GetUnitTypeRecord(1)->present == 0 && GetUnitTypeRecord(1)->field2.IsEmpty(); }},
      {"record after absent", [] { return GetUnitTypeRecord(2)->present == 1 && GetUnitTypeRecord(2)->id == 2; }},
      {"past the units", [] { return GetUnitTypeRecord(3) == nullptr; }},
      {"game parameters", [] { return GetGameParametersRecord(0)->powerScale == 100; }},
      {"population limit", [] { return GetGameParametersRecord(0)->populationLimit == 200; }},
      {"power factor", [] { return GetGameParametersRecord(0)->damagePowerFactor == 0.125f; }},
      {"model text beyond ASCII", [] { return Is(GetModelResourceRecord(0)->name, u"M\u00e9l"); }},
      {"model vector", [] { return GetModelResourceRecord(0)->vectorX == 1.0f && GetModelResourceRecord(0)->vectorZ == 3.0f; }},
      {"key action -1", [] { return GetKeyActionRecord(0)->defaultModifierIndex == -1; }},
      {"key action text after values", [] { return Is(GetKeyActionRecord(0)->contextCode, u"ctx"); }},
      {"text array", [] { return Is(Database::Instance().Get<52>(0)->names[10], u"last"); }},
      {"pairs array", [] { return GetTable22Record(0)->entryWeightPairs[19].Int() == 4; }},
      {"speech alias", [] { return GetSpeechEffectRecord(0) == GetTable22Record(0); }},
      {"float value", [] { return GetDifficultyLevelRecord(0)->value2.Float() == 1.5f; }},
      {"interface text", [] { return GetInterfaceTextRecord(0)->value1.Int() == 1304; }},
      {"spell cost", [] { return GetGlobalSpellTypeRecord(0)->castingCost.Int() == 500; }},
      {"empty text", [] { return Database::Instance().Get<74>(0)->name2.IsEmpty(); }},
      {"empty table", [] { return GetWeaponTypeRecord(0) == nullptr; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check()) << c.what;
}

TEST_F(DatabaseLoad, LoadingAgainFreesTheFirstLoad) {
  kit::KitDatabase kit;
  kit.FillEveryTable(2);
  WriteKit(kit);
  ASSERT_TRUE(LoadDatabase(kIndexPath));

  kit.TableRecords(24).Truncate(1);
  WriteKit(kit);
  // There is no ClearDatabase in between: the second load itself has to drop the old records, or
  // unit 1 of the first load would still be found.
  ASSERT_TRUE(LoadDatabase(kIndexPath));
  EXPECT_NE(GetUnitTypeRecord(0), nullptr);
  EXPECT_EQ(GetUnitTypeRecord(1), nullptr);

  ClearDatabase();
  EXPECT_FALSE(IsDatabaseLoaded());
  EXPECT_EQ(GetUnitTypeRecord(0), nullptr);
  EXPECT_TRUE(Database::Instance().TableNames().empty());
  ClearDatabase();  // safe on an empty database
}

TEST_F(DatabaseLoad, AMissingTableFailsAndKeepsTheEarlierTables) {
  kit::KitDatabase kit;
  kit.FillEveryTable(1);
  WriteKit(kit);
  // Table 153 is the last one, so tables 0 to 152 have been read by the time the load fails.
  std::filesystem::remove(TableFile(153));

  EXPECT_FALSE(LoadDatabase(kIndexPath));
  EXPECT_FALSE(IsDatabaseLoaded());
  EXPECT_NE(GetUnitTypeRecord(0), nullptr);  // read before the failure
  // A failed load does not clean up after itself, so the caller has to clear what was read.
  ClearDatabase();
  EXPECT_EQ(GetUnitTypeRecord(0), nullptr);
}

TEST_F(DatabaseLoad, MissingIndexFails) {
  EXPECT_FALSE(LoadDatabase(kIndexPath));
  // The name now exists, so a loader that tested for existence alone would be misled.
  std::filesystem::create_directories(folder_.Path() / "Database" / "Vorns.qdb");
  EXPECT_FALSE(LoadDatabase(kIndexPath));  // a folder, not a file
}

TEST_F(DatabaseLoad, EmptyGameParameterTableStillLoads) {
  kit::KitDatabase kit;
  // Nothing was added, so the table files exist but hold zero records. A successful load says
  // nothing about content; whoever needs a record must test for null.
  WriteKit(kit);
  ASSERT_TRUE(LoadDatabase(kIndexPath));
  EXPECT_EQ(GetGameParametersRecord(0), nullptr);  // start-up refuses to go on without it
}

TEST_F(DatabaseLoad, IndexWithoutFolderTakesTablesFromTheBaseFolder) {
  kit::KitDatabase kit;
  kit.Add<24>().cost1 = 5;
  std::string error;
  ASSERT_TRUE(kit.Write(folder_.Path().string(), error)) << error;
  // With no folder in the index path, the table paths get none either.
  ASSERT_TRUE(LoadDatabase(Z_String(u"Vorns.qdb")));
  EXPECT_TRUE(Is(Database::Instance().TablePaths()[24], u"UnitType.zkr"));
  EXPECT_EQ(GetUnitTypeRecord(0)->cost1, 5);
}

TEST_F(DatabaseLoad, DemoDatabaseLoadsWithWhatStartUpNeeds) {
  const std::filesystem::path demo = SharedDemoContent();
  ASSERT_FALSE(demo.empty());
  ASSERT_TRUE(LoadDatabase(kIndexPath));
  const GameParametersRecord* params = GetGameParametersRecord(0);
  ASSERT_NE(params, nullptr);
  EXPECT_GT(params->powerScale, 0);
  // Each playable side has a worker among its unit types, and every unit's model exists.
  for (int32_t side : {1, 2}) {
    ASSERT_NE(GetPlayerSideRecord(side), nullptr);
    bool worker = false;
    // Runs until the first null, one past the last unit. field3 is taken as a row of the model
    // table and field1 as the side.
    for (int32_t u = 0; const UnitTypeRecord* unit = GetUnitTypeRecord(u); ++u) {
      EXPECT_NE(GetModelResourceRecord(unit->field3), nullptr);
      if (unit->field1 == side && unit->workerFlag) worker = true;
    }
    EXPECT_TRUE(worker) << side;
  }
}

}  // namespace

namespace {

// The demo's sound effects name only sounds of the demo's sound effect archive,
// and between them use every field the audio reads.
TEST_F(DatabaseLoad, DemoSoundEffectsPlayDemoSounds) {
  const std::filesystem::path demo = SharedDemoContent();
  ASSERT_FALSE(demo.empty());
  ASSERT_TRUE(LoadDatabase(kIndexPath));
  const std::string archivePath = (demo / "Archives" / "SoundEffects.QVX").string();
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(archivePath.c_str()), false);
  ASSERT_NE(archive, 0u);
  // The count is copied out while the archive is open; the sound numbers below are checked against
  // it after the close.
  const uint32_t entries = Z_Archive::FromHandle(archive)->GetEntryCount();
  Z_Archive::Close(archive);
  // Gathered over all rows: the demo has to show each of these uses at least once, but not in the
  // same row.
  bool loops = false, repeats = false, chance = false, several = false, limited = false;
  int32_t rows = 0;
  // An absent row is not null, so gaps do not end the loop, and rows counts them as well.
  for (; const NameTwentyValueRecord* r = GetSoundEffectRecord(rows); ++rows) {
    // Sounds sit at fixed numbers: the rows between are absent.
    if (!r->present) continue;
    // Ten sound slots, field12 to field21. field16 and field17 are plain integers, so they need no
    // Int().
    const int32_t samples[10] = {r->field12.Int(), r->field13.Int(), r->field14.Int(), r->field15.Int(),
                                 r->field16,       r->field17,       r->field18.Int(), r->field19.Int(),
                                 r->field20.Int(), r->field21.Int()};
    int named = 0;
    for (int32_t s : samples) {
      // -1 marks an unused slot. Any other number must be an entry index, from 0 up to one less
      // than the entry count.
      EXPECT_TRUE(s == -1 || (s >= 0 && static_cast<uint32_t>(s) < entries)) << rows << ": " << s;
      named += s != -1;
    }
    EXPECT_GE(named, 1) << rows;
    EXPECT_GT(r->field2.Float(), 0.0f) << rows;
    loops |= r->field4 != 0;
    // A row counts as repeating just when its range is usable: field7 above zero and field8 not
    // below it.
    repeats |= r->field6 != 0 && r->field7.Float() > 0.0f && r->field8.Float() >= r->field7.Float();
    chance |= r->field11 < 1.0f;
    several |= named > 1;
    limited |= r->field9 >= 0;
  }
  EXPECT_GE(rows, 12);
  EXPECT_TRUE(loops && repeats && chance && several && limited);
}

}  // namespace

namespace {

// The demo's music rows name entries of the demo music archive: the menu piece
// and three battle pieces with a calm and a battle recording, one also scripted,
// and the credits piece at row 13 after absent rows.
TEST_F(DatabaseLoad, DemoMusicRowsNameDemoMusic) {
  const std::filesystem::path demo = SharedDemoContent();
  ASSERT_FALSE(demo.empty());
  ASSERT_TRUE(LoadDatabase(kIndexPath));
  const std::string archivePath = (demo / "Archives" / "Music.QVX").string();
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(archivePath.c_str()), false);
  ASSERT_NE(archive, 0u);
  const uint32_t entries = Z_Archive::FromHandle(archive)->GetEntryCount();
  Z_Archive::Close(archive);
  std::set<std::pair<int32_t, int32_t>> cells;
  int32_t rows = 0, present = 0;
  for (; const MusicRecord* r = GetMusicThemeRecord(rows); ++rows) {
    // The row number itself is held against the entry count, for absent rows too, so the last row
    // must still have an entry.
    EXPECT_LT(static_cast<uint32_t>(rows), entries);
    if (!r->present) continue;
    ++present;
    cells.insert({r->field1, r->field2});
  }
  // Two present rows with the same pair would leave the set smaller than the number of rows, so
  // this proves the pairs unique.
  EXPECT_EQ(static_cast<size_t>(present), cells.size());
  ASSERT_NE(GetMusicThemeRecord(13), nullptr);
  EXPECT_EQ(GetMusicThemeRecord(13)->field1, 3);
  // Looks up nine required pairs one by one instead of comparing whole sets, so the demo may hold
  // further pieces without failing here.
  for (const auto& cell : std::set<std::pair<int32_t, int32_t>>{{17, 1}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1},
                                                                 {2, 2}, {0, 0}, {3, 1}}) {
    EXPECT_EQ(cells.count(cell), 1u) << cell.first << "/" << cell.second;
  }
}

}  // namespace
