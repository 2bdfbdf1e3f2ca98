// The in-game interface controller on a bare screen stack: where presses and
// releases go, its own double clicks, the wheel's zoom, the mouse clamp, the
// console's fade out and in, the six message boxes, the end-of-battle texts
// and sounds, and windows that fail to build or are still shown at unload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "hud/InGameInterface.h"
#include "hud/LoadingScreen.h"
#include "hud/MainHud.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

using IGI = InGameInterface;

std::vector<std::string> gLog;

void RenderSize(int32_t& w, int32_t& h) { w = 1024, h = 768; }
// The front end's screens cover the left half of the screen.
bool LeftHalfCovered(float x, float) { return x < 0.5f; }
void GameMouseButton(int32_t button, bool down, int32_t x, int32_t, uint32_t) {
  gLog.push_back("game " + std::to_string(button) + (down ? " down " : " up ") + std::to_string(x));
}

// A screen of the stack, named for the reader.
class LogScreen : public UIScreen {
 public:
  explicit LogScreen(const char*) {}
};

// A message dialog that records what the controller hands it.
class FakeDialog : public MessageDialogWindow {
 public:
  UIScreen* Screen() override { return &screen; }
  void SetMode(int32_t m) override { mode = m; }
  void SetText(const std::u16string& t) override { text = t; }
  std::u16string TextOf(int32_t id) override { return id == 999 ? u"" : u"T" + std::u16string(1, char16_t(u'0' + id % 10)); }
  void SetCallbacks(Callback f, Callback s) override { first = f, second = s; }
  void SetModal(bool m) override { modal = m; }
  void ShowExtra(bool on) override { extra = on; }
  void SetSideLook(bool s) override { side = s; }

  LogScreen screen{"dialog"};
  int32_t mode = -1;
  std::u16string text;
  Callback first = nullptr, second = nullptr;
  bool modal = false, extra = false, side = false;
};
FakeDialog* gDialog = nullptr;

void OnA(int32_t) {}
void OnB(int32_t) {}

class InGameInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UIManager::InitScreenStack();
    gLog.clear();
    IGI::services = {};
    IGI::services.renderSize = &RenderSize;
    IGI::services.pointOverFrontEndScreen = &LeftHalfCovered;
    IGI::services.gameMouseButton = &GameMouseButton;
    IGI::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(gDialog = new FakeDialog); };
    IGI::Reset();
    IGI::inputEnabled = 1;
  }
  void TearDown() override {
    IGI::Shutdown();
    IGI::makeMessageDialog = nullptr;
    IGI::services = {};
    gDialog = nullptr;
    UIManager::ShutdownScreenStack();
  }
  static void Press(int32_t button, int32_t x, int32_t y = 300) { IGI::OnMouseButton(button, 1, x, y, 0, nullptr); }
  static void Release(int32_t button, int32_t x, int32_t y = 300) { IGI::OnMouseButton(button, 0, x, y, 0, nullptr); }
};

