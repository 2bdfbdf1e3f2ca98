#pragma once
// The front end's screens on the recording device over the demo content's
// interface archives (its screens, pictures, fonts and menu texts) and its
// cursors, with the input contexts at the menus' base.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/InputContextStack.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/ScreenManager.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/QvxWriter.h"
#include "ui/CursorCache.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"

class FrontEndFixture : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    kit::QvxWriter cursors;
    kit::AddDemoCursors(cursors);
    cursors_ = std::make_unique<KitArchiveFile>(cursors);
    CursorCache::Instance().Init(CursorCache::kIndexCount, cursors_->Get());
    CursorCache::Instance().CreatePool();
    InputContextStack::Reset(InputContextStack::kMenus);
  }
  void TearDown() override {
    // The registry's screens live for the whole program: each test leaves
    // them released, as the front end's teardown does, and taking input (a
    // test that ends mid-fade would leave every screen deaf for the next).
    ScreenManager::EnableAllInput();
    ScreenManager::ReleaseAll();
    // Nor a fade left over the next test's frames (a screen change fades out
    // to opaque black, and the colour outlives the fade).
    FadeQuad& fade = FadeQuad::Global();
    fade.fading = false;
    fade.targetColor = fade.fromColor = Z_Color(0u);
    UIManager::ClearScreenStack();
    // The front end's pointer too: shown, and let go before its cache is.
    FrontEndCursor::SetHidden(false);
    FrontEndCursor::Release();
    CursorCache::Instance().Clear();
    CursorCache::Instance().Shutdown();
    cursors_.reset();
    caches_.Close();
    Z_Rasterizer::Kill();
  }

  // A point of the screen in render pixels, from fractions.
  static void Pixel(float x, float y, int32_t& px, int32_t& py) {
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    px = int32_t(x * float(w));
    py = int32_t(y * float(h));
  }

  int window_ = 0;
  DemoGalleryCaches caches_;
  std::unique_ptr<KitArchiveFile> cursors_;
};
