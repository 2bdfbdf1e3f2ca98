#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_Vector.h"
#include "pathing/SurfaceRouteTable.h"

class MeshTriangleGrid;
class SurfaceTriangle;
struct Z_LineSegment;
struct Z_Matrix;

// A ground segment under the edge by which a walkable surface meets the
// ground: connection sets hang one piece per such segment into the regions.
struct SurfacePiece {
  Z_Vector start{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector end{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t mask = 0;
};

// The walkable surface of one object: its triangles in world space with their
// adjacency and masks, a grid of the triangles for point and ray queries
// (layout 1, 4 triangles per cell, in world space so the identity pose
// serves), the per-movement-class route tables, the pieces where it meets
// the ground and the connection set made for it. Lockstep state: every query
// visits triangles in a fixed order.
class WalkableSurfaceSet {
 public:
  // Corners closer than this in every coordinate count as one.
  static constexpr float kNeighbourTolerance = 0.01f;
  // An open edge whose two ends lie this close to the terrain is a piece.
  static constexpr float kGroundTolerance = 0.5f;
  static constexpr float kHeightLimit = 2.0f;     // FindTriangleAt's limit flag
  static constexpr float kCollectBand = 3.0f;     // FindTrianglesAt
  static constexpr float kPickRangeSquared = 10000.0f;

  WalkableSurfaceSet();
  ~WalkableSurfaceSet();
  WalkableSurfaceSet(const WalkableSurfaceSet&) = delete;
  WalkableSurfaceSet& operator=(const WalkableSurfaceSet&) = delete;

  // Vertices taken into world space by the transform; triangle t has corners
  // corners[3t..3t+2] and mask masks[t] (0 when masks is null). False (and
  // nothing kept) when a corner index is not below vertexCount or there are
  // no triangles. Links neighbours, builds the grid and finds the pieces.
  bool Build(const Z_Vector* vertices, uint32_t vertexCount, const uint32_t* corners, const uint32_t* masks,
             uint32_t triangleCount, const Z_Matrix& transform);
  // Two triangles are neighbours across an edge when both of its ends are
  // equal within kNeighbourTolerance on every axis.
  void LinkAdjacent();
  // The route tables as the engine file holds them (header tag "WSRT",
  // version 1): class count K, then K tables. False on any check that fails;
  // the set then has no tables (every class unreachable).
  bool LoadRouteTables(const uint8_t* data, uint64_t size);
  // The pieces: every open edge (no neighbour) whose two ends lie within
  // kGroundTolerance of the terrain, in triangle and edge order. Needs the
  // terrain, so the battle load asks for it once the pathing grids exist;
  // pieces given by SetPieces are kept.
  void FindGroundPieces();
  // Gives the pieces directly (tests, tools).
  void SetPieces(const std::vector<SurfacePiece>& pieces) {
    pieces_ = pieces;
    piecesGiven_ = true;
  }

  // The triangle under (x, y) whose hit is nearest z, among those that accept
  // the mask (any for mask 0); with the limit flag only hits within 2.0 of z.
  SurfaceTriangle* FindTriangleAt(const Z_Vector& point, int32_t mask, bool limit) const;
  // Every triangle under (x, y) that accepts the mask and lies strictly
  // within 3.0 of z, in the reverse of the grid cell's order.
  void FindTrianglesAt(const Z_Vector& point, std::vector<SurfaceTriangle*>& out, int32_t mask) const;
  // Every triangle tried against the ray (no grid); the hit nearest the
  // reference height wins.
  SurfaceTriangle* FindPiercedTriangle(const Z_LineSegment& ray, Z_Vector& hit, float referenceHeight) const;
  // The hit nearest the ray's origin (squared distance below 10000.0) among
  // triangles that accept the mask; hit written only on success.
  SurfaceTriangle* PickTriangle(const Z_LineSegment& ray, Z_Vector& hit, int32_t mask) const;
  bool IsHitByRay(const Z_LineSegment& ray, int32_t mask) const;
  // The plane height of the highest triangle under (x, y) accepting the mask;
  // false when there is none.
  bool SurfaceHeightAt(float x, float y, int32_t mask, float& height) const;
  // Whether (x, y) lies within the set's planar bounds (its footprint).
  bool FootprintHolds(float x, float y, float margin) const;
  // The bounds FootprintHolds tests with no margin; false when it holds for
  // no point at all (no triangles, or bounds without an inside).
  bool FootprintBounds(float& minX, float& minY, float& maxX, float& maxY) const;
  bool RayHitsBox(const Z_LineSegment& ray) const;

  const SurfaceRouteTable* RouteTable(int32_t movementClass) const;
  uint32_t RouteTableCount() const { return uint32_t(routes_.size()); }
  SurfaceTriangle* Triangle(uint32_t i) const;
  uint32_t TriangleCount() const { return triangleCount_; }
  const std::vector<Z_Vector>& Vertices() const { return vertices_; }
  const std::vector<SurfacePiece>& Pieces() const { return pieces_; }
  const MeshTriangleGrid& Grid() const { return *grid_; }

  uint32_t id = 0;
  uint8_t active = 1;
  uint32_t connectionSetId = 0;  // 0: none
  uint32_t ownerHandle = 0xFFFFFFFFu;  // the object whose model carries the surface

 private:
  void CellTriangles(float x, float y, std::vector<SurfaceTriangle*>& out) const;

  std::vector<Z_Vector> vertices_;
  std::unique_ptr<SurfaceTriangle[]> triangles_;
  uint32_t triangleCount_ = 0;
  std::unique_ptr<MeshTriangleGrid> grid_;
  std::vector<SurfaceRouteTable> routes_;
  std::vector<SurfacePiece> pieces_;
  bool piecesGiven_ = false;
  float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};
