#include "powers/GlobalSpell.h"

void GlobalSpell::Reset() {
  startTime = 0;
  type = -1;
  effect = 0;
  caster = -1;
  gearInstance = -1;
  gearUse = 0;
  targetUnit = object_handle::kNone;
  created = object_handle::kNone;
  point = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  running = 0;
  recastableNow = 0;
  tickWork = 1;
  timed = 0;
  remaining = 0;
  lastTick = lastFrame = 0;
  sound = 0;
  minimumHeight = maximumHeight = 0.0f;
  bobbing = 0;
  // The capacity stays: a rock circle never allocates again after the first.
  rocks.clear();
}
