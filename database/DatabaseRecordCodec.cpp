/*
 * Turns records into their byte form and back. Read and Write handle the head themselves, then
 * pass a FieldReader or FieldWriter to the record type's walk, which picks a Visit overload by
 * field kind. The two walks must present fields in the same order for the bytes to match. The
 * visitors return no errors: a failure stays in the byte reader, and Read asks for it after the
 * walk.
 */
#include "database/DatabaseRecordCodec.h"

#include <bit>

#include "database/DatabaseConstFieldVisitor.h"
#include "database/DatabaseFieldVisitor.h"
#include "database/DatabaseRecordType.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

class FieldReader final : public DatabaseFieldVisitor {
 public:
  explicit FieldReader(Z_ByteReader& in) : in_(in) {}
  void Visit(const char*, int32_t* items, int count) override {
    for (int i = 0; i < count; ++i) in_.ReadI32(items[i]);
  }
  void Visit(const char*, float* items, int count) override {
    for (int i = 0; i < count; ++i) {
      // Goes through an integer so the float gets the exact stored pattern: 0x3F800000 becomes
      // 1.0f.
      uint32_t bits = 0;
      in_.ReadU32(bits);
      items[i] = std::bit_cast<float>(bits);
    }
  }
  void Visit(const char*, DatabaseValue* items, int count) override {
    for (int i = 0; i < count; ++i) in_.ReadU32(items[i].bits);
  }
  void Visit(const char*, DatabaseText* items, int count) override {
    // The result of each text is dropped here; a failure ends the loop through Ok() and reaches
    // the caller when Read checks the reader.
    for (int i = 0; i < count && in_.Ok(); ++i) DatabaseRecordCodec::ReadText(in_, items[i]);
  }

 private:
  Z_ByteReader& in_;
};

class FieldWriter final : public DatabaseConstFieldVisitor {
 public:
  explicit FieldWriter(Z_ByteWriter& out) : out_(out) {}
  void Visit(const char*, const int32_t* items, int count) override {
    for (int i = 0; i < count; ++i) out_.WriteI32(items[i]);
  }
  void Visit(const char*, const float* items, int count) override {
    for (int i = 0; i < count; ++i) out_.WriteU32(std::bit_cast<uint32_t>(items[i]));
  }
  void Visit(const char*, const DatabaseValue* items, int count) override {
    for (int i = 0; i < count; ++i) out_.WriteU32(items[i].bits);
  }
  void Visit(const char*, const DatabaseText* items, int count) override {
    for (int i = 0; i < count; ++i) DatabaseRecordCodec::WriteText(out_, items[i]);
  }

 private:
  Z_ByteWriter& out_;
};

}  // namespace

bool DatabaseRecordCodec::Read(Z_ByteReader& in, DatabaseRecord& record, const DatabaseRecordType& type) {
  in.ReadU32(record.id);
  in.ReadU8(record.present);
  // Checked before present is used, since a short head gives no valid flag to branch on.
  if (!in.Ok()) return false;
  // The fields are not touched on this path, so a reused record would keep its old ones; pass one
  // whose fields are empty.
  if (record.present == 0) return true;
  FieldReader reader(in);
  type.visit(record, reader);
  return in.Ok();
}

void DatabaseRecordCodec::Write(Z_ByteWriter& out, const DatabaseRecord& record, const DatabaseRecordType& type) {
  out.WriteU32(record.id);
  out.WriteU8(record.present);
  if (record.present == 0) return;
  FieldWriter writer(out);
  type.inspect(record, writer);
}

bool DatabaseRecordCodec::ReadText(Z_ByteReader& in, DatabaseText& text) { return text.Load(in); }
void DatabaseRecordCodec::WriteText(Z_ByteWriter& out, const DatabaseText& text) { text.Save(out); }
