/*
 * Derives a triangle's plane, edges and centre from shared positions and tests the triangle
 * against rays, segments, spheres and movement masks. Compute must run before IntersectSegment and
 * NearestBoundaryPoint, which use the stored plane and edges. HitBySegment and TouchesSphere
 * instead take the corners to world space on each call; HitBySegment also overwrites the stored
 * plane, so Compute must run again before the first two are used in local space.
 */
#include "render/SurfaceTriangle.h"

#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "render/MeshTriangleGrid.h"

bool SurfaceTriangle::SharesEdge(SurfaceTriangle* other, int i, int j) {
  const uint32_t a = other->vertices[i], b = other->vertices[j];
  for (int e = 0; e < 3; ++e) {
    const uint32_t p = vertices[e], q = vertices[(e + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) {
      // Only this side is linked; the other triangle needs its own call. Corners are matched by
      // index, so equal positions under different indices do not count as shared.
      neighbours[e] = other;
      return true;
    }
  }
  return false;
}

void SurfaceTriangle::Prepare(const MeshTriangleGrid& grid) { Compute(grid.GetPositions()); }

void SurfaceTriangle::Compute(const Z_Vector* positions) {
  const Z_Vector& v0 = positions[vertices[0]];
  const Z_Vector& v1 = positions[vertices[1]];
  const Z_Vector& v2 = positions[vertices[2]];
  Z_Plane::FromPoints(v0, v1, v2, plane);
  const Z_Vector* corners[3] = {&v0, &v1, &v2};
  Z_Vector sum{0.0f, 0.0f, 0.0f, 1.0f};
  for (int e = 0; e < 3; ++e) {
    const Z_Vector& a = *corners[e];
    const Z_Vector& b = *corners[(e + 1) % 3];
    // An edge from (0, 0) to (2, 0) gets the normal (0, -2), which is as long as the edge is in
    // the ground plane.
    SurfaceEdge& edge = edges[e];
    edge.start = Z_Vector{a.x, a.y, a.z, 1.0f};
    edge.end = Z_Vector{b.x, b.y, b.z, 1.0f};
    // The edge direction turned a quarter turn in the ground plane: outward
    // for a triangle wound counter-clockwise seen from above.
    edge.normal = Z_Vector{b.y - a.y, a.x - b.x, 0.0f, 1.0f};
    Z_Vector m;
    Z_Vector::Add(a, b, m);
    midpoints[e] = m / 2.0f;
    Z_Vector::Add(sum, midpoints[e], sum);
  }
  // The mean of the edge midpoints is the mean of the corners.
  centre = sum / 3.0f;
}

bool SurfaceTriangle::IntersectSegment(const Z_LineSegment& ray, Z_Vector& hit) const {
  return IntersectRayTriangle(ray, edges[0].start, edges[1].start, edges[2].start, plane, hit);
}

// Masks that do not leave 7 or 9 after the remainder are refused: 41 acts as 9, while -1 becomes
// 31 and fails.
bool SurfaceTriangle::AcceptsMask(int32_t movementMask) const {
  const uint32_t t = (1u << (static_cast<uint32_t>(movementMask) % 32u)) & flags;
  return ((t & (1u << 9)) != 0 && disabled == 0) || (t & (1u << 7)) != 0;
}

// A point inside the triangle is moved to its border as well.
Z_Vector SurfaceTriangle::NearestBoundaryPoint(const Z_Vector& point) const {
  float best = 0.0f;
  Z_Vector result{point.x, point.y, 0.0f, 1.0f};
  for (int e = 0; e < 3; ++e) {
    const Z_LineSegment flat(Z_Vector{edges[e].start.x, edges[e].start.y, 0.0f, 1.0f},
                             Z_Vector{edges[e].end.x, edges[e].end.y, 0.0f, 1.0f});
    Z_Vector q;
    ClosestPointOnSegment(flat, Z_Vector{point.x, point.y, 0.0f, 1.0f}, q);
    const float dx = q.x - point.x, dy = q.y - point.y, d = dx * dx + dy * dy;
    // The first edge is taken outright because best starts at 0, which no distance could beat; on
    // a tie the earlier edge stays.
    if (e == 0 || d < best) {
      best = d;
      result = Z_Vector{q.x, q.y, 0.0f, 1.0f};
    }
  }
  result.z = plane.GetZAt(result.x, result.y);
  return result;
}

void SurfaceTriangle::WorldCorners(const MeshTriangleGrid& grid, const Z_Vector& position,
                                   const Z_Quaternion& rotation, Z_Vector out[3]) const {
  Z_Matrix pose;
  pose.Identity();
  pose.SetPositionRotation(position, rotation);
  const Z_Vector* positions = grid.GetPositions();
  for (int k = 0; k < 3; ++k) {
    // The pose is applied to a copy, so the grid's positions stay in local space.
    out[k] = positions[vertices[k]];
    Z_Matrix::TransformPoint(pose, out[k]);
  }
}

bool SurfaceTriangle::HitBySegment(const Z_LineSegment& segment, Z_Vector& hit, const MeshTriangleGrid& grid,
                                   const Z_Vector& position, const Z_Quaternion& rotation) {
  Z_Vector v[3];
  WorldCorners(grid, position, rotation, v);
  Z_Plane::FromPoints(v[0], v[1], v[2], plane);
  return IntersectSegmentTriangle(plane, segment.start, segment.end, v[0], v[1], v[2], hit);
}

bool SurfaceTriangle::TouchesSphere(const Z_Vector& c, float radius, Z_Vector& closest, const MeshTriangleGrid& grid,
                                    const Z_Vector& position, const Z_Quaternion& rotation) const {
  Z_Vector v[3];
  WorldCorners(grid, position, rotation, v);
  return SphereTouchesTriangle(v[0], v[1], v[2], c, radius, closest);
}
