/*
 * Reads the fields that emitters and sub-emitters share, in file order, up to the first failure.
 */
#include "effects/EmitterRecordBase.h"

#include "effects/EffectFileReading.h"

// The count ends the fixed block and the keys follow it, so a derived Read continues after the
// last spawn key.
bool EmitterRecordBase::ReadBase(Z_ByteReader& in) {
  uint32_t count = 0;
  return EffectFileReading::ReadVersion(in) && EffectFileReading::ReadName(in, name) && in.ReadI32(particleKind) &&
         in.ReadU32(emissionMode) && in.ReadU32(life) && in.ReadU32(lifeVariance) && in.ReadU32(maxLiveParticles) &&
         EffectFileReading::ReadPaddedU8(in, orientationFlag) &&
         EffectFileReading::ReadKeyCount(in, count, SpawnKey::kSize) &&
         EffectFileReading::ReadKeys(in, spawnKeys, count, SpawnKey::kSize,
                                     [](Z_ByteReader& r, SpawnKey& k) { return k.Read(r); });
}