// (The screens' own side of the routing, which needs a render size, is
// played through the window in the control tests.)
TEST_F(InGameInterfaceTest, APressGoesToTheUiOrTheGameMouseAndItsReleaseFollowsIt) {
  // Over a front-end screen (x < 512), released over the battlefield: the
  // UI only, and the release is remembered for the next double click.
  Press(0, 100);
  EXPECT_EQ(IGI::pressToGame[0], 0);
  Release(0, 900);
  EXPECT_TRUE(gLog.empty());
  EXPECT_FLOAT_EQ(IGI::lastUpPos[0][0], 900.0f / 1024.0f);
  EXPECT_NE(IGI::lastUpTick[0], 0u);
  // Over the battlefield, released over a screen: the game mouse only.
  Press(2, 900);
  Release(2, 100);
  EXPECT_EQ(gLog, (std::vector<std::string>{"game 2 down 900", "game 2 up 100"}));
  EXPECT_EQ(IGI::lastUpTick[2], 0u);
  gLog.clear();
  // The middle button likewise; input off: nothing at all.
  Press(1, 600);
  Release(1, 600);
  EXPECT_EQ(gLog, (std::vector<std::string>{"game 1 down 600", "game 1 up 600"}));
  gLog.clear();
  IGI::inputEnabled = 0;
  Press(0, 900);
  Release(0, 900);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(InGameInterfaceTest, DoubleClicksAreNearInTimeAndPlace) {
  struct Case {
    uint32_t ms;
    float dx;
    bool doubled;
  } cases[] = {{350, 0.01f, true}, {351, 0.01f, false}, {0, 0.016f, false}, {350, 0.0f, true}};
  for (const Case& c : cases) {
    const float a[2] = {0.3f, 0.4f}, b[2] = {0.3f + c.dx, 0.4f};
    EXPECT_EQ(IsDoubleClick(b, a, c.ms), c.doubled) << c.ms << " ms, " << c.dx;
  }
}

TEST_F(InGameInterfaceTest, FractionsKeepTheSignAndTheMouseIsClamped) {
  float fx = 1, fy = 1;
  PixelToScreenFraction(-5, 2000, 1024, 768, fx, fy);
  EXPECT_FLOAT_EQ(fx, -5.0f / 1024.0f);
  EXPECT_FLOAT_EQ(fy, 2000.0f / 768.0f);
  PixelToScreenFraction(10, 10, 0, 0, fx, fy);
  EXPECT_EQ(fx, 0.0f);
  EXPECT_EQ(fy, 0.0f);
  IGI::OnMouseMove(-5, 2000, 0, nullptr);
  IGI::Update();
  EXPECT_EQ(IGI::mouseX, 0);
  EXPECT_EQ(IGI::mouseY, 767);
}

TEST_F(InGameInterfaceTest, WheelNotchesZoomTheCameraWithinItsRange) {
  GameCamera& camera = GameCamera::Instance();
  const uint8_t enabled = camera.enabled;
  camera.enabled = 1;
  camera.SetZoomAlphaTarget(0.95f);
  IGI::OnMouseWheel(3, 900, 300, 0, nullptr);
  EXPECT_FLOAT_EQ(camera.ZoomAlphaTarget(), 1.0f);
  IGI::OnMouseWheel(-2, 900, 300, 0, nullptr);
  EXPECT_NEAR(camera.ZoomAlphaTarget(), 0.8f, 1e-5f);
  camera.enabled = 0;
  IGI::OnMouseWheel(2, 900, 300, 0, nullptr);
  EXPECT_NEAR(camera.ZoomAlphaTarget(), 0.8f, 1e-5f);
  camera.enabled = enabled;
}

// Windows are "built" without definitions, except the one that fails.
int32_t gFailingDefinition = -1;
std::vector<int32_t> gBuilt;
bool BuildWindow(UIScreen*, int32_t definition) {
  gBuilt.push_back(definition);
  return definition != gFailingDefinition;
}
UIScreen* MakeFrontEndWindow(int32_t) { return new UIScreen; }

TEST_F(InGameInterfaceTest, AWindowThatFailsToBuildLeavesNoPointerAndTheNextLevelBuildsIt) {
  IGI::services.buildWindow = &BuildWindow;
  IGI::services.makeWindow = &MakeFrontEndWindow;
  IGI::services.gameMode = [] { return 1; };  // no players panel
  gFailingDefinition = 10;  // the tooltip window
  gBuilt.clear();
  EXPECT_FALSE(IGI::CreateWindows());
  EXPECT_EQ(gBuilt, (std::vector<int32_t>{5, 12, 60, 10}));
  EXPECT_NE(IGI::GetWindow(IGI::kHintPanel), nullptr);
  EXPECT_EQ(IGI::GetWindow(IGI::kTooltip), nullptr);
  // Built windows are kept; the failed one is built afresh.
  gFailingDefinition = -1;
  gBuilt.clear();
  EXPECT_TRUE(IGI::CreateWindows());
  EXPECT_EQ(gBuilt, (std::vector<int32_t>{10, 57, 4, 11, 56}));
  EXPECT_EQ(IGI::GetWindow(IGI::kPlayersPanel), nullptr);
  gBuilt.clear();
  EXPECT_TRUE(IGI::CreateEndWindows());
  EXPECT_EQ(gBuilt, (std::vector<int32_t>{19, 79, 20, 21, 23, 22}));
  IGI::services.gameMode = [] { return 0; };
  gBuilt.clear();
  EXPECT_TRUE(IGI::CreateWindows());
  EXPECT_EQ(gBuilt, (std::vector<int32_t>{73}));
}

TEST_F(InGameInterfaceTest, UnloadAndExitWithWindowsShownLeaveOnlyOtherScreens) {
  IGI::services.buildWindow = &BuildWindow;
  IGI::services.makeWindow = &MakeFrontEndWindow;
  gFailingDefinition = -1;
  ASSERT_TRUE(IGI::CreateWindows());
  ASSERT_TRUE(IGI::CreateEndWindows());
  LogScreen other("other");
  UIManager::PushScreen(&other);
  for (int32_t w : {IGI::kHud, IGI::kTooltip, IGI::kCinematic, IGI::kQuitMenu, IGI::kResults})
    UIManager::PushScreen(IGI::GetWindow(w));
  IGI::FadeConsoleOut();  // the hud and the tooltip wait in the console's memory
  ASSERT_TRUE(IGI::ShowMessage(u"bye", nullptr, false, false, false));
  IGI::LeaveBattle();
  EXPECT_TRUE(IGI::HiddenPanels().empty());
  EXPECT_EQ(IGI::GetWindow(IGI::kHud), nullptr);
  EXPECT_NE(IGI::GetWindow(IGI::kCinematic), nullptr);  // kept until exit
  EXPECT_FALSE(IGI::IsMessageBoxShown());
  IGI::Shutdown();
  for (int32_t w = 0; w < IGI::kWindowCount; ++w) EXPECT_EQ(IGI::GetWindow(w), nullptr) << w;
  EXPECT_EQ(UIManager::ScreenCount(), 1u);
  EXPECT_EQ(UIManager::GetTopScreen(), &other);
  UIManager::RemoveScreen(&other);
}

TEST_F(InGameInterfaceTest, TheSixMessageBoxesSetModeTextCallbacksAndFlags) {
  struct Case {
    int32_t which, mode;
    bool byId;
    MessageDialogWindow::Callback first, second;
  } cases[] = {{0, 0, false, &OnA, nullptr}, {1, 0, true, &OnA, nullptr},  {2, 1, false, &OnA, &OnB},
               {3, 1, true, &OnA, &OnB},     {4, 2, false, nullptr, &OnA}, {5, 2, true, nullptr, &OnA}};
  for (const Case& c : cases) {
    bool shown = false;
    const bool flags = c.which % 2 == 0;
    switch (c.which) {
      case 0: shown = IGI::ShowMessage(u"hello", &OnA, flags, !flags, flags); break;
      case 1: shown = IGI::ShowMessageByTextId(7, &OnA, flags, !flags, flags); break;
      case 2: shown = IGI::ShowYesNo(u"hello", &OnA, &OnB, flags, !flags, flags); break;
      case 3: shown = IGI::ShowYesNoByTextId(7, &OnA, &OnB, flags, !flags, flags); break;
      case 4: shown = IGI::ShowNotice(u"hello", &OnA, flags, !flags, flags); break;
      case 5: shown = IGI::ShowNoticeByTextId(7, &OnA, flags, !flags, flags); break;
    }
    ASSERT_TRUE(shown) << c.which;
    EXPECT_TRUE(IGI::IsMessageBoxShown());
    EXPECT_EQ(gDialog->mode, c.mode) << c.which;
    EXPECT_EQ(gDialog->text, c.byId ? u"T7" : u"hello") << c.which;
    EXPECT_EQ(IGI::messageTextId, c.byId ? 7 : -1) << c.which;
    EXPECT_EQ(gDialog->first, c.first) << c.which;
    EXPECT_EQ(gDialog->second, c.second) << c.which;
    EXPECT_EQ(gDialog->side, flags);
    EXPECT_EQ(gDialog->extra, !flags);
    EXPECT_EQ(gDialog->modal, flags);
    IGI::HideMessageBox();
    EXPECT_FALSE(IGI::IsMessageBoxShown());
  }
  // A missing text still shows the dialog, with an empty text.
  ASSERT_TRUE(IGI::ShowMessageByTextId(999, nullptr, false, false, false));
  EXPECT_EQ(gDialog->text, u"");
}

// The end message: its text, its callback, the sounds by side, the music.
struct EndWorld {
  int32_t type = 2, side = 1, timeLeft = 0;
  std::u16string winner;
  std::vector<int32_t> sounds;
  int halved = 0;
  std::vector<std::string> narrations;
} gEnd;

void ConfirmEnd(int32_t) {}
void ConfirmBriefing(int32_t) {}

TEST_F(InGameInterfaceTest, TheEndMessageTextSoundsAndCallbacks) {
  IGI::services.gameType = [] { return gEnd.type; };
  IGI::services.localSide = [] { return gEnd.side; };
  IGI::services.timeLimitLeft = [] { return gEnd.timeLeft; };
  IGI::services.scoringWinner = [](std::u16string& n) {
    n = gEnd.winner;
    return !gEnd.winner.empty();
  };
  IGI::services.playSound = [](int32_t id) { gEnd.sounds.push_back(id); };
  IGI::services.halveMusicVolume = [] { ++gEnd.halved; };
  IGI::services.narrate = [](int32_t side, bool victory) {
    gEnd.narrations.push_back(std::to_string(side) + (victory ? " victory" : " defeat"));
  };
  IGI::services.confirmBattleEnd = &ConfirmEnd;
  IGI::services.confirmBattleEndToBriefing = &ConfirmBriefing;

  // A timed game with time left: text 511 for the victory.
  gEnd.type = 3, gEnd.timeLeft = 1000;
  IGI::ShowVictory(true);
  EXPECT_EQ(IGI::endTextId, 511);
  EXPECT_EQ(gDialog->first, &ConfirmBriefing);
  EXPECT_TRUE(gDialog->side && gDialog->extra && !gDialog->modal);
  // The defeat names the winner, whose name is text and never a format.
  gEnd.winner = u"%s%n Mara";
  gEnd.side = 2;
  IGI::ShowDefeat();
  EXPECT_EQ(IGI::endTextId, -1);
  EXPECT_EQ(gDialog->text, u"%s%n Mara T2");
  EXPECT_EQ(gDialog->first, &ConfirmEnd);
  // No scoring winner, or no time left, or another game: one of three.
  gEnd.winner.clear();
  for (int i = 0; i < 20; ++i) {
    IGI::ShowDefeat();
    EXPECT_GE(IGI::endTextId, 4700);
    EXPECT_LE(IGI::endTextId, 4702);
  }
  gEnd.type = 2;
  IGI::ShowVictory(false);
  EXPECT_GE(IGI::endTextId, 4600);
  EXPECT_LE(IGI::endTextId, 4602);
  EXPECT_EQ(gDialog->first, &ConfirmEnd);
  EXPECT_EQ(gEnd.sounds, (std::vector<int32_t>{369, 372, 372, 372, 372, 372, 372, 372, 372, 372, 372, 372, 372, 372,
                                               372, 372, 372, 372, 372, 372, 372, 372, 371}));
  EXPECT_EQ(gEnd.halved, 23);
  EXPECT_EQ(gEnd.narrations.front(), "1 victory");
  EXPECT_EQ(gEnd.narrations.back(), "2 victory");
}

TEST_F(InGameInterfaceTest, FadingTheConsoleOutAndInRestoresTheShownPanels) {
  static LogScreen recipients("recipients");
  IGI::services.chatRecipients = [] { return static_cast<UIScreen*>(&recipients); };
  IGI::services.buildWindow = &BuildWindow;
  IGI::services.makeWindow = &MakeFrontEndWindow;
  IGI::services.gameMode = [] { return 1; };  // the players panel is absent
  gFailingDefinition = -1;
  ASSERT_TRUE(IGI::CreateWindows());
  UIScreen* hud = IGI::GetWindow(IGI::kHud);
  UIScreen* hint = IGI::GetWindow(IGI::kHintPanel);
  LogScreen other("other");
  UIManager::PushScreen(&other);
  UIManager::PushScreen(hint);
  UIManager::PushScreen(hud);
  UIManager::PushScreen(&recipients);
  IGI::FadeConsoleOut();
  EXPECT_EQ(UIManager::ScreenCount(), 1u);
  // Taken in the order hud, tooltip, portraits, hint panel, players panel,
  // recipients, each to the front.
  EXPECT_EQ(IGI::HiddenPanels(), (std::vector<UIScreen*>{&recipients, hint, hud}));
  EXPECT_TRUE(hud->IsHidden() && hint->IsHidden());
  IGI::FadeConsoleIn();
  // Pushed back the last hidden first, so the first hidden ends on top.
  EXPECT_EQ(UIManager::GetTopScreen(), hud);
  EXPECT_EQ(UIManager::ScreenCount(), 4u);
  EXPECT_FALSE(hud->IsHidden() || hint->IsHidden());
  EXPECT_TRUE(recipients.IsHidden());
  EXPECT_TRUE(UIManager::IsScreenShown(&recipients));
  UIManager::RemoveScreen(&recipients);
  UIManager::RemoveScreen(&other);
}

// A device reset re-lays the interface: the HUD gets the scripts' camera
// boundary again and the front end's screens are re-laid; without a HUD or
// a boundary nothing is handed on.
TEST_F(InGameInterfaceTest, AScreenResizeHandsTheHudTheCameraBoundaryAgain) {
  static int resized = 0;
  static bool haveBoundary = false;
  resized = 0;
  IGI::services.cameraBoundary = [](float rect[4]) {
    for (int i = 0; i < 4; ++i) rect[i] = float(i + 1);
    return haveBoundary;
  };
  IGI::services.resizeFrontEndScreens = [] { ++resized; };
  IGI::OnScreenResize();  // no HUD yet
  EXPECT_EQ(resized, 1);
  IGI::services.buildWindow = &BuildWindow;
  IGI::services.makeWindow = &MakeFrontEndWindow;
  gFailingDefinition = -1;
  ASSERT_TRUE(IGI::CreateWindows());
  auto* hud = dynamic_cast<MainHud*>(IGI::GetWindow(IGI::kHud));
  ASSERT_NE(hud, nullptr);
  IGI::OnScreenResize();
  EXPECT_EQ(hud->cameraBoundary[2], 0.0f) << "no boundary set";
  haveBoundary = true;
  IGI::OnScreenResize();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hud->cameraBoundary[i], float(i + 1)) << i;
  EXPECT_EQ(resized, 3);
}

