#include "database/Database.h"

#include "database/DatabaseRecordCodec.h"
#include "database/DatabaseRecordType.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FixedString.h"

namespace {

// Reads a whole plain file through the file object; false when it cannot be
// opened (missing, a folder, no access) or read.
bool ReadWholeFile(const Z_String& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  Z_File file;
  uint64_t size = 0;
  if (!file.Open(path) || !file.GetSize(size) || size > UINT32_MAX) return false;
  bytes.resize(static_cast<size_t>(size));
  return file.Read(bytes.data(), static_cast<uint32_t>(size), 1);
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The folder of the index path: one trailing separator dropped, then cut just
// after the last separator; empty when there is none.
Z_FixedString<260> FolderOf(const Z_String& path) {
  Z_FixedString<260> folder(path);
  int32_t length = folder.GetLength();
  if (length > 0 && IsSeparator(folder.GetWide()[length - 1])) folder.Delete(--length, 1);
  while (length > 0 && !IsSeparator(folder.GetWide()[length - 1])) --length;
  folder.Delete(length, folder.GetLength() - length);
  return folder;
}

}  // namespace

Database& Database::Instance() {
  static Database database;
  return database;
}

Database::Database() = default;
Database::~Database() { Clear(); }

bool Database::Load(const Z_String& path) {
  Clear();
  if (!ReadDatabaseIndex(path)) return false;
  loaded_ = true;
  return true;
}

void Database::Clear() {
  for (int t = 0; t < kDatabaseTableCount; ++t) FreeTable(t);
  indexPath_.Clear();
  tableNames_.clear();
  tablePaths_.clear();
  loaded_ = false;
}

bool Database::ReadDatabaseIndex(const Z_String& path) {
  indexPath_ = path;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  if (!ReadIndex(bytes.data(), bytes.size())) return false;
  return LoadTables();
}

bool Database::ReadIndex(const uint8_t* data, uint64_t size) {
  tableNames_.clear();
  tablePaths_.clear();
  Z_ByteReader in(data, size);
  uint32_t version = 0;
  if (!in.ReadU32(version)) return false;
  if (version < kIndexVersionMin || version > kIndexVersionMax) return false;

  const Z_FixedString<260> folder = FolderOf(indexPath_);
  uint64_t listPosition = 0;
  uint32_t count = 0;
  in.ReadU64(listPosition);
  in.Seek(listPosition);
  in.ReadU32(count);
  // The block of count 32-bit values is not used; each name takes at least
  // its 5-byte head, so a count the file cannot hold fails before any allocation.
  if (!in.Ok() || !in.Skip(uint64_t{count} * 4) || !in.CanRead(count, 5)) return false;
  tableNames_.resize(count);
  tablePaths_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!DatabaseRecordCodec::ReadText(in, tableNames_[i])) return false;
    tablePaths_[i] = folder;
    tablePaths_[i].Append(tableNames_[i]);
    tablePaths_[i].AppendWide(u".zkr");
  }
  // Every table needs a file name; an index naming fewer cannot be loaded.
  return count >= static_cast<uint32_t>(kDatabaseTableCount);
}

bool Database::LoadTables() {
  if (tablePaths_.size() < static_cast<size_t>(kDatabaseTableCount)) return false;
  std::vector<uint8_t> bytes;
  for (int t = 0; t < kDatabaseTableCount; ++t) {
    if (!ReadWholeFile(tablePaths_[t], bytes)) return false;
    if (!ReadTable(t, bytes.data(), bytes.size())) return false;
  }
  return true;
}

void Database::FreeTable(int t) {
  Table& table = tables_[t];
  if (table.records) kDatabaseTables[t].type->destroyArray(table.records);
  table.records = nullptr;
  table.count = 0;
}

bool Database::ReadTable(int t, const uint8_t* data, uint64_t size) {
  if (t < 0 || t >= kDatabaseTableCount) return false;
  const DatabaseRecordType& type = *kDatabaseTables[t].type;
  FreeTable(t);

  Z_ByteReader in(data, size);
  uint32_t version = 0;
  if (!in.ReadU32(version) || !in.Skip(kTableHeaderSize - 4)) return false;
  if (version < kTableVersionMin || version > kTableVersionMax) return false;
  uint64_t blockPosition = 0;
  uint32_t ignored = 0;
  uint32_t count = 0;
  in.ReadU64(blockPosition);
  in.Seek(blockPosition);
  in.ReadU32(ignored);  // the first count value has no effect: the second stands
  in.ReadU32(count);
  if (!in.Ok()) return false;
  // Every record takes at least its head: a count the file cannot hold fails
  // here, before a table of that size is allocated.
  if (!in.CanRead(count, DatabaseRecordCodec::kHeadSize)) return false;
  if (count == 0) return true;

  Table& table = tables_[t];
  table.records = type.createArray(count);
  if (!table.records) return false;
  table.count = count;
  for (uint32_t r = 0; r < count; ++r) {
    if (!DatabaseRecordCodec::Read(in, *type.at(table.records, r), type)) return false;
  }
  return true;
}

const DatabaseRecord* Database::RecordAt(int t, int32_t index) const {
  if (t < 0 || t >= kDatabaseTableCount) return nullptr;
  const Table& table = tables_[t];
  if (index < 0 || static_cast<uint32_t>(index) >= table.count) return nullptr;
  return kDatabaseTables[t].type->constAt(table.records, static_cast<uint32_t>(index));
}

bool LoadDatabase(const Z_String& path) { return Database::Instance().Load(path); }
void ClearDatabase() { Database::Instance().Clear(); }
bool IsDatabaseLoaded() { return Database::Instance().IsLoaded(); }
bool LoadGameDatabase(const Z_String& path) { return LoadDatabase(path); }
void ClearGameDatabase() { ClearDatabase(); }
