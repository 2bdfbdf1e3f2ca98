#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// Cursor files ("CRSR"): a UV animation, a size as fractions of the screen
// and the click point as fractions of the cursor's own size.
struct CursorDesc {
  float version = 1.0f;
  int32_t uvAnimation = -1;
  float width = 0.1f, height = 0.1f;
  float hotspotX = 0.0f, hotspotY = 0.0f;
};

std::vector<uint8_t> BuildCursor(const CursorDesc& cursor);

}  // namespace kit
