/*
 * Reads the version, then the emitter block, then the motion.
 */
#include "effects/SubEmitterRecord.h"

#include "effects/EffectFileReading.h"

bool SubEmitterRecord::Read(Z_ByteReader& in) {
  return EffectFileReading::ReadVersion(in) && ReadBase(in) && motion.Read(in);
}
