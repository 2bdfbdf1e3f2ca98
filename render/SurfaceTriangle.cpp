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
      neighbours[e] = other;
      return true;
    }
  }
  return false;
}

void SurfaceTriangle::Prepare(const MeshTriangleGrid& grid) {
  const Z_Vector* positions = grid.GetPositions();
  const Z_Vector& v0 = positions[vertices[0]];
  const Z_Vector& v1 = positions[vertices[1]];
  const Z_Vector& v2 = positions[vertices[2]];
  Z_Plane::FromPoints(v0, v1, v2, plane);
  const Z_Vector* corners[3] = {&v0, &v1, &v2};
  Z_Vector sum{0.0f, 0.0f, 0.0f, 1.0f};
  for (int e = 0; e < 3; ++e) {
    const Z_Vector& a = *corners[e];
    const Z_Vector& b = *corners[(e + 1) % 3];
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
  centre = sum / 3.0f;
}

void SurfaceTriangle::WorldCorners(const MeshTriangleGrid& grid, const Z_Vector& position,
                                   const Z_Quaternion& rotation, Z_Vector out[3]) const {
  Z_Matrix pose;
  pose.Identity();
  pose.SetPositionRotation(position, rotation);
  const Z_Vector* positions = grid.GetPositions();
  for (int k = 0; k < 3; ++k) {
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
