/*
 * Builds a rectangle from two points and tests rectangles against points and each other; the tests
 * presume minimums not above maximums.
 */
#include "foundation/Z_Rect.h"

#include "foundation/Z_Point2D.h"

void Z_Rect::FromCorners(const Z_Point2D& a, const Z_Point2D& b, Z_Rect& out) { out.Set(a.x, a.y, b.x, b.y); }

bool Z_Rect::Contains(const Z_Point2D& p) const { return Contains(p.x, p.y); }

bool Z_Rect::Intersects(const Z_Rect& a, const Z_Rect& b) {
  return !(b.minX > a.maxX || b.maxX < a.minX || b.minY > a.maxY || b.maxY < a.minY);
}

// Flags 0 to 3 stand for b's minX, minY, maxX and maxY edges, 4 to 7 for its corners (minX, minY),
// (maxX, minY), (minX, maxY) and (maxX, maxY). With a = {0, 0, 10, 10} and b = {5, 5, 15, 15},
// flags 0, 1 and 4 are set.
bool Z_Rect::ClassifyOverlap(const Z_Rect& a, const Z_Rect& b, bool f[8]) {
  f[4] = f[5] = f[6] = f[7] = false;
  if (!Intersects(a, b)) {
    f[0] = f[1] = f[2] = f[3] = false;
    return false;
  }
  const bool minYIn = a.minY <= b.minY && b.minY <= a.maxY;
  const bool maxYIn = a.minY <= b.maxY && b.maxY <= a.maxY;
  const bool spansY = b.minY <= a.minY || b.maxY >= a.maxY;
  const bool spansX = b.minX <= a.minX || b.maxX >= a.maxX;
  if (a.minX <= b.minX && b.minX <= a.maxX) {
    f[0] = spansY;
    f[4] = minYIn;
    f[6] = maxYIn;
  } else {
    f[0] = false;
  }
  if (a.minX <= b.maxX && b.maxX <= a.maxX) {
    f[2] = spansY;
    f[5] = minYIn;
    f[7] = maxYIn;
  } else {
    f[2] = false;
  }
  f[1] = minYIn && spansX;
  f[3] = maxYIn && spansX;
  return true;
}
