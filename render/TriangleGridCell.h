#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"

// One cell of a mesh triangle grid: the indices of the grid triangles whose
// edges reach into it, in the order they were listed.
class TriangleGridCell {
 public:
  TriangleGridCell() = default;
  ~TriangleGridCell();
  TriangleGridCell(const TriangleGridCell&) = delete;
  TriangleGridCell& operator=(const TriangleGridCell&) = delete;

  // -1 for an empty cell; otherwise counts one lookup and answers the first index.
  int32_t FirstTriangle();
  // Replaces the indices by the list's values, head to tail.
  void SetTriangles(const Z_ValueList<uint32_t>& list);

  uint32_t* triangles = nullptr;
  uint32_t count = 0;
  uint32_t lookups = 0;
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
};
