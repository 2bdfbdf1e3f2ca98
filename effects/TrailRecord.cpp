/*
 * Reads a trail record and its keys from a byte stream, and later gives back the animations the
 * keys hold. The record header comes first, then the base record, then the keys, each through the
 * key reader; the first failure ends the read with false.
 */
#include "effects/TrailRecord.h"

#include "effects/EffectFileReading.h"

bool TrailKey::Read(Z_ByteReader& in) {
  bool ok = in.Skip(4) && EffectFileReading::ReadPaddedU8(in, interpolateInterval) && in.ReadF32(time) &&
            EffectFileReading::ReadPaddedU8(in, randomChoice) && in.ReadU32(nodeInterval) && in.ReadF32(nodeSpeed) &&
            in.ReadF32(nodeSpeedVariance) && in.ReadU32(nodeChoiceCount);
  // All eight slots are read whatever the choice count says, so the animation behind them starts
  // at the right byte.
  for (int32_t& index : nodeRecords) ok = ok && in.ReadI32(index);
  return ok && nodeChoiceCount <= kMaxNodeChoices && uvAnimation.Read(in);
}

bool TrailRecord::Read(Z_ByteReader& in) {
  float version = 0.0f;  // read, not checked against 1.0
  uint32_t count = 0;
  bool ok = in.ReadF32(version) && EffectFileReading::ReadKeyCount(in, count, TrailKey::kSize) &&
            in.ReadU32(travelMode) && in.ReadU32(nodeMode) && EffectFileReading::ReadPaddedU8(in, continuous) &&
            in.ReadU32(sideCount) && EffectFileReading::ReadPaddedU8(in, textureByPosition);
  if (ok && version == 0.02f) ok = in.ReadU8(fixedSection);
  if (ok && version == 0.03f) ok = in.ReadU8(fixedSection) && in.ReadU8(tailInterpolation);
  // At 341 sides there are 2046 indices, still below 2048; 342 would need 2052.
  if (!ok || count == 0 || sideCount < kMinSides || sideCount > kMaxSides) return false;
  return ReadBase(in) && EffectFileReading::ReadKeys(in, keys, count, TrailKey::kSize,
                                                     [](Z_ByteReader& r, TrailKey& k) { return k.Read(r); });
}

void TrailRecord::Release() {
  for (uint32_t i = 0; i < keys.count; ++i) keys.keys[i].uvAnimation.ReleaseCached();
}
