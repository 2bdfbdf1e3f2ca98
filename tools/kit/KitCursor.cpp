#include "tools/kit/KitCursor.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFileHeader.h"
#include "tools/kit/QvxWriter.h"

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

void AddDemoCursors(QvxWriter& writer) {
  CursorDesc arrow;
  arrow.uvAnimation = 12;
  arrow.width = 0.025f;
  arrow.height = 0.033f;
  CursorDesc hand = arrow;
  hand.uvAnimation = 13;
  hand.hotspotX = 0.3f;
  writer.Add(u"Cursors", u"Arrow.cur", BuildCursor(arrow), false);
  writer.Add(u"Cursors", u"Hand.cur", BuildCursor(hand), false);
  CursorDesc cross;
  cross.uvAnimation = int32_t(kDemoCheckMarkAnimation);
  cross.width = cross.height = kDemoFrontEndCursorSize;
  cross.hotspotX = cross.hotspotY = 0.5f;
  while (writer.Count() < kDemoFrontEndCursor) writer.AddAbsent();
  writer.Add(u"Cursors", u"FrontEnd.cur", BuildCursor(cross), false);
}

}  // namespace kit
