/*
 * Keeps scene objects in linked lists, one per cell of a square grid, and finds those in view by
 * walking a quadtree of bounding spheres. Adding, moving or removing an object only relinks it and
 * marks its leaf dirty; RefreshBounds later recomputes the spheres from the leaves up, and
 * CollectVisible walks them to fill the lists. RefreshBounds therefore has to run between a change
 * and the next CollectVisible, or the walk tests old spheres. The chains run through the objects'
 * own nextInCullerCell and cullerCell, so an object can sit in one cell at a time.
 */
#include "scene/SObjectVisibilityCuller.h"

#include <cmath>

#include "foundation/Fatal.h"
#include "foundation/Z_AxisBox.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"

namespace {

// NaN fails the comparison and infinity fails isfinite, so both are refused along with zero and
// negatives.
bool IsPositive(float v) { return v > 0.0f && std::isfinite(v); }

// The cell index along one axis, clamped into the grid (NaN counts as 0).
int CellAlong(float v, float cellSize, int cells) {
  const float f = v / cellSize;
  // The negated comparison also catches NaN. Both clamps come before the cast because converting
  // an out-of-range float to int is undefined.
  if (!(f > 0.0f)) return 0;
  if (f >= float(cells)) return cells - 1;
  return int(f);
}

float Min(float a, float b) { return b < a ? b : a; }
float Max(float a, float b) { return b > a ? b : a; }

float Distance(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

// The smallest sphere of this construction around S (c, r) and T (d, s).
void Union(Z_Vector& c, float& r, const Z_Vector& d, float s) {
  const float dist2 = Z_Vector::DistanceSquared(c, d);
  // One sphere lies within the other when the radii differ by at least the distance between
  // centres; the larger one is then the answer. This also handles equal centres, so the division
  // by dist below never sees zero.
  if ((s - r) * (s - r) >= dist2) {
    if (s >= r) {
      c = d;
      r = s;
    }
    return;
  }
  const float dist = std::sqrt(dist2);
  // The new sphere spans both far ends. With r = 1 at x = 0 and s = 2 at x = 5, the radius is (1 +
  // 2 + 5) / 2 = 4 and t = 3 / 5, which puts the centre at x = 3 and covers -1 to 7.
  const float radius = (r + s + dist) * 0.5f;
  const float t = (radius - r) / dist;
  c = Z_Vector{c.x + (d.x - c.x) * t, c.y + (d.y - c.y) * t, c.z + (d.z - c.z) * t, 1.0f};
  r = radius;
}

// Which visible list a kind goes to; -1 for the kinds the culler ignores.
constexpr int kListOfKind[object_handle::kKindCount] = {0, 1, 2, 4, 5, 6, 7, 8, 9};

}  // namespace

SObjectVisibilityCuller::SObjectVisibilityCuller() = default;
SObjectVisibilityCuller::~SObjectVisibilityCuller() { Free(); }

SObjectVisibilityCuller& SObjectVisibilityCuller::Primary() {
  static SObjectVisibilityCuller culler;
  return culler;
}

SObjectVisibilityCuller& SObjectVisibilityCuller::Secondary() {
  static SObjectVisibilityCuller culler;
  return culler;
}

bool SObjectVisibilityCuller::Init(float width, float height, int levels) {
  // Freeing before the checks is what leaves the culler empty after a refused call.
  Free();
  if (!IsPositive(width) || !IsPositive(height) || levels < 1 || levels > kMaxLevels) return false;
  cellsPerSide_ = 1 << levels;
  cellCount_ = uint32_t(cellsPerSide_) * uint32_t(cellsPerSide_);
  // The tree has four roots instead of one, and its levels of 4, 16, ... 4^levels nodes are stored
  // one after another with the leaves last. For levels = 5 that gives 1024 cells, (4096 - 4) / 3 =
  // 1364 nodes and a first leaf of 340.
  nodeCount_ = ((1u << (2 * (levels + 1))) - 4) / 3;
  firstLeaf_ = nodeCount_ - cellCount_;
  dirtyWords_ = nodeCount_ / 32 + 1;
  cellWidth_ = width / float(cellsPerSide_);
  cellHeight_ = height / float(cellsPerSide_);

  nodes_ = std::make_unique<Node[]>(nodeCount_);
  for (uint32_t n = 0; n < nodeCount_; ++n) nodes_[n].number = n;
  cellToLeaf_ = std::make_unique<uint16_t[]>(cellCount_);
  leafToCell_ = std::make_unique<uint16_t[]>(cellCount_);
  const int half = cellsPerSide_ / 2;
  const int last = cellsPerSide_ - 1;
  BuildTree(0, 0, 0, half - 1, half - 1);
  BuildTree(1, half, 0, last, half - 1);
  BuildTree(2, 0, half, half - 1, last);
  BuildTree(3, half, half, last, last);

  cells_ = std::make_unique<SceneObject*[]>(cellCount_);
  for (uint32_t c = 0; c < cellCount_; ++c) cells_[c] = nullptr;
  dirtyBits_ = std::make_unique<uint32_t[]>(dirtyWords_);
  leafFits_ = std::make_unique<LeafFit[]>(cellCount_);
  for (uint32_t w = 0; w < dirtyWords_; ++w) dirtyBits_[w] = 0;
  dirty_.Init(256, 256);
  for (Z_List<void>& list : lists_) list.Init(256, 256);
  return true;
}

// Covers the cells x0..x1 by y0..y1, both ends included, and splits them into four quadrants down
// to single cells. The children of node n are 4n + 4 to 4n + 7, so the parent of n is n / 4 - 1.
// The two tables filled at the bottom translate between row-major cell numbers and leaf numbers.
void SObjectVisibilityCuller::BuildTree(uint32_t node, int x0, int y0, int x1, int y1) {
  if (x0 == x1 || y0 == y1) {
    const uint32_t cell = uint32_t(x0 + cellsPerSide_ * y0);
    cellToLeaf_[cell] = uint16_t(node);
    leafToCell_[node - firstLeaf_] = uint16_t(cell);
    return;
  }
  const int hx = (x1 - x0 + 1) / 2;
  const int hy = (y1 - y0 + 1) / 2;
  const uint32_t child = 4 * node + 4;
  BuildTree(child, x0, y0, x0 + hx - 1, y0 + hy - 1);
  BuildTree(child + 1, x0 + hx, y0, x1, y0 + hy - 1);
  BuildTree(child + 2, x0, y0 + hy, x0 + hx - 1, y1);
  BuildTree(child + 3, x0 + hx, y0 + hy, x1, y1);
}

void SObjectVisibilityCuller::Free() {
  cells_.reset();
  nodes_.reset();
  cellToLeaf_.reset();
  leafToCell_.reset();
  dirtyBits_.reset();
  leafFits_.reset();
  cellWidth_ = cellHeight_ = 0.0f;
  cellsPerSide_ = 0;
  cellCount_ = nodeCount_ = firstLeaf_ = dirtyWords_ = 0;
  // The dirty list points into the node array released above, so it has to be emptied together
  // with it.
  dirty_.Clear();
  for (Z_List<void>& list : lists_) list.Clear();
}

int32_t SObjectVisibilityCuller::CellOf(float x, float y) const {
  if (!IsSetUp()) return -1;
  return CellAlong(x, cellWidth_, cellsPerSide_) + CellAlong(y, cellHeight_, cellsPerSide_) * cellsPerSide_;
}

// The bit keeps a node from being listed twice, however many objects move in its cell. dirtyBits_
// and dirty_ must stay in step: a bit left set without a list entry would block later refits of
// that node.
void SObjectVisibilityCuller::MarkDirty(uint32_t node) {
  uint32_t& word = dirtyBits_[node >> 5];
  const uint32_t bit = 1u << (node & 31);
  if (word & bit) return;
  word |= bit;
  dirty_.Add(&nodes_[node]);
}

// A cell outside the grid, such as the -1 of an unplaced object, is ignored.
void SObjectVisibilityCuller::MarkCellDirty(int32_t cell) {
  if (cell >= 0 && uint32_t(cell) < cellCount_) MarkDirty(cellToLeaf_[cell]);
}

// Links at the head, in constant time. The old nextInCullerCell is overwritten, so the object must
// be in no chain, and the caller has to pass a valid cell and mark it dirty.
void SObjectVisibilityCuller::PushOnCell(int32_t cell, SceneObject& object) {
  object.nextInCullerCell = cells_[cell];
  cells_[cell] = &object;
  object.cullerCell = cell;
}

// The object must not be in a cell already, since nothing here unlinks it first.
void SObjectVisibilityCuller::AddObject(SceneObject& object) {
  if (!IsSetUp()) return;
  Z_AxisBox box;
  object.GetCullBounds(box);
  const int32_t cell = CellOf(box.centre.x, box.centre.y);
  MarkCellDirty(cell);
  PushOnCell(cell, object);
}

void SObjectVisibilityCuller::Remove(SceneObject& object) {
  if (!IsSetUp()) return;
  MarkCellDirty(object.cullerCell);
  RemoveObject(object.cullerCell, object);
}

void SObjectVisibilityCuller::RemoveObject(int32_t cell, SceneObject& object) {
  if (cell >= 0 && uint32_t(cell) < cellCount_) {
    // Walking a pointer to the link, not to the object, lets the head and later entries be
    // unlinked by the same assignment.
    SceneObject** link = &cells_[cell];
    while (*link && *link != &object) link = &(*link)->nextInCullerCell;
    if (*link) {
      *link = object.nextInCullerCell;
      object.cullerCell = -1;
      object.nextInCullerCell = nullptr;
      return;
    }
  }
  FatalError(Z_String(u"SObjectVisibilityCuller::RemoveObject() failed."));
}

void SObjectVisibilityCuller::UpdateObject(SceneObject& object) {
  if (!IsSetUp() || object.cullerCell == -1) return;
  Z_AxisBox box;
  object.GetCullBounds(box);
  const int32_t cell = CellOf(box.centre.x, box.centre.y);
  const int32_t old = object.cullerCell;
  // The old cell is marked even when the object stays in it, because its box may have moved or
  // changed size within the cell.
  MarkCellDirty(old);
  if (cell == old) return;
  MarkCellDirty(cell);
  RemoveObject(old, object);
  PushOnCell(cell, object);
}

// The sphere round the culling boxes of each leaf on the dirty list (the box
// round the boxes, and half its diagonal), several leaves at a time: each
// leaf's objects are still taken in list order, but the objects of different
// leaves are read side by side, so their cache misses overlap.
void SObjectVisibilityCuller::RefitDirtyLeaves() {
  // Leaves are handled in batches of up to eight. Each pass takes one object from every chain that
  // still has one, and the batch ends after a pass that finds none: chains of 3, 1 and 0 objects
  // need four passes. Results go to leafFits_ and not into the nodes, because RefreshBounds still
  // compares against the old spheres.
  constexpr uint32_t kSideBySide = 8;
  struct Fit {
    uint32_t leaf;
    SceneObject* next;
    bool first;
    Z_Vector lo, hi;
  };
  Fit fits[kSideBySide];
  Z_List<Node>::Node* node = dirty_.Head();
  while (node) {
    uint32_t count = 0;
    for (; node && count < kSideBySide; node = node->next) {
      const uint32_t n = node->value->number;
      if (n < firstLeaf_) continue;
      fits[count++] = Fit{n, cells_[leafToCell_[n - firstLeaf_]], true, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f},
                          Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}};
    }
    for (bool going = true; going;) {
      going = false;
      for (uint32_t k = 0; k < count; ++k) {
        Fit& f = fits[k];
        SceneObject* o = f.next;
        if (!o) continue;
        going = true;
        f.next = o->nextInCullerCell;
        Z_AxisBox box;
        o->GetCullBounds(box);
        const Z_Vector a{box.centre.x - box.halfExtents.x, box.centre.y - box.halfExtents.y,
                         box.centre.z - box.halfExtents.z, 1.0f};
        const Z_Vector b{box.centre.x + box.halfExtents.x, box.centre.y + box.halfExtents.y,
                         box.centre.z + box.halfExtents.z, 1.0f};
        // The first box seeds both corners; otherwise the zero start values would stretch the
        // bounds to the world origin.
        if (f.first) {
          f.lo = a;
          f.hi = b;
          f.first = false;
          continue;
        }
        f.lo = Z_Vector{Min(f.lo.x, a.x), Min(f.lo.y, a.y), Min(f.lo.z, a.z), 1.0f};
        f.hi = Z_Vector{Max(f.hi.x, b.x), Max(f.hi.y, b.y), Max(f.hi.z, b.z), 1.0f};
      }
    }
    for (uint32_t k = 0; k < count; ++k) {
      const Fit& f = fits[k];
      LeafFit& out = leafFits_[f.leaf - firstLeaf_];
      if (f.first) {
        // Radius 0 marks an empty leaf, which InnerSphere and Walk skip.
        out = LeafFit{Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f};
        continue;
      }
      out.centre = Z_Vector{(f.lo.x + f.hi.x) * 0.5f, (f.lo.y + f.hi.y) * 0.5f, (f.lo.z + f.hi.z) * 0.5f, 1.0f};
      const float hx = (f.hi.x - f.lo.x) * 0.5f, hy = (f.hi.y - f.lo.y) * 0.5f, hz = (f.hi.z - f.lo.z) * 0.5f;
      out.radius = std::sqrt(hx * hx + hy * hy + hz * hz);
    }
  }
}

