/*
 * Reads a trail node record and its keys from a byte stream, stopping at the first read that
 * fails.
 */
#include "effects/TrailNodeRecord.h"

#include "effects/EffectFileReading.h"

bool TrailNodeKey::Read(Z_ByteReader& in) {
  return in.Skip(4) && EffectFileReading::ReadPaddedU8(in, interpolate) && in.ReadF32(time) && in.ReadF32(width) &&
         in.ReadF32(widthVariance) && in.ReadU32(colour) && in.ReadU8(useEffectColour) && in.ReadU8(additive) &&
         in.Skip(2);
}

bool TrailNodeRecord::Read(Z_ByteReader& in) {
  float version = 0.0f;  // read, not checked
  uint32_t count = 0;
  // The key count stands before the base record but the keys after it, so it is held until then.
  return in.ReadF32(version) && EffectFileReading::ReadKeyCount(in, count, TrailNodeKey::kSize) && ReadBase(in) &&
         EffectFileReading::ReadKeys(in, keys, count, TrailNodeKey::kSize,
                                     [](Z_ByteReader& r, TrailNodeKey& k) { return k.Read(r); });
}
