/*
 * Divides a mesh's padded bounding box into a regular grid whose cells list the triangles with an
 * edge in them, so that picking tests only triangles near the probe. A build runs in a fixed
 * order, triangles, bounds, cell counts, then cells, because each step reads members set by the
 * one before. A pick tests the whole box first, then gathers the cells met, then keeps the nearest
 * hit among their triangles. Cells stay in mesh space and queries bring the pose. Positions are
 * held by pointer and never freed here, so their source must outlive the grid's use.
 */
#include "render/MeshTriangleGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_ValueList.h"
#include "render/SurfaceTriangle.h"
#include "render/Z_Mesh.h"

namespace {

// Padding on each side of the bounds. ComputeBoundsBetween adds 0.05 to each size, which is this
// value twice, so the two must change together.
constexpr float kMargin = 0.025f;
constexpr uint32_t kMeshLeftOutFlag = 2;
// Cell counts are chosen from float measures; a count this large (only from
// absurd bounds) is held here rather than overflowing the conversion.
constexpr float kMaxCellsPerAxis = 65536.0f;

// x^y for x >= 0 from exact basic operations only, so that every machine gets
// the same bits: ln x by the atanh series on the mantissa, exp by powers of two
// and its Taylor series on the remainder.
double PowNonNegative(double x, double y) {
  // Written as a negated comparison so that NaN also leaves here with 0, along with zero and
  // negative input.
  if (!(x > 0.0)) return 0.0;
  if (std::isinf(x)) return x;
  int k = 0;
  double m = std::frexp(x, &k);  // x = m · 2^k, m in [0.5, 1)
  // Moves the mantissa into about [0.707, 1.414), which keeps |s| below 0.172 so that the 32
  // series terms are ample. For x = 8, frexp gives 0.5 and k = 4; this makes it 1.0 and k = 3, so
  // s is 0 and ln x is just 3 ln 2.
  if (m < 0.70710678118654752) {
    m *= 2.0;
    --k;
  }
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double term = s, series = 0.0;
  for (int n = 1; n < 64; n += 2) {
    series += term / n;
    term *= s2;
  }
  // ln 2 is split into a large and a small part so that taking j times ln 2 away from t below
  // loses little precision.
  constexpr double kLn2Hi = 0.693147180369123816490, kLn2Lo = 1.90821492927058770002e-10;
  const double t = y * (2.0 * series + k * kLn2Hi + k * kLn2Lo);
  // Results far outside double range leave early, which also keeps the int(j) conversion at the
  // end within range.
  if (t > 1000.0) return HUGE_VAL;
  if (t < -1000.0) return 0.0;
  // j is the nearest whole power of two and r the remainder, at most about 0.35 in size, where 29
  // Taylor terms are plenty. With x = 8 and y = 1/3, t is ln 2, j is 1, r is about 0 and the
  // result is 1 · 2^1 = 2.
  const double j = std::floor(t / (kLn2Hi + kLn2Lo) + 0.5);
  const double r = (t - j * kLn2Hi) - j * kLn2Lo;
  double e = 1.0, f = 1.0;
  for (int n = 1; n < 30; ++n) {
    f *= r / n;
    e += f;
  }
  return std::ldexp(e, int(j));
}

// max(1, v) as a count; NaN gives 1.
uint32_t CountOf(float v) {
  if (!(v >= 1.0f)) return 1;
  return uint32_t(std::min(v, kMaxCellsPerAxis));
}

// The cell test box grown a little so that float error in the segment test
// can never reach outside it: a triangle whose bounds miss it cannot be met.
bool BoundsMayMeet(const float* tb, const Z_OrientedBox& box) {
  // tb holds three minima followed by three maxima, the layout FillCells writes. The box's
  // orientation is not read, so this holds only for a box aligned with the mesh axes.
  const float c[3] = {box.centre.x, box.centre.y, box.centre.z};
  const float h[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  for (int a = 0; a < 3; ++a) {
    // The slack grows with the coordinates because float error does: a centre at 1000 with half
    // extent 1 gives 0.001 + 0.01001, about 0.011.
    const float slack = 0.001f + 1e-5f * (std::fabs(c[a]) + h[a]);
    if (tb[a] > c[a] + h[a] + slack || tb[3 + a] < c[a] - h[a] - slack) return false;
  }
  return true;
}

// The mesh's base positions; null when it has none.
const Z_Vector* PositionsOf(const Z_Mesh& mesh) {
  return mesh.GetPositions().empty() ? nullptr : mesh.GetPositions().data();
}

}  // namespace

MeshTriangleGrid::~MeshTriangleGrid() { Release(); }

// Release has to come first: it reads the ownership flag of the old triangles, which
// CollectTriangles then overwrites. Only this build links neighbours; the other two take the
// triangles as the caller prepared them.
bool MeshTriangleGrid::Build(const Z_Mesh& mesh, uint32_t layout, uint32_t trianglesPerCell) {
  Release();
  CollectTriangles(mesh);
  LinkNeighbours();
  ComputeBounds(mesh);
  ChooseCellCounts(layout, trianglesPerCell);
  FillCells();
  return true;
}

// The caller keeps ownership of the array. Each triangle's index must equal its place in that
// array, because the cells store the index and picking uses it to look the triangle up again.
bool MeshTriangleGrid::BuildFromTriangles(uint32_t triangleCount, SurfaceTriangle* triangles, const Z_Mesh& mesh,
                                          uint32_t layout, uint32_t trianglesPerCell) {
  Release();
  SetTriangles(triangles, triangleCount, PositionsOf(mesh), mesh.GetValueCount(Z_Mesh::kPositions));
  ComputeBounds(mesh);
  ChooseCellCounts(layout, trianglesPerCell);
  FillCells();
  return true;
}

bool MeshTriangleGrid::BuildFromPositions(uint32_t triangleCount, SurfaceTriangle* triangles,
                                          const Z_Vector* positions, uint32_t positionCount, uint32_t layout,
                                          uint32_t trianglesPerCell) {
  Release();
  SetTriangles(triangles, triangleCount, positions, positionCount);
  // The largest finite float, so that the first position replaces both starting corners.
  const float big = 3.4028235e38f;
  Z_Vector lo{big, big, big, 1.0f}, hi{-big, -big, -big, 1.0f};
  for (uint32_t i = 0; i < positionCount; ++i) {
    const Z_Vector& p = positions[i];
    lo = Z_Vector{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 1.0f};
    hi = Z_Vector{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 1.0f};
  }
  // Without positions the corners would stay inverted and give huge negative sizes. A point at the
  // origin gives sizes of 0.05 instead.
  if (positionCount == 0) lo = hi = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  ComputeBoundsBetween(lo, hi);
  ChooseCellCounts(layout, trianglesPerCell);
  FillCells();
  return true;
}

void MeshTriangleGrid::SetTriangles(SurfaceTriangle* triangles, uint32_t triangleCount, const Z_Vector* positions,
                                    uint32_t positionCount) {
  triangles_ = triangles;
  triangleCount_ = triangleCount;
  positions_ = positions;
  positionCount_ = positionCount;
  // Tells Release to leave the array alone, since it belongs to the caller.
  borrowedTriangles_ = true;
}

// Stores the inverse pose, which LocalPoint then uses in place of the position and rotation it is
// passed. Call it after a build, because each build starts with Release and that drops the matrix.
// The box tests and cell collections do not read it and still work from their arguments.
void MeshTriangleGrid::SetTransform(const Z_Vector& position, const Z_Quaternion& rotation) {
  delete inverseTransform_;
  inverseTransform_ = new Z_Matrix;
  Z_Matrix& m = *inverseTransform_;
  m.Identity();
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  Z_Quaternion::ToMatrix(rotation, m);
  m.Invert();  // a pose that cannot be inverted keeps the matrix as it is
}

// No build calls this, so it is a separate step, to be taken once the triangles and positions are
// in place.
void MeshTriangleGrid::PrepareTriangles() {
  for (uint32_t i = 0; i < triangleCount_; ++i) triangles_[i].Prepare(*this);
}

// Deletes the triangles only when the grid allocated them. Clearing cells_ is also what makes the
// cell collections return an empty list until the next build.
void MeshTriangleGrid::Release() {
  if (!borrowedTriangles_) {
    delete[] triangles_;
    triangles_ = nullptr;
  }
  delete inverseTransform_;
  inverseTransform_ = nullptr;
  delete[] cells_;
  cells_ = nullptr;
}

// ---- building ----

void MeshTriangleGrid::CollectTriangles(const Z_Mesh& mesh) {
  positions_ = PositionsOf(mesh);
  positionCount_ = mesh.GetValueCount(Z_Mesh::kPositions);
  borrowedTriangles_ = false;
  const auto& records = mesh.GetTriangles();
  const auto& positionOf = mesh.GetVertexIndices(Z_Mesh::kPositions);
  // Without records or positions no triangle can be placed.
  const uint32_t meshTriangles = positionOf.empty() || !positions_ ? 0 : uint32_t(records.size());

  Z_BitArray leftOut;
  leftOut.Allocate(meshTriangles);
  for (uint32_t t = 0; t < meshTriangles; ++t)
    if (records[t].value & kMeshLeftOutFlag) leftOut.Set(t, true);
  // Marking the left-out triangles first gives the exact array size before it is allocated: 10
  // mesh triangles with 2 flagged give 8.
  triangleCount_ = meshTriangles - leftOut.SetCount();
  triangles_ = new SurfaceTriangle[triangleCount_];
  uint32_t next = 0;
  for (uint32_t t = 0; t < meshTriangles; ++t) {
    if (leftOut.Test(t)) continue;
    SurfaceTriangle& tri = triangles_[next];
    // Numbers are packed without gaps, so they can differ from the mesh's own: with one triangle
    // left out before it, mesh triangle 5 becomes 4 here.
    tri.index = int32_t(next);
    tri.flags = records[t].value;
    // Goes from corner to mesh vertex to position index. Vertices that share a position index thus
    // count as the same corner when LinkNeighbours compares edges.
    for (int k = 0; k < 3; ++k) tri.vertices[k] = positionOf[records[t].vertices[k]];
    ++next;
  }
  leftOut.Release();
}

// Every pair (a, b) with b after a: a's first edge still unlinked that is
// also an edge of b links the two. Only triangles sharing a corner pair with
// a can match, so the pairs are taken from an edge table in ascending b
// order, which gives the same links as trying every later triangle.
void MeshTriangleGrid::LinkNeighbours() {
  struct EdgeEntry {
    uint64_t key;
    uint32_t triangle;
  };
  // The smaller index goes into the high half, so direction does not matter: (7, 3) and (3, 7)
  // give the same key.
  auto keyOf = [](uint32_t p, uint32_t q) { return p < q ? (uint64_t(p) << 32) | q : (uint64_t(q) << 32) | p; };
  std::vector<EdgeEntry> table;
  table.reserve(uint64_t(triangleCount_) * 3);
  for (uint32_t t = 0; t < triangleCount_; ++t)
    for (int e = 0; e < 3; ++e)
      table.push_back({keyOf(triangles_[t].vertices[e], triangles_[t].vertices[(e + 1) % 3]), t});
  // Ordering by key and then by triangle puts the users of an edge side by side in ascending
  // order, which the search below depends on.
  std::sort(table.begin(), table.end(), [](const EdgeEntry& l, const EdgeEntry& r) {
    return l.key != r.key ? l.key < r.key : l.triangle < r.triangle;
  });

  std::vector<uint32_t> candidates;
  for (uint32_t a = 0; a < triangleCount_; ++a) {
    SurfaceTriangle& ta = triangles_[a];
    candidates.clear();
    for (int e = 0; e < 3; ++e) {
      const uint64_t key = keyOf(ta.vertices[e], ta.vertices[(e + 1) % 3]);
      // Searching for {key, a} lands just past a's own entry and those of earlier triangles. If
      // triangles 2, 5 and 9 share an edge, a = 5 finds only 9, so no pair is tried twice.
      auto it = std::upper_bound(table.begin(), table.end(), EdgeEntry{key, a},
                                 [](const EdgeEntry& l, const EdgeEntry& r) {
                                   return l.key != r.key ? l.key < r.key : l.triangle < r.triangle;
                                 });
      for (; it != table.end() && it->key == key; ++it) candidates.push_back(it->triangle);
    }
    // The candidates of three edges are joined here, so they are out of order and a triangle
    // sharing two edges appears twice. Ascending order matters because the first match takes the
    // edge.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (uint32_t b : candidates) {
      SurfaceTriangle& tb = triangles_[b];
      for (int e = 0; e < 3; ++e) {
        // An edge that already has a neighbour keeps it, so a third triangle on the same edge does
        // not displace the earlier link.
        if (ta.neighbours[e]) continue;
        if (tb.SharesEdge(&ta, e, (e + 1) % 3)) {
          ta.LinkNeighbour(e, &tb);
          // One link per pair: even if b shares a second edge with a, that edge stays open for a
          // later candidate.
          break;
        }
      }
    }
  }
}