// Merges the children's spheres one after another, starting from the first child that is not
// empty. If all four are empty the radius stays 0, so emptiness passes up the tree.
void SObjectVisibilityCuller::InnerSphere(uint32_t node, Z_Vector& centre, float& radius) const {
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  radius = 0.0f;
  for (uint32_t child = 4 * node + 4; child < 4 * node + 8; ++child) {
    const Node& c = nodes_[child];
    if (c.radius == 0.0f) continue;
    if (radius == 0.0f) {
      centre = c.centre;
      radius = c.radius;
    } else {
      Union(centre, radius, c.centre, c.radius);
    }
  }
}

void SObjectVisibilityCuller::RefreshBounds(bool keepLarger) {
  if (!IsSetUp()) return;
  // Parents are appended behind their children, so a change climbs the tree
  // within this one refit. Only parents join the list on the way, so every
  // dirty leaf is on it now and their spheres can be worked out first.
  RefitDirtyLeaves();
  // The list starts with leaves only and is taken from the front, so a parent comes up after all
  // its dirty children and is refitted once.
  while (Node* node = dirty_.RemoveHead()) {
    const uint32_t n = node->number;
    Z_Vector centre;
    float radius;
    if (n >= firstLeaf_) {
      centre = leafFits_[n - firstLeaf_].centre;
      radius = leafFits_[n - firstLeaf_].radius;
    } else {
      InnerSphere(n, centre, radius);
    }
    // The new sphere fits inside the old one when the radii differ by at least the shift of the
    // centre. Going from radius 10 to 6 with a shift of 3 keeps the old sphere, as 4 >= 3.
    // Skipping here also spares the ancestors a refit.
    if (keepLarger && node->radius - radius >= Distance(node->centre, centre)) continue;
    // An unchanged sphere cannot change its parent's, so the climb stops here.
    if (centre.x == node->centre.x && centre.y == node->centre.y && centre.z == node->centre.z &&
        radius == node->radius)
      continue;
    node->centre = centre;
    node->radius = radius;
    // Nodes 0 to 3 are the roots and have no parent.
    if (n >= 4) MarkDirty(n / 4 - 1);
  }
  // The bits are cleared only once the list is empty, in step with it.
  for (uint32_t w = 0; w < dirtyWords_; ++w) dirtyBits_[w] = 0;
}

