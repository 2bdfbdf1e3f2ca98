#pragma once
// A kit-made screen on the GL device (headless llvmpipe) in a 200 x 200
// window, driven by synthetic SDL events through the window's messages and
// the input layer: the window, the device, the kit caches with the screen,
// the demo set's textures and pictures, and the screen pushed on the stack.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "control/ImeFilter.h"
#include "tests/control/MenuContext.h"
#include "control/Z_Input.h"
#include "platform/AppWindow.h"
#include "platform/GfxDevice.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/render/DriverAllocations.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitTexture.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

class KitScreenGL : public testing::Test, protected SdlInputDriver {
 public:
  static constexpr int kSize = 200;

 protected:
  // The font's glyphs run from 'A' to lastGlyph.
  void OpenScreen(const ScreenBuilder& b, uint16_t lastGlyph = 'Z') {
    ErrorLog::Install();
    window_ = platform::AppWindow::Create("vorns screen test", kSize, kSize);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(Z_Input::Init(window_, 50));
    UseMenuContext();
    Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.windowed = 1;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
    caches_.Open({&b}, lastGlyph);
    kit::AddDemoTextures(textures_);
    kit::AddDemoUVAnimations(uvas_);
    textureFile_ = std::make_unique<KitArchiveFile>(textures_);
    uvaFile_ = std::make_unique<KitArchiveFile>(uvas_);
    Z_TextureManager::SetIndexCache(uint32_t(textures_.Count()), textureFile_->Get());
    UVAnimationCache::Instance().Init(uint32_t(uvas_.Count()), uvaFile_->Get());
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));
    ASSERT_TRUE(screen_.Create(0));
    UIManager::ClearScreenStack();
    UIManager::PushScreen(&screen_);
    Pump();
  }
  void TearDown() override {
    ImeFilter::Reset();
    Z_Input::Shutdown();
    UIManager::ClearScreenStack();
    screen_.Release();
    UIManager::ReleaseRendering();
    caches_.Close();
    Z_Rasterizer::Kill();
    platform::AppWindow::Destroy();
  }
  std::vector<uint8_t> DrawAndRead() {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(3);
    screen_.Draw(false);
    UIManager::FlushQuadBatch(false);
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), platform::GFX_OK);
    if (w != uint32_t(kSize) || h != uint32_t(kSize)) bgra.clear();
    return bgra;
  }
  // 0xRRGGBB of a pixel.
  static uint32_t At(const std::vector<uint8_t>& bgra, int x, int y) {
    const uint8_t* p = &bgra[(size_t(y) * kSize + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  UIScreen screen_;
  KitScreenCaches caches_;
  kit::QvxWriter textures_, uvas_;
  std::unique_ptr<KitArchiveFile> textureFile_, uvaFile_;
};