void MeshTriangleGrid::ComputeBounds(const Z_Mesh& mesh) {
  Z_Vector lo{0.0f, 0.0f, 0.0f, 1.0f}, hi{0.0f, 0.0f, 0.0f, 1.0f};
  mesh.GetBounds(lo, hi);
  ComputeBoundsBetween(lo, hi);
}

void MeshTriangleGrid::ComputeBoundsBetween(const Z_Vector& lo, const Z_Vector& hi) {
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  // The padding also keeps a flat mesh from having a zero size, which would put a zero into the
  // divisions in ChooseCellCounts.
  sizeX_ = dx + 0.05f;
  sizeY_ = dy + 0.05f;
  sizeZ_ = dz + 0.05f;
  centre_ = Z_Vector{lo.x + 0.5f * dx, lo.y + 0.5f * dy, lo.z + 0.5f * dz, 1.0f};
  box_.centre = centre_;
  // The origin is the corner with lowest x and y but highest z, so layers count downward. With z
  // from 0 to 10 the origin is at 10.025 and the size 10.05; two layers are 5.025 deep, centred at
  // 7.5125 and 2.4875.
  origin_ = Z_Vector{lo.x - kMargin, lo.y - kMargin, hi.z + kMargin, 1.0f};
  const Z_Vector paddedMax{hi.x + kMargin, hi.y + kMargin, hi.z + kMargin, 1.0f};
  const Z_Vector paddedMin{lo.x - kMargin, lo.y - kMargin, lo.z - kMargin, 1.0f};
  HalfExtentsBetween(paddedMax, paddedMin, box_.halfExtents);
}

