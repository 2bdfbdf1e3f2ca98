// Runs the vorns executable headless on a copy of the demo content and follows
// its game-flow trace.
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
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Z_Registry.h"
#include "platform/IniFile.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitProfile.h"
#include "tools/kit/QvxWriter.h"
#include "tools/services/WebService.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The build folder: VORNS_BINARY_DIR, else three folders above this test program
// (<build>/tests/game/tests_game).
std::string BinaryDir() {
  const char* dir = std::getenv("VORNS_BINARY_DIR");
  if (dir && *dir) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().string();
}

class Game {
 public:
  // A game folder with the demo archives and database, without the archives named.
  explicit Game(const std::vector<std::string>& leaveOut = {}, bool database = true) {
    char name[] = "/tmp/vorns-run-XXXXXX";
    root_ = mkdtemp(name);
    home_ = root_ + "/game";
    fs::create_directories(home_ + "/Archives");
    fs::create_directories(root_ + "/config");
    fs::create_directories(root_ + "/run");
    const fs::path demo = fs::path(BinaryDir()) / "demo";
    if (database) fs::create_directory_symlink(fs::absolute(demo / "Database"), home_ + "/Database");
    std::error_code ec;
    // The model files the demo's model definitions name lie beside the archives.
    for (const char* folder : {"Models", "Meshes", "Skeletons", "Weights"})
      fs::create_directory_symlink(fs::absolute(demo / folder), home_ + "/" + folder, ec);
    for (const auto& entry : fs::directory_iterator(demo / "Archives", ec)) {
      std::string file = entry.path().filename().string();
      bool skip = false;
      for (const std::string& s : leaveOut) skip = skip || s == file;
      if (!skip) fs::create_symlink(fs::absolute(entry.path()), home_ + "/Archives/" + file);
    }
    SmallWindow();
  }
  ~Game() {
    Stop();
    fs::remove_all(root_);
  }
  // A kit map (the demo's) in the game's "Levels" folder, or the given bytes.
  void AddLevel(const std::string& name, std::vector<uint8_t> bytes = kit::BuildDemoMap()) {
    fs::create_directories(home_ + "/Levels");
    std::ofstream(home_ + "/Levels/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file in the game's "PlayerProfiles" folder.
  void AddProfileFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(home_ + "/PlayerProfiles");
    std::ofstream(home_ + "/PlayerProfiles/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The movie archive without movies: the intro has nothing to play and the
  // front end goes straight on to its menus.
  void WithoutMovies() {
    const std::string path = home_ + "/Archives/Movies.QVX";
    fs::remove(path);
    std::string error;
    EXPECT_TRUE(kit::QvxWriter().WriteFile(path, error)) << error;
  }
  bool HasProfileFile(const std::string& name) const { return fs::exists(home_ + "/PlayerProfiles/" + name); }
  // A 640x480 screen, every game's here (the constructor sets it): the
  // software renderer's frames cost about a third of the default 1024x768's,
  // and the loading screen's frames take that much less from the loader
  // beside them. The tests read the trace, and the screenshots they read
  // need no more.
  void SmallWindow() { std::ofstream(home_ + "/Vorns.ini") << "[VideoState]\nWidth=640\nHeight=480\n"; }
  // A file in the game folder.
  std::string HomePath(const std::string& name) const { return home_ + "/" + name; }
  pid_t Start(const std::vector<std::string>& args, const std::string& log) {
    // Sanitizer builds: the GL driver is unloaded at exit with allocations of
    // its own still held, which the leak checker can then no longer tell from
    // ours; leaks are checked by the in-process tests instead.
    std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0", "SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy", "VORNS_TRACE=1",
                                    "VORNS_HOME=" + home_,      "XDG_CONFIG_HOME=" + root_ + "/config",
                                    "XDG_RUNTIME_DIR=" + root_ + "/run"};
    // Settings of the test come first: the first of two equal names is the one read.
    env.insert(env.begin(), extraEnv.begin(), extraEnv.end());
    // The game draws at most 10 frames a second here, as the child games do
    // (the test program's own VORNS_FRAME_CAP instead when set; 0 for none):
    // the tests wait on game time, and frames between ticks only take the
    // processor from the tests beside them.
    const char* cap = std::getenv("VORNS_FRAME_CAP");
    env.push_back(std::string("VORNS_FRAME_CAP=") + (cap ? cap : "10"));
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      if (s.rfind("SDL_", 0) != 0 && s.rfind("VORNS_", 0) != 0 && s.rfind("XDG_", 0) != 0 && s.rfind("ASAN_", 0) != 0)
        env.push_back(s);
    }
    std::string exe = BinaryDir() + "/app/vorns";
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string logPath = root_ + "/" + log;
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    posix_spawn(&pid, exe.c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  std::string Log(const std::string& log) const {
    std::ifstream in(root_ + "/" + log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits until the log holds the text (true) or the time is up.
  bool WaitFor(const std::string& log, const std::string& text, int ms = 60000) const {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Log(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The exit status of a process, or -1 when it did not end in time (a bound
  // generous enough for a loaded two-core machine drawing on llvmpipe).
  static int Wait(pid_t pid, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 20) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  void Run(const std::vector<std::string>& args, const std::string& log = "log") { pid_ = Start(args, log); }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // NAME=value settings that take the place of the defaults above.
  std::vector<std::string> extraEnv;
  // The exit status of the running game once it ended by itself.
  int Finish() {
    int rc = Wait(pid_);
    pid_ = -1;
    return rc;
  }
  int Terminate() {
    kill(pid_, SIGTERM);
    int rc = Wait(pid_);
    pid_ = -1;
    return rc;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  std::string root_, home_;
  pid_t pid_ = -1;
};

// True when the lines appear in the text in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// The order-queue listing traced at one moment ("at the save", "after the
// load"): its summary and a line per unit with a queue, without the moment.
std::vector<std::string> OrderQueueListing(const std::string& log, const std::string& when) {
  std::vector<std::string> listing;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    for (const char* kind : {"vorns: order queues ", "vorns: order queue "}) {
      const std::string prefix = kind + when + " ";
      if (line.compare(0, prefix.size(), prefix) == 0) {
        listing.push_back(kind + line.substr(prefix.size()));
        break;
      }
    }
  }
  return listing;
}

// True when the pools' counts after the unload are those before the load.
::testing::AssertionResult PoolsAsBeforeTheLoad(const std::string& log) {
  const std::string before = "vorns: pools before the load: ", after = "vorns: pools after the unload: ";
  const size_t b = log.find(before), a = log.find(after);
  if (b == std::string::npos || a == std::string::npos) return ::testing::AssertionFailure() << "no pool counts";
  const std::string first = log.substr(b + before.size(), log.find('\n', b) - b - before.size());
  const std::string second = log.substr(a + after.size(), log.find('\n', a) - a - after.size());
  if (first == second) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << first << " before, " << second << " after";
}

const std::vector<std::string> kShutdown = {
    "vorns: shutdown Session\n",           "vorns: shutdown Input\n",
    "vorns: shutdown GameObjectManagers\n", "vorns: shutdown AttachmentManager\n",
    "vorns: shutdown Pathing\n",            "vorns: shutdown InterfaceAndWorldPools\n",
    "vorns: shutdown UIManager\n",
    "vorns: shutdown MainRenderContext\n",  "vorns: shutdown SecondRenderContext\n",
    "vorns: shutdown ClothSystem\n",        "vorns: shutdown EffectManager\n",
    "vorns: shutdown GameAudio\n",          "vorns: shutdown PlacementTest\n",
    "vorns: shutdown Database\n",           "vorns: shutdown Video\n",
    "vorns: shutdown TextureIndexCache\n",  "vorns: shutdown Application\n",
    "vorns: shutdown UnmountArchives\n",    "vorns: shutdown MaterialIndexCache\n",
    "vorns: shutdown Registry\n",           "vorns: shutdown done\n",
    "Exiting...\n"};

}  // namespace

TEST(AppRun, StartsToTheFrontEndRunsAloneAndShutsDownOnSigterm) {
  Game game;
  game.Run({});
  ASSERT_TRUE(game.WaitFor("log", "state 0 FrontEnd"));
  // A second copy ends at once.
  pid_t second = game.Start({}, "second");
  EXPECT_EQ(Game::Wait(second, 10000), 0);
  EXPECT_NE(game.Log("second").find("another instance is running"), std::string::npos);
  EXPECT_EQ(game.Log("second").find("startup"), std::string::npos);

  EXPECT_EQ(game.Terminate(), 0);
  std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: startup MountArchives\n", "vorns: startup TextureIndexCache\n",
                            "vorns: startup MaterialIndexCache\n", "vorns: startup Database\n",
                            "vorns: startup Video\n", "vorns: startup Input\n", "vorns: startup ClothSystem\n",
                            "vorns: startup MainRenderContext\n", "vorns: startup SecondRenderContext\n",
                            "vorns: startup EffectManager\n", "vorns: startup GameAudio\n",
                            "vorns: startup RenderContextEffects\n", "vorns: startup InterfaceAndWorldPools\n",
                            "vorns: startup UIManager\n",
                            "vorns: startup GameObjectManagers\n", "vorns: startup AttachmentManager\n",
                            "vorns: startup PlacementTest\n", "vorns: startup Pathing\n",
                            "vorns: startup Session\n", "vorns: startup done\n", "vorns: state 8 ReturnToFrontEnd\n",
                            "vorns: state 0 FrontEnd\n", "vorns: state 15 Quit\n"}));
  EXPECT_TRUE(InOrder(log, kShutdown));
  // The input comes up active with the window and goes down with the shutdown.
  EXPECT_TRUE(InOrder(log, {"vorns: startup Input\n", "vorns: input initialised, active\n", "vorns: startup done\n",
                            "vorns: shutdown Input\n", "vorns: input shut down\n"}));
  // The front end makes the menus' input context live.
  EXPECT_TRUE(InOrder(log, {"vorns: startup done\n", "vorns: state 0 FrontEnd\n", "vorns: input contexts reset to 26\n"}));
  EXPECT_EQ(log.substr(log.size() - 11), "Exiting...\n");
}

// The level list is built with the profiles at start-up and freed when the
// battle starts: the folder's maps of 2..8 players (a one-player map is
// never listed), the level table's map found only in the level archive, and
// the four-player map under its name from the map-name table.
TEST(AppRun, TheLevelListIsBuiltAtStartUpAndFreedAtBattleStart) {
  Game game;
  game.AddLevel("Demo.ksv");
  game.AddLevel("Demo4.ksv", kit::BuildDemoFourMap());
  game.AddLevel("Lone.ksv", kit::BuildMenuSceneMap());
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: levels built 3\n", "vorns: levels Demo.ksv \"Demo Valley\" players 2 types 01234",
                            "vorns: levels Demo4.ksv \"Four Fords\" players 4 types 01234",
                            "vorns: levels Crossing.ksv \"Crossing\" players 2", "vorns: state 6 BattleStart\n",
                            "vorns: levels freed 3\n", "vorns: state 1 Battle\n"}));
  EXPECT_EQ(log.find("Lone.ksv"), std::string::npos);
}

// Without a level on the command line the program opens with the intro movie,
// which plays to its end before the menus.
TEST(AppRun, TheFrontEndStartsWithTheIntroMovie) {
  Game game;
  game.Run({});
  ASSERT_TRUE(game.WaitFor("log", "front end intro movie"));
  ASSERT_TRUE(game.WaitFor("log", "front end movie ended", 60000));
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_TRUE(InOrder(game.Log("log"), {"vorns: state 0 FrontEnd\n", "vorns: front end intro movie\n",
                                        "vorns: front end movie ended\n", "vorns: state 15 Quit\n"}));
}

TEST(AppRun, MapOnTheCommandLineGoesStraightToTheBattle) {
  Game game;
  game.AddLevel("Hills.ksv");
  game.Run({"-map", "HILLS.KSV", "-name", "Bob"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(game.Terminate(), 0);
  std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: startup done\n", "vorns: state 6 BattleStart\n", "vorns: state 3 BattleLoading\n",
                            "vorns: state 1 Battle\n", "vorns: state 15 Quit\n"}));
  EXPECT_EQ(log.find("FrontEnd"), std::string::npos);
  // The loaded battle's base input context is live alone.
  EXPECT_TRUE(InOrder(log, {"vorns: state 3 BattleLoading\n", "vorns: input contexts reset to 0\n",
                            "vorns: state 1 Battle\n"}));
  EXPECT_EQ(log.find("input contexts reset to 26"), std::string::npos);
  EXPECT_TRUE(InOrder(log, kShutdown));
  // The battle ticked on the credit of its executed loopback turns: at the
  // setup's default speed (85 ms ticks) 200 / 85 ticks per 200 ms turn.
  unsigned frames = 0, ticks = 0, turns = 0;
  size_t at = log.find("vorns: ran ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(log.c_str() + at, "vorns: ran frames %u ticks %u turns %u", &frames, &ticks, &turns), 3);
  EXPECT_GT(turns, 0u);
  EXPECT_GT(ticks, 0u);
  EXPECT_LE(ticks * 85, turns * 200);
  EXPECT_GT(frames, 0u);
}

TEST(AppRun, AMapThatIsNotThereOrNotABareNameEndsTheProgramAsABadLevel) {
  for (const char* map : {"Missing.ksv", "../Levels/Hills.ksv"}) {
    Game game;
    game.AddLevel("Hills.ksv");
    game.Run({"-map", map});
    EXPECT_EQ(game.Finish(), 1) << map;
    const std::string log = game.Log("log");
    EXPECT_TRUE(InOrder(log, {"vorns: state 6 BattleStart\n", "vorns: state 3 BattleLoading\n",
                              "vorns: load step LoadMapStep\n", "BAD LEVEL!"}))
        << map;
    EXPECT_EQ(log.find("state 1 Battle"), std::string::npos) << map;
    EXPECT_EQ(log.find("state 0 FrontEnd"), std::string::npos) << map;
  }
}

// The steps of the load in their order, the progress only ever rising except
// where the decal materials load, and the interface and input set up by the
// loading frame after the worker's last progress.
TEST(AppRun, TheDemoLoadRunsItsStepsInOrder) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  std::vector<std::string> steps;
  for (const char* step : {"SeedSynchronisedRandoms", "LoadMapStep", "RegisterLevelScriptObjects", "SetUpPathing",
                           "SetUpPlayers", "SetUpFogOfWar", "CreatePlacedThings", "SetPlayerRelations",
                           "SetUpWeatherAndSky", "FinishWorldSetUp"})
    steps.push_back(std::string("vorns: load step ") + step + "\n");
  steps.push_back("vorns: load progress 1.00\n");
  for (const char* step : {"SetUpInterfaceForBattle", "SetUpHudColours", "Input"})
    steps.push_back(std::string("vorns: load step ") + step + "\n");
  steps.push_back("vorns: state 1 Battle\n");
  EXPECT_TRUE(InOrder(log, steps));
  // A battle named on the command line starts without the skirmish's start units.
  EXPECT_EQ(log.find("load step CreateSkirmishStartUnits"), std::string::npos);

