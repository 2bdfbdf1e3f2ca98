#include "tools/kit/KitDatabase.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "database/DatabaseRecordCodec.h"
#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

// Gives every field a value unique to (table, record, field position).
struct PatternFiller {
  uint32_t seed;
  uint32_t position = 0;
  uint32_t Next() { return seed * 1000u + ++position; }
  void operator()(const char*, int32_t& v) { v = static_cast<int32_t>(Next()); }
  void operator()(const char*, float& v) { v = static_cast<float>(Next()) + 0.25f; }
  void operator()(const char*, DatabaseValue& v) { v.bits = Next(); }
  void operator()(const char* name, DatabaseText& v) {
    v = name;
    v.AppendChar(u'#');
    v.Append(Z_String(Next()));
  }
  template <class T, size_t N>
  void operator()(const char* name, T (&items)[N]) {
    for (T& item : items) (*this)(name, item);
  }
};

template <size_t... I>
void FillAll(KitDatabase& db, uint32_t count, std::index_sequence<I...>) {
  (
      [&] {
        auto& list = db.Table<static_cast<int>(I)>();
        list.clear();
        for (uint32_t r = 0; r < count; ++r) {
          auto& record = db.Add<static_cast<int>(I)>();
          PatternFiller filler{static_cast<uint32_t>(I) * 100000u + r};
          std::remove_reference_t<decltype(record)>::VisitFields(record, filler);
        }
      }(),
      ...);
}

template <size_t... I>
void WriteTableRecords(const KitDatabase::RecordLists& tables, int table, Z_ByteWriter& out,
                       std::index_sequence<I...>) {
  (
      [&] {
        if (static_cast<int>(I) != table) return;
        const auto& list = std::get<I>(tables);
        out.WriteU32(static_cast<uint32_t>(list.size()));
        out.WriteU32(static_cast<uint32_t>(list.size()));
        for (const auto& record : list) DatabaseRecordCodec::Write(out, record);
      }(),
      ...);
}

template <size_t... I>
uint32_t CountOf(const KitDatabase::RecordLists& tables, int table, std::index_sequence<I...>) {
  uint32_t count = 0;
  ((static_cast<int>(I) == table ? (count = static_cast<uint32_t>(std::get<I>(tables).size())) : 0), ...);
  return count;
}

DatabaseText Wide(const std::string& text) { return DatabaseText(text.c_str()); }

}  // namespace

void KitDatabase::FillEveryTable(uint32_t count) {
  FillAll(*this, count, std::make_index_sequence<kDatabaseTableCount>{});
}

uint32_t KitDatabase::RecordCount(int table) const {
  return CountOf(tables_, table, std::make_index_sequence<kDatabaseTableCount>{});
}

std::string KitDatabase::TableName(int table) {
  const char* accessor = kDatabaseTables[table].accessor;
  if (accessor) {
    // "GetUnitTypeRecord" -> "UnitType"
    std::string name(accessor + 3);
    return name.substr(0, name.size() - 6);
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "Table%03d", table);
  return buffer;
}

std::vector<uint8_t> KitDatabase::IndexBytes() const {
  Z_ByteWriter out;
  out.WriteU32(indexVersion);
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
  out.WriteU64(48);  // the record block follows at once
  WriteTableRecords(tables_, table, out, std::make_index_sequence<kDatabaseTableCount>{});
  return out.Bytes();
}

static bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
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
  for (int t = 0; t < kDatabaseTableCount; ++t) {
    if (!WriteFile(dir / (TableName(t) + ".zkr"), TableBytes(t), error)) return false;
  }
  return true;
}

}  // namespace kit
