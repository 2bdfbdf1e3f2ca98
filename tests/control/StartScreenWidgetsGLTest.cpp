// The demo start screen on the GL device (headless llvmpipe), driven by
// synthetic SDL mouse events through the window's messages and the input
// layer, with the interface's clock in the test's hands: the button shows its
// rest, hover, pressed-and-hovered, pressed and rest faces in turn; its
// tooltip panel with its text appears after the delay and fade-in and is gone
// once the mouse has left and the fade-out is over; a click on the check box
// shows its mark.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/ImeFilter.h"
#include "tests/control/MenuContext.h"
#include "control/Z_Input.h"
#include "foundation/Z_TextTable.h"
#include "platform/AppWindow.h"
#include "platform/GfxDevice.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoStartPixels.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitFontRaster.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "ui/FontCache.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITooltipWindow.h"

namespace {

using Shot = DemoStartPixels;
constexpr float kFaceX = Shot::kFaceX, kFaceY = Shot::kFaceY, kBoxX = Shot::kBoxX, kBoxY = Shot::kBoxY;

class StartScreenWidgetsGL : public testing::Test, protected SdlInputDriver {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = platform::AppWindow::Create("vorns widgets test", 640, 480);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(Z_Input::Init(window_, 50));
    UseMenuContext();
    Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));

    kit::QvxWriter textures, uvas, fonts, text, screens;
    kit::AddDemoTextures(textures);
    kit::AddDemoUVAnimations(uvas);
    std::string error;
    ASSERT_TRUE(kit::AddDemoFonts(fonts, error)) << error;
    while (text.Count() < kit::kDemoMenuTextTable) text.AddAbsent();
    text.Add(u"", u"Menu.txt", kit::BuildDemoMenuTexts(), true);
    kit::AddDemoScreens(screens);
    textures_ = std::make_unique<KitArchiveFile>(textures);
    uvas_ = std::make_unique<KitArchiveFile>(uvas);
    fonts_ = std::make_unique<KitArchiveFile>(fonts);
    text_ = std::make_unique<KitArchiveFile>(text);
    screens_ = std::make_unique<KitArchiveFile>(screens);
    Z_TextureManager::SetIndexCache(uint32_t(textures.Count()), textures_->Get());
    UVAnimationCache::Instance().Init(uint32_t(uvas.Count()), uvas_->Get());
    FontCache::Instance().Init(FontCache::kIndexCount, fonts_->Get());
    FontCache::Instance().CreatePool();
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kit::kDemoMenuTextTable + 1, text_->Handle());
    ScreenDefinitionCache::Instance().Init(ScreenDefinitionCache::kIndexCount, screens_->Get());
    ScreenDefinitionCache::Instance().CreatePool();
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));

    ASSERT_TRUE(screen_.Create(int32_t(kit::kDemoStartScreen)));
    UIManager::ClearScreenStack();
    UIManager::PushScreen(&screen_);
  }
  void TearDown() override {
    ImeFilter::Reset();
    Z_Input::Shutdown();
    UIManager::ClearScreenStack();
    screen_.Release();
    UIManager::ReleaseRendering();
    ScreenDefinitionCache::Instance().Clear();
    ScreenDefinitionCache::Instance().Shutdown();
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    FontCache::Instance().Clear();
    FontCache::Instance().Shutdown();
    UVAnimationCache::Instance().Free();
    Z_TextureManager::ClearIndexCache();
    screens_.reset();
    text_.reset();
    fonts_.reset();
    uvas_.reset();
    textures_.reset();
    Z_Rasterizer::Kill();
    platform::AppWindow::Destroy();
  }

  // A frame of the interface at a time of the test's choosing, read back.
  Shot Frame(uint32_t now) {
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(3);
    UIManager::DrawFrame(now);
    Shot shot;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(shot.bgra, shot.width, shot.height), platform::GFX_OK);
    return shot;
  }
  // A mouse event at fractions of the window, delivered as the message loop does.
  void Mouse(Uint32 type, float fx, float fy) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &ww, &wh);
    const int x = int(fx * float(ww)), y = int(fy * float(wh));
    if (type == SDL_MOUSEMOTION) Move(x, y);
    else Button(type == SDL_MOUSEBUTTONDOWN, x, y);
    Pump();
  }
  // Pixels of the tooltip panel's colour, and of its text's, in its rectangle.
  static void CountPanel(const Shot& shot, const UITooltipWindow& tip, uint32_t& panel, uint32_t& text) {
    panel = text = 0;
    uint32_t x0, y0, x1, y1;
    shot.Pixel(tip.background.x, tip.background.y, x0, y0);
    shot.Pixel(tip.background.x + tip.background.width, tip.background.y + tip.background.height, x1, y1);
    for (uint32_t y = y0; y < y1 && y < shot.height; ++y)
      for (uint32_t x = x0; x < x1 && x < shot.width; ++x) {
        panel += shot.Is(x, y, kit::kDemoTooltipColor, 12) ? 1 : 0;
        // The text's colour, apart from the panel's lighter rim.
        text += shot.Is(x, y, 0x202020u, 12) ? 1 : 0;
      }
  }

  std::unique_ptr<KitArchiveFile> textures_, uvas_, fonts_, text_, screens_;
  UIScreen screen_;
};