// Aims at triangleCount_ / trianglesPerCell cells that are roughly as long on each chosen axis. h
// is the number of cells per unit of length, taken from the volume or area those axes span. Since
// h times a size is seldom whole, the floors and ceilings are tried together and the product
// closest to the wanted count wins. Axes outside the layout keep one cell.
void MeshTriangleGrid::ChooseCellCounts(uint32_t layout, uint32_t trianglesPerCell) {
  // A zero per-cell count would divide by zero; one is the smallest meaningful.
  const float perCell = float(std::max<uint32_t>(trianglesPerCell, 1));
  // Adding 0.5 rounds to the nearest count: 1000 triangles at 30 per cell is 33.3 and gives 33. No
  // triangles gives 0, yet each axis still ends with one cell.
  const uint32_t wanted = uint32_t(float(triangleCount_) / perCell + 0.5f);
  const float n = float(wanted);

  // The chosen axes (0 x, 1 y, 2 z) and the scale for them.
  int axes[3];
  int axisCount = 0;
  float h = 0.0f;
  switch (layout) {
    case kLayoutVolume:
      axes[0] = 0, axes[1] = 1, axes[2] = 2, axisCount = 3;
      h = float(PowNonNegative(n / (sizeX_ * sizeY_ * sizeZ_), double(0.33333334f)));
      break;
    case kLayoutGround:
      axes[0] = 0, axes[1] = 1, axisCount = 2;
      h = std::sqrt(n / (sizeX_ * sizeY_));
      break;
    case kLayoutVerticalXZ:
      axes[0] = 0, axes[1] = 2, axisCount = 2;
      h = std::sqrt(n / (sizeX_ * sizeZ_));
      break;
    case kLayoutVerticalYZ:
      axes[0] = 1, axes[1] = 2, axisCount = 2;
      h = std::sqrt(n / (sizeY_ * sizeZ_));
      break;
    default:
      // Unknown layouts get a single cell rather than none.
      axisCount = 0;
      break;
  }

  const float sizes[3] = {sizeX_, sizeY_, sizeZ_};
  uint32_t floorCount[3] = {1, 1, 1}, ceilCount[3] = {1, 1, 1};
  for (int i = 0; i < axisCount; ++i) {
    const float v = h * sizes[axes[i]];
    floorCount[i] = CountOf(std::floor(v));
    ceilCount[i] = CountOf(std::ceil(v));
  }
  // Combinations in the order F..F, F..C, ..., C..C (last axis fastest); the
  // first of equal errors stays.
  uint32_t counts[3] = {1, 1, 1};
  int64_t bestError = -1;
  // Example for the ground layout with sizes 20 by 10 and 33 cells wanted: h is about 0.406, so x
  // wants 8.1 and y 4.06. The trials are 8·4 = 32, 8·5 = 40, 9·4 = 36 and 9·5 = 45, and 8 by 4
  // wins with an error of 1. With no chosen axes the loop runs once and leaves a single cell.
  for (uint32_t combo = 0; combo < (1u << axisCount); ++combo) {
    uint32_t trial[3] = {1, 1, 1};
    int64_t product = 1;
    for (int i = 0; i < axisCount; ++i) {
      // The highest bit belongs to the first chosen axis, so with two axes combo 1 means floor for
      // the first and ceiling for the second.
      const bool ceiling = (combo >> (axisCount - 1 - i)) & 1;
      trial[axes[i]] = ceiling ? ceilCount[i] : floorCount[i];
      product *= trial[axes[i]];
    }
    const int64_t error = product > int64_t(wanted) ? product - int64_t(wanted) : int64_t(wanted) - product;
    if (bestError < 0 || error < bestError) {
      bestError = error;
      counts[0] = trial[0], counts[1] = trial[1], counts[2] = trial[2];
    }
  }
  countX_ = counts[0];
  countY_ = counts[1];
  countZ_ = counts[2];
  // The counts are at least 1 here, and the cells together span the padded size exactly.
  cellSizeX_ = sizeX_ / float(countX_);
  cellSizeY_ = sizeY_ / float(countY_);
  cellSizeZ_ = sizeZ_ / float(countZ_);
}

