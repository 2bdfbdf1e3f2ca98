/*
 * Reads a group's key, flag and member keys from a stream, and works out the box around the
 * members from the widgets' current rectangles.
 */
#include "ui/ControlGroup.h"

#include <algorithm>

#include "foundation/Z_ByteReader.h"
#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

bool ControlGroup::Read(Z_ByteReader& in, float version) {
  uint32_t k = 0, count = 0;
  if (!in.ReadU32(k)) return false;
  key = int32_t(k);
  if (version >= 1.04f && !in.ReadU8(exclusive)) return false;
  // A count too large for the remaining bytes fails here, before any key is added.
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t member = 0;
    if (!in.ReadU32(member) || !memberKeys.AddTail(member)) return false;
  }
  return true;
}

void ControlGroup::ComputeBounds(UIScreen& screen) {
  // The sides start inverted so that the first member replaces them: one at x 0.2 with width 0.1
  // gives left 0.2, right 0.3.
  float left = 1.0f, top = 1.0f, right = 0.0f, bottom = 0.0f;
  for (const auto* n = memberKeys.Head(); n; n = n->next) {
    const UIWidget* w = screen.GetControlByKey(int32_t(n->value));
    if (!w) continue;
    left = std::min(left, w->position.x);
    top = std::min(top, w->position.y);
    right = std::max(right, w->position.x + w->width);
    bottom = std::max(bottom, w->position.y + w->height);
  }
  x = left;
  y = top;
  width = std::max(right - left, 0.0f);
  height = std::max(bottom - top, 0.0f);
}
