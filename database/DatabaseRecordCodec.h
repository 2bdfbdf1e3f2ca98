#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "database/DatabaseRecord.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

// Reads and writes records in their file form, field by field, from the one
// description of each layout (the record type's VisitFields). The loader and
// the content kit both go through here, so the two cannot drift apart.
class DatabaseRecordCodec {
 public:
  // Bytes every record takes at least: the id and the present flag.
  static constexpr uint64_t kHeadSize = 5;

  // Reads one record: the head, then, when present, every field in file order.
  // False on the first short read or bad text; the reader is then failed.
  template <class Record>
  static bool Read(Z_ByteReader& in, Record& record) {
    in.ReadU32(record.id);
    in.ReadU8(record.present);
    if (!in.Ok()) return false;
    if (record.present == 0) return true;
    FieldReader reader{in};
    Record::VisitFields(record, reader);
    return in.Ok();
  }

  template <class Record>
  static void Write(Z_ByteWriter& out, const Record& record) {
    out.WriteU32(record.id);
    out.WriteU8(record.present);
    if (record.present == 0) return;
    FieldWriter writer{out};
    Record::VisitFields(record, writer);
  }

  // The stored form of a text: narrow flag, count (length + 1, 0 when empty),
  // units. A text longer than a string may hold fails the read.
  static bool ReadText(Z_ByteReader& in, DatabaseText& text) { return text.Load(in); }
  static void WriteText(Z_ByteWriter& out, const DatabaseText& text) { text.Save(out); }

 private:
  struct FieldReader {
    Z_ByteReader& in;
    void operator()(const char*, int32_t& v) { in.ReadI32(v); }
    void operator()(const char*, float& v) {
      uint32_t bits = 0;
      in.ReadU32(bits);
      v = std::bit_cast<float>(bits);
    }
    void operator()(const char*, DatabaseValue& v) { in.ReadU32(v.bits); }
    void operator()(const char*, DatabaseText& v) {
      if (in.Ok()) ReadText(in, v);
    }
    template <class T, size_t N>
    void operator()(const char* name, T (&items)[N]) {
      for (T& item : items) (*this)(name, item);
    }
  };

  struct FieldWriter {
    Z_ByteWriter& out;
    void operator()(const char*, const int32_t& v) { out.WriteI32(v); }
    void operator()(const char*, const float& v) { out.WriteU32(std::bit_cast<uint32_t>(v)); }
    void operator()(const char*, const DatabaseValue& v) { out.WriteU32(v.bits); }
    void operator()(const char*, const DatabaseText& v) { WriteText(out, v); }
    template <class T, size_t N>
    void operator()(const char* name, const T (&items)[N]) {
      for (const T& item : items) (*this)(name, item);
    }
  };
};
