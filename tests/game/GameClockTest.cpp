#include "game/GameClock.h"

#include <gtest/gtest.h>
#include <string>
#include <cstdio>
#include <limits>
#include <cstring>
#include <unistd.h>
#include "foundation/Z_String.h"
#include "save/SaveGameBlocks.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_ByteReader.h"
#include "save/ReplayFile.h"

#include <utility>
#include <vector>

#include "buildings/Building.h"
#include "database/Database.h"
#include "tests/buildings/BuildingFixture.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "game/Application.h"
#include "game/GameFrame.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"

namespace {

std::vector<std::pair<TickStep, uint32_t>> gSteps;

void Record(TickStep step, uint32_t, uint32_t tick) { gSteps.emplace_back(step, tick); }

class GameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::Instance().state = kStateBattle;
    GameFrame::sceneMode = GameFrame::interfaceMode = 0;
    GameSettings::Instance().gameType = 2;
    GameSetup::Instance().Reset();
    GameSetup::Instance().clockSetting = 5;  // normal speed: 100 ms ticks
    PlayerManager::DestroyPlayers();
    InGameInterface::endTextId = 0;
    MultiplayerSession::gameMode = 0;
    MultiplayerSession::SetMode(0, true);
    MultiplayerSession::StopTurnClock();
    gSteps.clear();
    GameClock::SetStepHandler(nullptr);
    clock = GameClock();
  }
  void TearDown() override {
    GameClock::SetStepHandler(nullptr);
    BuildingManager::ClearPlayerLists();
    Database::Instance().Clear();
    MultiplayerSession::Shutdown();
    Application::Instance().state = kStateStartUp;
  }
  // Two players who fight on (not allied, each with a unit and a building).
  static void TwoOpponents() {
    static Building standing[2];
    BuildingManager::ClearPlayerLists();
    for (int i = 0; i < 2; ++i) {
      PlayerManager::SetupPlayer(i, Z_String(), 1)->active = 1;
      ASSERT_TRUE(buildfix::LoadPlainTypes(1));
      ASSERT_TRUE(buildfix::Stand(standing[i], uint32_t(i), i, Z_Vector{10.0f, 10.0f, 0.0f, 1.0f}));
    }
  }
  static void Ally(int32_t a, int32_t b) {
    PlayerManager::players[a].SetAlliedWith(b);
    PlayerManager::players[b].SetAlliedWith(a);
  }
  // A started level on the loopback session at time `now`.
  void StartLevel(uint32_t now) {
    MultiplayerSession::StartTurnClock(now);
    clock.LevelInit(now);
  }
  GameClock clock;
};

TEST_F(GameClockTest, SpeedTables) {
  const struct {
    uint32_t index, interval;
    float ticksPerTurn;
  } cases[] = {{0, 40, 5.0f}, {5, 100, 2.0f}, {10, 200, 1.0f}, {3, 71, 200.0f / 71.0f}};
  for (const auto& c : cases) {
    clock.SetSpeedIndex(c.index);
    EXPECT_EQ(clock.GetTickInterval(), c.interval);
    EXPECT_FLOAT_EQ(clock.ticksPerTurn[c.index], c.ticksPerTurn);
  }
  clock.SetSpeedIndex(5);
  clock.speedMultiplier = 1.5f;
  clock.pacingFactor = 1.25f;
  EXPECT_EQ(clock.GetTickInterval(), 187u);  // 100 x 1.5 x 1.25, truncated
}

// The replay's "six times faster" shortens the tick to a sixth, its slow
// button lengthens it six times, and a negative factor keeps the speed.
TEST_F(GameClockTest, PlaybackSpeedShortensTheTickByItsFactor) {
  clock.SetSpeedIndex(5);  // 100 ms
  clock.SetPlaybackSpeed(6.0f);
  EXPECT_EQ(clock.GetTickInterval(), 16u);
  clock.SetPlaybackSpeed(1.0f / 6.0f);
  EXPECT_EQ(clock.GetTickInterval(), 600u);
  clock.SetPlaybackSpeed(-1.0f);
  EXPECT_EQ(clock.GetTickInterval(), 600u);
  clock.SetPlaybackSpeed(1.0f);
  EXPECT_EQ(clock.GetTickInterval(), 100u);
}

