#include "ui/ScreenAction.h"

#include "foundation/Z_ByteReader.h"

bool ScreenAction::ReadList(Z_ByteReader& in, Z_ValueList<ScreenAction>& list) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, kStoredSize)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    ScreenAction a;
    if (!in.ReadU32(a.type) || !in.ReadU32(a.key) || !in.ReadU32(a.arg)) return false;
    if (!list.AddTail(a)) return false;
  }
  return true;
}
