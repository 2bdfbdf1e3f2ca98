// Water on the recording device: the quality the device's capabilities
// allow, each mode change's layer and material set-up, the reflection map's
// mesh and passes, the bump texture, and the per-body draw state.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/SineTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/GameSettings.h"
#include "game/World.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/TextureAnimationCache.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Texture.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexShaderManager.h"
#include "terrain/WaterSurface.h"
#include "terrain/WaterSurfaces.h"
#include "tools/kit/KitMap.h"
#include "tests/support/DemoContentFolder.h"

namespace fs = std::filesystem;
using platform::GfxCall;
using platform::GfxCallKind;
using platform::GfxRecordingDevice;
using platform::GfxRecordingSystem;

namespace {

// Only the address matters: Init takes it as the window, and nothing here reads the value.
int g_window;

// The cast is unchecked. It relies on Start having installed a GfxRecordingSystem before Init, and
// the reference must be fetched again after a Stop and Start, because the device goes with the
// rasterizer.
GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }

// The demo archives: materials 8-10, the UV animations and their textures.
class WaterDevice : public testing::Test {
 protected:
  // The folder is found once for the suite; each Start then opens its own archive handles from it.
  static void SetUpTestSuite() {
    folder_ = democontent::DemoFolder().string();
  }

  // An empty function leaves the recording system's capabilities as they are. A case that needs
  // fewer calls Stop and then Start with its own.
  void SetUp() override { Start(nullptr); }
  void TearDown() override { Stop(); }

  // A device whose system the case may lower first.
  void Start(const std::function<void(GfxRecordingSystem&)>& lower) {
    auto* system = new GfxRecordingSystem();
    // Capabilities have to be lowered before Init, so that the device and the later map load both
    // see the reduced set.
    if (lower) lower(*system);
    Z_Rasterizer::SetSystem(system);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    // The order fixes the indices used below: 0 textures, 1 materials, 2 UV animations, 3 texture
    // animations. Reordering the names would hand the caches the wrong archives.
    for (const char* a : {"Textures", "Materials", "UVAs", "TextureAnimations"})
      archives_.push_back(Z_Archive::Open(Z_String((folder_ + "/Archives/" + a + ".QVX").c_str()), false));
    for (Z_Archive::Handle h : archives_) ASSERT_NE(h, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(archives_[0]));
    World::materialArchive = Z_Archive::FromHandle(archives_[1]);
    UVAnimationCache::Instance().Init(1282, Z_Archive::FromHandle(archives_[2]));
    TextureAnimationCache::Instance().Init(4, Z_Archive::FromHandle(archives_[3]));
    // No archives are given for the water surfaces; the bodies in these cases carry their surface
    // in the map itself.
    const uint32_t none[WaterSurfaces::kArchiveCount] = {0, 0, 0};
    WaterSurfaces::Init(none, nullptr, nullptr);
  }
  // Tears down in dependency order: the world lets go of its surfaces first, then the caches are
  // emptied, then the device goes, and the archives the caches pointed at are closed last. Cases
  // also call this midway, so archives_ has to end up empty or the next Start would index the old
  // handles.
  void Stop() {
    world.Unload();
    EXPECT_EQ(WaterSurfaces::ActiveCount(), 0u);
    WaterSurfaces::Shutdown();
    UVAnimationCache::Instance().Free();
    TextureAnimationCache::Instance().Free();
    World::materialArchive = nullptr;
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    for (Z_Archive::Handle h : archives_) Z_Archive::Close(h);
    archives_.clear();
  }

