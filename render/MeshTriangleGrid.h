#pragma once
#include <cstdint>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "render/TriangleGridCell.h"

class Z_Mesh;
class SurfaceTriangle;
struct Z_LineSegment;
struct Z_Matrix;
struct Z_OrientedBox;
struct Z_Quaternion;
struct Z_Rect;

// A uniform grid of triangle lists over the padded bounding box of one mesh,
// in the mesh's own space, for picking a model's exact triangles. Queries take
// the pose of the mesh's owner (world point = local point rotated by the
// rotation, plus the position). Along x and y cell i spans origin +
// i·cellSize .. origin + (i + 1)·cellSize; layers run downward from the top
// face (layer 0 on top). A cell lists the triangles with an edge reaching
// into it, in descending index order.
class MeshTriangleGrid {
 public:
  // Which axes the cell counts are chosen on (the others hold one cell).
  enum Layout : uint32_t { kLayoutVolume = 0, kLayoutGround = 1, kLayoutVerticalXZ = 2, kLayoutVerticalYZ = 3 };
  // A pick ignores hits this far (squared) or farther from its start.
  static constexpr float kPickRangeSquared = 10000.0f;

  MeshTriangleGrid() = default;
  ~MeshTriangleGrid();
  MeshTriangleGrid(const MeshTriangleGrid&) = delete;
  MeshTriangleGrid& operator=(const MeshTriangleGrid&) = delete;

  // The mesh's triangle records (Z_Mesh::BuildTriangles) must exist. Triangles
  // flagged 2 are left out; the rest are numbered in mesh order, linked to
  // their neighbours across shared edges, and filled into the cells. The mesh
  // must outlive the grid (its positions are borrowed). Always true.
  bool Build(const Z_Mesh& mesh, uint32_t layout, uint32_t trianglesPerCell);
  // Cells over the caller's triangles (borrowed, neither filtered nor linked),
  // measured over the mesh. Always true.
  bool BuildFromTriangles(uint32_t triangleCount, SurfaceTriangle* triangles, const Z_Mesh& mesh, uint32_t layout,
                          uint32_t trianglesPerCell);
  // Cells over the caller's triangles and positions (both borrowed), measured
  // over the positions. Always true.
  bool BuildFromPositions(uint32_t triangleCount, SurfaceTriangle* triangles, const Z_Vector* positions,
                          uint32_t positionCount, uint32_t layout, uint32_t trianglesPerCell);
  // Borrows the caller's triangles and positions.
  void SetTriangles(SurfaceTriangle* triangles, uint32_t triangleCount, const Z_Vector* positions,
                    uint32_t positionCount);
  // Stores the inverse of the pose; later point-to-cell lookups use it and
  // ignore the pose they are given.
  void SetTransform(const Z_Vector& position, const Z_Quaternion& rotation);
  void PrepareTriangles();
  // Frees what the grid owns; borrowed triangles and measurements stay.
  void Release();

  // No bounds checks.
  TriangleGridCell* GetCell(uint32_t x, uint32_t y, uint32_t layer) const {
    return &cells_[(uint64_t(x) * countY_ + y) * countZ_ + layer];
  }
  // The cell holding a world point. On a grid of several layers a point
  // outside the box has none; a one-layer grid puts it in a border cell.
  TriangleGridCell* CellAt(const Z_Vector& point, const Z_Vector& position, const Z_Quaternion& rotation) const;
  bool CellIndicesAt(const Z_Vector& point, const Z_Vector& position, const Z_Quaternion& rotation, uint32_t& x,
                     uint32_t& y, uint32_t& layer) const;

  // Tests against the whole grid's box placed in the world. A ray is
  // {origin, unit direction}.
  bool RayHitsBox(const Z_LineSegment& ray, const Z_Vector& position, const Z_Quaternion& rotation) const;
  bool SegmentHitsBox(const Z_LineSegment& segment, const Z_Vector& position, const Z_Quaternion& rotation) const;
  bool SphereHitsBox(const Z_Vector& centre, float radius, const Z_Vector& position,
                     const Z_Quaternion& rotation) const;

