/*
 * Owns a heap array of triangle indices, rebuilt from a linked list and sized by the list's count
 * before the nodes are copied.
 */
#include "render/TriangleGridCell.h"

TriangleGridCell::~TriangleGridCell() {
  delete[] triangles;
  triangles = nullptr;
}

int32_t TriangleGridCell::FirstTriangle() {
  if (count == 0) return -1;
  ++lookups;
  return int32_t(triangles[0]);
}

void TriangleGridCell::SetTriangles(const Z_ValueList<uint32_t>& list) {
  delete[] triangles;
  // Cleared so that an empty list leaves no dangling pointer.
  triangles = nullptr;
  count = list.Count();
  if (count == 0) return;
  triangles = new uint32_t[count];
  uint32_t i = 0;
  for (auto* n = list.Head(); n; n = n->next) triangles[i++] = n->value;
}