  // One body; its four layers are told apart by their tile widths (4, 8, 12, 16);
  // layer 1 is the three-component reflection layer.
  static kit::WaterBodyDesc Body(uint32_t uvAnimation) {
    kit::WaterBodyDesc b;
    b.id = 3;
    b.uvAnimationId = uvAnimation;
    b.textureAnimationId = 0;
    // Half opacity gives the texture factor a top byte of 0.5 * 256 = 128, the 0x80 the drawing
    // case looks for.
    b.opacity = 0.5f;
    b.hasSurface = true;
    kit::WaterDesc& s = b.surface;
    s.cellsX = s.cellsY = 8;
    s.patchCells = 4;
    s.blockX = s.blockY = 8;
    s.layers.resize(4);
    for (uint32_t i = 0; i < 4; ++i) s.layers[i].tileW = s.layers[i].tileH = 4 * (i + 1);
    s.layers[1].components = 3;
    s.layers[1].uniform = 1;
    return b;
  }

  // Swaps the demo map's water for the given bodies, builds the map in memory and loads it. A
  // failure is recorded here with the world's reason, and the result lets the caller stop with
  // ASSERT_TRUE before touching bodies that are not there.
  bool Load(const std::vector<kit::WaterBodyDesc>& bodies) {
    kit::MapDesc d = kit::DemoMap();
    d.waterBodies = bodies;
    const std::vector<uint8_t> bytes = kit::BuildMap(d, 125);
    const bool ok = world.LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_TRUE(ok) << world.LoadFailure();
    return ok;
  }

  inline static std::string folder_;
  std::vector<Z_Archive::Handle> archives_;
  World world;
};

