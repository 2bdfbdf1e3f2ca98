#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"
#include "render/Z_Mesh.h"
#include "tools/kit/KitModelFiles.h"

namespace {

const Z_Vector kOrigin{0, 0, 0, 1};
const Z_Quaternion kNoTurn;

// A loaded mesh of the given corners and triangles. Vertices map to
// positions through positionOf (identity when empty); values are the
// per-triangle flag words (none when empty).
std::unique_ptr<Z_Mesh> MakeMesh(const std::vector<kit::Vec4>& positions, const std::vector<uint16_t>& indices,
                                 const std::vector<uint32_t>& values = {}, std::vector<uint32_t> positionOf = {}) {
  kit::MeshDesc d;
  d.values.positions = positions;
  if (positionOf.empty())
    for (uint32_t i = 0; i < positions.size(); ++i) positionOf.push_back(i);
  d.vertexCount = uint32_t(positionOf.size());
  d.vertexIndex[0] = positionOf;
  d.indices = indices;
  d.triangleValues = values;
  const std::vector<uint8_t> bytes = kit::WriteMesh(d);
  auto mesh = std::make_unique<Z_Mesh>();
  EXPECT_TRUE(mesh->LoadFromMemory(bytes.data(), bytes.size())) << mesh->LastError();
  mesh->BuildTriangles();
  return mesh;
}

// A height field of n x n unit quads (two triangles each) from (0, 0), with
// heights from the generator, scaled by `bump`.
std::unique_ptr<Z_Mesh> HeightField(uint32_t n, float bump, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> h(0.0f, bump);
  std::vector<kit::Vec4> p;
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x) p.push_back({float(x), float(y), h(rng), 1});
  std::vector<uint16_t> idx;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
      idx.insert(idx.end(), {a, b, c, b, d, c});
    }
  return MakeMesh(p, idx);
}

Z_Vector V(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

// World point of a mesh point under the pose.
Z_Vector ToWorld(const Z_Vector& local, const Z_Vector& position, const Z_Quaternion& rotation) {
  Z_Matrix m(position, rotation);
  Z_Vector p = local;
  Z_Matrix::TransformPoint(m, p);
  return p;
}

std::vector<TriangleGridCell*> ListOf(Z_List<TriangleGridCell>& list) {
  std::vector<TriangleGridCell*> out;
  for (auto* n = list.Head(); n; n = n->next) out.push_back(n->value);
  return out;
}

TEST(MeshTriangleGrid, ThousandTrianglesInATenUnitBoxMakeFiveCellsPerAxis) {
  // 1000 small triangles spread over a box whose padded size is 10 on each
  // axis, plus 40 flagged triangles that stay out of the count.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.5f, 9.0f);
  std::vector<kit::Vec4> p = {{0, 0, 0, 1}, {9.95f, 9.95f, 9.95f, 1}};
  std::vector<uint16_t> idx;
  std::vector<uint32_t> values;
  for (int t = 0; t < 1040; ++t) {
    const float x = u(rng), y = u(rng), z = u(rng);
    const uint16_t base = uint16_t(p.size());
    p.insert(p.end(), {{x, y, z, 1}, {x + 0.3f, y, z, 1}, {x, y + 0.3f, z + 0.1f, 1}});
    idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
    values.push_back(t % 26 == 25 ? 0x2u | 0x8u : 0x8u);
  }
  auto mesh = MakeMesh(p, idx, values);
  MeshTriangleGrid grid;
  ASSERT_TRUE(grid.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 8));
  EXPECT_EQ(grid.GetTriangleCount(), 1000u);
  EXPECT_FLOAT_EQ(grid.GetSizeX(), 10.0f);
  EXPECT_EQ(grid.GetCountX(), 5u);
  EXPECT_EQ(grid.GetCountY(), 5u);
  EXPECT_EQ(grid.GetCountZ(), 5u);
  EXPECT_FLOAT_EQ(grid.GetCellSizeX(), 2.0f);
  EXPECT_FLOAT_EQ(grid.GetCellSizeZ(), 2.0f);
  EXPECT_FLOAT_EQ(grid.GetOrigin().x, -0.025f);
  EXPECT_FLOAT_EQ(grid.GetOrigin().z, 9.975f);
  EXPECT_FLOAT_EQ(grid.GetBox().halfExtents.x, 5.0f);
  EXPECT_FLOAT_EQ(grid.GetCentre().x, 4.975f);
  // Cell centres run up from the origin in x and y, down from the top in z.
  EXPECT_FLOAT_EQ(grid.GetCell(0, 0, 0)->centre.x, 0.975f);
  EXPECT_FLOAT_EQ(grid.GetCell(4, 0, 0)->centre.x, 8.975f);
  EXPECT_FLOAT_EQ(grid.GetCell(0, 0, 0)->centre.z, 8.975f);
  EXPECT_NEAR(grid.GetCell(0, 0, 4)->centre.z, 0.975f, 1e-5);
  // Every kept triangle is listed somewhere, and every list descends.
  std::vector<bool> seen(1000, false);
  for (uint32_t x = 0; x < 5; ++x)
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t k = 0; k < 5; ++k) {
        const TriangleGridCell* c = grid.GetCell(x, y, k);
        for (uint32_t i = 0; i < c->count; ++i) {
          seen[c->triangles[i]] = true;
          if (i) {
            EXPECT_GT(c->triangles[i - 1], c->triangles[i]);
          }
        }
      }
  for (bool s : seen) EXPECT_TRUE(s);
}

