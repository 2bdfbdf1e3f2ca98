// The front end's intro movie drawn headless by the menu frame: a second in,
// the screenshot shows the movie's colour bars over the screen's full height,
// centred; a click or Space skips to the menus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/Movie.h"
#include "audio/MoviePlayer.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "ui/UIManager.h"
#include "game/Application.h"
#include "game/GameFrame.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "platform/MmTimer.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/HeadlessDevice.h"
#include "tools/kit/KitMovie.h"
#include "tools/kit/QvxWriter.h"
#include "ui/ScreenQuadBatch.h"

namespace fs = std::filesystem;

namespace {

uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

class FrontEndMovieGL : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-intro-gl-XXXXXX";
    folder_ = mkdtemp(name);
    fs::create_directories(folder_ + "/game");
    kit::QvxWriter w;
    std::string error;
    ASSERT_TRUE(kit::AddDemoMovies(w, error)) << error;
    ASSERT_TRUE(w.WriteFile(folder_ + "/Movies.QVX", error)) << error;
    archive_ = Z_Archive::Open(Z_String((folder_ + "/Movies.QVX").c_str()), false);
    ASSERT_NE(archive_, 0u);
    window_ = StartHeadlessDevice(320, 240);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(ScreenQuadBatch::Instance().Init());
    ASSERT_TRUE(MoviePlayer::Init());
    platform::SetBaseFolder(folder_ + "/game/");
    Movie::clock = &FakeClock;
    g_now = 5000;
    Application::Instance().foreground = 1;
    FrontEndFlow::introWanted = 1;
    FrontEndFlow::movieChoice = 1;
    FrontEndFlow::services.now = &FakeClock;
  }
  void Start(Z_Archive::Handle archive) {
    FrontEndFlow::movieArchive = archive;
    FrontEndFlow::Start();
  }
  void TearDown() override {
    FrontEndFlow::OnPressSkip();
    ScreenManager::ReleaseAll();
    UIManager::ClearScreenStack();
    FrontEndFlow::currentKind = FrontEndFlow::previousKind = -1;
    FrontEndFlow::introWanted = 1;
    FrontEndFlow::fullScreenMovies = 0;
    FrontEndFlow::services = {};
    Movie::clock = &platform::MmTimer::GetTime;
    platform::SetBaseFolder("");
    MoviePlayer::Shutdown();
    ScreenQuadBatch::Instance().Shutdown();
    Z_Rasterizer::Kill();
    platform::AppWindow::Destroy();
    Z_Archive::Close(archive_);
    fs::remove_all(folder_);
  }
  // One menu frame into a screenshot: BGRA pixels, bottom row first.
  std::vector<uint8_t> Shot() {
    GameFrame::ScreenshotRequested = 1;
    GameFrame::DrawMenuFrame(g_now);
    std::ifstream in(folder_ + "/game/Screenshots/Screenshot0000.tga", std::ios::binary);
    std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
    fs::remove(folder_ + "/game/Screenshots/Screenshot0000.tga");
    EXPECT_EQ(tga.size(), 18u + 320u * 240u * 4u);
    return tga;
  }
  static uint32_t Pixel(const std::vector<uint8_t>& tga, int x, int yFromTop) {
    const uint8_t* p = &tga[18 + (size_t(239 - yFromTop) * 320 + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  std::string folder_;
  Z_Archive::Handle archive_ = 0;
  void* window_ = nullptr;
};

// Close to the expected colour, as lossy movies and filtering allow.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int(got >> shift & 0xFF), b = int(want >> shift & 0xFF);
    if (a - b > 40 || b - a > 40) return false;
  }
  return true;
}

TEST_F(FrontEndMovieGL, TheIntroShowsItsColourBarsAtFullHeightThenASkipGoesOn) {
  Start(archive_);
  ASSERT_TRUE(FrontEndFlow::IsPlayingMovie());
  EXPECT_EQ(FrontEndFlow::CurrentScreen(), FrontEndFlow::kIntroMovie);
  // A second of frames at 30 a second.
  for (int frame = 0; frame < 30; ++frame) {
    g_now += 33;
    FrontEndFlow::Update();
  }
  ASSERT_TRUE(FrontEndFlow::IsPlayingMovie());
  const std::vector<uint8_t> shot = Shot();
  // The 4:3 movie fills the 4:3 screen: eight bars of 40 pixels, white to black.
  const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int bar = 0; bar < 8; ++bar)
    for (int y : {10, 229})  // top and bottom rows: away from the moving block
      EXPECT_TRUE(Near(Pixel(shot, bar * 40 + 20, y), bars[bar]))
          << "bar " << bar << " row " << y << " " << std::hex << Pixel(shot, bar * 40 + 20, y);

  // Space or a click skips: the movie is given back and the menus follow.
  FrontEndFlow::OnPressSkip();
  EXPECT_FALSE(FrontEndFlow::IsPlayingMovie());
  EXPECT_EQ(MoviePlayer::ActiveCount(), 0u);
  EXPECT_EQ(FrontEndFlow::movieChoice, 0);  // the other movie next time
  const std::vector<uint8_t> after = Shot();
  EXPECT_EQ(Pixel(after, 20, 10), 0x000000u);
}