// Each row takes away one capability and restarts everything, because quality is settled against
// the device while the map loads. Losing something only the bump mode needs leaves 1; losing cube
// textures leaves 0.
TEST_F(WaterDevice, EachMissingCapabilityLowersTheQuality) {
  using L = std::function<void(GfxRecordingSystem&)>;
  struct Case {
    const char* what;
    L lower;
    int32_t quality;
  } cases[] = {
      {"everything", nullptr, 2},
      {"vertex shaders below 1.1", [](GfxRecordingSystem& s) { s.caps.vertexShaderVersion = 0xFFFE0100u; }, 1},
      {"no X8L8V8U8 textures",
       [](GfxRecordingSystem& s) { s.unsupportedTextureFormats.push_back(platform::GfxFormat::X8L8V8U8); }, 1},
      {"two simultaneous textures", [](GfxRecordingSystem& s) { s.caps.maxSimultaneousTextures = 2; }, 1},
      {"seven blend stages", [](GfxRecordingSystem& s) { s.caps.maxTextureBlendStages = 7; }, 1},
      {"no cube textures", [](GfxRecordingSystem& s) { s.caps.textureCaps = 0; }, 0},
      {"no X8R8G8B8 cube textures",
       [](GfxRecordingSystem& s) { s.unsupportedCubeFormats.push_back(platform::GfxFormat::X8R8G8B8); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp or the previous row has left a device running, so it goes before the next one starts.
    Stop();
    Start(c.lower);
    ASSERT_TRUE(Load({Body(0), Body(0xFFFFFFFF)}));
    EXPECT_EQ(world.waterQuality, c.quality);
    // Without a UV animation the best a body gets is the cube.
    ASSERT_EQ(world.waterBodies.size(), 2u);
    EXPECT_EQ(world.waterBodies[0].drawMode, uint32_t(c.quality));
    // The second body is capped at 1 whatever the device allows: quality 2 gives modes 2 and 1,
    // quality 1 gives 1 and 1, quality 0 gives 0 and 0.
    EXPECT_EQ(world.waterBodies[1].drawMode, uint32_t(std::min(c.quality, 1)));
    EXPECT_EQ(world.reflection.cube != 0, c.quality > 0);
  }
}

TEST_F(WaterDevice, WithReflectionsSwitchedOffLaterRequestsChangeNothing) {
  GameSettings& settings = GameSettings::Instance();
  // Must be set before Load, which makes the first quality choice.
  settings.lod[GameSettings::kLodWaterReflections] = 0;
  // The result is kept and asserted only after the setting is put back. GameSettings is a
  // singleton, so leaving the case here would keep reflections off for the cases that follow.
  const bool loaded = Load({Body(0)});
  world.SetWaterQuality(2);
  settings.ApplyWaterReflectionsSwitch();
  settings.lod[GameSettings::kLodWaterReflections] = 1;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(world.waterQuality, 0);
  // The surface keeps the layout its record holds.
  const WaterSurface& s = *world.waterBodies[0].surface;
  EXPECT_EQ(world.waterBodies[0].drawMode, 0u);
  EXPECT_EQ(s.Layer(1).tileWidth, 8u);
  EXPECT_EQ(s.Layer(1).components, 3u);
  // With the setting on again the same call takes effect, which shows that the setting, not the
  // device, held the quality at 0.
  world.SetWaterQuality(1);
  EXPECT_EQ(world.waterQuality, 1);
}

TEST_F(WaterDevice, EveryModeChangeSetsUpLayersAndMaterial) {
  ASSERT_TRUE(Load({Body(0)}));
  WaterBody& body = world.waterBodies[0];
  ASSERT_NE(body.surface, nullptr);
  ASSERT_NE(body.bumpTexture, 0u) << "the animation's texture gives a bump texture";
  // The reference is held across all the mode changes, so they have to rework this surface in
  // place, not replace it.
  const WaterSurface& s = *body.surface;
  // Read once and compared after each step: a mode change may move these textures between layers
  // but must not make new ones.
  const HZTEXTURE cube = world.reflection.cube, flat = world.reflection.flat, bump = body.bumpTexture;
  // Per layer index: the tile width naming the file's layer, components,
  // enabled, texture (0 any).
  struct LayerState {
    uint32_t id, components;
    bool enabled;
    HZTEXTURE texture;
  };
  struct Step {
    int32_t request;
    uint32_t mode;
    LayerState layers[4];
    uint32_t stage1Op;  // 14: material 8, 1: material 9, 22: material 10
  };
  // The requests after the first walk through all six changes between two different modes: 2-0,
  // 0-1, 1-2, 2-1, 1-0, 0-2. Mode 2 swaps the file's layers 1 and 2, so width 12 comes before
  // width 8, and cuts the reflection layer to two components. Leaving mode 2 has to undo both.
  const Step steps[] = {
      // The build's own request: 2 from the file's layout.
      {-1, 2, {{4, 2, true, 0}, {12, 2, true, bump}, {8, 2, true, flat}, {16, 2, false, 0}}, 22},
      {0, 0, {{4, 2, true, 0}, {8, 3, false, cube}, {12, 2, false, bump}, {16, 2, false, 0}}, 1},
      {1, 1, {{4, 2, true, 0}, {8, 3, true, cube}, {12, 2, false, bump}, {16, 2, false, 0}}, 14},
      {2, 2, {{4, 2, true, 0}, {12, 2, true, bump}, {8, 2, true, flat}, {16, 2, false, 0}}, 22},
      {1, 1, {{4, 2, true, 0}, {8, 3, true, cube}, {12, 2, false, bump}, {16, 2, false, 0}}, 14},
      {0, 0, {{4, 2, true, 0}, {8, 3, false, cube}, {12, 2, false, bump}, {16, 2, false, 0}}, 1},
      {2, 2, {{4, 2, true, 0}, {12, 2, true, bump}, {8, 2, true, flat}, {16, 2, false, 0}}, 22},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "request " << step.request);
    // The first step makes no request and checks the state that loading left.
    if (step.request >= 0) world.SetWaterQuality(step.request);
    EXPECT_EQ(body.drawMode, step.mode);
    ASSERT_EQ(s.LayerCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const LayerState& want = step.layers[i];
      EXPECT_EQ(s.Layer(i).tileWidth, want.id);
      EXPECT_EQ(s.Layer(i).components, want.components);
      EXPECT_EQ(s.Layer(i).enabled != 0, want.enabled);
      // A zero in the table means the texture is not compared, as for the widths 4 and 16.
      if (want.texture) {
        EXPECT_EQ(s.Layer(i).textures[0], want.texture);
      }
    }
    const Z_Material* m = Z_MaterialManager::GetMaterial(s.Material());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->stages[1].colorOp, step.stage1Op);
    if (step.mode == 1) {
      // In mode 1 the reflection coordinates are generated, not read from the buffer, since the
      // three-component layer has none there.
      EXPECT_EQ(m->stages[1].texCoordIndex, 1u);
      EXPECT_EQ(m->texCoords[1].generation, World::kReflectionCoordinates);
      EXPECT_EQ(m->texCoords[1].transformFlags, 3u);
      EXPECT_EQ(m->samplers[1].addressU, 3u);
      EXPECT_EQ(m->samplers[1].addressW, 3u);
    }
    if (step.mode == 2) {
      // In mode 2 all four layers carry coordinates, so each stage reads the set with its own
      // number.
      for (uint32_t stage = 0; stage < 4; ++stage) EXPECT_EQ(m->stages[stage].texCoordIndex, stage);
    }
    // The buffers follow the layers: only two-component layers carry coordinates.
    EXPECT_NE(s.VertexBuffer(), 0u);
    // Bits 8 to 11 of the format code count the texture coordinate sets. Mode 2 has four
    // two-component layers, the others three. Disabled layers count too: width 16 is off in every
    // mode and still has its set.
    EXPECT_EQ((s.VertexFormatCode() >> 8) & 0xF, step.mode == 2 ? 4u : 3u);
  }
}

