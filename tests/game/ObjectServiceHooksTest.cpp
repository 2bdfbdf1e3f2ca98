#include <gtest/gtest.h>

#include "control/GameCamera.h"
#include "game/GameClock.h"
#include "game/ObjectServiceHooks.h"
#include "game/ObjectServices.h"
#include "terrain/PushGrid.h"

namespace {

// An object's collapse reaches the game camera: the strength it gives, a
// second's fading-out shake from the game time.
TEST(ObjectServiceHooks, ACollapseShakesTheGameCameraForASecond) {
  GameCamera& camera = GameCamera::Instance();
  GameClock::Instance().gameTime = 5000;
  ObjectServiceHooks::Install();
  ASSERT_NE(ObjectServices::Installed().shakeCamera, nullptr);
  ObjectServices::Installed().shakeCamera(2.5f);
  EXPECT_EQ(camera.JitterMode(), 2);
  EXPECT_EQ(camera.JitterDuration(), 1000u);
  EXPECT_EQ(camera.JitterIntensity(), 2.5f);
  camera.UpdateJitter(5500, false);
  EXPECT_GT(camera.JitterAmplitude(), 0.0f);
  camera.UpdateJitter(6001, false);
  EXPECT_EQ(camera.JitterAmplitude(), 0.0f);
  ObjectServices::Clear();
  PushGrid::SetSource(PushGrid::Source{});
  GameClock::Instance().gameTime = 0;
}

}  // namespace