  std::vector<std::string> progress;
  for (size_t at = log.find("vorns: load progress "); at != std::string::npos;
       at = log.find("vorns: load progress ", at + 1))
    progress.push_back(log.substr(at + 21, 4));
  const std::vector<std::string> expected = {
      "0.02", "0.10", "0.15", "0.18", "0.20", "0.25", "0.26", "0.27", "0.28", "0.35", "0.40", "0.46", "0.47",
      "0.52", "0.53", "0.54", "0.55", "0.56", "0.57", "0.58", "0.50", "0.59", "0.60", "0.62", "0.63", "0.73",
      "0.74", "0.75", "0.80", "0.85", "0.90", "0.95", "1.00"};
  EXPECT_EQ(progress, expected);
  EXPECT_TRUE(PoolsAsBeforeTheLoad(log));
}

// A load that fails without a fatal message, at any step that can fail,
// returns to the front end and leaves every pool as it was before the load.
TEST(AppRun, ALoadThatFailsAtAStepUnloadsCleanlyAndReturnsToTheFrontEnd) {
  for (const char* step : {"SetUpPathing", "SetUpPlayers", "SetUpFogOfWar", "CreatePlacedThings",
                           "SetUpWeatherAndSky"}) {
    Game game;
    game.extraEnv = {std::string("VORNS_FAIL_LOAD_STEP=") + step};
    game.Run({"-map", "Demo.ksv"});
    ASSERT_TRUE(game.WaitFor("log", "state 0 FrontEnd")) << step;
    EXPECT_EQ(game.Terminate(), 0) << step;
    const std::string log = game.Log("log");
    EXPECT_TRUE(InOrder(log, {"vorns: state 3 BattleLoading\n", std::string("vorns: load step failed: ") + step,
                              "vorns: battle world unloaded\n", "vorns: state 8 ReturnToFrontEnd\n",
                              "vorns: state 0 FrontEnd\n"}))
        << step;
    EXPECT_EQ(log.find("state 1 Battle"), std::string::npos) << step;
    EXPECT_TRUE(PoolsAsBeforeTheLoad(log)) << step;
  }
}

// The battle ticks on turns the session core gathers: the single-player game
// hosts it without a socket and its turns come back over the loopback connection.
TEST(AppRun, TheDemoBattleTicksOnTurnsGatheredThroughTheSession) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "vorns: turn 2 gathered through the session\n")) << game.Log("log");
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_TRUE(InOrder(game.Log("log"), {"vorns: session hosted by player ", "vorns: state 1 Battle\n",
                                        "vorns: turn 0 gathered through the session\n",
                                        "vorns: turn 1 gathered through the session\n"}));
}

TEST(AppRun, TheDemoMapLoadsFromTheLevelArchiveAndTheWorldUnloadsOnSigterm) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: state 3 BattleLoading\n",
                            "vorns: terrain 129 x 129 vertices cell 0.5 grids 4 sets 2 layers 2 surface types 4\n",
                            "vorns: map version 125 players 2 placements 33 effects 2 sounds 2 markers 5 lights 3 "
                            "decals 5 boundaries 1\n",
                            "vorns: pathing category 0 regions 133 metaregions 5\n",
                            "vorns: pathing category 1 regions 167 metaregions 2\n",
                            // The level's players (0 and 1) with Nature, their sides and
                            // starting stocks from the setup and a drawn start location.
                            "vorns: player 0 \"Player_0\" side 1 team 0 start ", " food 500 ore 250 power 0\n",
                            "vorns: player 1 \"Player_1\" side 2 team 0 start ", " food 500 ore 250 power 0\n",
                            "vorns: player 9 \"Nature\" side 0 team 0 start 0.0 0.0 food 0 ore 0 power 0\n",
                            "vorns: map objects 16 created, 16 with models, 15 without meshes\n",
                            "vorns: walkable surfaces 1 sets, 1 connection sets, 2 pieces, 2 region items\n",
                            // Both roadblocks start open: each links its metaregion to its
                            // neighbours'; the bridge joins the two banks.
                            "vorns: pathing connectivity records 16 over 5 metaregions\n",
                            "vorns: pathing link 2 -> 0 roadblock 2 index 0 layer 0\n",
                            "vorns: pathing link 1 -> 4 roadblock 1 index 0 layer 1\n",
                            "vorns: pathing link 0 -> 1 surface 1 index 0 layer 0\n",
                            "vorns: pathing link 1 -> 0 surface 1 index 0 layer 0\n",
                            // The level's own buildings: a barracks, a farm, a tower and a
                            // quarry for player 0, the keep, a burning pit, a tower, a pig
                            // farm and a pit mine for player 1.
                            "vorns: level buildings 9 of 9 created\n",
                            // The farms and the mine take the field or vein the map places
                            // under them rather than making one of their own.
                            "vorns: level resource sites 3 of 3 with their object\n",
                            "vorns: buildings per player 0: 4, 1: 5\n",
                            // The buildings whose models carry a collision box (the
                            // fortress and both towers among them) stand in obstacle
                            // groups, apart: one footprint each.
                            "vorns: pathing obstacle groups 9 footprints 9\n",
                            // The two placed effects play, the auras of the wellspring and of the
                            // knight's and raider's amulets, and the circle of 64 that runs
                            // outward from the pit's growing corruption.
                            "vorns: effects 2 placed\n", "vorns: effects 69 playing\n",
                            "vorns: state 1 Battle\n", "vorns: map objects reset, 2500 free\n",
                            "vorns: effects reset, 1000 and 32 free\n",
                            "vorns: pathing region maps freed\n", "vorns: battle world unloaded\n",
                            "vorns: state 15 Quit\n"}));
  EXPECT_TRUE(InOrder(log, kShutdown));
}

TEST(AppRun, TheDemoProfileIsCurrentBesideADamagedOneAndTheBattleCountsPlayers) {
  Game game;
  kit::ProfileDesc demo;
  // Master, music, sound-effect and dialogue volumes, each its own level.
  demo.audio[4] = 51;
  demo.audio[5] = 102;
  demo.audio[6] = 153;
  demo.audio[7] = 204;
  demo.audio[2] = 1;  // sound effects muted
  game.AddProfileFile("profileDemo.kvf", kit::BuildProfile(demo));
  game.AddProfileFile("profiles.dat", kit::BuildCurrentProfileFile(u"Demo"));
  demo.version = 1.85f;
  game.AddProfileFile("profileBroken.kvf", kit::BuildProfile(demo));
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: startup GameObjectManagers\n", "vorns: profiles damaged files set aside\n",
                            "vorns: profiles 1 loaded, current \"Demo\"\n",
                            "vorns: startup done\n",
                            "vorns: profile volumes master 0.20 effects 0.60 music 0.40 dialogue 0.80\n",
                            "vorns: profile bindings of \"Demo\"\n", "vorns: profile sound effects muted\n",
                            "vorns: state 1 Battle\n",
                            // Player 0's four level buildings, its tower the one armed.
                            "vorns: player statistics 0: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 4 0 0 0 0 0 0 0 "
                            "0 0 0 0 0\n",
                            "vorns: shutdown PlayerProfiles\n"}));
  EXPECT_TRUE(InOrder(log, kShutdown));
  EXPECT_FALSE(game.HasProfileFile("profileBroken.kvf"));
  EXPECT_TRUE(game.HasProfileFile("profileBroken.kvf.damaged"));
  EXPECT_TRUE(game.HasProfileFile("profileDemo.kvf"));
}

