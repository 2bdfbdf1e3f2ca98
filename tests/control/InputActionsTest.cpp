#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/Input.h"
#include "control/KeyBindings.h"
#include "database/Database.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "tools/kit/KitDatabase.h"

namespace {

std::vector<uint32_t> g_fired;
void Record(uint32_t action) { g_fired.push_back(action); }

constexpr uint32_t kF5 = 0x3F, kF9 = 0x43, kLeftControl = 0x1D, kRightShift = 0x36;

// Quick save on F5 pressed, quick load on Control+F9 released.
class InputActions : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.CopyFrom(KeyBindings::Active());
    KeyBindings& keys = KeyBindings::Active();
    keys.Set(Input::kQuickSaveAction, kF5, 0, 1);
    keys.Set(Input::kQuickLoadAction, kF9, 0x03, 0);
    Input::Init(nullptr, 0);
    Input::SetActionHandler(&Record);
    g_fired.clear();
  }
  void TearDown() override {
    Input::SetActionHandler(nullptr);
    KeyBindings::Active().CopyFrom(saved_);
    Input::Init(nullptr, 0);
  }
  static void Tap(uint32_t key) {
    Input::HandleKey(key, true);
    Input::HandleKey(key, false);
  }
  KeyBindings saved_;
};

TEST_F(InputActions, BoundKeysFireTheirActionsOnTheirEdgeWithTheirModifiersOnly) {
  Tap(kF5);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{Input::kQuickSaveAction});
  // Control+F9 fires when F9 goes up; F9 alone or with Shift as well does not.
  g_fired.clear();
  Tap(kF9);
  Input::HandleKey(kLeftControl, true);
  Input::HandleKey(kF9, true);
  EXPECT_TRUE(g_fired.empty());
  Input::HandleKey(kF9, false);
  EXPECT_EQ(g_fired, std::vector<uint32_t>{Input::kQuickLoadAction});
  g_fired.clear();
  Input::HandleKey(kRightShift, true);
  Tap(kF9);
  // F5 with a modifier held is another binding.
  Tap(kF5);
  EXPECT_TRUE(g_fired.empty());
}

TEST_F(InputActions, UnboundActionsAndNoHandlerFireNothing) {
  KeyBindings::Active().Set(Input::kQuickSaveAction, KeyBindings::kUnbound, 0, 1);
  KeyBindings::Active().Set(Input::kQuickLoadAction, 0, 0, 1);
  Tap(kF5);
  Tap(0);
  EXPECT_TRUE(g_fired.empty());
  KeyBindings::Active().Set(Input::kQuickSaveAction, kF5, 0, 1);
  Input::SetActionHandler(nullptr);
  Tap(kF5);
  EXPECT_TRUE(g_fired.empty());
}

// The demo's database gives quick save F5 and quick load F9.
TEST(DemoKeys, QuickSaveAndQuickLoadHaveDefaultKeys) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vorns-demo-keys-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::string error;
  ASSERT_TRUE(kit::WriteDemoDatabase(root.string(), error)) << error;
  platform::SetBaseFolder(root.string() + "/");
  platform::ResetCurrentFolder();
  ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  KeyBindings keys;
  keys.SetDefaults();
  EXPECT_EQ(keys.GetKey(Input::kQuickSaveAction), kF5);
  EXPECT_EQ(keys.GetKey(Input::kQuickLoadAction), kF9);
  EXPECT_EQ(keys.GetModifiers(Input::kQuickLoadAction), 0u);
  ClearDatabase();
  platform::SetBaseFolder("");
  platform::ResetCurrentFolder();
  std::filesystem::remove_all(root);
}

}  // namespace
