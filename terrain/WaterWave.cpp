/*
 * Loads travelling waves from stored records and adds them to the vertex heights of a water
 * surface. Read fills in the wave, Advance moves its phase on with time, and Apply walks the
 * surface's visible runs and samples the sine at each vertex. Apply adds to heightOffset instead
 * of setting it, so several waves can pile up, and the offsets must be cleared between rounds. The
 * surface pointer must be set before Apply.
 */
#include "terrain/WaterWave.h"

#include <cmath>

#include "foundation/SineTable.h"
#include "foundation/Z_ByteReader.h"
#include "terrain/WaterSurface.h"

bool WaterWave::Read(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || (version != 100 && version != 101)) return false;
  float dir[4] = {};
  if (!in.ReadF32(amplitude) || !in.ReadU8(levelScaled) || !in.ReadU8(depthLimited) || !in.ReadF32(wavelength))
    return false;
  for (float& f : dir)
    if (!in.ReadF32(f)) return false;
  direction = Z_Vector{dir[0], dir[1], dir[2], dir[3]};
  speed = 1.0f;
  // A version 100 record ends before the speed and keeps the 1 set above.
  if (version == 101 && !in.ReadF32(speed)) return false;
  phase = 0.0f;
  return true;
}

void WaterWave::Advance(uint32_t elapsedMs) { phase += speed * static_cast<float>(elapsedMs) * 0.001f; }

void WaterWave::Apply() {
  wavelength = wavelength < 0.0f ? 0.0f : (wavelength > 10.0f ? 10.0f : wavelength);
  // A wavelength of 0 (or not a number) has no wave number: no wave.
  if (!(wavelength > 0.0f)) return;
  const float k = speed / wavelength;
  if (!std::isfinite(k)) return;
  WaterSurface& s = *surface;
  const float level = s.GetLevelFactor() * (1.0f - s.CalmFactor());
  const uint32_t cols = s.Cols(), rows = s.Rows();
  const float ox = s.Origin().x, oy = s.Origin().y, cell = s.CellSize();
  WaterVertex* vertices = s.Vertices();
  for (const WaterSurface::VisibleRun& run : s.VisibleRuns()) {
    const uint32_t r = run.row;
    // The outermost rows stay still: of 10 rows, 1 to 8 move. Columns follow the same rule.
    if (r < 1 || r + 2 > rows) continue;
    for (uint32_t j = 0; j < run.count; ++j) {
      const uint32_t c = run.col + j, i = run.first + j;
      if (c < 1 || c + 2 > cols) continue;
      WaterVertex& v = vertices[i];
      if (v.flags & (WaterVertex::kDry | WaterVertex::kStill)) continue;
      const float x = ox + static_cast<float>(c) * cell, y = oy + static_cast<float>(r) * cell;
      float a = amplitude;
      if (depthLimited) {
        const float depth = s.GetDepthAt(x, y);
        // Shallow water flattens the wave: at depth 1.5 an amplitude of 2 becomes 1.
        if (depth < 3.0f) a = depth * (1.0f / 3.0f) * amplitude;
        if (levelScaled) a *= level;
        // The wave never reaches below the ground; no depth, no wave.
        a = depth > 0.0f ? (a < 0.0f ? 0.0f : (a > depth ? depth : a)) : 0.0f;
      } else if (levelScaled) {
        a = level * amplitude;
      }
      v.heightOffset += SinNearest((y * direction.y + x * direction.x) * k - phase) * a;
    }
  }
}
