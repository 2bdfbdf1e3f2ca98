#pragma once
#include <cstdint>
#include <vector>

#include "database/DatabaseCatalogue.h"

// The game database: the index file names one file per table; every table is
// read whole at start-up and stays unchanged until it is cleared.
// A failed load leaves the tables read before the failure in place (the next
// clear frees them) and the loaded flag false.
class Database {
 public:
  // Index versions and table versions accepted; the layout is the same in each.
  static constexpr uint32_t kIndexVersionMin = 100;
  static constexpr uint32_t kIndexVersionMax = 102;
  static constexpr uint32_t kTableVersionMin = 100;
  static constexpr uint32_t kTableVersionMax = 106;
  static constexpr uint64_t kTableHeaderSize = 40;

  static Database& Instance();

  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Clears, then reads the index at path (an engine path such as
  // "Database\Vorns.qdb", relative to the current folder) and every table.
  bool Load(const Z_String& path);
  void Clear();
  bool IsLoaded() const { return loaded_; }

  // The record at index of table T, or null outside the table.
  template <int T>
  const typename DatabaseTableType<T>::Record* Get(int32_t index) const {
    const Table& table = tables_[T];
    if (index < 0 || static_cast<uint32_t>(index) >= table.count) return nullptr;
    return static_cast<const typename DatabaseTableType<T>::Record*>(table.records) + index;
  }
  // The same for a table chosen at run time: a record of the table's type
  // (kDatabaseTables[table].type), or null outside the table.
  const DatabaseRecord* RecordAt(int table, int32_t index) const;

  const Z_String& IndexPath() const { return indexPath_; }
  // Names as the index lists them (more than the tables when the index names more).
  const std::vector<Z_String>& TableNames() const { return tableNames_; }
  // Engine paths of the table files: the index's folder, the name, ".zkr".
  const std::vector<Z_String>& TablePaths() const { return tablePaths_; }

  // The loading steps over bytes already in memory. ReadIndex takes the
  // index file (the stored index path gives the tables' folder); ReadTable
  // replaces table t with the records of one table file.
  bool ReadIndex(const uint8_t* data, uint64_t size);
  bool ReadTable(int table, const uint8_t* data, uint64_t size);

 private:
  bool ReadDatabaseIndex(const Z_String& path);
  bool LoadTables();
  void FreeTable(int table);

  // One table: a contiguous array of fixed-size records of the table's record
  // type (made by its createArray), none when empty.
  struct Table {
    void* records = nullptr;
    uint32_t count = 0;
  };
  Table tables_[kDatabaseTableCount];
  Z_String indexPath_;
  std::vector<Z_String> tableNames_;
  std::vector<Z_String> tablePaths_;
  bool loaded_ = false;
};

// The engine's entry points to the one database.
bool LoadDatabase(const Z_String& path);
void ClearDatabase();
bool IsDatabaseLoaded();
bool LoadGameDatabase(const Z_String& path);
void ClearGameDatabase();
