// The game on an X server whose screen (1280 x 1024) is larger than the
// game's display mode (1024 x 768) and cannot change to it: the game runs in a
// window of the mode's size, the main menu shows whole in it, and the
// mouse reaches the widgets where the player sees them. The parent starts an
// X server of its own (Xvfb) and runs the child on it; the child reads the
// screen back as the X server shows it and moves and clicks with the input
// driver in the window's own coordinates.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/GameFrame.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

constexpr const char* kLargerScreenRunFlag = "VORNS_LARGER_SCREEN_RUN";
constexpr int kXScreenWidth = 1280, kXScreenHeight = 1024;

// An X server at 1280 x 1024 for the child, stopped with the object.
class VirtualScreen {
 public:
  VirtualScreen() = default;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  // False when no Xvfb is installed or none would start.
  bool Start() {
    const std::string server = "/usr/bin/Xvfb";
    if (access(server.c_str(), X_OK) != 0) return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
      const int number = 100 + (int(getpid()) + attempt * 37) % 400;
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      const std::string display = ":" + std::to_string(number);
      const std::string size = std::to_string(kXScreenWidth) + "x" + std::to_string(kXScreenHeight) + "x24";
      std::vector<std::string> args = {server, display, "-screen", "0", size, "-nolisten", "tcp", "-noreset"};
      std::vector<char*> cargs;
      for (std::string& a : args) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      const int spawned = posix_spawn(&pid, server.c_str(), &actions, nullptr, cargs.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0) return false;
      // Ready once its socket is there; gone if another server took the number.
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      for (int waited = 0; waited < 5000; waited += 50) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
          pid = -1;
          break;
        }
        if (std::filesystem::exists(socket)) {
          pid_ = pid;
          display_ = display;
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    return false;
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The X screen as it shows: RGB rows, top first.
struct XScreenShot {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool Near(int x, int y, uint32_t rgbColour, int tolerance = 16) const {
    return childgame::ChannelDistance(At(x, y), rgbColour) <= tolerance;
  }
};

class LargerScreen : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  // The frames the game draws, with the messages between them.
  bool Frames(uint32_t n) {
    const uint32_t until = GameFrame::framesDrawn + n;
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  bool ReadScreen(XScreenShot& shot) {
    const std::string path = root_ + "/screen.rgb";
    const char* display = std::getenv("DISPLAY");
    const std::string command =
        std::string("import -display ") + (display ? display : ":0") + " -window root -depth 8 rgb:" + path;
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(path, std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    shot.width = kXScreenWidth;
    shot.height = kXScreenHeight;
    return shot.rgb.size() == size_t(kXScreenWidth) * kXScreenHeight * 3;
  }
  // The game's window on the screen: the box around every pixel that is not
  // the server's black.
  static void FindWindow(const XScreenShot& shot, int& left, int& top, int& width, int& height) {
    int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (shot.At(x, y) != 0) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    left = x0;
    top = y0;
    width = x1 - x0 + 1;
    height = y1 - y0 + 1;
  }
};

TEST_F(LargerScreen, TheMainMenuShowsWholeInTheModesWindowAndAnswersTheMouse) {
  if (!PrepareGameFolder(kLargerScreenRunFlag, "VORNS_LARGER_SCREEN_SHOTS")) {
    if (std::system("import -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's import is missing";
    VirtualScreen screen;
    if (!screen.Start()) GTEST_SKIP() << "no X server (Xvfb) would start";
    childgame::RunInChildProgram(kLargerScreenRunFlag, "LargerScreen.*", 240000,
                                 {"SDL_VIDEODRIVER=x11", "DISPLAY=" + screen.Display()});
    return;
  }
  // The front end, as `vorns` without arguments starts it (the settings ask
  // for the full-screen 1024 x 768 mode the server does not have).
  const char* argv[] = {"vorns"};
  ProgramCommandLine().Set(1, argv);
  window_ = platform::AppWindow::Create("Kestrovar", 1024, 768);
  ASSERT_NE(window_, nullptr);
  Application& app = Application::Instance();
  app.window = window_;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  ASSERT_TRUE(RunStartUp(window_));
  ASSERT_TRUE(RunUntil(
      [] {
        UIScreen* start = ScreenManager::PeekScreen(FrontEndFlow::kMainMenu);
        return start && UIManager::GetTopScreen() == start && start->IsCreated();
      },
      120000))
      << "no start screen";
  ASSERT_TRUE(Frames(20));

  XScreenShot shot;
  ASSERT_TRUE(ReadScreen(shot));
  int left = 0, top = 0, width = 0, height = 0;
  FindWindow(shot, left, top, width, height);
  // A window of the mode's size on the larger screen, not a full screen. (The
  // background may leave the back buffer's edge row uncovered: its corners lie
  // on the pixel edges.)
  EXPECT_NEAR(width, 1024, 1);
  EXPECT_NEAR(height, 768, 1);
  ASSERT_GT(width, 100);
  ASSERT_GT(height, 100);
  // Screen pixel of a point of the start screen (fractions of the window),
  // and the same point in the window's own coordinates for the mouse.
  auto sx = [&](float f) { return left + int(f * float(width)); };
  auto sy = [&](float f) { return top + int(f * float(height)); };
  auto wx = [&](float f) { return int(f * float(width)); };
  auto wy = [&](float f) { return int(f * float(height)); };

  // Whole: the title's white letters inside its rectangle, the button at rest
  // where it belongs.
  const kit::DemoMenuRect title = {0.25f, 0.06f, 0.5f, 0.14f};
  int white = 0;
  for (int y = sy(title.y); y < sy(title.y + title.height); ++y)
    for (int x = sx(title.x); x < sx(title.x + title.width); ++x) white += shot.Near(x, y, 0xFFFFFFu, 40);
  EXPECT_GT(white, 100) << "the title is missing";
  const kit::DemoMenuRect button = kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, 232);
  // The face is read above and left of where the mouse points, clear of the cursor.
  const float faceX = button.x + 0.1f * button.width, faceY = button.y + 0.3f * button.height;
  const float mouseX = button.x + 0.25f * button.width, mouseY = button.y + 0.8f * button.height;
  EXPECT_TRUE(shot.Near(sx(faceX), sy(faceY), kit::kDemoButtonColors[0])) << std::hex << shot.At(sx(faceX), sy(faceY));

  // Hover, then pressed and hovered; the release is the click that fades to
  // the saved games.
  Move(wx(mouseX), wy(mouseY));
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(ReadScreen(shot));
  EXPECT_TRUE(shot.Near(sx(faceX), sy(faceY), kit::kDemoButtonColors[1])) << "hover " << std::hex
                                                                           << shot.At(sx(faceX), sy(faceY));
  Button(true, wx(mouseX), wy(mouseY));
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(ReadScreen(shot));
  EXPECT_TRUE(shot.Near(sx(faceX), sy(faceY), kit::kDemoButtonColors[3])) << "pressed " << std::hex
                                                                           << shot.At(sx(faceX), sy(faceY));
  Button(false, wx(mouseX), wy(mouseY));
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == 10; }, 20000)) << "the click reached the menu";
}

}  // namespace
