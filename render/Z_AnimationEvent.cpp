/*
 * Reads one timed event from a stream, lets an optional global hook adjust it, and tests whether
 * its time falls in a playback step.
 */
#include "render/Z_AnimationEvent.h"

#include "foundation/Z_ByteReader.h"

namespace {
Z_AnimationEvent::PostLoadHook g_hook = nullptr;
}

void Z_AnimationEvent::SetPostLoadHook(PostLoadHook hook) { g_hook = hook; }
Z_AnimationEvent::PostLoadHook Z_AnimationEvent::GetPostLoadHook() { return g_hook; }

bool Z_AnimationEvent::Read(Z_ByteReader& r) {
  uint32_t ignored = 0;
  int32_t c = 0;
  float t = 0.0f;
  uint32_t p1 = 0, p2 = 0;
  uint8_t f1 = 0, f2 = 0;
  // Values go to locals first, so a short read leaves the event unchanged and skips the hook.
  if (!r.ReadU32(ignored) || !r.ReadI32(c) || !r.ReadF32(t) || !r.ReadU32(p1) || !r.ReadU32(p2) || !r.ReadU8(f1) ||
      !r.ReadU8(f2))
    return false;
  command = c;
  time = t;
  parameter1 = p1;
  parameter2 = p2;
  flag1 = f1;
  flag2 = f2;
  if (g_hook) g_hook(*this);
  return true;
}

bool Z_AnimationEvent::IsInWindow(float from, float to, bool reverse, bool wrapped) const {
  const float t = time;
  if (!reverse) {
    if (from <= to) return from <= t && t <= to;
    // A step from 0.9 over the end to 0.1 catches times 0.95 and 0.05 but not 0.5.
    return wrapped && (t >= from || t <= to);
  }
  if (from >= to) return to <= t && t <= from;
  return wrapped && (t >= to || t <= from);
}