// A flat field of w x d unit quads at height 0.
std::unique_ptr<Z_Mesh> FlatField(uint32_t w, uint32_t d) {
  std::vector<kit::Vec4> p;
  std::vector<uint16_t> idx;
  for (uint32_t y = 0; y <= d; ++y)
    for (uint32_t x = 0; x <= w; ++x) p.push_back({float(x), float(y), 0, 1});
  for (uint32_t y = 0; y < d; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t a = uint16_t(y * (w + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + w + 1), e = uint16_t(c + 1);
      idx.insert(idx.end(), {a, b, c, b, e, c});
    }
  return MakeMesh(p, idx);
}

TEST(MeshTriangleGrid, CountsFollowTheLayoutAndKeepTheFirstOfEqualErrors) {
  // 64 flat triangles, padded 8.05 x 4.05 x 0.05.
  auto mesh = FlatField(8, 4);
  struct Case {
    uint32_t layout, perCell, x, y, z;
  };
  const Case cases[] = {
      // N 8, h 0.4954: x 3|4, y 2|3; FF 6, FC 9, CF 8 (exact), CC 12.
      {1, 8, 4, 2, 1},
      // N 16, h 0.7006: x 5|6, y 2|3; FC 15 is nearest.
      {1, 4, 5, 3, 1},
      // Vertical layouts: the thin z axis rounds up to one cell; ties keep floor.
      {2, 8, 35, 1, 1},
      {3, 8, 1, 25, 1},
      // Volume: h = 4.9076^0.33333334 = 1.6996: x 13|14, y 6|7, z 1; FFF first.
      {0, 8, 13, 6, 1},
      // N 0 and unknown layouts: one cell.
      {1, 1000, 1, 1, 1},
      {7, 8, 1, 1, 1},
  };
  for (const Case& c : cases) {
    MeshTriangleGrid grid;
    EXPECT_TRUE(grid.Build(*mesh, c.layout, c.perCell));
    EXPECT_EQ(grid.GetCountX(), c.x) << c.layout << "/" << c.perCell;
    EXPECT_EQ(grid.GetCountY(), c.y) << c.layout << "/" << c.perCell;
    EXPECT_EQ(grid.GetCountZ(), c.z) << c.layout << "/" << c.perCell;
    EXPECT_FLOAT_EQ(grid.GetSizeZ(), 0.05f);  // a flat mesh still has a volume
    EXPECT_FLOAT_EQ(grid.GetCellSizeX(), grid.GetSizeX() / float(c.x));
  }
}

TEST(MeshTriangleGrid, BuildLeavesOutFlaggedTrianglesAndLinksThroughSharedPositions) {
  // Positions: a unit square 0..3 and a far point 4. Vertices 0..6 map onto
  // them so that two triangles share the edge 1-2 through other vertex numbers.
  const std::vector<kit::Vec4> p = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {3, 3, 1, 1}};
  const std::vector<uint32_t> positionOf = {0, 1, 2, 2, 1, 3, 4};
  // Mesh triangles: 0 (0,1,2) flagged out; 1 (0,1,2) kept; 2 (3,4,5) kept,
  // across 1-2 from the kept one; 3 (5,6,3) kept with flag bits 0x12.
  const std::vector<uint16_t> idx = {0, 1, 2, 0, 1, 2, 3, 4, 5, 5, 6, 3};
  auto mesh = MakeMesh(p, idx, {0x2, 0x0, 0x1, 0x10}, positionOf);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutGround, 1);
  ASSERT_EQ(grid.GetTriangleCount(), 3u);
  EXPECT_FALSE(grid.HasBorrowedTriangles());
  EXPECT_EQ(grid.GetPositions(), mesh->GetPositions().data());
  EXPECT_EQ(grid.GetPositionCount(), 5u);
  SurfaceTriangle* t = grid.GetTriangles();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i].GetIndex(), i);
  EXPECT_EQ(t[0].flags, 0x0u);
  EXPECT_EQ(t[1].flags, 0x1u);
  EXPECT_EQ(t[2].flags, 0x10u);
  EXPECT_EQ(t[1].vertices[0], 2u);  // vertex 3 sits at position 2
  EXPECT_EQ(t[1].vertices[1], 1u);
  EXPECT_EQ(t[1].vertices[2], 3u);
  // Edge 1 of triangle 0 (1-2) meets edge 0 of triangle 1 (2-1); triangle 2
  // shares 3-2 with triangle 1's edge 2 (3-2).
  EXPECT_EQ(t[0].neighbours[1], &t[1]);
  EXPECT_EQ(t[1].neighbours[0], &t[0]);
  EXPECT_EQ(t[1].neighbours[2], &t[2]);
  EXPECT_EQ(t[2].neighbours[2], &t[1]);
  EXPECT_EQ(t[1].neighbours[1], nullptr);
  EXPECT_EQ(t[0].neighbours[0], nullptr);
  EXPECT_EQ(t[2].neighbours[0], nullptr);
}