// The body has no UV animation, but the reflection map belongs to the world and is built all the
// same.
TEST_F(WaterDevice, TheReflectionMeshAndItsPasses) {
  ASSERT_TRUE(Load({Body(0xFFFFFFFF)}));
  const World::ReflectionMap& r = world.reflection;
  ASSERT_NE(r.vertices, 0u);
  // 15 rows of 30 vertices. The 14 * 29 quads between them make 812 triangles, hence 2436 indices.
  EXPECT_EQ(r.vertexCount, 450u);
  EXPECT_EQ(r.indexCount, 2436u);
  EXPECT_EQ(r.size, 256u);
  const std::vector<uint8_t>& vb = Device().Buffers().Get(Z_VertexBufferManager::Get(r.vertices)->buffer)->bytes;
  ASSERT_GE(vb.size(), 450u * 24u);
  // A vertex is six floats, 24 bytes: the position on the map, then the direction used to look up
  // the cube.
  auto vertex = [&](uint32_t i, uint32_t j, float out[6]) { std::memcpy(out, &vb[size_t(i * 30 + j) * 24], 24); };
  // The formula at sampled points, the rim row (0) among them.
  for (auto [i, j] : {std::pair{0u, 0u}, {0u, 17u}, {1u, 5u}, {7u, 14u}, {14u, 29u}, {9u, 22u}}) {
    SCOPED_TRACE(testing::Message() << i << "," << j);
    // Row 0 borrows the angle of row 1. At its own angle of -pi/2 the cosine and the lift are both
    // 0, and the division below would be by zero.
    const float row = float(i == 0 ? 1 : i);
    // Row 14 reaches pi/2, where the whole row falls on the map centre, 0.5 * 256 = 128. Column 29
    // is a full turn, so it repeats column 0 and closes the seam.
    const float a = (row / 14.0f - 0.5f) * 3.14159265f, b = float(j) / 29.0f * 2.0f * 3.14159265f;
    const float d = std::cos(a) * std::cos(b), e = std::cos(a) * std::sin(b), lift = 1.0f + std::sin(a);
    // The rim's larger factor pushes it past the circle. Rows 0 and 1 share an angle, but row 1
    // ends about 0.50 from the centre and row 0 about 0.71, the half diagonal of the unit square.
    const float k = (i == 0 ? 0.70710678f : 0.5f) / std::sqrt(d * d + e * e + lift * lift);
    float v[6];
    vertex(i, j, v);
    EXPECT_NEAR(v[0], (d * k * 1.01f + 0.5f) * 256.0f, 0.1f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], (e * k * 1.01f + 0.5f) * 256.0f, 0.1f);
    EXPECT_NEAR(v[3], d, 1e-3f);
    EXPECT_NEAR(v[4], 1.0f - e, 1e-3f);
    EXPECT_NEAR(v[5], -std::sin(a), 1e-3f);
  }

  // The passes: six cube faces in their order, then the flat map from all 812 triangles.
  Z_ProjectionParameters p;
  p.fieldOfView = 1.0f;
  p.aspect = 1.5f;
  p.nearPlane = 2.0f;
  p.farPlane = 900.0f;
  // A projection and view of the case's own, so that a pass which forgot to restore them would
  // show up in the comparison below.
  Z_Rasterizer::SetProjectionMatrix(p);
  const Z_Vector eye{10, 20, 30, 1}, target{40, 50, 0, 1}, up{0, 0, 1, 0};
  Z_Rasterizer::SetViewMatrix(eye, target, up);
  const Z_Matrix view = Z_Rasterizer::GetViewMatrix(), projection = Z_Rasterizer::GetProjectionMatrix();
  // Both setters return the previous value. That is kept for the end, while the passes start from
  // known states.
  const bool writes = Z_Rasterizer::EnableZWrites(true);
  const uint32_t cull = Z_Rasterizer::SetCullMode(2);
  // Drops the calls made by loading and set-up, so the list holds only what the passes do.
  Device().ClearCalls();
  world.RenderReflectionMap();
  std::vector<uint32_t> faces;
  uint32_t cubeDevice = 0, flatDevice = 0;
  bool cubeIsCube = false, flatIsCube = false;
  ASSERT_TRUE(Z_TextureManager::GetDeviceTexture(r.cube, cubeDevice, cubeIsCube));
  ASSERT_TRUE(Z_TextureManager::GetDeviceTexture(r.flat, flatDevice, flatIsCube));
  bool flatDrawn = false;
  uint32_t triangles = 0;
  for (const GfxCall& c : Device().Calls()) {
    if (c.kind == GfxCallKind::SetRenderTarget && (c.b & platform::kGfxTextureSurfaceBit)) {
      // A texture surface handle has a flag bit, the cube face in the low three bits and the
      // device texture above them.
      const uint32_t texture = (c.b & ~platform::kGfxTextureSurfaceBit) >> 3;
      if (texture == cubeDevice) faces.push_back(c.b & 7);
      if (texture == flatDevice) flatDrawn = true;
    }
    // Counting starts when the flat map becomes the target and does not stop, so a stray draw
    // after it would also break the total of 812.
    if (flatDrawn && c.kind == GfxCallKind::DrawIndexedPrimitive) triangles += c.b;
  }
  EXPECT_EQ(faces, (std::vector<uint32_t>{4, 0, 5, 1, 2, 3}));
  EXPECT_TRUE(flatDrawn);
  EXPECT_EQ(triangles, 812u);
  // Everything the passes changed is back.
  EXPECT_EQ(std::memcmp(&Z_Rasterizer::GetViewMatrix(), &view, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&Z_Rasterizer::GetProjectionMatrix(), &projection, sizeof projection), 0);
  // One call does two jobs: it returns what the passes left behind and puts the caller's value
  // back. The cull mode is handled the same way.
  EXPECT_EQ(Z_Rasterizer::EnableZWrites(writes), true);
  EXPECT_EQ(Z_Rasterizer::SetCullMode(cull), 2u);
  platform::GfxSurface target0 = 0;
  ASSERT_EQ(Device().GetRenderTarget(0, target0), platform::GFX_OK);
  EXPECT_EQ(target0 & platform::kGfxTextureSurfaceBit, 0u) << "the frame buffer is the target again";
}

