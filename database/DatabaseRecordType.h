#pragma once
#include <cstdint>

struct DatabaseRecord;
class DatabaseFieldVisitor;
class DatabaseConstFieldVisitor;

// One record type as the loader, the content kit and the tests handle it
// without its definition: arrays of it and a walk over its fields in file
// order. Every record type has one (Record::kType); the generated
// database/DatabaseRecords.cpp holds them all, so the field walks compile once.
struct DatabaseRecordType {
  const char* name;
  int fieldCount;  // fields after the head, as stored
  // count records, every field empty; null when the memory cannot be had.
  void* (*createArray)(uint32_t count);
  void (*destroyArray)(void* records);
  // Record index of an array made by createArray.
  DatabaseRecord* (*at)(void* records, uint32_t index);
  const DatabaseRecord* (*constAt)(const void* records, uint32_t index);
  // Hands every field of a record of this type to the visitor, in file order.
  void (*visit)(DatabaseRecord& record, DatabaseFieldVisitor& visitor);
  void (*inspect)(const DatabaseRecord& record, DatabaseConstFieldVisitor& visitor);
};
