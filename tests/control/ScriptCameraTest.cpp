// The script camera on a kit terrain with a fake game clock: the renderer
// holds the view between updates, as in the game.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/control/KitCameraLevel.h"

namespace script_camera_test {

constexpr uint32_t kFrameMs = 20;
constexpr uint32_t kObject = 0x00200001u;  // a map object's handle
constexpr uint32_t kUnit = 0x00000002u;    // a unit's

struct FakeObject {
  uint32_t handle = 0;
  Z_Vector position{0, 0, 0, 1};
  bool unit = false;
  bool alive = true;
};

uint32_t gNow = 0;
std::vector<FakeObject> gObjects;
platform::GfxRecordingSystem* gSystem = nullptr;
int gWindow;

bool LookUp(uint32_t handle, ScriptCameraObject& out) {
  for (const FakeObject& o : gObjects)
    if (o.handle == handle && o.alive) {
      out.position = o.position;
      out.isUnit = o.unit;
      return true;
    }
  return false;
}

float Height(float x, float y) { return GameCamera::Instance().GetCameraHeight(x, y); }

// Marches along the segment until it is under the ground.
bool Intersect(const Z_Vector& start, const Z_Vector& end, Z_Vector& hit) {
  for (int i = 0; i <= 20000; ++i) {
    const float f = float(i) / 20000.0f;
    const Z_Vector p{start.x + (end.x - start.x) * f, start.y + (end.y - start.y) * f, start.z + (end.z - start.z) * f, 1};
    if (p.z <= Height(p.x, p.y)) {
      hit = p;
      return true;
    }
  }
  return false;
}

// The next draw of every synchronised generator.
std::vector<uint32_t> SynchronisedDraws() {
  std::vector<uint32_t> draws;
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) draws.push_back(SynchronisedRandoms::PurposeAt(n)->Next());
  draws.push_back(SynchronisedRandoms::General().Next());
  return draws;
}

Z_Vector At(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

bool Near(const Z_Vector& a, const Z_Vector& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The game camera over a sloped 64 × 64 kit terrain on a 1024 × 768 screen,
// its view in the renderer; then the script camera takes the view over.
class ScriptCameraTest : public testing::Test {
 protected:
  void SetUp() override {
    gSystem = new platform::GfxRecordingSystem();
    gSystem->clientWidth = 1024;
    gSystem->clientHeight = 768;
    Z_Rasterizer::SetSystem(gSystem);
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &gWindow));
    gNow = 1000;
    gObjects.clear();
    ScriptCamera::services = ScriptCameraServices{};
    ScriptCamera::services.gameTime = [] { return gNow; };
    ScriptCamera::services.paused = [] { return false; };
    ScriptCamera::services.object = &LookUp;
    ScriptCamera::services.groundHeight = &Height;
    ScriptCamera::services.intersectGround = &Intersect;
    GameCamera& game = GameCamera::Instance();
    ASSERT_TRUE(game.InitLevel(level_.level));
    game.Activate();
    game.ApplyFullViewport();
    game.enabled = 0;
    Script().Enable();
  }
  void TearDown() override {
    Script().Reset();
    ScriptCamera::services = ScriptCameraServices{};
    GameCamera::Instance().Reset();
    Z_Rasterizer::Kill();
  }
  static ScriptCamera& Script() { return ScriptCamera::Instance(); }
  // One frame: the clock moves on unless the game is paused, then the update.
  static void Frame(bool clockRuns = true) {
    if (clockRuns) gNow += kFrameMs;
    Script().Update();
  }
  static void Frames(int n, bool clockRuns = true) {
    for (int i = 0; i < n; ++i) Frame(clockRuns);
  }
  static Z_Vector Eye() {
    Z_Vector eye, target, up;
    Z_Rasterizer::GetViewParameters(eye, target, up);
    return eye;
  }
  static Z_Vector Target() {
    Z_Vector eye, target, up;
    Z_Rasterizer::GetViewParameters(eye, target, up);
    return target;
  }
  const camera_level::KitLevel level_{camera_level::KitTerrain(64, 0.25f)};
};

