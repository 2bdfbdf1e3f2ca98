/*
 * Reads one 24-byte hit region field by field, stopping at the first short read.
 */
#include "ui/HitRegion.h"

#include "foundation/Z_ByteReader.h"

bool HitRegion::Read(Z_ByteReader& in) {
  return in.ReadU32(key) && in.ReadF32(rect.minX) && in.ReadF32(rect.minY) && in.ReadF32(rect.maxX) &&
         in.ReadF32(rect.maxY) && in.ReadU8(disabled) && in.Skip(3);
}
