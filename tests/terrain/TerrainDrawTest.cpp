// Patches, tiles, the visibility pass and both forms of the terrain draw on
// the recording device: every triangle that reaches the device is read back
// from the bound buffers at the draw and attributed to its cell and layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <tuple>

#include "TerrainTestSupport.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_Material.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "terrain/Z_TerrainPatch.h"
#include "terrain/Z_TerrainPatchTree.h"
#include "terrain/Z_TerrainTile.h"

using platform::GfxCall;
using platform::GfxCallKind;
using platform::GfxRecordingDevice;
using terrain_test::LoadDesc;

namespace {

// Draws small generated maps on the recording device and compares the triangles that arrive there
// with those the terrain's own visible tiles call for. A fixture description is loaded, the camera
// set and Reset run to find what is in view; then a DrawCapture hooks the device and Draw is
// called. The capture turns vertex and index bytes back into cells and textures, which makes the
// stream and batch forms comparable. Other tests check tile sizes, patch layout, sorting, grid
// edits, device loss and refused locks. They share the one global device, so a capture must end
// before the next begins.
GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }

// The whole map in view from high above its middle.
void LookDownAt(const Z_Terrain& t) {
  const float cx = t.Width() * 0.5f, cy = t.Depth() * 0.5f;
  Z_ProjectionParameters p;
  p.farPlane = 5000.0f;
  Z_Rasterizer::SetProjectionMatrix(p);
  // The view runs straight down z, so y serves as the up vector; z would be parallel to the view
  // and give no usable orientation.
  Z_Rasterizer::SetViewMatrix({cx, cy, 1500.0f, 1}, {cx, cy, 0, 1}, {0, 1, 0, 1});
}

void LookAway() {
  Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
  // The map lies over x, y ≥ 0, so an eye at (-500, -500) looking towards (-900, -900) has it
  // wholly behind.
  Z_Rasterizer::SetViewMatrix({-500, -500, 10, 1}, {-900, -900, 10, 1}, {0, 0, 1, 1});
}

// Draw options of the fixture map.
struct MapShape {
  uint32_t tileSize = 4;
  uint32_t layers = 1;
  uint32_t cellsX = 40, cellsY = 24;
  uint32_t patchCells = 16;
};

// Grid 0 (value 0, blocks of the tile size) alternates textures 3 and 4 in a
// checkerboard; grid 1 paints texture 5 on one block of 8 cells only (the
// road); grid 2 paints texture 2 everywhere. Layer i draws grid i; one hole
// at cell (3, 5).
kit::TerrainDesc FixtureDesc(const MapShape& m) {
  kit::TerrainDesc d;
  d.cellSize = 8.0f;
  d.width = 8.0f * static_cast<float>(m.cellsX);
  d.depth = 8.0f * static_cast<float>(m.cellsY);
  d.patchCellsX = d.patchCellsY = m.patchCells;
  d.grids.resize(3);
  // Rounds up so that a partly filled last block still gets a number: 40 cells in blocks of 32
  // need (40 + 31) / 32 = 2.
  auto blocks = [](uint32_t cells, uint32_t b) { return (cells + b - 1) / b; };
  d.grids[0].blockW = d.grids[0].blockH = m.tileSize;
  const uint32_t gw = blocks(m.cellsX, m.tileSize), gh = blocks(m.cellsY, m.tileSize);
  for (uint32_t y = 0; y < gh; ++y)
    for (uint32_t x = 0; x < gw; ++x) d.grids[0].numbers.push_back((x + y) % 2 ? 3 : 4);
  d.grids[1].blockW = d.grids[1].blockH = 8;
  d.grids[1].value = 1;
  d.grids[1].numbers.assign(blocks(m.cellsX, 8) * blocks(m.cellsY, 8), -1);
  // The 8 x 4 map has a single block in this grid and so no second entry to paint; the size check
  // keeps the write inside the array.
  if (d.grids[1].numbers.size() > 1) d.grids[1].numbers[1] = 5;  // cells 8..15 x 0..7
  d.grids[2].blockW = d.grids[2].blockH = 8;
  d.grids[2].value = 1;
  d.grids[2].numbers.assign(blocks(m.cellsX, 8) * blocks(m.cellsY, 8), 2);
  d.sets.resize(2);
  d.sets[0].tileW = d.sets[0].tileH = m.tileSize;
  d.sets[1].tileW = d.sets[1].tileH = m.tileSize * 8;
  d.layers.resize(m.layers);
  for (uint32_t i = 0; i < m.layers; ++i) d.layers[i].stages = {{i, i == 0 ? 0u : 1u}};
  // Flags belong to vertices, one more than the cells each way; a cell is marked through the
  // vertex at its lowest x and y.
  d.flags.assign(size_t(m.cellsX + 1) * (m.cellsY + 1), 0);
  // On the 40-cell-wide map this is entry 5 * 41 + 3 = 208. The 8 x 4 map has 9 * 5 = 45 flags,
  // and entry 5 * 9 + 3 = 48 would lie past the end, so it gets no hole.
  if (m.cellsY > 5) d.flags[5 * (m.cellsX + 1) + 3] = 1;
  return d;
}

