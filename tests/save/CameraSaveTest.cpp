#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "save/CameraMotion.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/control/KitCameraLevel.h"
#include "tools/kit/KitSavedCamera.h"

namespace camera_save {
namespace {

constexpr uint32_t kFollowed = 0x01000123u;
constexpr uint32_t kLocked = 0x02000045u;
constexpr float kFrameRate = 50.0f;

uint32_t g_now = 0;
bool g_unitAlive = true;
int g_window;

bool FollowPosition(uint32_t unit, Z_Vector& at) {
  if (unit != kFollowed || !g_unitAlive) return false;
  at = Z_Vector{40.0f, 36.0f, 2.0f, 1.0f};
  return true;
}
bool LookUp(uint32_t handle, ScriptCameraObject& out) {
  if (handle != kLocked) return false;
  out.position = Z_Vector{20.0f, 30.0f, 1.0f, 1.0f};
  out.isUnit = true;
  return true;
}

bool Same(const Z_Vector& a, const Z_Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// What a test compares of the two cameras: their fields through the
// queries, the view with its matrices, the listener axes.
struct Snapshot {
  std::vector<float> values;
  std::vector<uint32_t> words;
  static Snapshot Take() {
    Snapshot s;
    const GameCamera& g = GameCamera::Instance();
    Z_Vector eye, target, forward, up;
    g.GetEyeAndTarget(eye, target);
    g.GetListenerAxes(forward, up);
    const Z_CameraSetup& v = g.View();
    s.values = {g.TargetX(), g.TargetY(), g.distance, g.ViewWidth(), g.Tilt(), g.Yaw(), g.nearPlane, g.farPlane,
                g.ZoomAlpha(), g.ZoomAlphaTarget(), g.JitterIntensity(), g.JitterAmplitude(), eye.x, eye.y, eye.z,
                target.x, target.y, target.z, forward.x, forward.y, v.eye.x, v.eye.y, v.eye.z, v.target.x,
                v.target.y, v.target.z};
    s.values.insert(s.values.end(), {v.up.z, v.projection.fieldOfView, v.projection.aspect, v.projection.nearPlane,
                                     v.projection.farPlane});
    // The matrices the renderer was left with.
    for (const Z_Matrix* m : {&Z_Rasterizer::GetViewMatrix(), &Z_Rasterizer::GetProjectionMatrix()})
      for (int i = 0; i < 16; ++i) s.values.push_back(m->m[i / 4][i % 4]);
    s.words = {g.enabled, g.scrollingEnabled, g.gameViewportEnabled, uint32_t(g.JitterMode()), g.JitterDuration(),
               g.FollowedUnit(), uint32_t(g.QueuedScrollTos()), g.ScrollToActive()};
    const ScriptCamera& c = ScriptCamera::Instance();
    for (const Z_Vector* p : {&c.eye, &c.target, &c.up, &c.targetVelocity, &c.eyeVelocity, &c.lockPoint, &c.facePoint,
                              &c.movePoint, &c.savedEye, &c.jitterEyeOffset})
      s.values.insert(s.values.end(), {p->x, p->y, p->z, p->w});
    s.values.insert(s.values.end(), {c.groundOffset, c.followOffset[0], c.followOffset[2], c.jitterIntensity,
                                     c.smoothing[0].average, c.smoothing[5].average, c.smoothing[5].sum});
    s.words.insert(s.words.end(), {c.enabled, c.lockObjectActive, c.lockObject, c.lockRemaining, c.followObject,
                                   c.followRemaining, uint32_t(c.faceRemaining), uint32_t(c.moveRemaining),
                                   c.lastUpdateTime, uint32_t(c.viewHeight), uint32_t(c.letterboxTo),
                                   c.letterboxEnd, uint32_t(c.jitterMode), c.smoothing[2].count, c.pathLookAlong,
                                   c.transitionStart, c.transitionLength});
    return s;
  }
};

// Two cameras over a sloped 64 × 64 kit terrain on a 1024 × 768 screen.
class CameraSave : public testing::Test {
 protected:
  void SetUp() override {
    system_ = new platform::GfxRecordingSystem();
    system_->clientWidth = 1024;
    system_->clientHeight = 768;
    Z_Rasterizer::SetSystem(system_);
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &g_window));
    g_now = 1000;
    g_unitAlive = true;
    GameCamera::services = GameCameraServices{};
    GameCamera::services.followPosition = &FollowPosition;
    ScriptCamera::services = ScriptCameraServices{};
    ScriptCamera::services.gameTime = [] { return g_now; };
    ScriptCamera::services.paused = [] { return false; };
    ScriptCamera::services.object = &LookUp;
    SaveGameBlocks::ClearFailure();
    LevelStart();
    GameCamera::Instance().Activate();
  }
  void TearDown() override {
    SaveGameHeader::current = nullptr;
    ScriptCamera::Instance().Reset();
    ScriptCamera::services = ScriptCameraServices{};
    GameCamera::services = GameCameraServices{};
    GameCamera::Instance().Reset();
    GameCamera::DiscardParsed();
    ScriptCamera::DiscardParsed();
    Z_Rasterizer::Kill();
  }
  // What the battle loader does before the block: the camera over the level.
  void LevelStart() {
    GameCamera& g = GameCamera::Instance();
    g.Reset();
    ASSERT_TRUE(g.InitLevel(level_.level));
    g.SetFrameRate(kFrameRate);
    g.SetGameTime(g_now);
  }
  static void Frame() {
    g_now += 20;
    GameCamera& g = GameCamera::Instance();
    g.UpdateJitter(g_now, false);
    g.Update(g_now);
    ScriptCamera::Instance().Update();
  }
  static std::vector<uint8_t> SaveBlock() {
    Z_ByteWriter out;
    GameCamera::Instance().Save(out);
    ScriptCamera::Instance().Save(out);
    return out.Bytes();
  }
  static bool LoadBlock(const std::vector<uint8_t>& bytes, bool whole = true) {
    Z_ByteReader in(bytes.data(), bytes.size());
    const bool ok =
        GameCamera::Parse(in) && ScriptCamera::Parse(in) && GameCamera::Restore() && ScriptCamera::Restore();
    GameCamera::DiscardParsed();
    ScriptCamera::DiscardParsed();
    return ok && (!whole || in.AtEnd());
  }
  camera_level::KitLevel level_{camera_level::KitTerrain(64, 0.25f)};
  platform::GfxRecordingSystem* system_ = nullptr;
};

// A busy game camera (scrolled, zoomed mid-glide, a scroll-to running with
// one queued, a shake, a followed unit) and a script camera locked on a unit
// and following it with smoothing: loaded over a fresh level start both come
// back as they were saved, view matrices and listener axes included, and a
// second save gives the same bytes. The kit's idle block loads and saves as
// the kit wrote it.
TEST_F(CameraSave, BothCamerasComeBackAsSaved) {
  GameCamera& g = GameCamera::Instance();
  g.SetTarget(20.0f, 24.0f);
  Frame();
  g.SetZoomAlphaTarget(0.6f);
  g.SetZoomKeys(true, false);
  Frame();
  g.SetZoomKeys(false, false);
  g.SetPendingYaw(15.0f);
  g.ScrollToLocation(30.0f, 30.0f, 2.0f);
  g.ScrollToLocation(10.0f, 40.0f, 1.0f);
  Frame();
  Frame();
  g.StartJitter(1.0f, 3, 4.0f, g_now);
  Frame();
  ScriptCamera& s = ScriptCamera::Instance();
  s.Enable();
  s.LockObject(kLocked, 0.0f);
  s.FollowObjectRelative(kLocked, 0.0f, -10.0f, 8.0f, 1.5f);
  s.EnterCinematicMode(2.0f);
  for (int i = 0; i < 3; ++i) Frame();
  g.FollowUnit(kFollowed);
  ASSERT_TRUE(g.ScrollToActive());
  ASSERT_NE(g.JitterMode(), GameCamera::kNoJitter);
  ASSERT_NE(s.smoothing[0].count, 0u);
  ASSERT_EQ(s.transitionLength, 2000u);
  const Snapshot saved = Snapshot::Take();
  const std::vector<uint8_t> bytes = SaveBlock();

  s.Reset();
  LevelStart();
  g.Activate();
  g.SetZoomKeys(true, true);
  ASSERT_TRUE(LoadBlock(bytes));
  const Snapshot loaded = Snapshot::Take();
  ASSERT_EQ(loaded.values.size(), saved.values.size());
  for (size_t i = 0; i < saved.values.size(); ++i) EXPECT_EQ(loaded.values[i], saved.values[i]) << "value " << i;
  EXPECT_EQ(loaded.words, saved.words);
  EXPECT_FALSE(g.Input().zoomIn) << "input flags start cleared";
  Z_Vector eye, target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
  EXPECT_TRUE(Same(eye, s.eye) && Same(target, s.target)) << "the renderer holds the script camera's view";
  EXPECT_EQ(SaveBlock(), bytes);

  kit::CameraBlockDesc idle;
  // The view width follows from the distance.
  LevelStart();
  idle.game.viewWidth = g.ViewWidth();
  const std::vector<uint8_t> kitBytes = kit::CameraBlock(idle);
  ASSERT_TRUE(LoadBlock(kitBytes));
  EXPECT_EQ(SaveBlock(), kitBytes);
}

// A path in flight is named by its place in the level's list and found there
// again; a load without a list to name it by fails.
TEST_F(CameraSave, APathInFlightIsTheLevelsPathAtItsIndex) {
  static CameraPath paths[2];
  ScriptCamera::services.pathIndex = [](const CameraPath* p) { return p == &paths[1] ? 1 : p == &paths[0] ? 0 : -1; };
  ScriptCamera::services.pathAt = [](uint32_t i) {
    return i < 2 ? &paths[i] : static_cast<const CameraPath*>(nullptr);
  };
  ScriptCamera& s = ScriptCamera::Instance();
  s.Enable();
  s.FollowPath(&paths[1], 5000, 0);
  const std::vector<uint8_t> bytes = SaveBlock();
  s.Reset();
  ASSERT_TRUE(LoadBlock(bytes));
  EXPECT_EQ(s.path, &paths[1]);
  EXPECT_EQ(s.pathDuration, 5000u);
  EXPECT_EQ(s.pathLookAlong, 0);
  EXPECT_EQ(SaveBlock(), bytes);
  ScriptCamera::services.pathAt = nullptr;
  EXPECT_FALSE(LoadBlock(bytes));
  ScriptCamera::Instance().Reset();
}

// Loading draws from no synchronised generator.
TEST_F(CameraSave, ALoadDrawsFromNoSynchronisedGenerator) {
  GameCamera::Instance().StartJitter(1.0f, 0, 5.0f, g_now);
  Frame();
  const std::vector<uint8_t> bytes = SaveBlock();
  const auto draws = [] {
    std::vector<uint32_t> counts;
    for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n)
      counts.push_back(SynchronisedRandoms::PurposeAt(n)->DrawCount());
    counts.push_back(SynchronisedRandoms::General().DrawCount());
    return counts;
  };
  const std::vector<uint32_t> before = draws();
  ASSERT_TRUE(LoadBlock(bytes));
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(draws(), before);
}