// The front end's steps: in the menus a press or Escape skips and a typed
// character skips too, every mouse move counts as activity; the frame's
// interface step stops after the screens while a level loads; the level
// start's front-end step between the window build and the console, raising
// the loading bar's target (never lowering it).
TEST_F(InGameInterfaceTest, TheFrontEndsStepsAndTheLevelStartsShareOfTheLoad) {
  static std::vector<std::string> steps;
  static int32_t state = 1;
  steps.clear();
  IGI::services.frontEndPressSkip = [] { steps.push_back("press skip"); };
  IGI::services.frontEndCharSkip = [] { steps.push_back("char skip"); };
  IGI::services.frontEndUserActivity = [] { steps.push_back("activity"); };
  IGI::services.frontEndUpdate = [] { steps.push_back("update"); };
  IGI::services.appState = [] { return state; };
  IGI::frontEndMode = 1;
  Press(0, 800);
  IGI::OnKey(0x01, true, 0, nullptr);
  IGI::OnChar(u'a', nullptr);
  IGI::OnMouseMove(10, 10, 0, nullptr);
  EXPECT_EQ(steps, (std::vector<std::string>{"press skip", "press skip", "char skip", "activity"}));
  EXPECT_TRUE(gLog.empty()) << "nothing reaches the game mouse in the menus";
  IGI::frontEndMode = 0;
  steps.clear();
  IGI::OnKey(0x01, true, 0, nullptr);
  IGI::OnChar(u'a', nullptr);
  EXPECT_TRUE(steps.empty());
  for (int32_t loading : {3, 5}) {
    state = loading;
    IGI::Update(100);
  }
  EXPECT_TRUE(steps.empty()) << "no front-end step while a level loads";
  state = 1;
  IGI::Update(100);
  EXPECT_EQ(steps, (std::vector<std::string>{"update"}));
  // The game mouse's step follows, unless the front end's screens are over
  // the level or alone this frame.
  static bool frameModes = false;
  IGI::services.frontEndFrameModes = [] { return frameModes; };
  IGI::services.gameMouseUpdate = [] { steps.push_back("game mouse"); };
  for (const bool modes : {false, true}) {
    frameModes = modes;
    steps.clear();
    IGI::Update(100);
    const std::vector<std::string> expected =
        modes ? std::vector<std::string>{"update"} : std::vector<std::string>{"update", "game mouse"};
    EXPECT_EQ(steps, expected) << modes;
  }
  steps.clear();
  state = 3;
  IGI::Update(100);
  EXPECT_TRUE(steps.empty()) << "nor while a level loads";
  state = 1;

  static std::vector<float> seen;
  seen.clear();
  IGI::services.registerScreens = [] { seen.push_back(LoadingProgress.load()); };
  IGI::services.acquireFrontEndTexts = [] { seen.push_back(LoadingProgress.load()); };
  IGI::services.buildFrontEndScreens = [] { seen.push_back(LoadingProgress.load()); };
  IGI::services.buildWindow = &BuildWindow;
  IGI::services.makeWindow = &MakeFrontEndWindow;
  gFailingDefinition = -1;
  LoadingProgress.store(0.0f);
  IGI::PrepareForBattle();
  EXPECT_EQ(seen, (std::vector<float>{0.70f, 0.70f, 0.71f}));
  EXPECT_EQ(LoadingProgress.load(), 0.72f);
  EXPECT_EQ(IGI::consoleShown, 1);
  // A load that has gone further keeps its value.
  LoadingProgress.store(0.9f);
  IGI::PrepareForBattle();
  EXPECT_EQ(LoadingProgress.load(), 0.9f);
  LoadingProgress.store(0.0f);
}

}  // namespace
