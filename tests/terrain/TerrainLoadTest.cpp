// Terrain blocks of every layout version from the kit, their differences, and
// the faults a crafted block must fail on cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TerrainTestSupport.h"
#include "render/Z_TextureManager.h"
#include "terrain/Z_TerrainPaletteGrid.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "terrain/Z_TerrainTextureGrid.h"

using terrain_test::LoadBytes;
using terrain_test::LoadDesc;
using terrain_test::SmallDesc;

namespace {

// Builds a block of layout 100, 101 or 102 with four grid records. The first three fill the fixed
// grids, whose blocks are 4, 64 and 4 cells wide and high, so callers that change a record's block
// size or count of numbers break that match on purpose.
kit::TerrainDesc Legacy(uint32_t version) {
  kit::TerrainDesc d;
  d.version = version;
  d.discardedRecords = 2;
  for (uint32_t b : {4u, 64u, 4u}) {
    kit::TerrainDesc::LegacyRecord r;
    // Block version 100 goes with records of version 100, while 101 and 102 both go with records
    // of version 101.
    r.version = version == 100 ? 100 : 101;
    r.blockW = r.blockH = b;
    d.legacy.push_back(r);
  }
  d.legacy[1].numbers = {2};        // one 64-cell block covers the whole 8 x 8 map
  d.legacy.push_back(d.legacy[0]);  // a fourth record is read and dropped
  return d;
}

}  // namespace

// Width and depth differ here, so a mix-up of the row and column strides would show. With cells of
// 8 units, 72 units give 9 cells and 10 vertices across, against 8 cells and 9 vertices down, 90
// in all.
TEST(TerrainLoad, SizesVerticesAndKeptFields) {
  kit::TerrainDesc d = SmallDesc();
  d.width = 72.0f;  // 9 cells
  d.reference[2] = 5.0f;
  d.terrainSetName = u"Moor";
  d.heights.assign(10 * 9, 0.0f);
  // Vertices run row by row, so the index is row times 10 vertices plus column, here 13.
  d.heights[10 * 1 + 3] = 12.5f;  // vertex (3, 1)
  d.colors.assign(10 * 9, 0xFF102030u);
  // The shade level starts at bit 16 of the flags, so ShadeLevel() must return 5.
  d.flags.assign(10 * 9, 5u << 16);
  d.cellValues.assign(10 * 9, 0x00070001u);
  d.shadeColor = 0xFF336699u;
  d.spareValue = 77;
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.LoadError(), nullptr);
  EXPECT_EQ(t.CellsX(), 9u);
  EXPECT_EQ(t.CellsY(), 8u);
  EXPECT_EQ(t.VertsX(), 10u);
  EXPECT_EQ(t.VertexCount(), 90u);
  EXPECT_EQ(t.GetVertexHeightAt(3, 1), 12.5f);
  EXPECT_EQ(t.GetColorAt(4, 4).argb, 0xFF102030u);
  EXPECT_EQ(t.Vertex(0).ShadeLevel(), 5u);
  EXPECT_EQ(t.GetCellValue(10.0f, 10.0f), 0x00070001u);
  EXPECT_EQ(t.ReferenceVector().z, 5.0f);
  EXPECT_TRUE(t.TerrainSetName().Equals(Z_String(u"Moor")));
  EXPECT_EQ(t.ShadeColor().argb, 0xFF336699u);
  EXPECT_EQ(t.ShadeTableEntry(0).argb, 0xFFFFFFFFu);
  EXPECT_EQ(t.SpareValue(), 77u);
  EXPECT_EQ(t.PatchCellsX(), 16u);
  // Loading leaves the shade to a later ApplyShade() call. That is why the colour at (4, 4) is
  // still the one from the block although its shade level is 5.
  EXPECT_TRUE(t.IsShadePending());
  EXPECT_EQ(t.BlockValueGrid().Values().size(), 1u);
  // Ten layer materials: the one read and nine empty ones.
  EXPECT_EQ(t.LayerCount(), 1u);
  // The material index is checked against the layer count and not against the size of the material
  // table, so index 1 gives 0 even though a slot for it exists.
  EXPECT_NE(t.GetLayerMaterial(0), 0u);
  EXPECT_EQ(t.GetLayerMaterial(1), 0u) << "past the layer count";
}

