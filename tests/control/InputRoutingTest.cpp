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
#include "control/Input.h"
#include "platform/AppWindow.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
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

class InputRouting : public testing::Test {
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
    UIManager::ClearScreenStack();
    screen_.Release();
    caches_.Close();
    SDL_SetModState(KMOD_NONE);
    platform::AppWindow::SetRenderSize(0, 0);
    platform::AppWindow::Destroy();
    Z_Rasterizer::Kill();
  }

  // The message loop's share: every queued message to the input layer.
  static void Pump() {
    platform::AppMessage m;
    for (int i = 0; i < 1000 && platform::AppWindow::PeekMessage(m); ++i) Input::HandleMessage(m);
  }
  uint32_t WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }
  void Button(bool down, int x, int y, uint8_t clicks = 1, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void Click(int x, int y) {
    Button(true, x, y);
    Button(false, x, y);
  }
  void Key(SDL_Scancode code, uint16_t mod = KMOD_NONE, bool down = true, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId();
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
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
  void* window_ = nullptr;

 private:
  int fakeWindow_ = 0;
};

TEST_F(InputRouting, PressesAndTabMoveTheFocus) {
  // Window (100, 105) is render (200, 210): the button's middle at (0.25, 0.35).
  SDL_SetModState(SDL_Keymod(KMOD_LCTRL | KMOD_RALT));
  Button(true, 100, 105);
  // The button reports the focus it gained and its press.
  EXPECT_EQ(Take(), (Log{"S:OnLButtonDown 33", "S:OnControlEvent 5", "S:OnControlEvent 1"}));
  EXPECT_FLOAT_EQ(screen_.lastX, 0.25f);
  EXPECT_FLOAT_EQ(screen_.lastY, 0.35f);
  EXPECT_EQ(FocusId(), 10);
  SDL_SetModState(KMOD_NONE);
  Button(false, 100, 105);
  Click(100, 45);  // the label is out of the tab order but a press focuses it
  Pump();
  EXPECT_EQ(FocusId(), 1);
  Click(300, 290);  // only the see-through background there: no focus
  Pump();
  EXPECT_EQ(FocusId(), -1);

  const struct {
    SDL_Scancode key;
    uint16_t mod;
    bool repeat;
    int32_t focus;
  } steps[] = {{SDL_SCANCODE_TAB, KMOD_NONE, false, 10}, {SDL_SCANCODE_TAB, KMOD_NONE, true, 11},
               {SDL_SCANCODE_TAB, KMOD_NONE, true, 12},  {SDL_SCANCODE_TAB, KMOD_NONE, false, 10},
               {SDL_SCANCODE_TAB, KMOD_LSHIFT, false, 12}, {SDL_SCANCODE_TAB, KMOD_RSHIFT, true, 11}};
  for (const auto& s : steps) {
    Key(s.key, s.mod, true, s.repeat);
    Pump();
    EXPECT_EQ(FocusId(), s.focus) << "mod " << s.mod << " repeat " << s.repeat;
  }
  Key(SDL_SCANCODE_TAB, KMOD_NONE, false);  // releases do nothing
  Pump();
  EXPECT_EQ(FocusId(), 11);
}

TEST_F(InputRouting, CharactersKeysAndWheelReachTheFocusWidgetWithTheirMasks) {
  Click(300, 100);  // the edit box
  Take();
  Text("a\xc3\xa9\xf0\x9f\x98\x80");  // a, e acute, and a character beyond U+FFFF
  Key(SDL_SCANCODE_BACKSPACE, KMOD_RCTRL);
  Key(SDL_SCANCODE_BACKSPACE, KMOD_LALT);  // not an interface binding
  Key(SDL_SCANCODE_HOME, KMOD_RSHIFT);
  Key(SDL_SCANCODE_INSERT);                // Insert needs Control or Shift
  Key(SDL_SCANCODE_DELETE, KMOD_LCTRL);
  Key(SDL_SCANCODE_RETURN, KMOD_LSHIFT);
  Key(SDL_SCANCODE_RETURN, KMOD_NONE, false);
  Key(SDL_SCANCODE_ESCAPE, KMOD_LALT);
  Key(SDL_SCANCODE_LEFT);
  SDL_SetModState(KMOD_LSHIFT);
  Wheel(-2);
  Key(SDL_SCANCODE_X, KMOD_LCTRL);
  Key(SDL_SCANCODE_C, KMOD_RCTRL);
  Key(SDL_SCANCODE_V, KMOD_LCTRL);
  Key(SDL_SCANCODE_A, KMOD_RCTRL);
  Key(SDL_SCANCODE_X);  // plain letters arrive as text, not as keys
  EXPECT_EQ(Take(), (Log{"S:OnChar 97 @12", "S:OnChar 233 @12", "S:OnChar 55357 @12", "S:OnChar 56832 @12",
                         "S:OnKeyBackspace 2 @12", "S:OnKeyHome 8 @12", "S:OnKeyDelete 1 @12",
                         "S:OnKeyEnter 4 @12", "S:OnKeyEnterUp @12", "S:OnKeyEscape 16 @12", "S:OnKeyLeft 0 @12",
                         "S:OnMouseWheel 4294967294 @12", "S:OnCut @12", "S:OnCopy @12", "S:OnPaste @12",
                         "S:OnSelectAll @12"}));
}

TEST_F(InputRouting, TheCaptureTakesTheReleaseAndASecondReleaseIsADoubleClick) {
  RecordingWidget grip("grip", log_);
  Place(screen_, grip, 0.5f, 0.6f, 0.2f, 0.2f, -1);
  Button(true, 240, 210);  // render (480, 420): the grip
  EXPECT_EQ(Take(), (Log{"S:OnLButtonDown 0", "grip:FocusGained", "grip:OnLButtonDown 0"}));
  screen_.SetCapture(&grip);
  Button(false, -30, 500);  // outside the window
  Button(true, 240, 210, 2, SDL_BUTTON_RIGHT);
  Button(false, 240, 210, 2, SDL_BUTTON_RIGHT);
  EXPECT_EQ(Take(), (Log{"S:OnLButtonUp 0", "grip:OnLButtonUp 0", "S:OnRButtonDown 0", "grip:OnRButtonDown 0",
                         "S:OnRButtonUp 0", "grip:OnRButtonUp 0", "S:OnRDoubleClick 0", "grip:OnRDoubleClick 0"}));
  screen_.ReleaseCapture();
  UIManager::RemoveScreen(&screen_);
  screen_.controls.RemoveValue(&grip);
}

}  // namespace

