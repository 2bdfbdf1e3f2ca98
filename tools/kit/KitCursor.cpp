/*
 * Writes cursor files and adds the demo's 99 cursors to an archive, in an order that makes each
 * file's place its cursor index.
 */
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
  // The hand starts as a copy of the arrow, so it shares the arrow's size and its click point at
  // the top edge.
  hand.uvAnimation = 13;
  hand.hotspotX = 0.3f;
  writer.Add(u"Cursors", u"Arrow.cur", BuildCursor(arrow), false);
  writer.Add(u"Cursors", u"Hand.cur", BuildCursor(hand), false);
  CursorDesc cross;
  cross.uvAnimation = int32_t(kDemoCheckMarkAnimation);
  cross.width = cross.height = kDemoFrontEndCursorSize;
  cross.hotspotX = cross.hotspotY = 0.5f;
  // The battle's cursor set: every index the shape tables name, the scroll
  // cursors as hands, the rest as arrows; the front end's pointer at its own.
  for (uint32_t i = 2; i < kDemoCursorCount; ++i) {
    // The pointer takes the place of the numbered cursor 54; adding nothing here would move the
    // later ones down by one.
    if (i == kDemoFrontEndCursor) {
      writer.Add(u"Cursors", u"FrontEnd.cur", BuildCursor(cross), false);
      continue;
    }
    const bool scroll = (i >= 26 && i <= 33) || (i >= 59 && i <= 66);
    // The digits overwrite characters 6 and 7, so 26 gives Cursor26.cur. Two digits are enough up
    // to index 99.
    char16_t name[16] = u"Cursor00.cur";
    name[6] = char16_t(u'0' + i / 10);
    name[7] = char16_t(u'0' + i % 10);
    writer.Add(u"Cursors", name, BuildCursor(scroll ? hand : arrow), false);
  }
}

}  // namespace kit
