// The game as it runs, in a test program's child process: the parent starts
// the program again with a test filter and a flag naming a scratch folder; the
// child runs start-up, the battle, frames and ticks at the game's own pace and
// the shutdown, headless on the GL device, and takes screenshots to compare.
// (A full start-up and shutdown would leave this process's engine state to
// the tests after it.)
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "game/AppMain.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "platform/IniFile.h"
#include "render/Z_Rasterizer.h"
#include "script/exports/ScriptExports.h"
#include "tests/game/TickDigestLines.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitProfile.h"

extern char** environ;

namespace childgame {

namespace fs = std::filesystem;

// <build>/tests/game/tests_game, or VORNS_BINARY_DIR.
inline std::string BinaryDir() {
  const char* dir = std::getenv("VORNS_BINARY_DIR");
  if (dir && *dir) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

// Child games draw at most 10 frames a second unless the test program's own
// environment names a cap (VORNS_FRAME_CAP; 0 for none): they mostly wait on
// game time, and drawing on software GL is most of their processor time. The
// battle ticks ten times a second and each tick's pass of the loop draws a
// frame, so at 10 every tick's state is still drawn and only the frames
// between ticks go (a third of a child game's processor time at 15). Ticks
// keep their pace either way.
inline void AddFrameCap(std::vector<std::string>& env) {
  if (!std::getenv("VORNS_FRAME_CAP")) env.push_back("VORNS_FRAME_CAP=10");
}

// The parent: runs the tests the filter names in a child of this program, with
// the flag set to a new scratch folder, and expects them to pass within the
// bound (a loaded two-core machine drawing on llvmpipe). Entries of
// environment ("NAME=value") replace the child's settings of the same name.
inline void RunInChildProgram(const char* runFlag, const std::string& filter, int boundMs = 240000,
                              const std::vector<std::string>& environment = {}) {
  char name[] = "/tmp/vorns-child-game-XXXXXX";
  const std::string root = mkdtemp(name);
  const std::string log = root + "/log";
  std::vector<std::string> env = {std::string(runFlag) + "=" + root,
                                  "ASAN_OPTIONS=detect_leaks=0",
                                  "SDL_VIDEODRIVER=offscreen",
                                  "SDL_AUDIODRIVER=dummy",
                                  "VORNS_BINARY_DIR=" + BinaryDir(),
                                  "XDG_CONFIG_HOME=" + root + "/config",
                                  "XDG_RUNTIME_DIR=" + root + "/run"};
  AddFrameCap(env);
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("SDL_", 0) != 0 && s.rfind("XDG_", 0) != 0 && s.rfind("ASAN_", 0) != 0 &&
        s.rfind("GTEST_", 0) != 0 && s.rfind("VORNS_HOME", 0) != 0 && s.rfind("VORNS_BINARY_DIR", 0) != 0)
      env.push_back(s);
  }
  for (const std::string& setting : environment) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(setting);
  }
  fs::create_directories(root + "/config");
  fs::create_directories(root + "/run");
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {exe, "--gtest_filter=" + filter};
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
  int status = -1;
  for (int waited = 0; waited < boundMs; waited += 50) {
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

// Two child games at once, each in a process of its own with its own scratch
// folder (XDG folders and game folder), started together as two programs of
// one network game are: each runs the tests its filter names, with the flag
// set to its folder; entries of environment go to both. Both must pass within
// the bound. The children's logs (in order) are the answer, for the parent's
// own checks. Network tests take the game ports: only under the CTest entry
// that locks them.
inline std::vector<std::string> RunTwoChildPrograms(const char* runFlag, const std::string& firstFilter,
                                                    const std::string& secondFilter, int boundMs = 480000,
                                                    const std::vector<std::string>& environment = {}) {
  struct Child {
    std::string root, log;
    pid_t pid = -1;
    int status = -1;
  };
  Child children[2];
  const std::string filters[2] = {firstFilter, secondFilter};
  for (int i = 0; i < 2; ++i) {
    char name[] = "/tmp/vorns-child-game-XXXXXX";
    Child& c = children[i];
    c.root = mkdtemp(name);
    c.log = c.root + "/log";
    std::vector<std::string> env = {std::string(runFlag) + "=" + c.root,
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy",
                                    "VORNS_BINARY_DIR=" + BinaryDir(),
                                    "XDG_CONFIG_HOME=" + c.root + "/config",
                                    "XDG_RUNTIME_DIR=" + c.root + "/run"};
    AddFrameCap(env);
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("SDL_", 0) != 0 && v.rfind("XDG_", 0) != 0 && v.rfind("ASAN_", 0) != 0 &&
          v.rfind("GTEST_", 0) != 0 && v.rfind("VORNS_HOME", 0) != 0 && v.rfind("VORNS_BINARY_DIR", 0) != 0)
        env.push_back(v);
    }
    for (const std::string& setting : environment) {
      const std::string key = setting.substr(0, setting.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
      env.push_back(setting);
    }
    fs::create_directories(c.root + "/config");
    fs::create_directories(c.root + "/run");
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {exe, "--gtest_filter=" + filters[i]};
    std::vector<char*> cargs, cenv;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, c.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&c.pid, exe.c_str(), &actions, nullptr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) c.pid = -1;
  }
  for (int waited = 0; waited < boundMs; waited += 50) {
    bool running = false;
    for (Child& c : children) {
      if (c.pid > 0 && c.status == -1 && waitpid(c.pid, &c.status, WNOHANG) != c.pid) c.status = -1;
      running = running || (c.pid > 0 && c.status == -1);
    }
    if (!running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> logs;
  for (Child& c : children) {
    if (c.pid > 0 && c.status == -1) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
    }
    std::ifstream in(c.log);
    logs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_TRUE(c.status != -1 && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0) << logs.back();
    EXPECT_NE(logs.back().find("[  PASSED  ] 1 test"), std::string::npos) << logs.back();
    fs::remove_all(c.root);
  }
  return logs;
}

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

