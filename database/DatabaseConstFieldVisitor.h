/*
 * Declares the callbacks through which a record's field walk hands out typed runs of fields that
 * the receiver may read but not change.
 */
#pragma once
#include <cstdint>

#include "database/DatabaseRecord.h"

// The read-only counterpart of DatabaseFieldVisitor (DatabaseRecordType::inspect).
class DatabaseConstFieldVisitor {
 public:
  virtual void Visit(const char* name, const int32_t* items, int count) = 0;
  virtual void Visit(const char* name, const float* items, int count) = 0;
  virtual void Visit(const char* name, const DatabaseValue* items, int count) = 0;
  virtual void Visit(const char* name, const DatabaseText* items, int count) = 0;

 protected:
  // Protected and non-virtual, so an implementation cannot be deleted through this interface.
  ~DatabaseConstFieldVisitor() = default;
};
