// Synthetic SDL events pushed through the window's message loop and the
// input layer into a kit-made screen (a background picture, a label and the
// button, check box and edit box) on top of the interface's stack, headless:
// a recording screen notes what reaches it and which widget has the focus.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/GameMouse.h"
#include "control/ImeFilter.h"
#include "tests/control/MenuContext.h"
#include "control/Z_Input.h"
#include "platform/AppWindow.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/RecordingScreen.h"
#include "tests/ui/RecordingWidget.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIManager.h"

namespace {

using Log = std::vector<std::string>;

// Widget ids: the label 1, the button 10, the check box 11, the edit box 12
// (tab indices 0, 1, 2); the background and the label are out of the tab order.
ScreenBuilder TestScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& background = b.Add<UIImageDescriptor>(0, 0, 0, 3);
  background.imageIndex = 0;
  background.inputIgnored = 1;
  background.tabIndex = -1;
  ScreenBuilder::SetKeys(background, {ScreenBuilder::Key(0.0f, 0.0f, 0.0f, 1.0f, 1.0f)});
  auto& label = b.Add<UILabelDescriptor>(2, 1, 1, 1);
  label.textId = 7;
  label.fontIndex = 0;
  label.tabIndex = -1;
  ScreenBuilder::SetKeys(label, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.1f, 0.3f, 0.1f)});
  auto& button = b.Add<UIButtonDescriptor>(1, 10, 10, 1);
  button.tabIndex = 0;
  ScreenBuilder::SetKeys(button, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.3f, 0.3f, 0.1f)});
  auto& check = b.Add<UICheckBoxDescriptor>(8, 11, 11, 1);
  check.tabIndex = 1;
  ScreenBuilder::SetKeys(check, {ScreenBuilder::Key<UICheckBoxDescriptor::KeyType>(0.0f, 0.1f, 0.5f, 0.3f, 0.1f)});
  auto& edit = b.Add<UIEditBoxDescriptor>(3, 12, 12, 1);
  edit.tabIndex = 2;
  ScreenBuilder::SetKeys(edit, {ScreenBuilder::Key<UIEditBoxDescriptor::KeyType>(0.0f, 0.5f, 0.3f, 0.3f, 0.1f)});
  return b;
}

class InputRouting : public testing::Test, protected SdlInputDriver {
 protected:
  // The render area is 800 x 600; the window half that: positions double.
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.windowed = 1;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &fakeWindow_));
    window_ = platform::AppWindow::Create("vorns input test", 400, 300);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(Z_Input::Init(window_, 50));
    UseMenuContext();
    // Held keys never repeat here, however long a loaded machine takes.
    Z_Input::SetClock([] { return 0u; });
    platform::AppWindow::SetRenderSize(800, 600);
    const ScreenBuilder b = TestScreen();
    caches_.Open({&b});
    ASSERT_TRUE(screen_.Create(0));
    UIManager::ClearScreenStack();
    UIManager::PushScreen(&screen_);
    Pump();
    log_.clear();
  }
  void TearDown() override {
    ImeFilter::Reset();
    Z_Input::Shutdown();
    Z_Input::SetClock(nullptr);
    UIManager::ClearScreenStack();
    screen_.Release();
    caches_.Close();
    platform::AppWindow::SetRenderSize(0, 0);
    platform::AppWindow::Destroy();
    Z_Rasterizer::Kill();
  }

  // A system repeat of a held key (the input object makes its own).
  void SystemRepeat(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = WindowId();
    e.key.state = SDL_PRESSED;
    e.key.repeat = 1;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  Log Take() {
    Pump();
    Log out;
    out.swap(log_);
    return out;
  }
  int32_t FocusId() const { return screen_.GetFocusControl() ? screen_.GetFocusControl()->id : -1; }

  Log log_;
  RecordingScreen screen_{"S", log_};
  KitScreenCaches caches_;

 private:
  int fakeWindow_ = 0;
};

