/*
 * Reads the small checked pieces of the effect file's records, each returning false when the bytes
 * don't fit.
 */
#include "effects/EffectFileReading.h"

bool EffectFileReading::ReadVersion(Z_ByteReader& in, float& version) {
  return in.ReadF32(version) && version >= 1.0f;
}

bool EffectFileReading::ReadName(Z_ByteReader& in, Z_FixedString<31>& name) {
  char16_t units[32];
  if (!in.ReadChar16(units, 32)) return false;
  units[31] = 0;  // a field with no terminator keeps its first 31 units
  name = units;
  return true;
}

bool EffectFileReading::ReadPaddedU8(Z_ByteReader& in, uint8_t& v) { return in.ReadU8(v) && in.Skip(3); }

// The count is already written when the size check fails, so use it only after true.
bool EffectFileReading::ReadKeyCount(Z_ByteReader& in, uint32_t& count, uint64_t smallestKey) {
  return in.ReadU32(count) && in.CanRead(count, smallestKey);
}