// Tiles hold texture handles while recorded calls carry device numbers; expectations go through
// here so that both sides use the same key.
uint32_t DeviceTexture(HZTEXTURE t) {
  uint32_t device = 0;
  bool cube = false;
  Z_TextureManager::GetDeviceTexture(t, device, cube);
  return device;
}

// (column, row, device texture of stage 0) -> triangles drawn there.
using Coverage = std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int>;

// Reads every indexed draw's triangles back from the bound buffers.
class DrawCapture {
 public:
  explicit DrawCapture(float cellSize) : cellSize_(cellSize) {
    // The texture bound before the record starts stays bound until a draw changes it.
    const auto& calls = Device().Calls();
    for (size_t i = calls.size(); i-- > 0;)
      if (calls[i].kind == GfxCallKind::SetTexture && calls[i].a == 0) {
        boundBefore_ = calls[i].b;
        break;
      }
    // Must follow the search above, which reads the calls this discards. It also makes later Count
    // checks cover the captured draw alone.
    Device().ClearCalls();
    // The hook keeps a pointer to this object, so the destructor has to remove it before the
    // object goes away.
    Device().SetDrawHook([this](const GfxCall& call) { OnDraw(call); });
  }
  ~DrawCapture() { Device().SetDrawHook(nullptr); }

  Coverage coverage;
  int draws = 0;
  // Turns false when a draw's buffers or bytes can't be read; the coverage is then incomplete and
  // shouldn't be trusted on its own.
  bool readable = true;

 private:
  void OnDraw(const GfxCall& call) {
    ++draws;
    uint32_t vb = 0, stride = 0, offset = 0, ib = 0, texture = boundBefore_;
    bool haveVb = false, haveIb = false, haveTex = false;
    const auto& calls = Device().Calls();
    // Walks back from the newest call, so the first match of each kind is the binding in force at
    // this draw.
    for (size_t i = calls.size(); i-- > 0 && !(haveVb && haveIb && haveTex);) {
      const GfxCall& c = calls[i];
      if (!haveVb && c.kind == GfxCallKind::SetStreamSource && c.a == 0) {
        vb = c.b, stride = c.c, offset = uint32_t(c.z), haveVb = true;
      } else if (!haveIb && c.kind == GfxCallKind::SetIndices) {
        ib = c.a, haveIb = true;
      } else if (!haveTex && c.kind == GfxCallKind::SetTexture && c.a == 0) {
        texture = c.b, haveTex = true;
      }
    }
    auto* vbytes = Device().Buffers().Get(vb);
    auto* ibytes = Device().Buffers().Get(ib);
    // Only the texture has a fallback from before the capture. Buffers must have been bound since
    // it began, or the draw counts as unreadable.
    if (!haveVb || !haveIb || !vbytes || !ibytes) {
      readable = false;
      return;
    }
    for (uint32_t t = 0; t < call.b; ++t) {
      float minX = 1e30f, minY = 1e30f;
      for (uint32_t k = 0; k < 3; ++k) {
        // Indices are 16 bits wide, hence the factor 2. With first index 6, corner 2 of triangle 1
        // is at byte (6 + 3 + 2) * 2 = 22.
        const size_t at = (size_t(call.c) + 3 * t + k) * 2;
        if (at + 2 > ibytes->bytes.size()) {
          readable = false;
          return;
        }
        const uint16_t index = uint16_t(ibytes->bytes[at] | (ibytes->bytes[at + 1] << 8));
        const size_t v = size_t(offset) + size_t(index) * stride;
        // Only x and y are read, two floats at the start of the vertex, so 8 bytes must remain.
        if (v + 8 > vbytes->bytes.size()) {
          readable = false;
          return;
        }
        float x, y;
        std::memcpy(&x, &vbytes->bytes[v], 4);
        std::memcpy(&y, &vbytes->bytes[v + 4], 4);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
      }
      // Both triangles of a split cell touch its low x and low y sides, so the minima name the
      // cell whichever way the diagonal runs. Adding a half before truncation absorbs float error:
      // x = 24 with cells of 8 gives 3.5, column 3.
      ++coverage[{uint32_t(minX / cellSize_ + 0.5f), uint32_t(minY / cellSize_ + 0.5f), texture}];
    }
  }
  float cellSize_;
  uint32_t boundBefore_ = 0;
};

