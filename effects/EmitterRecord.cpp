/*
 * Reads a top-level emitter and its transform keys; the first failed read ends the chain.
 */
#include "effects/EmitterRecord.h"

#include "effects/EffectFileReading.h"

namespace {

// The 40 bytes are version, flags and time (12), position (12) and orientation, w first (16).
bool ReadTransformKey(Z_ByteReader& in, Z_TransformKey& k) {
  return EffectFileReading::ReadVersion(in) && in.ReadU32(k.flags) && in.ReadF32(k.time) && in.ReadF32(k.position.x) &&
         in.ReadF32(k.position.y) && in.ReadF32(k.position.z) && in.ReadF32(k.orientation.w) &&
         in.ReadF32(k.orientation.x) && in.ReadF32(k.orientation.y) && in.ReadF32(k.orientation.z);
}

}  // namespace

// ReadBase also consumes the spawn keys, so the transform block starts after them.
bool EmitterRecord::Read(Z_ByteReader& in) {
  uint32_t count = 0;
  return EffectFileReading::ReadVersion(in) && in.ReadU32(spinMode) && ReadBase(in) &&
         EffectFileReading::ReadVersion(in) && EffectFileReading::ReadKeyCount(in, count, kTransformKeySize) &&
         EffectFileReading::ReadKeys(in, transformKeys, count, kTransformKeySize, ReadTransformKey);
}
