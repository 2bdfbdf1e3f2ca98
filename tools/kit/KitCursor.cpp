#include "tools/kit/KitCursor.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"

namespace kit {

std::vector<uint8_t> BuildCursor(const CursorDesc& c) {
  Z_ByteWriter out;
  WriteFileHeader(out, "CRSR", c.version);
  out.WriteI32(c.uvAnimation);
  out.WriteF32(c.width);
  out.WriteF32(c.height);
  out.WriteF32(c.hotspotX);
  out.WriteF32(c.hotspotY);
  return out.Bytes();
}

}  // namespace kit