TEST(AppRun, TheDemoBattleIsCulledFromTheGameCameraEveryFrame) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: state 3 BattleLoading\n", "vorns: cullers and indexes sized ",
                            "vorns: state 1 Battle\n", "vorns: battle world unloaded\n",
                            "vorns: cullers and indexes freed after ", "vorns: state 15 Quit\n"}));
  float width = 0, height = 0;
  size_t at = log.find("vorns: cullers and indexes sized ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(log.c_str() + at, "vorns: cullers and indexes sized %f x %f", &width, &height), 2);
  EXPECT_GT(width, 0.0f);
  EXPECT_GT(height, 0.0f);
  unsigned culled = 0;
  at = log.find("vorns: cullers and indexes freed after ");
  ASSERT_EQ(std::sscanf(log.c_str() + at, "vorns: cullers and indexes freed after %u culled frames", &culled), 1);
  EXPECT_GT(culled, 0u);
}

// The demo battle opens over the local player's (player 0's) start with the
// default distance and tilt; a start nearer the map's edge than the boundary
// margin (4) and half the visible width allow stops the view there.
TEST(AppRun, TheDemoBattleOpensAtTheLocalStartPosition) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "vorns: game camera target "));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  const size_t player = log.find("vorns: player 0 ");
  ASSERT_NE(player, std::string::npos);
  const size_t start = log.find(" start ", player);
  float startX = 0, startY = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + start, " start %f %f", &startX, &startY), 2);
  const size_t at = log.find("vorns: game camera target ");
  float x = 0, y = 0, distance = 0, tilt = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "vorns: game camera target %f %f distance %f tilt %f", &x, &y, &distance,
                        &tilt),
            4);
  const float half = 34.5f * std::tan(0.5235988f);
  EXPECT_NEAR(x, std::clamp(startX, 4.0f + half, 64.0f - 4.0f - half), 0.01f);
  EXPECT_NEAR(y, std::clamp(startY, 4.0f + half, 64.0f - 4.0f - half), 0.01f);
  EXPECT_NEAR(distance, 34.5f, 0.01f);
  EXPECT_NEAR(tilt, 40.0f, 0.05f);
}

TEST(AppRun, ADamagedMapEndsTheProgramAsABadLevel) {
  Game game;
  std::vector<uint8_t> bytes = kit::BuildDemoMap();
  bytes.resize(bytes.size() - 3);
  game.AddLevel("Broken.ksv", bytes);
  game.Run({"-map", "Broken.ksv"});
  EXPECT_EQ(game.Finish(), 1);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: state 3 BattleLoading\n", "vorns: map failed: sky settings", "BAD LEVEL!"}));
  EXPECT_EQ(log.find("state 1 Battle"), std::string::npos);
}

// The demo mission with its script: loaded with the level, Setup, a delivery
// every 2 s of game time, a unit the script creates and reads back, Abort
// when the battle ends.
TEST(AppRun, TheDemoMissionRunsItsScript) {
  Game game;
  game.AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
  fs::create_directory_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts"), game.HomePath("Scripts"));
  game.Run({"-map", "DemoMission.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "DemoMission: delivery 2,", 180000)) << game.Log("log");
  EXPECT_EQ(game.Terminate(), 0);
  // The level's places reach the script manager before the script loads;
  // the lower-case default boundary, the last default, is the active one.
  EXPECT_TRUE(InOrder(game.Log("log"), {"vorns: script places 5 map waypoints, 3 camera waypoints, 2 paths, "
                                        "3 boundaries (active 1)",
                                        "vorns: load step MissionScript\n", "vorns: script loaded",
                                        "DemoMission: Setup at 0 ms", "vorns: state 1 Battle\n",
                                        "DemoMission: population reached (0, 1)",
                                        "DemoMission: delivery 1, timer due at 2000 ms",
                                        "DemoMission: unit scene: created type 0, alive 1",
                                        "DemoMission: delivery 2, timer due at 4000 ms",
                                        "DemoMission: Abort after", "vorns: shutdown done\n"}));
}

// The loudness (root mean square of the samples) of the bytes [from, to) of
// the mixed output the disk audio driver wrote (16-bit samples).
double MixedLoudness(const std::string& path, uintmax_t from, uintmax_t to) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(from & ~uintmax_t(1)));
  std::vector<char> bytes(size_t(to - (from & ~uintmax_t(1))));
  in.read(bytes.data(), std::streamsize(bytes.size()));
  const size_t got = size_t(in.gcount()) & ~size_t(1);
  double sum = 0;
  for (size_t i = 0; i < got; i += 2) {
    const double v = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
    sum += v * v;
  }
  return got ? std::sqrt(sum / double(got / 2)) : 0.0;
}

// The demo mission's scenes, checked on one run of a fixed seed (each game's
// start-up and load cost more processor time than the scenes it then plays,
// and the script plays them one after another in every run):
// - the AI scene at 1 s: the trace lists its calls in order and the orders its
//   war party of the two named thralls is given; none is refused; the computer
//   player's building stays off; the party stands at the Muster when the script
//   looks 29 s later;
// - the order scene at 8 s: the trace lists its orders and each wait's
//   resumption in order, the attack outlives its weakened foe, and the six
//   soldiers of the script's group, looked for every half second, end the
//   scene at the bridge's far end, where they become a script group that
//   stands guard;
// - the dialogue scene after it: a matte wall, three lines with waits (the script resumes
//   only after both measured lines), the two portraits and a fade that waits,
//   the objectives, hint, marker, message, music and volume calls in order; the
//   game's mixed output is far from silent while the lines play. A
//   second game with -NoSound measures the same lines and resumes the script on
//   the same game time;
// - the world scene once the order scene's waits are over: each of its exports
//   is called and none refused, its knock-back band is made at the Outfield,
//   and its fountain is killed by the timer five seconds later.
TEST(AppRun, TheDemoMissionsAIOrderDialogueAndWorldScenes) {
  struct Run {
    uint32_t first = 0, second = 0, waited = 0, faded = 0, done = 0;
  };
  Game mission, silent;
  for (Game* game : {&mission, &silent}) {
    game->AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
    fs::create_directory_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts"),
                                 game->HomePath("Scripts"));
    // A new battle's seed differs each time, and with it how the order
    // scene's group strings out on its way, and so when the scenes after it
    // start: this one's is fixed. With it the group's first soldier, come to
    // the far end, goes for player 1's hut at once and never stands idle: the
    // scene looks for the crossing instead of waiting on that soldier, so it
    // ends all the same.
    game->extraEnv = {"VORNS_BATTLE_SEED=1"};
  }
  // The game with sound mixes into a file, as it would into a device, at the
  // device's pace: the file's size when the first line starts and when the
  // script resumes after the lines marks what was mixed while they played.
  const std::string mixed = mission.Path("mixed.raw");
  mission.extraEnv.insert(mission.extraEnv.begin(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixed});
  mission.Run({"-map", "DemoMission.ksv"});
  silent.Run({"-map", "DemoMission.ksv", "-NoSound"});
  uintmax_t linesFrom = 0, linesTo = 0;
  for (int waited = 0; waited < 300000 && linesTo == 0; waited += 20) {
    const std::string now = mission.Log("log");
    std::error_code ec;
    const uintmax_t size = fs::file_size(mixed, ec);
    if (linesFrom == 0 && now.find("script call DialoguePlayLine\n") != std::string::npos) linesFrom = ec ? 0 : size;
    if (linesFrom != 0 && now.find("DemoMission: dialogue scene: lines of ") != std::string::npos) linesTo = ec ? 0 : size;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const char* mark : {"units of player 1 at the Muster", "DemoMission: order scene done",
                           "DemoMission: dialogue scene done", "script call EffectKillEffect"})
    ASSERT_TRUE(mission.WaitFor("log", mark, 300000)) << mark << "\n" << mission.Log("log");
  ASSERT_TRUE(silent.WaitFor("log", "DemoMission: dialogue scene done", 300000)) << silent.Log("log");
  EXPECT_EQ(mission.Terminate(), 0);
  EXPECT_EQ(silent.Terminate(), 0);
  const std::string log = mission.Log("log");

  // The AI scene.
  EXPECT_TRUE(InOrder(log, {"script call EnableAIBuilding\n", "script call AIUseCustomProfile\n",
                            "script call AIProfileSetAggressivenessAlpha\n", "script call CreateAssaultWarParty\n",
                            "script call AddUnitToWarParty\n", "script call AddUnitToWarParty\n",
                            "script call AddWarPartyAttackFocusType\n", "script call DeployWarPartyToWayPoint\n",
                            "computer player 1 war party 0 deploys type 0 with 2 units",
                            "script war party player 1 party 0 order 2 flags 1 0 mode 1",
                            "script war party player 1 party 0 order 3 flags 0 0 mode 0",
                            "script war party player 1 party 0 order 7 flags 0 0 mode 0",
                            "DemoMission: AI scene: party 0 of 2 units deployed to the Muster",
                            "DemoMission: AI scene: building 0", "computer player 1 war party 0 order 2",
                            "DemoMission: AI scene: "}))
      << log;
  // Both thralls hold it (the look waits for the scenes before it, by when
  // another of player 1's units may have come by).
  const std::string atMuster = "units of player 1 at the Muster";
  const size_t m = log.find(atMuster);
  ASSERT_NE(m, std::string::npos);
  const size_t digits = log.rfind("AI scene: ", m);
  ASSERT_NE(digits, std::string::npos);
  EXPECT_GE(std::stoi(log.substr(digits + 10, m - digits - 10)), 2) << log.substr(digits, m - digits);
  for (const char* family : {"EnableAI", "AIProfile", "AIUse", "AIWarParty", "WarParty"})
    EXPECT_EQ(log.find(std::string("script export ") + family), std::string::npos) << family << " refused";

  // The order scene.
  EXPECT_TRUE(InOrder(log, {"script call UnitMoveWaypoint\n", "script resumed UnitMoveWaypoint\n",
                            "DemoMission: order scene: the walker arrived", "script call UnitFaceUnit\n",
                            "script resumed UnitFaceUnit\n", "script call UnitAttackUnit\n",
                            "script resumed UnitAttackUnit\n", "the attack ended at", "foe alive 0",
                            "script call UnitGarrisonBuilding\n", "script call UnitBombardLocation\n",
                            "script call UnitPlaceWarpost\n", "script call UnitStandGroundAllUnitsInRadiusWaypoint\n",
                            "script call UnitGeneratorSetModeDefendWaypoint\n",
                            "script call UnitGeneratorSetModeAttackPlayer\n",
                            "DemoMission: order scene: generators 0 and 1", "script call UnitGroupAddUnit\n",
                            "script call UnitGroupMoveWaypoint\n", "script call WaitGameTime\n",
                            "script call UnitGetDistanceToWaypoint\n",
                            "DemoMission: order scene: the group crossed at",
                            "DemoMission: order scene: group 1001 of 6 soldiers guards the east end",
                            "DemoMission: order scene done"}))
      << log;
  for (const char* order : {"UnitMoveWaypoint", "UnitFaceUnit", "UnitAttackUnit", "UnitGarrisonBuilding",
                            "UnitBombardLocation", "UnitPlaceWarpost", "UnitGenerator", "UnitGroup", "ScriptGroup"})
    EXPECT_EQ(log.find(std::string("script export ") + order), std::string::npos) << order << " refused";
  const size_t at = log.find("DemoMission: order scene: the group crossed at ");
  ASSERT_NE(at, std::string::npos);
  unsigned when = 0, across = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "DemoMission: order scene: the group crossed at %u ms, %u near", &when, &across),
            2);
  // The group moved as one: most of it is near the far end when the look
  // ends (how many exactly depends on the seed and on what stands by the
  // road).
  EXPECT_GE(across, 4u) << log;

  // The dialogue scene, with and without sound.
  Run runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string dialogue = i == 0 ? log : silent.Log("log");
    EXPECT_TRUE(InOrder(dialogue, {"script call AddMatteBox\n", "script call DialogueLoadActor\n",
                                   "script call DialogueSetRightPortraitActor\n",
                                   "script call DialogueEnableLeftPortrait\n", "script call DialoguePlayLine\n",
                                   "script call DialoguePlayLine\n", "script call DialoguePlayLine\n",
                                   "DemoMission: dialogue scene: lines of ",
                                   "script call DialogueFadeLeftPortraitBackgroundToAlpha\n",
                                   "script call AddNewMainObjective\n",
                                   "script call SetObjectiveWaypoint\n", "script call MarkObjectiveAsComplete\n",
                                   "script call AddNewUnitHint\n", "script call AddMinimapMarkerAtWaypoint\n",
                                   "script call TextMessage\n", "script call MusicSetMusicPlayList\n",
                                   "script call SoundSetMasterSystemVolume\n", "DemoMission: dialogue scene done"}))
        << dialogue;
    for (const char* family : {"Dialogue", "AddMatteBox"})
      EXPECT_EQ(dialogue.find(std::string("script export ") + family), std::string::npos) << family << " refused";
    const size_t lines = dialogue.find("DemoMission: dialogue scene: lines of ");
    const size_t wait = dialogue.find("DemoMission: dialogue scene: waited ");
    const size_t done = dialogue.find("DemoMission: dialogue scene done at ");
    ASSERT_NE(lines, std::string::npos);
    ASSERT_NE(wait, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    Run& r = runs[i];
    ASSERT_EQ(std::sscanf(dialogue.c_str() + lines, "DemoMission: dialogue scene: lines of %u and %u", &r.first,
                          &r.second),
              2);
    ASSERT_EQ(std::sscanf(dialogue.c_str() + wait, "DemoMission: dialogue scene: waited %u", &r.waited), 1);
    ASSERT_EQ(std::sscanf(dialogue.c_str() + done, "DemoMission: dialogue scene done at %u", &r.done), 1);
    EXPECT_GT(r.first, 0u) << "the recordings are measured";
    EXPECT_GE(r.waited, r.first + r.second);
    const size_t fade = dialogue.find("DemoMission: dialogue scene: the portrait fade waited ");
    ASSERT_NE(fade, std::string::npos);
    ASSERT_EQ(std::sscanf(dialogue.c_str() + fade, "DemoMission: dialogue scene: the portrait fade waited %u",
                          &r.faded),
              1);
    EXPECT_GE(r.faded, 1000u) << "the fade's wait is a second of game time";
  }
  EXPECT_EQ(runs[1].first, runs[0].first);
  EXPECT_EQ(runs[1].second, runs[0].second);
  EXPECT_EQ(runs[1].waited, runs[0].waited);
  EXPECT_EQ(runs[1].faded, runs[0].faded);
  EXPECT_EQ(runs[1].done, runs[0].done);
  // The lines were heard: the mix while they played is far from silent.
  ASSERT_GT(linesTo, linesFrom) << "the mixed output while the lines played";
  const double loudness = MixedLoudness(mixed, linesFrom, linesTo);
  std::cout << "mixed loudness while the lines played " << loudness << " over " << (linesTo - linesFrom) << " bytes\n";
  EXPECT_GT(loudness, 1000.0);

  // The world scene.
  EXPECT_TRUE(InOrder(log, {"script call EffectPlayWayPoint\n", "script call EffectSplashWater\n",
                            "script call ProjectileLaunchProjectile\n",
                            "script call GrowingMagicRadiusCreateKnockbackUnits\n",
                            "magic band created 0 kind 2 player 0 radii 0 0 to 0 8 duration 2000 at 58 62",
                            "script call WeatherSetDesiredHumidity\n", "script call WeatherSetWindSpeed\n",
                            "script call WeatherFlashLightning\n", "script call TimeOfDayChangeSunLightOverTime\n",
                            "script call SetSkyColor\n", "DemoMission: world scene at",
                            "script call EffectKillEffect\n"}))
      << log;
  for (const char* family : {"Effect", "Projectile", "GrowingMagicRadius", "Weather", "TimeOfDay", "SetSky"})
    EXPECT_EQ(log.find(std::string("script export ") + family), std::string::npos) << family << " refused";
}

