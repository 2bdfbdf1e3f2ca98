#pragma once
#include <cstdint>
#include <vector>

namespace kit {

class QvxWriter;

// Cursor files ("CRSR"): a UV animation, a size as fractions of the screen
// and the click point as fractions of the cursor's own size.
struct CursorDesc {
  float version = 1.0f;
  int32_t uvAnimation = -1;
  float width = 0.1f, height = 0.1f;
  float hotspotX = 0.0f, hotspotY = 0.0f;
};

std::vector<uint8_t> BuildCursor(const CursorDesc& cursor);

// The demo cursors: an arrow clicking at its top-left corner (entry 0) and a
// hand clicking at its fingertip (1), over the demo UV animations 12 and 13;
// the front end's pointer (entry kDemoFrontEndCursor), the check mark's white
// cross (kDemoFrontEndCursorSize of the screen) clicking at its middle.
constexpr uint32_t kDemoFrontEndCursor = 54;
constexpr float kDemoFrontEndCursorSize = 0.04f;
void AddDemoCursors(QvxWriter& writer);

}  // namespace kit
