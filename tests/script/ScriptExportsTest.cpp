/*
 * Calls the script host table's exports from inside a script call and checks what they leave in
 * the interface, the script manager, the scheduler and the game's settings. A test hands Run a
 * body, which becomes the setup function of the fixture's interface, so the exports get that
 * interface's own handle. Tests of waits and conditions set an event function and move the game
 * clock by ticks, since those effects arrive later than the call. Much of the state is shared by
 * the whole process, such as the clock, the log and the build menu, so tests reset it around their
 * use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "buildings/TechniqueManager.h"
#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "script/LevelScriptData.h"
#include "script/ScriptDiagnostics.h"
#include "script/exports/ScriptArgs.h"
#include "tests/script/ScriptTestWorld.h"
#include "ui/FadeQuad.h"
#include "units/BuildMenuTable.h"

namespace script_test {
namespace {

// Gives a test one interface, zeroed diagnostics counts and empty level data. The level data is
// cleared on the way in and on the way out, so a waypoint placed by one test cannot be found by
// the next.
class ExportsTest : public ScriptWorld {
 protected:
  void SetUp() override {
    ScriptWorld::SetUp();
    ScriptDiagnostics::Reset();
    ScriptManager::ClearLevelData();
    iface_.Init(7);
  }
  void TearDown() override {
    ScriptManager::ClearLevelData();
    ScriptWorld::TearDown();
  }
  // Runs body as a call of the script whose interface is iface_.
  void Run(std::function<void(uint32_t)> body) {
    body_ = std::move(body);
    iface_.SetSetupFunction([](ScriptInterfaceRef* ref) { body_(ref->handle); });
    ASSERT_TRUE(iface_.CallSetup());
  }
  // One tick with the test interface's events tested too (it is not one of
  // the manager's loaded scripts).
  void TickWithEvents(uint32_t time) {
    TickAt(time);
    iface_.UpdateEvents();
  }
  // Static because the setup function is a lambda without captures and can reach the fixture only
  // through statics. The body stays here until the next Run replaces it.
  static inline std::function<void(uint32_t)> body_;
  BattleScriptInterface iface_;
};

// What one map waypoint named Gate at (1, 2, 3) gives the level.
void FillGate() {
  LevelScriptObject gate;
  gate.kind = LevelScriptData::kMapWaypoint;
  gate.name = Z_String(u"Gate");
  gate.position[0] = 1.0f;
  gate.position[1] = 2.0f;
  gate.position[2] = 3.0f;
  gate.position[3] = 1.0f;
  LevelScriptData::Instance().Fill({gate});
  ScriptManager::FillMapWaypoints();
}

TEST_F(ExportsTest, WaypointsAndVectors) {
  FillGate();
  Run([](uint32_t h) {
    // Every lookup appends, of a name found before too; an unknown name
    // appends the origin and is reported.
    EXPECT_EQ(Host().GetMapWaypointID(h, u"Gate", 4), 0u);
    EXPECT_EQ(Host().GetMapWaypointID(h, u"Gate", 4), 1u);
    EXPECT_EQ(Host().GetMapWaypointID(h, u"Nope", 4), 2u);
    float x = -1, y = -1, z = -1;
    Host().GetWaypoint(h, 1, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3}));
    Host().GetWaypoint(h, 2, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0, 0, 0}));
    // The list is Gate, Gate, origin; taking out entry 0 moves the others down by one, so an index
    // a script still holds may name another waypoint afterwards.
    Host().WaypointDestroy(h, 0);
    Host().GetWaypoint(h, 1, &x, &y, &z);
    EXPECT_EQ(x, 0.0f) << "the unknown name's entry moved down to 1";

    uint32_t index = 99;
    Host().VectorCreate(h, 4, 5, 6, &index);
    EXPECT_EQ(index, 0u);
    Host().VectorCreate(h, 7, 8, 9, &index);
    EXPECT_EQ(index, 1u);
    // Vector 1 becomes (1, 1, 1) and then slides to index 0 when vector 0 is destroyed, which is
    // where it is read back.
    Host().VectorModify(h, 1, 1, 1, 1);
    Host().VectorDestroy(h, 0);
    Host().GetVector(h, 0, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 1, 1}));
  });
  EXPECT_EQ(iface_.Waypoints().size(), 2u);
  EXPECT_EQ(iface_.Vectors().size(), 1u);
  EXPECT_EQ(ScriptDiagnostics::Count("GetMapWaypointID"), 1u);
  EXPECT_EQ(ScriptDiagnostics::Total(), 1u);
}

TEST_F(ExportsTest, WaitsEndOnGameTimeAndASkipEndsThemAtOnce) {
  struct Case {
    const char* what;
    float seconds;
    bool system;
    uint32_t notYet, due;  // game times of a tick before and at the wake
  };
  const Case cases[] = {
      {"half a millisecond is no time: the next tick", 0.0005f, false, 0, 1000},
      {"game time", 1.5f, false, 2499, 2500},
      {"system time runs on the game clock", 1.0f, true, 1999, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_gameTime = 1000;
    // The event function captures nothing, so the current case reaches it through a static
    // pointer. The pointer must be set before CallEvent and again for every case.
    static const Case* current;
    current = &c;
    // The status is written after the wait returns and holds the clock at that moment. It keeps
    // the -1 set before the call while the handler sleeps, then reads 2500 for the 1.5 second wait
    // begun at 1000 (1000 + 1500).
    iface_.SetEventFunction([](ScriptInterfaceRef* ref, uint32_t, uint32_t, uint32_t) {
      if (current->system) Host().WaitSystemTime(ref->handle, current->seconds);
      else Host().WaitGameTime(ref->handle, current->seconds);
      Host().SetScriptStatus(ref->handle, static_cast<int32_t>(Host().GetGameTime(ref->handle)));
    });
    iface_.SetScriptStatus(-1);
    ASSERT_TRUE(iface_.CallEvent(0, 0, 0));
    EXPECT_EQ(iface_.GetScriptStatus(), -1) << "waiting";
    if (c.notYet) {
      TickAt(c.notYet);
      EXPECT_EQ(iface_.GetScriptStatus(), -1);
    }
    TickAt(c.due);
    EXPECT_EQ(iface_.GetScriptStatus(), static_cast<int32_t>(c.due));
  }
  // The player's skip ends a long system-time wait at once (the status
  // word is not written while the skip runs: the handler logs).
  iface_.SetEventFunction([](ScriptInterfaceRef* ref, uint32_t, uint32_t, uint32_t) {
    Host().WaitSystemTime(ref->handle, 60.0f);
    Log("woke at " + std::to_string(Host().GetGameTime(ref->handle)));
  });
  // The wait would run to 65000 on the clock; the log shows 5000, so RunSkip woke the handler
  // without moving game time.
  g_gameTime = 5000;
  g_log.clear();
  ASSERT_TRUE(iface_.CallEvent(0, 0, 0));
  EXPECT_TRUE(g_log.empty());
  ASSERT_TRUE(ScriptScheduler::RunSkip());
  EXPECT_EQ(g_log, std::vector<std::string>{"woke at 5000"});
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
}

TEST_F(ExportsTest, VisualCountdown) {
  g_gameTime = 1000;
  Run([](uint32_t h) {
    Host().TimerStartVisualCountdown(h, 0.0f, u"None", 4);
    EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownOff) << "no time: never started";
    Host().TimerStartVisualCountdown(h, 10.0f, u"Hold", 4);
    EXPECT_EQ(ScriptManager::CountdownText(), u"Hold");
    Host().TimerAddVisualCountdownLength(h, 2.5f);
    EXPECT_FLOAT_EQ(Host().TimerGetVisualCountdownLength(h), 12.5f);
    Host().TimerPauseVisualCountdown(h);
    // A second pause changes nothing; pausing is a state and not a toggle, so one unpause is
    // enough to run again.
    Host().TimerPauseVisualCountdown(h);
    EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownPaused);
    Host().TimerUnpauseVisualCountdown(h);
    EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownRunning);
    // 12.5 less 12 seconds leaves 500 ms, and the next 0.6 seconds would go 100 ms below zero.
    Host().TimerSubtractVisualCountdownLength(h, 12.0f);
    EXPECT_EQ(ScriptManager::CountdownRemaining(), 500u);
    Host().TimerSubtractVisualCountdownLength(h, 0.6f);
    EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownOff) << "below zero stops it";
    // Adding past the clock's range saturates.
    Host().TimerStartVisualCountdown(h, 1.0f, u"Long", 4);
    // 5.0e9 seconds are far more milliseconds than 32 bits hold. The clock stands at 1000, so the
    // remaining time stops at 0xFFFFFFFF - 1000, which puts the end at the last value the clock
    // can reach.
    Host().TimerAddVisualCountdownLength(h, 5.0e9f);
    EXPECT_EQ(ScriptManager::CountdownRemaining(), 0xFFFFFFFFu - 1000u);
    Host().TimerSetVisualCountdownLength(h, 3.0f);
    EXPECT_EQ(ScriptManager::CountdownRemaining(), 3000u);
    Host().TimerSetVisualCountdownLength(h, -1.0f);
    EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownOff);
    Host().TimerAddVisualCountdownLength(h, 4.0f);
    EXPECT_EQ(ScriptManager::CountdownRemaining(), 0u) << "an added time starts nothing";
  });
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

TEST_F(ExportsTest, ScriptTimerCountsInGameTimeForItsConditions) {
  iface_.SetEventFunction([](ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t) {
    Log("event " + std::to_string(type) + " " + std::to_string(a) + " at " + std::to_string(g_gameTime));
  });
  g_gameTime = 1000;
  Run([](uint32_t h) {
    Host().TimerStartScriptTimer(h, 0);
    Host().TimerStartScriptTimer(h, 0xFFFFFFFFu);
    EXPECT_FALSE(ScriptManager::ScriptTimerRunning()) << "0 and -1 start nothing";
    // The argument counts minutes, 2 giving 120000 ms, while the remaining time in the condition
    // below is in milliseconds.
    Host().TimerStartScriptTimer(h, 2);
    Host().RegisterScriptTimerHasSpecificTimeRemaining(h, 60000);
    Host().RegisterScriptTimerCompleted(h);
  });
  EXPECT_EQ(ScriptManager::ScriptTimerRemaining(), 120000u);
  g_log.clear();
  TickWithEvents(31000);
  EXPECT_EQ(ScriptManager::ScriptTimerRemaining(), 90000u);
  Run([](uint32_t h) { Host().TimerPauseScriptTimer(h, true); });
  TickWithEvents(91000);
  EXPECT_EQ(ScriptManager::ScriptTimerRemaining(), 90000u) << "a paused timer holds its value";
  EXPECT_TRUE(g_log.empty());
  // Run does not move the clock, so the timer goes on from 91000 with 90000 ms left and now ends
  // at 181000. The 60000 ms condition is therefore due at 121000; the tick at 120999 finds 60001
  // left and must log nothing.
  Run([](uint32_t h) { Host().TimerPauseScriptTimer(h, false); });
  TickWithEvents(120999);
  EXPECT_TRUE(g_log.empty());
  TickWithEvents(121000);
  TickWithEvents(180999);
  TickWithEvents(181000);
  // A tick well past the end shows that neither condition fires a second time.
  TickWithEvents(190000);
  EXPECT_EQ(g_log, (std::vector<std::string>{"event 105 60000 at 121000", "event 82 0 at 181000"}));
  EXPECT_EQ(ScriptManager::ScriptTimerRemaining(), 0u);
}

TEST_F(ExportsTest, GameControlSwitches) {
  InputContextStack::Reset(InputContextStack::kBattle);
  BuildMenuTable::Clear();
  TechniqueManager::Init();
  Run([](uint32_t h) {
    Host().DisableUserControl(h);
    Host().DisableUserControl(h);
    EXPECT_EQ(InputContextStack::Depth(), 2) << "the cinematic context is pushed once";
    EXPECT_EQ(InputContextStack::Top(), InputContextStack::kCinematic);
    Host().EnableUserControl(h);
    EXPECT_EQ(InputContextStack::Depth(), 1);

    Host().EnableBuildingTypeGood(h, 7, true);
    Host().EnableBuildingTypeGood(h, 7, true);
    // Enabling type 7 twice and disabling it once leaves entry 0 at {-1, -1} and the type still in
    // entry 1, so a disable does not take back every earlier enable.
    Host().EnableBuildingTypeGood(h, 7, false);
    BuildMenuTable::Entry e;
    BuildMenuTable::GetGood(0, e);
    EXPECT_EQ(e, (BuildMenuTable::Entry{-1, -1}));
    BuildMenuTable::GetGood(1, e);
    EXPECT_EQ(e, (BuildMenuTable::Entry{3, 7}));

    Host().EnableTechnique(h, -1, false);
    Host().EnableTechnique(h, 12, false);
    for (int32_t t = 0; t < ScriptArgs::kTechniques; ++t)
      EXPECT_EQ(TechniqueManager::IsResearchDisabled(t), t == 12) << t;

    Host().SetMissionType(h, 24);
    EXPECT_EQ(GameSettings::Instance().missionType, 24);
    Host().SetMissionType(h, -1);
    EXPECT_EQ(GameSettings::Instance().missionType, -1);
    Host().SetCampaignTypeTutorial(h);
    EXPECT_EQ(GameSettings::Instance().campaignType, -1);
    EXPECT_EQ(GameSettings::Instance().tutorial, 1);
    Host().SetCampaignTypeEvil(h);
    EXPECT_EQ(GameSettings::Instance().tutorial, 0);
    EXPECT_EQ(Host().GetGameData(h), nullptr);
  });
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u) << "-1 is no technique, not a fault";
  // Both tables outlive the test, so they are emptied for whichever test comes next.
  TechniqueManager::Clear();
  BuildMenuTable::Clear();
}

TEST_F(ExportsTest, TheEndOfTheGame) {
  struct Case {
    bool cinematic, victory;
    int32_t result, state;
    uint32_t fadeAlpha;  // the fade's target
  };
  // The result is 0 for a victory and 1 for a defeat. Only the cinematic defeat moves the
  // application to the end-game state; the cinematic victory stays in the battle state and fades
  // to an alpha of 255.
  const Case cases[] = {
      {false, true, 0, kStateBattle, 0},
      {false, false, 1, kStateBattle, 0},
      {true, false, 1, kStateEndGame, 0},
      {true, true, 0, kStateBattle, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cinematic " << c.cinematic << ", victory " << c.victory);
    // The case before left the game over, and Tick returns false from then on, so the flag and the
    // state are put back for each pass.
    ScriptManager::SetGameOver(false);
    Application::Instance().state = kStateBattle;
    static const Case* current;
    current = &c;
    Run([](uint32_t h) {
      if (current->cinematic) Host().CinematicEndGame(h, current->victory);
      else Host().EndGame(h, current->victory);
    });
    EXPECT_TRUE(ScriptManager::IsGameOver());
    EXPECT_FALSE(ScriptScheduler::Tick()) << "the scripts' tick stops";
    EXPECT_EQ(GameClock::Instance().localResult, c.result);
    EXPECT_EQ(Application::Instance().state.load(), c.state);
    // The fade target is not reset between passes; the row that expects 255 stands last, so the
    // rows expecting 0 do not follow it.
    EXPECT_EQ(FadeQuad::Global().targetColor.Alpha(), c.fadeAlpha);
  }
  Application::Instance().state = kStateStartUp;
  ScriptManager::SetGameOver(false);
}

TEST_F(ExportsTest, LoadMapTakesABareLevelItFinds) {
  const std::filesystem::path levels = platform::BaseFolder() + "Levels";
  std::filesystem::create_directories(levels);
  std::ofstream(levels / "Tiny.ksv") << "level";
  Application& app = Application::Instance();
  app.pendingLevel.Clear();
  app.state = kStateBattle;
  Run([](uint32_t h) {
    // A level that does not exist, a level name with a path and a script name with a path. The
    // last one names the level that was just written, so its script name alone can be the reason
    // for the refusal.
    Host().LoadMap(h, u"Nowhere.ksv", 11, u"Counter", 7);
    Host().LoadMap(h, u"../Tiny.ksv", 11, u"Counter", 7);
    Host().LoadMap(h, u"Tiny.ksv", 8, u"Scripts/Counter", 15);
  });
  EXPECT_EQ(app.state.load(), kStateBattle);
  EXPECT_TRUE(app.pendingLevel.IsEmpty());
  EXPECT_EQ(ScriptDiagnostics::Count("LoadMap"), 3u);
  Run([](uint32_t h) { Host().LoadMap(h, u"Tiny.ksv", 8, u"Counter", 7); });
  EXPECT_EQ(app.state.load(), kStateReloadBattle);
  EXPECT_EQ(Z_String(app.pendingLevel).GetNarrow(), std::string("Tiny.ksv"));
  EXPECT_EQ(Z_String(app.pendingScript).GetNarrow(), std::string("Counter"));
  app.pendingLevel.Clear();
  app.pendingScript.Clear();
  app.state = kStateStartUp;
  std::filesystem::remove_all(levels);
}

// Every bad argument: nothing changes, the export's count moves, and only the
// first of its kind in the battle is printed.
TEST_F(ExportsTest, BadArgumentsAreRefusedCountedAndPrintedOnce) {
  BuildMenuTable::Clear();
  TechniqueManager::Init();
  struct Case {
    const char* exportName;
    void (*body)(uint32_t);
  };
  // Static so that the bodies, which are plain function pointers, can hand it to exports with an
  // output.
  static uint32_t out;
  const Case cases[] = {
      {"SetMissionType", [](uint32_t h) { Host().SetMissionType(h, 25); }},
      {"EnableTechnique", [](uint32_t h) { Host().EnableTechnique(h, 70, false); }},
      {"EnableGlobalSpellType", [](uint32_t h) { Host().EnableGlobalSpellType(h, 10, 0, true); }},
      {"GlobalSpellGetCost", [](uint32_t h) { Host().GlobalSpellGetCost(h, 10, &out); }},
      {"EnableBuildingTypeGood", [](uint32_t h) { Host().EnableBuildingTypeGood(h, 41, true); }},
      {"EnableBuildingTypeEvil", [](uint32_t h) { Host().EnableBuildingTypeEvil(h, -3, true); }},
      {"SetRoadblockPassability", [](uint32_t h) { Host().SetRoadblockPassability(h, 4321, true); }},
      {"VectorModify", [](uint32_t h) { Host().VectorModify(h, 3, 1, 2, 3); }},
      {"VectorDestroy", [](uint32_t h) { Host().VectorDestroy(h, 3); }},
      {"WaypointDestroy", [](uint32_t h) { Host().WaypointDestroy(h, 0); }},
      {"VectorCreate", [](uint32_t h) { Host().VectorCreate(h, NAN, 0, 0, &out); }},
      {"FadeScreen", [](uint32_t h) { Host().FadeScreen(h, 0, 0, 0, INFINITY, 1); }},
      {"WaitGameTime", [](uint32_t h) { Host().WaitGameTime(h, NAN); }},
      {"ClearAllEvents", [](uint32_t h) { Host().ClearAllEvents(h, 109); }},
      {"LoadScript", [](uint32_t h) { Host().LoadScript(h, u"../Counter", 10); }},
  };
  const int32_t mission = GameSettings::Instance().missionType;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportName);
    // A value that a refused export must leave as it is; GlobalSpellGetCost and VectorCreate are
    // given its address.
    out = 77;
    testing::internal::CaptureStderr();
    // Two calls with the same bad argument: the count reaches 2 while the captured text must stay
    // one line long.
    Run(c.body);
    Run(c.body);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ScriptDiagnostics::Count(c.exportName), 2u);
    // rfind with a start of 0 can match at the beginning and nowhere else, so this tests the
    // prefix of the message.
    EXPECT_EQ(printed.rfind("script export " + std::string(c.exportName) + ": ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(out, 77u);
  }
  EXPECT_EQ(GameSettings::Instance().missionType, mission);
  for (int32_t t = 0; t < ScriptArgs::kTechniques; ++t) EXPECT_FALSE(TechniqueManager::IsResearchDisabled(t));
  BuildMenuTable::Entry e;
  BuildMenuTable::GetGood(0, e);
  EXPECT_EQ(e, (BuildMenuTable::Entry{-1, -1}));
  EXPECT_TRUE(iface_.Vectors().empty());
  EXPECT_EQ(iface_.EventCount(), 0u);
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  EXPECT_FALSE(ScriptScheduler::LoadPending());
  // The unload starts the counts again.
  ScriptManager::Reset();
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  TechniqueManager::Clear();
}

}  // namespace
}  // namespace script_test