// A level started after a saved game's load keeps the restored game time,
// tick length and pause, and its first tick is due 100 ms after the start,
// however long the game was away.
TEST_F(GameClockTest, AResumedLevelKeepsTheRestoredTimeAndItsFirstTickIsDue100msOn) {
  RenderTime::Saved saved;
  saved.tickLength = 117;
  saved.tickStart = saved.current = 6000;
  saved.previous = 5883;
  saved.frozen = 1;
  clock.resumeTime = saved;
  clock.renderTime.Init();  // what the loading frames left
  clock.gameTime = clock.previousGameTime = 6000;
  clock.tickCount = 60;
  clock.resumeFromSave = 1;
  StartLevel(900000);
  EXPECT_EQ(clock.resumeFromSave, 0);
  EXPECT_EQ(clock.gameTime, 6000u);
  EXPECT_EQ(clock.tickCount, 60u);
  EXPECT_EQ(clock.renderTime.tickStart, 6000u);
  EXPECT_EQ(clock.renderTime.tickLength, 117u);
  EXPECT_EQ(clock.renderTime.frozen, 1);
  EXPECT_EQ(clock.renderTime.begin, 900000u);
  EXPECT_EQ(clock.renderTime.end, 900100u);
  EXPECT_EQ(clock.renderTime.current, 6000u);
  EXPECT_EQ(clock.renderTime.previous, 5883u);
  EXPECT_EQ(clock.renderTime.spacing.window, 5u);
  EXPECT_EQ(clock.renderTime.spacing.count, 1u);
  EXPECT_EQ(clock.renderTime.spacing.average, 100.0f);
  clock.renderTime.frozen = 0;
  clock.turnCredit = 1.0f;
  EXPECT_EQ(clock.TicksDue(900099), 0u);
  EXPECT_EQ(clock.TicksDue(900100), 1u);
}

TEST_F(GameClockTest, NoTurnCreditNoTick) {
  StartLevel(1000);
  clock.turnCredit = 0.0f;
  EXPECT_EQ(clock.TicksDue(5000), 0u);
  clock.turnCredit = 1.0f;
  EXPECT_EQ(clock.TicksDue(5000), 1u);
  // Paused: no tick even with credit.
  clock.renderTime.frozen = 1;
  EXPECT_EQ(clock.TicksDue(5000), 0u);
  clock.renderTime.frozen = 0;
  // Outside the battle states nothing is due.
  Application::Instance().state = kStateFrontEnd;
  EXPECT_EQ(clock.TicksDue(5000), 0u);
}

TEST_F(GameClockTest, TicksDueCountsIntervalsOnlyWithAChangedMultiplier) {
  StartLevel(1000);
  clock.turnCredit = 10.0f;
  clock.lastTickTime = 1000;
  EXPECT_EQ(clock.TicksDue(1099), 0u);
  EXPECT_EQ(clock.TicksDue(1350), 1u);
  clock.speedMultiplier = 0.5f;  // 50 ms ticks
  EXPECT_EQ(clock.TicksDue(1350), 7u);
}

// A frame late at a changed speed runs several ticks at one time; the later
// ones are early, and the schedule must not move past that time: the next
// frame would read it as a wrapped clock and run millions of ticks at once.
TEST_F(GameClockTest, AFramesCatchUpTicksLeaveTheScheduleAtItsTime) {
  TwoOpponents();
  const struct {
    float multiplier;  // of 100 ms ticks
    uint32_t late, due;
  } cases[] = {{5.0f, 1200, 2}, {5.0f, 1600, 3}, {0.5f, 400, 8}, {2.0f, 850, 4}};
  for (const auto& c : cases) {
    StartLevel(1000);
    clock.turnCredit = 100.0f;
    clock.speedMultiplier = c.multiplier;
    clock.lastTickTime = 1000;
    const uint32_t t = 1000 + c.late;
    ASSERT_EQ(clock.TicksDue(t), c.due) << c.multiplier;
    for (uint32_t n = c.due; n > 0; --n) clock.Tick(t);
    EXPECT_LE(clock.lastTickTime, t) << c.multiplier;
    EXPECT_GE(clock.lastTickTime, t - GameClock::kCatchUpLimitMs) << c.multiplier;
    EXPECT_EQ(clock.TicksDue(t + 1), 0u) << c.multiplier;
    EXPECT_EQ(clock.TicksDue(t + clock.GetTickInterval()), 1u) << c.multiplier;
  }
}

