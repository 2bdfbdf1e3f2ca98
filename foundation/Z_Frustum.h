#pragma once
#include <cstdint>

#include "foundation/Z_Plane.h"
#include "foundation/Z_Vector.h"

struct Z_Matrix;
struct Z_OrientedBox;

// The truncated pyramid the camera sees: six outward planes (left, right,
// near, far, top, bottom; inside = negative distance) and the rays, corners
// and axes they were built from.
struct alignas(16) Z_Frustum {
  enum { kLeft, kRight, kNear, kFar, kTop, kBottom };

  Z_Plane planes[6];
  // Through the window's left-bottom, left-top, right-top, right-bottom corners and centre.
  Z_Vector rayDirections[5] = {};
  // Near then far point of each corner ray.
  Z_Vector corners[8] = {};
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector eye{0.0f, 0.0f, 0.0f, 1.0f};
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float halfWidth = 0.0f;
  float halfHeight = 0.0f;
  Z_Vector right{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector forward{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector up{0.0f, 0.0f, 0.0f, 1.0f};

  Z_Frustum() = default;
  Z_Frustum(const Z_Frustum&) = default;
  // Copies planes, rays, corners, centre and the distances; eye, window
  // half-sizes and axes keep their values.
  Z_Frustum& operator=(const Z_Frustum& o);

  // halfWidth and halfHeight: the view window at the near distance.
  void BuildFromView(const Z_Matrix& view, const Z_Vector& eyePosition, float nearDist, float farDist,
                     float halfW, float halfH);
  // The frustum through a pixel rectangle of a screen of width × height.
  void BuildFromScreenRect(int32_t left, int32_t top, int32_t rightPx, int32_t bottom, uint32_t width,
                           uint32_t height, const Z_Matrix& view, const Z_Vector& eyePosition, float nearDist,
                           float farDist, float halfW, float halfH);

  // A point on a plane is outside.
  bool ContainsPoint(const Z_Vector& p) const;
  // A sphere touching a plane from outside counts as visible.
  bool IntersectsSphere(const Z_Vector& c, float radius) const;
  bool TestSphere(const Z_Vector& c, float radius, bool& whollyInside) const;
  // The sphere about the box centre with the half-extent length as radius.
  bool IntersectsBox(const Z_OrientedBox& box) const;

 private:
  void BuildPlanes(const float px[5], const float py[5], const Z_Vector& r, const Z_Vector& u, const Z_Vector& f,
                   const Z_Vector& eyePosition, float nearDist, float farDist, float halfW, float halfH);
};
