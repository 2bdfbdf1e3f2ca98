// The rasterizer on the OpenGL device, headless (SDL's offscreen driver on
// llvmpipe): real pixels read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <thread>

#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "RasterizerTestSupport.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "foundation/Z_Vector.h"

using namespace platform;

#include "tests/render/DriverAllocations.h"

namespace {

// The frame calls, with the driver's allocations set aside.
void Clear(uint32_t flags) {
  DriverAllocations paused;
  Z_Rasterizer::ClearBuffers(flags);
}
void Present() {
  DriverAllocations paused;
  Z_Rasterizer::PresentScene();
}

// Gives each test a window and the OpenGL backend, but leaves Init to the test, since the settings
// differ. Kill comes before the window is destroyed because the device draws into that window.
class RasterizerGL : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 800, 600, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
  }
  void TearDown() override {
    Z_Rasterizer::Kill();
    Z_Rasterizer::SetAfterResetCallback(nullptr, 0);
    GfxDestroyWindow(window_);
  }

  // BGRA of the pixel at (x, y) from the top-left corner.
  uint32_t Pixel(int x, int y) {
    // Fetches the whole back buffer for a single pixel. Example on an 800 wide buffer: (150, 100)
    // starts at byte (100 * 800 + 150) * 4 = 320600, and B, G, R, A there become 0xAARRGGBB. A
    // point outside gives 0, which has no alpha and so never equals the opaque colours the tests
    // expect.
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    DriverAllocations paused;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) return 0;
    const uint8_t* p = &bgra[(size_t(y) * w + size_t(x)) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(RasterizerGL, ComesUpClearsPresentsAndSurvivesDeviceLoss) {
  std::vector<std::string> log;
  FakeDevicePool buffers(Z_RasterizerPool::kVertexBuffers, "buffers", &log);
  FakeDevicePool textures(Z_RasterizerPool::kTextures, "textures", &log);
  Z_Rasterizer::RegisterPool(&buffers);
  Z_Rasterizer::RegisterPool(&textures);
  // Static so that a lambda without captures can reach it; set to zero separately because a static
  // keeps its count when the test is repeated in one process.
  static int afterReset;
  afterReset = 0;
  Z_Rasterizer::SetAfterResetCallback([](uint32_t) { ++afterReset; }, 0);

  Z_DisplaySettings s;
  s.windowed = 0;
  s.modeIndex = 4;  // 1024 x 768
  s.backBufferFormat = 22;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  EXPECT_TRUE(ErrorLog::Reports().empty());
  Z_DisplaySettings now;
  Z_Rasterizer::GetDisplaySettings(now);
  EXPECT_TRUE(Z_Rasterizer::FindDisplayMode({now.modeIndex, now.backBufferFormat}));
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_TRUE(Z_Rasterizer::HasStencilBuffer());
  EXPECT_TRUE(Z_Rasterizer::SupportsPixelShaderVersion(2.0f));
  EXPECT_TRUE(Z_Rasterizer::IsTextureFormatSupported(GfxFormat::A8R8G8B8));
  EXPECT_FALSE(Z_Rasterizer::IsTextureFormatSupported(GfxFormat::P8));
  EXPECT_NE(Z_Rasterizer::GetAdapterIdentifier().description[0], '\0');

  Z_Rasterizer::BeginScene();
  Z_Rasterizer::clearColor = Z_Color(0xFFFF00FFu);
  Clear(GfxClear::Target | GfxClear::ZBuffer | GfxClear::Stencil);
  Z_Rasterizer::EndScene();
  // Read before Present, since OpenGL leaves the back buffer undefined after a swap. The two
  // points are opposite corners of 1024 x 768, so the clear covered the full size.
  EXPECT_EQ(Pixel(0, 0), 0xFFFF00FFu);
  EXPECT_EQ(Pixel(1023, 767), 0xFFFF00FFu);
  Present();
  EXPECT_FALSE(Z_Rasterizer::IsDeviceLost());

  uint32_t handles[2] = {buffers.Create(11), textures.Create(22)};
  ASSERT_NE(handles[0], 0u);
  ASSERT_NE(handles[1], 0u);
  log.clear();
  Z_Rasterizer::GetDevice()->InjectDeviceLoss();
  Present();
  EXPECT_TRUE(Z_Rasterizer::IsDeviceLost());
  Present();  // re-created, then presented
  EXPECT_FALSE(Z_Rasterizer::IsDeviceLost());
  EXPECT_EQ(afterReset, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"buffers release", "textures release", "buffers recreate",
                                            "textures recreate"}));
  ASSERT_NE(buffers.pool.Get(handles[0]), nullptr);
  EXPECT_EQ(buffers.pool.Get(handles[0])->value, 11);
  EXPECT_TRUE(buffers.pool.Get(handles[0])->deviceObject);
  EXPECT_EQ(textures.pool.Get(handles[1])->value, 22);
  EXPECT_TRUE(textures.pool.IsActive(handles[1]));

  // The re-created device draws again.
  Z_Rasterizer::clearColor = Z_Color(0xFF00FF00u);
  Clear(GfxClear::Target);
  EXPECT_EQ(Pixel(512, 384), 0xFF00FF00u);
  EXPECT_TRUE(ErrorLog::Reports().empty());

  // The pools are locals of this test, so they have to leave the rasterizer before they go out of
  // scope. TearDown calls Kill a second time, so Kill must cope with being repeated.
  Z_Rasterizer::Kill();
  Z_Rasterizer::UnregisterPool(&buffers);
  Z_Rasterizer::UnregisterPool(&textures);
  // clearColor is static and outlives the test; CullingFollowsTheOnScreenWinding, for one, counts
  // on black without setting it.
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
}