TEST(WaterBump, TexelsAgainstAHandTable) {
  // First bytes of a 3 x 2 image (4 bytes a texel, pitch 16) and of one row.
  const uint8_t first[2][3] = {{10, 1, 30}, {50, 0, 5}};
  // The input pitch of 16 leaves four spare bytes after three texels, and the output pitch is 12,
  // so stepping rows by width or by the wrong pitch gives wrong numbers.
  uint8_t in[2 * 16] = {};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) in[y * 16 + x * 4] = first[y][x];
  uint8_t out[2 * 12] = {};
  World::BumpFromTexels(in, 16, out, 12, 3, 2);
  // du: p - n, or p - e where e is below both neighbours; row ends are their own
  // neighbours. dv: above - below, the edge rows their own.
  const int8_t du[2][3] = {{10 - 1, 10 - 1, 1 - 30}, {50 - 0, 50 - 0, 0 - 5}};
  // With two rows, both are edge rows. The top one has itself above and the bottom one itself
  // below, so both come to top minus bottom.
  const int8_t dv[2][3] = {{10 - 50, 1 - 0, 30 - 5}, {10 - 50, 1 - 0, 30 - 5}};
  const uint8_t luminance[2][3] = {{63, 127, 63}, {63, 127, 63}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(int8_t(out[y * 12 + x * 4]), du[y][x]);
      EXPECT_EQ(int8_t(out[y * 12 + x * 4 + 1]), dv[y][x]);
      EXPECT_EQ(out[y * 12 + x * 4 + 2], luminance[y][x]);
      EXPECT_EQ(out[y * 12 + x * 4 + 3], 0);
    }
  // A single row and a single texel: every neighbour is the texel itself.
  uint8_t one[4] = {200, 9, 9, 9}, single[4] = {1, 1, 1, 1};
  World::BumpFromTexels(one, 4, single, 4, 1, 1);
  EXPECT_EQ(single[0], 0);
  EXPECT_EQ(single[1], 0);
  EXPECT_EQ(single[2], 63);
  // Differences beyond a byte's signed range wrap as two's complement.
  uint8_t wide[12] = {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, wideOut[12] = {};
  World::BumpFromTexels(wide, 12, wideOut, 12, 3, 1);
  // Byte 4 is du of the middle texel. Its value 0 equals its right neighbour and so is not below
  // both, which makes du 255 - 0, stored as 0xFF and read as -1 when signed.
  EXPECT_EQ(wideOut[4], uint8_t(255 - 0));
}

