#pragma once
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
struct Z_AxisBox;
struct Z_LineSegment;
struct Z_Matrix;
struct Z_Point2D;

// A box of half extents about a centre, turned by an orientation. Every test
// takes its probe into box space by the inverse of the pose (centre,
// orientation). The fast flags name the SIMD entry points, which compute the
// same exact results here.
struct alignas(16) Z_OrientedBox {
  Z_Vector halfExtents{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;

  void SetEmpty();
  void SetFromAxisBox(const Z_AxisBox& box);
  static void FromAxisBox(const Z_AxisBox& box, Z_OrientedBox& out);
  void SetCentreAndExtents(const Z_Vector& c, const Z_Vector& half) {
    centre = c;
    halfExtents = half;
  }
  void Scale(const Z_Vector& v);
  void Transform(const Z_Matrix& m);
  void TransformFast(const Z_Matrix& m);
  // The pose matrix of (centre, orientation).
  void GetPose(Z_Matrix& out) const;

  // Saved form: halfExtents, centre, orientation w, x, y, z (48 bytes).
  void Save(Z_ByteWriter& out) const;
  // A short read may leave the members before the failing one replaced.
  bool Load(Z_ByteReader& in);
  bool Save(Z_File& file) const;
  bool Load(Z_File& file);

  // The ground corners (±(ex + m), ±(ey + m), 0) with m = margin·√2, in world
  // space, in the order (−,−), (+,−), (+,+), (−,+). Only x, y, z written.
  void GetFootprintCorners(float margin, Z_Vector corners[4]) const;

  // Slab test; a ray starting inside reports the exit point.
  bool IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& hit, bool fast) const;
  bool IntersectsRay(const Z_Vector& origin, const Z_Vector& direction, bool fast) const;
  bool IntersectTowardCentre(const Z_Vector& point, Z_Vector& hit) const;
  // A segment wholly inside the box intersects it.
  bool IntersectSegment(const Z_Vector& start, const Z_Vector& end, Z_Vector& hit, bool fast) const;
  bool IntersectsSegment(const Z_Vector& start, const Z_Vector& end, bool fast) const;
  bool IntersectsSegment(const Z_LineSegment& segment, bool fast) const;
  bool IntersectRay2D(const Z_Point2D& origin, const Z_Point2D& direction, Z_Point2D& hit) const;
  bool IntersectSegment2D(const Z_Point2D& start, const Z_Point2D& end, Z_Point2D& hit) const;
  // tolerance is compared with an edge cross product (an area).
  bool ContainsPointXY(float x, float y, float tolerance, bool fast) const;
  bool ContainsPoint(const Z_Vector& point, bool fast) const;
  bool IntersectsSphere(const Z_Vector& c, float radius, bool fast) const;
  // Moves a point inside the box to the nearest face (ties keep the earlier
  // axis); false for a point outside.
  bool PushOut(const Z_Vector& point, Z_Vector& out, bool fast) const;

  // Separating-axis tests; touching counts.
  static bool Intersects(const Z_OrientedBox& a, const Z_OrientedBox& b);
  static bool IntersectsAxisBox(const Z_AxisBox& a, const Z_OrientedBox& b);
  static bool Intersects2D(const Z_OrientedBox& a, const Z_OrientedBox& b, bool fast);
  static bool Intersects2DAxisBox(const Z_AxisBox& a, const Z_OrientedBox& b, bool fast);
  // Axis-aligned overlap ignoring a's orientation.
  static bool OverlapsAxisBoxUnrotated(const Z_OrientedBox& a, const Z_AxisBox& b);
};