TEST_F(RasterizerGL, ViewportsCountFromTheTopAndMayBeTallerThanTheBackBuffer) {
  Z_DisplaySettings s;
  s.modeIndex = 0;  // the window's client area
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
  Clear(GfxClear::Target);

  Z_Viewport part;
  part.Set(100, 50, 200, 100);
  part.maxZ = 1.0f;
  // The viewport limits the clear to x 100 to 299 and y 50 to 149. OpenGL counts rows from the
  // bottom, and an unconverted y would fill rows 450 to 549 of the 600, leaving (150, 100) black.
  Z_Rasterizer::SetViewport(part);
  Z_Rasterizer::clearColor = Z_Color(0xFFFF0000u);
  Clear(GfxClear::Target);
  EXPECT_EQ(Pixel(150, 100), 0xFFFF0000u);
  EXPECT_EQ(Pixel(150, 40), 0xFF000000u);   // above the viewport
  EXPECT_EQ(Pixel(150, 160), 0xFF000000u);  // below it
  EXPECT_EQ(Pixel(90, 100), 0xFF000000u);

  Z_Viewport tall;
  // Twice as tall as the 600 rows there are, so counted from the bottom it starts at 600 - 1200 =
  // -600. A wrong offset or a refused viewport would show at one of the two corners read below.
  tall.Set(0, 0, 800, 1200);
  tall.maxZ = 1.0f;
  Z_Rasterizer::SetViewport(tall);
  Z_Rasterizer::clearColor = Z_Color(0xFF0000FFu);
  Clear(GfxClear::Target);
  EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(799, 599), 0xFF0000FFu);
  EXPECT_TRUE(ErrorLog::Reports().empty());

  // Colour writes off do not stop a clear, as on the original device.
  Z_Rasterizer::EnableColorWrites(false);
  Z_Rasterizer::clearColor = Z_Color(0xFF00FF00u);
  Clear(GfxClear::Target);
  EXPECT_EQ(Pixel(10, 10), 0xFF00FF00u);
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
}

// Already in pixels, so no matrix touches it. The fields must stay in this order without padding:
// SetFVF(0x44) announces position with rhw, then the colour, and the draw steps by sizeof.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t argb;
};
struct WorldVertex {
  float x, y, z;
  uint32_t argb;
};

void DrawScreenTriangle(const ScreenVertex (&v)[3]) {
  GfxDevice* d = Z_Rasterizer::GetDevice();
  d->SetFVF(0x44);
  DriverAllocations paused;
  EXPECT_EQ(d->DrawPrimitiveUP(4, 1, v, sizeof(ScreenVertex)), GFX_OK);
}