// A shake saved half-way goes on from its stored start and ends on time; a
// stored shake of no length ends at once; an intensity past 10 is 10.
TEST_F(CameraSave, ShakesGoOnFromTheirStoredStart) {
  kit::CameraBlockDesc d;
  d.game.jitterStart = 1000;
  d.game.jitterDuration = 1000;
  d.game.jitterMode = 0;
  d.game.jitterIntensity = 15.0f;
  g_now = 1500;
  ASSERT_TRUE(LoadBlock(kit::CameraBlock(d)));
  GameCamera& g = GameCamera::Instance();
  EXPECT_EQ(g.JitterIntensity(), 10.0f);
  Frame();
  EXPECT_EQ(g.JitterMode(), 0);
  EXPECT_GT(g.JitterAmplitude(), 0.0f);
  while (g_now < 2000) Frame();
  Frame();
  EXPECT_EQ(g.JitterMode(), GameCamera::kNoJitter) << "over at the stored start + length";

  d.game.jitterDuration = 0;
  d.script.ten[8] = 2;  // the script camera's shake mode
  d.script.ten[7] = 0;
  ASSERT_TRUE(LoadBlock(kit::CameraBlock(d)));
  EXPECT_EQ(g.JitterMode(), GameCamera::kNoJitter);
  EXPECT_EQ(ScriptCamera::Instance().jitterMode, ScriptCamera::kNoJitter);
}