TEST_F(InputRouting, PressesAndTabMoveTheFocus) {
  // Window (100, 105) is render (200, 210): the button's middle at (0.25, 0.35).
  // The modifiers a button event carries are those the last poll saw held.
  KeyDown(SDL_SCANCODE_LCTRL);
  KeyDown(SDL_SCANCODE_RALT);
  Pump();
  Button(true, 100, 105);
  // The button reports the focus it gained and its press.
  EXPECT_EQ(Take(), (Log{"S:OnLButtonDown 33", "S:OnControlEvent 5", "S:OnControlEvent 1"}));
  EXPECT_FLOAT_EQ(screen_.lastX, 0.25f);
  EXPECT_FLOAT_EQ(screen_.lastY, 0.35f);
  EXPECT_EQ(FocusId(), 10);
  KeyUp(SDL_SCANCODE_LCTRL);
  KeyUp(SDL_SCANCODE_RALT);
  Button(false, 100, 105);
  Click(100, 45);  // the label is out of the tab order but a press focuses it
  Pump();
  EXPECT_EQ(FocusId(), 1);
  Click(300, 290);  // only the see-through background there: no focus
  Pump();
  EXPECT_EQ(FocusId(), -1);

  const struct {
    SDL_Scancode shift;  // SDL_SCANCODE_UNKNOWN: none
    int32_t focus;
  } steps[] = {{SDL_SCANCODE_UNKNOWN, 10}, {SDL_SCANCODE_UNKNOWN, 11},    {SDL_SCANCODE_UNKNOWN, 12},
               {SDL_SCANCODE_UNKNOWN, 10}, {SDL_SCANCODE_LSHIFT, 12},     {SDL_SCANCODE_RSHIFT, 11}};
  for (const auto& step : steps) {
    if (step.shift != SDL_SCANCODE_UNKNOWN) KeyDown(step.shift);
    KeyDown(SDL_SCANCODE_TAB);
    Pump();
    EXPECT_EQ(FocusId(), step.focus) << "shift " << step.shift;
    // The system's repeats of the held key do nothing; the release neither.
    SystemRepeat(SDL_SCANCODE_TAB);
    Pump();
    KeyUp(SDL_SCANCODE_TAB);
    if (step.shift != SDL_SCANCODE_UNKNOWN) KeyUp(step.shift);
    Pump();
    EXPECT_EQ(FocusId(), step.focus);
  }
}

TEST_F(InputRouting, CharactersKeysAndWheelReachTheFocusWidgetWithTheirMasks) {
  Click(300, 100);  // the edit box
  Take();
  Text("a\xc3\xa9\xf0\x9f\x98\x80");  // a, e acute, and a character beyond U+FFFF
  EXPECT_EQ(Take(), (Log{"S:OnChar 97 @12", "S:OnChar 233 @12", "S:OnChar 55357 @12", "S:OnChar 56832 @12"}));
  Key(SDL_SCANCODE_BACKSPACE, {SDL_SCANCODE_RCTRL});
  Key(SDL_SCANCODE_BACKSPACE, {SDL_SCANCODE_LALT});  // not an interface binding
  Key(SDL_SCANCODE_HOME, {SDL_SCANCODE_RSHIFT});
  Key(SDL_SCANCODE_INSERT);  // Insert needs Control or Shift
  Key(SDL_SCANCODE_DELETE, {SDL_SCANCODE_LCTRL});
  // Shift goes up before Return: the release is looked up without it.
  KeyDown(SDL_SCANCODE_LSHIFT);
  KeyDown(SDL_SCANCODE_RETURN);
  KeyUp(SDL_SCANCODE_LSHIFT);
  KeyUp(SDL_SCANCODE_RETURN);
  Key(SDL_SCANCODE_ESCAPE, {SDL_SCANCODE_LALT});
  Key(SDL_SCANCODE_LEFT);
  Key(SDL_SCANCODE_X, {SDL_SCANCODE_LCTRL});
  Key(SDL_SCANCODE_C, {SDL_SCANCODE_RCTRL});
  Key(SDL_SCANCODE_V, {SDL_SCANCODE_LCTRL});
  Key(SDL_SCANCODE_A, {SDL_SCANCODE_RCTRL});
  Key(SDL_SCANCODE_X);  // plain letters arrive as text, not as keys
  Wheel(-2);
  // Keys first, then the mouse, then characters, whatever order they came in.
  Text("b");
  Key(SDL_SCANCODE_LEFT);
  EXPECT_EQ(Take(), (Log{"S:OnKeyBackspace 2 @12", "S:OnKeyHome 8 @12", "S:OnKeyDelete 1 @12", "S:OnKeyEnter 4 @12",
                         "S:OnKeyEnterUp @12", "S:OnKeyEscape 16 @12", "S:OnKeyLeft 0 @12", "S:OnCut @12",
                         "S:OnCopy @12", "S:OnPaste @12", "S:OnSelectAll @12", "S:OnKeyLeft 0 @12",
                         "S:OnMouseWheel 4294967294 @12", "S:OnChar 98 @12"}));
}