TEST(TerrainLoad, OlderLayoutsBuildTheirFixedGridsSetsAndLayer) {
  for (uint32_t version : {100u, 101u, 102u}) {
    SCOPED_TRACE(version);
    Z_Terrain t;
    ASSERT_TRUE(LoadDesc(t, Legacy(version))) << t.LoadError();
    EXPECT_EQ(t.GridKind(), 0);
    ASSERT_EQ(t.GridCount(), 3u);
    EXPECT_EQ(t.GetGridBlockWidth(0), 4u);
    EXPECT_EQ(t.GetGridBlockWidth(1), 64u);
    EXPECT_EQ(t.GetGridValue(1), 1);
    EXPECT_EQ(t.GetGridBlockHeight(2), 4u);
    EXPECT_EQ(t.SpareValue(), 2u);
    // This is the number Legacy() put in record 1. The single 64-cell block spans the map, so the
    // last cell (7, 7) below finds the same texture as cell (0, 0) would.
    EXPECT_EQ(t.TextureGrid(1)->GetNumber(0, 0), 2);
    EXPECT_NE(t.GetTextureAt(1, 7, 7), 0u);
    EXPECT_EQ(t.GetTextureAt(0, 0, 0), 0u);
    ASSERT_EQ(t.SetCount(), 2u);
    EXPECT_EQ(t.CoordinateSet(1)->TileWidth(), 64u);
    EXPECT_TRUE(t.CoordinateSet(0)->HasOffsets());
    EXPECT_EQ(t.GetTextureCoordinateU(4, 0, 0), 1.0f);
    EXPECT_EQ(t.GetTextureCoordinateV(0, 4, 0), 0.0f);
    ASSERT_EQ(t.LayerCount(), 1u);
    EXPECT_EQ(t.Layer(0).stageCount, 2u);
    EXPECT_EQ(t.Layer(0).gridIndex[1], 1);
    EXPECT_EQ(t.Layer(0).setIndex[1], 1);
    EXPECT_EQ(t.SlotCount(), 2u);
    // Shade colour only from 102 on; before, the default stays.
    EXPECT_EQ(t.ShadeColor().argb, version == 102 ? 0xFF404040u : Z_Color(0.25f, 0.25f, 0.25f, 1.0f).argb);
  }
}

// The three grids of the old layouts exist even when no record fills them. The loops step by 4
// cells and so probe each of the 2 x 2 blocks of the 4-cell grids once, at 0 and 4.
TEST(TerrainLoad, LegacyBlockWithoutGridRecordsHasThreeEmptyGrids) {
  kit::TerrainDesc d = Legacy(100);
  d.legacy.clear();
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  ASSERT_EQ(t.GridCount(), 3u);
  for (uint32_t g = 0; g < 3; ++g)
    for (uint32_t y = 0; y < 8; y += 4)
      for (uint32_t x = 0; x < 8; x += 4) EXPECT_EQ(t.GetTextureAt(g, x, y), 0u);
}

// Both loads go into the same object, so a grid kind left over from the palette map would show up
// in the second one.
TEST(TerrainLoad, Layout103IsAlwaysHandleGridsEvenAfterAPaletteMap) {
  Z_Terrain t;
  kit::TerrainDesc p = SmallDesc();
  p.gridKind = 1;
  p.palette = {-1, 1, 0};
  // Four slots are 2 x 2 blocks of 4 cells, stored row by row. Block (1, 0) has slot 2, and cell
  // (0, 4) lies in block (0, 1), which has slot 255. Cell (0, 0) has slot 1, which leads to
  // palette entry 1 and texture number 1.
  p.grids[0].slots = {1, 2, 255, 0};
  ASSERT_TRUE(LoadDesc(t, p)) << t.LoadError();
  EXPECT_EQ(t.GridKind(), 1);
  EXPECT_EQ(t.PaletteGrid(0)->GetSlot(1, 0), 2);
  EXPECT_NE(t.GetTextureAt(0, 0, 0), 0u);
  EXPECT_EQ(t.GetTextureAt(0, 0, 4), 0u) << "slot 255 has no texture";

  kit::TerrainDesc h = SmallDesc();
  h.version = 103;
  h.grids[0].numbers = {0, -1, -1, 1};
  ASSERT_TRUE(LoadDesc(t, h)) << t.LoadError();
  EXPECT_EQ(t.GridKind(), 0);
  ASSERT_NE(t.TextureGrid(0), nullptr);
  EXPECT_EQ(t.TextureGrid(0)->GetNumber(1, 1), 1);
}

