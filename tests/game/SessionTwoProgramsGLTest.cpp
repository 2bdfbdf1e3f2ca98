// Two programs play one battle from the command line, each a child game of
// its own driven by the one input driver: the host offers the demo map to two
// players, the client finds it at 127.0.0.1 and joins, and both wait in the
// staging room until their players click: Ready on the client, then Start on
// the host. Both start the same battle (same setup CRC, seed and start turn),
// their simulations leave the same state tick by tick, every turn carries the
// same sync word from both, and each takes a screenshot of the battle at tick
// 40. When the client ends, the host drops it and plays on; both recordings
// play back with `vorns -replay`. The game ports are the programs' own: this
// runs only under the CTest entries that lock them (session_two_programs
// plays 40 turns, session_two_programs_500 the whole 500).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/StagingRoomScreen.h"
#include "ui/UIEffect.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "net/MultiplayerSession.h"
#include "save/ReplayFile.h"
#include "platform/AppWindow.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "tests/game/StagingRoomChildTest.h"
#include "ui/UIDropDownList.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace session_two_programs {

namespace fs = std::filesystem;
constexpr const char* kRunFlag = "VORNS_SESSION_TWO_PROGRAMS_RUN";
constexpr int kWidth = childgame::StagingRoomChildTest::kWidth, kHeight = childgame::StagingRoomChildTest::kHeight;

size_t Turns() {
  size_t turns = 500;
  if (const char* t = std::getenv("VORNS_TWO_PROGRAM_TURNS")) turns = std::max<size_t>(30, std::strtoul(t, nullptr, 10));
  return turns;
}

using childgame::LinesWith;
std::vector<std::string> SyncLines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : LinesWith(log, "vorns: turn "))
    if (line.find(" sync") != std::string::npos) out.push_back(line);
  return out;
}
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The distinct colours of the middle of the picture, where the camera looks
// at the ground whichever start it stands over: the upper rows show the black
// beyond the map's edge for a start near the north edge (player 1's), and the
// few colours of the ground's rim there made the count hang on a few pixels.
size_t DistinctColours(const childgame::Shot& shot) {
  std::vector<uint32_t> colours;
  for (int y = shot.height / 4; y < shot.height * 3 / 4; ++y)
    for (int x = shot.width / 8; x < shot.width * 7 / 8; ++x) colours.push_back(shot.Pixel(x, y));
  std::sort(colours.begin(), colours.end());
  return size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
}
bool ReadShot(const std::string& path, childgame::Shot& shot) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> tga((std::istreambuf_iterator<char>(in)), {});
  if (tga.size() < 18 || tga[2] != 2 || tga[16] != 32) return false;
  shot.width = tga[12] | tga[13] << 8;
  shot.height = tga[14] | tga[15] << 8;
  const size_t at = 18 + tga[0], size = size_t(shot.width) * size_t(shot.height) * 4;
  if (tga.size() < at + size) return false;
  shot.bgra.assign(tga.begin() + long(at), tga.begin() + long(at + size));
  return true;
}

