#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"

struct ScreenVertex;
using HZTEXTURE = uint32_t;

// One timed picture over a square of the screen that is wiped away clockwise
// from 12 o'clock as its progress runs from 0 to 1 (a battle-gear cooldown
// over its button). The entries live in the clock-wipe manager's pool.
class ClockWipe {
 public:
  // A fan is the centre, at most eight fixed border points and the sweep's
  // border point: ten vertices reserved per entry whatever the progress.
  static constexpr uint32_t kFanVertices = 10;

  // Clears the gear link and the picture; every field back to its start value
  // except the key.
  void Reset();
  // Releases the current picture, then takes frame 0 of the UV animation and
  // its texture (-1: none; a missing animation leaves no texture).
  void SetPicture(int32_t uvAnimationIndex);
  // Clears the old link first.
  void SetLinkedGear(int32_t gearId);
  // The fan for the current progress in a screen of width x height pixels:
  // writes `out[0..k+2]` (never more than ten vertices) and sets
  // `triangleCount`. Progress outside 0..1 or not a number is clamped first.
  void BuildFan(ScreenVertex* out, float screenWidth, float screenHeight);

  int32_t key = -1;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  int32_t uvAnimation = -1;
  Z_Color color{0xFFFFFFFFu};
  uint32_t durationMs = 0;
  float speed = 1.0f;
  int32_t linkedGear = -1;
  float progress = 0.0f;
  HZTEXTURE texture = 0;
  float uLeft = 0.0f, vTop = 0.0f, uRight = 0.0f, vBottom = 0.0f;
  uint32_t firstVertex = 0;
  uint32_t triangleCount = 0;

  // Bookkeeping of the pool: bumped each time the entry is handed out, so a
  // handle kept past its entry's end names nothing.
  uint32_t generation = 0;
  bool running = false;
  bool shown = false;

 private:
  void ClearLink();
  void ReleaseTexture();
};