void MeshTriangleGrid::FillCells() {
  // Each triangle's axis-aligned bounds, to skip cells its edges cannot reach.
  std::vector<float> bounds(uint64_t(triangleCount_) * 6);
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    float* b = &bounds[uint64_t(t) * 6];
    const Z_Vector& p0 = positions_[triangles_[t].vertices[0]];
    b[0] = b[3] = p0.x, b[1] = b[4] = p0.y, b[2] = b[5] = p0.z;
    for (int k = 1; k < 3; ++k) {
      const Z_Vector& p = positions_[triangles_[t].vertices[k]];
      const float c[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        b[a] = std::min(b[a], c[a]);
        b[3 + a] = std::max(b[3 + a], c[a]);
      }
    }
  }

  cells_ = new TriangleGridCell[uint64_t(countX_) * countY_ * countZ_];
  Z_OrientedBox test;
  // Each test box reaches 0.01 past its cell, so neighbouring boxes overlap and a triangle lying
  // on a shared face is listed in both cells rather than lost to rounding.
  test.halfExtents = Z_Vector{0.5f * cellSizeX_ + 0.01f, 0.5f * cellSizeY_ + 0.01f, 0.5f * cellSizeZ_ + 0.01f, 1.0f};
  for (uint32_t x = 0; x < countX_; ++x)
    for (uint32_t y = 0; y < countY_; ++y)
      for (uint32_t k = 0; k < countZ_; ++k) {
        TriangleGridCell& cell = *GetCell(x, y, k);
        cell.centre = Z_Vector{origin_.x + (float(x) * cellSizeX_ + 0.5f * cellSizeX_),
                               origin_.y + (float(y) * cellSizeY_ + 0.5f * cellSizeY_),
                               origin_.z - (float(k) * cellSizeZ_ + 0.5f * cellSizeZ_), 1.0f};
        test.centre = cell.centre;
        FillCell(cell, test, bounds.data());
      }
}

