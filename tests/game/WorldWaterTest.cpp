// The map's water section in every variant, its faults and cut files, and the
// sorted body list the world builds from it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/World.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"
#include "tools/kit/KitMap.h"

namespace {

int g_window;

// Surfaces take their materials and buffers from the device's pools: a
// recording device, every capability the water can use.
class WorldWater : public testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    const uint32_t archives[WaterSurfaces::kArchiveCount] = {0, 0, 0};
    WaterSurfaces::Init(archives, nullptr, nullptr);
  }
  void TearDown() override {
    world.Unload();
    EXPECT_EQ(WaterSurfaces::ActiveCount(), 0u) << "a surface was not given back";
    WaterSurfaces::Shutdown();
    Z_Rasterizer::Kill();
  }

  // A body with every value distinct, so a field read from the wrong place shows.
  static kit::WaterBodyDesc Body(uint32_t id, bool surface) {
    kit::WaterBodyDesc b;
    b.id = id;
    b.name = u"Lake";
    b.surfaceHeight = 2.5f;
    b.textureAnimationId = 2;
    b.uvAnimationId = 17;
    b.valueA = 11;
    b.valueB = 12;
    b.valueC = 13;
    b.opacity = 0.25f;
    b.flag = 0;
    for (uint32_t i = 0; i < 9; ++i) b.values[i] = 100 + i;
    b.valueM = 21;
    b.valueN = 22;
    b.hasSurface = surface;
    b.surface.cellsX = b.surface.cellsY = 4;
    b.surface.patchCells = 2;
    b.surface.blockX = b.surface.blockY = 4;
    b.surface.layers.resize(2);
    b.surface.layers[1].components = 3;
    b.surface.layers[1].uniform = 1;
    return b;
  }

  std::vector<uint8_t> Map(const std::vector<kit::WaterBodyDesc>& bodies, uint32_t version,
                           std::vector<kit::MapSectionSpan>* spans = nullptr) {
    kit::MapDesc d = kit::DemoMap();
    d.waterBodies = bodies;
    return kit::BuildMap(d, version, spans);
  }

  World world;
};

uint64_t WaterStart(const std::vector<kit::MapSectionSpan>& spans) {
  for (const kit::MapSectionSpan& s : spans)
    if (s.key == 'W') return s.offset;
  return 0;
}

// The map versions that carry each variant: first and last.
const uint32_t kVariantVersions[][2] = {{100, 107}, {108, 108}, {109, 117}, {118, 125}};

