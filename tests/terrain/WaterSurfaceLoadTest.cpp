/*
 * Checks how a water surface is read from bytes: which fields each record version supplies, which
 * values are derived, and that damaged records are refused. TwoLayers gives a valid description; a
 * test edits it, LoadDesc turns it into a loaded surface, and the getters or LoadError are
 * checked. Two tests work on the built bytes directly, to patch counts and to cut the data short.
 * The last ones cover the pool of surfaces, which needs Init before Acquire, and layer calls with
 * invalid arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "TerrainTestSupport.h"
#include "WaterTestSupport.h"
#include "terrain/WaterSurfaces.h"

namespace {

using water_test::LoadDesc;

// One tiled and one uniform layer, a wave and two auxiliary records, so that the tests can edit an
// entry of each kind by index without adding it first.
kit::WaterDesc TwoLayers() {
  kit::WaterDesc d;
  d.layers.resize(2);
  d.layers[1].uniform = 1;
  d.layers[1].components = 3;
  d.waves.resize(1);
  d.aux.resize(2);
  return d;
}

TEST(WaterSurfaceLoadTest, EveryVersionCombinationLoads) {
  for (uint32_t surface : {100u, 101u})
    for (uint32_t layer : {100u, 101u, 102u})
      for (uint32_t wave : {100u, 101u})
        for (uint32_t ripple : {100u, 101u}) {
          SCOPED_TRACE(testing::Message() << surface << " " << layer << " " << wave << " " << ripple);
          kit::WaterDesc d = TwoLayers();
          d.version = surface;
          // Values that differ from the defaults are set for every version, including those that
          // do not carry the field. The expectations below then tell a field that was read from
          // one that kept its default: enabled counts from layer version 101 on, spareFlag only in
          // 102.
          for (auto& l : d.layers) {
            l.version = layer;
            l.enabled = 0;
            l.spareFlag = 7;
          }
          d.waves[0].version = wave;
          d.waves[0].speed = 2.5f;
          d.ripples.version = ripple;
          d.ripples.damping = 0.75f;  // kept as read, no clamp
          d.ripples.stepInterval = 40;
          d.ripples.enabled = 0;
          WaterSurface s;
          ASSERT_TRUE(LoadDesc(s, d)) << s.LoadError();
          EXPECT_EQ(s.Cols(), 9u);
          EXPECT_EQ(s.LayerCount(), 2u);
          EXPECT_EQ(s.TiledLayerCount(), 1u);
          EXPECT_EQ(s.Layer(0).enabled, layer == 100 ? 1 : 0);
          EXPECT_EQ(s.Layer(0).spareFlag, layer == 102 ? 7 : 0);
          EXPECT_FLOAT_EQ(s.Wave(0).speed, wave == 100 ? 1.0f : 2.5f);
          EXPECT_EQ(s.AuxCount(), 2u);
          const WaterRipples& r = s.Ripples();
          // A version 100 surface takes nothing from the ripple values set above and keeps the
          // defaults. Version 101 reads them, but the step interval only with ripple version 101;
          // before that it stays at 66.
          if (surface == 100) {
            EXPECT_TRUE(r.IsEnabled());
            EXPECT_FLOAT_EQ(r.damping, 0.05f);
            EXPECT_EQ(r.stepInterval, 66u);
          } else {
            EXPECT_FALSE(r.IsEnabled());
            // Ripples that are loaded as disabled hold no buffers.
            EXPECT_FALSE(r.HasBuffers());
            EXPECT_FLOAT_EQ(r.damping, 0.75f);
            EXPECT_EQ(r.stepInterval, ripple == 101 ? 40u : 66u);
          }
          EXPECT_NE(s.Material(), 0u);
          EXPECT_NE(s.VertexBuffer(), 0u);
          EXPECT_NE(s.IndexBuffer(), 0u);
        }
}

TEST(WaterSurfaceLoadTest, VertexRecordsAndSizesAreKept) {
  kit::WaterDesc d = TwoLayers();
  d.origin[0] = 10.0f;
  d.origin[1] = -4.0f;
  d.origin[2] = 1.5f;
  d.offsets.assign(81, 0.0f);
  // Index 10 is row 1, column 1 of the 9 x 9 vertices, the one GetGridHeight(1, 1) reads below:
  // 1.5 of origin plus 0.25 of offset gives 1.75.
  d.offsets[10] = 0.25f;
  d.flags.assign(81, 0);
  d.flags[20] = 3;
  d.specular.assign(81, 0xFF102030u);
  d.extra.assign(81, 9);
  WaterSurface s;
  ASSERT_TRUE(LoadDesc(s, d)) << s.LoadError();
  EXPECT_FLOAT_EQ(s.Vertex(10).heightOffset, 0.25f);
  EXPECT_EQ(s.Vertex(20).flags, 3u);
  EXPECT_EQ(s.Vertex(5).specular, 0xFF102030u);
  EXPECT_EQ(s.Vertex(5).extra, 9u);
  EXPECT_FLOAT_EQ(s.WaterPlane().normal.z, 1.0f);
  // The plane holds the points where normal * p + d = 0, so water at height 1.5 has d = -1.5.
  EXPECT_FLOAT_EQ(s.WaterPlane().d, -1.5f);
  EXPECT_FLOAT_EQ(s.GetGridHeight(1, 1), 1.75f);
  EXPECT_EQ(s.BlockCount(), 1u);
  EXPECT_EQ(s.Block(0).patches.size(), 4u);
  // 25 vertices a patch: 48 patches to a buffer.
  EXPECT_EQ(s.VerticesPerBuffer(), 1200u);
  EXPECT_EQ(s.IndicesPerBuffer(), (2u + 0u + 5u) * 4u * 48u * 2u);
  // Position, normal, colours and one two-float set (the 3-component layer has none).
  EXPECT_EQ(s.VertexFormatCode(), 0x1D2u);
  // Free must also reset the counts and handles, not just the loaded state.
  s.Free();
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(s.LayerCount(), 0u);
  EXPECT_EQ(s.Material(), 0u);
}

// One way to damage a valid description; the name identifies it when the load succeeds against
// expectation.
struct Fault {
  const char* name;
  std::function<void(kit::WaterDesc&)> edit;
};

TEST(WaterSurfaceLoadTest, FaultyRecordsFailCleanly) {
  // Each edit should break one rule and leave the others intact, or an earlier check could hide
  // the one meant. That is why the cell size cases also supply a finite inverse. The vertex block
  // is 81 x 20 bytes, so its two size cases are one vertex and one byte short.
  const Fault faults[] = {
      {"surface version", [](kit::WaterDesc& d) { d.version = 102; }},
      {"cols not cells + 1", [](kit::WaterDesc& d) { d.colsOverride = 8; }},
      {"rows not cells + 1", [](kit::WaterDesc& d) { d.rowsOverride = 10; }},
      {"no cells", [](kit::WaterDesc& d) { d.cellsX = 0; }},
      {"too many cells", [](kit::WaterDesc& d) { d.cellsY = 4097; }},
      {"cell size 0", [](kit::WaterDesc& d) { d.cellSize = 0.0f; d.inverseOverride = 1.0f; }},
      {"cell size not a number", [](kit::WaterDesc& d) { d.cellSize = NAN; d.inverseOverride = 1.0f; }},
      {"inverse infinite", [](kit::WaterDesc& d) { d.inverseOverride = INFINITY; }},
      {"unpacked size", [](kit::WaterDesc& d) { d.unpackedSizeOverride = 81 * 20 - 20; }},
      {"packed size past the end", [](kit::WaterDesc& d) { d.packedSizeOverride = 1u << 30; }},
      {"stored block of the wrong size", [](kit::WaterDesc& d) { d.storeVertices = true; d.packedSizeOverride = 81 * 20 - 1; }},
      {"block size 0", [](kit::WaterDesc& d) { d.blockX = 0; }},
      {"patch size 0", [](kit::WaterDesc& d) { d.patchCells = 0; d.layers.clear(); }},
      {"patches not square", [](kit::WaterDesc& d) { d.patchCellsYOverride = 2; }},
      {"vertices per row", [](kit::WaterDesc& d) { d.perRowOverride = 4; }},
      {"vertices per column", [](kit::WaterDesc& d) { d.perColOverride = 6; }},
      {"vertices per patch", [](kit::WaterDesc& d) { d.perPatchOverride = 24; }},
      {"patch of 65536 vertices",
       [](kit::WaterDesc& d) {
         // A patch has (255 + 1) x (255 + 1) = 65536 vertices, one more than a count of 16 bits
         // can hold. The blocks grow along to remain a multiple of the patch, and the layers go
         // because their tiles would break the multiple rule as well.
         d.patchCells = 255;
         d.blockX = d.blockY = 255;
         d.layers.clear();
       }},
      {"block not a multiple of the patch", [](kit::WaterDesc& d) { d.blockX = 6; }},
      {"tile not a multiple of the patch", [](kit::WaterDesc& d) { d.layers[0].tileW = 6; }},
      {"tile size 0", [](kit::WaterDesc& d) { d.layers[0].tileH = 0; }},
      {"layer version", [](kit::WaterDesc& d) { d.layers[0].version = 103; }},
      {"no components", [](kit::WaterDesc& d) { d.layers[0].components = 0; }},
      {"five components", [](kit::WaterDesc& d) { d.layers[0].components = 5; }},
      {"nine layers with coordinates", [](kit::WaterDesc& d) { d.layers.assign(9, kit::WaterDesc::Layer()); }},
      {"too few tile textures",
       [](kit::WaterDesc& d) {
         // Tiles of 4 cells on the 8 x 8 grid need 2 x 2 textures, and one is given.
         d.layers[0].tileW = d.layers[0].tileH = 4;
         d.layers[0].textures = {-1};
       }},
      {"wave version", [](kit::WaterDesc& d) { d.waves[0].version = 99; }},
      {"ripple version", [](kit::WaterDesc& d) { d.ripples.version = 102; }},
      {"auxiliary version", [](kit::WaterDesc& d) { d.aux[0].version = 101; }},
      {"material version", [](kit::WaterDesc& d) { d.materialVersion = 9.0f; }},
  };
  for (const Fault& f : faults) {
    // A new description and surface for each fault keep the edits from adding up.
    kit::WaterDesc d = TwoLayers();
    f.edit(d);
    WaterSurface s;
    EXPECT_FALSE(LoadDesc(s, d)) << f.name;
    EXPECT_NE(s.LoadError(), nullptr) << f.name;
    // Free is called on a surface whose load stopped part way, and has to cope with whatever had
    // been set up by then.
    s.Free();
    EXPECT_FALSE(s.IsLoaded()) << f.name;
  }
}

TEST(WaterSurfaceLoadTest, HugeCountsFailWithoutAllocating) {
  // Counts patched into a good record: layers, waves and auxiliary records
  // far beyond the bytes left.
  kit::WaterDesc d;
  std::vector<uint8_t> bytes = kit::BuildWaterSurface(d);
  // The layer count follows the grid (52 bytes with the version) and the vertex block.
  const size_t packed = bytes[52] | bytes[53] << 8 | bytes[54] << 16;
  const size_t layerCount = 52 + 12 + packed;
  // The largest signed value and the largest unsigned one: the second would be -1 if taken as
  // signed, and either can overflow when multiplied by a record size.
  for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::vector<uint8_t> b = bytes;
    for (int i = 0; i < 4; ++i) b[layerCount + i] = uint8_t(value >> (8 * i));
    Z_ByteReader in(b.data(), b.size());
    WaterSurface s;
    EXPECT_FALSE(s.Load(in));
    // The wave count follows the two layer counts.
    b = bytes;
    for (int i = 0; i < 4; ++i) b[layerCount + 8 + i] = uint8_t(value >> (8 * i));
    Z_ByteReader in2(b.data(), b.size());
    // The same surface is loaded again after a failure, so a failed Load must leave it ready for
    // another try.
    EXPECT_FALSE(s.Load(in2));
  }
}

TEST(WaterSurfaceLoadTest, EveryTruncationFails) {
  kit::WaterDesc d = TwoLayers();
  d.layers[0].tileW = d.layers[0].tileH = 4;
  d.layers[0].textures = {0, 1, -1, 2};
  const std::vector<uint8_t> bytes = kit::BuildWaterSurface(d);
  WaterSurface s;
  {
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(s.Load(in)) << s.LoadError();
    // Needed for the loop below: if the full load left bytes unread, cutting those off would still
    // give a valid record.
    EXPECT_TRUE(in.AtEnd());
  }
  for (size_t n = 0; n < bytes.size(); ++n) {
    // The reader is told a length of n while the array stays whole, so n runs from an empty input
    // to one byte short.
    Z_ByteReader in(bytes.data(), n);
    ASSERT_FALSE(s.Load(in)) << n;
  }
}

TEST(WaterSurfaceLoadTest, PoolHandsOutOneHundredSurfaces) {
  const uint32_t archives[WaterSurfaces::kArchiveCount] = {1, 2, 3};
  ASSERT_TRUE(WaterSurfaces::Init(archives, nullptr, nullptr));
  EXPECT_EQ(WaterSurfaces::Archive(WaterSurfaces::kUvas), 3u);
  EXPECT_FLOAT_EQ(WaterSurfaces::LevelFactor(), 0.5f);
  EXPECT_FLOAT_EQ(WaterSurfaces::DepthAt(1, 2), 0.0f);
  std::vector<WaterSurfaces::Entry> entries;
  for (uint32_t i = 0; i < WaterSurfaces::kCapacity; ++i) {
    entries.push_back(WaterSurfaces::Acquire());
    ASSERT_NE(entries.back(), nullptr);
  }
  // With all places taken, Acquire returns null and does not grow the pool.
  EXPECT_EQ(WaterSurfaces::Acquire(), nullptr);
  WaterSurface* s = WaterSurfaces::Get(entries[3]);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(LoadDesc(*s, TwoLayers()));
  WaterSurfaces::Release(entries[3]);
  // The pointer from Get is still readable after Release, since the pool keeps the surface object
  // and only empties it. The entry is what goes stale.
  EXPECT_FALSE(s->IsLoaded());
  EXPECT_EQ(WaterSurfaces::Get(entries[3]), nullptr);
  WaterSurfaces::Release(entries[3]);  // a stale entry does nothing
  // Still 1 after the second Release: a place must not be counted as free twice, or the pool would
  // hand it out to two owners.
  EXPECT_EQ(WaterSurfaces::FreeCount(), 1u);
  EXPECT_NE(WaterSurfaces::Acquire(), nullptr);
  WaterSurfaces::Shutdown();
  // Shutdown drops the places still held, and Acquire then returns null.
  EXPECT_EQ(WaterSurfaces::ActiveCount(), 0u);
  EXPECT_EQ(WaterSurfaces::Acquire(), nullptr);
}

TEST(WaterSurfaceLoadTest, LayerOperationsIgnoreMissingLayers) {
  WaterSurface s;
  ASSERT_TRUE(LoadDesc(s, TwoLayers()));
  // Layers 0 and 1 exist, so index 2 is the first one missing and reports 0 components. The calls
  // below have no result to check; they must simply do no harm, and the swap with layer 3 must
  // leave layer 0 in place.
  EXPECT_EQ(s.GetLayerComponentCount(2), 0u);
  s.SetLayerComponentCount(3, 2);
  s.SetLayerTexture(3, 5);
  s.SetLayerEnabled(3, false);
  s.SwapLayers(0, 3);
  s.SetLayerCoordinateU(0, 0, 3, 1.0f);
  // Counts outside 1..4 are refused; a new count brings the default coordinates.
  s.SetLayerComponentCount(0, 5);
  EXPECT_EQ(s.GetLayerComponentCount(0), 2u);
  s.SetLayerComponentCount(0, 1);
  ASSERT_EQ(s.GetLayerComponentCount(0), 1u);
  // The tile has 9 vertices to a row. Vertex 4 is column 4 of row 0, so u is 4 / 8 = 0.5; vertex 9
  // * 2 below starts row 2, where v is 1 - 2 / 8 = 0.75.
  EXPECT_FLOAT_EQ(s.Layer(0).CoordinatesOf(4)[0], 0.5f);
  s.SetLayerComponentCount(0, 2);
  EXPECT_FLOAT_EQ(s.Layer(0).CoordinatesOf(9 * 2)[1], 0.75f);
  // A swap carries the component count and the uniform flag along, so layer 0 now has the 3
  // components of the uniform layer.
  s.SwapLayers(0, 1);
  EXPECT_EQ(s.GetLayerComponentCount(0), 3u);
  EXPECT_EQ(s.GetLayerComponentCount(1), 2u);
  EXPECT_EQ(s.Layer(0).uniform, 1);
}

}  // namespace
