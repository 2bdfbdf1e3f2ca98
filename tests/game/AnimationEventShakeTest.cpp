// An animation event's camera shake reaches the camera that holds the view:
// the player's game camera, or the script camera while a cinematic films.
#include <gtest/gtest.h>

#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "effects/AnimationEventHooks.h"
#include "game/AnimationEventServices.h"
#include "game/GameClock.h"

namespace {

TEST(AnimationEventShake, TheCameraThatHoldsTheViewShakes) {
  GameCamera& game = GameCamera::Instance();
  ScriptCamera& script = ScriptCamera::Instance();
  GameClock::Instance().gameTime = 5000;
  ScriptCamera::services.gameTime = [] { return GameClock::Instance().gameTime; };
  AnimationEventServices::Install();
  const auto shake = AnimationEventHooks::Current().shakeCamera;
  ASSERT_NE(shake, nullptr);
  game.enabled = 1;
  shake(1.0f, 2, 3.0f);
  EXPECT_EQ(game.JitterMode(), 2);
  EXPECT_EQ(script.jitterMode, ScriptCamera::kNoJitter);
  game.Reset();
  // A cinematic films: the game camera is disabled, the script camera shakes.
  script.enabled = 1;
  shake(1.5f, 3, 12.0f);
  EXPECT_EQ(game.JitterMode(), GameCamera::kNoJitter);
  EXPECT_EQ(script.jitterMode, 3);
  EXPECT_EQ(script.jitterDuration, 1500u);
  EXPECT_EQ(script.jitterIntensity, ScriptCamera::kMaxJitterIntensity);
  script.Reset();
  ScriptCamera::services = ScriptCameraServices{};
  AnimationEventHooks::Uninstall();
  GameClock::Instance().gameTime = 0;
}

}  // namespace
