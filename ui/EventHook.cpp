/*
 * Reads the event kind, then leaves the action list to ScreenAction.
 */
#include "ui/EventHook.h"

#include "foundation/Z_ByteReader.h"

bool EventHook::Read(Z_ByteReader& in) {
  uint32_t kind = 0;
  if (!in.ReadU32(kind)) return false;
  eventKind = int32_t(kind);
  return ScreenAction::ReadList(in, actions);
}