TEST(TerrainLoad, GridCountZeroStoredVerticesAndSetWithoutOffsets) {
  kit::TerrainDesc d = SmallDesc();
  d.gridKind = 1;
  d.grids.clear();  // no palette follows either
  // With no grids, a stage that named grid 0 would be past the count and fail the load. 0xFFFFFFFF
  // stands for a stage without a grid.
  d.layers[0].stages = {{0xFFFFFFFFu, 0}};
  d.storeVertices = true;
  d.heights.assign(81, 3.0f);
  d.sets[0].hasOffsets = false;
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.GridCount(), 0u);
  EXPECT_FLOAT_EQ(t.GetHeight(20.0f, 20.0f), 3.0f);
  EXPECT_FALSE(t.CoordinateSet(0)->HasOffsets());

  d.sets[0].hasOffsets = true;
  // One offset per block: 8 cells in blocks of 4 give 2 x 2 blocks, so four values are needed and
  // BlockCount() must agree.
  d.sets[0].uOffsets = {0.5f, 0.25f, 0.0f, 1.0f};
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.CoordinateSet(0)->BlockCount(), 4u);
  EXPECT_EQ(t.CoordinateSet(0)->GetUOffset(1), 0.25f);

  d.sets[0].version = 100;  // no offsets in the file at all
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  // The description still asks for offsets, so it is the set's version alone that leaves them out
  // here.
  EXPECT_FALSE(t.CoordinateSet(0)->HasOffsets());
}

TEST(TerrainLoad, StoredVertexBlockIsCheckedAgainstItsCrc) {
  kit::TerrainDesc d = SmallDesc();
  d.storeVertices = true;
  // The block is built whole first and damaged afterwards, so its checksum still belongs to the
  // undamaged vertices. Flipping one bit changes no size or count, which leaves the checksum as
  // the check that has to refuse it.
  std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
  // The first vertex height sits right after the 12-byte header that follows
  // the fixed fields (4 + 12 + 16 + 5 + 4 + 4).
  bytes[45 + 12] ^= 1;
  Z_Terrain t;
  EXPECT_FALSE(LoadBytes(t, bytes));
}

TEST(TerrainLoad, VersionTextsNameTheFailure) {
  struct Case {
    const char* what;
    // The edits are lambdas without captures, which convert to plain function pointers and so fit
    // in a constant table.
    void (*edit)(kit::TerrainDesc&);
    const char* text;
  };
  const Case cases[] = {
      {"block 99", [](kit::TerrainDesc& d) { d.version = 99; }, "Invalid version in Z_Terrain::Load()"},
      {"block 105", [](kit::TerrainDesc& d) { d.version = 105; }, "Invalid version in Z_Terrain::Load()"},
      {"handle grid 103", [](kit::TerrainDesc& d) { d.grids[0].version = 103; },
       "Invalid file version in Z_Terrain::Load()"},
      {"palette 101",
       [](kit::TerrainDesc& d) {
         // The palette belongs to grid kind 1, so the kind has to change too or the bad palette
         // version would never be reached.
         d.gridKind = 1;
         d.paletteVersion = 101;
       },
       "Invalid file version in Z_Terrain::Load()"},
      {"surface grid 102", [](kit::TerrainDesc& d) { d.surfaceVersion = 102; },
       "Invalid file version in Z_Terrain::Load()"},
      {"block values 101", [](kit::TerrainDesc& d) { d.blockValueVersion = 101; },
       "Invalid file version in Terrain Load"},
      {"set 102", [](kit::TerrainDesc& d) { d.sets[0].version = 102; },
       "Invalid version in Z_TerrainTextureCoordinateSet::ReadFromFile"},
  };
  // Every case starts again from a fresh valid description with a single edit applied, so the text
  // can be traced to that edit. The texts are compared exactly, including the differences in
  // wording between the parts of the block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::TerrainDesc d = SmallDesc();
    c.edit(d);
    Z_Terrain t;
    EXPECT_FALSE(LoadDesc(t, d));
    // This has to stop the test on null, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(t.LoadError(), nullptr);
    EXPECT_EQ(std::string(t.LoadError()), c.text);
  }
}