TEST_F(ScriptCameraTest, ALockWithNoTimeSnapsAndAGoneObjectEndsIt) {
  gObjects = {{kObject, At(20, 40, 3), false, true}};
  Script().LockObject(kObject, 0.0f);
  EXPECT_TRUE(Script().IsLocked());
  EXPECT_EQ(Script().lockRemaining, 1u) << "a lock always glides, over at least 1 ms";
  Frame();
  EXPECT_TRUE(Near(Target(), At(20, 40, 3), 0.0f));
  EXPECT_EQ(Script().changed, 1);
  gObjects[0].position.x = 22;
  Frame();
  EXPECT_EQ(Target().x, 22.0f) << "the object is looked up each update";
  // The object goes: the lock ends and the view stays where it was.
  gObjects[0].alive = false;
  Frame();
  EXPECT_FALSE(Script().IsLocked());
  EXPECT_EQ(Script().lockObject, ScriptCamera::kNoObject);
  EXPECT_EQ(Target().x, 22.0f);
  // Locked on the ground: the target's height is the terrain's plus the offset.
  gObjects[0].alive = true;
  Script().LockObjectGround(kObject, 0.0f, 2.0f);
  Frame();
  EXPECT_NEAR(Target().z, Height(22, 40) + 2.0f, 1e-4f);
}

TEST_F(ScriptCameraTest, AnUnlockDriftsToAStopWithLinearlyFallingSpeed) {
  gObjects = {{kObject, At(10, 30, 2), false, true}};
  Script().LockObject(kObject, 0.0f);
  // The object moves 1 unit a frame (50 a second); the target with it.
  for (int i = 0; i < 5; ++i) {
    gObjects[0].position.x += 1.0f;
    Frame();
  }
  EXPECT_NEAR(Script().targetVelocity.x, 50.0f, 1e-3f);
  Script().LockObject(ScriptCamera::kNoObject, 2.0f);
  EXPECT_EQ(Script().lockCoasting, 1);
  float last = Target().x;
  std::vector<float> steps;
  for (int i = 0; i < 110; ++i) {
    Frame();
    steps.push_back(Target().x - last);
    last = Target().x;
  }
  // Each 20 ms of the 2 s take a hundredth off the speed.
  for (size_t k = 0; k < 99; ++k) EXPECT_NEAR(steps[k], 1.0f - 0.01f * float(k + 1), 2e-3f) << k;
  for (size_t k = 99; k < steps.size(); ++k) EXPECT_EQ(steps[k], 0.0f) << k;
  EXPECT_FALSE(Script().IsLocked());
  EXPECT_EQ(Script().lockCoasting, 0);
  // An unlock with no time, or with no object locked, lets go at once.
  Script().LockPosition(5, 5, 1, 1.0f);
  Script().LockObject(ScriptCamera::kNoObject, 3.0f);
  EXPECT_FALSE(Script().IsLocked());
  EXPECT_EQ(Script().lockCoasting, 0);
}

