// The camera and cinematic exports over the unit world of the order tests,
// a 64 x 64 kit terrain under the game camera and a recording renderer: the
// script camera's lock, unlock, enable and far-plane rules; the boundary
// names; the game camera's zoom, rotation, target and flags; the path forms
// and camera waypoints; the arguments and unknown names refused with nothing changed; each
// cinematic sequence as the recording of the exports it calls; the damage,
// fog, save and history switches around a cinematic; the sound mix; and the
// waits on the bars and on a flight resuming on the same tick whatever the
// screen and the frame pacing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "buildings/BuildingManager.h"
#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/KeyBindings.h"
#include "control/ScriptCamera.h"
#include "frontend/MissionLogScreen.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "hud/MinimapOrders.h"
#include "hud/TextLineArea.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "save/SaveGame.h"
#include "scene/HandleLookups.h"
#include "script/LevelScriptData.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/exports/ScriptPresentationExports.h"
#include "script/exports/ScriptWorldExports.h"
#include "tests/control/KitCameraLevel.h"
#include "tests/script/ScriptOrderFixture.h"

namespace camera_exports_test {

using script_order_test::Host;
using script_order_test::ScriptOrderTest;

// Non-finite arguments for the refusal cases. kInf also serves the sound mix, where an infinite
// level times a factor of 0 makes a NaN.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Filled by the trace hook that SetUp installs. A global, like the other values shared with script
// bodies: those bodies are lambdas that capture nothing, so they can reach only globals and
// statics.
std::vector<std::string> gCalls;
// Kept after SetSystem so that a test can change the client size between runs.
platform::GfxRecordingSystem* gSystem = nullptr;
int gWindow;
// Game time at which a waiting script went on; 0 means it has not yet. Set it back to 0 before
// each new wait, or TickUntilResumed returns without a tick.
uint32_t gResumedAt = 0;

Z_String Wide(const char16_t* text) { return Z_String(text); }
uint32_t Length(const char16_t* text) { return uint32_t(std::char_traits<char16_t>::length(text)); }

// The script camera's object lookup. A handle that finds no unit returns false and leaves out
// untouched; otherwise the position is the unit's render position.
bool UnitPlacement(uint32_t handle, ScriptCameraObject& out) {
  const Unit* u = GetUnitByHandle(ObjectHandle(handle));
  if (!u) return false;
  out.position = u->renderPosition;
  out.isUnit = true;
  return true;
}

// A level's boundary: the name and its edges.
LevelCameraBoundary Boundary(const char16_t* name, float margin) {
  LevelCameraBoundary b;
  b.name = Wide(name);
  // The same margin on each edge, so boundaries differ by name and by one number.
  for (float& e : b.edges) e = margin;
  return b;
}

// A flight of 1.5 s for the waits.
CameraPath StraightPath() {
  CameraPath path;
  // Three points on a line along x, with y and z constant.
  for (float x : {10.0f, 30.0f, 50.0f}) {
    CameraPathPoint p;
    p.position = Z_Vector{x, 10, 30, 1};
    path.controlPoints.AddTail(p);
  }
  path.name = Z_String(u"Sweep");
  path.duration = 1500;
  // Called last, when the points, the name and the duration are in place.
  path.Build();
  return path;
}

// Adds to the unit world what the camera exports reach: a renderer on a recording system, the game
// camera on a kit level, the script camera's services and a trace of the exports called. Much of
// this is static or a singleton, so whatever a test switches must be put back in TearDown, or the
// next test starts from it.
class ScriptCameraExportsTest : public ScriptOrderTest {
 protected:
  void SetUp() override {
    // The base comes first here and last in TearDown, so its world is there for as long as the
    // cameras are set up on it.
    ScriptOrderTest::SetUp();
    gSystem = new platform::GfxRecordingSystem();
    gSystem->clientWidth = 1024;
    gSystem->clientHeight = 768;
    // The system, with its client size, has to be in place before Init uses it.
    Z_Rasterizer::SetSystem(gSystem);
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    // A failure here ends SetUp; the test body is then skipped, but TearDown still runs.
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &gWindow));
    GameCamera& game = GameCamera::Instance();
    ASSERT_TRUE(game.InitLevel(level_.level));
    game.Activate();
    game.ApplyFullViewport();
    // Starts from empty services and sets just the two needed here. The time comes from the
    // world's clock, so script camera times can be checked exactly against g_world.now.
    ScriptCamera::services = ScriptCameraServices{};
    ScriptCamera::services.gameTime = [] { return g_world.now; };
    ScriptCamera::services.object = &UnitPlacement;
    // Every export a script calls, in order, nested calls included.
    ScriptWorldServices services = ScriptWorldServices::Installed();
    // Replaces the trace alone; the other services stay as they were installed. The kind is
    // compared as a std::string, by its text and not by its pointer.
    services.trace = [](const char* kind, const char* text) {
      if (std::string(kind) == "script call") gCalls.push_back(text);
    };
    ScriptWorldServices::Install(services);
    gCalls.clear();
    gResumedAt = 0;
    MissionLogScreen::dialogueLines.clear();
    TextLineArea::SetUpLevelAreas();
    // On from the start, so a test can tell a cinematic that turns the fog off from one that
    // leaves it.
    FogOfWar::Instance().SetEnabled(true);
    // Both indices start at 5, so the drop to 4 on CameraEnable and the return on CameraDisable
    // can be seen.
    GameClock::Instance().speedIndex = GameClock::Instance().requestedSpeedIndex = 5;
  }
  // Empties the text areas and the level data, resets both cameras and then shuts the renderer
  // down, before the switches are put back and the base takes its world apart.
  void TearDown() override {
    TextLineArea::ResetLevelAreas();
    MissionLogScreen::dialogueLines.clear();
    ScriptManager::ClearLevelData();
    ScriptCamera::Instance().Reset();
    ScriptCamera::services = ScriptCameraServices{};
    GameCamera::Instance().Reset();
    Z_Rasterizer::Kill();
    // The global switches a cinematic turns, back to a battle's start.
    Unit::SetDamageEnabled(true);
    script_exports::ResetBuildingExports();
    SaveGame::EnableSaveLoad(true);
    Unit::SetExperienceEnabled(true);
    // Both indices again: a test may have left the request and the current speed apart.
    GameClock::Instance().speedIndex = GameClock::Instance().requestedSpeedIndex = 5;
    ScriptOrderTest::TearDown();
  }
  static ScriptCamera& Script() { return ScriptCamera::Instance(); }
  static bool BuildingDamage() { return BuildingManager::IsDamageEnabled(); }
  // Script ticks of 100 ms until the script has resumed (at most 100).
  static void TickUntilResumed() {
    // The limit of 100 ticks, 10 s of game time, lets a script that never resumes fail its check
    // instead of hanging the test.
    for (int i = 0; i < 100 && gResumedAt == 0; ++i) TickScripts();
  }
  // A member, so the level outlives the game camera's use of it: TearDown resets the camera before
  // the fixture is destroyed.
  const camera_level::KitLevel level_{camera_level::KitTerrain(64, 0.25f)};
};

