// The demo terrain drawn headless on the GL device: the stream form, the
// batch form (the device reporting no stream offsets) and the stream form
// again after a device loss give one image; the battle frame draws it from
// the default game camera into the screenshot.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BackBufferImage.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/FogOfWar.h"
#include "game/GameFrame.h"
#include "game/World.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "platform/GfxDevice.h"
#include "platform/GfxSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitTerrain.h"
#include "tests/render/DriverAllocations.h"
#include "tests/support/DemoContentFolder.h"


namespace fs = std::filesystem;

namespace {

// Opaque magenta as 0xAARRGGBB. It marks pixels that nothing was drawn on, so the terrain must not
// contain exactly this colour.
constexpr uint32_t kClear = 0xFFFF00FFu;


// A GL device over an offscreen window with the demo textures behind the texture cache.
class TerrainGL : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    folder_ = democontent::MakeFolderOverDemoArchives("/tmp/vorns-terrain-gl-XXXXXX", error);
    ASSERT_FALSE(folder_.empty()) << error;
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window_ = platform::AppWindow::Create("Kestrovar", 320, 240);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The device goes before the window it was opened on. The hidden stream offsets are a
    // process-wide switch and are reset for later tests.
    CloseDevice();
    platform::GfxSystem::SetStreamOffsetsHidden(false);
    platform::AppWindow::Destroy();
    fs::remove_all(folder_);
  }
  // The switch has to be set before Init, since the test expects the terrain's form to follow from
  // what the new device reports. On false the device may already be up; CloseDevice in TearDown
  // handles that too.
  bool OpenDevice(bool hideStreamOffsets) {
    platform::GfxSystem::SetStreamOffsetsHidden(hideStreamOffsets);
    Z_DisplaySettings display;
    display.modeIndex = 0;
    display.windowed = 1;
    display.depthStencilFormat = 75;
    if (!Z_Rasterizer::Init(display, window_)) return false;
    textures_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Textures.QVX").c_str()), false);
    if (!textures_) return false;
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    return true;
  }
  void CloseDevice() {
    // Returns at once when no device is up, so TearDown can call it after a failed SetUp or after
    // a test has closed the device itself.
    if (!Z_Rasterizer::IsInitialized()) return;
    // The cache was built on the texture archive, so it is emptied before the device and then the
    // archive go.
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    if (textures_) Z_Archive::Close(textures_);
    textures_ = 0;
  }

  DriverAllocations driver_;
  std::string folder_;
  void* window_ = nullptr;
  Z_Archive::Handle textures_ = 0;
};

// The demo terrain with a hole of 4 x 4 cells at cells (64..67, 64..67).
kit::TerrainDesc HoledDemo() {
  kit::TerrainDesc d = kit::DemoTerrain();
  const uint32_t verts = d.VertsX();
  // Flags lie row by row with one entry per vertex, so cell (64, 65) is at 64 * verts + 65. Bit 0
  // marks the cell as a hole; the other bits stay as they were.
  for (uint32_t r = 64; r < 68; ++r)
    for (uint32_t c = 64; c < 68; ++c) d.flags[r * verts + c] |= 1u;
  return d;
}

struct Image : BackBufferImage {
  // Counts exact matches of all four channels, alpha included.
  int CountOf(uint32_t argb) const {
    int n = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i) n += Pixel(i) == argb;
    return n;
  }
};

// The middle of the map from above and a little to the south.
Image DrawFromAbove(Z_Terrain& t) {
  Z_ProjectionParameters p;
  // The same 4:3 as the 320 x 240 window.
  p.aspect = 320.0f / 240.0f;
  p.farPlane = 500.0f;
  Z_Rasterizer::SetProjectionMatrix(p);
  // The eye is 40 up and 18 south of the point it looks at, so the view falls at about 66 degrees,
  // with +y towards the top of the image.
  Z_Rasterizer::SetViewMatrix({32, 12, 40, 1}, {32, 30, 0, 1}, {0, 0, 1, 1});
  Z_Rasterizer::clearColor = Z_Color(kClear);
  Z_Rasterizer::BeginScene();
  Z_Rasterizer::ClearBuffers(1 | 2 | 4);
  t.Reset();
  t.RefreshDiffuseColors();
  t.Draw();
  Z_Rasterizer::EndScene();
  Image image;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns an
  // image.
  EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(image.bgra, image.width, image.height), platform::GFX_OK);
  return image;
}

