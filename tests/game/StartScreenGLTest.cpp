// The front end on the demo content, in process and headless on the GL
// device: the interface comes up, the front end's frame step shows the main
// menu (kind 7 of the screen registry), and the screenshot action of a menu
// frame captures it: the background picture everywhere, the title and the
// menu buttons' captions in their rectangles, a button's rest face.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/FrontEndCursor.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "game/VideoSettings.h"
#include "platform/BaseFolder.h"
#include "platform/GfxWindow.h"
#include "render/Z_Rasterizer.h"
#include "tests/support/DemoContentFolder.h"
#include "tests/ui/DemoStartPixels.h"
#include "tools/kit/KitDemo.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace fs = std::filesystem;

namespace {

struct Shot : DemoStartPixels {
  // Text is drawn white over a background that never is.
  bool IsText(uint32_t x, uint32_t y) const {
    const uint8_t* p = At(x, y);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  }
  bool IsBlack(uint32_t x, uint32_t y) const {
    const uint8_t* p = At(x, y);
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
  }
};

bool ReadTga(const fs::path& path, Shot& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32) return false;
  out.width = bytes[12] | uint32_t(bytes[13]) << 8;
  out.height = bytes[14] | uint32_t(bytes[15]) << 8;
  if (bytes.size() < 18 + size_t(out.width) * out.height * 4) return false;
  out.bgra.assign(bytes.begin() + 18, bytes.begin() + 18 + long(out.width) * out.height * 4);
  return true;
}

class StartScreenGL : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(democontent::MakeDemoContentFolder("vorns-start-screen", dir_, error)) << error;
    platform::SetBaseFolder(dir_.string());
    SetEngineCapacities();
    ASSERT_TRUE(MountArchives());
    VideoSettings::iniPath = (dir_ / "Vorns.ini").string();
    window_ = platform::GfxCreateWindow("vorns test", 1024, 768, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
    ASSERT_TRUE(VideoSettings::Instance().Init(window_));
    ASSERT_TRUE(UIManager::Startup(ArchiveSet().handles));
    Application::Instance().foreground = 1;

    FrontEndFlow::GoTo(FrontEndFlow::kMainMenu);
    ASSERT_NE(ScreenManager::PeekScreen(FrontEndFlow::kMainMenu), nullptr);
  }
  void TearDown() override {
    FrontEndFlow::Shutdown(true);
    FrontEndFlow::currentKind = FrontEndFlow::previousKind = -1;
    EXPECT_EQ(UIManager::ScreenCount(), 0u);
    UIManager::Shutdown();
    VideoSettings::Instance().Shutdown();
    UnmountArchives();
    platform::GfxDestroyWindow(window_);
    platform::SetBaseFolder("");
    fs::remove_all(dir_);
  }

  fs::path dir_;
  platform::GfxWindowHandle window_ = nullptr;
};

TEST_F(StartScreenGL, TheFrontEndShowsTheDemoStartScreen) {
  EXPECT_EQ(UIManager::ScreenCount(), 1u);
  EXPECT_EQ(UIManager::GetTopScreen(), ScreenManager::PeekScreen(FrontEndFlow::kMainMenu));
  EXPECT_EQ(FrontEndFlow::CurrentScreen(), FrontEndFlow::kMainMenu);
  EXPECT_TRUE(ScreenManager::PeekScreen(FrontEndFlow::kMainMenu)->IsCreated());

  // The front-end pointer stands over the menu at 0,0 (no mouse seen yet);
  // it is left out here, the pictures and texts are what this checks.
  EXPECT_TRUE(FrontEndCursor::IsCreated());
  FrontEndCursor::SetHidden(true);
  GameFrame::ScreenshotRequested = 1;
  GameFrame::DrawMenuFrame(1000);
  FrontEndCursor::SetHidden(false);
  Shot shot;
  ASSERT_TRUE(ReadTga(dir_ / "Screenshots" / "Screenshot0000.tga", shot));
  ASSERT_GT(shot.width, 0u);

  // The title and each menu button's caption have white pixels inside
  // their rectangles; the background covers the rest of the screen.
  std::vector<kit::DemoMenuRect> areas = {{0.25f, 0.06f, 0.5f, 0.14f}};
  for (int32_t id : {224, 232, 225, 230, 240}) areas.push_back(kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, id));
  std::vector<uint32_t> inside(areas.size(), 0);
  uint32_t black = 0;
  for (uint32_t y = 0; y < shot.height; ++y)
    for (uint32_t x = 0; x < shot.width; ++x) {
      const float fx = (float(x) + 0.5f) / float(shot.width), fy = (float(y) + 0.5f) / float(shot.height);
      if (shot.IsText(x, y))
        for (size_t i = 0; i < areas.size(); ++i)
          if (fx >= areas[i].x && fx <= areas[i].x + areas[i].width && fy >= areas[i].y &&
              fy <= areas[i].y + areas[i].height)
            ++inside[i];
      black += shot.IsBlack(x, y) ? 1 : 0;
    }
  for (size_t i = 0; i < areas.size(); ++i) EXPECT_GT(inside[i], 20u) << "text " << i;
  EXPECT_GT(inside[0], inside[1]) << "the title is the largest";
  // (The edge row of the back buffer may stay uncovered: the sprite's corners
  // lie on the pixel edges.)
  EXPECT_LE(black, shot.width) << "the background fills the screen";
  // The first button's face at rest, left of its caption.
  const kit::DemoMenuRect first = kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, 224);
  EXPECT_TRUE(shot.IsAt(first.x + 0.1f * first.width, first.y + 0.5f * first.height, kit::kDemoButtonColors[0]));
}

}  // namespace