TEST_F(WaterDevice, ABumpTextureNeedsA32BitSourceAndTheFormat) {
  ASSERT_TRUE(Load({Body(0)}));
  const UVAnimation* a = UVAnimationCache::Instance().Get(world.waterBodies[0].uvAnimation);
  ASSERT_NE(a, nullptr);
  // Builds a second texture from the same animation. The handle belongs to the caller, who
  // releases it below.
  const HZTEXTURE made = world.BuildWaterBumpTexture(world.waterBodies[0].uvAnimation);
  ASSERT_NE(made, 0u);
  Z_Texture* t = Z_TextureManager::GetTexture(made);
  const Z_Texture* source = Z_TextureManager::GetTexture(a->texture);
  EXPECT_EQ(t->format, uint32_t(platform::GfxFormat::X8L8V8U8));
  EXPECT_EQ(t->width, source->width);
  EXPECT_EQ(t->height, source->height);
  Z_TextureManager::ReleaseTexture(made);
  // The body keeps its own: another build leaves it alone.
  EXPECT_NE(Z_TextureManager::GetTexture(world.waterBodies[0].bumpTexture), nullptr);
  // Handle 0 names no animation, and the result is 0, not a texture.
  EXPECT_EQ(world.BuildWaterBumpTexture(0), 0u);
}

