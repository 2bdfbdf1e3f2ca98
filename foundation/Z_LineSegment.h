#pragma once
#include "foundation/Z_Vector.h"

// Two points {start, end}; also serves as a ray record {origin, unit direction}.
struct Z_LineSegment {
  Z_Vector start{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector end{0.0f, 0.0f, 0.0f, 1.0f};

  Z_LineSegment() = default;
  Z_LineSegment(const Z_Vector& s, const Z_Vector& e) : start(s), end(e) {}
  Z_LineSegment(float x0, float y0, float z0, float x1, float y1, float z1) { Set(x0, y0, z0, x1, y1, z1); }

  // x, y, z of both ends; w untouched.
  void Set(float x0, float y0, float z0, float x1, float y1, float z1);
  // Clip to a <= x <= b (or y); the other two coordinates are interpolated.
  // False and unchanged when the segment lies wholly outside.
  bool ClipToXRange(float a, float b);
  bool ClipToYRange(float a, float b);
};

// Both ends (0, 0, 0, 1).
void InitLineSegment(Z_LineSegment& s);
