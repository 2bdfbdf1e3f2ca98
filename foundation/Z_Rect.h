#pragma once

struct Z_Point2D;

// A rectangle of the ground plane {minX, minY, maxX, maxY}.
struct Z_Rect {
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

  Z_Rect() = default;
  Z_Rect(float x0, float y0, float x1, float y1) : minX(x0), minY(y0), maxX(x1), maxY(y1) {}
  void SetZero() { minX = minY = maxX = maxY = 0.0f; }
  void Set(float x0, float y0, float x1, float y1) { minX = x0; minY = y0; maxX = x1; maxY = y1; }

  // {a.x, a.y, b.x, b.y}, not sorted.
  static void FromCorners(const Z_Point2D& a, const Z_Point2D& b, Z_Rect& out);
  bool Contains(float x, float y) const { return minX <= x && x <= maxX && minY <= y && y <= maxY; }
  bool Contains(const Z_Point2D& p) const;
  // Touching counts.
  static bool Intersects(const Z_Rect& a, const Z_Rect& b);
  // Which edges and corners of b fall within a: eight flags; false (all flags
  // 0) when the two do not intersect.
  static bool ClassifyOverlap(const Z_Rect& a, const Z_Rect& b, bool flags[8]);
};

// A segment of the ground plane {x0, y0, x1, y1}, start then end.
struct Z_Segment2D {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;

  Z_Segment2D() = default;
  Z_Segment2D(float ax, float ay, float bx, float by) : x0(ax), y0(ay), x1(bx), y1(by) {}
};
