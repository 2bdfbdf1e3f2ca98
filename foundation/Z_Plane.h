#pragma once
#include "foundation/Z_Vector.h"

struct Z_LineSegment;

// Points p on the plane satisfy normal·p + d = 0.
struct alignas(16) Z_Plane {
  Z_Vector normal{0.0f, 0.0f, 0.0f, 1.0f};
  float d = 0.0f;

  // normal copied whole, d = −(normal·point).
  static void Set(const Z_Vector& normal, const Z_Vector& point, Z_Plane& out);
  // Normal (p1 − p0) × (p2 − p0), right-hand rule for p0, p1, p2, normalised;
  // coincident points give an all-zero plane (normal w untouched).
  static void FromPoints(const Z_Vector& p0, const Z_Vector& p1, const Z_Vector& p2, Z_Plane& out);
  static float Distance(const Z_Plane& plane, const Z_Vector& p);
  // z of the plane above (x, y); 0 for a vertical plane. Inline: the terrain
  // asks it for every spot a placement search tries.
  float GetZAt(float x, float y) const {
    if (normal.z == 0.0f) return 0.0f;
    return -(normal.x * x + normal.y * y + d) / normal.z;
  }
  static void ReflectPoint(const Z_Plane& plane, Z_Vector& p);
  // Crossing of the ray origin + t·direction for t > 0.
  static bool IntersectRay(const Z_Vector& direction, const Z_Plane& plane, const Z_Vector& origin, Z_Vector& out);
  // True when the plane lies between the ends; out is the crossing.
  static bool IntersectSegment(const Z_LineSegment& segment, const Z_Plane& plane, Z_Vector& out);
};