// Winding follows what is seen on screen: cull mode 2 drops clockwise
// triangles, 3 counter-clockwise ones.
TEST_F(RasterizerGL, CullingFollowsTheOnScreenWinding) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  // Depth is not cleared here, so a depth test would compare with undefined contents.
  Z_Rasterizer::EnableZBuffer(false);
  Clear(GfxClear::Target);
  // A (100,100) -> B (100,300) -> C (300,100) turns counter-clockwise on screen.
  const ScreenVertex ccw[3] = {{100, 100, 0.5f, 1, 0xFFFF0000u}, {100, 300, 0.5f, 1, 0xFFFF0000u},
                               {300, 100, 0.5f, 1, 0xFFFF0000u}};
  // With y growing downwards, going right and then down is clockwise. Both triangles are drawn in
  // both modes, so each mode has to drop one and keep the other.
  const ScreenVertex cw[3] = {{500, 100, 0.5f, 1, 0xFF00FF00u}, {700, 100, 0.5f, 1, 0xFF00FF00u},
                              {500, 300, 0.5f, 1, 0xFF00FF00u}};
  Z_Rasterizer::SetCullMode(2);
  DrawScreenTriangle(ccw);
  DrawScreenTriangle(cw);
  EXPECT_EQ(Pixel(150, 150), 0xFFFF0000u);
  EXPECT_EQ(Pixel(550, 150), 0xFF000000u);
  Clear(GfxClear::Target);
  Z_Rasterizer::SetCullMode(3);
  DrawScreenTriangle(ccw);
  DrawScreenTriangle(cw);
  EXPECT_EQ(Pixel(150, 150), 0xFF000000u);
  EXPECT_EQ(Pixel(550, 150), 0xFF00FF00u);
  // Pre-transformed pixels: the triangle's left edge at x = 100 covers pixel 100 and not 99.
  EXPECT_EQ(Pixel(99, 150), 0xFF000000u);
  EXPECT_EQ(Pixel(501, 150), 0xFF00FF00u);
}

// Depth 0..1 of the device lands on the depth buffer's 0..1.
TEST_F(RasterizerGL, DepthRunsFromZeroToOne) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_Rasterizer::SetCullMode(1);
  // The default compare is less-or-equal, so 0.45 passes against 0.5 and 0.55 fails. If the depth
  // went through OpenGL's mapping from -1..1, 0.45 would land at 0.45 * 0.5 + 0.5 = 0.725 and the
  // near triangle would vanish too.
  Z_Rasterizer::SetClearDepth(0.5f);
  Clear(GfxClear::Target | GfxClear::ZBuffer);
  const ScreenVertex nearer[3] = {{0, 0, 0.45f, 1, 0xFFFF0000u}, {0, 200, 0.45f, 1, 0xFFFF0000u},
                                  {200, 0, 0.45f, 1, 0xFFFF0000u}};
  const ScreenVertex farther[3] = {{400, 0, 0.55f, 1, 0xFF00FF00u}, {400, 200, 0.55f, 1, 0xFF00FF00u},
                                   {600, 0, 0.55f, 1, 0xFF00FF00u}};
  DrawScreenTriangle(nearer);
  DrawScreenTriangle(farther);
  EXPECT_EQ(Pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(Pixel(420, 20), 0xFF000000u);
  Z_Rasterizer::SetClearDepth(1.0f);
}