TEST_F(WaterDevice, BodiesDrawWithTheirModesStateAndRestoreIt) {
  ASSERT_TRUE(Load({Body(0), Body(0xFFFFFFFF)}));
  // Body gives both the id 3; this makes them differ.
  world.waterBodies[1].waterBodyId = 4;
  // Above the limit on purpose, to see the clamp in the recorded factor.
  world.waterBodies[1].opacity = 1.5f;
  Z_ProjectionParameters p;
  Z_Rasterizer::SetProjectionMatrix(p);
  Z_Rasterizer::SetViewMatrix({4, -10, 20, 1}, {4, 4, 0, 1}, {0, 0, 1, 0});
  // Has to follow the camera set-up, since what is visible depends on the matrices just set.
  for (WaterBody& b : world.waterBodies) b.surface->RebuildVisible();
  // A recognisable value, to tell a restored factor from one merely reset.
  const uint32_t before = 0x12345678;
  Z_Rasterizer::SetTextureFactor(before);
  Device().ClearCalls();
  std::vector<uint32_t> factors, shaders;
  std::vector<platform::GfxMatrix> stage1;
  // The state is restored before DrawWaterBodies returns, so it can only be seen from inside each
  // draw. The three lists grow together, one entry a draw.
  Device().SetDrawHook([&](const GfxCall&) {
    uint32_t f = 0;
    Device().GetRenderState(platform::GfxRS::TextureFactor, f);
    factors.push_back(f);
    shaders.push_back(Device().CurrentVertexShader());
    platform::GfxMatrix m;
    Device().GetTransform(platform::GfxTS::Texture0 + 1, m);
    stage1.push_back(m);
  });
  world.DrawWaterBodies();
  // The hook captures locals by reference. It is removed before the first ASSERT, which could
  // leave the function and destroy them.
  Device().SetDrawHook(nullptr);
  ASSERT_FALSE(factors.empty());
  // The first body (mode 2) draws through the object program, the second
  // (mode 1) by the fixed function with the reflection transform.
  EXPECT_EQ(shaders.front(), Z_VertexShaderManager::Shader(2));
  EXPECT_EQ(factors.front() >> 24, 0x80u);
  EXPECT_EQ(shaders.back(), 0u);
  EXPECT_EQ(factors.back() >> 24, 253u);  // 1.5 clamped to 0.99
  const Z_Matrix expected = World::ReflectionTextureTransform(Z_Rasterizer::GetViewMatrix());
  EXPECT_EQ(std::memcmp(&stage1.back(), &expected, sizeof expected), 0);
  // Afterwards: the factor, no program, the identity on stage 1.
  EXPECT_EQ(Z_Rasterizer::SetTextureFactor(0), before);
  EXPECT_EQ(Z_VertexShaderManager::CurrentSlot(), 0);
  platform::GfxMatrix m;
  Device().GetTransform(platform::GfxTS::Texture0 + 1, m);
  const platform::GfxMatrix identity = platform::GfxMatrix::Identity();
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);

  // Mode 2's constants for this camera: the clip matrix transposed, the eye
  // in the surface's frame, the map centre.
  const WaterSurface& s = *world.waterBodies[0].surface;
  // The surface is only moved, never turned, so its world matrix is the identity with the origin
  // in the last row. Vectors are rows here, so the product runs world, view, projection.
  Z_Matrix w;
  w.Identity();
  w.m[3][0] = s.Origin().x;
  w.m[3][1] = s.Origin().y;
  w.m[3][2] = s.Origin().z;
  Z_Matrix wv, wvp;
  Z_Matrix::Multiply(wv, w, Z_Rasterizer::GetViewMatrix());
  Z_Matrix::Multiply(wvp, wv, Z_Rasterizer::GetProjectionMatrix());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(Device().VertexConstant(16 + r)[c], wvp.m[c][r]);
  EXPECT_NEAR(Device().VertexConstant(24)[0], 4 - s.Origin().x, 1e-3f);
  EXPECT_NEAR(Device().VertexConstant(24)[1], -10 - s.Origin().y, 1e-3f);
  EXPECT_NEAR(Device().VertexConstant(24)[2], 20 - s.Origin().z, 1e-3f);
  EXPECT_EQ(Device().VertexConstant(24)[3], 1.0f);
  const float half[4] = {0.5f, 0.5f, 0, 1};
  EXPECT_EQ(std::memcmp(Device().VertexConstant(52), half, sizeof half), 0);
  // The bump matrix turns with the view about the vertical: looking north
  // (+y) the surface's +y stays up the screen.
  const Z_Material* material = Z_MaterialManager::GetMaterial(s.Material());
  // Equal diagonals and opposite off-diagonals make this a rotation with one scale. The scale is
  // 0.5, so doubling two entries gives a sine and cosine whose squares add up to 1.
  EXPECT_NEAR(material->stages[1].bump00, material->stages[1].bump11, 1e-6f);
  EXPECT_NEAR(material->stages[1].bump01, -material->stages[1].bump10, 1e-6f);
  const float x = material->stages[1].bump01 * 2, y = material->stages[1].bump00 * 2;
  EXPECT_NEAR(x * x + y * y, 1.0f, 1e-4f);
}