TEST_F(ScriptCameraTest, MovesWithNoTimeReachTheRendererAtOnce) {
  struct Case {
    float seconds;
    bool atOnce;
  };
  // Negative and non-finite times count as 0; under a millisecond is 1 ms.
  const Case cases[] = {{0.0f, true}, {-3.0f, true}, {NAN, true}, {0.0004f, false}};
  float x = 10.0f;
  for (const Case& c : cases) {
    x += 5.0f;
    const Z_Vector goal = At(x, 8, 30);
    Script().MoveTo(goal.x, goal.y, goal.z, c.seconds);
    EXPECT_EQ(Near(Eye(), goal, 0.0f), c.atOnce) << c.seconds;
    EXPECT_EQ(Script().moveRemaining, c.atOnce ? 0 : 1) << c.seconds;
    Frame();
    EXPECT_EQ(Script().changed, 1) << c.seconds;
    EXPECT_TRUE(Near(Eye(), goal, 0.0f)) << c.seconds;
    Frame();
    EXPECT_EQ(Script().changed, 0) << "nothing moved: " << c.seconds;
  }
  // The relative move of under a millisecond is not lost either.
  const Z_Vector from = Eye();
  Script().MoveRelative(1, 2, 3, 0.0002f);
  Frame();
  EXPECT_TRUE(Near(Eye(), At(from.x + 1, from.y + 2, from.z + 3), 1e-5f));
  // Coordinates that are not numbers are ignored.
  Script().MoveTo(NAN, 1, 1, 0.0f);
  Script().MoveRelative(INFINITY, 0, 0, 1.0f);
  Script().LockPosition(1, NAN, 1, 1.0f);
  EXPECT_EQ(Script().moveRemaining, 0);
  EXPECT_FALSE(Script().IsLocked());
  Frame();
  EXPECT_TRUE(Near(Eye(), At(from.x + 1, from.y + 2, from.z + 3), 1e-5f));
}

TEST_F(ScriptCameraTest, ATimedMoveGlidesLinearlyAndTakesTheLookAlong) {
  const Z_Vector start = Eye(), startTarget = Target();
  const Z_Vector goal = At(start.x + 20, start.y - 10, start.z + 4);
  Script().MoveTo(goal.x, goal.y, goal.z, 1.0f);
  Frames(25);
  EXPECT_TRUE(Near(Eye(), At(start.x + 10, start.y - 5, start.z + 2), 1e-3f));
  // Moving freely, the view keeps its direction.
  EXPECT_TRUE(Near(Target(), At(startTarget.x + 10, startTarget.y - 5, startTarget.z + 2), 1e-3f));
  // A pause holds it.
  Frames(10, false);
  EXPECT_TRUE(Near(Eye(), At(start.x + 10, start.y - 5, start.z + 2), 1e-3f));
  Frames(25);
  EXPECT_TRUE(Near(Eye(), goal, 0.0f));
  EXPECT_EQ(Script().moveRemaining, 0);
}

TEST_F(ScriptCameraTest, AShakeStaysAroundTheSavedViewAndRestoresItExactly) {
  SynchronisedRandoms::Seed(77);
  const std::vector<uint32_t> before = SynchronisedDraws();
  SynchronisedRandoms::Seed(77);
  Frame();
  const Z_Vector savedEye = Eye(), savedTarget = Target();
  Script().StartJitter(1.0f, 0, 2.0f);
  ASSERT_EQ(Script().jitterMode, 0);
  int moved = 0;
  while (gNow + kFrameMs <= Script().jitterStart + 1000) {
    Frame();
    const Z_Vector eye = Eye(), target = Target();
    EXPECT_TRUE(Near(eye, savedEye, 2.0f));
    // By translation only: the target moves as the eye does.
    EXPECT_NEAR(target.x - savedTarget.x, eye.x - savedEye.x, 1e-4f);
    EXPECT_NEAR(target.z - savedTarget.z, eye.z - savedEye.z, 1e-4f);
    if (!Near(eye, savedEye, 0.01f)) ++moved;
  }
  EXPECT_GT(moved, 40);
  Frame();
  EXPECT_EQ(Script().jitterMode, ScriptCamera::kNoJitter);
  EXPECT_TRUE(Near(Eye(), savedEye, 0.0f));
  EXPECT_TRUE(Near(Target(), savedTarget, 0.0f));
  // Intensity is clamped; a shake of no time or while disabled is none.
  Script().StartJitter(1.0f, 3, 15.0f);
  EXPECT_EQ(Script().jitterIntensity, 10.0f);
  Script().ClearJitter();
  Script().StartJitter(0.0f, 0, 5.0f);
  EXPECT_EQ(Script().jitterMode, ScriptCamera::kNoJitter);
  Script().enabled = 0;
  Script().StartJitter(1.0f, 0, 5.0f);
  EXPECT_EQ(Script().jitterMode, ScriptCamera::kNoJitter);
  // None of it drew from a synchronised generator.
  EXPECT_EQ(SynchronisedDraws(), before);
}