TEST_F(GameClockTest, CatchUpIsLimitedTo100Ms) {
  TwoOpponents();
  StartLevel(1000);
  clock.turnCredit = 10.0f;
  clock.Tick(1000);  // the first tick sets the schedule
  EXPECT_EQ(clock.lastTickTime, 1000u);
  clock.Tick(1600);  // 500 ms late: only 100 ms of it is kept
  EXPECT_EQ(clock.lastTickTime, 1500u);
  clock.Tick(1650);  // 50 ms late: the schedule stays on its 100 ms steps
  EXPECT_EQ(clock.lastTickTime, 1600u);
  EXPECT_EQ(clock.tickCount, 3u);
  EXPECT_FLOAT_EQ(clock.turnCredit, 7.0f);
  EXPECT_EQ(clock.gameTime, 300u);  // three ticks of 100 ms of game time
}

TEST_F(GameClockTest, TicksRunOnlyOnCreditOfExecutedLoopbackTurns) {
  TwoOpponents();
  StartLevel(1000);  // sends the first turn (latency 1 in a skirmish)
  uint32_t executed = MultiplayerSession::executedTurns;
  uint32_t ticks = 0;
  for (uint32_t t = 1000; t <= 3000; t += 10) {
    clock.NetworkTick(t);
    for (uint32_t n = clock.TicksDue(t); n > 0; --n, ++ticks) clock.Tick(t);
  }
  uint32_t turns = MultiplayerSession::executedTurns - executed;
  // 2 s of 100 ms ticks, two ticks per 200 ms turn.
  EXPECT_GE(turns, 9u);
  EXPECT_LE(turns, 11u);
  EXPECT_LE(ticks, 2 * turns);
  EXPECT_GE(ticks, 2 * turns - 2);

  // Without a game in progress no turn runs, so no tick either.
  MultiplayerSession::StopTurnClock();
  float credit = clock.turnCredit;
  for (uint32_t t = 3000; t <= 4000; t += 10) {
    EXPECT_FALSE(clock.NetworkTick(t));
    for (uint32_t n = clock.TicksDue(t); n > 0; --n) clock.Tick(t);
  }
  EXPECT_LT(clock.turnCredit, 1.0f);
  EXPECT_LE(clock.turnCredit, credit);
}

// The battle frame's loop (a network tick, then every due tick, each after a
// network tick of its own) run at the given speed, playback factor and frame
// spacing: for each of the first ticks, how many turns had executed before it.
// The factor is set before the level's first tick, or after it.
std::vector<uint32_t> TurnsBeforeEachTick(GameClock& clock, uint32_t speedIndex, float playback, bool fromStart,
                                          uint32_t frameMs, float& lowestCredit) {
  constexpr uint32_t kTicks = 60;
  GameSetup::Instance().clockSetting = speedIndex;
  // A fresh loopback session: no turns sent by an earlier run.
  MultiplayerSession::Shutdown();
  MultiplayerSession::SetMode(0, true);
  MultiplayerSession::StartTurnClock(1000);
  clock.LevelInit(1000);
  if (fromStart) clock.SetPlaybackSpeed(playback);
  const uint32_t executed = MultiplayerSession::executedTurns;
  std::vector<uint32_t> turns;
  lowestCredit = clock.turnCredit;
  for (uint32_t t = 1000; t < 1000 + 200 * kTicks && turns.size() < kTicks; t += frameMs) {
    clock.NetworkTick(t);
    for (uint32_t n = clock.TicksDue(t); n > 0 && turns.size() < kTicks; --n) {
      clock.NetworkTick(t);
      turns.push_back(MultiplayerSession::executedTurns - executed);
      clock.Tick(t);
      if (!fromStart && turns.size() == 1) clock.SetPlaybackSpeed(playback);
      if (clock.turnCredit < lowestCredit) lowestCredit = clock.turnCredit;
    }
  }
  return turns;
}

