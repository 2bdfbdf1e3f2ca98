// The battle overlays drawn on the GL device (headless llvmpipe): a clock
// wipe half way covers the left half of its square only, and a ground marker
// under a fake unit shows its texture turned with the game time.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/DriverAllocations.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/GroundMarkerFixture.h"
#include "ui/ClockWipeManager.h"

using namespace platform;

namespace {

constexpr int kSize = 200;

class BattleOverlayGL : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", kSize, kSize, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  }
  void TearDown() override {
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }
  // Clears to black, draws, and reads the frame back as 0xRRGGBB per pixel.
  template <typename DrawFn>
  std::vector<uint32_t> Frame(DrawFn draw) {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::BeginScene();
    Z_Rasterizer::ClearBuffers(1 | 2);
    draw();
    Z_Rasterizer::EndScene();
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    std::vector<uint32_t> rgb;
    if (w != uint32_t(kSize) || h != uint32_t(kSize)) return rgb;
    for (size_t i = 0; i < size_t(w) * h; ++i)
      rgb.push_back(uint32_t(bgra[i * 4 + 2]) << 16 | uint32_t(bgra[i * 4 + 1]) << 8 | bgra[i * 4]);
    return rgb;
  }
  static uint32_t At(const std::vector<uint32_t>& rgb, int x, int y) { return rgb[size_t(y) * kSize + size_t(x)]; }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(BattleOverlayGL, AClockWipeHalfWayCoversTheLeftHalf) {
  ClockWipeManager m;
  ASSERT_TRUE(m.Init());
  // A red 64-pixel square at (68, 68), half done.
  ClockWipe* e = m.Get(m.Allocate());
  ASSERT_NE(e, nullptr);
  e->x = e->y = 68.0f / kSize;
  e->width = e->height = 64.0f / kSize;
  e->color = Z_Color(0xFFFF0000u);
  e->durationMs = 1000;
  e->progress = 0.5f;
  ASSERT_TRUE(m.Show(m.HandleOf(*e)));
  const std::vector<uint32_t> px = Frame([&] {
    const bool z = Z_Rasterizer::EnableZBuffer(false);
    m.Draw();
    Z_Rasterizer::EnableZBuffer(z);
  });
  ASSERT_FALSE(px.empty());
  for (int y : {72, 100, 128}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(At(px, 72, y), 0xFF0000u);
    EXPECT_EQ(At(px, 98, y), 0xFF0000u);
    EXPECT_EQ(At(px, 102, y), 0u);
    EXPECT_EQ(At(px, 128, y), 0u);
  }
  EXPECT_EQ(At(px, 60, 100), 0u);  // outside the square
  m.Shutdown();
}

TEST_F(BattleOverlayGL, AMarkerUnderAUnitShowsItsTextureTurned) {
  GroundMarkerArchives archives;
  archives.Open(true, true);
  GroundMarkerRenderer r;
  ASSERT_TRUE(r.Init());
  FakeMarkerBattle battle;
  GroundMarkerUnitSource::Unit u = FakeMarkerBattle::Selected(0.0f, 0.0f);
  u.markerRadius = 2.0f;
  battle.units = {u};
  GroundMarkerRenderer::SetUnitSource(&battle);
  // Looking straight down on the marker; the fake ground lies at height 2.
  Z_Rasterizer::SetViewMatrix(Z_Vector{0, 0, 14, 1}, Z_Vector{0, 0, 2, 1}, Z_Vector{0, 1, 0, 0});
  Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{1.0f, 1.0f, 1.0f, 100.0f, 0.0f, 0.0f});
  auto frame = [&](uint32_t time) {
    return Frame([&] {
      const bool lighting = Z_Rasterizer::EnableLighting(false);
      r.CollectUnits(time);
      r.Draw();
      Z_Rasterizer::EnableLighting(lighting);
    });
  };
  auto pixel = [](const std::vector<uint32_t>& px, float x, float y) {
    int sx = 0, sy = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{x, y, 2.0f, 1.0f}, sx, sy);
    return At(px, sx, sy);
  };
  // Unturned, the texture's top (red) faces +x +y; a quarter turn later it
  // faces -x +y. The ground around the marker stays black.
  const std::vector<uint32_t> still = frame(0);
  ASSERT_FALSE(still.empty());
  EXPECT_EQ(pixel(still, 0.8f, 0.8f), 0xFF0000u);
  EXPECT_EQ(pixel(still, -0.8f, -0.8f), 0x0000FFu);
  EXPECT_EQ(pixel(still, 3.5f, 0.0f), 0u);
  const std::vector<uint32_t> turned = frame(6000);
  ASSERT_FALSE(turned.empty());
  EXPECT_EQ(pixel(turned, -0.8f, 0.8f), 0xFF0000u);
  EXPECT_EQ(pixel(turned, 0.8f, -0.8f), 0x0000FFu);
  GroundMarkerRenderer::SetUnitSource(nullptr);
  r.Shutdown();
  archives.Close();
}

}  // namespace
