/*
 * Loads motion records and their keys from a byte reader in stored order; each read is chained on
 * ok, so the first failure stops the rest and leaves later fields at their earlier values.
 */
#include "effects/MotionRecord.h"

#include <bit>

#include "effects/EffectFileReading.h"

bool MotionKey::Read(Z_ByteReader& in) {
  float version = 0.0f;
  if (!EffectFileReading::ReadVersion(in, version)) return false;
  if (version != 1.0f && version != 1.01f) return true;
  bool ok = EffectFileReading::ReadPaddedU8(in, flag1) && in.ReadF32(time);
  // Parameters 1 to 9 come first, 10 and 11 after the vector, 12 to 27 after flag2; merging the
  // loops would misplace values.
  for (int i = 0; i < 9; ++i) ok = ok && in.ReadF32(parameters[i]);
  ok = ok && in.ReadF32(vector.x) && in.ReadF32(vector.y) && in.ReadF32(vector.z);
  ok = ok && in.ReadF32(parameters[9]) && in.ReadF32(parameters[10]) && EffectFileReading::ReadPaddedU8(in, flag2);
  for (int i = 11; i < 27; ++i) ok = ok && in.ReadF32(parameters[i]);
  ok = ok && in.ReadI32(index) && in.ReadI32(orientationMode);
  if (ok && version == 1.01f) ok = in.ReadF32(parameter28) && in.ReadU32(parameter29);
  return ok;
}

// n counts from 1: Word(9) is words[8].
float MotionRecord::Word(int n) const { return std::bit_cast<float>(words[n - 1]); }

bool MotionRecord::Read(Z_ByteReader& in) {
  bool ok = EffectFileReading::ReadVersion(in);
  for (uint32_t& w : words) ok = ok && in.ReadU32(w);
  uint32_t count = 0;
  ok = ok && in.ReadU8(randomStartAngles) && in.ReadU8(inheritVelocity) && in.Skip(2) &&
       EffectFileReading::ReadKeyCount(in, count, kSmallestKey);
  return ok && EffectFileReading::ReadKeys(in, keys, count, kSmallestKey,
                                           [](Z_ByteReader& r, MotionKey& k) { return k.Read(r); });
}
