#pragma once
#include <cstdint>

#include "foundation/Z_Plane.h"
#include "foundation/Z_Vector.h"

class MeshTriangleGrid;
class WalkableSurfaceSet;
struct Z_LineSegment;
struct Z_Quaternion;

// One edge of a surface triangle: its ends and its normal in the ground plane.
struct SurfaceEdge {
  Z_Vector start{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector end{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector normal{0.0f, 0.0f, 0.0f, 1.0f};
};

// A triangle of a walkable surface, also the element of a mesh triangle grid.
// Its corners are position indices into the positions of the grid that holds
// it; edge e runs from vertices[e] to vertices[(e + 1) % 3] (0: v0-v1,
// 1: v1-v2, 2: v2-v0), and neighbours[e] is the triangle across that edge.
// On a walkable surface `flags` is the triangle's movement mask: bit 9 lets
// ordinary movers (movement mask 9) walk it while it is enabled, bit 7 lets
// movement mask 7 walk it even while disabled.
class SurfaceTriangle {
 public:
  SurfaceTriangle() = default;
  ~SurfaceTriangle() = default;
  SurfaceTriangle(const SurfaceTriangle&) = delete;
  SurfaceTriangle& operator=(const SurfaceTriangle&) = delete;

  int32_t GetIndex() const { return index; }

  void LinkNeighbour(int edge, SurfaceTriangle* other) { neighbours[edge] = other; }
  // When other's vertices i and j form an edge of this triangle (either
  // direction, edges tested 0, 1, 2), links that edge to other and answers
  // true; otherwise nothing changes.
  bool SharesEdge(SurfaceTriangle* other, int i, int j);

  // Plane, edge records, edge midpoints and centre from the grid's positions.
  void Prepare(const MeshTriangleGrid& grid);
  // The same from a vertex array the corner indices point into: the plane of
  // the three corners, the edges with their normals in the ground plane (the
  // edge direction turned a quarter turn, not normalised), the edge
  // midpoints and the centroid.
  void Compute(const Z_Vector* vertices);

  // ray = {origin, direction}: true when the ray meets the triangle's plane at
  // a distance of 0 or more along the direction, inside the triangle (0.002
  // tolerance); hit = the crossing. Uses the computed plane and edges.
  bool IntersectSegment(const Z_LineSegment& ray, Z_Vector& hit) const;
  // t = (1 << (m mod 32)) & flags, the remainder taken unsigned: bit 9 of t
  // on an enabled triangle, or bit 7 of t on any.
  bool AcceptsMask(int32_t movementMask) const;
  // The point nearest (x, y) in the ground plane among the nearest points of
  // the three edges, with z the plane's height there.
  Z_Vector NearestBoundaryPoint(const Z_Vector& point) const;

  // The corners taken into world space by the pose (position, rotation). The
  // plane of the world corners is stored in `plane`; true when the segment
  // crosses it inside the triangle (hit = the crossing).
  bool HitBySegment(const Z_LineSegment& segment, Z_Vector& hit, const MeshTriangleGrid& grid,
                    const Z_Vector& position, const Z_Quaternion& rotation);
  // True when the triangle's closest point to centre (out) lies strictly
  // within radius; the plane is left alone.
  bool TouchesSphere(const Z_Vector& centre, float radius, Z_Vector& closest, const MeshTriangleGrid& grid,
                     const Z_Vector& position, const Z_Quaternion& rotation) const;

  int32_t index = -1;
  WalkableSurfaceSet* set = nullptr;  // the walkable surface holding it, if any
  uint8_t disabled = 0;
  uint32_t flags = 0;
  uint32_t vertices[3] = {0, 0, 0};
  SurfaceTriangle* neighbours[3] = {nullptr, nullptr, nullptr};
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector midpoints[3] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  Z_Plane plane;
  SurfaceEdge edges[3];

 private:
  void WorldCorners(const MeshTriangleGrid& grid, const Z_Vector& position, const Z_Quaternion& rotation,
                    Z_Vector out[3]) const;
};