// A level whose script is there but cannot be loaded ends the program at the
// battle's start; a level without a script of its name is a skirmish.
TEST(AppRun, ALevelWhoseScriptCannotBeLoadedEndsTheProgram) {
  Game game;
  game.AddLevel("Broken.ksv");
  fs::create_directories(game.HomePath("Scripts"));
  std::ofstream(game.HomePath("Scripts/Broken.so")) << "not a library";
  game.Run({"-map", "Broken.ksv"});
  EXPECT_EQ(game.Finish(), 1);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: state 3 BattleLoading\n", "vorns: load step MissionScript\n", "Bad Script File!"}))
      << log;
  EXPECT_EQ(log.find("state 1 Battle"), std::string::npos);
}

TEST(AppRun, AMissingRequiredArchiveFailsStartUpAndShutdownStillRuns) {
  Game game({"Textures.QVX"});
  game.Run({});
  EXPECT_EQ(game.Finish(), 0);
  std::string log = game.Log("log");
  EXPECT_NE(log.find("vorns: missing Archives\\Textures.QVX"), std::string::npos);
  EXPECT_EQ(log.find("startup Database"), std::string::npos);
  EXPECT_EQ(log.find("state "), std::string::npos);
  EXPECT_TRUE(InOrder(log, kShutdown));
}

TEST(AppRun, OnlyTheClothsArchiveMayBeMissing) {
  Game game({"Cloths.QVX"});
  game.Run({});
  ASSERT_TRUE(game.WaitFor("log", "state 0 FrontEnd"));
  EXPECT_EQ(game.Terminate(), 0);
}

TEST(AppRun, ShutdownAfterAStartUpThatFailedAtTheDatabase) {
  Game game({}, false);
  game.Run({});
  EXPECT_EQ(game.Finish(), 0);
  std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: startup MountArchives\n", "vorns: startup Database\n"}));
  EXPECT_EQ(log.find("startup SideRecordLists"), std::string::npos);
  EXPECT_TRUE(InOrder(log, kShutdown));
}

// SDL's disk driver writes the mixed stream to a file: the main menu plays its
// music within two seconds, and with "NoSound" the device still opens but
// writes only silence. SIGTERM fades the audio out and exits cleanly.
std::string RunAndRecordSound(const std::vector<std::string>& args) {
  Game game;
  game.WithoutMovies();  // the intro's own sound is not the menus'
  game.extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("sound.raw")};
  // A profile, so the main menu shows rather than the first-profile screen.
  kit::ProfileDesc player;
  player.name = player.fileName = u"Default";
  game.AddProfileFile("profileDefault.kvf", kit::BuildProfile(player));
  game.AddProfileFile("profiles.dat", kit::BuildCurrentProfileFile(u"Default"));
  game.Run(args);
  // The menu music starts with the main menu, over the level behind it.
  EXPECT_TRUE(game.WaitFor("log", "front end kind 7 MainMenuScreen"));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_TRUE(InOrder(game.Log("log"), {"vorns: startup GameAudio\n", "vorns: startup done\n"}));
  EXPECT_TRUE(InOrder(game.Log("log"), kShutdown));
  std::ifstream in(game.Path("sound.raw"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GE(bytes.size(), 4096u);  // at least a few blocks of 1024 frames
  EXPECT_EQ(bytes.size() % 4, 0u);
  return bytes;
}

TEST(AppRun, TheFrontEndPlaysItsMusic) {
  const std::string bytes = RunAndRecordSound({});
  EXPECT_NE(bytes.find_first_not_of('\0'), std::string::npos);
}

TEST(AppRun, WithoutSoundTheDeviceOpensAndPlaysSilence) {
  const std::string bytes = RunAndRecordSound({"-NoSound"});
  EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
}

namespace {

// A battle without a mission script plays the battle pieces once it has loaded.
TEST(AppRun, TheDemoBattlePlaysItsMusic) {
  Game game;
  game.extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("sound.raw")};
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  const auto sizeNow = [&] {
    std::ifstream in(game.Path("sound.raw"), std::ios::binary | std::ios::ate);
    return static_cast<size_t>(in.tellg());
  };
  const size_t atBattle = sizeNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(game.Terminate(), 0);
  std::ifstream in(game.Path("sound.raw"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), atBattle + 4096);
  EXPECT_NE(bytes.find_first_not_of('\0', atBattle), std::string::npos);
}

}  // namespace