// What the draw should give: two triangles for every cell of every visible
// tile (inside its patch, not a hole) and every layer drawable on the tile.
Coverage Expected(const Z_Terrain& t) {
  Coverage out;
  for (const Z_TerrainTile* tile : t.VisibleTiles()) {
    const Z_TerrainPatch& p = *tile->Patch();
    // The tile's end is clipped to the patch in local cells, then moved to map cells. A 32-cell
    // tile in a patch 8 cells wide starting at 32 ends at min(0 + 32, 8) + 32 = 40.
    const uint32_t endX = std::min(tile->LocalCellX() + t.TileSize(), p.Width()) + p.X0();
    const uint32_t endY = std::min(tile->LocalCellY() + t.TileSize(), p.Height()) + p.Y0();
    for (uint32_t i = 0; i < t.LayerCount(); ++i) {
      if (!tile->IsDrawable(i)) continue;
      const uint32_t texture = DeviceTexture(tile->Texture(i, 0));
      for (uint32_t y = tile->GetCellY(); y < endY; ++y)
        for (uint32_t x = tile->GetCellX(); x < endX; ++x)
          if (!(t.Vertex(y * t.VertsX() + x).flags & 1u)) out[{x, y, texture}] += 2;
    }
  }
  return out;
}

std::unique_ptr<Z_Terrain> LoadFixture(const MapShape& m) {
  auto t = std::make_unique<Z_Terrain>();
  // A fatal ASSERT needs a function returning void, so a failed load is reported here and the
  // terrain is returned all the same.
  EXPECT_TRUE(LoadDesc(*t, FixtureDesc(m))) << t->LoadError();
  return t;
}

// Draws the whole map in the chosen form and compares with the expectation.
void ExpectEveryCellOncePerLayer(Z_Terrain& t, bool streams, const char* what) {
  SCOPED_TRACE(what);
  t.SetStreamOffsets(streams);
  // The form is set first, so that the buffers are rebuilt for the form about to be drawn.
  t.RebuildBuffers();
  t.RefreshAllTiles();
  LookDownAt(t);
  // Runs the visibility pass for the camera just set; the tile list read below depends on it.
  t.Reset();
  // With no visible tile, both coverages would be empty and compare equal without testing
  // anything.
  ASSERT_FALSE(t.VisibleTiles().empty());
  DrawCapture capture(t.CellSize());
  t.RefreshDiffuseColors();
  t.Draw();
  EXPECT_TRUE(capture.readable);
  const Coverage expected = Expected(t);
  // Comparing whole maps catches missing cells, stray cells and cells drawn twice in one go.
  EXPECT_EQ(capture.coverage, expected);
  // Expected reads the hole from the loaded terrain, so a flag lost in loading would go unnoticed
  // there. This check names the cell outright.
  for (const auto& entry : capture.coverage)
    EXPECT_FALSE(std::get<0>(entry.first) == 3 && std::get<1>(entry.first) == 5) << "the hole is drawn";
}

}  // namespace

TEST(TerrainDraw, BothFormsDrawEveryVisibleCellOncePerDrawableLayer) {
  const struct {
    uint32_t tileSize, layers, patchCells;
  } cases[] = {{2, 1, 16}, {4, 3, 16}, {8, 1, 16}, {8, 3, 24}, {32, 3, 64}, {32, 1, 32}};
  for (const auto& c : cases) {
    MapShape m;
    m.tileSize = c.tileSize;
    m.layers = c.layers;
    m.patchCells = c.patchCells;
    auto t = LoadFixture(m);
    // The tile size comes from the blocks of grid 0, the fixture's one grid of value 0, so this
    // confirms that the case tests the size it names.
    ASSERT_EQ(t->TileSize(), c.tileSize);
    const std::string what = "tile " + std::to_string(c.tileSize) + ", layers " + std::to_string(c.layers);
    ExpectEveryCellOncePerLayer(*t, true, (what + ", streams").c_str());
    ExpectEveryCellOncePerLayer(*t, false, (what + ", batches").c_str());
  }
}