namespace {

void Move(uint32_t windowId, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowId;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// The world cursor sees the mouse in render pixels; a left press the
// interface covers gives the world nothing; with no screen a short press is
// a click, one moved further than the drag distance a box, each taken once.
TEST_F(InputRouting, TheWorldCursorGetsClicksAndBoxesTheInterfaceLeaves) {
  GameMouse::ResetWorldCursor();
  GameMouse::Release r;
  Move(WindowId(), 50, 60);
  Take();
  int32_t x = 0, y = 0;
  ASSERT_TRUE(GameMouse::MousePosition(x, y));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
  Click(100, 105);  // on the screen: the world gets nothing
  Take();
  EXPECT_FALSE(GameMouse::TakeRelease(r));

  UIManager::ClearScreenStack();
  Button(true, 100, 100);
  Move(WindowId(), 102, 101);  // 4 and 2 render pixels: still a click
  Take();
  float x0, y0, x1, y1;
  EXPECT_FALSE(GameMouse::DragBox(x0, y0, x1, y1));
  SDL_SetModState(KMOD_LSHIFT);
  Button(false, 102, 101);
  Take();
  ASSERT_TRUE(GameMouse::TakeRelease(r));
  EXPECT_FALSE(r.box);
  EXPECT_EQ(r.x1, 204.0f);
  EXPECT_EQ(r.y1, 202.0f);
  EXPECT_EQ(r.modifiers & 0x0Cu, 0x04u);
  EXPECT_FALSE(GameMouse::TakeRelease(r));

  SDL_SetModState(KMOD_NONE);
  Button(true, 100, 100);
  Move(WindowId(), 90, 130);
  Take();
  ASSERT_TRUE(GameMouse::DragBox(x0, y0, x1, y1));
  EXPECT_EQ(std::vector<float>({x0, y0, x1, y1}), std::vector<float>({200, 200, 180, 260}));
  Move(WindowId(), 100, 101);  // back near the press: once a box, still a box
  Button(false, 100, 101);
  Take();
  ASSERT_TRUE(GameMouse::TakeRelease(r));
  EXPECT_TRUE(r.box);
  EXPECT_EQ(std::vector<float>({r.x0, r.y0, r.x1, r.y1}), std::vector<float>({200, 200, 200, 202}));
  EXPECT_FALSE(GameMouse::DragBox(x0, y0, x1, y1));
  GameMouse::ResetWorldCursor();
}

}  // namespace