// Lists a triangle when one of its three edges meets the box. The cheap bounds check runs first
// because this loop visits the whole triangle array again for each cell.
void MeshTriangleGrid::FillCell(TriangleGridCell& cell, const Z_OrientedBox& box, const float* triangleBounds) const {
  Z_ValueList<uint32_t> listed;
  listed.Init(64, 64);
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    if (!BoundsMayMeet(triangleBounds + uint64_t(t) * 6, box)) continue;
    const SurfaceTriangle& tri = triangles_[t];
    for (int e = 0; e < 3; ++e) {
      const Z_Vector& a = positions_[tri.vertices[e]];
      const Z_Vector& b = positions_[tri.vertices[(e + 1) % 3]];
      if (box.IntersectsSegment(a, b, false)) {
        // One entry per cell is enough, so the remaining edges are skipped. The same triangle can
        // still be listed by several cells.
        listed.AddFront(uint32_t(tri.index));
        break;
      }
    }
  }
  cell.SetTriangles(listed);
}

// ---- point to cell ----

bool MeshTriangleGrid::LocalPoint(const Z_Vector& point, const Z_Vector& position, const Z_Quaternion& rotation,
                                  Z_Vector& local, uint32_t& x, uint32_t& y, uint32_t& layer) const {
  local = point;
  if (inverseTransform_) {
    Z_Matrix::TransformPoint(*inverseTransform_, local);
  } else {
    // Undoes the pose in reverse order: first the position is taken away, then the conjugate turns
    // the point back. The conjugate is the inverse only for a unit quaternion.
    local = Z_Vector{point.x - position.x, point.y - position.y, point.z - position.z, point.w};
    const Z_Quaternion conjugate{rotation.w, -rotation.x, -rotation.y, -rotation.z};
    const Z_Matrix turn(conjugate);
    Z_Matrix::TransformPoint(turn, local);
  }
  // Only a grid with several layers turns away points outside its box. With a single layer an
  // outside point goes to the nearest border cell, so a point high above the ground still finds
  // its column.
  if (countZ_ > 1 && !box_.ContainsPoint(local)) return false;

  // Offsets clamped into [0, size - 1e-8] (NaN to 0), then the index clamped.
  auto indexOf = [](float offset, float size, float cellSize, uint32_t count) {
    if (!(offset >= 0.0f)) offset = 0.0f;
    if (offset > size - 1e-8f) offset = size - 1e-8f;
    uint32_t i = uint32_t(offset / cellSize);
    // Still needed after the offset clamp, because 1e-8 can vanish in float rounding. With size
    // 10.05 and two cells of 5.025, an offset of 12 is clamped to about 10.05, which divides to 2
    // and must become 1.
    if (i > count - 1) i = count - 1;
    return i;
  };
  x = indexOf(local.x - origin_.x, sizeX_, cellSizeX_, countX_);
  y = indexOf(local.y - origin_.y, sizeY_, cellSizeY_, countY_);
  layer = countZ_ > 1 ? indexOf(origin_.z - local.z, sizeZ_, cellSizeZ_, countZ_) : 0;
  return true;
}