// The followed unit stays a handle: looked up at use, one killed follows
// nothing; one the camera may not watch at the save is stored as none.
TEST_F(CameraSave, AFollowedUnitIsLookedUpAtUse) {
  kit::CameraBlockDesc d;
  d.game.follow = kFollowed;
  ASSERT_TRUE(LoadBlock(kit::CameraBlock(d)));
  GameCamera& g = GameCamera::Instance();
  EXPECT_EQ(g.FollowedUnit(), kFollowed);
  g_unitAlive = false;
  Frame();
  EXPECT_EQ(g.FollowedUnit(), 0u);

  g_unitAlive = true;
  g.FollowUnit(kFollowed);
  ASSERT_EQ(g.FollowedUnit(), kFollowed);
  g_unitAlive = false;  // killed before the save, before the camera's next frame
  ASSERT_TRUE(LoadBlock(SaveBlock()));
  EXPECT_EQ(g.FollowedUnit(), 0u);
}

// The glide's motion record: version 1 ends after its six words (and a glide
// with time left runs), version 2 carries the flag; past 2 is refused.
TEST_F(CameraSave, MotionVersions) {
  SaveGameHeader table;
  SaveGameHeader::current = &table;
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    table.words[CameraMotion::kVersionWord] = version;
    kit::CameraBlockDesc d;
    d.motionVersion = version;
    d.game.scrollToActive = 1;
    d.game.mover.vectors[0][0] = 6.0f;
    d.game.mover.words[0] = 400;
    d.game.mover.words[1] = g_now;
    d.game.mover.flag = 1;
    const std::vector<uint8_t> bytes = kit::CameraBlock(d);
    ASSERT_TRUE(LoadBlock(bytes));
    const float before = GameCamera::Instance().TargetX();
    Frame();
    Frame();  // a glide's step is a request the next frame takes
    EXPECT_GT(GameCamera::Instance().TargetX(), before) << "the glide runs on";
  }
  std::vector<uint8_t> out;
  kit::WriteMotion(out, kit::MotionDesc{}, 1);
  EXPECT_EQ(out.size(), CameraMotion::kSize - 1);
  table.words[CameraMotion::kVersionWord] = 3;
  EXPECT_FALSE(LoadBlock(kit::CameraBlock({})));
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "the motion version is not one this program reads");
}