TEST(TerrainLoad, CraftedFaultsFailCleanly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    void (*edit)(kit::TerrainDesc&);
  };
  // The edits are function pointers and cannot capture the local nan. A static variable can be
  // used without a capture, so the value is passed through this one.
  static float s_nan;
  s_nan = nan;
  // The 9 x 9 vertices of the small map take 20 bytes each, 1620 in all. The first two cases are
  // one vertex off, at 1600 and 1640 bytes. Further down, a width of 7 is less than one 8-unit
  // cell, and a depth of 8 * 4097 is one cell over the limit.
  const Case cases[] = {
      {"unpacked size not the grid's", [](kit::TerrainDesc& d) { d.unpackedSizeOverride = 81 * 20 - 20; }},
      {"unpacked size larger", [](kit::TerrainDesc& d) { d.unpackedSizeOverride = 81 * 20 + 20; }},
      {"packed size past the end", [](kit::TerrainDesc& d) { d.packedSizeOverride = 1 << 30; }},
      {"packed size short", [](kit::TerrainDesc& d) { d.packedSizeOverride = 30; }},
      {"cell size 0", [](kit::TerrainDesc& d) { d.cellSize = 0.0f; }},
      {"cell size negative", [](kit::TerrainDesc& d) { d.cellSize = -8.0f; }},
      {"cell size NaN", [](kit::TerrainDesc& d) { d.cellSize = s_nan; }},
      {"width NaN", [](kit::TerrainDesc& d) { d.width = s_nan; }},
      {"width below a cell", [](kit::TerrainDesc& d) { d.width = 7.0f; }},
      {"depth above 4096 cells", [](kit::TerrainDesc& d) { d.depth = 8.0f * 4097; }},
      {"grid block width 0", [](kit::TerrainDesc& d) { d.grids[0].blockW = 0; }},
      {"palette grid block height 0",
       [](kit::TerrainDesc& d) {
         // The kind is switched so that the zero block height meets the palette grid's own check
         // and not the handle grid's, which the case before covers for the width.
         d.gridKind = 1;
         d.grids[0].blockH = 0;
       }},
      {"surface block 0", [](kit::TerrainDesc& d) { d.surfaceBlockH = 0; }},
      {"block value block 0", [](kit::TerrainDesc& d) { d.blockValueW = 0; }},
      {"set tile height 0", [](kit::TerrainDesc& d) { d.sets[0].tileH = 0; }},
      {"set tile width 0", [](kit::TerrainDesc& d) { d.sets[0].tileW = 0; }},
      {"set of five components", [](kit::TerrainDesc& d) { d.sets[0].components = 5; }},
      {"huge set tile",
       [](kit::TerrainDesc& d) {
         // Counted as (w + 1) * (h + 1) in 32 bits, this tile would wrap to exactly 1, which
         // matches the single coordinate supplied. Sizes therefore have to be checked without
         // wrapping.
         d.sets[0].tileW = 0xFFFFFFFEu;
         d.sets[0].tileH = 0xFFFFFFFEu;
         d.sets[0].coordinates = {0.0f};
       }},
      {"eleven layers", [](kit::TerrainDesc& d) { d.layerCountOverride = 11; }},
      {"seventeen stages",
       [](kit::TerrainDesc& d) {
         // All seventeen stages name grid 0 and set 0, which exist, so it is the number of stages
         // that fails.
         d.layers[0].stages.assign(17, {0, 0});
       }},
      {"stage grid past the count",
       [](kit::TerrainDesc& d) {
         // A stage is a pair of grid and set index. This one names grid 1 where grid 0 is the
         // last, and the next case does the same with the set.
         d.layers[0].stages = {{1, 0}};
       }},
      {"stage set past the count",
       [](kit::TerrainDesc& d) {
         d.layers[0].stages = {{0, 1}};
       }},
      {"nine sets in use",
       [](kit::TerrainDesc& d) {
         d.sets.resize(9);
         d.layers.resize(2);
         // Sets 0 to 4 go to layer 0 and sets 5 to 8 to layer 1. Neither layer comes near
         // seventeen stages, so what fails is the total of nine different sets across the layers.
         for (uint32_t s = 0; s < 9; ++s) d.layers[s / 5].stages.push_back({0, s});
       }},
      {"grid kind 2", [](kit::TerrainDesc& d) { d.gridKind = 2; }},
      {"layer material unreadable", [](kit::TerrainDesc& d) { d.layers[0].materialVersion = 7.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::TerrainDesc d = SmallDesc();
    c.edit(d);
    Z_Terrain t;
    EXPECT_FALSE(LoadDesc(t, d));
    EXPECT_NE(t.LoadError(), nullptr);
  }
}

TEST(TerrainLoad, LegacyRecordsMustMatchTheirFixedGrids) {
  kit::TerrainDesc d = Legacy(101);
  d.legacy[0].blockW = d.legacy[0].blockH = 2;  // 16 numbers for a grid of 4 blocks
  Z_Terrain t;
  EXPECT_FALSE(LoadDesc(t, d));
  d = Legacy(101);
  // The fourth record is dropped after reading, yet a zero block width in it still fails the load.
  d.legacy[3].blockW = 0;
  EXPECT_FALSE(LoadDesc(t, d));
  d = Legacy(102);
  d.legacy[2].numbers = {0, 0, 0, 0};  // right count, own texture
  // The same object has just failed two loads, so this also shows that a failed load does not stop
  // a later one from succeeding.
  ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
  EXPECT_EQ(t.TextureGrid(2)->GetNumber(1, 1), 0);
}

TEST(TerrainLoad, EveryTruncationOfEveryVersionFails) {
  // One description for each old layout, then three copies of the small one: the first becomes
  // version 103, the second stays as it is, and the third switches to palette grids.
  std::vector<kit::TerrainDesc> descs = {Legacy(100), Legacy(101), Legacy(102), SmallDesc(), SmallDesc(), SmallDesc()};
  descs[3].version = 103;
  descs[5].gridKind = 1;
  for (const kit::TerrainDesc& d : descs) {
    const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
    ASSERT_FALSE(bytes.empty());
    Z_Terrain t;
    // The whole block must load first, otherwise the failures of its shortened copies would prove
    // nothing.
    ASSERT_TRUE(LoadBytes(t, bytes)) << d.version << ": " << t.LoadError();
    // Cuts run from an empty block to one that lacks just its last byte, so the layout may not end
    // in bytes that the loader does not need.
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      ASSERT_FALSE(LoadBytes(t, cut)) << "version " << d.version << " cut at " << n;
    }
  }
}

