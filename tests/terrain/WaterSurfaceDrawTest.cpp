/*
 * Loads small water surfaces, draws them on a recording device and checks the recorded calls and
 * the vertex and index bytes they leave behind. The fixture does the shared work: Load fills the
 * surface and its visible list, from which Draw takes its patches, DrawAndDecode turns the
 * recorded strips back into cell halves, and WetCells derives the expected halves from the dry
 * flags. Base supplies a plain grid that a test edits before loading it. The device outlives a
 * single test, so its calls are cleared before each measured draw. The sphere tree is tested by
 * itself, without a surface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "TerrainTestSupport.h"
#include "WaterTestSupport.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

namespace {

using platform::GfxCallKind;
using platform::GfxRecordingDevice;
using Triangle = std::tuple<uint32_t, uint32_t, bool>;  // cell column, row, upper-right half

// The cast is unchecked and holds only while the rasterizer runs on the recording device, so a
// test that installs another device has to put this kind back.
GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }

class WaterDrawTest : public testing::Test {
 protected:
  uint32_t VertexDeviceBuffer() const { return Z_VertexBufferManager::Get(s.VertexBuffer())->buffer; }
  uint32_t IndexDeviceBuffer() const { return Z_IndexBufferManager::Get(s.IndexBuffer())->buffer; }

  // ASSERT_TRUE leaves only this helper, so the calling test runs on after a failed load. The
  // visible list is built here because Draw works from it; a test that needs another view calls
  // RebuildVisible again.
  void Load(const kit::WaterDesc& d) {
    ASSERT_TRUE(water_test::LoadDesc(s, d)) << s.LoadError();
    s.RebuildVisible(water_test::LookDown(50, 50, 200));
  }

  // Draws and decodes the last pass: every non-degenerate strip triangle of
  // every draw, as the cell and half it covers (each must appear once).
  std::multiset<Triangle> DrawAndDecode(int* draws = nullptr) {
    Device().ClearCalls();
    s.Draw();
    // Read after Draw, the bytes are those of the last pass, while the loop below goes over the
    // draw calls of every pass. The result is therefore meaningful only when the visible patches
    // fit into one pass.
    const auto& vb = Device().Buffers().Get(VertexDeviceBuffer())->bytes;
    const auto& ib = Device().Buffers().Get(IndexDeviceBuffer())->bytes;
    const uint32_t stride = s.VertexFormat().stride;
    auto position = [&](uint16_t v, float& x, float& y) {
      std::memcpy(&x, &vb[size_t(v) * stride], 4);
      std::memcpy(&y, &vb[size_t(v) * stride + 4], 4);
    };
    std::multiset<Triangle> out;
    int n = 0;
    for (const platform::GfxCall& call : Device().Calls()) {
      if (call.kind != GfxCallKind::DrawIndexedPrimitive) continue;
      ++n;
      EXPECT_EQ(call.a, 5u);  // triangle strip
      // Triangle i of a strip uses the indices c + i to c + i + 2. Indices are 16 bits wide, hence
      // 2 bytes a step and 6 bytes a triangle.
      for (uint32_t i = 0; i < call.b; ++i) {
        uint16_t v[3];
        std::memcpy(v, &ib[(call.c + i) * 2], 6);
        // Repeated indices join one strip to the next and cover no area, so they must go before
        // cells are worked out.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) position(v[k], x[k], y[k]);
        const float minX = std::min({x[0], x[1], x[2]}), minY = std::min({y[0], y[1], y[2]});
        const float maxX = std::max({x[0], x[1], x[2]}), maxY = std::max({y[0], y[1], y[2]});
        // A cell is cut from its upper left to its lower right corner. The half (1,0), (1,1),
        // (0,1) has a vertex at its maximum corner (1,1) and counts 1; the half (0,0), (1,0),
        // (0,1) has the same maximum corner but no vertex there and counts 0. Cut along the other
        // diagonal, both halves would count 1 and the comparison with WetCells would fail.
        int upper = 0;
        for (int k = 0; k < 3; ++k) upper += (x[k] == maxX && y[k] == maxY) ? 1 : 0;
        // Adding 0.5 before the truncation rounds to the nearest column and row. No origin is
        // subtracted, so the grid has to start at x = y = 0.
        out.insert({uint32_t(minX / s.CellSize() + 0.5f), uint32_t(minY / s.CellSize() + 0.5f), upper == 1});
      }
    }
    if (draws) *draws = n;
    return out;
  }

  // Bit 0 of the vertex at a cell's lower left corner makes the cell dry. The last column and row
  // of vertices start no cell, so their flags are not read.
  std::multiset<Triangle> WetCells() const {
    std::multiset<Triangle> out;
    for (uint32_t r = 0; r < s.CellsY(); ++r)
      for (uint32_t c = 0; c < s.CellsX(); ++c)
        if ((s.Vertex(r * s.Cols() + c).flags & 1) == 0) {
          out.insert({c, r, true});
          out.insert({c, r, false});
        }
    return out;
  }

  WaterSurface s;
};

// Cells of one unit make a vertex's position equal its column and row. Tiles are as large as
// patches, so each patch has a tile of its own and can be given its own texture.
kit::WaterDesc Base(uint32_t cellsX, uint32_t cellsY, uint32_t patch, uint32_t block) {
  kit::WaterDesc d;
  d.cellSize = 1.0f;
  d.cellsX = cellsX;
  d.cellsY = cellsY;
  d.patchCells = patch;
  d.blockX = d.blockY = block;
  d.layers.resize(1);
  d.layers[0].tileW = d.layers[0].tileH = patch;
  return d;
}

TEST_F(WaterDrawTest, StripsCoverExactlyTheWetCellsOfPartialBlocksAndEdgePatches) {
  // 10 x 6 cells in patches of 4 and blocks of 8: a partial block and edge
  // patches, with scattered dry cells in every column pattern.
  kit::WaterDesc d = Base(10, 6, 4, 8);
  // Flags belong to vertices, so 10 x 6 cells need 11 x 7 of them, and index i is row i / 11,
  // column i % 11: 13 is row 1, column 2.
  d.flags.assign(11 * 7, 0);
  for (uint32_t i : {0u, 2u, 13u, 14u, 24u, 36u, 37u, 38u, 49u, 60u, 62u, 64u}) d.flags[i] = 1;
  Load(d);
  int draws = 0;
  // Comparing multisets catches a missing half, a half of a dry cell and a half drawn twice.
  EXPECT_EQ(DrawAndDecode(&draws), WetCells());
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer, VertexDeviceBuffer()), 1);
}

TEST_F(WaterDrawTest, DryPatchesAreNeverListedAndNothingVisibleDrawsNothing) {
  kit::WaterDesc d = Base(8, 8, 4, 8);
  d.flags.assign(81, 0);
  // Flagging 5 x 5 vertices also dries the neighbours' cells in row 4 and column 4. Those patches
  // keep other wet cells and stay listed, which leaves 3 of the 4.
  for (uint32_t r = 0; r < 5; ++r)
    for (uint32_t c = 0; c < 5; ++c) d.flags[r * 9 + c] = 1;  // the first patch's cells
  Load(d);
  EXPECT_EQ(s.VisiblePatches().Count(), 3u);
  for (WaterPatch* p = s.VisiblePatches().First(); p; p = s.VisiblePatches().Next()) EXPECT_FALSE(p->allDry);
  EXPECT_EQ(DrawAndDecode(), WetCells());
  s.RebuildVisible(water_test::LookAway());
  EXPECT_EQ(s.VisiblePatches().Count(), 0u);
  EXPECT_TRUE(s.VisibleVertices().empty());
  Device().ClearCalls();
  s.Draw();
  // With an empty list Draw must not even lock a buffer, so the count covers locks of every
  // buffer.
  EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer), 0);
  EXPECT_EQ(Device().Count(GfxCallKind::DrawIndexedPrimitive), 0);
}

TEST_F(WaterDrawTest, FullBuffersGiveFurtherPassesEachPatchOnce) {
  // Patches of 16 cells (289 vertices): four to a buffer; sixteen patches.
  kit::WaterDesc d = Base(64, 64, 16, 32);
  Load(d);
  ASSERT_EQ(s.VisiblePatches().Count(), 16u);
  ASSERT_EQ(s.VerticesPerBuffer(), 4u * 289u);
  Device().ClearCalls();
  s.Draw();
  EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer, VertexDeviceBuffer()), 4);
  // The recorded count includes degenerate triangles, and a strip of n indices makes n - 2. The
  // first column has 34 indices and the other fifteen 36 each, so 34 + 540 + 1 = 575; a strip has
  // 575 + 3 x 576 = 2303 indices and 2301 triangles, and four passes give 9204.
  uint32_t triangles = 0;
  for (const platform::GfxCall& c : Device().Calls())
    if (c.kind == GfxCallKind::DrawIndexedPrimitive) triangles += c.b;
  // A wet 16 x 16 patch writes 4 + 15 x 2 indices in its first column, 6 +
  // 15 x 2 in each other one and a closing repeat (575); later patches of a
  // strip one more opening repeat. Four passes of one four-patch strip each.
  EXPECT_EQ(triangles, 4u * (575u + 3u * 576u - 2u));
  EXPECT_EQ(s.LastBatchCount(), 1u);
}

TEST_F(WaterDrawTest, NeighboursWithDifferentTexturesFormTwoBatches) {
  kit::WaterDesc d = Base(8, 4, 4, 8);
  d.layers[0].textures = {4, 3};
  d.layers.push_back(kit::WaterDesc::Layer());  // a uniform layer never splits batches
  d.layers[1].uniform = 1;
  d.layers[1].tileW = d.layers[1].tileH = 4;
  d.layers[1].textures = {5, 4};
  Load(d);
  int draws = 0;
  EXPECT_EQ(DrawAndDecode(&draws), WetCells());
  EXPECT_EQ(draws, 2);
  // Equal handles would put both patches into one batch and make the order check below
  // meaningless.
  ASSERT_NE(s.Layer(0).textures[0], s.Layer(0).textures[1]);
  // Sorted by handle: the patch of the smaller handle is listed first.
  EXPECT_EQ(s.VisiblePatches().First()->textures[0], std::min(s.Layer(0).textures[0], s.Layer(0).textures[1]));
}

// Every drawn vertex carries its grid vertex's position, height, normal and
// colours, and its patch's coordinates, byte for byte.
TEST_F(WaterDrawTest, DrawnVerticesCopyTheGridsVerticesAndCoordinates) {
  kit::WaterDesc d = Base(8, 8, 4, 8);
  // A patch of 5 x 5 vertices with two components each takes 50 floats. Multiples of 0.25 are
  // exact in a float, so they can be compared with EXPECT_EQ.
  for (uint32_t i = 0; i < 50; ++i) d.layers[0].coordinates.push_back(0.25f * float(i));
  Load(d);
  // The vertices change after Load, so the test also shows that Draw reads the grid as it is at
  // that moment. Each value depends on i, which makes a vertex copied from the wrong place stand
  // out.
  for (uint32_t i = 0; i < 81; ++i) {
    WaterVertex& v = s.Vertex(i);
    v.heightOffset = 0.01f * float(i) - 0.3f;
    v.normal = WaterNormal{0.1f * float(i), -0.2f * float(i), 0.5f + float(i)};
    v.diffuse = 0x11000000u + i;
    v.specular = 0x22000000u + 3 * i;
  }
  Device().ClearCalls();
  s.Draw();
  const auto& vb = Device().Buffers().Get(VertexDeviceBuffer())->bytes;
  const Z_VertexFormat& f = s.VertexFormat();
  ASSERT_EQ(f.texCoordFloats[0], 2);
  ASSERT_GE(vb.size(), size_t(100) * f.stride);
  std::set<uint32_t> seen;
  // Four patches of 25 vertices make 100. Vertices on shared borders are written once for each
  // patch that touches them, so the 100 records cover just 81 grid vertices.
  for (uint32_t b = 0; b < 100; ++b) {
    const uint8_t* out = &vb[size_t(b) * f.stride];
    float p[3], n[3], uv[2];
    uint32_t diffuse, specular;
    std::memcpy(p, out, 12);
    std::memcpy(n, out + f.normalOffset[0], 12);
    std::memcpy(&diffuse, out + f.diffuseOffset, 4);
    std::memcpy(&specular, out + f.specularOffset, 4);
    std::memcpy(uv, out + f.texCoordOffset[0], 8);
    const uint32_t col = uint32_t(p[0] + 0.5f), row = uint32_t(p[1] + 0.5f);
    ASSERT_TRUE(col < 9 && row < 9) << b;
    seen.insert(row * 9 + col);
    const WaterVertex& v = s.Vertex(row * 9 + col);
    EXPECT_EQ(p[0], float(col));
    EXPECT_EQ(p[1], float(row));
    EXPECT_EQ(p[2], v.heightOffset) << b;
    EXPECT_EQ(n[0], v.normal.x) << b;
    EXPECT_EQ(n[1], v.normal.y) << b;
    EXPECT_EQ(n[2], v.normal.z) << b;
    EXPECT_EQ(diffuse, v.diffuse) << b;
    EXPECT_EQ(specular, v.specular) << b;
    // Coordinates follow the place within the patch, not within the grid: record 30 is local
    // vertex 5 and must carry 2.5 and 2.75.
    const uint32_t local = b % 25;
    EXPECT_EQ(uv[0], 0.25f * float(2 * local)) << b;
    EXPECT_EQ(uv[1], 0.25f * float(2 * local + 1)) << b;
  }
  EXPECT_EQ(seen.size(), 81u);
}

TEST_F(WaterDrawTest, DisabledLayerWritesNoCoordinatesAndNoTexture) {
  kit::WaterDesc d = Base(4, 4, 4, 4);
  d.layers[0].textures = {3};
  d.layers.push_back(kit::WaterDesc::Layer());
  d.layers[1].tileW = d.layers[1].tileH = 4;
  d.layers[1].components = 1;
  for (uint32_t i = 0; i < 25; ++i) d.layers[1].coordinates.push_back(7.0f);
  Load(d);
  // Disabling the layer after Load leaves its coordinate set in the vertex format, so layer 1
  // still has to land at the second set's offset.
  s.SetLayerEnabled(0, false);
  Device().ClearCalls();
  s.Draw();
  const auto& vb = Device().Buffers().Get(VertexDeviceBuffer())->bytes;
  const Z_VertexFormat& f = s.VertexFormat();
  ASSERT_TRUE(f.HasTexCoordSet(0) && f.HasTexCoordSet(1));
  for (uint32_t v = 0; v < 25; ++v) {
    float u0, w1;
    std::memcpy(&u0, &vb[v * f.stride + f.texCoordOffset[0]], 4);
    std::memcpy(&w1, &vb[v * f.stride + f.texCoordOffset[1]], 4);
    EXPECT_EQ(u0, 0.0f);
    EXPECT_EQ(w1, 7.0f);
  }
  // Binding handle 0 to stage 0 is allowed; only a real texture there counts.
  int textured = 0;
  for (const platform::GfxCall& c : Device().Calls())
    if (c.kind == GfxCallKind::SetTexture && c.a == 0 && c.b != 0) ++textured;
  EXPECT_EQ(textured, 0);
}

}  // namespace

namespace {

// The expected side is the smallest power of two that holds the longer side, and at least 2: 3 x 5
// gives 8 and 1 x 1 gives 2. Leaves without an item are skipped. As x * y different items are
// found, each once and each below x * y, every number from 0 up occurs; a negative item would turn
// into a huge unsigned value and fail.
TEST(WaterSphereTreeTest, LeavesFollowTheLongerSideAndHoldEachItemOnce) {
  struct Case {
    uint32_t x, y, side;
  } const cases[] = {{1, 1, 2}, {8, 1, 8}, {3, 5, 8}, {4, 4, 4}, {1, 9, 16}};
  for (const Case& c : cases) {
    WaterSphereTree t;
    ASSERT_TRUE(t.Build(c.x, c.y));
    EXPECT_EQ(t.Side(), c.side);
    std::map<int32_t, int> seen;
    for (uint32_t n = t.FirstLeaf(); n < t.NodeCount(); ++n)
      if (t.NodeAt(n).flags == WaterSphereTree::kLeafWithItem) ++seen[t.NodeAt(n).item];
    ASSERT_EQ(seen.size(), size_t(c.x) * c.y) << c.x << " x " << c.y;
    for (const auto& [item, count] : seen) {
      EXPECT_EQ(count, 1);
      EXPECT_LT(uint32_t(item), c.x * c.y);
    }
  }
  WaterSphereTree t;
  EXPECT_FALSE(t.Build(0, 3));
}

TEST_F(WaterDrawTest, LongThinBlockListsEveryPatchOnce) {
  // Base makes square blocks, so blockY is cut to 4 afterwards. One block then holds 8 x 1
  // patches, the same lopsided shape as a case of the tree test.
  kit::WaterDesc d = Base(32, 4, 4, 32);
  d.blockY = 4;
  Load(d);
  EXPECT_EQ(s.Block(0).patches.size(), 8u);
  EXPECT_EQ(s.VisiblePatches().Count(), 8u);
  EXPECT_EQ(DrawAndDecode(), WetCells());
}

}  // namespace
