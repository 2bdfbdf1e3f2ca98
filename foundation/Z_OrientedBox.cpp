/*
 * Moves, stores and tests a box turned by a quaternion, against points, rays, segments, spheres
 * and other boxes. Ray queries in 2D and 3D end in SlabTest, which turns the ray into the box's
 * frame; rotation keeps lengths, so the parameter found there is applied to the world ray. Segment
 * queries run the ray query first and then check that the hit lies between the ends. Point and
 * sphere queries invert the pose, while box against box looks for a separating axis in world
 * space. Poses are rebuilt from centre and orientation on each call, so nothing needs refreshing
 * after a member changes.
 */
#include "foundation/Z_OrientedBox.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Point2D.h"

namespace {

// Both paths treat p as a point with an implied w of 1, so a direction may only go through a
// matrix whose translation row is zero. The fast path also rewrites p.w.
void TransformBy(const Z_Matrix& m, Z_Vector& p, bool fast) {
  if (fast) {
    Z_Matrix::TransformPointFast(m, p);
  } else {
    Z_Matrix::TransformPoint(m, p);
  }
}

// The inverse pose; a rigid pose always inverts, so the flag is not needed.
void InversePose(const Z_OrientedBox& box, Z_Matrix& inv, bool fast) {
  box.GetPose(inv);
  if (fast) {
    inv.InvertSSE();
  } else {
    inv.Invert();
  }
}

// Works on a copy, so p keeps its world position. In box space the centre is the origin and the
// faces lie at plus and minus the half extents.
Z_Vector ToBoxSpace(const Z_OrientedBox& box, const Z_Vector& p, bool fast) {
  Z_Matrix inv;
  InversePose(box, inv, fast);
  Z_Vector q = p;
  TransformBy(inv, q, fast);
  return q;
}

// Squared distance from p to the interval [-e, e]: p = 3 with e = 1 gives 4, and a p within the
// interval gives 0.
float AxisDistance2(float p, float e) {
  if (p < -e) return (p + e) * (p + e);
  if (p > e) return (p - e) * (p - e);
  return 0.0f;
}

// Slab test about the box centre on the first `axes` axes (3 or 2).
// The rotation into the frame of an unturned box: most boxes tested against
// segments (units' footprints) are unturned, and building the matrix costs
// more than the test. Made by the same constructor, so it holds the same bits.
const Z_Matrix& UnturnedInverse() {
  // The negative zeros are what SlabTest gets when it conjugates (1, 0, 0, 0).
  static const Z_Matrix r(Z_Quaternion{1.0f, -0.0f, -0.0f, -0.0f});
  return r;
}

// A w of -1 stands for the same rotation but fails here, which only sends SlabTest down the
// general path.
bool IsUnturned(const Z_Quaternion& q) {
  // Bit for bit: a negative zero would give the matrix other zeros.
  static const Z_Quaternion identity;
  return std::memcmp(&q.w, &identity.w, sizeof(float)) == 0 && std::memcmp(&q.x, &identity.x, sizeof(float)) == 0 &&
         std::memcmp(&q.y, &identity.y, sizeof(float)) == 0 && std::memcmp(&q.z, &identity.z, sizeof(float)) == 0;
}

// Clips the line origin + t·dir against one pair of faces per axis and keeps the overlap of the t
// ranges in tmin..tmax. A box from -1 to 1 on x, met from x = -3 along +x, gives 2 and 4, so tHit
// is 2; from x = 0 it gives -1 and 1, and the inside flag picks 1. tHit counts in lengths of dir
// and is not written on false.
bool SlabTest(const Z_OrientedBox& box, const Z_Vector& origin, const Z_Vector& dir, int axes, bool fast,
              float& tHit) {
  // For a unit quaternion the conjugate is the inverse rotation, which spares a matrix inversion.
  const Z_Quaternion conj{box.orientation.w, -box.orientation.x, -box.orientation.y, -box.orientation.z};
  const Z_Matrix r = IsUnturned(box.orientation) ? UnturnedInverse() : Z_Matrix(conj);
  Z_Vector o{origin.x - box.centre.x, origin.y - box.centre.y, origin.z - box.centre.z, 1.0f};
  TransformBy(r, o, fast);
  // The centre was taken off so that the rotation turns about it; with it back, the faces lie at
  // centre ± extent.
  o.x += box.centre.x;
  o.y += box.centre.y;
  o.z += box.centre.z;
  Z_Vector d = dir;
  TransformBy(r, d, fast);
  const float ov[3] = {o.x, o.y, o.z}, dv[3] = {d.x, d.y, d.z};
  const float c[3] = {box.centre.x, box.centre.y, box.centre.z};
  const float e[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  float tmin = 0.0f, tmax = 0.0f;
  bool inside = true;
  for (int i = 0; i < axes; ++i) {
    const float lo = c[i] - e[i], hi = c[i] + e[i];
    if (ov[i] < lo || ov[i] > hi) inside = false;
    float t1, t2;
    // A ray parallel to the slab misses it from outside, and from inside gets a range so wide that
    // it narrows nothing. Dividing here could give 0/0 for an origin on a face.
    if (dv[i] == 0.0f) {
      if (ov[i] < lo || ov[i] > hi) return false;
      t1 = -FLT_MAX;
      t2 = FLT_MAX;
    } else {
      t1 = (lo - ov[i]) / dv[i];
      t2 = (hi - ov[i]) / dv[i];
      // A negative direction meets the high face first; the merge below needs t1 to be the entry.
      if (t1 > t2) {
        const float s = t1;
        t1 = t2;
        t2 = s;
      }
    }
    // The first axis sets the range outright, because the starting zeros are not bounds: an entry
    // behind the origin must stay negative.
    if (i == 0) {
      tmin = t1;
      tmax = t2;
    } else {
      if (t1 > tmin) tmin = t1;
      if (t2 < tmax) tmax = t2;
      if (tmin > tmax) return false;
    }
  }
  if (inside) tmin = tmax;
  // A range wholly behind the origin belongs to the line but not to the ray.
  if (tmin < 0.0f && tmax < 0.0f) return false;
  tHit = tmin;
  return true;
}

Z_Vector Row(const Z_Matrix& m, int r) { return Z_Vector{m.m[r][0], m.m[r][1], m.m[r][2], 1.0f}; }

}  // namespace

// The result is a single point at the world origin, not a box that contains nothing: ContainsPoint
// still accepts that point, while ContainsPointXY refuses a box without area.
void Z_OrientedBox::SetEmpty() {
  halfExtents.x = halfExtents.y = halfExtents.z = 0.0f;
  centre.x = centre.y = centre.z = 0.0f;
  orientation = Z_Quaternion();
}

void Z_OrientedBox::SetFromAxisBox(const Z_AxisBox& box) {
  halfExtents = box.halfExtents;
  centre = box.centre;
  orientation = Z_Quaternion();
}

// Starts from a default box and copies only x, y and z, so both w stay 1 and the orientation is
// the default one.
void Z_OrientedBox::FromAxisBox(const Z_AxisBox& box, Z_OrientedBox& out) {
  out = Z_OrientedBox();
  out.centre.x = box.centre.x;
  out.centre.y = box.centre.y;
  out.centre.z = box.centre.z;
  out.halfExtents.x = box.halfExtents.x;
  out.halfExtents.y = box.halfExtents.y;
  out.halfExtents.z = box.halfExtents.z;
}

// The factors stretch the extents along the box's own axes but move the centre along the world
// axes. They should not be negative, since the tests expect extents of zero or more.
void Z_OrientedBox::Scale(const Z_Vector& v) {
  halfExtents.x *= v.x;
  halfExtents.y *= v.y;
  halfExtents.z *= v.z;
  centre.x *= v.x;
  centre.y *= v.y;
  centre.z *= v.z;
}

// The half extents are not touched, so a scale in m moves the centre but does not resize the box.
void Z_OrientedBox::Transform(const Z_Matrix& m) {
  Z_Matrix::TransformPoint(m, centre);
  Z_Quaternion::RotateByMatrix(m, orientation);
}

void Z_OrientedBox::TransformFast(const Z_Matrix& m) {
  Z_Matrix::TransformPointFast(m, centre);
  Z_Quaternion::RotateByMatrix(m, orientation);
}

void Z_OrientedBox::GetPose(Z_Matrix& out) const { out = Z_Matrix(centre, orientation); }

void Z_OrientedBox::Save(Z_ByteWriter& out) const {
  WriteVector4(out, halfExtents);
  WriteVector4(out, centre);
  out.WriteF32(orientation.w);
  out.WriteF32(orientation.x);
  out.WriteF32(orientation.y);
  out.WriteF32(orientation.z);
}

bool Z_OrientedBox::Load(Z_ByteReader& in) {
  Z_Vector q;
  if (!(ReadVector4(in, halfExtents) && ReadVector4(in, centre) && ReadVector4(in, q))) return false;
  // The saved order begins with w, so q.x holds w and q.w holds z. The orientation is replaced
  // only once all three reads have succeeded.
  orientation = Z_Quaternion{q.x, q.y, q.z, q.w};
  return true;
}

bool Z_OrientedBox::Save(Z_File& file) const {
  const Z_Vector q{orientation.w, orientation.x, orientation.y, orientation.z};
  return WriteVector4(file, halfExtents) && WriteVector4(file, centre) && WriteVector4(file, q);
}

bool Z_OrientedBox::Load(Z_File& file) {
  Z_Vector q;
  if (!(ReadVector4(file, halfExtents) && ReadVector4(file, centre) && ReadVector4(file, q))) return false;
  orientation = Z_Quaternion{q.x, q.y, q.z, q.w};
  return true;
}

void Z_OrientedBox::GetFootprintCorners(float margin, Z_Vector corners[4]) const {
  // The margin is widened by √2: margin 1 on a half extent of 2 gives about 3.414.
  const float m = margin * 1.4142135f;
  const float ex = halfExtents.x + m, ey = halfExtents.y + m;
  const float sx[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  Z_Matrix pose;
  GetPose(pose);
  for (int i = 0; i < 4; ++i) {
    // A local z of 0 puts the corners in the plane through the box's centre, not on its bottom
    // face.
    Z_Vector p{sx[i] * ex, sy[i] * ey, 0.0f, 1.0f};
    Z_Matrix::TransformPoint(pose, p);
    corners[i].x = p.x;
    corners[i].y = p.y;
    corners[i].z = p.z;
  }
}

// The direction need not be unit length, since t is applied to the same dir. A zero direction
// misses from outside and returns the origin itself from inside. On a miss, hit is left as it was.
bool Z_OrientedBox::IntersectRay(const Z_Vector& origin, const Z_Vector& dir, Z_Vector& hit, bool fast) const {
  float t;
  if (!SlabTest(*this, origin, dir, 3, fast, t)) return false;
  hit.x = origin.x + t * dir.x;
  hit.y = origin.y + t * dir.y;
  hit.z = origin.z + t * dir.z;
  return true;
}

bool Z_OrientedBox::IntersectsRay(const Z_Vector& origin, const Z_Vector& dir, bool fast) const {
  Z_Vector hit;
  return IntersectRay(origin, dir, hit, fast);
}

bool Z_OrientedBox::IntersectTowardCentre(const Z_Vector& point, Z_Vector& hit) const {
  // A point exactly at the centre has no direction to normalise, so world +y is used: an unturned
  // box at the origin with a y extent of 2 is then hit at (0, 2, 0).
  Z_Vector d{0.0f, 1.0f, 0.0f, 1.0f};
  if (!(point == centre)) {
    Z_Vector::SetDifference(point, centre, d);
    d.NormalizeInPlace();
  }
  // From inside, the ray runs on through the centre to the far side: from (1, 0, 0) in an unturned
  // box of half extent 2 at the origin, the hit is (-2, 0, 0).
  return IntersectRay(point, d, hit, false);
}

bool Z_OrientedBox::IntersectSegment(const Z_Vector& start, const Z_Vector& end, Z_Vector& hit, bool fast) const {
  Z_Vector d;
  Z_Vector::SetDifference(start, end, d);
  if (fast) {
    d.Normalize();
  } else {
    d.NormalizeInPlace();
  }
  if (!IntersectRay(start, d, hit, fast)) return false;
  const float tol = 0.0001f;
  // The hit is on the line through both ends, so lying within their range on each axis puts it
  // between them. The tolerance absorbs rounding, above all on an axis where both ends have the
  // same value.
  if (std::fmin(start.x, end.x) - tol <= hit.x && hit.x <= std::fmax(start.x, end.x) + tol &&
      std::fmin(start.y, end.y) - tol <= hit.y && hit.y <= std::fmax(start.y, end.y) + tol &&
      std::fmin(start.z, end.z) - tol <= hit.z && hit.z <= std::fmax(start.z, end.z) + tol)
    return true;
  Z_Vector ignored;
  // With both ends inside, the exit point lies past the end and fails the range check: from x = 0
  // to 0.5 in a box reaching to 1, the hit is 1. PushOut serves here only as an inside test, and
  // hit keeps that exit point.
  return PushOut(start, ignored, fast) && PushOut(end, ignored, fast);
}

bool Z_OrientedBox::IntersectsSegment(const Z_Vector& start, const Z_Vector& end, bool fast) const {
  Z_Vector hit;
  return IntersectSegment(start, end, hit, fast);
}

bool Z_OrientedBox::IntersectsSegment(const Z_LineSegment& s, bool fast) const {
  return IntersectsSegment(s.start, s.end, fast);
}

bool Z_OrientedBox::IntersectRay2D(const Z_Point2D& origin, const Z_Point2D& dir, Z_Point2D& hit) const {
  float t;
  if (!SlabTest(*this, Z_Vector{origin.x, origin.y, 0.0f, 1.0f}, Z_Vector{dir.x, dir.y, 0.0f, 1.0f}, 2, false, t))
    return false;
  hit.x = origin.x + t * dir.x;
  hit.y = origin.y + t * dir.y;
  return true;
}

bool Z_OrientedBox::IntersectSegment2D(const Z_Point2D& start, const Z_Point2D& end, Z_Point2D& hit) const {
  const float dx = end.x - start.x, dy = end.y - start.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A segment of no length would divide by zero below, so it is tested as a point; hit is not
  // written in this case.
  if (len == 0.0f) return ContainsPointXY(start.x, start.y, 0.002f, false);
  if (!IntersectRay2D(start, Z_Point2D(dx / len, dy / len), hit)) return false;
  const float tol = 0.0001f;
  if (std::fmin(start.x, end.x) - tol <= hit.x && hit.x <= std::fmax(start.x, end.x) + tol &&
      std::fmin(start.y, end.y) - tol <= hit.y && hit.y <= std::fmax(start.y, end.y) + tol)
    return true;
  return ContainsPointXY(start.x, start.y, 0.002f, false) && ContainsPointXY(end.x, end.y, 0.002f, false);
}

// Accepts a point that is on the left of, or on, each edge of the outline, seen in x and y. The
// corners must stay in counter-clockwise order for that sign to hold.
bool Z_OrientedBox::ContainsPointXY(float x, float y, float tol, bool fast) const {
  const float ex = halfExtents.x, ey = halfExtents.y;
  if (ex <= 0.0f && ey <= 0.0f) return false;
  Z_Matrix pose;
  GetPose(pose);
  Z_Vector c[4] = {{-ex, -ey, 0.0f, 1.0f}, {ex, -ey, 0.0f, 1.0f}, {ex, ey, 0.0f, 1.0f}, {-ex, ey, 0.0f, 1.0f}};
  for (auto& p : c) TransformBy(pose, p, fast);
  for (int i = 0; i < 4; ++i) {
    const Z_Vector& a = c[i];
    const Z_Vector& b = c[(i + 1) % 4];
    // This is edge length times distance from the edge, so the slack shrinks as edges grow: a
    // tolerance of 0.002 on an edge of length 2 allows 0.001 outside.
    const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    if (cross < -tol) return false;
  }
  return true;
}

bool Z_OrientedBox::ContainsPoint(const Z_Vector& point, bool fast) const {
  const Z_Vector p = ToBoxSpace(*this, point, fast);
  const Z_Vector& e = halfExtents;
  return -e.x <= p.x && p.x <= e.x && -e.y <= p.y && p.y <= e.y && -e.z <= p.z && p.z <= e.z;
}

bool Z_OrientedBox::IntersectsSphere(const Z_Vector& c, float radius, bool fast) const {
  const Z_Vector p = ToBoxSpace(*this, c, fast);
  // The sum is the squared distance to the nearest point of the box: (3, 2, 0) against half
  // extents of 1 gives 4 + 1 + 0 = 5, so radius 2 misses and radius 3 touches. A centre inside
  // gives 0.
  const float d = AxisDistance2(p.x, halfExtents.x) + AxisDistance2(p.y, halfExtents.y) +
                  AxisDistance2(p.z, halfExtents.z);
  return d <= radius * radius;
}

bool Z_OrientedBox::PushOut(const Z_Vector& point, Z_Vector& out, bool fast) const {
  // The pose is kept beside its inverse because the moved point has to go back to world space at
  // the end.
  Z_Matrix pose;
  GetPose(pose);
  Z_Matrix inv = pose;
  if (fast) {
    inv.InvertSSE();
  } else {
    inv.Invert();
  }
  Z_Vector p = point;
  TransformBy(inv, p, fast);
  const float ex = halfExtents.x, ey = halfExtents.y, ez = halfExtents.z;
  if (p.x < -ex || p.x > ex || p.y < -ey || p.y > ey || p.z < -ez || p.z > ez) return false;
  Z_Vector q = p;
  float d;
  if (p.x > 0.0f) {
    q.x = ex;
    d = ex - p.x;
  } else {
    q.x = -ex;
    d = ex + p.x;
  }
  const float faceY = p.y > 0.0f ? ey : -ey;
  const float depthY = p.y > 0.0f ? ey - p.y : ey + p.y;
  // Restarting from p undoes the move along x, so only one coordinate ends on a face. With extents
  // (2, 1, 1) and p = (1.5, 0.8, 0) the depths are 0.5, 0.2 and 1, and the result is (1.5, 1, 0).
  if (d > depthY) {
    q = p;
    q.y = faceY;
    d = depthY;
  }
  const float faceZ = p.z > 0.0f ? ez : -ez;
  const float depthZ = p.z > 0.0f ? ez - p.z : ez + p.z;
  if (d > depthZ) {
    q = p;
    q.z = faceZ;
  }
  TransformBy(pose, q, fast);
  out = q;
  return true;
}

// Tries 15 axes: three of a, three of b and the nine cross products of their edges. One axis with
// a gap proves the boxes apart, so the cheaper face axes come first. R holds b's axes in a's frame
// and ta the offset between centres in that frame.
bool Z_OrientedBox::Intersects(const Z_OrientedBox& a, const Z_OrientedBox& b) {
  Z_Matrix ma, mb;
  Z_Quaternion::ToMatrix4(a.orientation, ma);
  Z_Quaternion::ToMatrix4(b.orientation, mb);
  const Z_Vector A[3] = {Row(ma, 0), Row(ma, 1), Row(ma, 2)};
  const Z_Vector B[3] = {Row(mb, 0), Row(mb, 1), Row(mb, 2)};
  const float ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
  const float eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
  Z_Vector t;
  Z_Vector::SetDifference(a.centre, b.centre, t);
  float R[3][3], absR[3][3], ta[3];
  for (int i = 0; i < 3; ++i) {
    ta[i] = Z_Vector::Dot(t, A[i]);
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Z_Vector::Dot(A[i], B[j]);
      absR[i][j] = std::fabs(R[i][j]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::fabs(ta[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    if (std::fabs(Z_Vector::Dot(t, B[j])) > ra + eb[j]) return false;
  }
  // Axis A[i] × B[j], worked out from R and ta without forming the vector. For exactly parallel
  // edges both sides come to 0, which does not separate, and the face axes decide.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      const float s = std::fabs(ta[i2] * R[i1][j] - ta[i1] * R[i2][j]);
      if (s > ra + rb) return false;
    }
  }
  return true;
}

bool Z_OrientedBox::IntersectsAxisBox(const Z_AxisBox& a, const Z_OrientedBox& b) {
  Z_OrientedBox oa;
  FromAxisBox(a, oa);
  return Intersects(oa, b);
}

// Only the x and y axes of each box serve as candidates, and halfExtents.z plays no part.
bool Z_OrientedBox::Intersects2D(const Z_OrientedBox& a, const Z_OrientedBox& b, bool fast) {
  Z_Matrix ma, mb;
  Z_Quaternion::ToMatrix4(a.orientation, ma);
  Z_Quaternion::ToMatrix4(b.orientation, mb);
  Z_Vector ax = kAxisX, ay = kAxisY, bx = kAxisX, by = kAxisY;
  TransformBy(ma, ax, fast);
  TransformBy(ma, ay, fast);
  TransformBy(mb, bx, fast);
  TransformBy(mb, by, fast);
  Z_Vector t;
  Z_Vector::SetDifference(a.centre, b.centre, t);
  const Z_Vector* axes[4] = {&ax, &ay, &bx, &by};
  for (const Z_Vector* l : axes) {
    const float ra = a.halfExtents.x * std::fabs(Z_Vector::Dot(ax, *l)) +
                     a.halfExtents.y * std::fabs(Z_Vector::Dot(ay, *l));
    const float rb = b.halfExtents.x * std::fabs(Z_Vector::Dot(bx, *l)) +
                     b.halfExtents.y * std::fabs(Z_Vector::Dot(by, *l));
    if (std::fabs(Z_Vector::Dot(t, *l)) > ra + rb) return false;
  }
  return true;
}

bool Z_OrientedBox::Intersects2DAxisBox(const Z_AxisBox& a, const Z_OrientedBox& b, bool fast) {
  Z_OrientedBox oa;
  FromAxisBox(a, oa);
  return Intersects2D(oa, b, fast);
}

// Compares intervals axis by axis, and touching counts: centres 0 and 3 with extents 1 and 2 meet
// at 1. The negated form makes a NaN on either side report no overlap.
bool Z_OrientedBox::OverlapsAxisBoxUnrotated(const Z_OrientedBox& a, const Z_AxisBox& b) {
  const float ca[3] = {a.centre.x, a.centre.y, a.centre.z}, ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
  const float cb[3] = {b.centre.x, b.centre.y, b.centre.z}, eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
  for (int i = 0; i < 3; ++i)
    if (!(ca[i] - ea[i] <= cb[i] + eb[i] && ca[i] + ea[i] >= cb[i] - eb[i])) return false;
  return true;
}