TEST(TerrainLoad, FreeGivesEveryTextureBack) {
  // The use counts are shared by all terrains of the process, so the test compares with the count
  // found at the start.
  const uint32_t before = Z_TextureManager::GetUseCount(0);
  {
    kit::TerrainDesc d = SmallDesc();
    // Two blocks name texture 0 and each takes its own use, hence the count of before + 2. The -1
    // block takes none.
    d.grids[0].numbers = {0, 0, 1, -1};
    Z_Terrain t;
    ASSERT_TRUE(LoadDesc(t, d)) << t.LoadError();
    EXPECT_EQ(Z_TextureManager::GetUseCount(0), before + 2);
    t.Free();
    EXPECT_EQ(Z_TextureManager::GetUseCount(0), before);
    EXPECT_EQ(Z_TextureManager::GetUseCount(1), 0u);
    EXPECT_EQ(t.VertexCount(), 0u);
    EXPECT_EQ(t.GridCount(), 0u);
    EXPECT_EQ(t.GetHeight(1.0f, 1.0f), 0.0f) << "an empty terrain answers without reading";
  }
  // The palette takes its textures when first drawn and gives them back too.
  kit::TerrainDesc p = SmallDesc();
  p.gridKind = 1;
  p.palette = {2};
  p.grids[0].slots = {0, 0, 0, 0};
  Z_Terrain t;
  ASSERT_TRUE(LoadDesc(t, p)) << t.LoadError();
  EXPECT_NE(t.GetTextureAt(0, 0, 0), 0u);
  // Four blocks share slot 0, but the use belongs to the palette entry, so the count is 1 and not
  // 4.
  EXPECT_EQ(Z_TextureManager::GetUseCount(2), 1u);
  t.Free();
  EXPECT_EQ(Z_TextureManager::GetUseCount(2), 0u);
}