TEST(MeshTriangleGrid, ThreeTrianglesOnOneEdgeLinkOnlyTheFirstPair) {
  const std::vector<kit::Vec4> p = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}};
  auto mesh = MakeMesh(p, {0, 1, 2, 1, 0, 3, 0, 1, 4});
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 8);
  SurfaceTriangle* t = grid.GetTriangles();
  EXPECT_EQ(t[0].neighbours[0], &t[1]);
  EXPECT_EQ(t[1].neighbours[0], &t[0]);
  for (int e = 0; e < 3; ++e) EXPECT_EQ(t[2].neighbours[e], nullptr);
}

TEST(MeshTriangleGrid, AllFlaggedGivesOneEmptyCell) {
  auto mesh = MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}}, {0, 1, 2, 2, 1, 0}, {0x2, 0x3});
  MeshTriangleGrid grid;
  ASSERT_TRUE(grid.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 8));
  EXPECT_EQ(grid.GetTriangleCount(), 0u);
  EXPECT_EQ(grid.GetCountX() * grid.GetCountY() * grid.GetCountZ(), 1u);
  TriangleGridCell* cell = grid.GetCell(0, 0, 0);
  EXPECT_EQ(cell->count, 0u);
  EXPECT_EQ(cell->triangles, nullptr);
  EXPECT_EQ(cell->FirstTriangle(), -1);
  EXPECT_EQ(cell->lookups, 0u);
  Z_Vector hit = V(7, 7, 7);
  EXPECT_EQ(grid.PickSegment(Z_LineSegment(0.2f, 0.2f, 5, 0.2f, 0.2f, -5), kOrigin, kNoTurn, hit), nullptr);
  EXPECT_EQ(hit.x, 7.0f);  // untouched on a miss
}

TEST(MeshTriangleGrid, FirstTriangleCountsLookupsOnListedCells) {
  auto mesh = FlatField(2, 2);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutGround, 100);
  TriangleGridCell* cell = grid.GetCell(0, 0, 0);
  ASSERT_EQ(cell->count, 8u);
  EXPECT_EQ(cell->FirstTriangle(), 7);
  EXPECT_EQ(cell->FirstTriangle(), 7);
  EXPECT_EQ(cell->lookups, 2u);
}

// Points to cells: the inside, the faces, beyond the box, with and without layers.
TEST(MeshTriangleGrid, PointsMapToCellsWithBorderRules) {
  std::mt19937 rng(3);
  std::vector<kit::Vec4> p = {{0, 0, 0, 1}, {9.95f, 9.95f, 9.95f, 1}};
  std::vector<uint16_t> idx;
  for (int t = 0; t < 1000; ++t) {
    const uint16_t base = uint16_t(p.size());
    const float x = float(t % 10), y = float((t / 10) % 10), z = float(t / 100);
    p.insert(p.end(), {{x, y, z, 1}, {x + 0.5f, y, z, 1}, {x, y + 0.5f, z, 1}});
    idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
  }
  auto mesh = MakeMesh(p, idx);
  MeshTriangleGrid layered;
  layered.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 8);  // 5 x 5 x 5 cells of 2.0 from (-0.025, -0.025, 9.975)
  MeshTriangleGrid flat;
  flat.Build(*mesh, MeshTriangleGrid::kLayoutGround, 40);  // 5 x 5 x 1
  ASSERT_EQ(layered.GetCountZ(), 5u);
  ASSERT_EQ(flat.GetCountZ(), 1u);
  ASSERT_EQ(flat.GetCountX(), 5u);

  struct Case {
    Z_Vector point;
    bool layeredFound;
    uint32_t x, y, layer;  // expected for the layered grid when found
    uint32_t flatX, flatY;
  };
  // The box faces as the box computes them.
  const float lo = layered.GetBox().centre.x - layered.GetBox().halfExtents.x;
  const float hi = layered.GetBox().centre.x + layered.GetBox().halfExtents.x;
  ASSERT_NEAR(lo, -0.025f, 1e-6);
  ASSERT_NEAR(hi, 9.975f, 1e-6);
  const Case cases[] = {
      {V(1, 1, 9), true, 0, 0, 0, 0, 0},
      {V(5, 3, 5), true, 2, 1, 2, 2, 1},
      {V(hi, hi, lo), true, 4, 4, 4, 4, 4},                // far faces: last cells, not beyond
      {V(lo, lo, hi), true, 0, 0, 0, 0, 0},                // near faces
      {V(5, 5, hi - 0.001f), true, 2, 2, 0, 2, 2},         // just below the top face: layer 0
      {V(5, 5, lo + 0.001f), true, 2, 2, 4, 2, 2},         // just above the bottom face: last layer
      {V(12, -3, 5), false, 0, 0, 0, 4, 0},                // beyond the box: border cell on one layer
      {V(5, 5, 11), false, 0, 0, 0, 2, 2},                 // above the box
      {V(1.974f, 1.976f, 5), true, 0, 1, 2, 0, 1},         // either side of a cell boundary
  };
  for (const Case& c : cases) {
    uint32_t x = 99, y = 99, layer = 99;
    const bool found = layered.CellIndicesAt(c.point, kOrigin, kNoTurn, x, y, layer);
    EXPECT_EQ(found, c.layeredFound) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(layered.CellAt(c.point, kOrigin, kNoTurn) != nullptr, c.layeredFound);
    if (found) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(layer, c.layer) << c.point.z;
      EXPECT_EQ(layered.CellAt(c.point, kOrigin, kNoTurn), layered.GetCell(c.x, c.y, c.layer));
    } else {
      EXPECT_EQ(x, 99u);  // nothing written
    }
    ASSERT_TRUE(flat.CellIndicesAt(c.point, kOrigin, kNoTurn, x, y, layer));
    EXPECT_EQ(x, c.flatX);
    EXPECT_EQ(y, c.flatY);
    EXPECT_EQ(layer, 0u);
  }

  // The same points under a pose, passed each time or stored once.
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.3f, -0.5f, 0.8f, 1}, q, 0.9f);
  q.Normalize();
  const Z_Vector at = V(100, -40, 7);
  for (const Case& c : cases) {
    if (!c.layeredFound) continue;
    // Nudge points off the faces so rounding in the pose cannot move them out.
    Z_Vector local = c.point;
    local.x = std::fmin(std::fmax(local.x, lo + 0.01f), hi - 0.01f);
    local.y = std::fmin(std::fmax(local.y, lo + 0.01f), hi - 0.01f);
    local.z = std::fmin(std::fmax(local.z, lo + 0.01f), hi - 0.01f);
    if (std::fabs(local.x - 1.975f) < 0.01f || std::fabs(local.y - 1.975f) < 0.01f) continue;
    uint32_t ex, ey, el, x, y, layer;
    ASSERT_TRUE(layered.CellIndicesAt(local, kOrigin, kNoTurn, ex, ey, el));
    ASSERT_TRUE(layered.CellIndicesAt(ToWorld(local, at, q), at, q, x, y, layer));
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    EXPECT_EQ(layer, el);
  }
  layered.SetTransform(at, q);
  ASSERT_NE(layered.GetInverseTransform(), nullptr);
  uint32_t x, y, layer;
  ASSERT_TRUE(layered.CellIndicesAt(ToWorld(V(5, 3, 5), at, q), kOrigin, kNoTurn, x, y, layer));  // pose ignored
  EXPECT_EQ(x, 2u);
  EXPECT_EQ(y, 1u);
  EXPECT_EQ(layer, 2u);
}