inline int ChannelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(a >> s & 255) - int(b >> s & 255)));
  return d;
}

// Pixels of the square of half side r around (x, y) that differ by more than
// the threshold in some channel.
inline int DifferingAround(const Shot& a, const Shot& b, int x, int y, int r, int threshold = 24) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      n += a.OnScreen(x + dx, y + dy) && ChannelDistance(a.Pixel(x + dx, y + dy), b.Pixel(x + dx, y + dy)) > threshold;
  return n;
}

// Whether the pixel leans toward the colour: the colour's strongest channel
// stands out of the pixel's other two by 40 (so grey, white and the ground's
// dull colours do not count).
inline bool Leans(uint32_t pixel, uint32_t colour) {
  int k = 0;
  for (int c = 1; c < 3; ++c)
    if ((colour >> (8 * c) & 255) > (colour >> (8 * k) & 255)) k = c;
  const int strongest = int(pixel >> (8 * k) & 255);
  for (int c = 0; c < 3; ++c)
    if (c != k && strongest < int(pixel >> (8 * c) & 255) + 40) return false;
  return true;
}

// The screen size the image tests' pixel counts and distances were measured
// at (the game's default mode): they draw at it; the other tests draw at the
// smallest mode the game offers.
constexpr int kShotWidth = 1024, kShotHeight = 768;

