// The demo battle's effects as the game draws them, in a process of its own,
// headless on the GL device: the dust the units' animation events raise at
// their feet shows in a screenshot and is missing from the same view drawn
// without the effect passes; unloading the battle gives every pooled effect,
// emitter and particle back, and loading it again starts the placed effects
// as the first load did.
//
// EffectImages.* runs EffectImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_EFFECT_IMAGES_DIR when
// set.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectVisuals.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_Rasterizer.h"
#include "scene/ObjectHandle.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitMap.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunFlag = "VORNS_EFFECT_IMAGES_RUN";

// <build>/tests/game/tests_game, or VORNS_BINARY_DIR.
std::string BinaryDir() {
  const char* dir = std::getenv("VORNS_BINARY_DIR");
  if (dir && *dir) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

// ---- the parent ----

TEST(EffectImages, TheDemoBattleDrawsItsEffectsAndGivesTheirPoolsBack) {
  char name[] = "/tmp/vorns-effect-images-XXXXXX";
  const std::string root = mkdtemp(name);
  const std::string log = root + "/log";
  std::vector<std::string> env = {std::string(kRunFlag) + "=" + root, "ASAN_OPTIONS=detect_leaks=0",
                                  "SDL_VIDEODRIVER=offscreen",        "SDL_AUDIODRIVER=dummy",
                                  "VORNS_BINARY_DIR=" + BinaryDir(),  "XDG_CONFIG_HOME=" + root + "/config",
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
  std::vector<std::string> args = {exe, "--gtest_filter=EffectImagesRun.*"};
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

// Pixels of the square of half side r around (x, y) that differ by more than
// 24 in some channel.
int DifferingAround(const Shot& a, const Shot& b, int x, int y, int r) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      if (!a.OnScreen(x + dx, y + dy)) continue;
      const uint32_t p = a.Pixel(x + dx, y + dy), q = b.Pixel(x + dx, y + dy);
      int d = 0;
      for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(p >> s & 255) - int(q >> s & 255)));
      n += d > 24;
    }
  return n;
}

// What the effect pools hold free.
struct PoolCounts {
  uint32_t effects, emitters, subEmitters, sprites, lights, trails, trailNodes, instances, pooled;
  static PoolCounts Now() {
    using namespace EffectVisuals;
    return {FreeEffectCount(),
            FreeEmitterCount(),
            FreeSubEmitterCount(),
            FreeSpriteCount(),
            FreeLightCount(),
            FreeTrailCount(),
            FreeTrailNodeCount(),
            EffectManager::kInstanceCount - EffectManager::ActiveCount(),
            EffectManager::kPooledCount - EffectManager::PooledActiveCount()};
  }
  bool operator==(const PoolCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PoolCounts& c) {
  return out << "effects " << c.effects << ", emitters " << c.emitters << ", sub-emitters " << c.subEmitters
             << ", sprites " << c.sprites << ", lights " << c.lights << ", trails " << c.trails << ", nodes "
             << c.trailNodes << ", instances " << c.instances << " and " << c.pooled;
}

class EffectImagesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv(kRunFlag);
    if (!root) GTEST_SKIP() << "runs in a process of its own (EffectImages.*)";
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
    const char* keep = std::getenv("VORNS_EFFECT_IMAGES_DIR");
    keep_ = keep && *keep ? keep : "";
  }
  void TearDown() override {
    GameFrame::effectPasses = 1;
    if (!started_) return;
    OnClose();
    RunShutDown();
    platform::AppWindow::Destroy();
  }

  // Frames (and the ticks due between them) until the test says done or the
  // real-time bound is up.
  bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
      PumpMessage();
    }
    return true;
  }
  // The next drawn frame's screenshot.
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
  // The placed effects whose instances play, by name.
  static std::vector<std::string> PlayingPlacements() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < EffectManager::PlacementCount(); ++i) {
      const EffectManager::Placement* p = EffectManager::GetPlacement(i);
      if (p && p->instance != object_handle::kNone) names.push_back(p->name.GetNarrow());
    }
    return names;
  }

  std::string root_, home_, keep_;
  bool started_ = false;
  std::vector<std::string> seen_;
};