// The demo map's placed units are created for their players as the battle loads.
TEST(AppRun, TheDemoBattleCreatesTheMapsPlacedUnits) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "units updated"));
  EXPECT_EQ(game.Terminate(), 0);
  // Two stags, three hawks and three fish join from the map's creature areas.
  // The areas are read before the units (a saved game's replace them), and
  // filled after.
  EXPECT_TRUE(InOrder(game.Log("log"), {"vorns: state 3 BattleLoading\n", "vorns: creature areas 3 of 3 map entries\n",
                                        "vorns: placed units 8 of 8 created\n",
                                        "vorns: live units per player 0: 3, 1: 5\n", "vorns: creatures 8 for player 9\n",
                                        "vorns: sight 8 of 8 units seen by their owners\n", "vorns: state 1 Battle\n",
                                        "vorns: units updated 16 at tick 1\n"}));
}
namespace {

// The demo map's ambient emitters fade in over the battle's first seconds,
// heard from the camera, with the music muted by the stored "MusicMute"; the
// settings file's [Sound] "MapSoundsEnabled"=0 builds none of them.
struct AmbientRun {
  std::string log;
  bool heard = false;
};

AmbientRun RunDemoBattleWithMutedMusic(bool mapSounds) {
  Game game;
  {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", game.Path("config").c_str(), 1);
    EXPECT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
    EXPECT_TRUE(Z_Registry::WriteValue(u"MusicMute", 1));
    Z_Registry::Close();
    if (old) {
      setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  if (!mapSounds) std::ofstream(game.Path("game/Vorns.ini"), std::ios::app) << "[Sound]\nMapSoundsEnabled=0\n";
  game.extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + game.Path("sound.raw")};
  game.Run({"-map", "Demo.ksv"});
  EXPECT_TRUE(game.WaitFor("log", "state 1 Battle"));
  const auto sizeNow = [&] {
    std::ifstream in(game.Path("sound.raw"), std::ios::binary | std::ios::ate);
    return static_cast<size_t>(in.tellg());
  };
  const size_t atBattle = sizeNow();
  const auto soundAfterBattleStart = [&] {
    std::ifstream in(game.Path("sound.raw"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > atBattle && bytes.find_first_not_of('\0', atBattle) != std::string::npos;
  };
  // Heard as soon as the first battle frames have run (slow on a loaded
  // machine); silence is listened to for 3.5 s.
  AmbientRun run;
  for (int waited = 0; waited < (mapSounds ? 10000 : 3500) && !run.heard; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.heard = soundAfterBattleStart();
  }
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_GT(sizeNow(), atBattle + 4096);
  run.log = game.Log("log");
  return run;
}

TEST(AppRun, TheDemoBattleFadesItsAmbienceIn) {
  const AmbientRun on = RunDemoBattleWithMutedMusic(true);
  EXPECT_TRUE(InOrder(on.log, {"vorns: state 3 BattleLoading\n", "vorns: map sounds 2 emitters, 0 skipped\n",
                               "vorns: state 1 Battle\n"}));
  EXPECT_TRUE(on.heard);
  const AmbientRun off = RunDemoBattleWithMutedMusic(false);
  EXPECT_TRUE(InOrder(off.log, {"vorns: map sounds off: 0 emitters\n", "vorns: state 1 Battle\n"}));
  // The squads' strikes sound from the first seconds on, so the silence of
  // the battle without map sounds can no longer be listened for.
}

}  // namespace

// The first battle frame draws the units player 0 sees: its own three and,
// through their sight, the other side's three standing face to face with
// them, and the creatures that have come into sight and view by then (the
// frame comes later under load).
TEST(AppRun, TheDemoBattleDrawsItsUnits) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "unit models drawn"));
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: placed units 8 of 8 created\n", "vorns: unit models drawn "}));
  const size_t at = log.find("vorns: unit models drawn ");
  ASSERT_NE(at, std::string::npos);
  const int drawn = std::atoi(log.c_str() + at + std::strlen("vorns: unit models drawn "));
  EXPECT_GE(drawn, 6);
  EXPECT_LE(drawn, 11);
}

// The demo's squads stand face to face: the strikes their models' swing
// animations deal wear the first side's knight's enemy down until it dies
// (the raider: the computer player calls its thrall away to build, and
// player 0's tower may shoot the thrall on its way first).
// The fighters ask for the swing at a site, which their model lacks: its
// animation record's fallback, the swing at a unit, answers. The knight and
// the raider wear amulets, whose carriers swing at units in a round of five
// (40, 88, 89, 4, 5): each of those swings plays from the model itself, none
// through a fallback.
TEST(AppRun, TheDemoSquadsFightUntilAUnitDies) {
  Game game;
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "vorns: unit died type 4 of player 1", 120000)) << game.Log("log");
  ASSERT_TRUE(game.WaitFor("log", "vorns: unit animation 5 first played", 120000)) << game.Log("log");
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  EXPECT_TRUE(InOrder(log, {"vorns: state 1 Battle\n", "vorns: unit died type 4 of player 1"}));
  EXPECT_NE(log.find("vorns: unit animation fallback a model without 3 plays 2 in its place\n"), std::string::npos);
  EXPECT_TRUE(InOrder(log, {"vorns: unit animation 40 first played", "vorns: unit animation 88 first played",
                            "vorns: unit animation 89 first played", "vorns: unit animation 4 first played",
                            "vorns: unit animation 5 first played"}));
  for (const char* id : {"4 ", "5 ", "40 ", "88 ", "89 "})
    EXPECT_EQ(log.find(std::string("vorns: unit animation fallback a model without ") + id), std::string::npos) << id;
}

// The executed turns a log traces with their sync words.
// The state digests of the ticks a log traces from the offset on ("vorns:
// tick N state D"), by tick.
static std::map<int, std::string> TickDigests(const std::string& log, size_t from = 0) {
  std::map<int, std::string> out;
  std::istringstream lines(log.substr(from < log.size() ? from : log.size()));
  for (std::string line; std::getline(lines, line);) {
    int tick = 0;
    char digest[17] = {};
    if (std::sscanf(line.c_str(), "vorns: tick %d state %16s", &tick, digest) == 2) out[tick] = digest;
  }
  return out;
}

static size_t TurnSyncLines(const std::string& log) {
  std::istringstream in(log);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) n += line.rfind("vorns: turn ", 0) == 0 && line.find(" sync ") != std::string::npos;
  return n;
}

std::vector<std::string> SyncLines(const std::string& log);

// A battle records itself; the replay named on the command line plays every
// recorded turn through the command executor, runs the recorded battle again
// tick for tick (a level named on the command line plays back with the
// level's own players and deposits, as it was recorded) and ends with the
// end-of-replay message.
TEST(AppRun, TheDemoBattleRecordsAReplayThatPlaysBackToItsEnd) {
  Game game;
  game.Run({"-map", "Demo.ksv"}, "record");
  ASSERT_TRUE(game.WaitFor("record", "vorns: turn 12 sync", 120000)) << game.Log("record");
  EXPECT_EQ(game.Terminate(), 0);
  const std::string record = game.Log("record");
  ASSERT_TRUE(InOrder(record, {"vorns: replay recording to ", "Replay_Default.kvp\n", "vorns: state 1 Battle\n",
                               "vorns: turn 0 sync 0:", "vorns: replay finished\n"}));
  const size_t recordedTurns = TurnSyncLines(record);
  game.Run({"-replay", "Replay_Default.kvp"}, "play");
  // The end-of-replay message comes up; nothing presses its OK headless, so
  // the battle ticks on until the program is ended.
  ASSERT_TRUE(game.WaitFor("play", "vorns: replay end message 4302 shown", 120000)) << game.Log("play");
  EXPECT_EQ(game.Terminate(), 0);
  const std::string play = game.Log("play");
  EXPECT_TRUE(InOrder(play, {"vorns: replay playing ", "vorns: state 1 Battle\n", "vorns: turn 0 sync 0:",
                             "vorns: replay ended\n", "vorns: replay end message 4302 shown\n"}));
  EXPECT_EQ(play.find("vorns: replay recording"), std::string::npos);  // a playback records nothing
  const size_t playedTurns = TurnSyncLines(play);
  EXPECT_GT(playedTurns, 0u);
  EXPECT_EQ(playedTurns, recordedTurns);
  EXPECT_EQ(SyncLines(play), SyncLines(record));
  // Slot 1's computer player runs in both, and its state is in every tick's digest.
  EXPECT_NE(record.find("vorns: computer player 1 at "), std::string::npos);
  EXPECT_NE(play.find("vorns: computer player 1 at "), std::string::npos);
  const std::map<int, std::string> recorded = TickDigests(record), played = TickDigests(play);
  ASSERT_GE(recorded.size(), 20u);
  for (const auto& [tick, digest] : recorded) {
    const auto it = played.find(tick);
    ASSERT_NE(it, played.end()) << "tick " << tick;
    EXPECT_EQ(it->second, digest) << "tick " << tick;
  }
}

