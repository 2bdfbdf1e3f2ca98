/*
 * Reads a fixed-layout record field by field and stops at the first failure, so a false return can
 * leave earlier fields overwritten.
 */
#include "terrain/WaterAuxRecord.h"

#include "foundation/Z_ByteReader.h"

bool WaterAuxRecord::Read(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || version != 100) return false;
  if (!in.ReadI32(index)) return false;
  for (float& v : values)
    if (!in.ReadF32(v)) return false;
  for (uint8_t& f : flags)
    if (!in.ReadU8(f)) return false;
  return in.ReadI32(second) && in.ReadU8(lastFlag) && in.ReadF32(lastValue);
}