// A game folder over the demo content (its archives, database and model
// files linked) with the demo map in its "Levels" folder.
inline void MakeDemoGameFolder(const std::string& home) {
  const fs::path demo = fs::path(BinaryDir()) / "demo";
  fs::create_directories(home + "/Archives");
  fs::create_directories(home + "/Levels");
  fs::create_directory_symlink(fs::absolute(demo / "Database"), home + "/Database");
  std::error_code ec;
  for (const char* folder : {"Models", "Meshes", "Skeletons", "Weights"})
    fs::create_directory_symlink(fs::absolute(demo / folder), home + "/" + folder, ec);
  for (const auto& entry : fs::directory_iterator(demo / "Archives"))
    fs::create_symlink(fs::absolute(entry.path()), home + "/Archives/" + entry.path().filename().string());
  const std::vector<uint8_t> map = kit::BuildDemoMap();
  std::ofstream(home + "/Levels/Demo.ksv", std::ios::binary)
      .write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
  const std::vector<uint8_t> menu = kit::BuildMenuSceneMap();
  std::ofstream(home + "/Levels/MenuScene.ksv", std::ios::binary)
      .write(reinterpret_cast<const char*>(menu.data()), std::streamsize(menu.size()));
  // A player profile of the built-in profile's name and values, so the front
  // end opens on its main menu rather than asking for a first profile.
  fs::create_directories(home + "/PlayerProfiles");
  kit::ProfileDesc player;
  player.name = player.fileName = u"Default";
  const std::vector<uint8_t> profile = kit::BuildProfile(player);
  std::ofstream(home + "/PlayerProfiles/profileDefault.kvf", std::ios::binary)
      .write(reinterpret_cast<const char*>(profile.data()), std::streamsize(profile.size()));
  const std::vector<uint8_t> current = kit::BuildCurrentProfileFile(u"Default");
  std::ofstream(home + "/PlayerProfiles/profiles.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(current.data()), std::streamsize(current.size()));
}

// `vorns -replay` of the replay in the folder ("Replay_Default.kvp"),
// headless, until its trace passes the tick or its end message shows
// (bounded); the log's text.
inline std::string PlayReplay(const std::string& folder, uint32_t lastTick) {
  const std::string home = folder + "/game";
  MakeDemoGameFolder(home);
  fs::create_directories(home + "/Replays");
  fs::copy_file(folder + "/Replay_Default.kvp", home + "/Replays/Replay_Default.kvp");
  fs::create_directories(folder + "/config");
  fs::create_directories(folder + "/run");
  std::vector<std::string> env = {"VORNS_HOME=" + home, "VORNS_TRACE=1", "SDL_VIDEODRIVER=offscreen",
                                  "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + folder + "/config",
                                  "XDG_RUNTIME_DIR=" + folder + "/run", "ASAN_OPTIONS=detect_leaks=0"};
  AddFrameCap(env);
  if (const char* cap = std::getenv("VORNS_FRAME_CAP")) env.push_back(std::string("VORNS_FRAME_CAP=") + cap);
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::string exe = BinaryDir() + "/app/vorns";
  std::vector<std::string> args = {exe, "-replay", "Replay_Default.kvp"};
  std::vector<char*> cargs, cenv;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const std::string log = folder + "/play.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "";
  const std::string past = "vorns: tick " + std::to_string(lastTick + 2) + " state";
  std::string text;
  for (int waited = 0; waited < 180000; waited += 100) {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.find(past) != std::string::npos || text.find("replay end message") != std::string::npos) break;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    for (int waited = 0; waited < 20000 && waitpid(pid, nullptr, WNOHANG) != pid; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
  }
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tick lines a replay's playback printed against those its recorded
// battle printed: the same lines to the last; on a difference, the first
// line where the two part.
inline void ExpectSameTickLines(const std::vector<std::string>& recorded, const std::vector<std::string>& played,
                                const std::string& what) {
  size_t first = 0;
  while (first < played.size() && first < recorded.size() && played[first] == recorded[first]) ++first;
  EXPECT_EQ(first, recorded.size()) << what << " parts from the recorded battle at: "
                                    << (first < recorded.size() ? recorded[first] : "the end") << " / "
                                    << (first < played.size() ? played[first] : "the end");
  EXPECT_EQ(played.size(), recorded.size());
}

// A child game drives the battle by input, writing its tick lines to
// "driven" and its replay into the folder the variable outVariable names;
// `vorns -replay` then plays that replay: both give the same ticks.
// alsoCheck, when given, checks more with the folder before it goes.
inline void ExpectTheReplayPlaysTheDrivenTicks(const char* runFlag, const std::string& filter,
                                               const char* outVariable, uint32_t ticks,
                                               const std::function<void(const std::string&)>& alsoCheck = nullptr) {
  char name[] = "/tmp/vorns-replay-XXXXXX";
  const std::string folder = mkdtemp(name);
  RunInChildProgram(runFlag, filter, 240000, {std::string(outVariable) + "=" + folder});
  const std::vector<std::string> driven = TickLines(folder + "/driven");
  ASSERT_TRUE(fs::exists(folder + "/Replay_Default.kvp"));
  const std::string play = PlayReplay(folder, ticks);
  KeepTickLines(folder + "/play.log", folder + "/played", ticks);
  const std::vector<std::string> played = TickLines(folder + "/played");
  if (alsoCheck) alsoCheck(folder);
  fs::remove_all(folder);
  EXPECT_NE(play.find("vorns: replay playing "), std::string::npos) << play;
  ASSERT_GE(driven.size(), size_t(ticks - 2));
  EXPECT_EQ(played, driven);
}

// The child's fixture: the game folder over the demo content with the demo
// map, the frames, the screenshots, and the shutdown a closed window runs.
class ChildGameTest : public ::testing::Test {
 protected:
  // False (skip the test) outside the child. keepVariable names the folder
  // that keeps the screenshots when set.
  bool PrepareGameFolder(const char* runFlag, const char* keepVariable) {
    const char* root = std::getenv(runFlag);
    if (!root) return false;
    root_ = root;
    home_ = root_ + "/game";
    MakeDemoGameFolder(home_);
    setenv("VORNS_HOME", home_.c_str(), 1);
    platform::SetBaseFolder(home_ + "/");
    const char* keep = std::getenv(keepVariable);
    keep_ = keep && *keep ? keep : "";
    return true;
  }

  // The game ends as a closed window ends it: the battle unloaded, the
  // shutdown sequence, the window gone (also after a failed check).
  void TearDown() override {
    if (!started_) return;
    OnClose();
    RunShutDown();
    platform::AppWindow::Destroy();
  }

  // The game started as `vorns -map Demo.ksv` in this process, drawing at the
  // given size, until its battle runs. The back buffer takes its size from
  // the game's settings (the player's choice of screen mode, 1024x768 when
  // none is set), not from the window: the size goes into the game folder's
  // settings file first. Software rendering costs in proportion to the
  // pixels: tests that read no pixel counts draw at the smallest mode.
  ::testing::AssertionResult StartDemoBattle(int width = 640, int height = 480) {
    return StartBattleFromCommandLine({"-map", "Demo.ksv"}, width, height);
  }
  // The demo mission in the game folder: its map and the scripts the build made.
  void AddDemoMission() {
    const std::vector<uint8_t> map = kit::BuildDemoMissionMap();
    std::ofstream(home_ + "/Levels/DemoMission.ksv", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
    std::filesystem::create_directory_symlink(std::filesystem::absolute(std::filesystem::path(BinaryDir()) / "demo" /
                                                                        "Scripts"),
                                              home_ + "/Scripts");
  }
  // A quick save lies in the game folder's saves (under any profile).
  bool QuickSaveWritten() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_ + "/Saves", ec))
      if (e.is_regular_file() && e.path().filename() == "QuickSave") return true;
    return false;
  }
  // `vorns -map DemoMission.ksv` in this process, with the script exports, until its battle runs.
  ::testing::AssertionResult StartDemoMission(int width, int height) {
    ScriptExports::Install();
    return StartBattleFromCommandLine({"-map", "DemoMission.ksv"}, width, height);
  }
  // The same with the program's arguments given (a network game's host or
  // client), until its battle runs.
  ::testing::AssertionResult StartBattleFromCommandLine(const std::vector<const char*>& arguments, int width = 640,
                                                        int height = 480, int boundMs = 120000) {
    if (!UseScreenMode(width, height)) return ::testing::AssertionFailure() << "no screen mode " << width << "x" << height;
    void* window = nullptr;
    if (::testing::AssertionResult up = LaunchProgram(arguments, width, height, window); !up) return up;
    Application& app = Application::Instance();
    if (!RunUntil([&] { return app.state == kStateBattle; }, boundMs))
      return ::testing::AssertionFailure() << "the battle did not load";
    return ::testing::AssertionSuccess();
  }

  // `vorns` with these arguments in this process, in a focused window of the
  // given size (returned in window), until its start-up ran.
  ::testing::AssertionResult LaunchProgram(const std::vector<const char*>& arguments, int width, int height,
                                          void*& window) {
    std::vector<const char*> argv = {"vorns"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProgramCommandLine().Set(int(argv.size()), argv.data());
    window = platform::AppWindow::Create("Kestrovar", width, height);
    if (!window) return ::testing::AssertionFailure() << "no window";
    Application& app = Application::Instance();
    app.window = window;
    app.hasFocus = app.active = app.foreground = 1;
    started_ = true;
    if (!RunStartUp(window)) return ::testing::AssertionFailure() << "the start-up failed";
    return ::testing::AssertionSuccess();
  }

  // The screen mode the game's settings file names, as the options screen
  // writes it; false for a size that is not one of the game's modes.
  bool UseScreenMode(int width, int height) {
    if (Z_Rasterizer::DisplayModeIndexFromSize(width, height) < 0) return false;
    const std::string ini = home_ + "/Vorns.ini";
    return platform::IniWriteString(ini, "VideoState", "Width", std::to_string(width).c_str()) &&
           platform::IniWriteString(ini, "VideoState", "Height", std::to_string(height).c_str());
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

  // n more frames drawn (and the ticks due between them).
  bool Frames(int n) {
    const uint32_t until = GameFrame::framesDrawn + uint32_t(n);
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // What the child's game wrote to its log so far.
  std::string Log() const {
    std::ifstream in(root_ + "/log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // The turns and ticks in the game's order until the test says done, with
  // no frame drawn between them: a loaded machine drawing on llvmpipe would
  // run the battle many times slower than the game's pace. Shots draw frames.
  static bool TickUntil(const std::function<bool()>& done, int ms = 300000) {
    GameClock& clock = GameClock::Instance();
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
      const uint32_t now = GameClock::TickCount();
      GameFrame::NetworkTickAndMeters(now);
      if (clock.TicksDue(now) > 0) {
        clock.Tick(now);
        continue;
      }
      // Nothing is due yet: the clock moves on to the next tick or turn
      // rather than this process sleeping until then (the steps the game
      // takes are the same; only the wait between them goes).
      const int32_t toTick = int32_t(clock.lastTickTime + clock.GetTickInterval() - now);
      const int32_t toTurn = int32_t(clock.lastTurnTime + clock.turnLength - now);
      GameClock::SkipAhead(uint32_t(std::clamp(std::min(toTick, toTurn), 1, 50)));
    }
    return true;
  }
  static bool TickFor(uint32_t gameMs) {
    const uint32_t until = GameClock::Instance().gameTime + gameMs;
    return TickUntil([until] { return GameClock::Instance().gameTime >= until; });
  }

  // The next drawn frame's screenshot.
  Shot TakeShot(const std::string& name) {
    Shot shot;
    GameFrame::ScreenshotRequested = 1;
    if (!RunUntil([] { return GameFrame::ScreenshotRequested == 0; }, 20000)) return shot;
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

  std::string root_, home_, keep_;
  bool started_ = false;
  std::vector<std::string> seen_;
};

}  // namespace childgame
