#include "database/Database.h"


#include "database/DatabaseRecordCodec.h"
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
Database::~Database() = default;

bool Database::Load(const Z_String& path) {
  Clear();
  if (!ReadDatabaseIndex(path)) return false;
  loaded_ = true;
  return true;
}

void Database::Clear() {
  std::apply([](auto&... table) { ((table.records.reset(), table.count = 0), ...); }, tables_);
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

template <int T>
bool Database::ReadTableAt(const uint8_t* data, uint64_t size) {
  using Record = typename DatabaseTableType<T>::Record;
  auto& table = std::get<T>(tables_);
  table.records.reset();
  table.count = 0;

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

  table.records.reset(new Record[count]());
  table.count = count;
  for (uint32_t r = 0; r < count; ++r) {
    if (!DatabaseRecordCodec::Read(in, table.records[r])) return false;
  }
  return true;
}

template <size_t... I>
bool Database::ReadTableDispatch(int table, const uint8_t* data, uint64_t size, std::index_sequence<I...>) {
  using Reader = bool (Database::*)(const uint8_t*, uint64_t);
  static constexpr Reader kReaders[] = {&Database::ReadTableAt<static_cast<int>(I)>...};
  return (this->*kReaders[table])(data, size);
}

bool Database::ReadTable(int table, const uint8_t* data, uint64_t size) {
  if (table < 0 || table >= kDatabaseTableCount) return false;
  return ReadTableDispatch(table, data, size, std::make_index_sequence<kDatabaseTableCount>{});
}

bool LoadDatabase(const Z_String& path) { return Database::Instance().Load(path); }
void ClearDatabase() { Database::Instance().Clear(); }
bool IsDatabaseLoaded() { return Database::Instance().IsLoaded(); }
bool LoadGameDatabase(const Z_String& path) { return LoadDatabase(path); }
void ClearGameDatabase() { ClearDatabase(); }
