/*
 * Builds a whole game database in memory and turns it into one index file and one file per table.
 * Records are made, reached and destroyed through the table's entry in kDatabaseTables, so the
 * containers hold plain void pointers and know no record layout. AppendRecord numbers each record
 * by its position, and Write then passes the bytes of IndexBytes and TableBytes to the disk. Both
 * the index and the file names come from TableName, which keeps the listed names and the files in
 * step.
 */
#include "tools/kit/KitDatabase.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "database/DatabaseFieldVisitor.h"
#include "database/DatabaseRecordCodec.h"
#include "database/DatabaseRecordType.h"
#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

// Gives every field a value unique to (table, record, field position).
class PatternFiller final : public DatabaseFieldVisitor {
 public:
  explicit PatternFiller(uint32_t seed) : seed_(seed) {}
  // The counter moves on for each array item, across all the overloads, so a value depends on the
  // order in which the type visits its fields.
  void Visit(const char*, int32_t* items, int count) override {
    for (int i = 0; i < count; ++i) items[i] = static_cast<int32_t>(Next());
  }
  void Visit(const char*, float* items, int count) override {
    for (int i = 0; i < count; ++i) items[i] = static_cast<float>(Next()) + 0.25f;
  }
  void Visit(const char*, DatabaseValue* items, int count) override {
    for (int i = 0; i < count; ++i) items[i].bits = Next();
  }
  // The text begins with the field's own name, so a mismatch after loading shows which field it
  // came from.
  void Visit(const char* name, DatabaseText* items, int count) override {
    for (int i = 0; i < count; ++i) {
      items[i] = name;
      items[i].AppendChar(u'#');
      items[i].Append(Z_String(Next()));
    }
  }

 private:
  // Table 1, record 2 has seed 100002, so its first item gets 100002001 and its second 100002002.
  // High tables pass 32 bits and wrap, which unsigned arithmetic defines.
  uint32_t Next() { return seed_ * 1000u + ++position_; }
  uint32_t seed_;
  uint32_t position_ = 0;
};

DatabaseText Wide(const std::string& text) { return DatabaseText(text.c_str()); }

}  // namespace

// The vector holds untyped pointers and frees nothing itself, so the records must go back to their
// type here.
KitDatabase::Records::~Records() { Truncate(0); }

// The checked at() throws std::out_of_range for a bad index. Each block is an array of one record,
// hence element 0.
DatabaseRecord& KitDatabase::Records::At(uint32_t index) { return *type_->at(records_.at(index), 0); }
const DatabaseRecord& KitDatabase::Records::At(uint32_t index) const {
  return *type_->constAt(records_.at(index), 0);
}

// The vector stores pointers only, so its growth moves the pointers and not the records they lead
// to.
DatabaseRecord& KitDatabase::Records::Append() {
  void* record = type_->createArray(1);
  if (!record) throw std::bad_alloc();
  records_.push_back(record);
  return *type_->at(record, 0);
}

// Works from the back, so the records that stay keep their index. A count at or above the present
// size does nothing.
void KitDatabase::Records::Truncate(uint32_t count) {
  while (records_.size() > count) {
    type_->destroyArray(records_.back());
    records_.pop_back();
  }
}

KitDatabase::KitDatabase() {
  for (int t = 0; t < kDatabaseTableCount; ++t) tables_[t] = std::make_unique<Records>(*kDatabaseTables[t].type);
}
KitDatabase::~KitDatabase() = default;

DatabaseRecord& KitDatabase::AppendRecord(int table, bool present) {
  Records& records = *tables_[table];
  DatabaseRecord& record = records.Append();
  // Read after the append, so the first record gets id 0. Absent records take a number too, which
  // keeps id and position equal.
  record.id = records.Count() - 1;
  record.present = present ? 1 : 0;
  return record;
}

void KitDatabase::FillEveryTable(uint32_t count) {
  for (int t = 0; t < kDatabaseTableCount; ++t) {
    // Old records go first, so the ids start again at 0 and the table ends with exactly count
    // records.
    tables_[t]->Truncate(0);
    for (uint32_t r = 0; r < count; ++r) {
      PatternFiller filler(static_cast<uint32_t>(t) * 100000u + r);
      kDatabaseTables[t].type->visit(AppendRecord(t, true), filler);
    }
  }
}

uint32_t KitDatabase::RecordCount(int table) const { return tables_[table]->Count(); }

