/*
 * A test fixture that brings up a real window, the rasterizer and one UI screen, then lets a test
 * act as the user. Button, Move and Wheel only queue SDL events; Pump hands them to Input, and
 * DrawAndRead renders the screen afterwards and returns its pixels for At. Open must run before
 * any of these, and TearDown takes the setup down again.
 */
#pragma once
// One kit-made screen drawn on the GL device (headless llvmpipe) and driven
// by synthetic SDL events through the window's message loop and the input
// layer, over the demo set's textures and pictures (the list widgets' parts
// among them). The window is kWindowSize pixels square.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control/Input.h"
#include "platform/AppWindow.h"
#include "platform/GfxDevice.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/render/DriverAllocations.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitTexture.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

class ListScreenGL : public testing::Test {
 public:
  static constexpr int kWindowSize = 200;

 protected:
  // Call from SetUp under ASSERT_NO_FATAL_FAILURE: the window, the caches
  // with the one screen, which is built and pushed.
  void Open(const ScreenBuilder& b) {
    ErrorLog::Install();
    window_ = platform::AppWindow::Create("vorns list test", kWindowSize, kWindowSize);
    // A fatal assertion leaves only this function, so the caller has to check for it before going
    // on.
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.windowed = 1;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
    caches_.Open({&b});
    kit::AddDemoTextures(textures_);
    kit::AddDemoUVAnimations(uvas_);
    // Each archive is made from its writer, so the writers are filled first.
    textureFile_ = std::make_unique<KitArchiveFile>(textures_);
    uvaFile_ = std::make_unique<KitArchiveFile>(uvas_);
    Z_TextureManager::SetIndexCache(uint32_t(textures_.Count()), textureFile_->Get());
    UVAnimationCache::Instance().Init(uint32_t(uvas_.Count()), uvaFile_->Get());
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));
    ASSERT_TRUE(screen_.Create(0));
    UIManager::ClearScreenStack();
    UIManager::PushScreen(&screen_);
    // Drains what creating the window queued, so a test starts with its own events.
    Pump();
  }
  // GoogleTest also runs this after a fatal failure in SetUp.
  void TearDown() override {
    UIManager::ClearScreenStack();
    screen_.Release();
    UIManager::ReleaseRendering();
    caches_.Close();
    Z_Rasterizer::Kill();
    platform::AppWindow::Destroy();
  }
  static void Pump() {
    platform::AppMessage m;
    // The cap of 1000 messages ends the loop even if handling them keeps queuing more.
    for (int i = 0; i < 1000 && platform::AppWindow::PeekMessage(m); ++i) Input::HandleMessage(m);
  }
  uint32_t WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }
  void Button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void Move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    // In SDL a positive y turns the wheel away from the user, so scrolling down a list takes a
    // negative one.
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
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
    // An empty result marks a wrong size, or a failed read that left w and h at 0; check for it
    // before calling At.
    if (w != uint32_t(kWindowSize) || h != uint32_t(kWindowSize)) bgra.clear();
    return bgra;
  }
  // The pixel as 0xRRGGBB.
  static uint32_t At(const std::vector<uint8_t>& bgra, int x, int y) {
    // Rows are 200 pixels of 4 bytes, blue first: pixel (20, 30) starts at (30 * 200 + 20) * 4 =
    // 24080. There is no range check, so x and y must lie in 0 to 199.
    const uint8_t* p = &bgra[(size_t(y) * kWindowSize + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  UIScreen screen_;
  KitScreenCaches caches_;
  // Declared before the files made from them, so they are destroyed after them.
  kit::QvxWriter textures_, uvas_;
  std::unique_ptr<KitArchiveFile> textureFile_, uvaFile_;
  void* window_ = nullptr;
};