TEST(TerrainDraw, TheRoadLayerIsDrawnOnlyWhereItIsPainted) {
  MapShape m;
  m.layers = 2;
  auto t = LoadFixture(m);
  const uint32_t road = DeviceTexture(Z_TextureManager::GetIndexedTexture(5));
  Z_TextureManager::ReleaseTexture(Z_TextureManager::GetIndexedTexture(5));
  for (bool streams : {true, false}) {
    t->SetStreamOffsets(streams);
    t->RebuildBuffers();
    LookDownAt(*t);
    t->Reset();
    DrawCapture capture(t->CellSize());
    t->RefreshDiffuseColors();
    t->Draw();
    int roadTriangles = 0;
    for (const auto& [key, n] : capture.coverage) {
      if (std::get<2>(key) != road) continue;
      roadTriangles += n;
      EXPECT_TRUE(std::get<0>(key) >= 8 && std::get<0>(key) < 16 && std::get<1>(key) < 8) << std::get<0>(key);
    }
    // The painted block is 8 x 8 cells with two triangles each, 128 in all; the hole at (3, 5)
    // lies outside it.
    EXPECT_EQ(roadTriangles, 8 * 8 * 2) << streams;
  }
}

TEST(TerrainDraw, BatchesSplitAtTextureChangesAndRefillWhenTheListOutgrowsAFill) {
  // Two tiles of different textures fit one fill and still make two batches.
  MapShape two;
  two.cellsX = 8;
  two.cellsY = 4;
  auto small = LoadFixture(two);
  small->SetStreamOffsets(false);
  small->RebuildBuffers();
  LookDownAt(*small);
  small->Reset();
  ASSERT_EQ(small->VisibleTiles().size(), 2u);
  {
    DrawCapture capture(small->CellSize());
    small->Draw();
    EXPECT_EQ(capture.draws, 2);
    // The constructor of the capture cleared the record, so the locks made by RebuildBuffers are
    // not counted.
    EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer), 2) << "one fill: the vertex and the index buffer";
  }
  // Tiles of 32 cells exceed the 1200-vertex fill: one tile per fill, every tile drawn.
  MapShape big;
  big.tileSize = 32;
  big.patchCells = 64;
  big.cellsX = 96;
  big.cellsY = 64;
  auto t = LoadFixture(big);
  // A tile of 32 cells has 33 x 33 = 1089 vertices; the capacity is twice that, 2178.
  EXPECT_EQ(t->BatchVertexCapacity(), 2u * 33 * 33);
  t->SetStreamOffsets(false);
  t->RebuildBuffers();
  LookDownAt(*t);
  t->Reset();
  ASSERT_EQ(t->VisibleTiles().size(), 6u);
  DrawCapture capture(t->CellSize());
  t->Draw();
  // The checkerboard has just two textures, and sorting groups them, so six draws show the split
  // by fill and not by texture.
  EXPECT_EQ(capture.draws, 6);
  // Six fills, each locking the vertex and the index buffer once.
  EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer), 12);
}

TEST(TerrainDraw, OneLayerMakesItsMaterialCurrentOnceAndOnlyTexturesChange) {
  auto t = LoadFixture(MapShape{});
  for (bool streams : {true, false}) {
    t->SetStreamOffsets(streams);
    t->RebuildBuffers();
    LookDownAt(*t);
    t->Reset();
    // Clears the remembered material; otherwise one still current from an earlier draw might not
    // be set again and the count would be 0.
    Z_Material::ForgetCurrent();
    DrawCapture capture(t->CellSize());
    t->RefreshDiffuseColors();
    t->Draw();
    // Several draws are needed for a single SetMaterial to mean anything.
    EXPECT_GT(capture.draws, 2);
    EXPECT_EQ(Device().Count(GfxCallKind::SetMaterial), 1) << streams;
  }
}

TEST(TerrainDraw, NothingInViewLeavesTheWindowEmptyAndDrawsNothing) {
  auto t = LoadFixture(MapShape{});
  LookAway();
  t->Reset();
  EXPECT_TRUE(t->VisibleTiles().empty());
  // An empty window is marked by minima of -1 with maxima of 0, so callers can't mistake it for
  // one starting at cell 0.
  EXPECT_EQ(t->VisibleMinCol(), -1);
  EXPECT_EQ(t->VisibleMinRow(), -1);
  EXPECT_EQ(t->VisibleMaxCol(), 0u);
  EXPECT_EQ(t->VisibleMaxRow(), 0u);
  DrawCapture capture(t->CellSize());
  t->Draw();
  EXPECT_EQ(capture.draws, 0);

  // In view: the window spans the visible tiles (the last reaching past the map by whole tiles).
  LookDownAt(*t);
  t->Reset();
  EXPECT_EQ(t->VisibleTiles().size(), 60u);
  EXPECT_EQ(t->VisibleMinCol(), 0);
  EXPECT_EQ(t->VisibleMinRow(), 0);
  // The maximum is exclusive: the last tile starts at column 36 and spans 4 cells, so the window
  // ends at 40.
  EXPECT_EQ(t->VisibleMaxCol(), 40u);
  EXPECT_EQ(t->VisibleMaxRow(), 24u);
}

