#pragma once

struct Z_Matrix;

// The turn of a thing a map places: rotations about x, then y, then z
// (radians, sines from the sine table), with no translation.
struct PlacementRotation {
  static void Build(float ax, float ay, float az, Z_Matrix& out);
};
