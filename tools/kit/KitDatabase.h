#pragma once
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "database/DatabaseCatalogue.h"

namespace kit {

namespace kit_detail {
template <size_t... I>
std::tuple<std::vector<typename DatabaseTableType<I>::Record>...> RecordListsOf(std::index_sequence<I...>);
}  // namespace kit_detail

// A game database described in code: the records of all 154 tables, and the
// writer of the index file and the table files the engine loads.
class KitDatabase {
 public:
  using RecordLists = decltype(kit_detail::RecordListsOf(std::make_index_sequence<kDatabaseTableCount>{}));

  uint32_t indexVersion = 102;
  uint32_t tableVersion = 106;

  template <int T>
  std::vector<typename DatabaseTableType<T>::Record>& Table() { return std::get<T>(tables_); }
  template <int T>
  const std::vector<typename DatabaseTableType<T>::Record>& Table() const { return std::get<T>(tables_); }

  // Appends a present record to table T whose id is its index, and returns it.
  template <int T>
  typename DatabaseTableType<T>::Record& Add() {
    auto& list = Table<T>();
    list.emplace_back();
    list.back().id = static_cast<uint32_t>(list.size() - 1);
    list.back().present = 1;
    return list.back();
  }
  // Appends an absent record (id only) to table T.
  template <int T>
  void AddAbsent() {
    auto& list = Table<T>();
    list.emplace_back();
    list.back().id = static_cast<uint32_t>(list.size() - 1);
  }

  // Fills every table with count present records whose fields all hold
  // distinct values derived from (table, record, field): the fixture of
  // full-size and round-trip loads.
  void FillEveryTable(uint32_t count);

  uint32_t RecordCount(int table) const;

  // The table's file name without folder and extension.
  static std::string TableName(int table);

  std::vector<uint8_t> IndexBytes() const;
  std::vector<uint8_t> TableBytes(int table) const;

  // Writes "Vorns.qdb" and the 154 ".zkr" files into folder (created when missing).
  bool Write(const std::string& folder, std::string& error) const;

 private:
  RecordLists tables_;
};

// The demo content's database, written to folder/Database.
bool WriteDemoDatabase(const std::string& folder, std::string& error);

}  // namespace kit
