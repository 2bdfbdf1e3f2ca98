// The minimap on the recording device: the two mappings and the letterbox of
// the playable area, the refresh count, the fog pass, the greyed picture and
// the player-coloured squares, read back from the display texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hud/Minimap.h"
#include "hud/MinimapOverlays.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "tests/render/RasterizerTestSupport.h"

namespace minimap_test {

Minimap::MapInfo gMap;
std::vector<uint16_t> gPreview;
bool gFogOn = false;
int32_t (*gFog)(float, float) = nullptr;
std::vector<Minimap::Square> gBuildings, gUnits;

class MinimapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    // A 256 x 256 map of 64 cells of 4; the preview a red ramp by column.
    gPreview.assign(Minimap::kTexels, 0);
    for (uint32_t i = 0; i < Minimap::kTexels; ++i) gPreview[i] = uint16_t((i % 128 / 4) << 11 | 0x03E0);
    SetMap(64, 64, 4.0f);
    gFogOn = false;
    gFog = nullptr;
    gBuildings.clear();
    gUnits.clear();
    Minimap::services = {};
    Minimap::services.mapInfo = [](Minimap::MapInfo& out) {
      out = gMap;
      out.preview = gPreview.data();
      out.previewCount = uint32_t(gPreview.size());
      return true;
    };
    Minimap::services.fogEnabled = [] { return gFogOn; };
    Minimap::services.fogAt = [](float x, float y) { return gFog ? gFog(x, y) : int32_t(Minimap::kSeen); };
    Minimap::services.shroudColour = [] { return 0x00102030u; };
    Minimap::services.buildings = [](std::vector<Minimap::Square>& out) { out = gBuildings; };
    Minimap::services.units = [](std::vector<Minimap::Square>& out) { out = gUnits; };
  }
  void TearDown() override {
    Minimap::Global().Release();
    Minimap::services = {};
    Z_Rasterizer::Kill();
  }
  static void SetMap(uint32_t cellsX, uint32_t cellsY, float cell) {
    gMap = {};
    gMap.cellsX = cellsX;
    gMap.cellsY = cellsY;
    gMap.cellSize = cell;
    gMap.worldWidth = float(cellsX) * cell;
    gMap.worldHeight = float(cellsY) * cell;
  }
  // The display texture's texel (column, row) as ARGB, read from the device texture.
  static uint32_t Texel(uint32_t col, uint32_t row) {
    Z_Texture* t = Z_TextureManager::GetTexture(Minimap::Global().DisplayTexture());
    Z_Texture::LockedRect r;
    if (!t || !t->Lock(0, r, true)) return 0xDEADBEEFu;
    const uint8_t* p = static_cast<const uint8_t*>(r.bits) + size_t(row) * r.pitch + col * 4;
    const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    t->Unlock();
    return argb;
  }

  int window_ = 0;
};

const float kNoMargins[4] = {0, 0, 0, 0};

TEST_F(MinimapTest, MappingsLetterboxThePlayableAreaAndInvertEachOther) {
  struct Case {
    uint32_t cellsX, cellsY;
    float margins[4];  // left, top, right, bottom
    float rect[4];     // uMin, vMin, uMax, vMax
  };
  const Case cases[] = {
      {64, 64, {0, 0, 0, 0}, {0, 0, 1, 1}},              // square: the whole square
      {64, 32, {0, 0, 0, 0}, {0, 0.25f, 1, 0.75f}},      // 256 x 128: bands top and bottom
      {32, 64, {0, 0, 0, 0}, {0.25f, 0, 0.75f, 1}},      // deeper than wide
      {64, 64, {4, 4, 4, 4}, {0, 0, 1, 1}},              // the demo's margins
      {64, 64, {200, 0, 100, 0}, {0, 0, 1, 1}},          // wider than the map: the whole map
      {64, 64, {0, 128, 0, 128}, {0, 0, 1, 1}},          // no height left: the whole map
  };
  for (const Case& c : cases) {
    SetMap(c.cellsX, c.cellsY, 4.0f);
    Minimap& m = Minimap::Global();
    ASSERT_TRUE(m.Init(c.margins));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.PlayRect()[i], c.rect[i]) << c.cellsX << "x" << c.cellsY << " " << i;
    // Inside the playable rectangle the two mappings invert each other.
    for (float fu : {0.1f, 0.5f, 0.9f})
      for (float fv : {0.2f, 0.6f}) {
        const float u = c.rect[0] + fu * (c.rect[2] - c.rect[0]), v = c.rect[1] + fv * (c.rect[3] - c.rect[1]);
        float x = 0, y = 0, u2 = 0, v2 = 0;
        ASSERT_TRUE(m.MinimapToWorld(u, v, x, y));
        m.WorldToMinimap(x, y, u2, v2);
        EXPECT_NEAR(u2, u, 1e-5f);
        EXPECT_NEAR(v2, v, 1e-5f);
      }
  }
  // Clicks outside the playable rectangle map to its edge: on a 256 x 128
  // map the band above maps to the far edge, the band below to the near one.
  SetMap(64, 32, 4.0f);
  ASSERT_TRUE(Minimap::Global().Init(kNoMargins));
  float x = 0, y = 0;
  Minimap::Global().MinimapToWorld(-0.5f, 0.1f, x, y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 128.0f);
  Minimap::Global().MinimapToWorld(2.0f, 0.95f, x, y);
  EXPECT_FLOAT_EQ(x, 256.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  // Row 0 is the far edge of the map.
  float u = 0, v = 0;
  Minimap::Global().WorldToMinimap(0.0f, 128.0f, u, v);
  EXPECT_FLOAT_EQ(v, 0.25f);
  // The frame shows the whole picture.
  float cu = 0, cv = 0;
  Minimap::Global().GetCorner(3, cu, cv);
  EXPECT_EQ(cu, 1.0f);
  EXPECT_EQ(cv, 1.0f);
}