TEST(SessionTwoPrograms, TwoProgramsMeetInTheStagingRoomAndStartTheBattleByTheirClicks) {
  if (!std::getenv("VORNS_GAME_PORTS_LOCKED")) GTEST_SKIP() << "takes the game ports: run by session_two_programs";
  const size_t turns = Turns();
  char name[] = "/tmp/vorns-two-programs-XXXXXX";
  const std::string shared = mkdtemp(name);
  // Two rasterizer threads each: on a shared machine a thread per core would
  // take every core.
  const std::vector<std::string> logs = childgame::RunTwoChildPrograms(
      kRunFlag, "SessionTwoProgramsRun.Host", "SessionTwoProgramsRun.Client", turns >= 500 ? 1700000 : 840000,
      {"VORNS_TWO_PROGRAMS_SHARED=" + shared, "VORNS_TRACE=1", "VORNS_SCREENSHOT_TICK=40", "LP_NUM_THREADS=2",
       "VORNS_TWO_PROGRAM_TURNS=" + std::to_string(turns)});
  ASSERT_EQ(logs.size(), 2u);
  const std::string& host = logs[0];
  const std::string& client = logs[1];
  // The client saw the map present, and both agreed on the start.
  EXPECT_TRUE(client.find("vorns: session notice kind 9 player -1 text 0\n") != std::string::npos ||
              client.find("vorns: staging event 9 a -1 b 0\n") != std::string::npos)
      << client;
  // The client's road: the network game screen, the joining dialog (where the
  // session joins), the staging room.
  size_t at = 0;
  for (const char* step : {"vorns: front end kind 36 NetworkGameScreen\n", "vorns: front end kind 48 JoiningScreen\n",
                           "vorns: session notice kind 0 ", "vorns: front end kind 41 "}) {
    at = client.find(step, at);
    EXPECT_NE(at, std::string::npos) << step << client;
    if (at == std::string::npos) break;
  }
  const std::vector<std::string> hostStart = LinesWith(host, "vorns: lobby start turn ");
  ASSERT_EQ(hostStart.size(), 1u) << host;
  EXPECT_EQ(hostStart, LinesWith(client, "vorns: lobby start turn "));
  // The same turns, each carrying the same (the simulation's) sync word from both.
  std::vector<std::string> hostTurns = SyncLines(host), clientTurns = SyncLines(client);
  ASSERT_GE(hostTurns.size(), turns);
  ASSERT_GE(clientTurns.size(), turns);
  hostTurns.resize(turns);
  clientTurns.resize(turns);
  EXPECT_EQ(hostTurns, clientTurns);
  bool words = false;
  for (const std::string& line : hostTurns) {
    const size_t a = line.find(" 0:"), b = line.find(" 1:");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << line;
    EXPECT_EQ(line.substr(a + 3, 8), line.substr(b + 3, 8)) << line;
    words = words || line.substr(a + 3, 8) != "00000000";
  }
  EXPECT_TRUE(words);
  // The same state tick by tick (over a thousand ticks in the whole battle).
  const std::vector<std::string> hostTicks = LinesWith(host, "vorns: tick ");
  std::vector<std::string> clientTicks = LinesWith(client, "vorns: tick ");
  ASSERT_GE(clientTicks.size(), turns);
  if (turns >= 500) {
    EXPECT_GT(std::min(clientTicks.size(), hostTicks.size()), 1000u);
  }
  clientTicks.resize(std::min(clientTicks.size(), hostTicks.size()));
  EXPECT_EQ(std::vector<std::string>(hostTicks.begin(), hostTicks.begin() + long(clientTicks.size())), clientTicks);
  // Each took its screenshot in the battle: the small screen, the ground in view.
  for (const char* who : {"host", "client"}) {
    SCOPED_TRACE(who);
    childgame::Shot shot;
    ASSERT_TRUE(ReadShot(shared + "/" + who + "-tick.tga", shot));
    EXPECT_EQ(shot.width, kWidth);
    EXPECT_EQ(shot.height, kHeight);
    EXPECT_GE(DistinctColours(shot), 16u);
  }
  // The client ended: the host dropped it, showed the player-left notice and
  // played on.
  EXPECT_NE(host.find("vorns: interface notice 18\n"), std::string::npos);
  EXPECT_NE(host.find("vorns: interface hint 18\n"), std::string::npos) << "the hint panel shows it";
  // Each recording plays the same battle again from its start turn: the same
  // state tick for tick and the same sync words (the host's past the drop).
  for (const char* who : {"host", "client"}) {
    SCOPED_TRACE(who);
    const std::string folder = shared + "/" + who + "-play";
    fs::create_directories(folder);
    ASSERT_TRUE(fs::exists(shared + "/" + who + ".kvp"));
    fs::copy_file(shared + "/" + who + ".kvp", folder + "/Replay_Default.kvp");
    const std::string& log = std::string(who) == "host" ? host : client;
    const std::vector<std::string> recordedTicks = LinesWith(log, "vorns: tick ");
    unsigned last = 0;
    if (!recordedTicks.empty()) std::sscanf(recordedTicks.back().c_str(), "vorns: tick %u", &last);
    const std::string play = childgame::PlayReplay(folder, last > 4 ? last - 4 : last);
    EXPECT_NE(play.find("vorns: replay playing "), std::string::npos) << play;
    const std::vector<std::string> playedTicks = LinesWith(play, "vorns: tick ");
    ASSERT_GE(playedTicks.size(), turns) << play;
    const long ticks = long(std::min(recordedTicks.size(), playedTicks.size()));
    EXPECT_GE(ticks + 6, long(recordedTicks.size())) << "the playback stopped short";
    EXPECT_EQ(std::vector<std::string>(recordedTicks.begin(), recordedTicks.begin() + ticks),
              std::vector<std::string>(playedTicks.begin(), playedTicks.begin() + ticks));
    const std::vector<std::string> recordedTurns = SyncLines(log), playedTurns = SyncLines(play);
    ASSERT_GE(playedTurns.size(), turns);
    const long common = long(std::min(recordedTurns.size(), playedTurns.size()));
    EXPECT_EQ(std::vector<std::string>(recordedTurns.begin(), recordedTurns.begin() + common),
              std::vector<std::string>(playedTurns.begin(), playedTurns.begin() + common));
  }
  fs::remove_all(shared);
}

