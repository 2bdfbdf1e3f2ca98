/*
 * Reads one spawn key from a byte reader, field by field in file order. The chain stops at the
 * first failed read, so a false result can leave the key half filled.
 */
#include "effects/SpawnKey.h"

#include "effects/EffectFileReading.h"

bool SpawnKey::Read(Z_ByteReader& in) {
  bool ok = EffectFileReading::ReadVersion(in) && in.ReadU8(spawnOn) && in.ReadU8(interpolate) && in.Skip(2) &&
            in.ReadF32(time) && EffectFileReading::ReadPaddedU8(in, randomChoice) && in.ReadU32(spawnInterval) &&
            in.ReadF32(parameter1) && in.ReadF32(parameter2) && in.ReadU32(parameter3) && in.ReadU32(parameter4) &&
            in.ReadU8(spawnFlags[0]) && in.ReadU8(spawnFlags[1]) && in.Skip(2);
  // The file keeps parameters 6-11, then 13-17 and 18, then 5.
  for (int n = 6; n <= 11; ++n) ok = ok && in.ReadF32(parameters[n - 5]);
  // Parameter 12 has no bytes, so parameters[7] keeps its default.
  for (int n = 13; n <= 17; ++n) ok = ok && in.ReadF32(parameters[n - 5]);
  ok = ok && in.ReadI32(parameter18) && in.ReadF32(parameters[0]) && in.ReadF32(direction.x) &&
       in.ReadF32(direction.y) && in.ReadF32(direction.z) && in.ReadU32(choiceCount);
  for (int32_t& index : records) ok = ok && in.ReadI32(index);
  // The count is checked last because all eight slots are stored whatever it says.
  return ok && choiceCount <= kMaxChoices;
}