// Builds the block in memory and loads it from there; the bytes stay alive until Load has
// returned.
bool Load(Z_Terrain& t, const kit::TerrainDesc& d) {
  const std::vector<uint8_t> bytes = kit::BuildTerrainBlock(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  return t.Load(in);
}

// The first image, in stream form, is the reference for the other two, compared byte for byte. The
// hole and the clear colour checks come first, so that two equally empty images could not pass.
TEST_F(TerrainGL, BothFormsAndADeviceLossGiveOneImage) {
  const kit::TerrainDesc desc = HoledDemo();
  auto t = std::make_unique<Z_Terrain>();

  ASSERT_TRUE(OpenDevice(false));
  ASSERT_TRUE(Load(*t, desc)) << t->LoadError();
  ASSERT_TRUE(t->HasStreamOffsets());
  const Image streams = DrawFromAbove(*t);
  // With cells half a unit wide, cells 64 to 67 span 32 to 34, so 33, 33 is the middle of the hole
  // and 30, 30 is ordinary ground beside it.
  const Z_Vector hole{33.0f, 33.0f, t->GetHeight(33.0f, 33.0f), 1.0f};
  const Z_Vector ground{30.0f, 30.0f, t->GetHeight(30.0f, 30.0f), 1.0f};
  EXPECT_EQ(streams.At(hole), kClear) << "the hole shows the clear colour";
  EXPECT_NE(streams.At(ground), kClear);
  // Under a quarter means fewer than 19200 of the 76800 pixels.
  EXPECT_LT(streams.CountOf(kClear), int(streams.width * streams.height / 4)) << "the ground fills the view";

  // The patch buffers lose their contents with the device; the refill restores them.
  Z_Rasterizer::GetDevice()->InjectDeviceLoss();
  // The first present always runs, since the loss has to be noticed there; up to three more follow
  // while the device is still lost.
  for (int i = 0; i < 4 && (i == 0 || Z_Rasterizer::IsDeviceLost()); ++i) Z_Rasterizer::PresentScene();
  ASSERT_FALSE(Z_Rasterizer::IsDeviceLost());
  t->RefillAllPatches();
  t->RefreshAllTiles();
  const Image restored = DrawFromAbove(*t);
  EXPECT_TRUE(restored.bgra == streams.bgra) << "the image after the device loss differs";

  // The terrain gives up its buffers while the device that made them still exists. The same object
  // is then loaded again on a device without stream offsets.
  t->Free();
  CloseDevice();
  ASSERT_TRUE(OpenDevice(true));
  ASSERT_TRUE(Load(*t, desc)) << t->LoadError();
  ASSERT_FALSE(t->HasStreamOffsets());
  const Image batches = DrawFromAbove(*t);
  // The loop below indexes both images by the size of the first, so the sizes must agree before it
  // runs.
  ASSERT_EQ(batches.bgra.size(), streams.bgra.size());
  size_t differing = 0;
  for (size_t i = 0; i < streams.bgra.size(); ++i) differing += batches.bgra[i] != streams.bgra[i];
  EXPECT_EQ(differing, 0u) << "the batch form's image differs from the stream form's";
  t->Free();
}

// The back buffer a battle frame saved as its screenshot (empty when missing).
Image ReadScreenshot(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
  // 18 bytes of header and 320 * 240 * 4 of pixels make 307218. A missing file reads as zero bytes
  // and fails here too, which gives the caller the empty image.
  if (tga.size() != 18u + 320u * 240u * 4u) return image;
  image.width = 320;
  image.height = 240;
  image.bgra.assign(tga.begin() + 18, tga.end());
  return image;
}

// The brightest channel of a pixel.
int Brightness(uint32_t argb) { return std::max({int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)}); }

// The demo terrain as the battle's ground under the default game camera, and
// a battle state whose frames save their screenshots in the test's folder.
class BattleFrameGL : public TerrainGL {
 protected:
  void SetUp() override {
    TerrainGL::SetUp();
    ASSERT_TRUE(OpenDevice(false));
    // Zero handles are enough, as the terrain comes from a block built in memory.
    const uint32_t archives[TerrainPool::kArchiveCount] = {};
    TerrainPool::Init(archives);
    handle_ = TerrainPool::Acquire();
    terrain_ = TerrainPool::Get(handle_);
    ASSERT_NE(terrain_, nullptr);
    ASSERT_TRUE(Load(*terrain_, kit::DemoTerrain())) << terrain_->LoadError();
    World::Battle().AttachTerrain(terrain_);
    // The camera is set up from the loaded terrain's width and depth, so this must follow Load.
    StartGameCamera(terrain_->Width(), terrain_->Depth());
    // Ends in a slash because DrawFrame appends the file name directly. It lies inside folder_,
    // which the base TearDown deletes.
    base_ = folder_ + "/game/";
    fs::create_directories(base_);
    platform::SetBaseFolder(base_);
    Application& app = Application::Instance();
    app.state = kStateBattle;
    app.foreground = 1;
  }
  void TearDown() override {
    // The battle world lets go of the terrain before the pool takes it back, so it keeps no
    // pointer to a released one. The base class comes last, since it closes the device and deletes
    // the folder.
    World::Battle().AttachTerrain(nullptr);
    TerrainPool::Release(handle_);
    TerrainPool::Clear();
    GameCamera::Instance().Reset();
    Application::Instance().state = kStateStartUp;
    platform::SetBaseFolder("");
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    TerrainGL::TearDown();
  }
  // Draws one battle frame and reads back its screenshot (the n-th of the test).
  Image DrawFrame(int n) {
    BattleLoader loader;
    // The request has to stand before the frame is drawn, as the frame itself saves the file. The
    // number n must equal the shots already taken in this test: 0 reads Screenshot0000.tga, 1 the
    // next.
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, 0);
    char name[64];
    std::snprintf(name, sizeof name, "Screenshots/Screenshot%04d.tga", n);
    return ReadScreenshot(base_ + name);
  }

  HTERRAIN handle_ = 0;
  Z_Terrain* terrain_ = nullptr;
  std::string base_;
};

