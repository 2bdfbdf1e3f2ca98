/*
 * The literal form packs its four characters into a u32 and calls the other, which does the
 * writing through Z_FileHeader.
 */
#include "tools/kit/KitFileHeader.h"

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FileHeader.h"

namespace kit {

void WriteFileHeader(Z_ByteWriter& out, uint32_t tag, float version) { Z_FileHeader(tag, version).WriteTo(out); }

void WriteFileHeader(Z_ByteWriter& out, const char (&tag)[5], float version) {
  WriteFileHeader(out, Z_FileTag(tag), version);
}

}  // namespace kit
