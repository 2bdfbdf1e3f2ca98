#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "ui/ScreenAction.h"

class Z_ByteReader;

// A widget's reaction to one of its events: the actions run, in order, when
// the widget raises an event of this kind. A copy has its own action list.
struct EventHook {
  // Event kind and action count.
  static constexpr uint64_t kSmallestStoredSize = 8;

  int32_t eventKind = -1;
  Z_ValueList<ScreenAction> actions;

  EventHook() { actions.Init(8, 8); }
  EventHook(const EventHook& o) : eventKind(o.eventKind) { o.actions.CopyTo(actions); }
  EventHook& operator=(const EventHook& o) {
    eventKind = o.eventKind;
    o.actions.CopyTo(actions);
    return *this;
  }

  bool Read(Z_ByteReader& in);
};
