/*
 * Loads sprite records and their keys, and later hands back the models and textures the keys hold.
 * SpriteRecord reads its header, then the base block, then the keys, each of which may take a
 * model from the source; Release undoes this key by key.
 */
#include "effects/SpriteRecord.h"

#include "effects/EffectFileReading.h"
#include "effects/EffectModelSource.h"

bool SpriteKey::Read(Z_ByteReader& in, EffectModelSource* models) {
  bool ok = EffectFileReading::ReadVersion(in) && in.ReadU8(spriteFlag) && in.ReadU8(interpolate) && in.Skip(2) &&
            in.ReadF32(time) && in.ReadU32(visualKind) && in.ReadU32(modelId) && in.ReadF32(size.x) &&
            in.ReadF32(size.y) && in.ReadF32(size.z) && in.ReadF32(sizeVariance.x) && in.ReadF32(sizeVariance.y) &&
            in.ReadF32(sizeVariance.z) && in.ReadU32(colour) && in.ReadU8(useEffectColour) && in.ReadU8(additive) &&
            in.Skip(2);
  if (!ok) return false;
  // A model key ends here, with no UV animation bytes to read.
  if (visualKind == 1) {
    if (modelId != 0 && models) model = models->Take(modelId);
    return true;
  }
  return visualKind != 0 || uvAnimation.Read(in);
}

void SpriteKey::Release(EffectModelSource* models) {
  if (model && models) models->GiveBack(model);
  // Cleared so that a second release can't give the same model back twice.
  model = nullptr;
  uvAnimation.ReleaseCached();
}

bool SpriteRecord::Read(Z_ByteReader& in, EffectModelSource* models) {
  float version = 0.0f;
  uint32_t count = 0;
  if (!EffectFileReading::ReadVersion(in, version) || !EffectFileReading::ReadKeyCount(in, count, SpriteKey::kSize))
    return false;
  // Older files lack these bytes and keep the zero defaults: version 1.5 has loopLife but neither
  // variance flag.
  if (version >= 1.01f && !in.ReadU8(loopLife)) return false;
  if (version >= 2.01f && !(in.ReadU8(rerandomisePerKey) && in.ReadU8(uniformSizeVariance))) return false;
  if (!ReadBase(in) || count == 0 || motion.keys.count == 0) return false;
  return EffectFileReading::ReadKeys(in, keys, count, SpriteKey::kSize,
                                     [models](Z_ByteReader& r, SpriteKey& k) { return k.Read(r, models); });
}

void SpriteRecord::Release(EffectModelSource* models) {
  for (uint32_t i = 0; i < keys.count; ++i) keys.keys[i].Release(models);
}
