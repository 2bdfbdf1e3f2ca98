/*
 * Rotates 2D points by a stored sine and cosine.
 */
#include "foundation/Rotation2D.h"

#include "foundation/SineTable.h"

void Rotation2D::Set(float angle) {
  const float c = FastCos(angle), s = FastSin(angle);
  m[0] = c;
  m[1] = s;
  m[2] = -s;
  m[3] = c;
}

void Rotation2D::Apply(float& x, float& y) const {
  // Both results need the old x and y.
  const float nx = x * m[0] + y * m[2];
  const float ny = x * m[1] + y * m[3];
  x = nx;
  y = ny;
}
