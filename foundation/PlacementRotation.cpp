/*
 * Builds one rotation matrix per axis and multiplies them in x, y, z order.
 */
#include "foundation/PlacementRotation.h"

#include "foundation/SineTable.h"
#include "foundation/Z_Matrix.h"

void PlacementRotation::Build(float ax, float ay, float az, Z_Matrix& out) {
  Z_Matrix x, y, z, xy;
  x.Identity();
  y.Identity();
  z.Identity();
  x.SetRotationX(ax);
  y.SetRotationY(ay);
  const float c = FastCos(az), s = FastSin(az);
  // Sets four cells only; the rest come from Identity.
  z.m[0][0] = z.m[1][1] = c;
  z.m[0][1] = s;
  z.m[1][0] = -s;
  Z_Matrix::Multiply(xy, x, y);
  Z_Matrix::Multiply(out, xy, z);
}
