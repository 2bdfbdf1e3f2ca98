#pragma once
// The bounding-sphere quadtree that the patches of a terrain and the tiles of
// a patch sit in. Nodes 0..3 are the roots, the children of node n are
// 4n + 4 .. 4n + 7, and the leaves form a side x side square: leaf (a, b)
// stands for item column a, row b, so every split falls on an item boundary.
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "render/Z_Rasterizer.h"

class Z_TerrainQuadTree {
 public:
  enum Flags : uint32_t { kLeaf = 0, kInner = 1, kEmpty = 2 };
  struct Node {
    Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 0.0f;
    int32_t index = -1;  // the item of a leaf, -1 for none
    uint32_t flags = kEmpty;
    uint32_t a = 0, b = 0;  // a leaf's column and row in the leaf square
  };

  // Sizes the tree for countX x countY items (the leaf square is the smallest
  // power of 2 of at least max(countX, countY) and 2) and marks the leaves
  // inside that rectangle kLeaf, the others kEmpty; spheres empty.
  void Build(uint32_t countX, uint32_t countY);
  void Clear();
  // The leaves with an item, depth first (roots 0..3, children in order).
  template <class F>
  void ForEachLeafDepthFirst(F&& f) {
    for (uint32_t n = 0; n < 4 && n < nodes.size(); ++n) VisitDepthFirst(n, f);
  }
  // Inner spheres from their children's, bottom-up; empty children are left out.
  void MergeBounds();
  // The leaf node of item (a, b) by descending the splits; -1 when it has none.
  int32_t FindLeaf(uint32_t a, uint32_t b) const;
  // Walks the tree against the current view frustum, with the inside flag
  // passed down so that a node wholly in view tests none below it; calls
  // atLeaf(node, inside) for every visible leaf with an item.
  template <class F>
  void Walk(bool inside, F&& atLeaf) const {
    for (uint32_t n = 0; n < 4 && n < nodes.size(); ++n) WalkNode(n, inside, atLeaf);
  }

  std::vector<Node> nodes;
  uint32_t side = 0, leafCount = 0, innerCount = 0;
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  float radius = 0.0f;

 private:
  template <class F>
  void VisitDepthFirst(uint32_t n, F& f) {
    if (nodes[n].flags == kInner) {
      for (uint32_t k = 0; k < 4; ++k) VisitDepthFirst(4 * n + 4 + k, f);
    } else if (nodes[n].flags == kLeaf) {
      f(nodes[n]);
    }
  }
  template <class F>
  void WalkNode(uint32_t n, bool inside, F& atLeaf) const {
    const Node& node = nodes[n];
    if (node.flags == kEmpty || node.radius == 0.0f) return;
    if (!inside) {
      bool whollyInside = false;
      if (!Z_Rasterizer::ClassifySphere(node.centre, node.radius, whollyInside)) return;
      inside = whollyInside;
    }
    if (node.flags == kLeaf) {
      atLeaf(node, inside);
      return;
    }
    for (uint32_t k = 0; k < 4; ++k) WalkNode(4 * n + 4 + k, inside, atLeaf);
  }
  void Assign(uint32_t n, uint32_t a0, uint32_t b0, uint32_t span, uint32_t countX, uint32_t countY);
};
