#include "database/DatabaseRecordCodec.h"

bool DatabaseRecordCodec::ReadText(Z_ByteReader& in, DatabaseText& text) {
  uint8_t narrow = 0;
  uint32_t count = 0;
  in.ReadU8(narrow);
  in.ReadU32(count);
  if (!in.Ok()) return false;
  text.clear();
  if (count == 0) return true;
  if (count - 1 > kMaxTextLength) {
    in.Fail();
    return false;
  }
  const uint64_t unitSize = narrow ? 1 : 2;
  const uint8_t* bytes = in.Take(uint64_t{count} * unitSize);
  if (!bytes) return false;
  // The last unit is the terminator.
  text.resize(count - 1);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    // Narrow text is taken as Latin-1, the code page the tools write.
    text[i] = narrow ? char16_t(bytes[i]) : char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return true;
}

void DatabaseRecordCodec::WriteText(Z_ByteWriter& out, const DatabaseText& text) {
  out.WriteU8(0);
  if (text.empty()) {
    out.WriteU32(0);
    return;
  }
  out.WriteU32(static_cast<uint32_t>(text.size() + 1));
  out.WriteChar16(text.data(), text.size());
  out.WriteU16(0);
}
