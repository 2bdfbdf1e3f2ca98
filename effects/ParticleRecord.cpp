/*
 * Reads the leading block shared by the particle records, then the motion block, taking no more
 * bytes once a read has failed.
 */
#include "effects/ParticleRecord.h"

#include "effects/EffectFileReading.h"

bool ParticleRecord::ReadBase(Z_ByteReader& in) {
  bool ok = EffectFileReading::ReadVersion(in) && EffectFileReading::ReadName(in, name) && in.ReadU32(life) &&
            in.ReadU32(lifeVariance) && in.ReadU32(linkedMode) && in.ReadU8(linkedFlag1) && in.ReadU8(linkedFlag2) &&
            in.Skip(2);
  for (int32_t& index : linked) ok = ok && in.ReadI32(index);
  return ok && motion.Read(in);
}