TriangleGridCell* MeshTriangleGrid::CellAt(const Z_Vector& point, const Z_Vector& position,
                                           const Z_Quaternion& rotation) const {
  Z_Vector local;
  uint32_t x, y, layer;
  // Null therefore means a point outside the box of a grid with several layers.
  if (!LocalPoint(point, position, rotation, local, x, y, layer)) return nullptr;
  return GetCell(x, y, layer);
}

bool MeshTriangleGrid::CellIndicesAt(const Z_Vector& point, const Z_Vector& position, const Z_Quaternion& rotation,
                                     uint32_t& x, uint32_t& y, uint32_t& layer) const {
  // Works on local indices so that the caller's values stay untouched when the point is refused.
  Z_Vector local;
  uint32_t ix, iy, il;
  if (!LocalPoint(point, position, rotation, local, ix, iy, il)) return false;
  x = ix;
  y = iy;
  layer = il;
  return true;
}

// ---- whole-grid tests ----

namespace {

// Turns the centre about the mesh origin, not about the box itself, and then moves it. A centre at
// (5, 0, 0) under a half turn about z and a position of (10, 0, 0) ends at (5, 0, 0). The half
// extents need no change because the orientation carries the turn.
void WorldBox(const Z_AxisBox& box, const Z_Vector& centre, const Z_Vector& position, const Z_Quaternion& rotation,
              Z_OrientedBox& out) {
  Z_Matrix turn;
  turn.Identity();
  Z_Quaternion::ToMatrix(rotation, turn);
  Z_Vector c = centre;
  Z_Matrix::TransformPoint(turn, c);
  out.halfExtents = box.halfExtents;
  out.centre = Z_Vector{c.x + position.x, c.y + position.y, c.z + position.z, c.w};
  out.orientation = rotation;
}

}  // namespace

// Tests the padded box around the whole mesh, so a hit says only that the cells are worth looking
// at.
bool MeshTriangleGrid::RayHitsBox(const Z_LineSegment& ray, const Z_Vector& position,
                                  const Z_Quaternion& rotation) const {
  Z_OrientedBox world;
  WorldBox(box_, centre_, position, rotation, world);
  return world.IntersectsRay(ray.start, ray.end, false);
}

bool MeshTriangleGrid::SegmentHitsBox(const Z_LineSegment& segment, const Z_Vector& position,
                                      const Z_Quaternion& rotation) const {
  Z_OrientedBox world;
  WorldBox(box_, centre_, position, rotation, world);
  return world.IntersectsSegment(segment.start, segment.end, false);
}

bool MeshTriangleGrid::SphereHitsBox(const Z_Vector& centre, float radius, const Z_Vector& position,
                                     const Z_Quaternion& rotation) const {
  Z_OrientedBox world;
  WorldBox(box_, centre_, position, rotation, world);
  return world.IntersectsSphere(centre, radius, false);
}

// ---- cell collections ----

namespace {
enum CellProbe { kProbeRay, kProbeSegment, kProbeSphere };
}