TEST(WaterFactor, TopByteIsTheOpacityTimes256) {
  struct Case {
    float opacity;
    // The product is cut down, not rounded: 0.99 * 256 = 253.44 gives 253. Capping at 0.99 keeps
    // the value inside a byte, as 1.0 would give 256. Negative opacity and NaN both end at 0.
    uint32_t top;
  } cases[] = {{0.0f, 0}, {0.5f, 128}, {0.99f, 253}, {1.5f, 253}, {-2.0f, 0}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(World::WaterTextureFactor(c.opacity) >> 24, c.top) << c.opacity;
  // The lower three bytes stay zero; only the opacity is carried.
  EXPECT_EQ(World::WaterTextureFactor(0.5f), 0x80000000u);
}

TEST_F(WaterDevice, TheUpdateSpreadsTheUvFrameOverLayerOneAndFollowsTheTextureAnimation) {
  ASSERT_TRUE(Load({Body(0)}));
  WaterBody& body = world.waterBodies[0];
  ASSERT_EQ(body.drawMode, 2u);
  const WaterSurface& s = *body.surface;
  const uint32_t frame = body.textureAnimationPlayer.GetCurrentFrame();
  // 1300 / 250 is 5.2, so frame 5, which in a loop of four is frame 1.
  world.UpdateWaterBodies(1300);  // frame 5 of a 250 ms loop of four
  EXPECT_NE(body.textureAnimationPlayer.GetCurrentFrame(), frame);
  EXPECT_EQ(s.Layer(0).textures[0], body.textureAnimationPlayer.GetTexture());
  float r[4];
  World::UvRectangle(body.uvAnimationPlayer, r);
  // A rectangle without width or height would let the corner checks pass even with the corners
  // mixed up.
  ASSERT_NE(r[0], r[2]);
  ASSERT_NE(r[1], r[3]);
  const WaterLayer& layer = s.Layer(1);
  // Rows are stepped by the layer's own vertex stride, which need not equal the surface's column
  // count.
  const uint32_t last = s.Cols() - 1, stride = layer.tileVertsX;
  auto at = [&](uint32_t col, uint32_t row) { return layer.CoordinatesOf(row * stride + col); };
  // The first coordinate runs backwards: column 0 has r[2] and the last column r[0]. The second
  // runs forwards from r[1] to r[3].
  EXPECT_FLOAT_EQ(at(0, 0)[0], r[2]);
  EXPECT_FLOAT_EQ(at(0, 0)[1], r[1]);
  EXPECT_FLOAT_EQ(at(last, last)[0], r[0]);
  EXPECT_FLOAT_EQ(at(last, last)[1], r[3]);
  EXPECT_FLOAT_EQ(at(last / 2, last / 2)[0], (r[0] + r[2]) / 2);
  EXPECT_FLOAT_EQ(at(last / 2, last / 2)[1], (r[1] + r[3]) / 2);
  // Below quality 2 the coordinates stay where they are.
  world.SetWaterQuality(1);
  world.SetWaterQuality(2);
  world.SetWaterQuality(1);
  // In mode 1 the width 12 layer is back at index 2. It is the one that took the UV frame at index
  // 1 in mode 2, so a wrongly applied update would show here.
  const float kept = s.Layer(2).CoordinatesOf(0)[0];
  world.UpdateWaterBodies(5000);
  EXPECT_EQ(s.Layer(2).CoordinatesOf(0)[0], kept);
}

}  // namespace