TEST_F(StartScreenWidgetsGL, TheButtonCheckBoxAndTooltipAnswerTheMouse) {
  uint32_t t = 1000;
  Shot shot = Frame(t);
  ASSERT_GT(shot.width, 0u);
  EXPECT_TRUE(shot.IsAt(kFaceX, kFaceY, kit::kDemoButtonColors[0])) << "rest";

  Mouse(SDL_MOUSEMOTION, kFaceX, kFaceY);
  shot = Frame(t += 10);
  EXPECT_TRUE(shot.IsAt(kFaceX, kFaceY, kit::kDemoButtonColors[1])) << "hover";
  ASSERT_NE(screen_.activeTooltip, nullptr);
  const UITooltipWindow& tip = *screen_.activeTooltip;
  // Still waiting out the delay.
  shot = Frame(t += kit::kDemoStartTooltipDelay - 10);
  EXPECT_FALSE(tip.IsVisible());
  // Past the delay and the fade-in: the panel above the button with its text.
  Frame(t += 20);
  shot = Frame(t += kit::kDemoStartTooltipFade + 10);
  ASSERT_EQ(tip.GetState(), UITooltipWindow::kShown);
  uint32_t panel = 0, text = 0;
  CountPanel(shot, tip, panel, text);
  const float area = tip.background.width * float(shot.width) * tip.background.height * float(shot.height);
  EXPECT_GT(float(panel), 0.3f * area);
  EXPECT_GT(text, 20u);
  EXPECT_LE(tip.background.y + tip.background.height, kit::kDemoStartButton.y + 1e-4f) << "above the button";

  Mouse(SDL_MOUSEBUTTONDOWN, kFaceX, kFaceY);
  shot = Frame(t += 10);
  EXPECT_TRUE(shot.IsAt(kFaceX, kFaceY, kit::kDemoButtonColors[3])) << "pressed and hovered";
  // Dragged off while held: pressed, and the tooltip starts fading out.
  Mouse(SDL_MOUSEMOTION, 0.1f, 0.95f);
  shot = Frame(t += 10);
  EXPECT_TRUE(shot.IsAt(kFaceX, kFaceY, kit::kDemoButtonColors[2])) << "pressed";
  Mouse(SDL_MOUSEBUTTONUP, 0.1f, 0.95f);
  shot = Frame(t += 10);
  EXPECT_TRUE(shot.IsAt(kFaceX, kFaceY, kit::kDemoButtonColors[0])) << "rest again";
  shot = Frame(t += kit::kDemoStartTooltipFade + 10);
  CountPanel(shot, tip, panel, text);
  EXPECT_EQ(panel, 0u) << "faded out";
  EXPECT_EQ(screen_.activeTooltip, nullptr);

  // The box is empty until a click shows its white mark.
  EXPECT_TRUE(shot.IsAt(kBoxX, kBoxY, kit::kDemoCheckBoxColor));
  Mouse(SDL_MOUSEBUTTONDOWN, kBoxX, kBoxY);
  Mouse(SDL_MOUSEBUTTONUP, kBoxX, kBoxY);
  shot = Frame(t += 10);
  EXPECT_TRUE(shot.IsAt(kBoxX, kBoxY, 0xFFFFFFu)) << "checked";
}

}  // namespace