TEST_F(InputRouting, TheCaptureTakesTheReleaseAndASecondReleaseIsADoubleClick) {
  RecordingWidget grip("grip", log_);
  Place(screen_, grip, 0.5f, 0.6f, 0.2f, 0.2f, -1);
  Button(true, 240, 210);  // render (480, 420): the grip
  EXPECT_EQ(Take(), (Log{"S:OnLButtonDown 0", "grip:FocusGained", "grip:OnLButtonDown 0"}));
  screen_.SetCapture(&grip);
  Button(false, -30, 500);  // outside the window
  // The interface makes the double click of two near releases itself.
  Click(240, 210, SDL_BUTTON_RIGHT);
  EXPECT_EQ(Take(), (Log{"S:OnLButtonUp 0", "grip:OnLButtonUp 0", "S:OnRButtonDown 0", "grip:OnRButtonDown 0",
                         "S:OnRButtonUp 0", "grip:OnRButtonUp 0"}));
  Button(true, 240, 210, SDL_BUTTON_RIGHT, 2);
  Button(false, 240, 210, SDL_BUTTON_RIGHT, 2);
  EXPECT_EQ(Take(), (Log{"S:OnRButtonDown 0", "grip:OnRButtonDown 0", "S:OnRButtonUp 0", "grip:OnRButtonUp 0",
                         "S:OnRDoubleClick 0", "grip:OnRDoubleClick 0"}));
  screen_.ReleaseCapture();
  UIManager::RemoveScreen(&screen_);
  screen_.controls.RemoveValue(&grip);
}

}  // namespace

namespace {

// The game mouse sees the mouse in render pixels; a left press the
// interface covers gives the world nothing; with no screen a press that
// moves no further than the drag threshold (1% of the 800 pixels) is a
// click, one moved further a rectangle, each acted on once by the frame.
std::vector<std::string> g_world;
TEST_F(InputRouting, TheGameMouseGetsClicksAndRectanglesTheInterfaceLeaves) {
  GameMouse::ResetState();
  g_world.clear();
  GameMouse::services = GameMouse::Services{};
  GameMouse::services.clickSelectUnits = [](const GameMouse::Ray&) { g_world.push_back("click"); };
  GameMouse::services.boxSelectUnits = [](const GameMouse::Rect& r) {
    g_world.push_back("box " + std::to_string(int(r.left)) + " " + std::to_string(int(r.top)) + " " +
                      std::to_string(int(r.right)) + " " + std::to_string(int(r.bottom)));
  };
  auto frame = [] { GameMouse::Update(0); };
  Move(50, 60);
  Take();
  int32_t x = 0, y = 0;
  ASSERT_TRUE(GameMouse::MousePosition(x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
  Click(100, 105);  // on the screen: the world gets nothing
  Take();
  frame();
  EXPECT_TRUE(g_world.empty());

  UIManager::ClearScreenStack();
  // (A frame hands moves over before buttons: each step is its own frame.)
  Button(true, 100, 100);
  Pump();
  frame();
  Move(102, 101);  // 4 and 2 render pixels: still a click
  Take();
  frame();
  EXPECT_FALSE(GameMouse::IsDragging());
  Button(false, 102, 101);
  Take();
  frame();
  frame();
  EXPECT_EQ(g_world, (std::vector<std::string>{"click"}));

  g_world.clear();
  Button(true, 100, 100);
  Pump();
  frame();
  Move(90, 130);
  Take();
  frame();
  ASSERT_TRUE(GameMouse::IsDragging());
  const GameMouse::Rect r = GameMouse::DragRect();
  EXPECT_EQ(std::vector<float>({r.left, r.top, r.right, r.bottom}), std::vector<float>({180, 200, 200, 260}));
  Move(100, 101);  // back near the press: once a rectangle, still one
  Pump();
  frame();
  Button(false, 100, 101);
  Take();
  frame();
  EXPECT_EQ(g_world, (std::vector<std::string>{"box 200 200 200 202"}));
  EXPECT_FALSE(GameMouse::IsDragging());
  GameMouse::services = GameMouse::Services{};
  GameMouse::ResetState();
}

}  // namespace