TEST_F(BattleFrameGL, TheBattleFrameDrawsTheGroundFromTheGameCamera) {
  Z_Rasterizer::clearColor = Z_Color(kClear);
  const Image image = DrawFrame(0);
  ASSERT_FALSE(image.bgra.empty());
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  int x = 0, y = 0;
  Z_Rasterizer::WorldToScreen(target, x, y);
  // Checked before the pixel index y * 320 + x is formed, which would otherwise reach outside the
  // image or into another row.
  ASSERT_TRUE(x >= 0 && x < 320 && y >= 0 && y < 240);
  EXPECT_NE(image.Pixel(size_t(y) * 320 + size_t(x)), kClear) << "the ground under the camera's target is drawn";
  EXPECT_GT(terrain_->VisibleTiles().size(), 0u) << "the camera's set-up counted as a move";
}

TEST_F(BattleFrameGL, TheBattleFrameShowsWhatPlayerZeroSees) {
  World& world = World::Battle();
  // The share of brightness left where player 0 sees nothing; the checks at the end multiply by
  // the same 0.3.
  world.fogFactor = 0.3f;
  PlayerManager::DestroyPlayers();
  PlayerManager::SetupPlayer(0, Z_String(), 1)->active = 1;
  PlayerManager::SetupPlayer(1, Z_String(), 1)->active = 1;
  PlayerManager::SetLocalPlayerIndex(0);
  FogOfWar& fog = FogOfWar::Instance();
  ASSERT_TRUE(fog.LevelInit(world));
  // Player 0's start on the demo map, the only thing it sees.
  fog.AddRevealArea(0, 16.0f, 32.0f, 10.0f);
  fog.DisableFogOfWar(false);
  // The same view without fog gives each point its own full brightness, so the terrain's colours
  // need not be known.
  const Image clear = DrawFrame(0);
  fog.EnableFogOfWar();
  const Image fogged = DrawFrame(1);
  // Freed before the assertions, because a failing ASSERT leaves the function and would skip this.
  fog.LevelFree();
  fog.FreeTemplate();
  PlayerManager::DestroyPlayers();
  ASSERT_FALSE(clear.bgra.empty());
  ASSERT_FALSE(fogged.bgra.empty());

  const Z_Terrain* t = terrain_;
  // Samples the pixel where a ground point lands, taking its height from the terrain.
  auto at = [&](const Image& image, float x, float y) { return image.At({x, y, t->GetHeight(x, y), 1.0f}); };
  // Distances from the revealed centre 16, 32 with radius 10: 0 and about 4.5 are inside, 24 and
  // 20 well outside, so no point depends on how the edge fades.
  const struct {
    float x, y;
    bool seen;
  } points[] = {{16.0f, 32.0f, true}, {20.0f, 30.0f, true}, {40.0f, 32.0f, false}, {32.0f, 44.0f, false}};
  for (const auto& p : points) {
    const int before = Brightness(at(clear, p.x, p.y)), after = Brightness(at(fogged, p.x, p.y));
    // A dark point would prove nothing: at 10, full and fogged differ by only 7. From 41 up, the
    // fogged value of about 12 is far outside the tolerance for full brightness.
    ASSERT_GT(before, 40) << p.x << "," << p.y << " is on the screen and lit";
    if (p.seen) EXPECT_NEAR(after, before, 3) << p.x << "," << p.y << " seen: full brightness";
    else EXPECT_NEAR(after, before * 0.3, 4) << p.x << "," << p.y << " fogged: at the floor";
  }
}

}  // namespace