// Shared by the three probes. kind decides which pointer is read: centre for a sphere, segment for
// the other two, and the unused one may be null.
void MeshTriangleGrid::CollectCells(int kind, const Z_LineSegment* segment, const Z_Vector* centre, float radius,
                                    const Z_Vector& position, const Z_Quaternion& rotation,
                                    Z_List<TriangleGridCell>& out) const {
  // Cleared before the check for cells, so the caller never sees results left from an earlier
  // query.
  out.Clear();
  if (!cells_) return;
  Z_Matrix pose;
  pose.Identity();
  if (kind == kProbeSphere) {
    pose.SetPositionRotation(position, rotation);
  } else {
    pose.m[3][0] = position.x;
    pose.m[3][1] = position.y;
    pose.m[3][2] = position.z;
    pose.RotateByQuaternion(rotation);
  }

  // Segments and spheres first pass a cheap test in mesh space: the probe's
  // bounds against each row, column and layer of grown cells, widened far
  // beyond the exact test's tolerance and rounding, so that only cells the
  // exact test would refuse are skipped and the list stays the same.
  std::vector<uint8_t> near(uint64_t(countX_) + countY_ + countZ_, 1);
  // The flags start at 1, so a ray, which skips this pass, has its cells all go to the exact test.
  if (kind != kProbeRay) {
    const Z_Quaternion conjugate{rotation.w, -rotation.x, -rotation.y, -rotation.z};
    const Z_Matrix toMesh(conjugate);
    auto local = [&](const Z_Vector& p) {
      Z_Vector v{p.x - position.x, p.y - position.y, p.z - position.z, 1.0f};
      Z_Matrix::TransformPoint(toMesh, v);
      return v;
    };
    // lo and hi bound the probe in mesh space, while scale gathers the largest coordinate
    // involved, on which the rounding error depends.
    float lo[3], hi[3], scale = 0.0f;
    auto widen = [&](const Z_Vector& p) {
      for (float c : {p.x, p.y, p.z}) scale = std::max(scale, std::fabs(c));
    };
    if (kind == kProbeSegment) {
      const Z_Vector a = local(segment->start), b = local(segment->end);
      const float av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
      for (int i = 0; i < 3; ++i) lo[i] = std::min(av[i], bv[i]), hi[i] = std::max(av[i], bv[i]);
      widen(segment->start);
      widen(segment->end);
    } else {
      const Z_Vector c = local(*centre);
      const float cv[3] = {c.x, c.y, c.z};
      for (int i = 0; i < 3; ++i) lo[i] = cv[i] - radius, hi[i] = cv[i] + radius;
      widen(*centre);
      scale = std::max(scale, std::fabs(radius));
    }
    widen(position);
    widen(origin_);
    scale += std::max(sizeX_, std::max(sizeY_, sizeZ_));
    // For example, a largest coordinate of 2000 and a largest grid size of 100 give a slack of
    // 0.001 + 0.021 = 0.022.
    const float slack = 0.001f + 1e-5f * scale;
    const float cellSize[3] = {cellSizeX_, cellSizeY_, cellSizeZ_};
    const uint32_t counts[3] = {countX_, countY_, countZ_};
    uint8_t* flags = near.data();
    for (int axis = 0; axis < 3; ++axis) {
      for (uint32_t i = 0; i < counts[axis]; ++i) {
        // A cell's centre along one axis depends only on its index on that axis, so the cell with
        // the other two indices at 0 speaks for the whole row, column or layer.
        const Z_Vector& c = GetCell(axis == 0 ? i : 0, axis == 1 ? i : 0, axis == 2 ? i : 0)->centre;
        const float mid = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
        // Reaches a full cell size from the centre because the exact test's box below does too.
        // Narrowing this alone would drop cells that test accepts.
        flags[i] = mid - cellSize[axis] - slack <= hi[axis] && mid + cellSize[axis] + slack >= lo[axis];
      }
      flags += counts[axis];
    }
  }
  // The flags lie in one array, x then y then z: a grid of 4 by 3 by 2 cells has 9, with y
  // starting at 4 and z at 7.
  const uint8_t* nearX = near.data();
  const uint8_t* nearY = nearX + countX_;
  const uint8_t* nearZ = nearY + countY_;

  Z_OrientedBox box;
  // These half extents are whole cell sizes, so the box is twice as wide as its cell. With cells
  // of 5 it reaches 2.5 past each face, and a probe close to a border collects the neighbours too.
  box.halfExtents = Z_Vector{cellSizeX_, cellSizeY_, cellSizeZ_, 1.0f};
  box.orientation = rotation;
  for (uint32_t x = 0; x < countX_; ++x) {
    if (!nearX[x]) continue;
    for (uint32_t y = 0; y < countY_; ++y) {
      if (!nearY[y]) continue;
      for (uint32_t k = 0; k < countZ_; ++k) {
        if (!nearZ[k]) continue;
        TriangleGridCell* cell = GetCell(x, y, k);
        box.centre = cell->centre;
        Z_Matrix::TransformPoint(pose, box.centre);
        bool met = false;
        switch (kind) {
          case kProbeRay: met = box.IntersectsRay(segment->start, segment->end, false); break;
          case kProbeSegment: met = box.IntersectsSegment(segment->start, segment->end, false); break;
          default: met = box.IntersectsSphere(*centre, radius, false); break;
        }
        // Pushing to the front makes the list run backwards through the grid, with the last cell
        // met at its head.
        if (met) out.PushFront(cell);
      }
    }
  }
}

void MeshTriangleGrid::CellsHitByRay(const Z_LineSegment& ray, const Z_Vector& position,
                                     const Z_Quaternion& rotation, Z_List<TriangleGridCell>& out) const {
  CollectCells(kProbeRay, &ray, nullptr, 0.0f, position, rotation, out);
}

void MeshTriangleGrid::CellsHitBySegment(const Z_LineSegment& segment, const Z_Vector& position,
                                         const Z_Quaternion& rotation, Z_List<TriangleGridCell>& out) const {
  CollectCells(kProbeSegment, &segment, nullptr, 0.0f, position, rotation, out);
}

void MeshTriangleGrid::CellsHitBySphere(const Z_Vector& centre, float radius, const Z_Vector& position,
                                        const Z_Quaternion& rotation, Z_List<TriangleGridCell>& out) const {
  CollectCells(kProbeSphere, nullptr, &centre, radius, position, rotation, out);
}