TEST_F(ScriptCameraTest, TheCinematicHeightNarrowsOverItsShareOfTheTime) {
  struct Case {
    int width, height;
    uint32_t enterMs;  // EnterCinematicMode(2) from the full height
    int32_t goal;
  };
  // A screen of 16:9 or wider has no room to narrow: no time, never less.
  const Case cases[] = {{1024, 768, 2000, 576}, {1600, 900, 0, 900}, {1920, 1000, 0, 1080}};
  for (const Case& c : cases) {
    gSystem->clientWidth = c.width;
    gSystem->clientHeight = c.height;
    Script().Enable();
    EXPECT_EQ(Script().viewHeight, c.height);
    Script().EnterCinematicMode(2.0f);
    EXPECT_EQ(Script().letterboxEnd - Script().letterboxStart, c.enterMs) << c.width;
    EXPECT_EQ(Script().letterboxTo, c.goal) << c.width;
    Frames(110);
    EXPECT_EQ(Script().viewHeight, c.goal) << c.width;
    EXPECT_EQ(Script().letterboxAnimating, 0) << c.width;
    Script().ExitCinematicMode(2.0f);
    Frames(110);
    EXPECT_EQ(Script().viewHeight, c.height) << c.width;
  }
  gSystem->clientWidth = 1024;
  gSystem->clientHeight = 768;
  Script().Enable();
  Script().EnterCinematicMode(2.0f);
  Frames(50);
  EXPECT_EQ(Script().viewHeight, 672);
  EXPECT_EQ(Script().letterboxAnimating, 1) << "what the scripts' wait reads";
  Frames(50);
  EXPECT_EQ(Script().viewHeight, 576);
  Frame();
  EXPECT_EQ(Script().letterboxAnimating, 0);
  // Already there: no time at all.
  Script().EnterCinematicMode(2.0f);
  EXPECT_EQ(Script().letterboxEnd, Script().letterboxStart);
  // Half way back takes half the time.
  Script().ExitCinematicMode(2.0f);
  Frames(25);
  Script().EnterCinematicMode(2.0f);
  EXPECT_EQ(Script().letterboxEnd - Script().letterboxStart, 500u);
}

TEST_F(ScriptCameraTest, APathEndsInTheFirstUpdateAfterItsTimeAndHoldsInAPause) {
  CameraPath path;
  Z_Quaternion down;  // (0, 1, 0) turned 30 degrees below the horizon
  Z_Quaternion::FromAxisAngle(kAxisX, down, -0.5235988f);
  for (float x : {10.0f, 30.0f, 50.0f}) {
    CameraPathPoint p;
    p.position = At(x, 10, 30);
    p.orientation = down;
    path.controlPoints.AddTail(p);
  }
  path.Build();
  Script().FollowPath(&path, 5000, 1);
  EXPECT_TRUE(Script().IsOnPath());
  const uint32_t start = gNow;
  Frames(125);
  EXPECT_NEAR(Eye().x, 30.0f, 0.05f) << "half the time, the middle point";
  // Looking along the path: the target is where the view meets the ground.
  EXPECT_NEAR(Target().z, Height(Target().x, Target().y), 0.05f);
  EXPECT_GT(Target().y, Eye().y);
  const Z_Vector held = Eye();
  Frames(20, false);
  EXPECT_TRUE(Near(Eye(), held, 0.0f)) << "a paused clock holds the shot";
  while (gNow - start < 5000) Frame();
  EXPECT_TRUE(Script().IsOnPath());
  EXPECT_NEAR(Eye().x, 50.0f, 0.01f);
  Frame();
  EXPECT_FALSE(Script().IsOnPath()) << "the first update after 5 s";
  EXPECT_NEAR(Eye().x, 50.0f, 0.01f);
  // A flight of no time lands at the end at once, and ends.
  Script().MoveTo(0, 0, 40, 0.0f);
  Frame();
  Script().FollowPath(&path, 0, 1);
  Frame();
  EXPECT_NEAR(Eye().x, 50.0f, 0.01f);
  EXPECT_FALSE(Script().IsOnPath());
}

