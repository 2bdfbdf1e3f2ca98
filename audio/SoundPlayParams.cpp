/*
 * Resets only placement and path; kind, volumes, distances and cone angles stay.
 */
#include "audio/SoundPlayParams.h"

void SoundPlayParams::Reset() {
  position = velocity = coneOrientation = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  pointCount = 0;
  points = nullptr;
}