std::string KitDatabase::TableName(int table) {
  const char* accessor = kDatabaseTables[table].accessor;
  // Three characters are cut in front and six at the end without a look at what they are, so an
  // accessor must have the form Get...Record.
  if (accessor) {
    // "GetUnitTypeRecord" -> "UnitType"
    std::string name(accessor + 3);
    return name.substr(0, name.size() - 6);
  }
  char buffer[16];
  // A table without an accessor is named by its number: table 7 becomes "Table007".
  std::snprintf(buffer, sizeof buffer, "Table%03d", table);
  return buffer;
}

std::vector<uint8_t> KitDatabase::IndexBytes() const {
  Z_ByteWriter out;
  out.WriteU32(indexVersion);
  // The offset counts from the start of the file: 4 bytes of version and 8 of the offset itself
  // make 12.
  out.WriteU64(12);  // the table list follows at once
  out.WriteU32(kDatabaseTableCount);
  for (int t = 0; t < kDatabaseTableCount; ++t) out.WriteU32(RecordCount(t));
  for (int t = 0; t < kDatabaseTableCount; ++t) DatabaseRecordCodec::WriteText(out, Wide(TableName(t)));
  return out.Bytes();
}

std::vector<uint8_t> KitDatabase::TableBytes(int table) const {
  Z_ByteWriter out;
  out.WriteU32(tableVersion);
  out.WriteZeros(36);
  // 4 bytes of version, 36 zeros and these 8 bytes make 48. A change to the header above must
  // change this number with it.
  out.WriteU64(48);  // the record block follows at once
  const Records& records = *tables_[table];
  out.WriteU32(records.Count());
  out.WriteU32(records.Count());
  // Absent records are written as well, since a record's place in the block must match its index.
  for (uint32_t r = 0; r < records.Count(); ++r) {
    DatabaseRecordCodec::Write(out, records.At(r), records.Type());
  }
  return out.Bytes();
}

static bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only at the close, so a failing fclose counts as a failed
  // write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) error = "cannot write " + path.string();
  return ok;
}

bool KitDatabase::Write(const std::string& folder, std::string& error) const {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder + ": " + ec.message();
    return false;
  }
  const std::filesystem::path dir(folder);
  if (!WriteFile(dir / "Vorns.qdb", IndexBytes(), error)) return false;
  // Stops at the first file that fails. The files written before it stay in the folder.
  for (int t = 0; t < kDatabaseTableCount; ++t) {
    if (!WriteFile(dir / (TableName(t) + ".zkr"), TableBytes(t), error)) return false;
  }
  return true;
}

void SetObjectTypeIdsToNone(ObjectTypeRecord& t) {
  // None is -1 because 0 is a real id: AppendRecord numbers records from 0.
  t.modelVariantSet = t.collapseWeapon = -1;
  t.collapseStartEffect = t.collapseStartSound = t.collapseEffect = t.collapseSound = -1;
  t.destructionEffect = t.destructionSound = t.damageLevelEffect = t.damageLevelSound = -1;
  t.classNumberA = t.classNumberB = t.classNumber = -1;
  t.endOfLifeGear = t.innateGear = t.useGear = t.givenGear = -1;
  t.techniqueEffect1 = t.techniqueEffect2 = t.techniqueEffect3 = -1;
  t.resourceKind = -1;
  t.footprintDecal = -1;
  t.nameTextId = t.descriptionTextId = -1;
}

void SetVariantPairs(Table62Record& set, std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
  // The record has twenty separate fields and no array, so this table of pointers lets the loops
  // below address them by slot.
  int32_t* slots[10][2] = {{&set.model1, &set.weight1}, {&set.model2, &set.weight2}, {&set.model3, &set.weight3},
                           {&set.model4, &set.weight4}, {&set.model5, &set.weight5}, {&set.model6, &set.weight6},
                           {&set.model7, &set.weight7}, {&set.model8, &set.weight8}, {&set.model9, &set.weight9},
                           {&set.model10, &set.weight10}};
  size_t i = 0;
  for (const auto& [model, weight] : pairs) {
    // Pairs after the tenth are dropped, as the record has no slot for them.
    if (i == 10) break;
    *slots[i][0] = model;
    *slots[i][1] = weight;
    ++i;
  }
  // Clears what an earlier call or a copied record left behind: with three pairs given, slots 4 to
  // 10 become model -1 with weight 0.
  for (; i < 10; ++i) {
    *slots[i][0] = -1;
    *slots[i][1] = 0;
  }
}

}  // namespace kit