TEST(TerrainTiles, TileSizeAndPatchLayout) {
  // No grid of value 0: the larger patch side, one tile per patch.
  {
    kit::TerrainDesc d = FixtureDesc(MapShape{});
    d.grids[0].value = 1;
    d.patchCellsX = 8;
    d.patchCellsY = 12;
    Z_Terrain t;
    ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
    EXPECT_EQ(t.TileSize(), 12u);
    Z_TerrainPatchTree& tree = t.PatchTree();
    EXPECT_EQ(tree.PatchesX(), 5u);
    EXPECT_EQ(tree.PatchesY(), 2u);
    for (uint32_t i = 0; i < tree.PatchCount(); ++i) EXPECT_EQ(tree.Patch(i).TileCount(), 1u) << i;
  }
  // Blocks of 4 and 6 of value 0: tiles of 2.
  {
    kit::TerrainDesc d = FixtureDesc(MapShape{});
    d.grids[1].value = 0;
    d.grids[1].blockW = d.grids[1].blockH = 6;
    // 40 x 24 cells in blocks of 6 need 7 x 4 numbers, the last column being only partly used.
    d.grids[1].numbers.assign(7 * 4, -1);
    Z_Terrain t;
    ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
    // 2 is the largest size that divides both 4 and 6, so no tile straddles a block border in
    // either grid.
    EXPECT_EQ(t.TileSize(), 2u);
  }
  // 40 x 24 cells in patches of 16: a narrower last column (8 cells) and
  // row; the tile tree of such a patch leaves the leaves beyond it empty.
  auto t = LoadFixture(MapShape{});
  Z_TerrainPatchTree& tree = t->PatchTree();
  ASSERT_EQ(tree.PatchCount(), 6u);
  Z_TerrainPatch& narrow = tree.Patch(2);
  EXPECT_EQ(narrow.X0(), 32u);
  EXPECT_EQ(narrow.Width(), 8u);
  EXPECT_EQ(narrow.Height(), 16u);
  // 8 x 16 cells in tiles of 4 make 2 x 4 tiles; a full patch would have 16, which leaves the 8
  // empty leaves counted below.
  EXPECT_EQ(narrow.TileCount(), 8u);
  int empty = 0;
  for (const auto& n : narrow.Tree().nodes) empty += n.flags == Z_TerrainQuadTree::kEmpty;
  EXPECT_EQ(empty, 8);
  EXPECT_EQ(tree.Patch(5).Height(), 8u);
  // FindTile follows the split: every cell finds the tile that holds it.
  for (uint32_t i = 0; i < tree.PatchCount(); ++i) {
    Z_TerrainPatch& p = tree.Patch(i);
    for (uint32_t y = 0; y < p.Height(); ++y)
      for (uint32_t x = 0; x < p.Width(); ++x) {
        const int32_t k = p.FindTile(x, y);
        ASSERT_GE(k, 0);
        const Z_TerrainTile& tile = p.Tile(uint32_t(k));
        // Integer division drops to the tile's first cell: x = 7 gives 7 / 4 * 4 = 4.
        EXPECT_EQ(tile.LocalCellX(), x / 4 * 4);
        EXPECT_EQ(tile.LocalCellY(), y / 4 * 4);
      }
    // One whole tile past the edge. In the narrow patch that is column 12, still inside the tree's
    // square but on an empty leaf; in a full patch it is column 20, outside the square.
    EXPECT_EQ(p.FindTile(p.Width() + 4, 0), -1);
  }
}

