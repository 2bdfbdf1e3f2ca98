/*
 * Builds planes and answers distance, reflection and crossing queries on them. Distance and
 * ReflectPoint need a unit normal, which FromPoints makes and Set leaves to its caller.
 * IntersectSegment is built from two ray queries.
 */
#include "foundation/Z_Plane.h"

#include "foundation/Z_LineSegment.h"

void Z_Plane::Set(const Z_Vector& normal, const Z_Vector& point, Z_Plane& out) {
  out.normal = normal;
  out.d = -(normal.x * point.x + normal.y * point.y + normal.z * point.z);
}

void Z_Plane::FromPoints(const Z_Vector& p0, const Z_Vector& p1, const Z_Vector& p2, Z_Plane& out) {
  if (p1 == p0 || p2 == p0 || p2 == p1) {
    out.normal.x = out.normal.y = out.normal.z = 0.0f;
    out.d = 0.0f;
    return;
  }
  Z_Vector e1, e2, n{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector::SetDifference(p0, p1, e1);
  Z_Vector::SetDifference(p0, p2, e2);
  Z_Vector::Cross(e2, e1, n);  // Cross(a, b) is b × a: this is e1 × e2
  n.NormalizeInPlace();
  n.w = 1.0f;
  Set(n, p0, out);
}

float Z_Plane::Distance(const Z_Plane& plane, const Z_Vector& p) {
  const Z_Vector& n = plane.normal;
  return n.x * p.x + n.y * p.y + n.z * p.z + plane.d;
}

void Z_Plane::ReflectPoint(const Z_Plane& plane, Z_Vector& p) {
  // For the plane z = 1 and a point at z = 4 the distance is 3, so z drops by 6 to -2.
  const float k = 2.0f * Distance(plane, p);
  p.x -= k * plane.normal.x;
  p.y -= k * plane.normal.y;
  p.z -= k * plane.normal.z;
}

bool Z_Plane::IntersectRay(const Z_Vector& v, const Z_Plane& plane, const Z_Vector& o, Z_Vector& out) {
  const Z_Vector& n = plane.normal;
  const float f = v.x * n.x + v.y * n.y + v.z * n.z;
  if (f == 0.0f) return false;
  const float t = -((o.x * n.x + o.y * n.y + o.z * n.z) + plane.d) / f;
  if (t <= 0.0f) return false;
  // The copy lets out be the same object as o.
  const Z_Vector origin = o;
  out = v;
  out.Scale(t);
  out.x += origin.x;
  out.y += origin.y;
  out.z += origin.z;
  return true;
}

bool Z_Plane::IntersectSegment(const Z_LineSegment& segment, const Z_Plane& plane, Z_Vector& out) {
  Z_Vector v;
  Z_Vector::SetDifference(segment.start, segment.end, v);
  v.NormalizeInPlace();
  if (!IntersectRay(v, plane, segment.start, out)) return false;
  Z_Vector ignored;
  // If the ray from the end also hits, the plane lies beyond the segment. An end with t = 0 counts
  // as crossed, a start with t = 0 does not. out may be written even on false.
  return !IntersectRay(v, plane, segment.end, ignored);
}
