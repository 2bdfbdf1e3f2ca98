/*
 * Reads a light's record and its keys; the first read that fails ends the chain and leaves the
 * earlier fields filled.
 */
#include "effects/LightRecord.h"

#include "effects/EffectFileReading.h"

namespace {

// Three floats are stored; the fourth component keeps what it had.
bool ReadRgb(Z_ByteReader& in, float (&c)[4]) { return in.ReadF32(c[0]) && in.ReadF32(c[1]) && in.ReadF32(c[2]); }

}  // namespace

bool LightKey::Read(Z_ByteReader& in) {
  return EffectFileReading::ReadVersion(in) && in.ReadU8(enabled) && in.ReadU8(interpolate) && in.Skip(2) &&
         in.ReadF32(time) && in.ReadF32(intensity) && ReadRgb(in, diffuse) && ReadRgb(in, specular) &&
         ReadRgb(in, ambient) && in.ReadF32(range) && in.ReadF32(attenuation[0]) && in.ReadF32(attenuation[1]) &&
         in.ReadF32(attenuation[2]) && in.ReadF32(innerCone) && in.ReadF32(outerCone) && in.ReadF32(falloff);
}

// The key count stands before the base block but the keys come after it, so count is held until
// ReadBase is through.
bool LightRecord::Read(Z_ByteReader& in) {
  uint32_t count = 0;
  return EffectFileReading::ReadVersion(in) && in.ReadU32(lightType) &&
         EffectFileReading::ReadPaddedU8(in, loopLife) && EffectFileReading::ReadKeyCount(in, count, LightKey::kSize) &&
         ReadBase(in) &&
         EffectFileReading::ReadKeys(in, keys, count, LightKey::kSize,
                                     [](Z_ByteReader& r, LightKey& k) { return k.Read(r); });
}