void MeshTriangleGrid::CellsInRectangle(const Z_Rect& rect, const Z_Vector& position, const Z_Quaternion& rotation,
                                        Z_List<TriangleGridCell>& out, bool fast) const {
  out.Clear();
  if (!cells_) return;
  // The rectangle becomes a centre and half sizes: minX 10 and maxX 30 give hx = 10 and a centre
  // at 20.
  const float hx = (rect.maxX - rect.minX) / 2.0f, hy = (rect.maxY - rect.minY) / 2.0f;
  const Z_AxisBox area(Z_Vector{hx, hy, 0.0f, 1.0f}, Z_Vector{rect.minX + hx, rect.minY + hy, 0.0f, 1.0f});
  Z_Matrix pose;
  pose.Identity();
  pose.SetPositionRotation(position, rotation);
  Z_OrientedBox box;
  box.halfExtents = Z_Vector{cellSizeX_, cellSizeY_, cellSizeZ_, 1.0f};
  box.orientation = rotation;
  for (uint32_t x = 0; x < countX_; ++x)
    for (uint32_t y = 0; y < countY_; ++y) {
      // The test is flat, in x and y, so the top cell stands for its column and the layers below
      // are added without a test of their own.
      box.centre = GetCell(x, y, 0)->centre;
      if (fast) {
        Z_Matrix::TransformPointFast(pose, box.centre);
      } else {
        Z_Matrix::TransformPoint(pose, box.centre);
      }
      if (!Z_OrientedBox::Intersects2DAxisBox(area, box, true)) continue;
      for (uint32_t k = 0; k < countZ_; ++k) out.PushFront(GetCell(x, y, k));
    }
}

// ---- picking ----

SurfaceTriangle* MeshTriangleGrid::PickSegment(const Z_LineSegment& segment, const Z_Vector& position,
                                               const Z_Quaternion& rotation, Z_Vector& hit) {
  // A miss of the whole box ends the pick before the cell list is set up.
  if (!SegmentHitsBox(segment, position, rotation)) return nullptr;
  Z_List<TriangleGridCell> cells;
  cells.Init(128, 128);
  CellsHitBySegment(segment, position, rotation, cells);
  // Starting from the range limit rather than infinity means that a hit at or beyond that distance
  // is not reported.
  float best = kPickRangeSquared;
  SurfaceTriangle* result = nullptr;
  Z_Vector bestPoint{0.0f, 0.0f, 0.0f, 1.0f};
  for (auto* n = cells.Head(); n; n = n->next) {
    const TriangleGridCell* cell = n->value;
    for (uint32_t i = 0; i < cell->count; ++i) {
      SurfaceTriangle& tri = triangles_[cell->triangles[i]];
      Z_Vector p;
      if (!tri.HitBySegment(segment, p, *this, position, rotation)) continue;
      const float d = Z_Vector::DistanceSquared(segment.start, p);
      // A triangle listed in several collected cells is tested again each time, but an equal
      // distance changes nothing. Between two triangles at the same distance the one met first
      // stays.
      if (d < best) {
        best = d;
        bestPoint = p;
        result = &tri;
      }
    }
  }
  // hit is written only on success, so on a null result the caller's point is unchanged.
  if (result) hit = bestPoint;
  return result;
}

SurfaceTriangle* MeshTriangleGrid::PickSphere(const Z_Vector& centre, float radius, const Z_Vector& position,
                                              const Z_Quaternion& rotation, Z_Vector& closest) {
  if (!SphereHitsBox(centre, radius, position, rotation)) return nullptr;
  Z_List<TriangleGridCell> cells;
  cells.Init(128, 128);
  CellsHitBySphere(centre, radius, position, rotation, cells);
  // The range limit holds here as well, whatever the radius: a contact point that far from the
  // centre or farther is dropped.
  float best = kPickRangeSquared;
  SurfaceTriangle* result = nullptr;
  Z_Vector bestPoint{0.0f, 0.0f, 0.0f, 1.0f};
  for (auto* n = cells.Head(); n; n = n->next) {
    const TriangleGridCell* cell = n->value;
    for (uint32_t i = 0; i < cell->count; ++i) {
      SurfaceTriangle& tri = triangles_[cell->triangles[i]];
      Z_Vector p;
      if (!tri.TouchesSphere(centre, radius, p, *this, position, rotation)) continue;
      // Measured from the sphere's centre to the contact point, so the triangle reaching deepest
      // into the sphere wins.
      const float d = Z_Vector::DistanceSquared(centre, p);
      if (d < best) {
        best = d;
        bestPoint = p;
        result = &tri;
      }
    }
  }
  // As in PickSegment, the output is left alone when nothing was found.
  if (result) closest = bestPoint;
  return result;
}
