// The screen registry: its fifty entries by kind, lazy builds, a second
// registration, the release before the interface goes and the point test.
#include <gtest/gtest.h>

#include "frontend/BackdropScreen.h"
#include "frontend/OnlineStagingScreen.h"
#include "frontend/ScreenManager.h"
#include "render/UVAnimationCache.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitAnimation.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

// The definition of every kind, -1 where the kind has no screen.
constexpr int32_t kDefinitions[65] = {
    -1, -1, -1, -1, -1, -1, -1, 1,  8,  9,  2,  -1, 6,  13, 14, 15, 16, 17, 18, 26, 31, -1,
    -1, -1, -1, -1, -1, 24, 25, -1, 28, 40, 74, 38, 34, 39, 29, 33, 72, 32, 41, 30, 37, 35,
    36, 7,  42, 43, 54, 63, 64, 66, 62, 61, 65, 71, 70, 68, 69, 67, 75, 78, 77, 3,  27};

using ScreenManagerTest = FrontEndFixture;

TEST_F(ScreenManagerTest, EveryKindHasItsDefinitionAndOneObject) {
  EXPECT_EQ(ScreenManager::GetScreen(-1), nullptr);
  EXPECT_EQ(ScreenManager::GetScreen(65), nullptr);
  EXPECT_EQ(ScreenManager::GetScreen(11), nullptr);
  int screens = 0;
  for (int32_t kind = 0; kind < 65; ++kind) {
    UIScreen* screen = ScreenManager::PeekScreen(kind);
    if (kDefinitions[kind] < 0) {
      EXPECT_EQ(screen, nullptr) << kind;
      EXPECT_STREQ(ScreenManager::ClassName(kind), "") << kind;
      continue;
    }
    ++screens;
    ASSERT_NE(screen, nullptr) << kind;
    EXPECT_EQ(screen->definitionIndex, kDefinitions[kind]) << kind;
    EXPECT_FALSE(screen->IsCreated()) << kind << " is built only when used";
    for (int32_t other = 0; other < kind; ++other) EXPECT_NE(ScreenManager::PeekScreen(other), screen);
  }
  EXPECT_EQ(screens, ScreenManager::kScreenCount);
  EXPECT_EQ(ScreenManager::PeekScreen(27), &BackdropScreen::Instance());
  EXPECT_STREQ(ScreenManager::ClassName(7), "MainMenuScreen");
  EXPECT_STREQ(ScreenManager::ClassName(59), "HelpPageScreen");
  EXPECT_STREQ(ScreenManager::ClassName(60), "SaveReplayDialog");
  EXPECT_NE(dynamic_cast<OnlineStagingScreen*>(ScreenManager::PeekScreen(43)), nullptr);
  EXPECT_STREQ(ScreenManager::ClassName(43), "OnlineStagingScreen");
  // A kind without a screen builds nothing.
  ScreenManager::EnsureScreenBuilt(21);
  for (int32_t kind = 0; kind < 65; ++kind) {
    if (UIScreen* screen = ScreenManager::PeekScreen(kind)) {
      EXPECT_FALSE(screen->IsCreated()) << kind;
    }
  }
}

TEST_F(ScreenManagerTest, BuiltScreensSurviveRegistrationAndRebuildAfterRelease) {
  UIScreen* menu = ScreenManager::GetScreen(7);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->IsCreated());
  UIWidget* background = menu->GetControlById(0);
  ScreenManager::RegisterScreens();
  EXPECT_EQ(ScreenManager::GetScreen(7), menu);
  EXPECT_TRUE(menu->IsCreated());
  EXPECT_EQ(menu->GetControlById(0), background) << "a second registration rebuilt the screen";

  // The release gives every picture back and takes the screen off the stack.
  const uint32_t background_uses = UVAnimationCache::Instance().GetUseCount(kit::kDemoStartBackgroundAnimation);
  ASSERT_GT(background_uses, 0u);
  UIManager::PushScreen(menu);
  ScreenManager::ReleaseAll();
  EXPECT_FALSE(menu->IsCreated());
  EXPECT_FALSE(UIManager::IsScreenShown(menu));
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(kit::kDemoStartBackgroundAnimation), 0u);
  // The next use builds it again from the same definition.
  ASSERT_EQ(ScreenManager::GetScreen(7), menu);
  EXPECT_TRUE(menu->IsCreated());
  EXPECT_EQ(menu->definitionIndex, 1);
  EXPECT_NE(menu->GetControlById(0), nullptr);
}

TEST_F(ScreenManagerTest, PrebuildBuildsTheFirstScreens) {
  ScreenManager::PrebuildFrontEndScreens();
  EXPECT_TRUE(ScreenManager::PeekScreen(7)->IsCreated());
  EXPECT_TRUE(ScreenManager::PeekScreen(27)->IsCreated());
  EXPECT_TRUE(ScreenManager::PeekScreen(8)->IsCreated());
  // A definition the demo does not have: the build fails, the screen stays.
  EXPECT_FALSE(ScreenManager::PeekScreen(42)->IsCreated());
  EXPECT_NE(ScreenManager::GetScreen(42), nullptr);
}

TEST_F(ScreenManagerTest, PointTestSkipsHiddenInputlessAndUnshownScreens) {
  UIScreen* menu = ScreenManager::GetScreen(7);  // no hit regions: holds every point
  EXPECT_FALSE(ScreenManager::IsPointOverScreen(0.5f, 0.5f)) << "not shown";
  UIManager::PushScreen(menu);
  // The menu's fade-in holds the input back until it ends.
  ScreenManager::EnableAllInput();
  EXPECT_TRUE(ScreenManager::IsPointOverScreen(0.5f, 0.5f));
  menu->Hide();
  EXPECT_FALSE(ScreenManager::IsPointOverScreen(0.5f, 0.5f));
  menu->Show();
  ScreenManager::DisableAllInput();
  EXPECT_FALSE(ScreenManager::IsPointOverScreen(0.5f, 0.5f));
  EXPECT_FALSE(ScreenManager::PeekScreen(64)->IsInputEnabled());
  ScreenManager::EnableAllInput();
  EXPECT_TRUE(ScreenManager::IsPointOverScreen(0.5f, 0.5f));
  UIManager::RemoveScreen(menu);
  EXPECT_FALSE(ScreenManager::IsPointOverScreen(0.5f, 0.5f));
}

}  // namespace