TEST_F(WorldWater, EveryVariantReadsItsFieldsAndSortsById) {
  for (int v = 0; v < 4; ++v)
    for (uint32_t version : kVariantVersions[v]) {
      SCOPED_TRACE(version);
      const uint8_t variant = uint8_t(v + 1);
      ASSERT_EQ(kit::WaterSectionVariant(version), variant);
      const std::vector<uint8_t> bytes = Map({Body(9, true), Body(4, false), Body(6, false)}, version);
      ASSERT_TRUE(world.LoadFromMemory(bytes.data(), bytes.size())) << world.LoadFailure();
      ASSERT_EQ(world.waterBodies.size(), 3u);
      EXPECT_EQ(world.waterBodies[0].waterBodyId, 4u);
      EXPECT_EQ(world.waterBodies[1].waterBodyId, 6u);
      EXPECT_EQ(world.waterBodies[2].waterBodyId, 9u);
      const WaterBody& b = world.waterBodies[2];
      EXPECT_TRUE(b.name.Equals(Z_String("Lake")));
      EXPECT_EQ(b.surfaceHeight, 2.5f);
      // Older maps hold a texture-animation word that never names one.
      EXPECT_EQ(b.textureAnimationId, variant == 4 ? 2 : -1);
      // Fields a variant lacks keep the record's defaults.
      EXPECT_EQ(b.uvAnimationId, variant >= 2 ? 17 : -1);
      EXPECT_EQ(b.opacity, variant >= 2 ? 0.25f : 0.5f);
      EXPECT_EQ(b.waterFlag, variant >= 2 ? 0 : 1);
      EXPECT_EQ(b.waterValueM, variant == 4 ? 21u : 1u);
      EXPECT_EQ(b.waterValueN, variant == 4 ? 22u : 1u);
      EXPECT_EQ(b.waterValueA, 11u);
      EXPECT_EQ(b.waterValueC, 13u);
      EXPECT_EQ(b.waterValues[0], 100u);
      EXPECT_EQ(b.waterValues[8], 108u);
      ASSERT_NE(b.surface, nullptr);
      EXPECT_EQ(b.surface->Cols(), 5u);
      // The ripples follow the body's flag.
      EXPECT_EQ(b.surface->Ripples().IsEnabled(), variant < 2);
      EXPECT_EQ(world.waterBodies[0].surface, nullptr);
      // A reflecting layer asks for the best quality; without a loaded UV
      // animation the surface reflects the cube.
      EXPECT_TRUE(world.needsReflection);
      EXPECT_EQ(world.waterQuality, 2);
      EXPECT_EQ(b.drawMode, 1u);
      EXPECT_NE(world.reflection.cube, 0u);
      EXPECT_EQ(WaterSurfaces::ActiveCount(), 1u);
      // The draw list holds the surface; the records hold none any more.
      for (const WaterBody& r : world.waterRecords) EXPECT_EQ(r.surface, nullptr);
      world.Unload();
      EXPECT_EQ(WaterSurfaces::ActiveCount(), 0u);
      EXPECT_EQ(world.waterQuality, -1);
    }
}

TEST_F(WorldWater, AnEmptySectionBuildsAnEmptyList) {
  const std::vector<uint8_t> bytes = Map({}, 125);
  ASSERT_TRUE(world.LoadFromMemory(bytes.data(), bytes.size())) << world.LoadFailure();
  EXPECT_TRUE(world.waterBodies.empty());
  EXPECT_EQ(world.waterQuality, 0);
  EXPECT_FALSE(world.needsReflection);
}