TEST(MeshTriangleGrid, ReleaseFreesOwnedDataAndLeavesBorrowedTriangles) {
  auto mesh = FlatField(4, 4);
  std::vector<SurfaceTriangle> mine(2);
  const uint32_t corners[2][3] = {{0, 1, 5}, {1, 6, 5}};
  for (int i = 0; i < 2; ++i) {
    mine[i].index = i;
    mine[i].flags = 0x200;
    for (int k = 0; k < 3; ++k) mine[i].vertices[k] = corners[i][k];
  }
  MeshTriangleGrid grid;
  ASSERT_TRUE(grid.BuildFromTriangles(2, mine.data(), *mesh, MeshTriangleGrid::kLayoutGround, 4));
  EXPECT_TRUE(grid.HasBorrowedTriangles());
  EXPECT_EQ(grid.GetPositionCount(), 25u);
  EXPECT_EQ(mine[0].neighbours[1], nullptr);  // not linked
  EXPECT_FLOAT_EQ(grid.GetSizeX(), 4.05f);    // measured over the whole mesh
  grid.SetTransform(V(1, 2, 3), kNoTurn);
  grid.PrepareTriangles();
  EXPECT_FLOAT_EQ(mine[0].centre.x, 1.0f / 3.0f);
  const uint32_t countX = grid.GetCountX();
  grid.Release();
  EXPECT_EQ(grid.GetTriangles(), mine.data());
  EXPECT_EQ(grid.GetInverseTransform(), nullptr);
  EXPECT_FALSE(grid.HasCells());
  EXPECT_EQ(grid.GetCountX(), countX);
  EXPECT_EQ(grid.GetTriangleCount(), 2u);
  EXPECT_EQ(mine[1].GetIndex(), 1);
  EXPECT_EQ(mine[1].vertices[1], 6u);
  EXPECT_EQ(mine[1].flags, 0x200u);

  MeshTriangleGrid owned;
  owned.Build(*mesh, MeshTriangleGrid::kLayoutGround, 4);
  owned.Release();
  EXPECT_EQ(owned.GetTriangles(), nullptr);
  // Built again after a release.
  owned.Build(*mesh, MeshTriangleGrid::kLayoutGround, 4);
  EXPECT_EQ(owned.GetTriangleCount(), 32u);
}