TEST_F(ScriptCameraTest, RestoreGlidesBackToTheGameCamerasView) {
  GameCamera& game = GameCamera::Instance();
  Z_Vector goalEye, goalTarget;
  game.GetEyeAndTarget(goalEye, goalTarget);
  Script().MoveTo(10, 10, 40, 0.0f);
  Script().LockPosition(12, 30, 1, 0.0f);
  Script().EnterCinematicMode(0.0f);
  Frame();
  ASSERT_EQ(Script().viewHeight, 576);
  const Z_Vector fromEye = Eye(), fromTarget = Target();
  game.farPlane = 500.0f;
  Script().Restore(1.0f);
  EXPECT_FALSE(Script().IsLocked());
  EXPECT_EQ(game.farPlane, 200.0f);
  Frames(25);
  const Z_Vector half{(fromEye.x + goalEye.x) / 2, (fromEye.y + goalEye.y) / 2, (fromEye.z + goalEye.z) / 2, 1};
  EXPECT_TRUE(Near(Eye(), half, 1e-3f));
  EXPECT_EQ(Script().viewHeight, 672);
  Frames(26);
  EXPECT_TRUE(Near(Eye(), goalEye, 0.0f));
  EXPECT_TRUE(Near(Target(), goalTarget, 0.0f));
  EXPECT_EQ(Script().viewHeight, 768);
  EXPECT_EQ(Script().restoreRemaining, 0u);
  (void)fromTarget;
  // With no time, at once.
  Script().MoveTo(5, 5, 40, 0.0f);
  Script().Restore(0.0f);
  EXPECT_TRUE(Near(Eye(), goalEye, 0.0f));
  EXPECT_TRUE(Near(Target(), goalTarget, 0.0f));
}

TEST_F(ScriptCameraTest, ModesCombineAndCancelEachOther) {
  gObjects = {{kObject, At(30, 30, 2), false, true}};
  CameraPath path;
  path.controlPoints.AddTail(CameraPathPoint{});
  struct State {
    bool locked, facing, moving, following, onPath;
  };
  ScriptCamera& s = Script();
  auto now = [&] {
    return State{s.IsLocked(), s.faceRemaining != 0, s.moveRemaining != 0, s.followObject != ScriptCamera::kNoObject,
                 s.IsOnPath()};
  };
  struct Step {
    const char* what;
    void (*op)(ScriptCamera&, const CameraPath&);
    State expected;
  };
  const Step steps[] = {
      {"lock a point", [](ScriptCamera& c, const CameraPath&) { c.LockPosition(1, 2, 3, 1.0f); }, {1, 0, 0, 0, 0}},
      {"move keeps the lock", [](ScriptCamera& c, const CameraPath&) { c.MoveTo(5, 5, 30, 1.0f); }, {1, 0, 1, 0, 0}},
      {"face ends the lock", [](ScriptCamera& c, const CameraPath&) { c.FacePosition(3, 3, 0, 1.0f); }, {0, 1, 1, 0, 0}},
      {"follow ends the move", [](ScriptCamera& c, const CameraPath&) { c.FollowObject(kObject, 1.0f); }, {0, 1, 0, 1, 0}},
      {"a path ends the follow", [](ScriptCamera& c, const CameraPath& p) { c.FollowPath(&p, 1000, 1); }, {0, 1, 0, 0, 1}},
      {"a lock ends the face", [](ScriptCamera& c, const CameraPath&) { c.LockObject(kObject, 1.0f); }, {1, 0, 0, 0, 1}},
      {"a move ends the path", [](ScriptCamera& c, const CameraPath&) { c.MoveRelative(0, 0, 1, 1.0f); }, {1, 0, 1, 0, 0}},
      {"a ground follow ends the move",
       [](ScriptCamera& c, const CameraPath&) { c.FollowObjectGround(kObject, 1.0f, 3.0f); }, {1, 0, 0, 1, 0}},
      {"unfollow with no time", [](ScriptCamera& c, const CameraPath&) { c.FollowObject(ScriptCamera::kNoObject, 0.0f); },
       {1, 0, 0, 0, 0}},
      {"restore ends them all", [](ScriptCamera& c, const CameraPath&) { c.Restore(1.0f); }, {0, 0, 0, 0, 0}},
  };
  for (const Step& step : steps) {
    step.op(s, path);
    const State got = now();
    EXPECT_EQ(got.locked, step.expected.locked) << step.what;
    EXPECT_EQ(got.facing, step.expected.facing) << step.what;
    EXPECT_EQ(got.moving, step.expected.moving) << step.what;
    EXPECT_EQ(got.following, step.expected.following) << step.what;
    EXPECT_EQ(got.onPath, step.expected.onPath) << step.what;
  }
  // A lock steers the target while a move steers the eye, both in the same updates.
  s.Restore(0.0f);
  s.LockPosition(30, 30, 2, 0.5f);
  s.MoveTo(30, 0, 30, 0.5f);
  Frames(30);
  EXPECT_TRUE(Near(Target(), At(30, 30, 2), 0.0f));
  EXPECT_TRUE(Near(Eye(), At(30, 0, 30), 0.0f));
  // The listener faces along the ground from the eye to the target.
  Z_Vector up, forward;
  s.GetListenerAxes(up, forward);
  EXPECT_TRUE(Near(up, At(0, 0, 1), 0.0f));
  EXPECT_TRUE(Near(forward, At(0, 1, 0), 1e-5f));
}

