// Global spells in the demo battle as the game runs it, in a process of its
// own, headless on the GL device: player 0 scatters stones and raises a
// circle of orbiting rocks beside its start; the screenshots show both where
// the ground was bare, and the rocks move on between two shots.
//
// GlobalSpellImages.* runs GlobalSpellImagesRun.* in a child test program (a
// full start-up and shutdown would leave this process's engine state to the
// tests after it). The child keeps its screenshots in VORNS_SPELL_IMAGES_DIR
// when set.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "control/GameCamera.h"
#include "control/Input.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "render/Z_Rasterizer.h"
#include "tools/kit/KitMap.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunFlag = "VORNS_SPELL_IMAGES_RUN";
// The demo's scattered stone and orbiting rock (object types 16 and 17).
constexpr int32_t kStoneObject = 16, kRockObject = 17;

// <build>/tests/game/tests_game, or VORNS_BINARY_DIR.
std::string BinaryDir() {
  const char* dir = std::getenv("VORNS_BINARY_DIR");
  if (dir && *dir) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

// ---- the parent ----

TEST(GlobalSpellImages, TheRockCircleAndTheScatteredStonesShowInTheDemoBattle) {
  char name[] = "/tmp/vorns-spell-images-XXXXXX";
  const std::string root = mkdtemp(name);
  const std::string log = root + "/log";
  std::vector<std::string> env = {std::string(kRunFlag) + "=" + root,
                                  "ASAN_OPTIONS=detect_leaks=0",
                                  "SDL_VIDEODRIVER=offscreen",
                                  "SDL_AUDIODRIVER=dummy",
                                  "VORNS_BINARY_DIR=" + BinaryDir(),
                                  "XDG_CONFIG_HOME=" + root + "/config",
                                  "XDG_RUNTIME_DIR=" + root + "/run"};
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("SDL_", 0) != 0 && s.rfind("XDG_", 0) != 0 && s.rfind("ASAN_", 0) != 0 &&
        s.rfind("GTEST_", 0) != 0 && s.rfind("VORNS_HOME", 0) != 0 && s.rfind("VORNS_BINARY_DIR", 0) != 0)
      env.push_back(s);
  }
  fs::create_directories(root + "/config");
  fs::create_directories(root + "/run");
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {exe, "--gtest_filter=GlobalSpellImagesRun.*"};
  std::vector<char*> cargs, cenv;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, cargs.data(), cenv.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Bounded: a loaded two-core machine drawing on llvmpipe.
  int status = -1;
  for (int waited = 0; waited < 240000; waited += 50) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = -1;
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  fs::remove_all(root);
}

// ---- the child: the game in this process ----

// A screenshot: BGRA rows, top row first, after the 18-byte header.
struct Shot {
  std::vector<uint8_t> bgra;
  int width = 0, height = 0;
  bool Valid() const { return width > 0 && height > 0; }
  bool OnScreen(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t Pixel(int x, int y) const {
    if (!OnScreen(x, y)) return 0;
    const uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

int ChannelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(a >> s & 255) - int(b >> s & 255)));
  return d;
}

// Pixels of the square of half side r around (x, y) that differ by more than
// the threshold in some channel.
int DifferingAround(const Shot& a, const Shot& b, int x, int y, int r, int threshold = 24) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (a.OnScreen(x + dx, y + dy) && ChannelDistance(a.Pixel(x + dx, y + dy), b.Pixel(x + dx, y + dy)) > threshold)
        ++n;
  return n;
}

class GlobalSpellImagesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv(kRunFlag);
    if (!root) GTEST_SKIP() << "runs in a process of its own (GlobalSpellImages.*)";
    root_ = root;
    home_ = root_ + "/game";
    const fs::path demo = fs::path(BinaryDir()) / "demo";
    fs::create_directories(home_ + "/Archives");
    fs::create_directories(home_ + "/Levels");
    fs::create_directory_symlink(fs::absolute(demo / "Database"), home_ + "/Database");
    std::error_code ec;
    for (const char* folder : {"Models", "Meshes", "Skeletons", "Weights"})
      fs::create_directory_symlink(fs::absolute(demo / folder), home_ + "/" + folder, ec);
    for (const auto& entry : fs::directory_iterator(demo / "Archives"))
      fs::create_symlink(fs::absolute(entry.path()), home_ + "/Archives/" + entry.path().filename().string());
    const std::vector<uint8_t> map = kit::BuildDemoMap();
    std::ofstream(home_ + "/Levels/Demo.ksv", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
    setenv("VORNS_HOME", home_.c_str(), 1);
    platform::SetBaseFolder(home_ + "/");
    const char* keep = std::getenv("VORNS_SPELL_IMAGES_DIR");
    keep_ = keep && *keep ? keep : "";
  }

  void TearDown() override {
    if (!started_) return;
    OnClose();
    RunShutDown();
    platform::AppWindow::Destroy();
  }

  bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
      PumpMessage();
    }
    return true;
  }
  Shot TakeShot(const std::string& name) {
    Shot shot;
    Input::screenshotRequested = 1;
    if (!RunUntil([] { return Input::screenshotRequested == 0; }, 20000)) return shot;
    std::string path;
    for (const auto& e : fs::directory_iterator(home_ + "/Screenshots")) {
      const std::string p = e.path().string();
      if (std::find(seen_.begin(), seen_.end(), p) == seen_.end()) path = p;
    }
    if (path.empty()) return shot;
    seen_.push_back(path);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
    if (tga.size() < 18) return shot;
    shot.width = tga[12] | tga[13] << 8;
    shot.height = tga[14] | tga[15] << 8;
    if (tga.size() != 18u + size_t(shot.width) * size_t(shot.height) * 4u) return Shot{};
    shot.bgra.assign(tga.begin() + 18, tga.end());
    if (!keep_.empty()) {
      fs::create_directories(keep_);
      fs::copy_file(path, keep_ + "/" + name + ".tga", fs::copy_options::overwrite_existing);
    }
    return shot;
  }
  // Game time passes by at least ms (frames and ticks at the game's pace).
  bool RunFor(uint32_t ms) {
    const uint32_t until = GameClock::Instance().gameTime + ms;
    return RunUntil([until] { return GameClock::Instance().gameTime >= until; });
  }
  static uint32_t CountObjects(int32_t type) {
    uint32_t n = 0;
    for (auto* node = ObjectManager::Instance().ActiveList().Head(); node; node = node->next)
      n += node->value->GetTypeId() == type && node->value->IsModelCreated() ? 1 : 0;
    return n;
  }
  static bool Screen(const Z_Vector& world, int& x, int& y) {
    Z_Rasterizer::WorldToScreen(world, x, y);
    return true;
  }

  std::string root_, home_, keep_;
  bool started_ = false;
  std::vector<std::string> seen_;
};

TEST_F(GlobalSpellImagesRun, StonesAndRocksAppearBesidePlayer0sStart) {
  const char* argv[] = {"vorns", "-map", "Demo.ksv"};
  ProgramCommandLine().Set(3, argv);
  void* window = platform::AppWindow::Create("Kestrovar", 640, 480);
  ASSERT_NE(window, nullptr);
  Application& app = Application::Instance();
  app.window = window;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  ASSERT_TRUE(RunStartUp(window));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads";

  // Beside player 0's first unit, where its own sight reaches.
  UnitManager::Cursor cursor = nullptr;
  const Unit* first = UnitManager::GetFirstPlayerUnit(0, cursor);
  ASSERT_NE(first, nullptr);
  const Z_Vector stones{first->position.x + 8.0f, first->position.y, first->position.z, 1.0f};
  const Z_Vector rocks{first->position.x - 8.0f, first->position.y, first->position.z, 1.0f};
  GameCamera& camera = GameCamera::Instance();
  camera.distance = 40.0f;
  camera.SetTarget(first->position.x, first->position.y);
  ASSERT_TRUE(RunFor(300));
  const Shot before = TakeShot("spells-before");
  ASSERT_TRUE(before.Valid());

  // The casts as the cast command makes them, in the tick's order of things.
  ASSERT_NE(GlobalSpellManager::CastSpell(6, 0, stones, object_handle::kNone), nullptr);
  GlobalSpell* circle = GlobalSpellManager::CastSpell(8, 0, rocks, object_handle::kNone);
  ASSERT_NE(circle, nullptr);
  ASSERT_TRUE(RunFor(1000));
  EXPECT_EQ(CountObjects(kStoneObject), 64u) << "the stones are scattered, with models";
  EXPECT_EQ(CountObjects(kRockObject), 64u) << "the rocks stand, with models";
  const Shot cast = TakeShot("spells-cast");
  ASSERT_TRUE(cast.Valid());
  int x = 0, y = 0;
  Screen(stones, x, y);
  ASSERT_TRUE(cast.OnScreen(x, y));
  EXPECT_GT(DifferingAround(before, cast, x, y, 40), 200) << "the stones are drawn around " << x << "," << y;
  Screen(Z_Vector{rocks.x, rocks.y, rocks.z + 4.0f, 1.0f}, x, y);
  ASSERT_TRUE(cast.OnScreen(x, y));
  // Fewer pixels than the stones': where the bobbing rocks stand at the shot
  // depends on how many ticks the second ran (a loaded machine runs fewer).
  EXPECT_GT(DifferingAround(before, cast, x, y, 40), 120) << "the rocks are drawn around " << x << "," << y;
  // The rocks orbit on: the next shot differs around them, not around the stones.
  ASSERT_TRUE(RunFor(500));
  const Shot later = TakeShot("spells-later");
  ASSERT_TRUE(later.Valid());
  EXPECT_GT(DifferingAround(cast, later, x, y, 40), 50) << "the rocks moved";
}

}  // namespace
