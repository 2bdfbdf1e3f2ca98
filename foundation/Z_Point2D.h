#pragma once

// A point of the ground plane.
struct Z_Point2D {
  float x = 0.0f, y = 0.0f;
  Z_Point2D() = default;
  Z_Point2D(float x_, float y_) : x(x_), y(y_) {}
};
