/*
 * Lays a square quadtree out in one flat array, level after level, so children are found by
 * arithmetic. Build shapes the tree and flags the leaves, the caller fills in the leaf spheres,
 * and MergeBounds then folds them upwards. A radius of 0 stands for no bounds and is skipped when
 * merging.
 */
#include "terrain/Z_TerrainQuadTree.h"

#include "foundation/Z_Geometry.h"

void Z_TerrainQuadTree::Build(uint32_t countX, uint32_t countY) {
  Clear();
  const uint32_t most = countX > countY ? countX : countY;
  side = 2;
  while (side < most) side *= 2;
  leafCount = side * side;
  uint32_t total = 0;
  // Levels hold 4, 16, 64 and so on. For 5 x 3 items side is 8, which gives 64 leaves, 84 nodes
  // and 20 inner ones, so the leaves are nodes 20 to 83.
  for (uint32_t level = 4; level <= leafCount; level *= 4) total += level;
  innerCount = total - leafCount;
  nodes.assign(total, Node());
  const uint32_t half = side / 2;
  for (uint32_t k = 0; k < 4; ++k) Assign(k, (k & 1u) * half, (k >> 1) * half, half, countX, countY);
}

void Z_TerrainQuadTree::Assign(uint32_t n, uint32_t a0, uint32_t b0, uint32_t span, uint32_t countX,
                               uint32_t countY) {
  Node& node = nodes[n];
  if (n >= innerCount) {
    node.a = a0;
    node.b = b0;
    node.flags = a0 < countX && b0 < countY ? kLeaf : kEmpty;
    return;
  }
  node.flags = kInner;
  const uint32_t half = span / 2;
  for (uint32_t k = 0; k < 4; ++k)
    Assign(4 * n + 4 + k, a0 + (k & 1u) * half, b0 + (k >> 1) * half, half, countX, countY);
}

void Z_TerrainQuadTree::Clear() {
  nodes.clear();
  side = leafCount = innerCount = 0;
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  radius = 0.0f;
}

namespace {

void Merge(Z_Vector& centre, float& radius, const Z_TerrainQuadTree::Node& child) {
  if (child.radius == 0.0f) return;
  if (radius == 0.0f) {
    centre = child.centre;
    radius = child.radius;
    return;
  }
  MergeSphere(centre, radius, child.centre, child.radius);
}

}  // namespace

void Z_TerrainQuadTree::MergeBounds() {
  // Runs downwards because children have higher numbers than their parent, so their spheres are
  // final when merged.
  for (uint32_t n = innerCount; n-- > 0;) {
    Node& node = nodes[n];
    node.centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    node.radius = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) Merge(node.centre, node.radius, nodes[4 * n + 4 + k]);
  }
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  radius = 0.0f;
  for (uint32_t k = 0; k < 4 && k < nodes.size(); ++k) Merge(centre, radius, nodes[k]);
}

int32_t Z_TerrainQuadTree::FindLeaf(uint32_t a, uint32_t b) const {
  if (nodes.empty() || a >= side || b >= side) return -1;
  uint32_t half = side / 2;
  uint32_t n = (a >= half ? 1u : 0u) + (b >= half ? 2u : 0u);
  a %= half;
  b %= half;
  // Keeps a and b relative to the current square. In a tree of side 8, item (4, 2) goes through
  // nodes 1 and 10 to leaf 44.
  while (nodes[n].flags == kInner) {
    half /= 2;
    n = 4 * n + 4 + (a >= half ? 1u : 0u) + (b >= half ? 2u : 0u);
    a %= half;
    b %= half;
  }
  return nodes[n].flags == kLeaf ? static_cast<int32_t>(n) : -1;
}