TEST_F(MinimapTest, UnforcedRefreshesRebuildEveryFifthCallAndForcedOnesAtOnce) {
  Minimap& m = Minimap::Global();
  EXPECT_FALSE(m.Refresh(true)) << "no map yet";
  ASSERT_TRUE(m.Init(kNoMargins));
  const uint32_t built = m.Rebuilds();
  gUnits = {{128.0f, 128.0f, 0xFF0000FFu}};
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(m.Refresh(false)) << i;
  EXPECT_EQ(m.Rebuilds(), built);
  EXPECT_NE(Texel(63, 63), 0xFF0000FFu) << "the picture is as it was";
  EXPECT_TRUE(m.Refresh(false));
  EXPECT_EQ(Texel(63, 63), 0xFF0000FFu);
  EXPECT_EQ(m.Rebuilds(), built + 1);
  // Two unforced calls, then a forced one: at once, and the count starts again.
  m.Refresh(false);
  m.Refresh(false);
  EXPECT_TRUE(m.Refresh(true));
  for (int i = 0; i < 4; ++i) m.Refresh(false);
  EXPECT_EQ(m.Rebuilds(), built + 2);
  EXPECT_TRUE(m.Refresh(false));
}

TEST_F(MinimapTest, FogGreysShroudsAndSquaresPaintInOwnerColours) {
  Minimap& m = Minimap::Global();
  ASSERT_TRUE(m.Init(kNoMargins));
  // The preview's 5-6-5 colour expanded; the fog picture its grey (red - red / 4).
  const uint32_t base = m.BaseTexels()[40];
  EXPECT_EQ(Texel(40, 0), base);
  const uint32_t red = base >> 16 & 255, grey = red - red / 4;
  EXPECT_EQ(base, 0xFF000000u | (40u / 4) << 19 | 0x3Fu / 2 << 10);
  EXPECT_EQ(m.FogTexels()[40], 0xFF000000u | grey << 16 | grey << 8 | grey);

  // Fog on: the west half fogged, the far north-east shrouded, the rest seen.
  gFogOn = true;
  gFog = [](float x, float y) {
    if (x > 200.0f && y > 200.0f) return int32_t(Minimap::kShrouded);
    return x < 128.0f ? int32_t(Minimap::kFogged) : int32_t(Minimap::kSeen);
  };
  ASSERT_TRUE(m.Refresh(true));
  EXPECT_EQ(Texel(10, 64), m.FogTexels()[64 * 128 + 10]);
  EXPECT_EQ(Texel(100, 64), m.BaseTexels()[64 * 128 + 100]);
  EXPECT_EQ(Texel(120, 5), 0xFF102030u) << "the shroud's colour";
  // The last column and row are walked, and never one past them.
  EXPECT_EQ(Texel(127, 127), m.BaseTexels()[127 * 128 + 127]);
  EXPECT_EQ(Texel(0, 127), m.FogTexels()[127 * 128]);
  // Fog off: the preview as it is.
  gFogOn = false;
  ASSERT_TRUE(m.Refresh(true));
  EXPECT_EQ(Texel(10, 64), m.BaseTexels()[64 * 128 + 10]);

  // Squares: a building 4 x 4, a unit 3 x 3 over it; one on the right edge
  // is cut to one column; one outside the playable area is left out.
  gBuildings = {{128.0f, 128.0f, 0xFF00FF00u}};
  gUnits = {{128.0f, 128.0f, 0xFFFF0000u}, {256.0f, 64.0f, 0xFF0000FFu}};
  ASSERT_TRUE(m.Refresh(true));
  EXPECT_EQ(Texel(63, 63), 0xFFFF0000u);
  EXPECT_EQ(Texel(65, 65), 0xFFFF0000u);
  EXPECT_EQ(Texel(66, 66), 0xFF00FF00u) << "the building's fourth row and column";
  EXPECT_EQ(Texel(67, 67), m.BaseTexels()[67 * 128 + 67]);
  const uint32_t row = uint32_t((1.0f - 0.25f) * 127.0f);
  EXPECT_EQ(Texel(127, row), 0xFF0000FFu);
  EXPECT_EQ(Texel(127, row + 2), 0xFF0000FFu);
  EXPECT_NE(Texel(126, row), 0xFF0000FFu) << "cut to one column";
  const float margins[4] = {0, 0, 64, 0};
  m.SetBoundary(margins);
  ASSERT_TRUE(m.Refresh(true));
  EXPECT_NE(Texel(127, row), 0xFF0000FFu) << "outside the playable area";
}