TEST(TerrainTiles, SizesThatCannotBeDrawnFailTheMap) {
  const struct {
    uint32_t patchX, patchY, block;
    const char* what;
  } cases[] = {{0, 16, 4, "patch width 0"},
               {16, 0, 4, "patch depth 0"},
               {256, 256, 1, "256 x 256 tiles of 4 vertices: 262144 per patch"},
               {512, 512, 512, "one tile of 513 x 513 vertices"}};
  for (const auto& c : cases) {
    kit::TerrainDesc d = FixtureDesc(MapShape{});
    d.patchCellsX = c.patchX;
    d.patchCellsY = c.patchY;
    d.grids[0].blockW = d.grids[0].blockH = c.block;
    // The numbers are sized to match the block, so that the map is refused for its patch or tile
    // size and not for a short grid. Both large cases exceed the 65536 vertices a 16-bit index can
    // reach.
    d.grids[0].numbers.assign(((40 + c.block - 1) / c.block) * ((24 + c.block - 1) / c.block), 3);
    Z_Terrain t;
    EXPECT_FALSE(LoadDesc(t, d)) << c.what;
  }
}

TEST(TerrainTiles, SortingPutsEqualTexturesTogether) {
  auto t = LoadFixture(MapShape{});
  LookDownAt(*t);
  t->Reset();
  const auto& tiles = t->VisibleTiles();
  int changes = 0;
  for (size_t i = 1; i < tiles.size(); ++i) {
    EXPECT_LE(Z_TerrainTile::Compare(*tiles[i - 1], *tiles[i]), 0);
    changes += !tiles[i]->SameTextures(*tiles[i - 1]);
  }
  // Sixty tiles in map order would change texture at nearly every step; sorted, they change once.
  EXPECT_EQ(changes, 1) << "two textures in a checkerboard: two runs";
}

TEST(TerrainTiles, GridChangesReachTheTiles) {
  MapShape m;
  m.layers = 2;
  auto t = LoadFixture(m);
  Z_TerrainPatch& first = t->PatchTree().Patch(0);
  // The reference is kept across both edits, so the checks also show that the tile is updated in
  // place.
  const Z_TerrainTile& tile = first.Tile(uint32_t(first.FindTile(0, 0)));
  EXPECT_FALSE(tile.IsDrawable(1)) << "no road there";
  t->SetGridTextureAt(1, 0, 0, 5);
  EXPECT_TRUE(tile.IsDrawable(1));
  EXPECT_NE(tile.Texture(1, 0), 0u);
  t->SetGridTextureAt(1, 0, 0, -1);
  EXPECT_FALSE(tile.IsDrawable(1));
}

TEST(TerrainDraw, AfterADeviceLossTheRefilledPatchesDrawTheSame) {
  MapShape m;
  m.layers = 3;
  auto t = LoadFixture(m);
  t->SetStreamOffsets(true);
  t->RebuildBuffers();
  Device().InjectDeviceLoss();
  // The first present runs whatever the device reports; further ones follow only while it is still
  // lost, four at most, so a device that never recovers fails the next check instead of hanging.
  for (int i = 0; i < 4 && (i == 0 || Z_Rasterizer::IsDeviceLost()); ++i) Z_Rasterizer::PresentScene();
  ASSERT_FALSE(Z_Rasterizer::IsDeviceLost());
  t->RefillAllPatches();
  ExpectEveryCellOncePerLayer(*t, true, "after the loss");
}

TEST(TerrainDraw, ARefusedLockSkipsThatPatchOrFillForTheFrame) {
  auto t = LoadFixture(MapShape{});
  t->SetStreamOffsets(true);
  t->RebuildBuffers();
  LookDownAt(*t);
  t->Reset();
  const size_t patches = t->VisiblePatches().size();
  // With a single patch, the refused one would leave nothing to show that the others still draw.
  ASSERT_GT(patches, 1u);
  {
    // Refuses just the next lock, so it has to be armed right before the call meant to meet it.
    Device().FailNext(GfxCallKind::LockBuffer, platform::GFXERR_INVALIDCALL);
    DrawCapture capture(t->CellSize());
    t->RefreshDiffuseColors();  // the first patch's diffuse stream is refused
    t->Draw();
    EXPECT_EQ(capture.coverage.count({0, 0, DeviceTexture(t->PatchTree().Patch(0).Tile(0).Texture(0, 0))}), 0u);
    EXPECT_GT(capture.draws, 0);
  }
  t->SetStreamOffsets(false);
  t->RebuildBuffers();
  Device().FailNext(GfxCallKind::LockBuffer, platform::GFXERR_INVALIDCALL);
  DrawCapture capture(t->CellSize());
  t->Draw();
  // In the batch form the refused lock leaves the frame without a draw, whereas with streams the
  // remaining patches still appear.
  EXPECT_EQ(capture.draws, 0);
}