TEST_F(FrontEndMovieGL, TheIntroPlaysOnceAndAMissingMovieGoesOnAtOnce) {
  FrontEndFlow::movieChoice = 1;
  Start(0);  // no movie archive
  EXPECT_FALSE(FrontEndFlow::IsPlayingMovie());
  FrontEndFlow::Update();
  EXPECT_NE(FrontEndFlow::CurrentScreen(), FrontEndFlow::kIntroMovie);
  EXPECT_EQ(FrontEndFlow::introWanted, 0);
  // Once per program: entering the front end again goes to the menus.
  Start(archive_);
  EXPECT_FALSE(FrontEndFlow::IsPlayingMovie());
  EXPECT_EQ(MoviePlayer::ActiveCount(), 0u);

  // Played to its end, the movie advances by itself.
  FrontEndFlow::introWanted = 1;
  Start(archive_);
  ASSERT_TRUE(FrontEndFlow::IsPlayingMovie());
  int frames = 0;
  while (FrontEndFlow::IsPlayingMovie() && frames < 500) {
    g_now += 70;
    FrontEndFlow::Update();
    ++frames;
  }
  EXPECT_FALSE(FrontEndFlow::IsPlayingMovie());
  EXPECT_GE(frames, 44);
  EXPECT_EQ(MoviePlayer::ActiveCount(), 0u);
}

}  // namespace

namespace {

std::vector<int32_t> g_modesSet;

// With full-screen movies the display takes the movie's mode while it plays
// (the movie draws itself in the draw step) and gets its own back after.
TEST_F(FrontEndMovieGL, AFullScreenMovieTakesItsOwnModeAndGivesItBack) {
  g_modesSet.clear();
  FrontEndFlow::fullScreenMovies = 1;
  FrontEndFlow::services.movieDisplayMode = [](uint32_t w, uint32_t h, int32_t& mode, int32_t& current) {
    mode = int32_t(w * 1000 + h);
    current = 3;
    return true;
  };
  FrontEndFlow::services.setDisplayMode = [](int32_t mode) {
    g_modesSet.push_back(mode);
    return true;
  };
  Start(archive_);
  ASSERT_TRUE(FrontEndFlow::IsPlayingMovie());
  ASSERT_EQ(g_modesSet.size(), 1u);
  EXPECT_NE(g_modesSet[0], 3);
  EXPECT_EQ(FrontEndFlow::modeChanged, 1);
  // The update leaves the movie to the draw step, which plays it.
  for (int frame = 0; frame < 10; ++frame) {
    g_now += 33;
    FrontEndFlow::Update();
    FrontEndFlow::PreDraw();
  }
  ASSERT_TRUE(FrontEndFlow::IsPlayingMovie());
  FrontEndFlow::OnPressSkip();
  EXPECT_FALSE(FrontEndFlow::IsPlayingMovie());
  EXPECT_EQ(g_modesSet, (std::vector<int32_t>{g_modesSet[0], 3}));
  EXPECT_EQ(FrontEndFlow::modeChanged, 0);
  // Played to its end in the draw step, the next update goes on.
  FrontEndFlow::introWanted = 1;
  FrontEndFlow::currentKind = -1;
  Start(archive_);
  ASSERT_TRUE(FrontEndFlow::IsPlayingMovie());
  for (int frame = 0; frame < 500 && FrontEndFlow::IsPlayingMovie(); ++frame) {
    g_now += 70;
    FrontEndFlow::Update();
    FrontEndFlow::PreDraw();
  }
  EXPECT_FALSE(FrontEndFlow::IsPlayingMovie());
  FrontEndFlow::Update();
  EXPECT_EQ(FrontEndFlow::CurrentKind(), FrontEndFlow::kLogo);
  EXPECT_EQ(g_modesSet.back(), 3);
  EXPECT_EQ(MoviePlayer::ActiveCount(), 0u);
}

}  // namespace
