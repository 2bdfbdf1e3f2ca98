#pragma once
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
struct Z_LineSegment;

// An axis-aligned box: centre ± halfExtents on each axis.
struct Z_AxisBox {
  Z_Vector halfExtents{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};

  Z_AxisBox() = default;
  Z_AxisBox(const Z_Vector& half, const Z_Vector& c) : halfExtents(half), centre(c) {}

  void Set(const Z_Vector& half, const Z_Vector& c) {
    halfExtents = half;
    centre = c;
  }
  // x, y, z of both members 0; w kept.
  void SetEmpty();
  static void SetExtentsFromCorners(Z_Vector& out, float x1, float x2, float y1, float y2, float z1, float z2);
  static void GetMinMax(const Z_AxisBox& box, Z_Vector& min, Z_Vector& max);
  bool ContainsPoint(const Z_Vector& p) const;
  bool ContainsPoint(float x, float y, float z) const;
  bool IntersectsSphere(const Z_Vector& p, float radius) const;
  // Touching counts.
  static bool Intersects(const Z_AxisBox& a, const Z_AxisBox& b);
  // ray = {origin, unit direction}. Candidate faces on either side of the
  // origin are accepted, so t may be negative; t may be null.
  static bool IntersectRay(const Z_AxisBox& box, const Z_LineSegment& ray, Z_Vector& hit, float* t);
  // A hit of the ray from start toward end at 0 <= t <= length.
  static bool IntersectsSegment(const Z_AxisBox& box, const Z_Vector& start, const Z_Vector& end, Z_Vector& hit);
  static bool IntersectsSegment(const Z_AxisBox& box, const Z_Vector& start, const Z_Vector& end);

  // Saved form: halfExtents then centre, 4 × f32 each (32 bytes).
  void Save(Z_ByteWriter& out) const;
  // A short read may leave halfExtents already replaced.
  bool Load(Z_ByteReader& in);
  // The same through an open file, 16 bytes per write or read.
  bool Save(Z_File& file) const;
  bool Load(Z_File& file);
};

// |a − b| · 0.5 for x, y, z.
void HalfExtentsBetween(const Z_Vector& a, const Z_Vector& b, Z_Vector& out);

// Saved form helpers shared by the boxes: a whole vector (or quaternion-shaped
// record) as four floats.
void WriteVector4(Z_ByteWriter& out, const Z_Vector& v);
bool ReadVector4(Z_ByteReader& in, Z_Vector& v);
bool WriteVector4(Z_File& file, const Z_Vector& v);
bool ReadVector4(Z_File& file, Z_Vector& v);
// As the readers above, failing also on a value that is not finite (saved
// placements, which the cullers and the indexes would take).
bool ReadFiniteF32(Z_ByteReader& in, float& f);
bool ReadFiniteVector4(Z_ByteReader& in, Z_Vector& v);
