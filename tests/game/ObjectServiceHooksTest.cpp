/*
 * Checks the callbacks that ObjectServiceHooks::Install puts into the shared ObjectServices table,
 * by calling them through that table as a client would. One test follows a shake request into the
 * camera singleton, the other drives the selection query from key bindings and simulated key
 * presses. Both change process-wide state, so each ends by undoing its changes for the tests that
 * follow.
 */
#include <gtest/gtest.h>

#include <vector>

#include "control/GameCamera.h"
#include "control/Z_Input.h"
#include "platform/Keyboard.h"
#include "control/KeyBindings.h"
#include "game/GameClock.h"
#include "game/ObjectServiceHooks.h"
#include "game/ObjectServices.h"
#include "terrain/PushGrid.h"

namespace {

// An object's collapse reaches the game camera: the strength it gives, a
// second's fading-out shake from the game time.
TEST(ObjectServiceHooks, ACollapseShakesTheGameCameraForASecond) {
  GameCamera& camera = GameCamera::Instance();
  camera.enabled = 1;  // the battle's camera drives the view
  // Set before the shake is requested, because the shake is timed from it: 5000 + 1000 ms ends at
  // 6000, so 5500 is midway and 6001 just past the end.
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
  camera.Reset();
}

// The object picking keeps its selection while the key of action 42 or 54
// is held with the modifiers its binding names.
TEST(ObjectServiceHooks, EitherKeepSelectionActionHeldKeepsTheSelection) {
  ObjectServiceHooks::Install();
  auto held = ObjectServices::Installed().selectionKeyHeld;
  ASSERT_NE(held, nullptr);
  // The active bindings are shared, so a copy is kept to restore at the end.
  KeyBindings saved;
  saved.CopyFrom(KeyBindings::Active());
  KeyBindings& keys = KeyBindings::Active();
  constexpr uint32_t kA = 0x1E, kB = 0x30, kLeftShift = 0x2A;
  ASSERT_TRUE(keys.Set(ObjectServiceHooks::kKeepSelectionActionA, kA, 0, 1));
  ASSERT_TRUE(keys.Set(ObjectServiceHooks::kKeepSelectionActionB, kB, 0x0C, 1));
  ASSERT_TRUE(Z_Input::Init(nullptr, 50));
  auto setKeys = [](const std::vector<uint32_t>& down) {
    // Clearing first stops keys from the previous case still counting as held.
    platform::Keyboard::ClearState();
    for (uint32_t k : down) platform::Keyboard::Push(k, true);
    platform::Keyboard::Discard();
  };
  struct Case {
    std::vector<uint32_t> down;
    bool kept;
  };
  // Action A needs no modifier, so kA alone is enough; action B is bound with 0x0C, so kB counts
  // only together with left shift.
  for (const Case& c : {Case{{}, false}, Case{{kA}, true}, Case{{kB}, false}, Case{{kB, kLeftShift}, true},
                        Case{{kLeftShift}, false}, Case{{0x10}, false}}) {
    setKeys(c.down);
    EXPECT_EQ(held(), c.kept) << c.down.size();
  }
  Z_Input::Shutdown();
  // kA alone passed above, so a false answer here can come only from the input having been shut
  // down.
  setKeys({kA});
  EXPECT_FALSE(held()) << "no keyboard";
  setKeys({});
  keys.CopyFrom(saved);
  ObjectServices::Clear();
  PushGrid::SetSource(PushGrid::Source{});
}

}  // namespace
