// Text in a font of solid block glyphs drawn through the interface batch on
// the GL device (headless llvmpipe): the run covers the pixels its layout
// says, and a clipped run stops at its rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/DriverAllocations.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitFont.h"
#include "tools/kit/QvxWriter.h"
#include "foundation/Z_Vector.h"
#include "ui/FadeQuad.h"
#include "ui/FontCache.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/StatusBarOverlay.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"

using namespace platform;

namespace {

constexpr int kSize = 200;

class UIDrawGL : public testing::Test {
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
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);
    // Sixteen-pixel pages of white blocks ten pixels wide, one pixel apart.
    kit::FontDesc f;
    f.pages.push_back(kit::SolidGlyphPage(16, 'A', 'Z', 10));
    writer_.Add(u"Fonts", u"Blocks.fnt", kit::BuildFont(f), false);
    archive_ = std::make_unique<KitArchiveFile>(writer_);
    FontCache::Instance().Init(FontCache::kIndexCount, archive_->Get());
    FontCache::Instance().CreatePool();
    font_ = FontCache::Instance().Get(0);
    ASSERT_NE(font_, 0u);
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));
  }
  void TearDown() override {
    UIManager::ReleaseRendering();
    FontCache::Instance().Clear();
    FontCache::Instance().Shutdown();
    archive_.reset();
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }

  // "ABC" 16 pixels high, its top-left corner at (40, 60).
  UIText Run() {
    UIText t;
    t.font = font_;
    t.SetHeight(16.5f / kSize);  // the run takes whole pixels: 16
    t.SetVAlign(1);
    Z_String s;
    s = u"ABC";
    t.SetText(s);
    t.SetColor(Z_Color(0xFFFFFFFFu));
    t.SetPosition(40.0f / kSize, 60.0f / kSize);
    return t;
  }
  // Red channel of every pixel, rows top down.
  std::vector<uint8_t> DrawAndRead(UIText& t) {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(1);
    t.Draw();
    UIManager::FlushQuadBatch(false);
    std::vector<uint8_t> bgra, red;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (w != uint32_t(kSize) || h != uint32_t(kSize)) return red;
    for (size_t i = 0; i < size_t(w) * h; ++i) red.push_back(bgra[i * 4 + 2]);
    return red;
  }
  static bool Lit(const std::vector<uint8_t>& red, int x, int y) { return red[size_t(y) * kSize + size_t(x)] > 200; }
  // Lit pixels in row y between x0 and x1 (exclusive).
  static int LitInRow(const std::vector<uint8_t>& red, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += Lit(red, x, y);
    return n;
  }

  GfxWindowHandle window_ = nullptr;
  kit::QvxWriter writer_;
  std::unique_ptr<KitArchiveFile> archive_;
  FontCache::Handle font_ = 0;
};

TEST_F(UIDrawGL, BlockTextCoversItsGlyphCells) {
  UIText t = Run();
  ASSERT_EQ(t.pixelWidth, 32);  // three blocks of ten, two gaps of one
  const std::vector<uint8_t> red = DrawAndRead(t);
  ASSERT_EQ(red.size(), size_t(kSize) * kSize);
  const int row = 60 + 8;
  // Inside each block, the gaps between them, and nothing beyond the run.
  for (int x : {42, 47, 53, 58, 64, 70}) EXPECT_TRUE(Lit(red, x, row)) << x;
  for (int x : {50, 61}) EXPECT_FALSE(Lit(red, x, row)) << x;
  EXPECT_EQ(LitInRow(red, row, 0, 38), 0);
  EXPECT_EQ(LitInRow(red, row, 74, kSize), 0);
  // About the run's height lit in a block's column, none far above or below.
  int column = 0;
  for (int y = 0; y < kSize; ++y) column += Lit(red, 45, y);
  EXPECT_NEAR(column, 15, 2);
  EXPECT_FALSE(Lit(red, 45, 50));
  EXPECT_FALSE(Lit(red, 45, 80));
}

TEST_F(UIDrawGL, AClippedRunStopsAtItsRectangle) {
  UIText t = Run();
  // The clip ends halfway through the second block.
  t.SetClipRect(0.0f, 0.0f, 56.0f / kSize, 1.0f);
  const std::vector<uint8_t> red = DrawAndRead(t);
  ASSERT_EQ(red.size(), size_t(kSize) * kSize);
  const int row = 60 + 8;
  EXPECT_TRUE(Lit(red, 45, row));
  EXPECT_TRUE(Lit(red, 54, row));
  EXPECT_EQ(LitInRow(red, row, 58, kSize), 0);
}

void PixelProjection(const Z_Vector& w, float& x, float& y) {
  x = w.x;
  y = w.y;
}

// BGRA of the pixel at (x, y) after the queued overlays are drawn over a black frame.
class OverlayGL : public UIDrawGL {
 protected:
  void SetUp() override {
    UIDrawGL::SetUp();
    ASSERT_TRUE(ScreenQuadBatch::Instance().Init());
    StatusBarOverlay::SetProjection(PixelProjection);
  }
  void TearDown() override {
    StatusBarOverlay::SetProjection(nullptr);
    ScreenQuadBatch::Instance().Shutdown();
    UIDrawGL::TearDown();
  }
  std::vector<uint8_t> DrawQueued() {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(3);
    ScreenQuadBatch::Instance().DrawQueued();
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (w != uint32_t(kSize) || h != uint32_t(kSize)) bgra.clear();
    return bgra;
  }
  static uint32_t At(const std::vector<uint8_t>& bgra, int x, int y) {
    const uint8_t* p = &bgra[(size_t(y) * kSize + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

TEST_F(OverlayGL, BarsIconsAndFadesShowTheirPixels) {
  auto bars = std::make_unique<StatusBarOverlay>();
  bars->BeginFrame();
  // Laid out as on a 1000-pixel screen: a full healthy bar 50 x 7.6 at
  // (75, 86), its fill one pixel in; a white icon at (20, 20).
  bars->screenWidth = bars->screenHeight = 1000.0f;
  bars->unitBarOffset = 36.0f;
  bars->DrawUnitBar(Z_Vector{100.0f, 50.0f, 0.0f, 1.0f}, 1.0f, false, 1.0f);
  bars->DrawIcon(20.0f, 20.0f, 0, 1.0f);
  FadeQuad fade;
  fade.StartFade(1.0f, 0.0f, 0.0f, 0.5f, 0);
  fade.Update(0);
  std::vector<uint8_t> px = DrawQueued();
  ASSERT_FALSE(px.empty());
  // The bar's green fill (0.22, 0.64, 0.17) under half red.
  const uint32_t bar = At(px, 100, 90);
  EXPECT_NEAR(int(bar >> 16), 128 + 28, 8);
  EXPECT_NEAR(int(bar >> 8 & 0xFF), 82, 8);
  const uint32_t icon = At(px, 21, 21);
  EXPECT_NEAR(int(icon >> 16), 255, 8);
  EXPECT_NEAR(int(icon & 0xFF), 128, 8);
  // Elsewhere the fade alone: half red over black.
  EXPECT_NEAR(int(At(px, 150, 150) >> 16), 128, 8);
  EXPECT_EQ(At(px, 100, 86) & 0xFFFF, 0u);  // the bar's black border
  EXPECT_EQ(At(px, 150, 150) & 0xFFFF, 0u);
  // A fade at alpha 0 changes nothing.
  bars->BeginFrame();
  fade.StartFade(1.0f, 0.0f, 0.0f, 0.0f, 0);
  fade.Update(0);
  px = DrawQueued();
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 150, 150), 0u);
}

}  // namespace
