#include "ui/ControlGroup.h"

#include "foundation/Z_ByteReader.h"

bool ControlGroup::Read(Z_ByteReader& in, float version) {
  uint32_t k = 0, count = 0;
  if (!in.ReadU32(k)) return false;
  key = int32_t(k);
  if (version >= 1.04f && !in.ReadU8(exclusive)) return false;
  if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t member = 0;
    if (!in.ReadU32(member) || !memberKeys.AddTail(member)) return false;
  }
  return true;
}