void SObjectVisibilityCuller::CollectVisible() {
  // Emptied before the set-up check, so a culler that was freed shows empty lists and not the last
  // view's pointers.
  for (Z_List<void>& list : lists_) list.RemoveAll();
  if (!IsSetUp()) return;
  for (uint32_t n = 0; n < 4 && n < nodeCount_; ++n) Walk(n);
}

// A node outside the view ends its branch, a node wholly inside reports everything below without
// further tests, and one that straddles the edge passes the question to its children.
void SObjectVisibilityCuller::Walk(uint32_t n) {
  const Node& node = nodes_[n];
  if (node.radius == 0.0f) return;
  bool inside = false;
  if (!Z_Rasterizer::ClassifySphere(node.centre, node.radius, inside)) return;
  if (n >= firstLeaf_) {
    ReportCell(leafToCell_[n - firstLeaf_], !inside);
    return;
  }
  if (inside) {
    // Every leaf below: they are consecutive, 4^k of them.
    uint32_t first = n, count = 1;
    // Follows the first child down to the leaf level. With levels = 3 the leaves start at 20, and
    // node 1 goes to 8 and then 36 with a count of 16, giving leaves 36 to 51.
    while (first < firstLeaf_) {
      first = 4 * first + 4;
      count *= 4;
    }
    for (uint32_t leaf = first; leaf < first + count; ++leaf) ReportCell(leafToCell_[leaf - firstLeaf_], false);
    return;
  }
  for (uint32_t child = 4 * n + 4; child < 4 * n + 8; ++child) Walk(child);
}

// testEach is set for a cell that only partly overlaps the view; its objects are then tested by
// their own spheres.
void SObjectVisibilityCuller::ReportCell(uint32_t cell, bool testEach) {
  for (SceneObject* o = cells_[cell]; o; o = o->nextInCullerCell)
    if (!testEach || o->IsInView()) Report(*o);
}

void SObjectVisibilityCuller::Report(SceneObject& object) {
  const ObjectHandle h = object.GetHandle();
  const uint32_t kind = object_handle::KindOf(h);
  // Guards the table lookup below against a kind beyond its end.
  if (kind >= object_handle::kKindCount) return;
  // The owner of the kind marks it (its visible bit set or the object's flag);
  // kinds without an owner yet only fill their list.
  MarkVisibleByHandle(h);
  lists_[kListOfKind[kind]].Add(&object);
}
