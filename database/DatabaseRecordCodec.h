#pragma once
#include <cstdint>

#include "database/DatabaseRecord.h"

class Z_ByteReader;
class Z_ByteWriter;
struct DatabaseRecordType;

// Reads and writes records in their file form, field by field, from the one
// description of each layout (the record type's field walk). The loader and
// the content kit both go through here, so the two cannot drift apart.
class DatabaseRecordCodec {
 public:
  // Bytes every record takes at least: the id and the present flag.
  static constexpr uint64_t kHeadSize = 5;

  // Reads one record of the given type: the head, then, when present, every
  // field in file order. False on the first short read or bad text; the
  // reader is then failed.
  static bool Read(Z_ByteReader& in, DatabaseRecord& record, const DatabaseRecordType& type);
  static void Write(Z_ByteWriter& out, const DatabaseRecord& record, const DatabaseRecordType& type);

  template <class Record>
  static bool Read(Z_ByteReader& in, Record& record) {
    return Read(in, record, Record::kType);
  }
  template <class Record>
  static void Write(Z_ByteWriter& out, const Record& record) {
    Write(out, record, Record::kType);
  }

  // The stored form of a text: narrow flag, count (length + 1, 0 when empty),
  // units. A text longer than a string may hold fails the read.
  static bool ReadText(Z_ByteReader& in, DatabaseText& text);
  static void WriteText(Z_ByteWriter& out, const DatabaseText& text);
};
