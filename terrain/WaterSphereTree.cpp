/*
 * Builds a quadtree over a grid of items and fills its spheres from the leaves up, so a walk can
 * reject whole groups at once. Build must come first, as it fixes the node layout and which leaves
 * hold items. ComputeSpheres then supplies the leaf spheres and calls UniteUpwards, after which
 * Walk can use Test on the nodes.
 */
#include "terrain/WaterSphereTree.h"

#include "foundation/Z_Frustum.h"
#include "foundation/Z_Geometry.h"

bool WaterSphereTree::Build(uint32_t countX, uint32_t countY) {
  Clear();
  if (countX == 0 || countY == 0) return false;
  const uint32_t longer = countX > countY ? countX : countY;
  uint64_t side = 2, nodes = 4;
  // Adds one level per doubling: a 5 x 3 grid gives side 8 and 4 + 16 + 64 = 84 nodes.
  while (side < longer) {
    side *= 2;
    nodes += side * side;
  }
  // Leaves room for child numbers up to 4n + 7 in 32 bits.
  if (nodes > UINT32_MAX / 8) return false;
  side_ = static_cast<uint32_t>(side);
  leafCount_ = side_ * side_;
  countX_ = countX;
  countY_ = countY;
  nodes_.assign(static_cast<size_t>(nodes), Node());
  const uint32_t half = side_ / 2;
  Assign(0, 0, half, 0, half);
  Assign(1, half, side_, 0, half);
  Assign(2, 0, half, half, side_);
  Assign(3, half, side_, half, side_);
  return true;
}

void WaterSphereTree::Clear() {
  nodes_.clear();
  nodes_.shrink_to_fit();
  leafCount_ = side_ = countX_ = countY_ = 0;
  rootCentre_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  rootRadius_ = 0.0f;
}

void WaterSphereTree::Assign(uint32_t node, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  Node& n = nodes_[node];
  // Leaves fill the end of the array. By this depth the range is a single cell, so x0 and y0 name
  // it.
  if (node >= FirstLeaf()) {
    const bool onGrid = x0 < countX_ && y0 < countY_;
    n.flags = onGrid ? kLeafWithItem : kEmpty;
    n.item = onGrid ? static_cast<int32_t>(x0 + y0 * countX_) : -1;
    return;
  }
  n.flags = kInner;
  n.item = -1;
  const uint32_t mx = x0 + (x1 - x0) / 2, my = y0 + (y1 - y0) / 2;
  const uint32_t c = 4 * node + 4;
  Assign(c, x0, mx, y0, my);
  Assign(c + 1, mx, x1, y0, my);
  Assign(c + 2, x0, mx, my, y1);
  Assign(c + 3, mx, x1, my, y1);
}

namespace {

// Children of no item take part as the point (0, 0, 0), as they always have.
void Unite(const WaterSphereTree::Node* four, Z_Vector& centre, float& radius) {
  Z_Vector a = four[0].centre, b = four[2].centre;
  float ra = four[0].radius, rb = four[2].radius;
  MergeSphere(a, ra, four[1].centre, four[1].radius);
  MergeSphere(b, rb, four[3].centre, four[3].radius);
  MergeSphere(a, ra, b, rb);
  centre = a;
  radius = ra;
}

}  // namespace

void WaterSphereTree::UniteUpwards() {
  // Counts down because children have higher numbers than their parent and must be finished first.
  // With side 2 the four roots are leaves and the loop does nothing.
  for (uint32_t n = FirstLeaf(); n-- > 0;) Unite(&nodes_[4 * n + 4], nodes_[n].centre, nodes_[n].radius);
  if (nodes_.size() >= 4) Unite(&nodes_[0], rootCentre_, rootRadius_);
}

bool WaterSphereTree::Test(const Z_Frustum& frustum, const Node& node, bool& inside) {
  bool whole = false;
  if (!frustum.TestSphere(node.centre, node.radius, whole)) return false;
  // Written only when the sphere passes, so a rejected node leaves the caller's flag alone.
  inside = whole;
  return true;
}