TEST_F(ScriptCameraExportsTest, LockUnlockEnableAndFarPlaneRules) {
  // subject_ can be read inside lambdas without a capture because it is static; it must be set
  // before the script that uses it runs.
  subject_ = Placed(kSoldier, 0, 20, 30)->GetHandle();
  Run([](uint32_t h) {
    Host().CameraEnable(h);
    // 0.0004 s is 0.4 ms, which would come to 0 in whole milliseconds; the check below expects 1.
    Host().CameraLockUnit(h, subject_, 0.0004f);
  });
  EXPECT_EQ(Script().lockRemaining, 1u) << "a lock under a millisecond takes 1 ms";
  // An unlock time and the lock state expected after it.
  struct Unlock {
    float seconds;
    bool locked, coasting;
    uint32_t remaining;
  };
  // With 0 s the lock is gone at once. With 2 s the camera stays locked but coasts, and the 1000
  // ms left of the lock are replaced by 2000.
  for (const Unlock& c : {Unlock{0.0f, false, false, 0}, Unlock{2.0f, true, true, 2000}}) {
    // Locked afresh for each case, since the 0 s unlock before it has removed the lock.
    Run([](uint32_t h) { Host().CameraLockUnit(h, subject_, 1.0f); });
    static float seconds;
    // Assigned apart from the declaration: a static's initialiser would run only on the first pass
    // and the second case would reuse 0.
    seconds = c.seconds;
    Run([](uint32_t h) { Host().CameraUnlock(h, seconds); });
    EXPECT_EQ(Script().IsLocked(), c.locked) << c.seconds;
    EXPECT_EQ(Script().lockCoasting != 0, c.coasting) << c.seconds;
    EXPECT_EQ(Script().lockRemaining, c.remaining) << c.seconds;
  }
  // The second enable keeps the first one's saved speed.
  GameClock& clock = GameClock::Instance();
  EXPECT_EQ(clock.requestedSpeedIndex, 4u);
  // Plays the clock taking up the requested speed. If the second enable saved again, it would now
  // save 4, and the disable would bring back 4 instead of 5.
  clock.speedIndex = 4;
  Run([](uint32_t h) { Host().CameraEnable(h); });
  EXPECT_EQ(iface.SavedCameraValue(), 5u);
  Run([](uint32_t h) { Host().CameraDisable(h); });
  EXPECT_EQ(clock.requestedSpeedIndex, 5u);
  EXPECT_FALSE(iface.CameraTaken());
  EXPECT_EQ(GameCamera::Instance().enabled, 1);
  EXPECT_EQ(Script().enabled, 0);
  Run([](uint32_t h) { Host().CameraDisable(h); });
  EXPECT_EQ(clock.requestedSpeedIndex, 5u) << "a disable without an enable restores nothing";
  // The far plane: at least the minimum, in the renderer's projection and kept.
  static float far[3];
  Run([](uint32_t h) {
    // 10 lies under the minimum: it is raised to kMinFarDistance, not refused, and no diagnostic
    // is counted. 500 is kept as given.
    Host().CameraSetFarClipPlane(h, 10.0f);
    Host().CameraGetFarClipPlane(h, &far[0]);
    Host().CameraSetFarClipPlane(h, 500.0f);
    Host().CameraGetFarClipPlane(h, &far[1]);
  });
  EXPECT_EQ(far[0], GameCamera::kMinFarDistance);
  EXPECT_EQ(far[1], 500.0f);
  EXPECT_EQ(Z_Rasterizer::GetProjectionParameters().farPlane, 500.0f);
  Run([](uint32_t h) {
    // Restoring over 0 s takes effect within the same script run, so the getter on the next line
    // already reads the default of 200.
    Host().CameraRestore(h, 0.0f);
    Host().CameraGetFarClipPlane(h, &far[2]);
  });
  EXPECT_EQ(far[2], 200.0f);
  EXPECT_EQ(Z_Rasterizer::GetProjectionParameters().farPlane, 200.0f);
  // Values that are merely clamped, and the repeated enable and disable, are not reported as
  // errors.
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

TEST_F(ScriptCameraExportsTest, BoundariesByNameAndTheDefault) {
  // A boundary's ID is its place in this list: the default is 0 and North is 1.
  ScriptManager::FillCameraBoundaries({Boundary(u"DEFAULT_CAMERA_BOUNDARY", 4), Boundary(u"North", 8)});
  static uint32_t ids[2];
  Run([](uint32_t h) {
    ids[0] = Host().GetCameraBoundaryID(h, u"North", 5);
    // An unknown name gives the ID 0xFFFFFFFF without a diagnostic, as the total of 0 at the end
    // shows; only using a bad ID is reported.
    ids[1] = Host().GetCameraBoundaryID(h, u"Nowhere", 7);
    Host().SetActiveCameraBoundary(h, ids[0]);
  });
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 0xFFFFFFFFu);
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 1);
  // Goes back to the boundary with the default's name, here at index 0. Without one in the level
  // the call is refused, as the test of bad arguments shows.
  Run([](uint32_t h) { Host().ResetCameraBoundary(h); });
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 0);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