// A world-space triangle drawn through the rasterizer's transforms covers the
// pixels WorldToScreen names.
TEST_F(RasterizerGL, TransformsPlaceWorldPointsWhereWorldToScreenSays) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Clear(GfxClear::Target | GfxClear::ZBuffer);
  // Seen from (0,-5,0) looking at the origin with +Z up: counter-clockwise on screen.
  const WorldVertex tri[3] = {{-1, 0, -1, 0xFF0000FFu}, {1, 0, -1, 0xFF0000FFu}, {0, 0, 1, 0xFF0000FFu}};
  GfxDevice* d = Z_Rasterizer::GetDevice();
  d->SetFVF(0x42);
  {
    DriverAllocations paused;
    ASSERT_EQ(d->DrawPrimitiveUP(4, 1, tri, sizeof(WorldVertex)), GFX_OK);
  }
  // (Interpolated under the engine's truncating floating-point mode, full
  // blue may arrive a step short.)
  auto blue = [](uint32_t p) { return (p & 0xFF) >= 0xF0 && (p & 0xFFFF00u) == 0; };
  // At height z the triangle reaches (1 - z) / 2 to each side: 0.65 at -0.3, but just 0.05 at 0.9,
  // so that probe moves two pixels down into the wider part. At -0.9 it reaches 0.95, which leaves
  // x = 1.2 outside.
  int x = 0, y = 0;
  Z_Rasterizer::WorldToScreen({0, 0, -0.3f, 1}, x, y);
  EXPECT_TRUE(blue(Pixel(x, y)));
  Z_Rasterizer::WorldToScreen({0, 0, 0.9f, 1}, x, y);  // just below the apex
  EXPECT_TRUE(blue(Pixel(x, y + 2)));
  Z_Rasterizer::WorldToScreen({0, 0, 1.1f, 1}, x, y);  // above it
  EXPECT_EQ(Pixel(x, y), 0xFF000000u);
  Z_Rasterizer::WorldToScreen({1.2f, 0, -0.9f, 1}, x, y);  // right of the right corner
  EXPECT_EQ(Pixel(x, y), 0xFF000000u);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(RasterizerGL, DeviceRefusesCallsFromOtherThreads) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  GfxDevice* device = Z_Rasterizer::GetDevice();
  GfxResult fromOther = GFX_OK;
  bool renderThread = true;
  std::thread t([&] {
    renderThread = device->IsRenderThread();
    fromOther = device->SetRenderState(GfxRS::ZEnable, 0);
  });
  t.join();
  EXPECT_FALSE(renderThread);
  EXPECT_EQ(fromOther, GFXERR_INVALIDCALL);
  // Starts at 0, the value the thread tried to set, so a 1 can only have come from the device and
  // shows that the refused call changed nothing.
  uint32_t z = 0;
  device->GetRenderState(GfxRS::ZEnable, z);
  EXPECT_EQ(z, 1u);
}

}  // namespace

namespace {

// A vertex-coloured triangle from a dynamic vertex buffer and 16-bit indices:
// colours are stored B, G, R, A and interpolate across the triangle.
TEST_F(RasterizerGL, IndexedTriangleFromBuffersWithVertexColours) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_Rasterizer::EnableZBuffer(false);
  Z_Rasterizer::SetCullMode(1);
  Clear(GfxClear::Target);
  HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(0x44, 20, 4, true);
  HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(6, true);
  ASSERT_NE(vb, 0u);
  ASSERT_NE(ib, 0u);
  // Has to be 20 bytes without padding, the size given to CreateDynamic, as the array is copied
  // over in one piece: 4 * 20 = 80 bytes.
  struct V { float x, y, z, w; uint32_t c; };
  // Vertex 0 is a decoy the indices skip.
  const V verts[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu},
                      {100, 100, 0.5f, 1, 0xFFFF0000u},
                      {500, 100, 0.5f, 1, 0xFF00FF00u},
                      {100, 500, 0.5f, 1, 0xFF0000FFu}};
  void* p = Z_VertexBufferManager::Get(vb)->Lock(GfxLock::Discard, 0, 4);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, verts, sizeof verts);
  Z_VertexBufferManager::Get(vb)->Unlock();
  uint16_t* idx = Z_IndexBufferManager::Get(ib)->Lock(GfxLock::Discard, 0, 3);
  ASSERT_NE(idx, nullptr);
  idx[0] = 1;
  idx[1] = 2;
  idx[2] = 3;
  Z_IndexBufferManager::Get(ib)->Unlock();
  {
    DriverAllocations paused;
    Z_Rasterizer::DrawTriangleList(vb, ib, 0, 1);
  }
  // The probes lie a few pixels inside the corners, where the other colours already mix in. At
  // (103, 103) the green and blue corners weigh about 3.5 / 400 each, so red falls some 4 steps
  // below 255; 16 leaves room for that and for rounding.
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 16) return false;
    return true;
  };
  EXPECT_TRUE(near(Pixel(103, 103), 0xFFFF0000u)) << std::hex << Pixel(103, 103);
  EXPECT_TRUE(near(Pixel(490, 104), 0xFF00FF00u)) << std::hex << Pixel(490, 104);
  EXPECT_TRUE(near(Pixel(104, 490), 0xFF0000FFu)) << std::hex << Pixel(104, 490);
  EXPECT_EQ(Pixel(5, 5), 0xFF000000u);  // the decoy vertex is not drawn
  EXPECT_EQ(Pixel(400, 400), 0xFF000000u);
  // Rewriting the buffer (no-overwrite on a dynamic buffer) reaches the next draw.
  V* w = static_cast<V*>(Z_VertexBufferManager::Get(vb)->Lock(GfxLock::NoOverwrite, 1, 1));
  ASSERT_NE(w, nullptr);
  *w = {100, 100, 0.5f, 1, 0xFFFFFFFFu};
  Z_VertexBufferManager::Get(vb)->Unlock();
  {
    DriverAllocations paused;
    Z_Rasterizer::DrawTriangleList(vb, ib, 0, 1);
  }
  EXPECT_TRUE(near(Pixel(102, 102), 0xFFFFFFFFu)) << std::hex << Pixel(102, 102);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace

namespace {

// Runs a command and returns what it writes.
std::string Output(const std::string& command) {
  // Collects standard output only; a command has to redirect its errors to be heard. The length
  // goes along with each append, so zero bytes in pixel data survive. If the pipe cannot be opened
  // the result is empty, and the callers' comparisons then fail.
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A screenshot of a known scene is a TGA ImageMagick reads, with the pixels of the read-back.
TEST_F(RasterizerGL, ScreenshotIsATgaWithTheReadBackPixels) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_Rasterizer::EnableZBuffer(false);
  Z_Rasterizer::SetCullMode(1);
  Z_Rasterizer::clearColor = Z_Color(0xFF203040u);
  Clear(GfxClear::Target);
  const ScreenVertex tri[3] = {{100, 50, 0.5f, 1, 0xFFFF0000u}, {700, 80, 0.5f, 1, 0xFF00FF00u},
                               {300, 550, 0.5f, 1, 0xFF0000FFu}};
  DrawScreenTriangle(tri);
  // mkdtemp writes the name it chose over the X characters, so this must be an array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/vorns-shot-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string base = std::string(tmpl) + "/Screenshot0001";
  {
    DriverAllocations paused;
    // The name goes in with .bmp, yet the file is looked for under .tga: the screenshot swaps the
    // ending.
    ASSERT_TRUE(Z_Rasterizer::SaveScreenshot(Z_String((base + ".bmp").c_str())));
  }
  std::string info = Output("identify -format '%m %w %h %[orientation]' '" + base + ".tga' 2>&1");
  EXPECT_EQ(info, "TGA 800 600 BottomLeft");
  // ImageMagick hands the rows over in file order (bottom row first); -flip puts the top first.
  std::string pixels = Output("convert '" + base + ".tga' -flip bgr:- 2>/dev/null");
  std::vector<uint8_t> back;
  uint32_t w = 0, h = 0;
  {
    DriverAllocations paused;
    ASSERT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(back, w, h), GFX_OK);
  }
  // An assert rather than an expect, because the loop below indexes by w * h and would run past
  // shorter output. For 800 x 600 that is 1440000 bytes.
  ASSERT_EQ(pixels.size(), size_t(w) * h * 3);
  size_t mismatches = 0;
  // Three bytes per pixel on one side and four on the other; both begin with B, G, R, and the
  // alpha is left out.
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int c = 0; c < 3; ++c) mismatches += uint8_t(pixels[i * 3 + size_t(c)]) != back[i * 4 + size_t(c)];
  EXPECT_EQ(mismatches, 0u);
  EXPECT_NEAR(uint8_t(pixels[0]), 0x40, 1);  // top-left is the clear colour
  EXPECT_TRUE(ErrorLog::Reports().empty());
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
}

}  // namespace
