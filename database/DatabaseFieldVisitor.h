#pragma once
#include <cstdint>

#include "database/DatabaseRecord.h"

// Receives the fields of one record in file order (DatabaseRecordType::visit).
// items points at count consecutive fields of one kind; count is 1 for a
// single field and the run's length for a field kept as an array.
class DatabaseFieldVisitor {
 public:
  virtual void Visit(const char* name, int32_t* items, int count) = 0;
  virtual void Visit(const char* name, float* items, int count) = 0;
  virtual void Visit(const char* name, DatabaseValue* items, int count) = 0;
  virtual void Visit(const char* name, DatabaseText* items, int count) = 0;

 protected:
  ~DatabaseFieldVisitor() = default;
};
