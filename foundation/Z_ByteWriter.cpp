/*
 * Appends raw bytes and UTF-16 text at the buffer's end and overwrites values already there;
 * patching leaves the size as it is.
 */
#include "foundation/Z_ByteWriter.h"


void Z_ByteWriter::WriteBytes(const void* data, uint64_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (count) bytes_.insert(bytes_.end(), p, p + count);
}
void Z_ByteWriter::WriteChar16(const char16_t* text, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) WriteU16(static_cast<uint16_t>(text[i]));
}
void Z_ByteWriter::PatchU32(uint64_t offset, uint32_t v) {
  // With 6 bytes written, offset 2 is patched and 3 is silently ignored.
  if (offset + 4 > bytes_.size()) return;
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
