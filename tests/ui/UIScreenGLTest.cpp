// A screen of an image and a label built from a kit definition and drawn
// through the interface batch on the GL device (headless llvmpipe): the
// image's colour and the label's text land where their keyframes put them,
// and a playing timeline moves the label between frames.
#include <gtest/gtest.h>

#include <vector>

#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/DriverAllocations.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitTexture.h"
#include "ui/UIImage.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

using namespace platform;

namespace {

constexpr int kSize = 200;

// A red panel at (10, 10) 60 x 40 pixels over a green one, and "HELLO" in white 17-pixel
// blocks (54 pixels wide) from (20, 100), moving to (100, 100) over the
// timeline.
ScreenBuilder PanelScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  b.timelineLength = 1000;
  auto& image = b.Add<UIImageDescriptor>(0, 1, 1, 0);
  image.imageIndex = 0;
  ScreenBuilder::SetKeys(image, {ScreenBuilder::Key(0.0f, 0.05f, 0.05f, 0.3f, 0.2f, 0xFFFF0000u)});
  // A green picture of a larger layer under the panel's right part: widgets
  // draw larger layers first.
  auto& under = b.Add<UIImageDescriptor>(0, 3, 3, 2);
  under.imageIndex = 0;
  ScreenBuilder::SetKeys(under, {ScreenBuilder::Key(0.0f, 0.25f, 0.05f, 0.2f, 0.2f, 0xFF00FF00u)});
  auto& label = b.Add<UILabelDescriptor>(2, 2, 2, 1);
  label.textId = 7;
  label.fontIndex = 0;
  label.textHeight = 17.0f / kSize;
  label.horizontalAlign = 1;
  label.verticalAlign = 1;
  UITextColorKey from = ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.5f, 0.45f, 0.15f, 0x00000000u);
  from.colors[0] = Z_Color(0xFFFFFFFFu);
  UITextColorKey to = from;
  to.time = 1.0f;
  to.position.x = 0.5f;
  ScreenBuilder::SetKeys(label, {from, to});
  return b;
}

class UIScreenGL : public testing::Test {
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
    const ScreenBuilder screen = PanelScreen();
    caches_.Open({&screen});
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));
  }
  void TearDown() override {
    UIManager::ReleaseRendering();
    caches_.Close();
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }
  // BGRA rows top down after the screen is drawn over black.
  std::vector<uint8_t> DrawAndRead(UIScreen& s) {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(3);
    s.Draw(false);
    UIManager::FlushQuadBatch(false);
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
  // Columns of row y whose pixel is white.
  static std::vector<int> WhiteColumns(const std::vector<uint8_t>& bgra, int y) {
    std::vector<int> out;
    for (int x = 0; x < kSize; ++x)
      if (At(bgra, x, y) == 0xFFFFFFu) out.push_back(x);
    return out;
  }

  GfxWindowHandle window_ = nullptr;
  KitScreenCaches caches_;
};

TEST_F(UIScreenGL, ImagesAndLabelsShowWhereTheTimelinePutsThem) {
  UIScreen s;
  ASSERT_TRUE(s.Create(0));
  std::vector<uint8_t> px = DrawAndRead(s);
  ASSERT_FALSE(px.empty());
  // The panel's red, and black around it.
  EXPECT_EQ(At(px, 40, 30), 0xFF0000u);
  EXPECT_EQ(At(px, 12, 48), 0xFF0000u);
  EXPECT_EQ(At(px, 60, 30), 0xFF0000u);
  EXPECT_EQ(At(px, 80, 30), 0x00FF00u);
  EXPECT_EQ(At(px, 95, 30), 0u);
  // The text's five blocks inside the label's rectangle, starting at its left edge.
  std::vector<int> lit = WhiteColumns(px, 108);
  ASSERT_FALSE(lit.empty());
  EXPECT_EQ(lit.front(), 20);
  EXPECT_EQ(lit.back(), 73);
  EXPECT_EQ(lit.size(), 50u);
  EXPECT_TRUE(WhiteColumns(px, 95).empty());

  // Half the timeline later the label stands at x 0.3.
  s.PlayTimeline();
  s.Update(5000);
  s.Update(5500);
  ASSERT_FLOAT_EQ(s.GetTimelinePosition(), 0.5f);
  px = DrawAndRead(s);
  ASSERT_FALSE(px.empty());
  lit = WhiteColumns(px, 108);
  ASSERT_FALSE(lit.empty());
  // (The blend gives 0.3 a hair short of 60 pixels.)
  EXPECT_NEAR(lit.front(), 60, 1);
  EXPECT_EQ(lit.back() - lit.front(), 53);
  EXPECT_EQ(At(px, 40, 30), 0xFF0000u);
  s.Release();
}

TEST_F(UIScreenGL, DemoInterfacePicturesShowTheirColours) {
  kit::QvxWriter textures, uvas;
  kit::AddDemoTextures(textures);
  kit::AddDemoUVAnimations(uvas);
  KitArchiveFile textureFile(textures), uvaFile(uvas);
  Z_TextureManager::SetIndexCache(uint32_t(textures.Count()), textureFile.Get());
  UVAnimationCache::Instance().Init(uint32_t(uvas.Count()), uvaFile.Get());
  struct Case {
    int32_t picture;
    int x, y;
    bool lit;  // the texel there is opaque
  } cases[] = {{int32_t(kit::kDemoPanelAnimation), 100, 100, true},
               {int32_t(kit::kDemoFrameAnimation), 100, 100, false},
               {int32_t(kit::kDemoTitlePlateAnimation), 100, 100, true}};
  uint32_t colours[3] = {};
  for (int i = 0; i < 3; ++i) {
    UIImage image;
    image.SetImageIndex(cases[i].picture);
    ASSERT_NE(image.imageHandle, 0u) << cases[i].picture;
    image.SetPosition(0.25f, 0.25f);
    image.SetSize(0.5f, 0.5f);
    image.SetColor(Z_Color(0xFFFFFFFFu));
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(3);
    image.Draw();
    UIManager::FlushQuadBatch(false);
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    colours[i] = At(bgra, cases[i].x, cases[i].y);
    EXPECT_EQ(colours[i] != 0, cases[i].lit) << i;
    // The frame's rim is drawn where its inside is not.
    if (i == 1) {
      EXPECT_NE(At(bgra, 51, 100), 0u);
    }
    image.ReleaseResources();
  }
  // The panel is dark, the plate golden: red over green over blue.
  EXPECT_LT(colours[0] >> 16, 0x60u);
  EXPECT_GT(colours[2] >> 16 & 0xFF, colours[2] >> 8 & 0xFF);
  EXPECT_GT(colours[2] >> 8 & 0xFF, colours[2] & 0xFF);
  UVAnimationCache::Instance().Free();
  Z_TextureManager::ClearIndexCache();
}

}  // namespace