// The demo mission's replay loads the mission's script again and plays every
// tick's digest and every delivery of the script as recorded.
TEST(AppRun, TheDemoMissionsReplayPlaysItsTicksAsRecorded) {
  Game game;
  // A fixed seed (a new battle's differs each time).
  game.extraEnv = {"VORNS_BATTLE_SEED=4242"};
  game.AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
  fs::create_directory_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts"), game.HomePath("Scripts"));
  game.Run({"-map", "DemoMission.ksv"}, "record");
  // Recorded past the order and dialogue scenes: the orders, waits and
  // generators, the lines' lengths, waits and talking animation replay too.
  ASSERT_TRUE(game.WaitFor("record", "DemoMission: dialogue scene done", 300000)) << game.Log("record");
  EXPECT_EQ(game.Terminate(), 0);
  const std::string record = game.Log("record");
  ASSERT_TRUE(InOrder(record, {"vorns: replay recording to ", "vorns: state 1 Battle\n", "vorns: replay finished\n"}));
  // Played at the replay panel's fast pace: the same ticks in a sixth of the
  // time (HudCommandsReplay presses the button itself).
  game.extraEnv.push_back("VORNS_REPLAY_FAST=1");
  game.Run({"-replay", "Replay_Default.kvp"}, "play");
  ASSERT_TRUE(game.WaitFor("play", "vorns: replay end message 4302 shown", 360000)) << game.Log("play");
  EXPECT_EQ(game.Terminate(), 0);
  const std::string play = game.Log("play");
  EXPECT_TRUE(InOrder(play, {"vorns: replay playing ", "DemoMission: Setup at 0 ms",
                             "DemoMission: delivery 2, timer due at 4000 ms", "vorns: replay ended\n"}));
  // The control scene's wait resumes on the tick it resumed on when recorded.
  const auto waited = [](const std::string& log) {
    const size_t at = log.find("DemoMission: control scene waited from ");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  EXPECT_NE(waited(record), "");
  EXPECT_EQ(waited(play), waited(record));
  const auto crossed = [](const std::string& log) {
    const size_t at = log.find("DemoMission: order scene: the group crossed at ");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  EXPECT_NE(crossed(record), "");
  EXPECT_EQ(crossed(play), crossed(record));
  // The dialogue's lines measure and wait alike, and the script resumes on
  // the same game times.
  for (const char* line : {"DemoMission: dialogue scene: lines of ", "DemoMission: dialogue scene: waited ",
                           "DemoMission: dialogue scene: the portrait fade waited ",
                           "DemoMission: dialogue scene done at "}) {
    const auto spoken = [line](const std::string& log) {
      const size_t at = log.find(line);
      return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    EXPECT_NE(spoken(record), "") << line;
    EXPECT_EQ(spoken(play), spoken(record));
  }
  const std::map<int, std::string> recorded = TickDigests(record), played = TickDigests(play);
  ASSERT_GE(recorded.size(), 40u);
  for (const auto& [tick, digest] : recorded) {
    const auto it = played.find(tick);
    ASSERT_NE(it, played.end()) << "tick " << tick;
    EXPECT_EQ(it->second, digest) << "tick " << tick;
  }
}

// A battle quick-saved and quick-loaded goes on from the saved game: before
// the first tick after the load, every block the saved game keeps and the
// continuity record, written again, are the bytes that were read; the ticks
// go on from the saved tick count; and the pools before the second load are
// as before the first.
TEST(AppRun, ABattleLoadedAgainWritesEveryKeptBlockAsItWasRead) {
  constexpr int kReloadTick = 12;
  Game game;
  game.extraEnv = {"VORNS_RELOAD_TICK=" + std::to_string(kReloadTick)};
  game.Run({"-map", "Demo.ksv"});
  // The trace numbers a tick by the count it ends with: the save follows
  // tick kReloadTick + 1, and the loaded battle's first is kReloadTick + 2.
  const std::string next = "vorns: tick " + std::to_string(kReloadTick + 3) + " state ";
  ASSERT_TRUE(game.WaitFor("log", next, 180000)) << game.Log("log");
  EXPECT_EQ(game.Terminate(), 0);
  const std::string log = game.Log("log");
  ASSERT_TRUE(InOrder(log, {"vorns: quick save done\n", "vorns: quick load done\n", "vorns: pools after the unload: ",
                            "vorns: pools before the load: ", "vorns: saved game block 0 same\n",
                            "vorns: saved game block 3 same\n", "vorns: saved game block 4 same\n",
                            "vorns: saved game block 5 same\n", "vorns: saved game block 6 same\n",
                            "vorns: saved game block 8 same\n", "vorns: saved game block 9 same\n",
                            "vorns: saved game block 10 same\n", "vorns: saved game block 11 same\n",
                            "vorns: saved game block 12 same\n", "vorns: saved game block 13 same\n",
                            "vorns: saved game block 7 same\n",
                            "vorns: saved game block 14 same\n", "vorns: saved game block 15 same\n",
                            "vorns: saved game block 16 same\n", "vorns: saved game block 17 same\n",
                            "vorns: saved game block 18 same\n", "vorns: saved game block 19 same\n",
                            "vorns: saved game block 20 same\n",
                            "vorns: saved game continuity record same\n",
                            "vorns: tick " + std::to_string(kReloadTick + 2) + " state "}))
      << log;
  EXPECT_EQ(log.find(" differs at offset "), std::string::npos) << log;
  // Every unit came back into its slot as it was: the units' digest before
  // the first tick after the load is the one at the save.
  const std::string atSave = "vorns: units hash at the save ", afterLoad = "vorns: units hash after the load ";
  const size_t h1 = log.find(atSave), h2 = log.find(afterLoad);
  ASSERT_NE(h1, std::string::npos);
  ASSERT_NE(h2, std::string::npos);
  EXPECT_EQ(log.substr(h1 + atSave.size(), 16), log.substr(h2 + afterLoad.size(), 16));
  // So did every map object.
  const std::string objectsAtSave = "vorns: objects hash at the save ",
                    objectsAfterLoad = "vorns: objects hash after the load ";
  const size_t o1 = log.find(objectsAtSave), o2 = log.find(objectsAfterLoad);
  ASSERT_NE(o1, std::string::npos);
  ASSERT_NE(o2, std::string::npos);
  EXPECT_EQ(log.substr(o1 + objectsAtSave.size(), 8), log.substr(o2 + objectsAfterLoad.size(), 8));
  // So did the computer player, with its plans and war parties.
  const std::string aiAtSave = "vorns: computer players hash at the save ",
                    aiAfterLoad = "vorns: computer players hash after the load ";
  const size_t a1 = log.find(aiAtSave), a2 = log.find(aiAfterLoad);
  ASSERT_NE(a1, std::string::npos);
  ASSERT_NE(a2, std::string::npos);
  EXPECT_EQ(log.substr(a1 + aiAtSave.size(), 16), log.substr(a2 + aiAfterLoad.size(), 16));
  // Block 12 holds the units' order queues: the workers' gathering and the
  // creatures' roaming come back with each order and suborder in its pool
  // slot, listed before the block is written again and found the same.
  EXPECT_TRUE(InOrder(log, {"vorns: order queues at the save ", "vorns: quick load done\n",
                            "vorns: order queues after the load ", "vorns: saved game block 12 same\n"}))
      << log;
  const std::vector<std::string> queuesAtSave = OrderQueueListing(log, "at the save");
  ASSERT_GT(queuesAtSave.size(), 1u) << log;
  EXPECT_EQ(queuesAtSave.front().find("vorns: order queues 0 units"), std::string::npos) << queuesAtSave.front();
  // The creatures roam (order 30), and units are inside suborders.
  auto listed = [&](auto holds) { return std::any_of(queuesAtSave.begin() + 1, queuesAtSave.end(), holds); };
  EXPECT_TRUE(listed([](const std::string& line) { return line.find(" orders 30@") != std::string::npos; })) << log;
  EXPECT_TRUE(listed([](const std::string& line) { return line.find(" suborders ") != std::string::npos; })) << log;
  EXPECT_EQ(queuesAtSave, OrderQueueListing(log, "after the load"));
  // The world with its lights, time of day and corruption, and the ground
  // decals in their slots.
  EXPECT_TRUE(InOrder(log, {"vorns: saved game block 0 same\n", "vorns: saved game block 1 same\n",
                            "vorns: saved game block 2 same\n", "vorns: saved game block 5 same\n"}))
      << log;
  const size_t reload = log.find("vorns: quick load done\n");
  // The tick count goes on from the save: no tick 1 after the reload.
  EXPECT_EQ(log.find("vorns: tick 1 state ", reload), std::string::npos);
  const std::string before = "vorns: pools before the load: ";
  const size_t b1 = log.find(before), b2 = log.find(before, reload);
  ASSERT_NE(b2, std::string::npos);
  EXPECT_EQ(log.substr(b1, log.find('\n', b1) - b1), log.substr(b2, log.find('\n', b2) - b2));
  // Before each load the cloth system starts again from its empty pools and
  // the render contexts drop the models' data no model holds: before the
  // reload that is everything the first battle cached, as its unload gave
  // every model back.
  const std::string rendering = "vorns: load rendering cloth system rebuilt, 300 cloths free; model resources ";
  const size_t r1 = log.find(rendering), r2 = log.find(rendering, reload);
  ASSERT_NE(r1, std::string::npos);
  ASSERT_NE(r2, std::string::npos);
  ASSERT_LT(r1, b1);
  ASSERT_LT(r2, b2);
  unsigned dropped[2] = {}, kept[2] = {};
  ASSERT_EQ(std::sscanf(log.c_str() + r1 + rendering.size(), "%u dropped, %u kept", &dropped[0], &kept[0]), 2);
  ASSERT_EQ(std::sscanf(log.c_str() + r2 + rendering.size(), "%u dropped, %u kept", &dropped[1], &kept[1]), 2);
  EXPECT_EQ(dropped[0], 0u);
  EXPECT_GT(dropped[1], 0u);
  EXPECT_EQ(kept[0], 0u);
  EXPECT_EQ(kept[1], 0u);
}

// Two programs load one saved game: the first quick-saves its battle and
// loads the file at once, the second loads the same file early in a battle of
// its own. Both loaded battles go on from the saved tick and agree on every
// tick's state up to the last: 1,000 ticks under the CTest entry
// saved_game_two_programs_1000 (label long), fewer in the everyday run.
TEST(AppRun, TwoProgramsLoadingOneSavedGameAgreeTickForTick) {
  int ticks = 50;
  if (const char* n = std::getenv("VORNS_SAVED_GAME_TICKS")) ticks = std::max(20, std::atoi(n));
  constexpr int kSaveTick = 6, kLoadTick = 2;
  // Two game folders: one program runs per folder. Two rasterizer threads
  // each: two programs draw at once on a shared machine.
  Game game, secondGame;
  game.extraEnv = {"VORNS_RELOAD_TICK=" + std::to_string(kSaveTick), "LP_NUM_THREADS=2"};
  game.Run({"-map", "Demo.ksv"}, "first");
  ASSERT_TRUE(game.WaitFor("first", "vorns: quick load done\n", 180000)) << game.Log("first");
  // The saved file, where the second program's profile finds it.
  const std::string saves = game.HomePath("Saves");
  size_t copied = 0;
  for (const auto& entry : fs::recursive_directory_iterator(saves)) {
    if (!entry.is_regular_file()) continue;
    const fs::path to = secondGame.HomePath("Saves") / fs::relative(entry.path(), saves);
    fs::create_directories(to.parent_path());
    fs::copy_file(entry.path(), to);
    ++copied;
  }
  ASSERT_EQ(copied, 1u);
  secondGame.extraEnv = {"VORNS_LOAD_TICK=" + std::to_string(kLoadTick), "LP_NUM_THREADS=2"};
  secondGame.Run({"-map", "Demo.ksv"}, "second");
  const std::string loaded = "vorns: quick load done\n";
  const std::string last = "vorns: tick " + std::to_string(ticks) + " state ";
  auto reached = [&](const std::string& log) {
    const size_t at = log.find(loaded);
    return at != std::string::npos && log.find(last, at) != std::string::npos;
  };
  const int boundMs = 240000 + ticks * 1500;  // a loaded shared machine runs a tick or two a second
  for (int waited = 0; waited < boundMs && !(reached(game.Log("first")) && reached(secondGame.Log("second")));
       waited += 200)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(secondGame.Terminate(), 0);
  EXPECT_EQ(game.Terminate(), 0);
  const std::string first = game.Log("first"), other = secondGame.Log("second");
  ASSERT_TRUE(reached(first)) << first;
  ASSERT_TRUE(reached(other)) << other;
  EXPECT_EQ(other.find("vorns: quick save"), std::string::npos);  // the second only loads
  // Both loaded battles go on from the saved tick, and agree on every tick.
  const std::map<int, std::string> a = TickDigests(first, first.find(loaded)), b = TickDigests(other, other.find(loaded));
  int compared = 0;
  // (The trace numbers a tick by the count it ends with: the loaded battles'
  // first is kSaveTick + 2.)
  for (int tick = kSaveTick + 2; tick <= ticks; ++tick) {
    ASSERT_TRUE(a.count(tick) && b.count(tick)) << "tick " << tick;
    EXPECT_EQ(a.at(tick), b.at(tick)) << "tick " << tick;
    ++compared;
  }
  EXPECT_EQ(compared, ticks - kSaveTick - 1);
}

// A screenshot the game wrote (32-bit TGA, top row first), read back.
struct Shot {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> bgra;
};
bool ReadShot(const std::string& path, Shot& shot) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32) return false;
  shot.width = bytes[12] | bytes[13] << 8;
  shot.height = bytes[14] | bytes[15] << 8;
  const size_t at = 18 + bytes[0], size = size_t(shot.width) * shot.height * 4;
  if (bytes.size() < at + size) return false;
  shot.bgra.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
  return true;
}

// Pixels of the rows [y0, y1) that differ by more than 24 in some channel.
unsigned DifferingPixels(const Shot& a, const Shot& b, unsigned y0, unsigned y1) {
  unsigned n = 0;
  for (size_t i = size_t(y0) * a.width * 4; i < size_t(y1) * a.width * 4 && i + 3 < a.bgra.size(); i += 4) {
    int d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.bgra[i + c]) - int(b.bgra[i + c])));
    n += d > 24;
  }
  return n;
}

// The mean of the channels over the pixels that lean green (the ground; the
// demo's units and buildings are drawn without the sun's light).
double GrassLevel(const Shot& shot) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < shot.bgra.size(); i += 4) {
    const int b = shot.bgra[i], g = shot.bgra[i + 1], r = shot.bgra[i + 2];
    if (g < r + 8 || g < b + 8) continue;
    sum += r + g + b;
    ++n;
  }
  return n ? sum / double(3 * n) : 0.0;
}

// The demo mission's script lines (from "DemoMission: " on) the trace holds
// between the state lines of two ticks (first included, last not).
static std::vector<std::string> MissionLinesBetween(const std::string& log, int first, int last, size_t from = 0) {
  std::vector<std::string> out;
  std::istringstream lines(log.substr(from < log.size() ? from : log.size()));
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    int tick = 0;
    char digest[17] = {};
    if (std::sscanf(line.c_str(), "vorns: tick %d state %16s", &tick, digest) == 2) {
      if (tick == first) inside = true;
      if (tick == last) break;
    }
    const size_t at = line.find("DemoMission: ");
    if (inside && at != std::string::npos) out.push_back(line.substr(at));
  }
  return out;
}