TEST(MeshTriangleGrid, CellListsRunBackwardsOverTheVisitOrder) {
  std::vector<kit::Vec4> p;
  std::vector<uint16_t> idx;
  // A field 6 x 6 with three height levels, so that the volume layout gets layers.
  for (uint32_t y = 0; y <= 6; ++y)
    for (uint32_t x = 0; x <= 6; ++x) p.push_back({float(x), float(y), float((x + y) % 3) * 2.0f, 1});
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const uint16_t a = uint16_t(y * 7 + x), b = uint16_t(a + 1), c = uint16_t(a + 7), d = uint16_t(c + 1);
      idx.insert(idx.end(), {a, b, c, b, d, c});
    }
  auto mesh = MakeMesh(p, idx);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 2);
  ASSERT_GT(grid.GetCountZ(), 1u);
  // Cells are stored x outermost, then y, then layer: the visiting order.
  auto order = [&](const TriangleGridCell* c) { return c - grid.GetCell(0, 0, 0); };
  Z_List<TriangleGridCell> list;
  list.Init(16, 16);
  grid.CellsHitBySegment(Z_LineSegment(-1, 0.5f, 5, 7, 5.5f, -1), kOrigin, kNoTurn, list);
  auto cells = ListOf(list);
  ASSERT_GT(cells.size(), 3u);
  for (size_t i = 1; i < cells.size(); ++i) EXPECT_GT(order(cells[i - 1]), order(cells[i]));
  // A second query empties the list first.
  grid.CellsHitBySegment(Z_LineSegment(100, 100, 100, 101, 100, 100), kOrigin, kNoTurn, list);
  EXPECT_EQ(list.Count(), 0u);
  grid.CellsHitByRay(Z_LineSegment(V(3, 3, 50), V(0, 0, -1)), kOrigin, kNoTurn, list);
  cells = ListOf(list);
  ASSERT_EQ(cells.size() % grid.GetCountZ(), 0u);  // a vertical ray meets whole columns
  for (size_t i = 1; i < cells.size(); ++i) EXPECT_GT(order(cells[i - 1]), order(cells[i]));
  grid.CellsHitBySphere(V(3, 3, 3), 0.1f, kOrigin, kNoTurn, list);
  EXPECT_GE(list.Count(), 1u);
  grid.CellsHitBySphere(V(30, 3, 3), 0.1f, kOrigin, kNoTurn, list);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(MeshTriangleGrid, RectangleTakesWholeColumnsInLayerOrder) {
  std::vector<kit::Vec4> p;
  std::vector<uint16_t> idx;
  for (uint32_t y = 0; y <= 6; ++y)
    for (uint32_t x = 0; x <= 6; ++x) p.push_back({float(x), float(y), float((x * 7 + y * 3) % 5) * 2.0f, 1});
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const uint16_t a = uint16_t(y * 7 + x), b = uint16_t(a + 1), c = uint16_t(a + 7), d = uint16_t(c + 1);
      idx.insert(idx.end(), {a, b, c, b, d, c});
    }
  auto mesh = MakeMesh(p, idx);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 6);
  ASSERT_EQ(grid.GetCountZ(), 3u);
  Z_List<TriangleGridCell> list;
  list.Init(16, 16);
  for (bool fast : {false, true}) {
    // Beside the first column only (cells are tested grown by half a cell):
    // one column, three cells, the last layer at the head.
    grid.CellsInRectangle(Z_Rect(-2.0f, -2.0f, -1.0f, -1.0f), kOrigin, kNoTurn, list, fast);
    auto cells = ListOf(list);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], grid.GetCell(0, 0, 2));
    EXPECT_EQ(cells[1], grid.GetCell(0, 0, 1));
    EXPECT_EQ(cells[2], grid.GetCell(0, 0, 0));
    grid.CellsInRectangle(Z_Rect(-1.0f, -1.0f, 10.0f, 10.0f), kOrigin, kNoTurn, list, fast);
    EXPECT_EQ(list.Count(), grid.GetCountX() * grid.GetCountY() * 3u);
    // Moved away by the pose: nothing.
    grid.CellsInRectangle(Z_Rect(-1.0f, -1.0f, 10.0f, 10.0f), V(100, 0, 0), kNoTurn, list, fast);
    EXPECT_EQ(list.Count(), 0u);
  }
}

TEST(MeshTriangleGrid, PickIgnoresHitsAHundredUnitsAwayOrMore) {
  auto mesh = FlatField(2, 2);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutGround, 2);
  Z_Vector hit = V(0, 0, 0);
  EXPECT_NE(grid.PickSegment(Z_LineSegment(0.3f, 0.6f, 99.9f, 0.3f, 0.6f, -1), kOrigin, kNoTurn, hit), nullptr);
  EXPECT_NEAR(hit.z, 0.0f, 1e-4);
  hit = V(5, 5, 5);
  EXPECT_EQ(grid.PickSegment(Z_LineSegment(0.3f, 0.6f, 100.0f, 0.3f, 0.6f, -1), kOrigin, kNoTurn, hit), nullptr);
  EXPECT_EQ(hit.x, 5.0f);
  EXPECT_EQ(grid.PickSphere(V(0.3f, 0.6f, 100.5f), 101.0f, kOrigin, kNoTurn, hit), nullptr);
  EXPECT_NE(grid.PickSphere(V(0.3f, 0.6f, 99.5f), 101.0f, kOrigin, kNoTurn, hit), nullptr);
}

TEST(MeshTriangleGrid, AHitOnASharedEdgeGoesToTheTriangleTestedFirst) {
  // Two coplanar triangles across the diagonal (1,0)-(0,1); a vertical
  // segment through its middle meets both at the same point.
  auto mesh = MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, {0, 1, 2, 1, 3, 2});
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutGround, 8);  // one cell listing 1, 0
  ASSERT_EQ(grid.GetCell(0, 0, 0)->triangles[0], 1u);
  const Z_LineSegment down(0.5f, 0.5f, 1, 0.5f, 0.5f, -1);
  Z_Vector hit;
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_TRUE(grid.GetTriangles()[i].HitBySegment(down, hit, grid, kOrigin, kNoTurn));
  SurfaceTriangle* t = grid.PickSegment(down, kOrigin, kNoTurn, hit);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetIndex(), 1);
  // The answer carries its world plane (here turned by the pose).
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 0, 0, 1}, q, 3.1415927f);
  const Z_LineSegment up(0.5f, -0.5f, -1, 0.5f, -0.5f, 1);
  t = grid.PickSegment(up, kOrigin, q, hit);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetIndex(), 1);
  EXPECT_NEAR(t->plane.normal.z, -1.0f, 1e-5);
}

