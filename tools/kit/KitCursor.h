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
// hand clicking at its fingertip (1), over the demo UV animations 12 and 13,
// and copies of them at the other indexes up to 98 (hands for the scroll
// cursors 26..33 and 59..66); the front end's pointer (entry
// kDemoFrontEndCursor), the check mark's white cross
// (kDemoFrontEndCursorSize of the screen) clicking at its middle.
constexpr uint32_t kDemoFrontEndCursor = 54;
// Every cursor index of the battle's set (0..98) is in the demo, each with
// its database record.
constexpr uint32_t kDemoCursorCount = 99;
constexpr float kDemoFrontEndCursorSize = 0.04f;
void AddDemoCursors(QvxWriter& writer);

}  // namespace kit
