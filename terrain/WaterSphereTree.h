#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

struct Z_Frustum;

// A quadtree of bounding spheres over a countX x countY grid of items. The
// leaves form a square whose side is the smallest power of two (at least 2)
// not below the longer side of the grid; leaf (a, b) holds item a + b x countX
// when it lies on the grid and is empty otherwise. Nodes are stored level by
// level: the four roots are 0..3 and node n's children 4n + 4 .. 4n + 7.
class WaterSphereTree {
 public:
  enum Flags : uint32_t { kLeafWithItem = 0, kInner = 1, kEmpty = 2 };

  struct Node {
    int32_t item = -1;
    uint32_t flags = kEmpty;
    Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 0.0f;
  };

  // Sizes the tree and assigns the leaves; false for an empty grid or one too
  // large for 32-bit node numbers.
  bool Build(uint32_t countX, uint32_t countY);
  void Clear();
  // Gives every leaf with an item its item's sphere, then makes every inner
  // node and the root sphere the union of their children's.
  template <class SphereOf>
  void ComputeSpheres(SphereOf sphereOf) {
    for (uint32_t n = FirstLeaf(); n < nodes_.size(); ++n)
      if (nodes_[n].flags == kLeafWithItem) sphereOf(nodes_[n].item, nodes_[n].centre, nodes_[n].radius);
    UniteUpwards();
  }
  // Calls visit(item, inside) for every leaf with an item whose sphere the
  // frustum may see; inside is true when an enclosing sphere lay wholly inside.
  template <class Visit>
  void Walk(const Z_Frustum& frustum, bool inside, Visit visit) const {
    for (uint32_t n = 0; n < 4 && n < nodes_.size(); ++n) WalkNode(frustum, n, inside, visit);
  }

  uint32_t NodeCount() const { return static_cast<uint32_t>(nodes_.size()); }
  uint32_t LeafCount() const { return leafCount_; }
  uint32_t Side() const { return side_; }
  uint32_t FirstLeaf() const { return NodeCount() - leafCount_; }
  const Node& NodeAt(uint32_t n) const { return nodes_[n]; }
  const Z_Vector& RootCentre() const { return rootCentre_; }
  float RootRadius() const { return rootRadius_; }

 private:
  void Assign(uint32_t node, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
  void UniteUpwards();
  static bool Test(const Z_Frustum& frustum, const Node& node, bool& inside);

  template <class Visit>
  void WalkNode(const Z_Frustum& frustum, uint32_t n, bool inside, Visit& visit) const {
    const Node& node = nodes_[n];
    if (node.flags == kEmpty || node.radius == 0.0f) return;
    if (!inside && !Test(frustum, node, inside)) return;
    if (node.flags == kLeafWithItem) {
      visit(node.item, inside);
      return;
    }
    for (uint32_t c = 4 * n + 4; c < 4 * n + 8; ++c) WalkNode(frustum, c, inside, visit);
  }

  std::vector<Node> nodes_;
  uint32_t leafCount_ = 0, side_ = 0, countX_ = 0, countY_ = 0;
  Z_Vector rootCentre_{0.0f, 0.0f, 0.0f, 1.0f};
  float rootRadius_ = 0.0f;
};