TEST(MeshTriangleGrid, SegmentsGrazingEdgesHitWithinTheTolerance) {
  auto mesh = MakeMesh({{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 4, 0, 1}}, {0, 1, 2});
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutGround, 1);
  struct Case {
    Z_LineSegment segment;
    bool hit;
  };
  const Case cases[] = {
      {Z_LineSegment(2.0f, -0.0004f, 1, 2.0f, -0.0004f, -1), true},   // just outside the bottom edge
      {Z_LineSegment(2.0f, -0.01f, 1, 2.0f, -0.01f, -1), false},
      {Z_LineSegment(0.0f, 0.0f, 1, 0.0f, 0.0f, -1), true},           // through a corner
      {Z_LineSegment(2.0f, 2.0f, 1, 2.0f, 2.0f, -1), true},           // on the hypotenuse
      {Z_LineSegment(2.01f, 2.01f, 1, 2.01f, 2.01f, -1), false},
      {Z_LineSegment(-1.0f, 1.0f, 0.0f, 5.0f, 1.0f, 0.0f), false},     // lying in the plane, starting outside
      {Z_LineSegment(1.0f, 1.0f, 0.0f, 1.0f, 1.0f, -1.0f), true},     // ending on the surface
  };
  for (const Case& c : cases) {
    Z_Vector hit = V(9, 9, 9);
    SurfaceTriangle* t = grid.PickSegment(c.segment, kOrigin, kNoTurn, hit);
    EXPECT_EQ(t != nullptr, c.hit) << c.segment.start.x << "," << c.segment.start.y << "," << c.segment.start.z;
    if (t) {
      EXPECT_NEAR(hit.z, 0.0f, 1e-4);
    }
  }
}

TEST(MeshTriangleGrid, ATriangleIsListedOnlyWhereItsEdgesReach) {
  // One huge triangle and many small ones in a far corner: the huge one's
  // middle crosses cells that none of its edges reach.
  std::vector<kit::Vec4> p = {{0, 0, 0, 1}, {40, 0, 0, 1}, {0, 40, 0, 1}};
  std::vector<uint16_t> idx = {0, 1, 2};
  for (int i = 0; i < 60; ++i) {
    const uint16_t base = uint16_t(p.size());
    const float x = 38.0f + float(i % 3) * 0.5f, y = 38.0f + float(i / 3) * 0.1f;
    p.insert(p.end(), {{x, y, 0, 1}, {x + 0.2f, y, 0, 1}, {x, y + 0.05f, 0, 1}});
    idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
  }
  auto many = MakeMesh(p, idx);
  MeshTriangleGrid grid;
  grid.Build(*many, MeshTriangleGrid::kLayoutGround, 1);
  ASSERT_GE(grid.GetCountX(), 5u);
  uint32_t x, y, layer;
  ASSERT_TRUE(grid.CellIndicesAt(V(10, 10, 0), kOrigin, kNoTurn, x, y, layer));
  const TriangleGridCell* middle = grid.GetCell(x, y, layer);
  for (uint32_t i = 0; i < middle->count; ++i) EXPECT_NE(middle->triangles[i], 0u);
  // A short segment through the middle reaches only cells that do not list
  // the big triangle, so the pick misses what a test over all triangles finds.
  const Z_LineSegment probe(10, 10, 0.01f, 10, 10, -0.01f);
  Z_Vector hit;
  EXPECT_TRUE(grid.GetTriangles()[0].HitBySegment(probe, hit, grid, kOrigin, kNoTurn));
  EXPECT_EQ(grid.PickSegment(probe, kOrigin, kNoTurn, hit), nullptr);
  // Near its edge the same triangle is found.
  EXPECT_EQ(grid.PickSegment(Z_LineSegment(10, 0.5f, 1, 10, 0.5f, -1), kOrigin, kNoTurn, hit), &grid.GetTriangles()[0]);
}

TEST(MeshTriangleGrid, ASegmentInsideOneCellFindsItsTriangle) {
  auto mesh = HeightField(8, 0.5f, 11);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutGround, 4);
  ASSERT_GT(grid.GetCountX(), 3u);
  const Z_LineSegment inside(3.6f, 3.7f, 0.6f, 3.61f, 3.69f, -0.1f);
  uint32_t x0, y0, l0, x1, y1, l1;
  ASSERT_TRUE(grid.CellIndicesAt(inside.start, kOrigin, kNoTurn, x0, y0, l0));
  ASSERT_TRUE(grid.CellIndicesAt(inside.end, kOrigin, kNoTurn, x1, y1, l1));
  ASSERT_EQ(x0, x1);
  ASSERT_EQ(y0, y1);
  EXPECT_TRUE(grid.SegmentHitsBox(inside, kOrigin, kNoTurn));
  Z_Vector hit;
  SurfaceTriangle* t = grid.PickSegment(inside, kOrigin, kNoTurn, hit);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(hit.x, 3.6f, 0.02f);
  // Quad (3, 3) holds triangles 54 and 55; the point lies beyond its diagonal.
  EXPECT_EQ(t->GetIndex(), 55);
  // Whole-grid tests.
  EXPECT_FALSE(grid.SegmentHitsBox(Z_LineSegment(3, 3, 2, 3, 3, 1), kOrigin, kNoTurn));
  EXPECT_TRUE(grid.RayHitsBox(Z_LineSegment(V(3, 3, 2), V(0, 0, -1)), kOrigin, kNoTurn));
  EXPECT_FALSE(grid.RayHitsBox(Z_LineSegment(V(3, 3, 2), V(1, 0, 0)), kOrigin, kNoTurn));
  EXPECT_TRUE(grid.SphereHitsBox(V(3, 3, 1.0f), 0.6f, kOrigin, kNoTurn));
  EXPECT_FALSE(grid.SphereHitsBox(V(3, 3, 1.2f), 0.6f, kOrigin, kNoTurn));
  EXPECT_TRUE(grid.SphereHitsBox(V(103, 3, 1.0f), 0.6f, V(100, 0, 0), kNoTurn));
}

