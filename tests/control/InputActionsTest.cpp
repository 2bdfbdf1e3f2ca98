/*
 * Checks that key changes turn into game actions: a key pushed into the keyboard state is
 * delivered by a poll, matched against the active bindings by key, modifiers and edge, and
 * reported to a handler that logs the action number. The fixture shares the process-wide bindings
 * and handler, so it saves the bindings and puts them back around each test. A separate test loads
 * a freshly written demo database and reads the default keys from it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/InterfaceInput.h"
#include "control/Z_Input.h"
#include "control/KeyBindings.h"
#include "database/Database.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "platform/Keyboard.h"
#include "tools/kit/KitDatabase.h"

namespace {

std::vector<uint32_t> g_fired;
void Record(uint32_t action) { g_fired.push_back(action); }

constexpr uint32_t kF5 = 0x3F, kF9 = 0x43, kLeftControl = 0x1D, kRightShift = 0x36;

// Quick save on F5 pressed, quick load on Control+F9 released.
class InputActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The active bindings outlive a test, so a copy is kept for TearDown to restore.
    saved_.CopyFrom(KeyBindings::Active());
    KeyBindings& keys = KeyBindings::Active();
    keys.Set(InterfaceInput::kQuickSaveAction, kF5, 0, 1);
    // The last argument picks the edge: 1 fires on the press, 0 on the release.
    keys.Set(InterfaceInput::kQuickLoadAction, kF9, 0x03, 0);
    ASSERT_TRUE(Z_Input::Init(nullptr, 50));
    InterfaceInput::Install();
    InterfaceInput::SetActionHandler(&Record);
    g_fired.clear();
  }
  void TearDown() override {
    InterfaceInput::SetActionHandler(nullptr);
    KeyBindings::Active().CopyFrom(saved_);
    Z_Input::Shutdown();
    platform::Keyboard::ClearState();
  }
  // A key change as the window takes it, delivered by the frame's poll.
  static void Change(uint32_t key, bool down) {
    // Polling after each push delivers the press and the release of a tap one at a time.
    platform::Keyboard::Push(key, down);
    Z_Input::Poll();
  }
  static void Tap(uint32_t key) {
    Change(key, true);
    Change(key, false);
  }
  KeyBindings saved_;
};

TEST_F(InputActions, BoundKeysFireTheirActionsOnTheirEdgeWithTheirModifiersOnly) {
  Tap(kF5);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{InterfaceInput::kQuickSaveAction});
  // Control+F9 fires when F9 goes up; F9 alone or with Shift as well does not.
  g_fired.clear();
  Tap(kF9);
  Change(kLeftControl, true);
  Change(kF9, true);
  EXPECT_TRUE(g_fired.empty());
  Change(kF9, false);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{InterfaceInput::kQuickLoadAction});
  g_fired.clear();
  // Control is still down from above, so both taps below carry Control and Shift. TearDown clears
  // the held keys.
  Change(kRightShift, true);
  Tap(kF9);
  // F5 with a modifier held is another binding.
  Tap(kF5);
  EXPECT_TRUE(g_fired.empty());
}

TEST_F(InputActions, UnboundActionsAndNoHandlerFireNothing) {
  KeyBindings::Active().Set(InterfaceInput::kQuickSaveAction, KeyBindings::kUnbound, 0, 1);
  // Key 0 counts as no key: tapping 0 must not match this binding.
  KeyBindings::Active().Set(InterfaceInput::kQuickLoadAction, 0, 0, 1);
  Tap(kF5);
  Tap(0);
  EXPECT_TRUE(g_fired.empty());
  // With F5 bound again, only the missing handler can explain the silence.
  KeyBindings::Active().Set(InterfaceInput::kQuickSaveAction, kF5, 0, 1);
  InterfaceInput::SetActionHandler(nullptr);
  Tap(kF5);
  EXPECT_TRUE(g_fired.empty());
}

// The demo's database gives quick save F5 and quick load F9.
TEST(DemoKeys, QuickSaveAndQuickLoadHaveDefaultKeys) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vorns-demo-keys-" + std::to_string(::getpid()));
  // Clears any folder left by an earlier process with the same id.
  std::filesystem::remove_all(root);
  std::string error;
  ASSERT_TRUE(kit::WriteDemoDatabase(root.string(), error)) << error;
  platform::SetBaseFolder(root.string() + "/");
  platform::ResetCurrentFolder();
  ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  // A local set, filled after the load because its defaults come from the database; the active
  // bindings stay untouched.
  KeyBindings keys;
  keys.SetDefaults();
  EXPECT_EQ(keys.GetKey(InterfaceInput::kQuickSaveAction), kF5);
  EXPECT_EQ(keys.GetKey(InterfaceInput::kQuickLoadAction), kF9);
  EXPECT_EQ(keys.GetModifiers(InterfaceInput::kQuickLoadAction), 0u);
  ClearDatabase();
  platform::SetBaseFolder("");
  platform::ResetCurrentFolder();
  std::filesystem::remove_all(root);
}

}  // namespace
