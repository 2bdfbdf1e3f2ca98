// The quit confirmation over the demo content's definition: quit fades out
// and only then ends the program; back returns to the main menu; Escape ends
// the program at once.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/QuitConfirmScreen.h"
#include "hud/InGameInterface.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"

namespace {

using F = FrontEndFlow;
std::vector<int32_t> gStates;

class QuitConfirmScreenTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    gStates.clear();
    F::services = {};
    F::services.setApplicationState = [](int32_t state) { gStates.push_back(state); };
    F::currentKind = -1;
    F::GoTo(F::kQuitConfirm);
    ASSERT_EQ(UIManager::GetTopScreen(), ScreenManager::PeekScreen(F::kQuitConfirm));
    // The fade-in ends and gives the input back.
    Frames();
    ASSERT_TRUE(ScreenManager::PeekScreen(F::kQuitConfirm)->IsInputEnabled());
  }
  static void Frames() {
    for (uint32_t i = 1; i <= 4; ++i) {
      FadeQuad::Global().fading = false;
      // Only the screen on top: the backdrop's lightning keeps its own clock.
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(i * 2000);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = -1;
    FadeQuad::Global().fading = false;
    FrontEndFixture::TearDown();
  }
  static void ClickButton(int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(kit::kDemoQuitConfirmScreen, id);
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::MouseMove(x, y, 0);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
};

TEST_F(QuitConfirmScreenTest, QuitFadesOutThenEndsTheProgram) {
  ClickButton(QuitConfirmScreen::kQuit);
  EXPECT_TRUE(FadeQuad::Global().fading);
  F::ProcessScreenMessages(F::kImmediate);
  EXPECT_TRUE(gStates.empty()) << "not before the fade is done";
  FadeQuad::Global().fading = false;
  F::ProcessScreenMessages(F::kImmediate);
  EXPECT_EQ(gStates, std::vector<int32_t>{15});
}

TEST_F(QuitConfirmScreenTest, BackReturnsToTheMainMenu) {
  ClickButton(QuitConfirmScreen::kBack);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kMainMenu);
  EXPECT_TRUE(gStates.empty());
}

TEST_F(QuitConfirmScreenTest, EscapeEndsTheProgramAtOnce) {
  ScreenManager::PeekScreen(F::kQuitConfirm)->OnKeyEscape(0);
  EXPECT_EQ(gStates, std::vector<int32_t>{15});
}

}  // namespace