// The grid's picks against a test of every triangle: the same nearest hit,
// and on equal distances the one the grid tests first.
struct BruteHit {
  float best = MeshTriangleGrid::kPickRangeSquared;
  std::vector<SurfaceTriangle*> tied;
  Z_Vector point{0, 0, 0, 1};
};

template <typename Probe>
BruteHit BruteForce(MeshTriangleGrid& grid, const Z_Vector& from, Probe probe) {
  BruteHit r;
  for (uint32_t i = 0; i < grid.GetTriangleCount(); ++i) {
    SurfaceTriangle& t = grid.GetTriangles()[i];
    Z_Vector p;
    if (!probe(t, p)) continue;
    const float d = Z_Vector::DistanceSquared(from, p);
    if (d < r.best) {
      r.best = d;
      r.tied = {&t};
      r.point = p;
    } else if (d == r.best && !r.tied.empty()) {
      r.tied.push_back(&t);
    }
  }
  return r;
}

// Of the tied triangles, the first in the grid's testing order.
SurfaceTriangle* FirstTested(MeshTriangleGrid& grid, Z_List<TriangleGridCell>& cells,
                             const std::vector<SurfaceTriangle*>& tied) {
  for (auto* n = cells.Head(); n; n = n->next)
    for (uint32_t i = 0; i < n->value->count; ++i)
      for (SurfaceTriangle* t : tied)
        if (t == &grid.GetTriangles()[n->value->triangles[i]]) return t;
  return nullptr;
}

TEST(MeshTriangleGrid, PicksAgreeWithATestOfEveryTriangle) {
  auto mesh = HeightField(16, 1.0f, 5);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  int segmentHits = 0, sphereHits = 0;
  for (uint32_t layout : {0u, 1u}) {
    MeshTriangleGrid grid;
    grid.Build(*mesh, layout, layout == 0 ? 8 : 4);
    Z_List<TriangleGridCell> cells;
    cells.Init(128, 128);
    for (int round = 0; round < 400; ++round) {
      Z_Quaternion q;
      Z_Quaternion::FromAxisAngle(Z_Vector{u(rng) - 0.5f, u(rng) - 0.5f, 1.0f, 1}, q, u(rng) * 6.0f);
      q.Normalize();
      const Z_Vector at = V(u(rng) * 50 - 25, u(rng) * 50 - 25, u(rng) * 10);
      // Segments from above to below the field, some along grid lines where
      // triangles meet, some ending short of the surface.
      float x0 = u(rng) * 18 - 1, y0 = u(rng) * 18 - 1, x1 = x0 + u(rng) * 4 - 2, y1 = y0 + u(rng) * 4 - 2;
      if (round % 5 == 0) x0 = x1 = float(int(x0));
      if (round % 7 == 0) y1 = y0 + (x1 - x0);  // along the diagonals' direction
      const float z1 = round % 9 == 0 ? 0.8f : -2.0f;
      const Z_LineSegment seg(ToWorld(V(x0, y0, 3.0f), at, q), ToWorld(V(x1, y1, z1), at, q));
      Z_Vector gridHit = V(-1, -1, -1);
      SurfaceTriangle* picked = grid.PickSegment(seg, at, q, gridHit);
      BruteHit brute = BruteForce(grid, seg.start, [&](SurfaceTriangle& t, Z_Vector& p) {
        return t.HitBySegment(seg, p, grid, at, q);
      });
      if (brute.tied.empty()) {
        EXPECT_EQ(picked, nullptr) << "round " << round;
        continue;
      }
      ++segmentHits;
      ASSERT_NE(picked, nullptr) << "round " << round;
      grid.CellsHitBySegment(seg, at, q, cells);
      EXPECT_EQ(picked, brute.tied.size() == 1 ? brute.tied[0] : FirstTested(grid, cells, brute.tied))
          << "round " << round;
      EXPECT_EQ(Z_Vector::DistanceSquared(seg.start, gridHit), brute.best);

      // Spheres around points near the surface.
      const Z_Vector c = ToWorld(V(u(rng) * 16, u(rng) * 16, u(rng) * 1.5f), at, q);
      const float radius = 0.2f + u(rng);
      Z_Vector closest = V(-1, -1, -1);
      picked = grid.PickSphere(c, radius, at, q, closest);
      brute = BruteForce(grid, c, [&](SurfaceTriangle& t, Z_Vector& p) {
        return t.TouchesSphere(c, radius, p, grid, at, q);
      });
      if (brute.tied.empty()) {
        EXPECT_EQ(picked, nullptr);
        continue;
      }
      ++sphereHits;
      grid.CellsHitBySphere(c, radius, at, q, cells);
      EXPECT_EQ(picked, brute.tied.size() == 1 ? brute.tied[0] : FirstTested(grid, cells, brute.tied));
      EXPECT_EQ(Z_Vector::DistanceSquared(c, closest), brute.best);
    }
  }
  EXPECT_GT(segmentHits, 400);
  EXPECT_GT(sphereHits, 400);
}

