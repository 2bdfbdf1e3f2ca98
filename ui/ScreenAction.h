#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"

class UIScreen;
class Z_ByteReader;

// One step an event hook or a timed entry runs on its screen: type 0 jumps
// to the timed entry whose key is `key`, 1 stops the timeline, 2 plays sound
// effect `arg`, 3 stops all sounds; other types do nothing.
struct ScreenAction {
  static constexpr uint64_t kStoredSize = 12;

  uint32_t type = 0;
  uint32_t key = 0;
  uint32_t arg = 0;

  // Carries the step out on the screen; a jump to a key no timed entry has
  // and a sound the mixer cannot play change nothing.
  void Run(UIScreen& screen) const;

  bool operator==(const ScreenAction& o) const { return type == o.type && key == o.key && arg == o.arg; }

  // A count and that many 12-byte actions, appended to list; a count the
  // bytes left cannot hold is refused before anything is added.
  static bool ReadList(Z_ByteReader& in, Z_ValueList<ScreenAction>& list);
};
