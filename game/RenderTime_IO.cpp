// Saving and restoring the game time keeper.
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/RenderTime.h"

namespace {

// What a restored keeper takes as the duration of the tick before the load.
constexpr uint32_t kRestoredTickMs = 100;

}  // namespace

void RenderTime::Save(Z_ByteWriter& out, uint32_t version) const {
  out.WriteU32(tickLength);
  out.WriteU32(tickStart);
  out.WriteU32(current);
  out.WriteU32(previous);
  if (version < 2) {
    // The two words older files keep here; nothing reads them.
    out.WriteU32(0);
    out.WriteU32(0);
  }
  out.WriteU8(frozen);
}

bool RenderTime::Parse(Z_ByteReader& in, uint32_t version, Saved& out) {
  if (version == 0) version = 1;
  if (version > kSavedVersion) return false;
  Saved s;
  in.ReadU32(s.tickLength);
  in.ReadU32(s.tickStart);
  in.ReadU32(s.current);
  in.ReadU32(s.previous);
  if (version < 2) in.Skip(8);
  in.ReadU8(s.frozen);
  if (!in.Ok() || s.tickLength == 0) return false;
  out = s;
  return true;
}

void RenderTime::Restore(const Saved& saved, uint32_t now) {
  tickLength = saved.tickLength;
  tickStart = saved.tickStart;
  current = saved.current;
  previous = saved.previous;
  frozen = saved.frozen;
  end = now;
  begin = now - kRestoredTickMs;
  spacing.Reset(0);
  spacing.AddSample(static_cast<float>(kRestoredTickMs));
}
