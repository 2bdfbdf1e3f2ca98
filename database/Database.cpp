#include "database/Database.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "database/DatabaseRecordCodec.h"
#include "foundation/Z_ByteReader.h"
#include "platform/BaseFolder.h"

namespace {

// Engine path -> host path: separators become '/', and a relative path is
// taken under the base folder (the process never changes its folder).
std::string HostPath(const DatabaseText& enginePath) {
  std::string out;
  out.reserve(enginePath.size());
  for (char16_t c : enginePath) {
    if (c == u'\\' || c == u'/') {
      out += '/';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (out.empty() || out[0] != '/') out = platform::BaseFolder() + out;
  return out;
}

// Reads a whole plain file; false when it cannot be opened or read.
bool ReadWholeFile(const DatabaseText& enginePath, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const std::string path = HostPath(enginePath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  return ok;
}

// The folder of the index path: one trailing backslash dropped, then cut just
// after the last backslash; empty when there is none.
DatabaseText FolderOf(const DatabaseText& path) {
  DatabaseText folder = path;
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  size_t slash = folder.rfind(u'\\');
  if (slash == DatabaseText::npos) return DatabaseText();
  folder.resize(slash + 1);
  return folder;
}

}  // namespace

Database& Database::Instance() {
  static Database database;
  return database;
}

Database::Database() = default;
Database::~Database() = default;

bool Database::Load(const DatabaseText& path) {
  Clear();
  if (!ReadDatabaseIndex(path)) return false;
  loaded_ = true;
  return true;
}

void Database::Clear() {
  std::apply([](auto&... table) { ((table.records.reset(), table.count = 0), ...); }, tables_);
  indexPath_.clear();
  tableNames_.clear();
  tablePaths_.clear();
  loaded_ = false;
}

bool Database::ReadDatabaseIndex(const DatabaseText& path) {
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

  const DatabaseText folder = FolderOf(indexPath_);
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
    tablePaths_[i] = folder + tableNames_[i] + u".zkr";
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

bool LoadDatabase(const DatabaseText& path) { return Database::Instance().Load(path); }
void ClearDatabase() { Database::Instance().Clear(); }
bool IsDatabaseLoaded() { return Database::Instance().IsLoaded(); }
bool LoadGameDatabase(const DatabaseText& path) { return LoadDatabase(path); }
void ClearGameDatabase() { ClearDatabase(); }
