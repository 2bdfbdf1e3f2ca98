#pragma once

// 2x2 rotation of ground-plane points {cos a, sin a, -sin a, cos a}, row vectors.
struct Rotation2D {
  float m[4] = {1.0f, 0.0f, 0.0f, 1.0f};

  // Angle in radians; sines from the sine table.
  void Set(float angle);
  // Counter-clockwise for a positive angle: x' = x·m0 + y·m2, y' = x·m1 + y·m3.
  void Apply(float& x, float& y) const;
};
