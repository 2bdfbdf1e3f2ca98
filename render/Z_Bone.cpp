/*
 * Clears a bone or fills it in stored order, stopping at the first failed read.
 */
#include "render/Z_Bone.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_ModelFile.h"

void Z_Bone::Reset() {
  name.clear();
  flags = 0;
  parent = 0;
  reserved1 = reserved2 = 0;
}

bool Z_Bone::Read(Z_ByteReader& r) {
  return Z_ModelFile::ReadString(r, name) && r.ReadU32(flags) && r.ReadI32(parent) && r.ReadU32(reserved1) &&
         r.ReadU32(reserved2);
}