// A replay played fast, or a frame late, runs several ticks in one frame;
// each still runs after the same turns as at the normal pace (where a turn's
// commands are applied is what every machine and a recording agree on), and
// no tick runs past its turn's credit. A fast factor set before the first
// tick counts intervals from no tick at all: that too runs only what the
// credit allows.
TEST_F(GameClockTest, SeveralTicksAFrameRunAfterTheSameTurnsAsOneTick) {
  TwoOpponents();
  const struct {
    uint32_t speedIndex;
    float playback;
    bool fromStart;
    uint32_t frameMs;
  } cases[] = {{5, 6.0f, false, 50}, {5, 6.0f, false, 17}, {5, 6.0f, false, 230}, {3, 6.0f, false, 45},
               {3, 3.0f, false, 100}, {0, 6.0f, false, 33},  {5, 6.0f, true, 50}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.speedIndex) + " x" + std::to_string(int(c.playback)) +
                             (c.fromStart ? " from the start, " : " ") + std::to_string(c.frameMs) + " ms";
    float lowest = 0.0f;
    const std::vector<uint32_t> normal = TurnsBeforeEachTick(clock, c.speedIndex, 1.0f, true, 10, lowest);
    ASSERT_EQ(normal.size(), 60u) << what;
    const std::vector<uint32_t> fast =
        TurnsBeforeEachTick(clock, c.speedIndex, c.playback, c.fromStart, c.frameMs, lowest);
    ASSERT_EQ(fast.size(), normal.size()) << what;
    EXPECT_EQ(fast, normal) << what;
    EXPECT_GE(lowest, 0.0f) << what;
  }
}