TEST_F(ScriptCameraExportsTest, TheGameCameraExports) {
  // The zoom and the tilt from one alpha, clamped to 0..1.
  struct Zoom {
    // The expected values are linear in the clamped alpha: distance 34.5 - 17.25 x alpha and tilt
    // 40 + 24 x alpha. For 0.5 that is 34.5 - 8.625 = 25.875 and 40 + 12 = 52.
    float alpha, expectedAlpha, distance, tilt;
  };
  for (const Zoom& z : {Zoom{0.5f, 0.5f, 25.875f, 52.0f}, Zoom{2.0f, 1.0f, 17.25f, 64.0f},
                        Zoom{-1.0f, 0.0f, 34.5f, 40.0f}}) {
    static float alpha;
    alpha = z.alpha;
    Run([](uint32_t h) { Host().GameCameraSetZoomTiltAlpha(h, alpha); });
    const GameCamera& game = GameCamera::Instance();
    EXPECT_EQ(game.ZoomAlpha(), z.expectedAlpha) << z.alpha;
    // Current and target alpha agree, so the zoom has jumped and no glide is left to run.
    EXPECT_EQ(game.ZoomAlphaTarget(), z.expectedAlpha) << z.alpha;
    EXPECT_FLOAT_EQ(game.distance, z.distance) << z.alpha;
    EXPECT_FLOAT_EQ(game.Tilt(), z.tilt) << z.alpha;
  }
  // The rotation at once; a set target cancels the unit follow and is taken at once.
  subject_ = Placed(kSoldier, 0, 20, 30)->GetHandle();
  // Stands in for the lookup of the followed unit and reports it at (20, 30), a different place
  // from the target set below.
  GameCamera::services.followPosition = [](uint32_t, Z_Vector& at) {
    at = Z_Vector{20, 30, 0, 1};
    return true;
  };
  GameCamera::Instance().FollowUnit(subject_);
  // Without a follow under way, the later check that nobody is followed would prove nothing.
  ASSERT_EQ(GameCamera::Instance().FollowedUnit(), subject_);
  // This flag and the minimap point get values other than 0 first, so that the two resets have
  // something to clear.
  KeyBindings::Active().keyboardScroll = 1;
  MinimapOrders::lastMinimapPoint[0] = 12.0f;
  Run([](uint32_t h) {
    Host().GameCameraSetRotation(h, 30.0f);
    Host().GameCameraSetTarget(h, 32.0f, 33.0f);
    Host().GameCameraDisableScrolling(h);
    Host().GameCameraResetUserScrollWithKeyboardFlag(h);
    Host().GameCameraResetUserClickOnMinimapFlag(h);
  });
  // The service is static and would stay for later tests.
  GameCamera::services.followPosition = nullptr;
  const GameCamera& game = GameCamera::Instance();
  EXPECT_EQ(game.Yaw(), 30.0f);
  EXPECT_EQ(game.FollowedUnit(), 0u);
  EXPECT_EQ(game.TargetX(), 32.0f);
  EXPECT_EQ(game.TargetY(), 33.0f);
  EXPECT_EQ(game.scrollingEnabled, 0);
  EXPECT_EQ(KeyBindings::Active().keyboardScroll, 0);
  EXPECT_EQ(MinimapOrders::lastMinimapPoint[0], 0.0f);
  // A scroll with time glides; with none it is the target at once.
  Run([](uint32_t h) {
    Host().GameCameraEnableScrolling(h);
    // Two seconds leave one queued scroll. The case with no time is checked through the camera
    // waypoint in the next test.
    Host().GameCameraScrollToLocation(h, 28.0f, 30.0f, 2.0f);
  });
  EXPECT_EQ(game.QueuedScrollTos(), 1u);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

TEST_F(ScriptCameraExportsTest, PathFormsAndCameraWaypoints) {
  ScriptManager::FillCameraPaths({StraightPath()});
  // The position is where the camera goes and the target is the point it looks at. Their
  // coordinates differ, so mixing them up would fail the checks.
  LevelCameraWaypoint ford;
  ford.name = Wide(u"Ford");
  ford.position = Z_Vector{5, 6, 20, 1};
  ford.target = Z_Vector{30, 32, 0, 1};
  ScriptManager::FillCameraWaypoints({ford});
  struct Form {
    void (*call)(uint32_t);
    uint32_t duration;
    uint8_t lookAlong;
  };
  // The number after a name is its length in characters. The first two forms keep the path's own
  // 1500 ms, while the third gives 0.25 s and so 250 ms. Looking along the path is on unless the
  // form's flag turns it off.
  const Form forms[] = {
      {[](uint32_t h) { Host().CameraFollowPath(h, u"Sweep", 5); }, 1500, 1},
      {[](uint32_t h) { Host().CameraFollowPathLooking(h, u"Sweep", 5, false); }, 1500, 0},
      {[](uint32_t h) { Host().CameraFollowPathOver(h, u"Sweep", 5, 0.25f, true); }, 250, 1},
  };
  for (const Form& f : forms) {
    // Each form starts while the flight before it is still active, and takes its place.
    Run(f.call);
    EXPECT_EQ(Script().pathDuration, f.duration);
    EXPECT_EQ(Script().pathLookAlong, f.lookAlong);
    // The flight is timed from the game clock at the call, which does not move during Run.
    EXPECT_EQ(Script().pathStart, g_world.now);
  }
  Run([](uint32_t h) { Host().CameraAbortPath(h); });
  EXPECT_FALSE(Script().IsOnPath());
  // Moved to the waypoint's position and turned to its point, each over 2 s.
  Run([](uint32_t h) { Host().CameraMoveToCamWaypoint(h, u"Ford", 4, 2.0f, true, true); });
  EXPECT_EQ(Script().moveRemaining, 2000);
  // The move goes to the waypoint's position (x 5) and the turn to its target (y 32).
  EXPECT_EQ(Script().movePoint.x, 5.0f);
  EXPECT_EQ(Script().faceRemaining, 2000);
  EXPECT_EQ(Script().facePoint.y, 32.0f);
  // The player's camera scrolls to the waypoint's point.
  Run([](uint32_t h) { Host().GameCameraScrollToCamWayPoint(h, u"Ford", 4, 0.0f); });
  // The target is read only after ApplyChanges; with a scroll time of 0 one call is enough to
  // arrive.
  GameCamera::Instance().ApplyChanges();
  EXPECT_EQ(GameCamera::Instance().TargetX(), 30.0f);
  EXPECT_EQ(GameCamera::Instance().TargetY(), 32.0f);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// What the refused calls must leave as it was.
struct CameraState {
  uint8_t lockPointActive, pathActive;
  uint32_t lockRemaining;
  int32_t jitterMode;
  float far, zoomAlpha, yaw;
  int32_t boundary;
  uint32_t textColour;
  // Compares member by member. A NaN is unequal even to itself, so one that slipped into the far
  // plane, the zoom or the yaw fails the check as well.
  bool operator==(const CameraState&) const = default;
};

// Copies values out of both camera singletons, so a state taken before a call can be compared
// after it. The braces fill the struct in the order of its members; a new field must go in the
// same place in both.
CameraState Snapshot() {
  const ScriptCamera& s = ScriptCamera::Instance();
  const GameCamera& g = GameCamera::Instance();
  return {s.lockPointActive, s.pathActive, s.lockRemaining, s.jitterMode, g.farPlane, g.ZoomAlpha(), g.Yaw(),
          ScriptManager::ActiveCameraBoundary(), 0};
}

TEST_F(ScriptCameraExportsTest, BadArgumentsAndUnknownNamesChangeNothingAndAreReported) {
  // A level without a default boundary.
  ScriptManager::FillCameraBoundaries({Boundary(u"North", 8)});
  // Done outside the loop, so the changes made by enabling are in place before the first snapshot.
  Run([](uint32_t h) { Host().CameraEnable(h); });
  // The name must be the one the diagnostics count the export under, as it is used for the lookup.
  struct Case {
    const char* name;
    void (*call)(uint32_t);
  };
  // First the names and IDs that do not exist: with a single boundary, ID 1 is the first past the
  // end, and there is no default to reset to. Then a NaN or an infinity, placed in different
  // arguments, so that checking only the first one would not be enough.
  const Case cases[] = {
      {"CameraFollowPath", [](uint32_t h) { Host().CameraFollowPath(h, u"Nowhere", 7); }},
      {"SetActiveCameraBoundary", [](uint32_t h) { Host().SetActiveCameraBoundary(h, 1); }},
      {"ResetCameraBoundary", [](uint32_t h) { Host().ResetCameraBoundary(h); }},
      {"CameraLockPosition", [](uint32_t h) { Host().CameraLockPosition(h, 1, kNaN, 1, 1); }},
      {"CameraMoveTo", [](uint32_t h) { Host().CameraMoveTo(h, kInf, 1, 1, 1); }},
      {"CameraFollowUnitRel", [](uint32_t h) { Host().CameraFollowUnitRel(h, subject_, 0, kNaN, 0, 1); }},
      {"CameraLockUnitGround", [](uint32_t h) { Host().CameraLockUnitGround(h, subject_, 1, kNaN); }},
      {"CameraSetFarClipPlane", [](uint32_t h) { Host().CameraSetFarClipPlane(h, kNaN); }},
      {"CameraJitterFull", [](uint32_t h) { Host().CameraJitterFull(h, 1, kNaN); }},
      {"GameCameraJitterFadeIn", [](uint32_t h) { Host().GameCameraJitterFadeIn(h, 1, kInf); }},
      {"GameCameraSetRotation", [](uint32_t h) { Host().GameCameraSetRotation(h, kInf); }},
      {"GameCameraSetZoomTiltAlpha", [](uint32_t h) { Host().GameCameraSetZoomTiltAlpha(h, kNaN); }},
      {"GameCameraSetTarget", [](uint32_t h) { Host().GameCameraSetTarget(h, kNaN, 3); }},
      {"CinematicTextSetColor", [](uint32_t h) { Host().CinematicTextSetColor(h, 1, kNaN, 1, 1); }},
      {"CinematicPrepareSound",
       [](uint32_t h) {
         float v[4];
         Host().CinematicPrepareSound(h, &v[0], &v[1], &v[2], &v[3], 1, 0.5f, kNaN, 0.5f, 1, 1, 1);
       }},
      {"CinematicPrepareSound",
       [](uint32_t h) {
         // The infinity sits in the second of the last three arguments; the case before has its
         // NaN in the three ahead of them.
         float v[4];
         Host().CinematicPrepareSound(h, &v[0], &v[1], &v[2], &v[3], 1, 0.5f, 0.5f, 0.5f, 1, kInf, 1);
       }},
  };
  // Placed after the table is built, which is fine because the lambdas read subject_ only when
  // they are called.
  subject_ = Placed(kSoldier, 0, 20, 30)->GetHandle();
  for (const Case& c : cases) {
    const CameraState before = Snapshot();
    const uint32_t lines = uint32_t(TextLineArea::Area(TextLineArea::kCinematicLower).ShownCount());
    // Reset for each case, so both counts below belong to this call alone.
    ScriptDiagnostics::Reset();
    Run(c.call);
    EXPECT_EQ(ScriptDiagnostics::Count(c.name), 1u) << c.name;
    // Together with the count by name: one report, made by the export called and by no other.
    EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << c.name;
    EXPECT_TRUE(Snapshot() == before) << c.name;
    EXPECT_EQ(TextLineArea::Area(TextLineArea::kCinematicLower).ShownCount(), lines) << c.name;
  }
}

// The exports each sequence calls, after its own name.
std::vector<std::string> Calls(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

// The outer export comes first because a call is traced on entry, ahead of the calls it makes.
const std::vector<std::string> kEnterCinematic = {"CameraEnterCinematicMode", "DisableUserControl", "UnitDeselectAll",
                                                  "BuildingDeselectAll", "ObjectDeselectAll"};
const std::vector<std::string> kShowPortraits = {
    "DialogueEnableRightPortrait",       "DialogueEnableLeftPortrait",
    "DialogueSetRightPortraitColor",     "DialogueSetLeftPortraitColor",
    "DialogueSetRightPortraitBackgroundAlpha", "DialogueSetLeftPortraitBackgroundAlpha"};
// CameraRestore stands twice, once after the disable and once at the close; the recording holds
// both.
const std::vector<std::string> kGiveViewBack = {"CameraDisable",     "CameraRestore",    "EnableFogOfWar",
                                                "EnableSilhouettes", "CameraExitCinematicMode",
                                                "EnableUserControl", "CameraRestore"};

// Appends the parts in the order given, so shared runs of calls can be mixed with names written
// out on the spot.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(ScriptCameraExportsTest, EachCinematicSequenceCallsItsExportsInOrder) {
  // The trace holds names without arguments, so this list matches damage being turned on as well
  // as off; the fade-in uses it for turning on. The next test checks the actual state.
  const std::vector<std::string> damageOff = {"UnitEnableGlobalUnitDamage", "BuildingEnableGlobalBuildingDamage"};
  const std::vector<std::string> accumulation = {"EnableFateAccumulation", "EnableExperienceAccumulation"};
  // A sequence and its whole expected recording, its own name first.
  struct Case {
    void (*call)(uint32_t);
    std::vector<std::string> expected;
  };
  // The flag given to the two begins decides the fog: with true DisableFogOfWar is among the
  // calls, with false it is not. The forms without a fade have no WaitGameTime and finish without
  // waiting.
  const Case cases[] = {
      {[](uint32_t h) { Host().CinematicFadeOutBeforeCinematic(h, 0.5f); },
       Join({{"CinematicFadeOutBeforeCinematic"}, damageOff,
             {"DisableUserControl", "HideCursor", "FadeScreen", "WaitGameTime", "FadeGameConsoleOut"}})},
      {[](uint32_t h) { Host().CinematicFadeInAfterCinematic(h, 0.5f); },
       Join({{"CinematicFadeInAfterCinematic", "HideFOWBuildings", "FadeGameConsoleIn", "ShowCursor", "FadeScreen",
              "WaitGameTime", "EnableUserControl"},
             damageOff})},
      {[](uint32_t h) { Host().CinematicBegin(h, 0.5f, true); },
       Join({{"CinematicBegin"}, damageOff, {"SoundEnableNarratorEvents", "EnableSaveLoad"}, accumulation,
             kEnterCinematic, {"DisableFogOfWar", "DisableSilhouettes"}, kShowPortraits,
             {"ShowCinematicBars", "CinematicTextClear", "FadeScreen", "WaitGameTime"}})},
      {[](uint32_t h) { Host().CinematicEnd(h, 0.5f); },
       Join({{"CinematicEnd", "SoundEnableNarratorEvents", "EnableSaveLoad"}, accumulation,
             {"FadeScreen", "WaitGameTime", "HideCinematicBars", "DialogueEnableRightPortrait",
              "DialogueEnableLeftPortrait"},
             kGiveViewBack, {"CinematicTextClear"}})},
      {[](uint32_t h) { Host().CinematicBeginWithoutFade(h, false); },
       Join({{"CinematicBeginWithoutFade"}, damageOff, {"SoundEnableNarratorEvents", "DisableUserControl",
             "EnableSaveLoad"}, accumulation, kEnterCinematic,
             {"DisableSilhouettes", "DialogueEnableSpeech", "DialogueEnableSubtitles"}, kShowPortraits,
             {"ShowCinematicBars", "HideCursor", "FadeGameConsoleOut"}})},
      {[](uint32_t h) { Host().CinematicEndWithoutFade(h); },
       Join({{"CinematicEndWithoutFade", "SoundEnableNarratorEvents", "EnableSaveLoad", "HideCinematicBars",
              "DialogueEnableRightPortrait", "DialogueEnableLeftPortrait"},
             accumulation, kGiveViewBack,
             {"HideFOWBuildings", "FadeGameConsoleIn", "ShowCursor", "EnableUserControl"}, damageOff})},
  };
  for (const Case& c : cases) {
    // Cleared before the run, since the first calls are recorded before it returns.
    gCalls.clear();
    Run(c.call);
    // Ten ticks are 1 s, past the 0.5 s fades, so the calls that follow WaitGameTime are recorded
    // too.
    for (int i = 0; i < 10; ++i) TickScripts();
    EXPECT_EQ(gCalls, c.expected) << c.expected.front();
  }
}

TEST_F(ScriptCameraExportsTest, ACinematicKeepsTheFogWaitsOnTheClockAndLeavesDamageOffUntilTheFadeIn) {
  const uint32_t start = g_world.now;
  Run([](uint32_t h) {
    Host().CinematicBegin(h, 2.0f, false);
    // Reached only when the begin's wait is over, so it notes the game time of the resuming tick.
    gResumedAt = g_world.now;
  });
  EXPECT_EQ(gResumedAt, 0u) << "the begin waits";
  // Checked while the script still waits: damage, saving and the cinematic mode are switched
  // before the wait and not after it.
  EXPECT_FALSE(Unit::IsDamageEnabled());
  EXPECT_FALSE(BuildingDamage());
  EXPECT_FALSE(SaveGame::SaveLoadAllowed());
  EXPECT_TRUE(iface.CinematicMode());
  TickUntilResumed();
  // 2 s of fade are 20 ticks of 100 ms, counted from the game time at the call.
  EXPECT_EQ(gResumedAt, start + 2000);
  EXPECT_TRUE(FogOfWar::Instance().IsEnabled()) << "the fog stays without the switch";
  // Cleared so the next TickUntilResumed waits for the end and not for the begin already past.
  gResumedAt = 0;
  Run([](uint32_t h) {
    Host().CinematicEnd(h, 1.0f);
    gResumedAt = g_world.now;
  });
  TickUntilResumed();
  EXPECT_TRUE(SaveGame::SaveLoadAllowed());
  EXPECT_FALSE(iface.CinematicMode());
  EXPECT_FALSE(Unit::IsDamageEnabled()) << "after the end, damage waits for the fade-in";
  EXPECT_FALSE(BuildingDamage());
  gResumedAt = 0;
  Run([](uint32_t h) {
    Host().CinematicFadeInAfterCinematic(h, 1.0f);
    gResumedAt = g_world.now;
  });
  TickUntilResumed();
  // Only now is damage back: neither the begin's wait nor the end turned it on.
  EXPECT_TRUE(Unit::IsDamageEnabled());
  EXPECT_TRUE(BuildingDamage());
}

TEST_F(ScriptCameraExportsTest, TextLinesJoinTheHistoryTitlesDoNotAndTheMixSilencesAllButTheMaster) {
  Run([](uint32_t h) {
    // Set before the lines, which are expected to carry this colour.
    Host().CinematicTextSetColor(h, 1.0f, 0.5f, 0.0f, 1.0f);
    Host().CinematicTextAddLine(h, u"The river rises", 15, 3000);
    Host().CinematicTitleAddLine(h, u"Dawn", 4, 3000);
  });
  // One entry from two lines added: the title stays out of the history.
  ASSERT_EQ(MissionLogScreen::dialogueLines.size(), 1u);
  EXPECT_TRUE(MissionLogScreen::dialogueLines[0].Equals(Z_String(u"The river rises")));
  for (int32_t area : {TextLineArea::kCinematicLower, TextLineArea::kCinematicUpper}) {
    // One call shows the line in both cinematic areas. The count is asserted first because index 0
    // is read next.
    ASSERT_EQ(TextLineArea::Area(area).ShownCount(), 1u) << area;
    EXPECT_EQ(TextLineArea::Area(area).ShownText(0), u"The river rises");
    EXPECT_EQ(TextLineArea::Area(area).ShownColour(0).argb, Z_Color(1.0f, 0.5f, 0.0f, 1.0f).argb);
  }
  ASSERT_EQ(TextLineArea::Area(TextLineArea::kTitle).ShownCount(), 1u);
  EXPECT_EQ(TextLineArea::Area(TextLineArea::kTitle).ShownText(0), u"Dawn");
  Run([](uint32_t h) {
    Host().CinematicTextClear(h);
    Host().CinematicTitleClear(h);
  });
  EXPECT_TRUE(TextLineArea::Area(TextLineArea::kCinematicUpper).IsEmpty());
  EXPECT_TRUE(TextLineArea::Area(TextLineArea::kTitle).IsEmpty());
  // Volumes, one factor and one limit shared by the three channels, and the targets expected.
  struct Mix {
    float master, effects, dialogue, music, factor, limit;
    script_exports::CinematicMix expected;
  };
  // The results fit master x (effects + dialogue + music) x factor, held between 0 and the limit.
  // Second row: 0.5 x (0.4 + 0.4 + 0.2) = 0.5, times 0.5 is 0.25. Third row: 1 x 3 x 0.5 = 1.5,
  // cut to 0.6. Last row: infinity x 0 is NaN, taken as 0.
  const Mix mixes[] = {
      {0.8f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f}},      // factors 0: silence
      {0.5f, 0.4f, 0.4f, 0.2f, 0.5f, 1.0f, {0.25f, 0.25f, 0.25f}},  // level 0.5
      {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.6f, {0.6f, 0.6f, 0.6f}},      // held at the limit
      {1.0f, 1.0f, 1.0f, 1.0f, -1.0f, 0.6f, {0.0f, 0.0f, 0.0f}},     // below 0: 0
      {1.0f, kInf, 0.0f, 0.0f, 0.0f, 0.6f, {0.0f, 0.0f, 0.0f}},      // a NaN level counts as 0
  };
  for (const Mix& m : mixes) {
    const script_exports::CinematicMix got = script_exports::CinematicMixTargets(
        m.master, m.effects, m.dialogue, m.music, m.factor, m.factor, m.factor, m.limit, m.limit, m.limit);
    EXPECT_FLOAT_EQ(got.effects, m.expected.effects) << m.factor;
    EXPECT_FLOAT_EQ(got.dialogue, m.expected.dialogue) << m.factor;
    EXPECT_FLOAT_EQ(got.music, m.expected.music) << m.factor;
  }
  // Through the export: the dialogue volume is kept without the sound system.
  static float kept[4];
  DialogueSpeech::SetVolume(0.5f);
  Run([](uint32_t h) {
    // Factors of 0 bring the dialogue volume to 0, while kept[2] receives the 0.5 it had. The
    // restore below needs these kept values.
    Host().CinematicPrepareSound(h, &kept[0], &kept[1], &kept[2], &kept[3], 1.0f, 0.0f, 0.0f, 0.0f, 1, 1, 1);
  });
  EXPECT_EQ(kept[2], 0.5f);
  EXPECT_EQ(DialogueSpeech::GetVolume(), 0.0f);
  Run([](uint32_t h) { Host().CinematicRestoreSound(h, kept[0], kept[1], kept[2], kept[3], 1.0f); });
  EXPECT_EQ(DialogueSpeech::GetVolume(), 0.5f);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The script waits on the bars (entering cinematic mode over 1 s) and then on
// a flight of 1.5 s while frames come at a pace of their own and the game
// ticks every 100 ms: the ticks it resumes on depend on the game clock alone.
TEST_F(ScriptCameraExportsTest, TheWaitsOnTheBarsAndAFlightEndOnTheSameTickWhateverTheScreenAndPacing) {
  ScriptManager::FillCameraPaths({StraightPath()});
  struct Run_ {
    int width, height, fps;
  };
  // Static for the script lambda's sake, and therefore emptied at the start of each run.
  static std::vector<uint32_t> resumed;
  std::vector<std::vector<uint32_t>> runs;
  // Both screens with both frame rates; the first run is the one the others are compared with.
  for (const Run_ r : {Run_{1024, 768, 20}, Run_{1600, 900, 144}, Run_{1600, 900, 20}, Run_{1024, 768, 144}}) {
    gSystem->clientWidth = r.width;
    gSystem->clientHeight = r.height;
    // The same starting time for each run, so the resume times can be compared as absolute values.
    g_world.now = 1000;
    resumed.clear();
    Run([](uint32_t h) {
      Host().CameraEnable(h);
      Host().CameraEnterCinematicMode(h, 1.0f, true);
      resumed.push_back(g_world.now);
      Host().CameraFollowPath(h, u"Sweep", 5);
      // Empties the shared packer, so the record is filled without arguments left from earlier
      // calls.
      ScriptArgumentPacker::Global().Reset();
      auto flight = std::make_unique<ScriptEventRecord>();
      flight->Fill(56, ScriptArgumentPacker::Global());
      // The path export itself does not wait; this suspension does. The scheduler takes over the
      // record, and the next line runs when the flight has ended.
      ScriptScheduler::Suspend(std::move(flight));
      resumed.push_back(g_world.now);
      Host().CameraExitCinematicMode(h, 1.0f, true);
      resumed.push_back(g_world.now);
      // Runs in the same resumption as the third entry, so the camera is given back before the
      // loop ends and the next run can enable it afresh.
      Host().CameraDisable(h);
    });
    // Frames every 1000 / fps ms of real time; a tick every 100 ms.
    const uint32_t frameEvery = uint32_t(1000 / r.fps);
    // The three waits need 2600 ms, so 5000 leaves room and still ends a run that gets stuck.
    for (uint32_t ms = 1; ms <= 5000 && resumed.size() < 3; ++ms) {
      if (ms % frameEvery == 0) ScriptCamera::Instance().Update();
      if (ms % 100 == 0) TickScripts();
    }
    runs.push_back(resumed);
  }
  // Makes sure the reference run has its three entries before they are indexed; the other runs are
  // compared as whole lists, so a missing entry fails there too.
  ASSERT_EQ(runs[0].size(), 3u);
  EXPECT_EQ(runs[0][0], 2000u) << "the bars' wait: its start plus 1 s";
  EXPECT_EQ(runs[0][1], 3500u) << "the flight's: its start plus 1.5 s";
  EXPECT_EQ(runs[0][2], 3600u) << "leaving gives the view back at once: the next tick";
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << i;
}

}  // namespace camera_exports_test