TEST(MeshTriangleGrid, CellsListEveryTriangleWithAnEdgeInTheirBox) {
  auto mesh = HeightField(10, 4.0f, 21);
  for (uint32_t layout : {0u, 1u}) {
    MeshTriangleGrid grid;
    grid.Build(*mesh, layout, 3);
    const Z_Vector* p = grid.GetPositions();
    for (uint32_t x = 0; x < grid.GetCountX(); ++x)
      for (uint32_t y = 0; y < grid.GetCountY(); ++y)
        for (uint32_t k = 0; k < grid.GetCountZ(); ++k) {
          const TriangleGridCell* cell = grid.GetCell(x, y, k);
          Z_OrientedBox box;
          box.centre = cell->centre;
          box.halfExtents = V(0.5f * grid.GetCellSizeX() + 0.01f, 0.5f * grid.GetCellSizeY() + 0.01f,
                              0.5f * grid.GetCellSizeZ() + 0.01f);
          std::vector<uint32_t> expected;
          for (uint32_t t = 0; t < grid.GetTriangleCount(); ++t) {
            const uint32_t* v = grid.GetTriangles()[t].vertices;
            for (int e = 0; e < 3; ++e)
              if (box.IntersectsSegment(p[v[e]], p[v[(e + 1) % 3]], false)) {
                expected.insert(expected.begin(), t);
                break;
              }
          }
          EXPECT_EQ(std::vector<uint32_t>(cell->triangles, cell->triangles + cell->count), expected)
              << layout << ": " << x << "," << y << "," << k;
        }
  }
}

// The cells met, by the exact box test on every cell in visiting order,
// pushed at the head: the collection's definition, without its shortcuts.
template <typename Meets>
std::vector<TriangleGridCell*> EveryCellTested(MeshTriangleGrid& grid, const Z_Matrix& pose,
                                               const Z_Quaternion& rotation, Meets meets) {
  std::vector<TriangleGridCell*> out;
  for (uint32_t x = 0; x < grid.GetCountX(); ++x)
    for (uint32_t y = 0; y < grid.GetCountY(); ++y)
      for (uint32_t k = 0; k < grid.GetCountZ(); ++k) {
        Z_OrientedBox box;
        box.halfExtents = V(grid.GetCellSizeX(), grid.GetCellSizeY(), grid.GetCellSizeZ());
        box.centre = grid.GetCell(x, y, k)->centre;
        Z_Matrix::TransformPoint(pose, box.centre);
        box.orientation = rotation;
        if (meets(box)) out.insert(out.begin(), grid.GetCell(x, y, k));
      }
  return out;
}

TEST(MeshTriangleGrid, CellCollectionsMatchATestOfEveryCell) {
  auto mesh = HeightField(12, 3.0f, 9);
  MeshTriangleGrid grid;
  grid.Build(*mesh, MeshTriangleGrid::kLayoutVolume, 3);
  ASSERT_GT(grid.GetCountZ(), 1u);
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Z_List<TriangleGridCell> list;
  list.Init(64, 64);
  for (int round = 0; round < 300; ++round) {
    Z_Quaternion q;
    Z_Quaternion::FromAxisAngle(Z_Vector{u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f, 1}, q, u(rng) * 6.0f);
    q.Normalize();
    const Z_Vector at = V(u(rng) * 2000 - 1000, u(rng) * 2000 - 1000, u(rng) * 100);
    Z_Matrix segmentPose;
    segmentPose.Identity();
    segmentPose.m[3][0] = at.x, segmentPose.m[3][1] = at.y, segmentPose.m[3][2] = at.z;
    segmentPose.RotateByQuaternion(q);
    Z_Matrix spherePose;
    spherePose.Identity();
    spherePose.SetPositionRotation(at, q);
    // Probes around the grid, many of them just touching cell boxes.
    const Z_Vector a = ToWorld(V(u(rng) * 16 - 2, u(rng) * 16 - 2, u(rng) * 6 - 1.5f), at, q);
    const Z_Vector b = ToWorld(V(u(rng) * 16 - 2, u(rng) * 16 - 2, u(rng) * 6 - 1.5f), at, q);
    const Z_LineSegment seg = round % 4 == 0 ? Z_LineSegment(a, a) : Z_LineSegment(a, b);
    grid.CellsHitBySegment(seg, at, q, list);
    EXPECT_EQ(ListOf(list), EveryCellTested(grid, segmentPose, q, [&](const Z_OrientedBox& box) {
                return box.IntersectsSegment(seg.start, seg.end, false);
              })) << "round " << round;
    const float radius = u(rng) * 2.0f;
    grid.CellsHitBySphere(a, radius, at, q, list);
    EXPECT_EQ(ListOf(list), EveryCellTested(grid, spherePose, q, [&](const Z_OrientedBox& box) {
                return box.IntersectsSphere(a, radius, false);
              })) << "round " << round;
  }
}

}  // namespace