class SessionTwoProgramsRun : public childgame::StagingRoomChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_TWO_PROGRAMS_DIR")) GTEST_SKIP() << "runs in a process of its own";
    const char* shared = std::getenv("VORNS_TWO_PROGRAMS_SHARED");
    ASSERT_NE(shared, nullptr);
    shared_ = shared;
  }
  void Mark(const std::string& what) { std::ofstream(shared_ + "/" + what) << "1"; }
  bool WaitFor(const std::string& what, int ms = 240000) {
    return RunUntil([&] { return fs::exists(shared_ + "/" + what); }, ms);
  }
  // The battle runs its turns at the game's own pace.
  bool PlayTurns(size_t turns) {
    const uint32_t until = uint32_t(turns);
    return RunUntil([until] { return MultiplayerSession::executedTurns >= until; }, 1500000);
  }
  // The battle's tick-40 screenshot and the recording, for the parent.
  void HandOver(const std::string& who) {
    const std::string log = ReadText(root_ + "/log");
    const size_t at = log.rfind("vorns: screenshot written ");
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + std::string("vorns: screenshot written ").size();
    const std::string path = log.substr(from, log.find('\n', from) - from);
    fs::copy_file(path, shared_ + "/" + who + "-tick.tga", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
    fs::copy_file(home_ + "/Replays/Replay_Default.kvp", shared_ + "/" + who + ".kvp",
                  fs::copy_options::overwrite_existing);
  }
  std::string shared_;
};