TEST_F(EffectImagesRun, DustDrawsAtTheUnitsFeetAndTheReloadGivesThePoolsBack) {
  const char* argv[] = {"vorns", "-map", "Demo.ksv"};
  ProgramCommandLine().Set(3, argv);
  void* window = platform::AppWindow::Create("Kestrovar", 640, 480);
  ASSERT_NE(window, nullptr);
  Application& app = Application::Instance();
  app.window = window;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  ASSERT_TRUE(RunStartUp(window));
  const PoolCounts unused = PoolCounts::Now();
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads";
  // Nothing has been drawn or updated yet: only the load's effects play.
  const PoolCounts loaded = PoolCounts::Now();
  const std::vector<std::string> placed = PlayingPlacements();
  ASSERT_EQ(placed.size(), 2u) << "the flame and the fountain play";
  EXPECT_NE(loaded, unused);

  // ---- dust at the units' feet, with and without the effect passes ----
  // The demo's soldiers fight by the fountain; their animation events raise
  // dust where they stand.
  const EffectManager::Placement* fountain = EffectManager::GetPlacement(1);
  ASSERT_NE(fountain, nullptr);
  GameCamera& camera = GameCamera::Instance();
  camera.distance = 20.0f;
  camera.SetTarget(fountain->position.x, fountain->position.y - 2.0f);
  Z_Vector dust{};
  const auto dustAtFeet = [&] {
    for (uint32_t i = 0; i < EffectManager::kSlotCount; ++i) {
      const EffectInstance* e = EffectManager::GetInstance(i);
      if (!e || !e->IsActive() || e->IsNotRunning() || e->GetEffectType() != int32_t(kit::kDemoDust)) continue;
      for (int32_t u = 0; u < UnitManager::kSlotCount; ++u) {
        const Unit* unit = UnitManager::GetUnitSlot(u);
        if (!unit || object_handle::IsInactive(unit->GetHandle())) continue;
        const Z_Vector& p = unit->position;
        if (std::hypot(e->position.x - p.x, e->position.y - p.y) < 1.5f && std::fabs(e->position.z - p.z) < 1.5f) {
          dust = e->position;
          return true;
        }
      }
    }
    return false;
  };
  // What changes on its own between the frames (the units' swings) is what
  // the two frames without the effects tell apart; the swings of coloured
  // units can hide a small puff in one triple of frames, so a few puffs are
  // tried and the clearest counts.
  int best = -1000000, moved = 0, particles = 0, x = 0, y = 0;
  for (int attempt = 0; attempt < 6 && best <= 20; ++attempt) {
    ASSERT_TRUE(RunUntil(dustAtFeet)) << "dust by a unit's feet";
    GameFrame::effectPasses = 0;
    const Shot before = TakeShot("dust-without-effects");
    GameFrame::effectPasses = 1;
    const Shot with = TakeShot("dust-with-effects");
    GameFrame::effectPasses = 0;
    const Shot after = TakeShot("dust-without-effects-again");
    GameFrame::effectPasses = 1;
    ASSERT_TRUE(before.Valid() && with.Valid() && after.Valid());
    int sx = 0, sy = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{dust.x, dust.y, dust.z + 0.5f, 1.0f}, sx, sy);
    if (!with.OnScreen(sx, sy)) continue;
    const int m = DifferingAround(before, after, sx, sy, 24);
    const int p = std::min(DifferingAround(before, with, sx, sy, 24), DifferingAround(with, after, sx, sy, 24));
    if (p - m > best) {
      best = p - m;
      moved = m;
      particles = p;
      x = sx;
      y = sy;
    }
  }
  EXPECT_GT(particles, moved + 20) << "the dust is drawn around " << x << "," << y << " (" << moved
                                   << " pixels change without it)";

  // ---- unloading gives every pool back; loading again starts the same ----
  UnloadBattle();
  EXPECT_EQ(PoolCounts::Now(), unused) << "after the unload";
  app.SetState(kStateBattleStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads again";
  EXPECT_EQ(PoolCounts::Now(), loaded) << "after the second load";
  EXPECT_EQ(PlayingPlacements(), placed);
}

}  // namespace