  // Each empties out, then pushes every cell met (by the cell grown half a
  // cell on every side) at the head: the list runs from the last cell visited
  // (x outermost, then y, then layer) back to the first.
  void CellsHitByRay(const Z_LineSegment& ray, const Z_Vector& position, const Z_Quaternion& rotation,
                     Z_List<TriangleGridCell>& out) const;
  void CellsHitBySegment(const Z_LineSegment& segment, const Z_Vector& position, const Z_Quaternion& rotation,
                         Z_List<TriangleGridCell>& out) const;
  void CellsHitBySphere(const Z_Vector& centre, float radius, const Z_Vector& position,
                        const Z_Quaternion& rotation, Z_List<TriangleGridCell>& out) const;
  // Columns whose top cell overlaps the ground rectangle, all their layers.
  void CellsInRectangle(const Z_Rect& rect, const Z_Vector& position, const Z_Quaternion& rotation,
                        Z_List<TriangleGridCell>& out, bool fast) const;

  // The triangle met nearest the segment's start (or the sphere's centre),
  // within kPickRangeSquared; on equal distances the first tested wins. The
  // out point is written only when a triangle is answered. A segment pick
  // leaves the answer's world-space plane in its `plane`.
  SurfaceTriangle* PickSegment(const Z_LineSegment& segment, const Z_Vector& position, const Z_Quaternion& rotation,
                               Z_Vector& hit);
  SurfaceTriangle* PickSphere(const Z_Vector& centre, float radius, const Z_Vector& position,
                              const Z_Quaternion& rotation, Z_Vector& closest);

  const Z_Vector* GetPositions() const { return positions_; }
  uint32_t GetPositionCount() const { return positionCount_; }
  SurfaceTriangle* GetTriangles() const { return triangles_; }
  uint32_t GetTriangleCount() const { return triangleCount_; }
  bool HasBorrowedTriangles() const { return borrowedTriangles_; }
  bool HasCells() const { return cells_ != nullptr; }
  const Z_Matrix* GetInverseTransform() const { return inverseTransform_; }
  const Z_AxisBox& GetBox() const { return box_; }
  const Z_Vector& GetCentre() const { return centre_; }
  const Z_Vector& GetOrigin() const { return origin_; }
  float GetSizeX() const { return sizeX_; }
  float GetSizeY() const { return sizeY_; }
  float GetSizeZ() const { return sizeZ_; }
  uint32_t GetCountX() const { return countX_; }
  uint32_t GetCountY() const { return countY_; }
  uint32_t GetCountZ() const { return countZ_; }
  float GetCellSizeX() const { return cellSizeX_; }
  float GetCellSizeY() const { return cellSizeY_; }
  float GetCellSizeZ() const { return cellSizeZ_; }

 private:
  void CollectTriangles(const Z_Mesh& mesh);
  void LinkNeighbours();
  void ComputeBounds(const Z_Mesh& mesh);
  void ComputeBoundsBetween(const Z_Vector& lo, const Z_Vector& hi);
  void ChooseCellCounts(uint32_t layout, uint32_t trianglesPerCell);
  void FillCells();
  void FillCell(TriangleGridCell& cell, const Z_OrientedBox& box, const float* triangleBounds) const;
  bool LocalPoint(const Z_Vector& point, const Z_Vector& position, const Z_Quaternion& rotation, Z_Vector& local,
                  uint32_t& x, uint32_t& y, uint32_t& layer) const;
  void CollectCells(int kind, const Z_LineSegment* segment, const Z_Vector* centre, float radius,
                    const Z_Vector& position, const Z_Quaternion& rotation, Z_List<TriangleGridCell>& out) const;

  const Z_Vector* positions_ = nullptr;
  TriangleGridCell* cells_ = nullptr;  // countX · countY · countZ, layer fastest
  Z_Matrix* inverseTransform_ = nullptr;
  bool borrowedTriangles_ = false;
  Z_AxisBox box_;
  Z_Vector centre_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector origin_{0.0f, 0.0f, 0.0f, 1.0f};
  float sizeX_ = 0.0f, sizeY_ = 0.0f, sizeZ_ = 0.0f;
  uint32_t countX_ = 0, countY_ = 0, countZ_ = 0;
  float cellSizeX_ = 0.0f, cellSizeY_ = 0.0f, cellSizeZ_ = 0.0f;
  uint32_t triangleCount_ = 0;
  SurfaceTriangle* triangles_ = nullptr;
  uint32_t positionCount_ = 0;
};
