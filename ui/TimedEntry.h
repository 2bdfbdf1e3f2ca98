#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "ui/ScreenAction.h"

class Z_ByteReader;

// An event on a screen's timeline (0..1): its actions run when the timeline
// passes its time. While it is the last entry that ran, it may block input
// or forbid skipping to the next entry.
struct TimedEntry {
  // The 12-byte head and the action count.
  static constexpr uint64_t kSmallestStoredSize = 16;

  float time = 0.0f;
  uint32_t key = 0xFFFFFFFFu;
  uint8_t blocksInput = 0;
  uint8_t unskippable = 1;
  Z_ValueList<ScreenAction> actions;

  TimedEntry() { actions.Init(8, 8); }
  TimedEntry(const TimedEntry& o) { *this = o; }
  TimedEntry& operator=(const TimedEntry& o) {
    time = o.time;
    key = o.key;
    blocksInput = o.blocksInput;
    unskippable = o.unskippable;
    o.actions.CopyTo(actions);
    return *this;
  }

  bool Read(Z_ByteReader& in);
};
