#pragma once
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCatalogue.h"

namespace kit {

// A game database described in code: the records of all 154 tables, and the
// writer of the index file and the table files the engine loads.
class KitDatabase {
 public:
  // The records of one table, each made and walked by the table's record
  // type (kDatabaseTables[table].type), so no code here depends on the type.
  class Records {
   public:
    explicit Records(const DatabaseRecordType& type) : type_(&type) {}
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    const DatabaseRecordType& Type() const { return *type_; }
    uint32_t Count() const { return static_cast<uint32_t>(records_.size()); }
    DatabaseRecord& At(uint32_t index);
    const DatabaseRecord& At(uint32_t index) const;
    // Appends a record with id 0, absent, every field empty.
    DatabaseRecord& Append();
    // Drops the records from count on.
    void Truncate(uint32_t count);

   private:
    const DatabaseRecordType* type_;
    std::vector<void*> records_;  // each an array of one record from the type
  };

  KitDatabase();
  ~KitDatabase();
  KitDatabase(const KitDatabase&) = delete;
  KitDatabase& operator=(const KitDatabase&) = delete;

  uint32_t indexVersion = 102;
  uint32_t tableVersion = 106;

  Records& TableRecords(int table) { return *tables_[table]; }
  const Records& TableRecords(int table) const { return *tables_[table]; }

  // Record index of table T.
  template <int T>
  typename DatabaseTableType<T>::Record& At(uint32_t index) {
    return static_cast<typename DatabaseTableType<T>::Record&>(tables_[T]->At(index));
  }
  // Appends a present record to table T whose id is its index, and returns it.
  // A building type stands on no site object (-1) and researches nothing
  // unless given them.
  template <int T>
  typename DatabaseTableType<T>::Record& Add() {
    DatabaseRecord& record = AppendRecord(T, true);
    auto& typed = static_cast<typename DatabaseTableType<T>::Record&>(record);
    if constexpr (T == 25) {
      typed.siteObjectType = -1;
      for (int32_t& t : typed.researchTechniques) t = -1;
    }
    return typed;
  }
  // Appends an absent record (id only) to table T.
  template <int T>
  void AddAbsent() {
    AppendRecord(T, false);
  }
  // The record at a fixed number of table T: absent rows pad the table up to
  // it, or the row already there is made present.
  template <int T>
  typename DatabaseTableType<T>::Record& AddAt(uint32_t index) {
    while (RecordCount(T) < index) AddAbsent<T>();
    if (RecordCount(T) == index) return Add<T>();
    auto& r = At<T>(index);
    r.id = index;
    r.present = 1;
    return r;
  }

  // The record at a fixed number made a copy of source (taken by value: the
  // table may grow under a reference), keeping its own number, present.
  template <int T>
  typename DatabaseTableType<T>::Record& CopyAt(uint32_t index, typename DatabaseTableType<T>::Record source) {
    auto& r = AddAt<T>(index);
    const uint32_t id = r.id;
    r = std::move(source);
    r.id = id;
    r.present = 1;
    return r;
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
  DatabaseRecord& AppendRecord(int table, bool present);

  std::unique_ptr<Records> tables_[kDatabaseTableCount];
};

// The demo content's database, written to folder/Database.
bool WriteDemoDatabase(const std::string& folder, std::string& error);

// Every id an object type names (effects, sounds, weapons, gear, technique
// effects, variant set, decal, texts, class numbers, resource kind) set to
// none (-1); the other fields stay as they are.
void SetObjectTypeIdsToNone(ObjectTypeRecord& type);
// A model-variant set's pairs {model id, weight} in order; the rest none.
void SetVariantPairs(Table62Record& set, std::initializer_list<std::pair<int32_t, int32_t>> pairs);

}  // namespace kit