TEST_F(GameClockTest, TickUpdateOrder) {
  TwoOpponents();
  StartLevel(1000);
  clock.turnCredit = 3.0f;
  GameClock::SetStepHandler(&Record);
  clock.Tick(1000);
  const std::vector<TickStep> full = {
      TickStep::TimeOfDay,      TickStep::Weather,          TickStep::UnitsPrePass,   TickStep::UnitsUpdate,
      TickStep::FogOfWar,       TickStep::BattleGearTick,   TickStep::BattleGearUpdateAll, TickStep::UnitGroups,
      TickStep::Buildings,      TickStep::BuildingWeapons,  TickStep::PlacementGhosts, TickStep::Objects,
      TickStep::Projectiles,    TickStep::ScriptManager,    TickStep::Corruption,     TickStep::Catapults,
      TickStep::Techniques,     TickStep::GrowingMagicRadii, TickStep::ComputerPlayers, TickStep::Selection,
      TickStep::UnitGenerators, TickStep::GroupAvoidance,   TickStep::GlobalSpells,   TickStep::UnitsPostPass,
      TickStep::Players,        TickStep::DeferredEvents,   TickStep::UnitsEndOfTick};
  ASSERT_EQ(gSteps.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(gSteps[i].first, full[i]) << i;
  EXPECT_EQ(gSteps.back().second, clock.tickCount + 1);  // the end-of-tick step gets the next tick number

  gSteps.clear();
  GameFrame::sceneMode = 1;
  clock.Tick(1100);
  const std::vector<TickStep> scene = {TickStep::TimeOfDay, TickStep::Weather, TickStep::UnitsPrePass,
                                       TickStep::UnitsUpdate, TickStep::ScriptManager};
  ASSERT_EQ(gSteps.size(), scene.size());
  for (size_t i = 0; i < scene.size(); ++i) EXPECT_EQ(gSteps[i].first, scene[i]);

  // In a networked game a menu screen leaves the ticks whole.
  gSteps.clear();
  GameSettings::Instance().gameType = 3;
  clock.Tick(1150);
  EXPECT_EQ(gSteps.size(), full.size());
  GameSettings::Instance().gameType = 2;

  gSteps.clear();
  GameFrame::sceneMode = 0;
  Application::Instance().state = kStateEndGame;
  clock.Tick(1200);
  ASSERT_EQ(gSteps.size(), 1u);
  EXPECT_EQ(gSteps[0].first, TickStep::TimeOfDay);
}

TEST_F(GameClockTest, TimeLimitEndsTheMatch) {
  TwoOpponents();
  GameSetup::Instance().timeLimitOn = 1;
  GameSetup::Instance().timeLimitMinutes = 10;
  StartLevel(1000);
  EXPECT_EQ(clock.timeLimitRemaining, 600000);
  EXPECT_EQ(clock.timeLimitEnabled, 1);
  clock.turnCredit = 1e9f;
  uint32_t t = 1000;
  while (!clock.gameOver && clock.tickCount < 7000) clock.Tick(t += 100);
  EXPECT_TRUE(clock.gameOver);
  EXPECT_EQ(clock.gameTime, 600000u);  // 6000 ticks of 100 ms
  EXPECT_EQ(clock.endTick, clock.tickCount + GameClock::kEndTicks);
  // The result screen opens 50 ticks later.
  for (int i = 0; i < 49; ++i) clock.Tick(t += 100);
  EXPECT_EQ(InGameInterface::endTextId, 0);
  clock.Tick(t += 100);
  EXPECT_NE(InGameInterface::endTextId, 0);
  EXPECT_EQ(clock.endTick, 0u);
  EXPECT_EQ(clock.turnCredit, 0.0f);
}

TEST_F(GameClockTest, MatchEndTable) {
  struct Case {
    const char* what;
    int32_t teams[3];  // -2: no player
    uint8_t defeated[3];
    bool over;
    int32_t winners[3];
  };
  const Case cases[] = {
      {"two enemies fight on", {-1, -1, -2}, {0, 0, 0}, false, {1, 1, 1}},
      {"the last two are allied", {4, 4, -1}, {0, 0, 1}, true, {0, 0, 1}},
      {"one player left", {-1, -1, -1}, {1, 0, 1}, true, {1, 0, 1}},
      {"allies and an enemy", {4, 4, -1}, {0, 0, 0}, false, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    PlayerManager::DestroyPlayers();
    for (int i = 0; i < 3; ++i) {
      if (c.teams[i] == -2) continue;
      Player& p = *PlayerManager::SetupPlayer(i, Z_String(), 1);
      p.active = 1;
      p.team = c.teams[i];
      p.defeated = c.defeated[i];
    }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        if (a != b && c.teams[a] > 0 && c.teams[a] == c.teams[b]) PlayerManager::players[a].SetAlliedWith(b);
    EXPECT_EQ(clock.IsGameOver(), c.over) << c.what;
    if (!c.over) continue;
    int32_t table[10];
    clock.ComputeWinners(table, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i], c.winners[i]) << c.what << " player " << i;
  }
}

// The place-of-power score ends a match only under victory condition 3, the
// setup's game type: a networked game (the settings' game type 3) of another
// condition plays on while two enemies stand, whatever their scores.
TEST_F(GameClockTest, OnlyTheScoreConditionEndsAMatchOnScores) {
  PlayerManager::DestroyPlayers();
  for (int i = 0; i < 2; ++i) {
    Player& p = *PlayerManager::SetupPlayer(i, Z_String(), 1);
    p.active = 1;
    p.team = -1;
  }
  PlayerManager::players[1].placeOfPowerScore = 5;
  GameSettings::Instance().gameType = 3;
  GameSetup::Instance().gameType = 1;
  EXPECT_FALSE(clock.IsGameOver());
  GameSettings::Instance().gameType = 2;
  GameSetup::Instance().gameType = 3;
  EXPECT_TRUE(clock.IsGameOver());
  GameSetup::Instance().gameType = 1;
}

TEST_F(GameClockTest, AlliedLastPlayersEndAtOnceAndTheResultOpens50TicksLater) {
  TwoOpponents();
  PlayerManager::players[0].team = PlayerManager::players[1].team = 3;
  Ally(0, 1);
  StartLevel(1000);
  clock.turnCredit = 100.0f;
  clock.Tick(1000);
  EXPECT_TRUE(clock.gameOver);
  EXPECT_EQ(clock.endTick, 1u + GameClock::kEndTicks);
  EXPECT_EQ(clock.localResult, 0);
  for (uint32_t t = 1100; !InGameInterface::endTextId && clock.tickCount < 100; t += 100) clock.Tick(t);
  EXPECT_EQ(clock.tickCount, 51u);
  // One of the three victory texts.
  EXPECT_GE(InGameInterface::endTextId, 4600);
  EXPECT_LE(InGameInterface::endTextId, 4602);
}

TEST_F(GameClockTest, ReplayEndOpensTheReplayMessage) {
  TwoOpponents();
  StartLevel(1000);
  clock.turnCredit = 5.0f;
  clock.Tick(1000);
  clock.Tick(1100);
  // Replay playback of a recording that has no more turns (no game record).
  const ReplayFile::Services installed = ReplayFile::services;
  ReplayFile::services = {};
  const std::string file = ::testing::TempDir() + "clock_replay_" + std::to_string(getpid()) + ".kvp";
  const Z_String path(file.c_str());
  ReplayFile& replay = ReplayFile::Instance();
  ASSERT_TRUE(replay.StartRecording(path));
  ASSERT_TRUE(replay.FinishRecording());
  ASSERT_TRUE(replay.OpenForPlayback(path));
  MultiplayerSession::gameMode = 2;
  clock.turnCredit = 0.0f;
  EXPECT_TRUE(clock.NetworkTick(1400));
  EXPECT_EQ(clock.endTick, 2u);
  clock.Tick(1500);
  EXPECT_EQ(InGameInterface::endTextId, 4302);
  MultiplayerSession::gameMode = 0;
  replay.FinishRecording();
  ReplayFile::services = installed;
  std::remove(file.c_str());
}

TEST_F(GameClockTest, ShouldDrawKeepsFramesOutOfTheLast16MsBeforeATick) {
  StartLevel(1000);
  ASSERT_EQ(clock.GetTickInterval(), 100u);
  struct Case {
    uint32_t now;  // the last tick at 1000
    float credit;
    uint8_t firstTick, behind, suspended;
    bool draw;
  } cases[] = {
      {1050, 0.0f, 0, 0, 0, true},   // 50 ms to the tick
      {1084, 0.0f, 0, 0, 0, true},   // exactly 16 ms to go
      {1085, 0.0f, 0, 0, 0, false},  // 15 ms to go
      {1099, 0.0f, 0, 0, 0, false},
      {1100, 0.0f, 0, 0, 0, true},   // the tick is due: nothing left to wait for
      {1095, 1.5f, 0, 0, 0, true},   // turns in hand draw regardless
      {1050, 0.0f, 1, 0, 0, false},  // before the first tick
      {1050, 0.0f, 0, 1, 0, false},  // running behind
      {1050, 1.5f, 0, 0, 1, false},  // drawing suspended
  };
  for (const Case& c : cases) {
    clock.lastTickTime = 1000;
    clock.turnCredit = c.credit;
    clock.firstTick = c.firstTick;
    clock.behind = c.behind;
    GameFrame::drawingSuspended = c.suspended;
    EXPECT_EQ(clock.ShouldDraw(c.now), c.draw) << c.now << " credit " << c.credit;
  }
  GameFrame::drawingSuspended = 0;
}

// ---- the clock's record in saved games ----

std::vector<uint8_t> SavedClock(const GameClock& c) {
  Z_ByteWriter out;
  c.Save(out);
  return out.Bytes();
}

// The parse of a record: empty when accepted, "left" when bytes are left
// over, "short" for a read past the end, else the check it names.
std::string ParseClock(const std::vector<uint8_t>& bytes, uint32_t version, GameClock::Saved& out) {
  SaveGameBlocks::ClearFailure();
  Z_ByteReader in(bytes.data(), bytes.size());
  if (GameClock::Parse(in, version, out)) return in.AtEnd() ? "" : "left";
  if (!in.Ok()) return "short";
  return SaveGameBlocks::FailedCheck();
}

// A loaded battle's level start keeps the restored speed, multiplier, end of
// the match, turn length and remaining time limit; it takes only the latency
// from the session. A 30-minute limit is stored as 1800000 ms.
TEST_F(GameClockTest, ARestoredClockKeepsItsRecordThroughTheLoadedLevelsStart) {
  GameSetup::Instance().timeLimitOn = 1;
  GameSetup::Instance().timeLimitMinutes = 30;
  StartLevel(1000);
  std::vector<uint8_t> fresh = SavedClock(clock);
  ASSERT_EQ(fresh.size(), 80u);
  int32_t limit = 0;
  std::memcpy(&limit, fresh.data() + 76, 4);
  EXPECT_EQ(limit, 1800000);
  // A minute later, sped up, with the match decided.
  clock.timeLimitRemaining = 1740000;
  clock.SetSpeedIndex(7);
  clock.RequestSpeedIndex(8);
  clock.speedMultiplier = 1.5f;
  clock.endTick = 900;
  clock.localResult = 1;
  clock.endValues[0] = 3, clock.endValues[1] = 4;
  clock.endChecksEnabled = 0;
  clock.turnLength = 300;
  const std::vector<uint8_t> bytes = SavedClock(clock);
  GameClock::Saved saved;
  ASSERT_EQ(ParseClock(bytes, 2, saved), "");
  // Another battle's clock, from a set-up with another limit and speed.
  GameSetup::Instance().timeLimitMinutes = 60;
  GameSetup::Instance().clockSetting = 2;
  clock = GameClock();
  clock.turnCredit = 3.0f;
  clock.lastTurnTime = 777;
  clock.Restore(saved);
  EXPECT_EQ(clock.turnCredit, 0.0f);  // the pacing starts afresh
  EXPECT_EQ(clock.lastTurnTime, 0u);
  clock.resumeFromSave = 1;
  StartLevel(5000);
  EXPECT_EQ(clock.speedIndex, 7u);
  EXPECT_EQ(clock.requestedSpeedIndex, 8u);
  EXPECT_EQ(clock.speedMultiplier, 1.5f);
  EXPECT_EQ(clock.endTick, 900u);
  EXPECT_EQ(clock.localResult, 1);
  EXPECT_EQ(clock.endValues[1], 4);
  EXPECT_EQ(clock.endChecksEnabled, 0);
  EXPECT_EQ(clock.turnLength, 300u);
  EXPECT_FLOAT_EQ(clock.ticksPerTurn[7], 300.0f / 135.0f);
  EXPECT_EQ(clock.timeLimitEnabled, 1);
  EXPECT_EQ(clock.timeLimitRemaining, 1740000);
  EXPECT_EQ(clock.targetLatency, 1u);  // the session's (a local game)
  EXPECT_EQ(SavedClock(clock), bytes);
  // The next level start is a new battle's again.
  StartLevel(9000);
  EXPECT_EQ(clock.speedIndex, 2u);
  EXPECT_EQ(clock.timeLimitRemaining, 3600000);
  EXPECT_EQ(clock.turnLength, 200u);
}

// A version-1 record has no time limit: the loaded level's start takes the
// set-up's. Speeds past the table load as the fastest; a multiplier the tick
// interval cannot use, a turn length of 0 and a limit below -1 are refused,
// and so is every cut.
TEST_F(GameClockTest, OldAndDamagedClockRecords) {
  StartLevel(1000);
  clock.SetSpeedIndex(3);
  clock.timeLimitEnabled = 1;
  clock.timeLimitRemaining = 5000;
  std::vector<uint8_t> v1 = SavedClock(clock);
  v1.resize(71);
  GameClock::Saved saved;
  ASSERT_EQ(ParseClock(v1, 1, saved), "");
  GameSetup::Instance().timeLimitOn = 1;
  GameSetup::Instance().timeLimitMinutes = 30;
  clock = GameClock();
  clock.Restore(saved);
  clock.resumeFromSave = 1;
  StartLevel(2000);
  EXPECT_EQ(clock.speedIndex, 3u);
  EXPECT_EQ(clock.timeLimitRemaining, 1800000);

  auto patched = [&](size_t at, const void* value, size_t size) {
    std::vector<uint8_t> bytes = SavedClock(clock);
    std::memcpy(bytes.data() + at, value, size);
    return bytes;
  };
  const uint32_t fifteen = 15;
  ASSERT_EQ(ParseClock(patched(4, &fifteen, 4), 2, saved), "");
  EXPECT_EQ(saved.speedIndex, 10u);
  ASSERT_EQ(ParseClock(patched(8, &fifteen, 4), 2, saved), "");
  EXPECT_EQ(saved.requestedSpeedIndex, 10u);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity(),
              zero = 0.0f, negative = -1.0f;
  for (const float* m : {&nan, &inf, &zero, &negative})
    EXPECT_EQ(ParseClock(patched(12, m, 4), 2, saved), "the speed multiplier is not a finite positive number") << *m;
  const uint32_t none = 0;
  EXPECT_EQ(ParseClock(patched(62, &none, 4), 2, saved), "a turn length of 0");
  const int32_t belowNone = -2, noLimit = -1;
  EXPECT_EQ(ParseClock(patched(76, &belowNone, 4), 2, saved), "the time limit is below -1");
  EXPECT_EQ(ParseClock(patched(76, &noLimit, 4), 2, saved), "");
  const std::vector<uint8_t> whole = SavedClock(clock);
  for (size_t n = 0; n < whole.size(); ++n)
    EXPECT_EQ(ParseClock(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), 2, saved), "short") << n;
  EXPECT_EQ(ParseClock(std::vector<uint8_t>(whole.begin(), whole.begin() + 71), 1, saved), "");
}

}  // namespace