TEST_F(WorldWater, AnimationIdsOutsideTheirCachesCountAsNone) {
  struct Case {
    uint32_t texture, uv;
    int32_t expectTexture, expectUv;
  } cases[] = {{3, 1281, 3, 1281}, {4, 1282, -1, -1}, {0xFFFFFFFE, 0x80000000, -1, -1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    kit::WaterBodyDesc b = Body(1, false);
    b.textureAnimationId = c.texture;
    b.uvAnimationId = c.uv;
    const std::vector<uint8_t> bytes = Map({b}, 125);
    ASSERT_TRUE(world.LoadFromMemory(bytes.data(), bytes.size())) << world.LoadFailure();
    ASSERT_EQ(world.waterBodies.size(), 1u);
    EXPECT_EQ(world.waterBodies[0].textureAnimationId, c.expectTexture);
    EXPECT_EQ(world.waterBodies[0].uvAnimationId, c.expectUv);
  }
}

TEST_F(WorldWater, EveryCutInsideTheSectionFailsCleanly) {
  for (int v = 0; v < 4; ++v) {
    const uint32_t version = kVariantVersions[v][1];
    SCOPED_TRACE(version);
    std::vector<kit::MapSectionSpan> spans;
    const std::vector<uint8_t> whole = Map({Body(2, false), Body(1, true)}, version, &spans);
    const uint64_t start = WaterStart(spans);
    uint64_t end = whole.size();
    for (const kit::MapSectionSpan& s : spans)
      if (s.offset > start && s.offset < end) end = s.offset;
    ASSERT_GT(end, start);
    // Every byte of the small records, then a stride through the surface block.
    for (uint64_t cut = start; cut < end; cut += (cut - start < 400 ? 1 : 37)) {
      std::vector<uint8_t> bytes(whole.begin(), whole.begin() + int64_t(cut));
      ASSERT_FALSE(world.LoadFromMemory(bytes.data(), bytes.size())) << "cut at " << cut - start;
      EXPECT_NE(std::strstr(world.LoadFailure(), "water"), nullptr) << world.LoadFailure();
      world.ReleaseMapData();
      world.ReleaseWaterBodies();
      ASSERT_EQ(WaterSurfaces::ActiveCount(), 0u) << "cut at " << cut - start;
    }
  }
}

TEST_F(WorldWater, CountsAndSurfacesThatCannotBeMetFailTheSection) {
  std::vector<kit::MapSectionSpan> spans;
  // A count past the bytes left allocates nothing.
  kit::WaterSectionDesc huge;
  huge.countOverride = 0x7FFFFFFF;
  huge.bodies = {Body(1, false)};
  kit::MapDesc d = kit::DemoMap();
  d.waterSection = kit::BuildWaterSection(huge, 4);
  std::vector<uint8_t> bytes = kit::BuildMap(d, 125);
  EXPECT_FALSE(world.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_NE(std::strstr(world.LoadFailure(), "water"), nullptr);
  EXPECT_TRUE(world.waterRecords.empty());

  // A damaged surface block: the body's surface goes back to the pool.
  kit::WaterBodyDesc broken = Body(1, true);
  broken.surface.colsOverride = 99;
  bytes = Map({Body(3, true), broken}, 125);
  EXPECT_FALSE(world.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_NE(std::strstr(world.LoadFailure(), "water"), nullptr) << world.LoadFailure();
  world.ReleaseMapData();
  EXPECT_EQ(WaterSurfaces::ActiveCount(), 0u);

  // No surface free.
  WaterSurfaces::Shutdown();
  bytes = Map({Body(3, true)}, 125);
  EXPECT_FALSE(world.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_NE(std::strstr(world.LoadFailure(), "no water surface free"), nullptr) << world.LoadFailure();
}

TEST_F(WorldWater, SplashesReachTheBodysSurfaceWhileItIsAtRestOrWhenForced) {
  ASSERT_TRUE(TerrainPool::Init(nullptr));
  const std::vector<uint8_t> bytes = kit::BuildDemoMap();
  ASSERT_TRUE(world.LoadFromMemory(bytes.data(), bytes.size())) << world.LoadFailure();
  WaterSurfaces::SetRipplesAllowed(true);
  // A point of the demo lake, well inside its surface.
  float wx = -1.0f, wy = -1.0f;
  for (float y = 4.0f; y < 60.0f && wx < 0.0f; y += 1.0f)
    for (float x = 4.0f; x < 60.0f && wx < 0.0f; x += 1.0f)
      if (world.GetWaterBodyId(x, y) != 0 && world.GetWaterBodyId(x + 2, y + 2) != 0 &&
          world.GetWaterBodyId(x - 2, y - 2) != 0) {
        wx = x;
        wy = y;
      }
  ASSERT_GE(wx, 0.0f);
  const WaterBody* body = world.FindWaterBody(world.GetWaterBodyId(wx, wy));
  ASSERT_TRUE(body && body->surface);
  WaterSurface& surface = *body->surface;
  surface.Ripples().SetEnabled(true);
  ASSERT_EQ(surface.GetRippleHeightAt(wx, wy), 0.0f);

  world.SplashWater(wx, wy, 1.5f, 0.5f, false);
  const float pushed = surface.GetRippleHeightAt(wx, wy);
  EXPECT_LT(pushed, 0.0f) << "water at rest takes the splash";
  world.SplashWater(wx, wy, 1.5f, 0.9f, false);
  EXPECT_EQ(surface.GetRippleHeightAt(wx, wy), pushed) << "pushed down already: no second splash";
  world.SplashWater(wx, wy, 1.5f, 0.9f, true);
  EXPECT_LT(surface.GetRippleHeightAt(wx, wy), pushed) << "a forced splash always lands";
  // Dry ground has no body: nothing happens and nothing breaks.
  world.SplashWater(1.0f, 1.0f, 1.5f, 0.5f, true);
  world.Unload();
  TerrainPool::Clear();
}

}  // namespace
