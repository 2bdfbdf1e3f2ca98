/*
 * Reads one stored timeline entry, a 12-byte head (4 + 4 + 1 + 1 and 2 skipped) and then its
 * actions, stopping at the first failure.
 */
#include "ui/TimedEntry.h"

#include "foundation/Z_ByteReader.h"

bool TimedEntry::Read(Z_ByteReader& in) {
  return in.ReadF32(time) && in.ReadU32(key) && in.ReadU8(blocksInput) && in.ReadU8(unskippable) && in.Skip(2) &&
         ScreenAction::ReadList(in, actions);
}
