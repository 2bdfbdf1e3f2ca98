#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"

class UIScreen;
class Z_ByteReader;

// A named set of a screen's widgets (by their descriptor keys). The bounds
// are computed by the screen when asked; a read group has them at 0.
struct ControlGroup {
  int32_t key = -1;
  uint8_t exclusive = 0;
  Z_ValueList<uint32_t> memberKeys;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

  ControlGroup() { memberKeys.Init(32, 32); }
  ControlGroup(const ControlGroup& o) { *this = o; }
  ControlGroup& operator=(const ControlGroup& o) {
    key = o.key;
    exclusive = o.exclusive;
    o.memberKeys.CopyTo(memberKeys);
    x = o.x;
    y = o.y;
    width = o.width;
    height = o.height;
    return *this;
  }

  // The box around the members' rectangles on the screen; member keys that
  // name no widget are skipped, and a group with none gets (1, 1, 0, 0).
  void ComputeBounds(UIScreen& screen);

  // Key, the exclusive byte from 1.04, the member count and keys.
  static uint64_t SmallestStoredSize(float version) { return version >= 1.04f ? 9 : 8; }
  bool Read(Z_ByteReader& in, float version);
};