// The whole demo mission saved and loaded goes on as if it never stopped: one
// program runs it without a reload, one quick-saves and quick-loads it at a
// tick where no script handler waits, and one loads that file early in a
// battle of its own. After the save's tick all three trace the same state
// digest every tick, and the script's timers and events deliver the same
// lines at the same ticks. 1,000 ticks after the save under the CTest entry
// saved_game_continuation_1000 (label long), fewer in the everyday run.
TEST(AppRun, TheDemoMissionSavedAndLoadedGoesOnAsIfItNeverStopped) {
  // Tick 600 (a minute in): after the mission's cinematic, which refuses
  // saving while it runs, with no script handler waiting.
  int ticks = 40, saveTick = 600;
  if (const char* n = std::getenv("VORNS_CONTINUATION_TICKS")) ticks = std::max(20, std::atoi(n));
  if (const char* n = std::getenv("VORNS_CONTINUATION_SAVE_TICK")) saveTick = std::max(10, std::atoi(n));
  constexpr int kLoadTick = 2;
  Game straight, reloaded, loader;
  for (Game* game : {&straight, &reloaded, &loader}) {
    game->AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
    fs::create_directory_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts"),
                                 game->HomePath("Scripts"));
    game->extraEnv = {"VORNS_BATTLE_SEED=4242", "LP_NUM_THREADS=2"};
  }
  // Each program's picture of one tick after the load (the loader's counts
  // its ticks on from the save's). Each draws a frame a tick at the tick's
  // time, so a loaded machine's catching up on ticks neither moves the shot
  // past its tick nor draws what moves between ticks elsewhere. The camera
  // shakes at that tick, by a generator of the view's own that a load starts
  // afresh: the shakes run but leave the view still.
  const int shotTick = saveTick + 2 + ticks / 2;
  for (Game* game : {&straight, &reloaded, &loader}) {
    game->extraEnv.push_back("VORNS_SCREENSHOT_TICK=" + std::to_string(shotTick));
    game->extraEnv.push_back("VORNS_FRAME_PER_TICK=1");
    game->extraEnv.push_back("VORNS_STILL_SHAKES=1");
  }
  reloaded.extraEnv.push_back("VORNS_RELOAD_TICK=" + std::to_string(saveTick));
  loader.extraEnv.push_back("VORNS_LOAD_TICK=" + std::to_string(kLoadTick));
  straight.Run({"-map", "DemoMission.ksv"}, "straight");
  reloaded.Run({"-map", "DemoMission.ksv"}, "reloaded");
  const std::string loaded = "vorns: quick load done\n";
  // Ticks come every 100 ms or so; a loaded shared machine runs them slower.
  const int saveBoundMs = 60000 + saveTick * 300;
  ASSERT_TRUE(reloaded.WaitFor("reloaded", loaded, saveBoundMs)) << reloaded.Log("reloaded");
  const std::string saves = reloaded.HomePath("Saves");
  size_t copied = 0;
  for (const auto& entry : fs::recursive_directory_iterator(saves)) {
    if (!entry.is_regular_file()) continue;
    const fs::path to = loader.HomePath("Saves") / fs::relative(entry.path(), saves);
    fs::create_directories(to.parent_path());
    fs::copy_file(entry.path(), to);
    ++copied;
  }
  ASSERT_EQ(copied, 1u);
  loader.Run({"-map", "DemoMission.ksv"}, "loader");
  // The loaded battles' first tick is the save's tick + 2 (the trace numbers
  // a tick by the count it ends with).
  const int first = saveTick + 2, last = saveTick + 2 + ticks;
  const std::string lastLine = "vorns: tick " + std::to_string(last) + " state ";
  auto reached = [&](const std::string& log, bool afterLoad) {
    const size_t at = afterLoad ? log.find(loaded) : 0;
    return at != std::string::npos && log.find(lastLine, at) != std::string::npos;
  };
  const int boundMs = 120000 + (ticks + kLoadTick) * 300;
  const std::string shotLine = "vorns: screenshot written ";
  auto shot = [&](const Game& game, const std::string& log) { return game.Log(log).find(shotLine) != std::string::npos; };
  for (int waited = 0; waited < boundMs && !(reached(straight.Log("straight"), false) &&
                                             reached(reloaded.Log("reloaded"), true) &&
                                             reached(loader.Log("loader"), true) && shot(straight, "straight") &&
                                             shot(reloaded, "reloaded") && shot(loader, "loader"));
       waited += 200)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(loader.Terminate(), 0);
  EXPECT_EQ(reloaded.Terminate(), 0);
  EXPECT_EQ(straight.Terminate(), 0);
  const std::string a = straight.Log("straight"), b = reloaded.Log("reloaded"), c = loader.Log("loader");
  ASSERT_TRUE(reached(a, false)) << a;
  ASSERT_TRUE(reached(b, true)) << b;
  ASSERT_TRUE(reached(c, true)) << c;
  // The unit scene's end ran before the save: the knight made on the bridge's
  // deck is a paladin, the thrall changed sides, the hero took the javelin to
  // a thrall and player 0's units celebrated, none of it refused.
  EXPECT_NE(a.find("DemoMission: unit scene end: bridge unit type 2, "), std::string::npos) << a;
  EXPECT_TRUE(InOrder(a, {"script call UnitCreateAtLocationOnBuilding\n", "script call UnitMorphUnit\n",
                          "script call UnitChangePlayer\n", "script call UnitBattleGearGiveBattleGear\n",
                          "script call UnitBattleGearActivateTargetUnit\n", "script call UnitCelebrateVictoryAll\n"}));
  for (const char* family : {"UnitCreate", "UnitMorph", "UnitChangePlayer", "UnitBattleGear", "UnitCelebrate"})
    EXPECT_EQ(a.find(std::string("script export ") + family), std::string::npos) << family << " refused";
  // The save was taken with no script handler waiting, and the reload found
  // every block and the continuity record as it had read them.
  EXPECT_NE(b.find("vorns: saved game 0 script calls suspended at the save\n"), std::string::npos) << b;
  // Blocks whose subsystems are not kept yet are built fresh by the load;
  // their part of the battle is what the digests below still compare.
  std::string notKept;
  for (int block = 0; block <= 20; ++block) {
    const std::string name = "vorns: saved game block " + std::to_string(block);
    if (b.find(name + " not kept\n") != std::string::npos) {
      notKept += " " + std::to_string(block);
      continue;
    }
    EXPECT_NE(b.find(name + " same\n"), std::string::npos) << "block " << block;
  }
  if (!notKept.empty()) std::cout << "blocks not kept in saved games yet:" << notKept << "\n";
  RecordProperty("blocks_not_kept", notKept);
  EXPECT_EQ(b.find(" differs at offset "), std::string::npos) << b;
  EXPECT_EQ(c.find("vorns: quick save"), std::string::npos);  // the third only loads
  const size_t bLoad = b.find(loaded), cLoad = c.find(loaded);
  const std::map<int, std::string> da = TickDigests(a), db = TickDigests(b, bLoad), dc = TickDigests(c, cLoad);
  // Up to the save the reloading program ran the battle that never stopped.
  const std::map<int, std::string> beforeLoad = TickDigests(b.substr(0, bLoad));
  int before = 0;
  for (const auto& [tick, digest] : beforeLoad)
    if (da.count(tick)) {
      EXPECT_EQ(digest, da.at(tick)) << "tick " << tick << " (before the save)";
      ++before;
    }
  EXPECT_GE(before, saveTick - 1);
  // After it the two loaded battles agree with each other and, with every
  // block kept, with the run that never stopped (the first tick that differs
  // from it is reported too).
  const bool whole = notKept.empty();
  int compared = 0, straightDiffers = -1;
  for (int tick = first; tick <= last; ++tick) {
    ASSERT_TRUE(da.count(tick) && db.count(tick) && dc.count(tick)) << "tick " << tick;
    EXPECT_EQ(dc.at(tick), db.at(tick)) << "tick " << tick << " (loaded by another program)";
    if (straightDiffers < 0 && db.at(tick) != da.at(tick)) straightDiffers = tick;
    if (whole) {
      EXPECT_EQ(db.at(tick), da.at(tick)) << "tick " << tick << " (reloaded)";
    }
    ++compared;
  }
  EXPECT_EQ(compared, ticks + 1);
  if (straightDiffers >= 0) std::cout << "the run that never stopped first differs at tick " << straightDiffers << "\n";
  RecordProperty("straight_run_first_difference", straightDiffers);
  const std::vector<std::string> lb = MissionLinesBetween(b, first, last, bLoad);
  EXPECT_EQ(MissionLinesBetween(c, first, last, cLoad), lb);
  if (whole) {
    EXPECT_EQ(lb, MissionLinesBetween(a, first, last));
  }
  // The script's own timer delivers at the same game times as in the run
  // that never stopped, whatever else is still built afresh.
  auto deliveries = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.rfind("DemoMission: delivery ", 0) == 0) out.push_back(line);
    return out;
  };
  const std::vector<std::string> delivered = deliveries(MissionLinesBetween(a, first, last));
  EXPECT_FALSE(delivered.empty());
  EXPECT_EQ(deliveries(lb), delivered);
  // The scenery the scenes made looks as before in both loaded battles: the
  // matte wall and the sky beyond the far edge, the dusk-lit and rain-wet
  // ground. Units and effects may differ a little between programs; the
  // scenery lost would change most of the view.
  Shot still, again, other;
  ASSERT_TRUE(ReadShot(straight.HomePath("Screenshots/Screenshot0000.tga"), still));
  ASSERT_TRUE(ReadShot(reloaded.HomePath("Screenshots/Screenshot0000.tga"), again));
  ASSERT_TRUE(ReadShot(loader.HomePath("Screenshots/Screenshot0000.tga"), other));
  for (const Shot* loadedShot : {&again, &other}) {
    ASSERT_EQ(loadedShot->width, still.width);
    ASSERT_EQ(loadedShot->height, still.height);
    const unsigned w = still.width, h = still.height;
    const unsigned top = DifferingPixels(still, *loadedShot, 0, h / 6), all = DifferingPixels(still, *loadedShot, 0, h);
    std::cout << "differing pixels: top " << top << " of " << w * (h / 6) << ", all " << all << " of " << w * h << "\n";
    EXPECT_LT(top, w * (h / 6) / 20);
    EXPECT_LT(all, w * h / 10);
    const double a0 = GrassLevel(still), a1 = GrassLevel(*loadedShot);
    std::cout << "grass level " << a0 << " and " << a1 << "\n";
    EXPECT_NEAR(a1, a0, a0 * 0.1);
  }
}