TEST_F(MinimapTest, GreyingCoversTheTerrainCentredOnTheLongerSide) {
  // A map twice as wide as deep: the picture's middle half of rows lies on it.
  SetMap(64, 32, 4.0f);
  ASSERT_TRUE(Minimap::Global().Init(kNoMargins));
  const uint32_t* base = Minimap::Global().BaseTexels();
  const uint32_t* fog = Minimap::Global().FogTexels();
  EXPECT_EQ(fog[10 * 128 + 5], base[10 * 128 + 5]) << "above the terrain: kept";
  EXPECT_NE(fog[64 * 128 + 5], base[64 * 128 + 5]) << "on the terrain: greyed";
  EXPECT_EQ(fog[120 * 128 + 5], base[120 * 128 + 5]) << "below the terrain: kept";
}

TEST_F(MinimapTest, NoMapOrNoTexturesGiveNoPicture) {
  Minimap::services.mapInfo = nullptr;
  EXPECT_FALSE(Minimap::Global().Init(kNoMargins));
  EXPECT_FALSE(Minimap::Global().HasMap());
  EXPECT_EQ(Minimap::Global().DisplayTexture(), 0u);
}

TEST_F(MinimapTest, TheCameraFrameAndIconsStayInsideTheMinimapFrame) {
  ASSERT_TRUE(Minimap::Global().Init(kNoMargins));
  const float frame[4] = {100, 200, 128, 128};  // x, y, w, h in pixels: half a pixel per world unit
  float box[4];
  MinimapOverlays::CameraFrame(frame, 128.0f, 128.0f, box);
  EXPECT_FLOAT_EQ(box[2] - box[0], 13.0f) << "26 world units";
  EXPECT_FLOAT_EQ(box[3] - box[1], 13.0f);
  EXPECT_FLOAT_EQ((box[0] + box[2]) / 2, 164.0f);
  EXPECT_FLOAT_EQ((box[1] + box[3]) / 2, 264.0f);
  // At the near corner of the map the square is pushed back inside.
  MinimapOverlays::CameraFrame(frame, 0.0f, 0.0f, box);
  EXPECT_FLOAT_EQ(box[0], 100.0f);
  EXPECT_FLOAT_EQ(box[3], 328.0f);
  // An icon (16 x 16 at 1024 x 768) at the frame's far corner stays inside.
  float icon[4];
  MinimapOverlays::IconRect(frame, 228.0f, 200.0f, 1024.0f, 768.0f, icon);
  EXPECT_FLOAT_EQ(icon[2], 16.0f);
  EXPECT_NEAR(icon[3], 16.0f, 0.01f);
  EXPECT_FLOAT_EQ(icon[0] + icon[2], 228.0f);
  EXPECT_FLOAT_EQ(icon[1], 200.0f);
}

}  // namespace minimap_test