TEST_F(ScriptCameraTest, AFollowHoldsItsOffsetUntilTheObjectGoes) {
  gObjects = {{kUnit, At(20, 20, 1), true, true}};
  Script().FollowObjectRelative(kUnit, 0, -10, 12, 0.0f);
  EXPECT_EQ(Script().followRemaining, 1u);
  Frame();
  EXPECT_TRUE(Near(Eye(), At(20, 10, 13), 0.0f));
  // A unit's path is smoothed over the last five updates.
  gObjects[0].position.y = 25;
  Frame();
  EXPECT_NEAR(Eye().y, 12.5f, 1e-4f);
  Frames(40);
  EXPECT_NEAR(Eye().y, 15.0f, 0.01f);
  // The unit goes: the follow ends where the eye is.
  gObjects[0].alive = false;
  const Z_Vector last = Eye();
  Frame();
  EXPECT_EQ(Script().followObject, ScriptCamera::kNoObject);
  Frame();
  EXPECT_TRUE(Near(Eye(), last, 0.0f));
}

TEST_F(ScriptCameraTest, DisableAndResetLeaveNothingRunning) {
  CameraPath path;
  path.controlPoints.AddTail(CameraPathPoint{});
  gObjects = {{kObject, At(30, 30, 2), false, true}};
  Script().FollowPath(&path, 1000, 1);
  Script().LockObject(kObject, 1.0f);
  Script().Restore(2.0f);
  Script().FollowPath(&path, 1000, 1);
  Script().Disable();
  EXPECT_EQ(Script().enabled, 0);
  EXPECT_FALSE(Script().IsOnPath());
  EXPECT_EQ(Script().path, nullptr);
  EXPECT_EQ(Script().restoreRemaining, 0u);
  const Z_Vector eye = Eye();
  Frame();
  EXPECT_EQ(Script().changed, 0) << "a disabled camera leaves the view alone";
  EXPECT_TRUE(Near(Eye(), eye, 0.0f));
  Script().Enable();
  Script().LockObject(kObject, 1.0f);
  Script().Reset();
  EXPECT_EQ(Script().enabled, 0);
  EXPECT_EQ(Script().lockObject, ScriptCamera::kNoObject);
  EXPECT_EQ(Script().viewHeight, 0);
}

}  // namespace script_camera_test