TEST_F(SessionTwoProgramsRun, Host) {
  ASSERT_TRUE(StartProgram({"-map", "Demo.ksv", "-RoomName", "Test", "-MaxPlayers", "2"}));
  ASSERT_TRUE(RunUntil([] { return Room() && Room()->IsInputEnabled(); }, 120000)) << "the staging room";
  StagingRoomScreen* room = Room();
  ASSERT_TRUE(room->IsHost());
  const childgame::Shot alone = TakeShot("host-alone");
  Mark("host in room");
  ASSERT_TRUE(RunUntil([] { return BothRows(0, 1); }, 240000)) << "the client's row";
  ASSERT_TRUE(WaitFor("client in room"));
  // Without a click nobody starts: the client is not ready, Start stays off.
  const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  ASSERT_TRUE(RunUntil([waited] { return std::chrono::steady_clock::now() >= waited; }, 10000));
  EXPECT_EQ(FrontEndFlow::CurrentKind(), StagingRoomScreen::kKind);
  EXPECT_FALSE(InBattle());
  EXPECT_TRUE(room->ReadyButton()->disabled);
  const childgame::Shot both = TakeShot("host-both");
  ASSERT_TRUE(alone.Valid() && both.Valid());
  UIWidget* second = room->PlayerList(1);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(childgame::DifferingAround(alone, both, int((second->position.x + 0.05f) * kWidth),
                                       int((second->position.y + second->height * 0.5f) * kHeight), 6),
            10)
      << "the client's name in row 1";
  // The ready indicators glow at the rows' ends: green at the host's (the host
  // counts as ready), red at the client's, who has not said so.
  auto glowing = [&](const UIEffect* e, uint32_t colour) {
    const int x = int((e->holder.position.x + 1.0f) * 0.5f * float(kWidth));
    const int y = int((1.0f - e->holder.position.z) * 0.5f * float(kHeight));
    int n = 0;
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 8; ++dx) n += childgame::Leans(both.Pixel(x + dx, y + dy), colour);
    return n;
  };
  ASSERT_TRUE(room->ReadyIndicator(0) && room->NotReadyIndicator(1));
  EXPECT_GT(glowing(room->ReadyIndicator(0), 0x00FF00u), 3) << "the host's green";
  EXPECT_GT(glowing(room->NotReadyIndicator(1), 0xFF0000u), 3) << "the client's red";
  EXPECT_EQ(glowing(room->ReadyIndicator(1), 0x00FF00u), 0) << "no green at the client's row";
  Mark("host waited");
  ASSERT_TRUE(WaitFor("client ready"));
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(RunUntil(&InBattle, 300000)) << "the battle";
  ASSERT_TRUE(PlayTurns(Turns()));
  Mark("host turns");
  ASSERT_TRUE(WaitFor("client turns", 1500000));
  // The client ends: the host drops it and plays on.
  ASSERT_TRUE(RunUntil([&] { return ReadText(root_ + "/log").find("vorns: interface hint 18\n") != std::string::npos; },
                       120000));
  const uint32_t ticks = GameClock::Instance().tickCount;
  ASSERT_TRUE(RunUntil([ticks] { return GameClock::Instance().tickCount > ticks + 2; }, 120000)) << "plays on";
  HandOver("host");
}

TEST_F(SessionTwoProgramsRun, Client) {
  // The host hosts first (no frames run here before the start-up).
  for (int waited = 0; waited < 240000 && !fs::exists(shared_ + "/host in room"); waited += 100)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(shared_ + "/host in room"));
  ASSERT_TRUE(StartProgram({"-ConnectIP", "127.0.0.1", "-GamePort", "7176"}));
  ASSERT_TRUE(RunUntil([] { return BothRows(1, 0); }, 240000)) << "the staging room with both rows";
  StagingRoomScreen* room = Room();
  EXPECT_FALSE(room->IsHost());
  Mark("client in room");
  ASSERT_TRUE(WaitFor("host waited"));
  EXPECT_EQ(FrontEndFlow::CurrentKind(), StagingRoomScreen::kKind);
  EXPECT_FALSE(InBattle());
  TakeShot("client-room");
  ASSERT_TRUE(ClickReady());
  Mark("client ready");
  ASSERT_TRUE(RunUntil(&InBattle, 300000)) << "the battle";
  ASSERT_TRUE(PlayTurns(Turns()));
  Mark("client turns");
  ASSERT_TRUE(WaitFor("host turns", 1500000));
  // A few turns more, so the recording holds every compared turn.
  ASSERT_TRUE(PlayTurns(Turns() + 10));
  HandOver("client");
}

}  // namespace session_two_programs