// Damaged records fail with the check named and both cameras as they were;
// so does every cut of a block.
TEST_F(CameraSave, DamagedBlocksFail) {
  using D = kit::CameraBlockDesc;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Bad {
    const char* what;
    void (*damage)(D&, float);
    const char* check;
  };
  const char* game = "a game camera value is not a finite number";
  const char* script = "a script camera value is not a finite number";
  const Bad bad[] = {
      {"distance", [](D& d, float v) { d.game.distance = v; }, game},
      {"tilt", [](D& d, float v) { d.game.tilt = v; }, game},
      {"yaw", [](D& d, float v) { d.game.yaw = v; }, game},
      {"near", [](D& d, float v) { d.game.nearPlane = v; }, game},
      {"far", [](D& d, float v) { d.game.farPlane = v; }, game},
      {"target", [](D& d, float v) { d.game.target[1] = v; }, game},
      {"pending yaw", [](D& d, float v) { d.game.pending[3] = v; }, game},
      {"a point", [](D& d, float v) { d.game.points = {1, 2, 3, 4, v, 6}; }, game},
      {"the glide", [](D& d, float v) { d.game.mover.vectors[1][3] = v; }, game},
      {"a shake offset", [](D& d, float v) { d.game.jitterOffsets[4] = v; }, game},
      {"the intensity", [](D& d, float v) { d.game.jitterIntensity = v; }, game},
      {"the zoom", [](D& d, float v) { d.game.tail[2][0] = v; }, game},
      {"the script eye", [](D& d, float v) { d.script.view[0][1] = v; }, script},
      {"the ground offset", [](D& d, float v) { d.script.groundOffset = v; }, script},
      {"the saved view", [](D& d, float v) { d.script.seven[5][2] = v; }, script},
      {"a view height", [](D& d, float v) { d.script.last[1][2] = v; }, script},
  };
  for (const Bad& b : bad)
    for (float v : {nan, inf}) {
      D d;
      b.damage(d, v);
      const std::vector<uint8_t> before = SaveBlock();
      SaveGameBlocks::ClearFailure();
      EXPECT_FALSE(LoadBlock(kit::CameraBlock(d))) << b.what;
      EXPECT_STREQ(SaveGameBlocks::FailedCheck(), b.check) << b.what;
      EXPECT_EQ(SaveBlock(), before) << b.what;
    }
  D tall;
  tall.script.last[1][1] = 1e9f;
  SaveGameBlocks::ClearFailure();
  EXPECT_FALSE(LoadBlock(kit::CameraBlock(tall)));
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "a cinematic view height is out of range");
  D many;
  many.game.pointCount = 0x15555556;
  SaveGameBlocks::ClearFailure();
  EXPECT_FALSE(LoadBlock(kit::CameraBlock(many)));
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "the camera's point count is more than the bytes left");
  D flown;
  flown.script.path = 0;
  SaveGameBlocks::ClearFailure();
  EXPECT_FALSE(LoadBlock(kit::CameraBlock(flown))) << "no level path at index 0";
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "the script camera's path is not one of the level's");

  D points;
  points.game.points = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> good = kit::CameraBlock(points);
  const std::vector<uint8_t> before = SaveBlock();
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> part(good.begin(), good.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(LoadBlock(part, false)) << "cut at " << cut;
  }
  EXPECT_EQ(SaveBlock(), before);
}

}  // namespace
}  // namespace camera_save
