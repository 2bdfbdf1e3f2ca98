#pragma once
// The closed triangle adjacency of one mesh, shared by every shadow caster
// drawn from it. Corners are distinct-position numbers, so two triangles that
// meet through different vertices at the same position are still neighbours.
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class Z_Mesh;

class Z_ShadowMesh {
 public:
  struct Triangle {
    uint16_t corners[3];
    // Neighbour across (first, second), (second, third), (third, first).
    int32_t neighbours[3];
  };
  // A volume of more positions than this cannot fit the shared vertex buffer
  // (each position is written twice), and its indices would leave 16 bits.
  static constexpr uint32_t kMaxPositions = 2730;

  // False when a triangle has an edge no other triangle shares (the mesh is
  // not closed), when a corner is out of range or the mesh is too large.
  bool BuildFromMesh(const Z_Mesh& mesh);
  // The same from distinct-position corners (three per triangle) and the
  // rest positions a caster without a skinned mesh draws from.
  bool Build(const std::vector<uint16_t>& corners, const std::vector<Z_Vector>& positions);
  void Clear();

  // The first neighbour k != i, in triangle order, across each edge; -1 when
  // none. Sorting the edges keeps this n log n where a search per edge would
  // be quadratic.
  static void FindNeighbours(std::vector<Triangle>& triangles);
  // The same by searching every triangle for each edge: the reference the
  // edge table must agree with, and what it is measured against.
  static void FindNeighboursBySearch(std::vector<Triangle>& triangles);

  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
  std::vector<Triangle> triangles;
  std::vector<Z_Vector> restPositions;
  uint32_t useCount = 0;
};
