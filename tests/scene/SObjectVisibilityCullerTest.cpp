/*
 * Drives the culler through its working order and checks each stage against brute force. An
 * object's position or extents are written first, then AddObject, UpdateObject or Remove changes
 * the cell lists and marks leaves dirty, RefreshBounds carries the marked leaves' spheres up the
 * tree, and CollectVisible fills the lists by object kind. The camera is global state in
 * Z_Rasterizer, so LookAt comes before a CollectVisible that should report objects.
 * ExpectSpheresHoldTheirBoxes walks the finished tree independently of the view, and ListOf copies
 * a result list for comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Random.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "scene/SObjectVisibilityCuller.h"
#include "tests/scene/SceneTestObject.h"

namespace {

using Culler = SObjectVisibilityCuller;

// Makes a cube around the point, so a lone object's bounding sphere has radius half × √3. It
// writes fields only: the culler learns of the change when AddObject or UpdateObject is called
// afterwards.
void Place(TestSceneObject& o, float x, float y, float z, float half) {
  o.position = {x, y, z, 1};
  o.cullHalfExtents = {half, half, half, 1};
}

// Looking down at (x, y) from high above, tilted forward.
void LookAt(float x, float y, float height = 60.0f) {
  Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
  // The eye stands half the height back along y, about 27 degrees off the vertical. A camera
  // straight above would look along the up vector (0, 0, 1) and leave the view's sideways axis
  // undefined.
  Z_Rasterizer::SetViewMatrix({x, y - height * 0.5f, height, 1}, {x, y, 0, 1}, {0, 0, 1, 1});
}

std::vector<SceneObject*> ListOf(Culler& c, int list) {
  std::vector<SceneObject*> out;
  Z_List<void>& l = c.VisibleList(list);
  // The list holds its own walk position, so this loop must finish before another walk of the same
  // list starts. Copying the pointers out frees the callers from that.
  for (void* p = l.First(); p; p = l.Next()) out.push_back(static_cast<SceneObject*>(p));
  return out;
}

// Every node's sphere holds the culling boxes of every object below it; a node
// with nothing below has radius 0.
void ExpectSpheresHoldTheirBoxes(const Culler& c) {
  for (uint32_t n = 0; n < c.NodeCount(); ++n) {
    // Follows first children down to the leaf level. Node 0 goes 4, 20, 84, 340 in a tree of five
    // levels, and count reaches 256, so its leaves are 340 to 595. A leaf skips the loop and
    // covers itself.
    uint32_t first = n, count = 1;
    while (first < c.FirstLeaf()) first = 4 * first + 4, count *= 4;
    const Culler::Node& node = c.NodeAt(n);
    bool any = false;
    for (uint32_t leaf = first; leaf < first + count; ++leaf) {
      for (SceneObject* o = c.CellHead(c.CellOfLeaf(leaf)); o; o = o->nextInCullerCell) {
        any = true;
        Z_AxisBox box;
        o->GetCullBounds(box);
        // The three bits of corner choose the sign on each axis, which gives all eight corners of
        // the box.
        for (int corner = 0; corner < 8; ++corner) {
          const Z_Vector p{box.centre.x + (corner & 1 ? 1 : -1) * box.halfExtents.x,
                           box.centre.y + (corner & 2 ? 1 : -1) * box.halfExtents.y,
                           box.centre.z + (corner & 4 ? 1 : -1) * box.halfExtents.z, 1};
          // The slack, a ten-thousandth of the radius plus a thousandth of a unit, absorbs float
          // rounding from merging spheres.
          ASSERT_LE(std::sqrt(Z_Vector::DistanceSquared(p, node.centre)), node.radius * 1.0001f + 1e-3f)
              << "node " << n;
        }
      }
    }
    if (!any) {
      ASSERT_EQ(node.radius, 0.0f) << "node " << n;
    }
  }
}

TEST(SObjectVisibilityCuller, TreeOverTheGrid) {
  Culler c;
  ASSERT_TRUE(c.Init(512.0f, 256.0f, 5));
  EXPECT_EQ(c.CellsPerSide(), 32);
  EXPECT_EQ(c.CellCount(), 1024u);
  // 4 + 16 + 64 + 256 + 1024 nodes: the array starts with the four quadrants and has no single
  // root. The levels above the leaves sum to 340, which is therefore the first leaf.
  EXPECT_EQ(c.NodeCount(), 1364u);
  EXPECT_EQ(c.FirstLeaf(), 340u);
  // Each step up the tree takes one bit of the cell's x and y: the child order
  // is lower x/lower y, upper x/lower y, lower x/upper y, upper x/upper y.
  for (uint32_t cell = 0; cell < c.CellCount(); ++cell) {
    const uint32_t x = cell % 32, y = cell / 32;
    uint32_t n = c.LeafOfCell(cell);
    ASSERT_EQ(c.CellOfLeaf(n), cell);
    for (int bit = 0; bit < 5; ++bit) {
      const uint32_t child = n % 4;
      ASSERT_EQ(child, ((x >> bit) & 1) + 2 * ((y >> bit) & 1)) << cell;
      // The parent of n is n / 4 - 1. Cell 33 (x 1, y 1) has leaf 343, which is child 3; its
      // ancestors 84, 20, 4 and 0 are each child 0, matching the zero upper bits.
      n = n < 4 ? 0 : n / 4 - 1;
    }
  }
  // Cells of points: 16 × 8 each; outside the map and NaN clamp into the grid.
  const struct {
    float x, y;
    int32_t cell;
  } cases[] = {{0, 0, 0},       {17, 9, 1 + 32},     {511.9f, 255.9f, 1023}, {512, 256, 1023},
               {-5, 300, 31 * 32}, {NAN, NAN, 0},   {1e30f, -1e30f, 31}};
  // Each axis clamps separately: (-5, 300) gives column 0 and row 31, cell 992, while (1e30,
  // -1e30) gives column 31 and row 0, cell 31.
  for (const auto& k : cases) EXPECT_EQ(c.CellOf(k.x, k.y), k.cell) << k.x << "," << k.y;
}

// The same culler is used after the refused calls, so a failed Init must leave it able to take a
// valid one. Depths 0 and 8 are both refused.
TEST(SObjectVisibilityCuller, RefusedSetUpsAndAnEmptyCuller) {
  Culler c;
  for (float w : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_FALSE(c.Init(w, 100.0f, 5));
  EXPECT_FALSE(c.Init(100.0f, 0.0f, 5));
  EXPECT_FALSE(c.Init(100.0f, 100.0f, 0));
  EXPECT_FALSE(c.Init(100.0f, 100.0f, 8));
  // Not set up: adds are ignored, removals do nothing, nothing is visible.
  TestSceneObject o;
  Place(o, 10, 10, 0, 1);
  c.AddObject(o);
  EXPECT_EQ(o.cullerCell, -1);
  // The object's cell is still -1 because the add was ignored, and Remove accepts that quietly.
  c.Remove(o);
  c.UpdateObject(o);
  c.RefreshBounds(false);
  c.CollectVisible();
  for (int l = 0; l < Culler::kListCount; ++l) EXPECT_TRUE(ListOf(c, l).empty());

  // An empty map: every node keeps radius 0 and nothing is reported.
  ASSERT_TRUE(c.Init(100.0f, 100.0f, 5));
  LookAt(50, 50);
  c.RefreshBounds(false);
  c.CollectVisible();
  for (uint32_t n = 0; n < c.NodeCount(); ++n) EXPECT_EQ(c.NodeAt(n).radius, 0.0f);
  for (int l = 0; l < Culler::kListCount; ++l) EXPECT_TRUE(ListOf(c, l).empty());
}

TEST(SObjectVisibilityCuller, MovesWithinAndAcrossCells) {
  Culler c;
  ASSERT_TRUE(c.Init(320.0f, 320.0f, 5));  // cells of 10 × 10
  TestSceneObject a, b;
  a.InitHandle(0, object_handle::kUnit);
  b.InitHandle(1, object_handle::kUnit);
  Place(a, 15, 15, 0, 1);
  Place(b, 16, 14, 0, 1);
  c.AddObject(a);
  c.AddObject(b);
  const int32_t cell = c.CellOf(15, 15);
  EXPECT_EQ(a.cullerCell, cell);
  EXPECT_EQ(c.CellHead(cell), &b);  // pushed on the front
  EXPECT_EQ(b.nextInCullerCell, &a);
  // Both objects share one cell, so its leaf is counted once.
  EXPECT_EQ(c.DirtyCount(), 1u);
  c.RefreshBounds(false);
  EXPECT_EQ(c.DirtyCount(), 0u);
  ExpectSpheresHoldTheirBoxes(c);
  const uint32_t leaf = c.LeafOfCell(cell);
  const float before = c.NodeAt(leaf).radius;

  // Within the cell: only its leaf is marked; the change climbs to the quadrant.
  a.position.x = 18;
  c.UpdateObject(a);
  EXPECT_EQ(c.DirtyCount(), 1u);
  c.RefreshBounds(false);
  EXPECT_GT(c.NodeAt(leaf).radius, before);
  // Node 0 is the quadrant at the map's origin. This leaf is the one occupied leaf below it, so
  // the sphere passes upward unchanged.
  EXPECT_EQ(c.NodeAt(0).radius, c.NodeAt(leaf).radius);
  ExpectSpheresHoldTheirBoxes(c);

  // With keep-larger a sphere that shrinks inside the old one stays; without, it shrinks.
  {
    Culler k;
    ASSERT_TRUE(k.Init(320.0f, 320.0f, 5));
    TestSceneObject o;
    Place(o, 100, 100, 0, 2);
    k.AddObject(o);
    k.RefreshBounds(false);
    const uint32_t at = k.LeafOfCell(uint32_t(o.cullerCell));
    const float large = k.NodeAt(at).radius;
    o.cullHalfExtents = {1, 1, 1, 1};
    // Changed extents need an UpdateObject just as a move does, or the refresh would not look at
    // this leaf.
    k.UpdateObject(o);
    k.RefreshBounds(true);
    EXPECT_EQ(k.NodeAt(at).radius, large);
    // Marks the leaf again so that the next refresh recomputes it.
    k.UpdateObject(o);
    k.RefreshBounds(false);
    // A half extent of 2 gives radius 2√3 and a half extent of 1 gives √3, hence exactly half.
    EXPECT_FLOAT_EQ(k.NodeAt(at).radius, large / 2);
  }

  // Across a border: both cells' lists and both leaves change.
  a.position.x = 25;
  c.UpdateObject(a);
  // The leaf left behind must shrink and the leaf entered must grow, so both are marked.
  EXPECT_EQ(c.DirtyCount(), 2u);
  EXPECT_EQ(a.cullerCell, cell + 1);
  EXPECT_EQ(c.CellHead(cell), &b);
  EXPECT_EQ(b.nextInCullerCell, nullptr);
  EXPECT_EQ(c.CellHead(cell + 1), &a);
  c.RefreshBounds(false);
  ExpectSpheresHoldTheirBoxes(c);

  // A leaf that empties gets radius 0 and is passed by the walk.
  c.Remove(b);
  EXPECT_EQ(b.cullerCell, -1);
  EXPECT_EQ(b.nextInCullerCell, nullptr);
  c.RefreshBounds(false);
  EXPECT_EQ(c.NodeAt(leaf).radius, 0.0f);
  LookAt(15, 15);
  c.CollectVisible();
  EXPECT_EQ(ListOf(c, Culler::kUnits), std::vector<SceneObject*>{&a});

  // Objects outside the map sit in the nearest edge cell.
  TestSceneObject outside;
  Place(outside, -40, 400, 0, 1);
  c.AddObject(outside);
  // Column 0, row 31. Only the choice of cell is clamped: the sphere is built from the true
  // position and reaches beyond the map.
  EXPECT_EQ(outside.cullerCell, 31 * 32);
  c.RefreshBounds(false);
  ExpectSpheresHoldTheirBoxes(c);
}

TEST(SObjectVisibilityCuller, CollectsWhatIsInViewAfterRandomChanges) {
  Culler c;
  ASSERT_TRUE(c.Init(512.0f, 512.0f, 5));
  constexpr int kCount = 1500;
  auto objects = std::make_unique<TestSceneObject[]>(kCount);
  std::vector<bool> in(kCount, false);
  Z_Random random;
  // A fixed seed makes each run repeat the same changes.
  random.Seed(5);
  // Kinds 0 to 8 each have a list, so no object can go missing for want of one.
  for (int i = 0; i < kCount; ++i) objects[i].InitHandle(uint32_t(i), uint32_t(i) % 9);
  for (int round = 0; round < 8; ++round) {
    for (int op = 0; op < 1200; ++op) {
      const int i = random.Range(0, kCount - 1);
      TestSceneObject& o = objects[i];
      if (!in[i]) {
        Place(o, random.RangeFloat(0, 512), random.RangeFloat(0, 512), random.RangeFloat(0, 5),
              random.RangeFloat(0.2f, 4));
        c.AddObject(o);
        in[i] = true;
      } else if (random.RangeFloat(0, 1) < 0.2f) {
        c.Remove(o);
        in[i] = false;
      } else {
        // Cells are 16 wide here, so steps of up to 12 produce moves both within a cell and across
        // borders.
        o.position.x += random.RangeFloat(-12, 12);
        o.position.y += random.RangeFloat(-12, 12);
        c.UpdateObject(o);
      }
    }
    // One refresh settles all 1200 changes of the round, including leaves touched many times.
    c.RefreshBounds(false);
    ExpectSpheresHoldTheirBoxes(c);

    LookAt(random.RangeFloat(50, 450), random.RangeFloat(50, 450), 200.0f);
    c.CollectVisible();
    std::map<SceneObject*, int> reported;
    for (int l = 0; l < Culler::kListCount; ++l)
      for (SceneObject* o : ListOf(c, l)) ++reported[o];
    int inView = 0;
    for (int i = 0; i < kCount; ++i) {
      // IsInView tests the object on its own and serves as the reference. The culler may report
      // extra objects near the edge of the view, but must not miss one.
      if (!in[i] || !objects[i].IsInView()) continue;
      ++inView;
      EXPECT_EQ(reported.count(&objects[i]), 1u) << "object " << i << " in view but not reported";
    }
    // Guards against a camera that sees almost nothing, which would let the check above pass
    // without proving much.
    EXPECT_GT(inView, 10);
    for (const auto& [o, times] : reported) {
      EXPECT_EQ(times, 1);
      // An extra object is acceptable when its leaf's sphere meets the frustum, since that sphere
      // can be larger than the object's own.
      const Culler::Node& leaf = c.NodeAt(c.LeafOfCell(uint32_t(o->cullerCell)));
      bool inside;
      EXPECT_TRUE(Z_Rasterizer::ClassifySphere(leaf.centre, leaf.radius, inside));
    }
    // Far fewer than all: the view covers a small part of the map.
    EXPECT_LT(reported.size(), size_t(kCount / 2));
  }
}

// Marks per kind and slot. They are global because the pool callbacks are plain functions, and
// they add up across collections.
uint32_t gMarked[9][4];
void MarkKind0(void*, uint32_t slot) { ++gMarked[0][slot]; }
void MarkKind2(void*, uint32_t slot) { ++gMarked[2][slot]; }

TEST(SObjectVisibilityCuller, EachKindToItsList) {
  Culler c;
  ASSERT_TRUE(c.Init(100.0f, 100.0f, 5));
  TestSceneObject objects[10];
  for (uint32_t k = 0; k < 10; ++k) {
    // Slots stay below 4, the pool count and the width of gMarked. Objects 0 and 2 have slots
    // equal to their array index, which the pool lookups rely on.
    objects[k].InitHandle(k < 4 ? k : 1, k);  // kind 9 has no list
    objects[k].ActivateHandle();
    Place(objects[k], 40.0f + float(k), 50, 0, 1);
    c.AddObject(objects[k]);
  }
  // Owners mark their objects through the pools they registered.
  HandlePool units;
  units.context = objects;
  // The context must be cast back to TestSceneObject before indexing, because the step between
  // elements is the size of the derived class.
  units.objectAt = [](void* ctx, uint32_t i) -> void* { return &static_cast<TestSceneObject*>(ctx)[i]; };
  units.sceneAt = [](void* ctx, uint32_t i) -> SceneObject* { return &static_cast<TestSceneObject*>(ctx)[i]; };
  units.count = 4;
  units.markVisible = &MarkKind0;
  ASSERT_TRUE(RegisterHandlePool(object_handle::kUnit, units));
  HandlePool objectPool = units;
  objectPool.markVisible = &MarkKind2;
  ASSERT_TRUE(RegisterHandlePool(object_handle::kMapObject, objectPool));

  LookAt(45, 50);
  c.RefreshBounds(false);
  c.CollectVisible();
  // No kind maps to list 3, so kinds 3 to 8 land one list higher than their number.
  const int listOfKind[9] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(ListOf(c, listOfKind[k]), std::vector<SceneObject*>{&objects[k]}) << k;
  EXPECT_TRUE(ListOf(c, Culler::kUnused).empty());
  EXPECT_EQ(gMarked[0][0], 1u);
  EXPECT_EQ(gMarked[2][2], 1u);
  // A second frame empties the lists first.
  c.CollectVisible();
  EXPECT_EQ(ListOf(c, Culler::kUnits).size(), 1u);
  EXPECT_EQ(gMarked[0][0], 2u);
  // The pools point into the local array, so they must be unregistered before it goes out of
  // scope.
  UnregisterHandlePool(object_handle::kUnit);
  UnregisterHandlePool(object_handle::kMapObject);
}

TEST(SObjectVisibilityCullerDeathTest, RemovingAnObjectTwiceIsFatal) {
  // This style starts the test program afresh for the child instead of continuing from a fork of
  // the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The cell is saved and passed to RemoveObject directly, because Remove would see cell -1 the
  // second time and return quietly. The second call no longer finds the object in the list and
  // ends the process with code 1. The message is a regular expression, hence the escaped brackets
  // and dot.
  EXPECT_EXIT(
      {
        Culler c;
        c.Init(100.0f, 100.0f, 5);
        TestSceneObject o;
        Place(o, 10, 10, 0, 1);
        c.AddObject(o);
        const int32_t cell = o.cullerCell;
        c.RemoveObject(cell, o);
        c.RemoveObject(cell, o);
      },
      ::testing::ExitedWithCode(1), "SObjectVisibilityCuller::RemoveObject\\(\\) failed\\.");
}

}  // namespace