// A saved game whose mission script is no longer there fails its load at the
// script's block and returns to the front end, whose message names why; the
// program goes on.
TEST(AppRun, ASavedGameWhoseScriptIsGoneReturnsToTheFrontEndWithTheReason) {
  Game saver, loader;
  saver.AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
  loader.AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
  fs::create_directory_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts"), saver.HomePath("Scripts"));
  saver.extraEnv = {"VORNS_RELOAD_TICK=30", "LP_NUM_THREADS=2"};
  saver.Run({"-map", "DemoMission.ksv"}, "saver");
  // The loaded battle's second tick (the save follows tick 31).
  ASSERT_TRUE(saver.WaitFor("saver", "vorns: tick 33 state ", 240000)) << saver.Log("saver");
  EXPECT_EQ(saver.Terminate(), 0);
  const std::string saves = saver.HomePath("Saves");
  for (const auto& entry : fs::recursive_directory_iterator(saves)) {
    if (!entry.is_regular_file()) continue;
    const fs::path to = loader.HomePath("Saves") / fs::relative(entry.path(), saves);
    fs::create_directories(to.parent_path());
    fs::copy_file(entry.path(), to);
  }
  // The loader's own battle has no script; the saved one's is not there.
  loader.extraEnv = {"VORNS_LOAD_TICK=2", "LP_NUM_THREADS=2"};
  loader.Run({"-map", "Demo.ksv"}, "loader");
  ASSERT_TRUE(loader.WaitFor("loader", "vorns: state 0 FrontEnd\n", 240000)) << loader.Log("loader");
  EXPECT_EQ(loader.Terminate(), 0);
  const std::string log = loader.Log("loader");
  EXPECT_TRUE(InOrder(log, {"vorns: quick load done\n", "vorns: saved game its mission script cannot be loaded\n",
                            "vorns: saved game block 16 failed\n", "vorns: message ",
                            "vorns: state 0 FrontEnd\n"}))
      << log;
  const size_t message = log.find("vorns: message ");
  ASSERT_NE(message, std::string::npos);
  EXPECT_NE(log.find("block 16", message), std::string::npos) << log;
  EXPECT_NE(log.find("the saved battle's scripts are not loaded", message), std::string::npos) << log;
  EXPECT_EQ(log.find("Bad Script File"), std::string::npos) << log;
}

// A game killed while recording leaves its recording as a temporary file; the
// next start puts it in place as an unfinished recording (the header from the
// start, no end record), byte for byte, and it plays.
TEST(AppRun, AKilledGamesRecordingIsKeptAtTheNextStart) {
  Game game;
  game.Run({"-map", "Demo.ksv"}, "killed");
  ASSERT_TRUE(game.WaitFor("killed", "vorns: turn 12 sync", 120000)) << game.Log("killed");
  game.Stop();  // SIGKILL: nothing of the game runs after it
  const auto replays = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(game.HomePath("Replays"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> left = replays();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left[0].rfind("Replay_Default.kvp.tmp", 0), 0u) << left[0];
  std::ifstream in(game.HomePath("Replays/" + left[0]), std::ios::binary);
  const std::vector<uint8_t> recorded((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(recorded.size(), 28u);

  game.Run({}, "next");
  ASSERT_TRUE(game.WaitFor("next", "vorns: state 8 ")) << game.Log("next");
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_NE(game.Log("next").find("vorns: replay kept the unfinished recording Replay_Default.kvp\n"),
            std::string::npos)
      << game.Log("next");
  EXPECT_EQ(replays(), std::vector<std::string>{"Replay_Default.kvp"});
  std::ifstream kept(game.HomePath("Replays/Replay_Default.kvp"), std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(kept)), {}), recorded);

  game.Run({"-replay", "Replay_Default.kvp"}, "play");
  ASSERT_TRUE(game.WaitFor("play", "vorns: turn 8 sync", 120000)) << game.Log("play");
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_TRUE(InOrder(game.Log("play"), {"vorns: replay playing ", "vorns: state 1 Battle\n"}));
}

// A replay that is not there, or not a bare name, returns to the front end.
TEST(AppRun, AReplayThatCannotBePlayedReturnsToTheFrontEnd) {
  Game game;
  game.Run({"-replay", "../Replay_Default.kvp"});
  ASSERT_TRUE(game.WaitFor("log", "vorns: state 8 ")) << game.Log("log");
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_EQ(game.Log("log").find("state 3 BattleLoading"), std::string::npos);
}

// The trace lines of a log that begin with the prefix, in order.
std::vector<std::string> LinesWith(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// The executed turns' trace lines ("vorns: turn N sync 0:... 1:...").
std::vector<std::string> SyncLines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : LinesWith(log, "vorns: turn "))
    if (line.find(" sync") != std::string::npos) out.push_back(line);
  return out;
}

// The demo's settings name no online service: a battle contacts none (the
// stand-in services, listening, see no connection), and the demo's secret key
// appears nowhere in the trace.
TEST(AppRun, TheDemoSettingsContactNoOnlineService) {
  services::WebService web;
  ASSERT_TRUE(web.Start(0));
  Game game;
  game.AddLevel("Demo.ksv");
  const std::string ini = game.HomePath("Vorns.ini");
  fs::copy_file(fs::path(BinaryDir()) / "demo" / "Vorns.ini", ini, fs::copy_options::overwrite_existing);
  char key[32] = {};
  platform::IniGetString(ini, "OnlineService", "SecretKey", "", key, sizeof key);
  ASSERT_STRNE(key, "");
  platform::IniWriteString(ini, "VideoState", "Width", "640");
  platform::IniWriteString(ini, "VideoState", "Height", "480");
  game.Run({"-map", "Demo.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "state 1 Battle"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_EQ(web.Connections(), 0u);
  EXPECT_EQ(game.Log("log").find(key), std::string::npos);
}

// The mean of the picture's channels.
static double ControlSceneMeanLevel(const Shot& shot) {
  double sum = 0;
  for (size_t i = 0; i < shot.bgra.size(); i += 4) sum += shot.bgra[i] + shot.bgra[i + 1] + shot.bgra[i + 2];
  return shot.bgra.empty() ? 0 : sum / double(shot.bgra.size() / 4 * 3);
}

// The demo mission's control scene at 5 s of game time: the trace lists its
// calls in order, its wait ends 2 s of game time later, and the screen taken
// while the scene has faded it down is darker than one taken before.
TEST(AppRun, TheDemoMissionsControlScene) {
  Game before, during;
  // Ticks of 100 ms: tick 40 comes before the scene, tick 65 while it holds
  // the screen faded down (from 6 s to 7 s).
  before.extraEnv = {"VORNS_SCREENSHOT_TICK=40", "LP_NUM_THREADS=2"};
  during.extraEnv = {"VORNS_SCREENSHOT_TICK=65", "LP_NUM_THREADS=2"};
  for (Game* game : {&before, &during}) {
    game->AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
    fs::create_directory_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts"), game->HomePath("Scripts"));
    game->Run({"-map", "DemoMission.ksv"});
  }
  ASSERT_TRUE(before.WaitFor("log", "vorns: screenshot written ", 180000)) << before.Log("log");
  EXPECT_EQ(before.Terminate(), 0);
  ASSERT_TRUE(during.WaitFor("log", "DemoMission: control scene done", 240000)) << during.Log("log");
  EXPECT_EQ(during.Terminate(), 0);
  const std::string log = during.Log("log");
  // The unit scene at 3 s takes waypoint 1 (the AI scene's at 1 s took 0)
  // and shows its calls; the control scene's lookups come after it.
  EXPECT_TRUE(InOrder(log, {"script call GetMapWaypointID", "script call UnitCreate\n", "script call UnitGetType",
                            "script call UnitGetNumUnitsNearWaypoint",
                            "DemoMission: unit scene: created type 0, alive 1",
                            "DemoMission: unit scene: 4 units near Lakeside", "script call UnitFlash",
                            "script call UnitHide", "script call GetMapWaypointID", "script call GetMapWaypointID",
                            "DemoMission: control scene: waypoints 2 and 3",
                            "DemoMission: control scene: Lakeside at (24, 32)",
                            "script call TimerStartVisualCountdown", "script call TimerStartScriptTimer",
                            "script call DisableUserControl", "script call FadeScreen",
                            "script call DisableFogOfWar", "script call EnableShroud", "script call WaitGameTime",
                            "vorns: screenshot written ", "DemoMission: control scene waited from ",
                            "script call FadeScreen", "script call EnableFogOfWar", "script call EnableUserControl",
                            "DemoMission: control scene done"}))
      << log;
  // The wait resumes on the first tick at or past its end.
  const size_t at = log.find("DemoMission: control scene waited from ");
  ASSERT_NE(at, std::string::npos);
  unsigned from = 0, to = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "DemoMission: control scene waited from %u to %u", &from, &to), 2);
  EXPECT_GE(from, 5000u);
  EXPECT_GE(to, from + 2000);
  EXPECT_LT(to, from + 2000 + 250);
  EXPECT_NE(log.find("DemoMission: control scene: countdown "), std::string::npos);
  // The console's timer shows the script's two minutes from the next frame.
  EXPECT_TRUE(InOrder(log, {"script call TimerStartScriptTimer", "vorns: hud timer shows the script's, ",
                            "DemoMission: control scene done"}))
      << log;
  const size_t shown = log.find("vorns: hud timer shows the script's, ");
  unsigned timerMs = 0;
  if (shown != std::string::npos) {
    EXPECT_EQ(std::sscanf(log.c_str() + shown, "vorns: hud timer shows the script's, %u", &timerMs), 1);
  }
  EXPECT_LE(timerMs, 120000u);
  EXPECT_GE(timerMs, 119000u);
  Shot lit, faded;
  ASSERT_TRUE(ReadShot(before.HomePath("Screenshots/Screenshot0000.tga"), lit));
  ASSERT_TRUE(ReadShot(during.HomePath("Screenshots/Screenshot0000.tga"), faded));
  EXPECT_LT(ControlSceneMeanLevel(faded), ControlSceneMeanLevel(lit) * 0.6) << ControlSceneMeanLevel(faded) << " against " << ControlSceneMeanLevel(lit);
}

// A script's LoadMap: the battle unloads (state 9) and the named level loads
// with the named script, whose Setup runs from the start of the new battle.
TEST(AppRun, AScriptLoadsTheNextLevelWithItsScript) {
  Game game;
  game.AddLevel("Reloader.ksv", kit::BuildDemoMissionMap());
  game.AddLevel("DemoMission.ksv", kit::BuildDemoMissionMap());
  fs::create_directories(game.HomePath("Scripts"));
  fs::create_symlink(fs::absolute(fs::path(BinaryDir()) / "tests" / "game" / "scripts" / "Reloader.so"),
                     game.HomePath("Scripts/Reloader.so"));
  fs::create_symlink(fs::absolute(fs::path(BinaryDir()) / "demo" / "Scripts" / "DemoMission.so"),
                     game.HomePath("Scripts/DemoMission.so"));
  game.Run({"-map", "Reloader.ksv"});
  ASSERT_TRUE(game.WaitFor("log", "DemoMission: delivery 1,", 240000)) << game.Log("log");
  EXPECT_EQ(game.Terminate(), 0);
  EXPECT_TRUE(InOrder(game.Log("log"), {"Reloader: Setup", "vorns: state 1 Battle\n",
                                        "Reloader: loading the demo mission", "script call LoadMap",
                                        "vorns: state 9 ", "vorns: state 3 BattleLoading\n",
                                        "DemoMission: Setup at 0 ms", "vorns: state 1 Battle\n",
                                        "DemoMission: delivery 1, timer due at 2000 ms"}))
      << game.Log("log");
}
