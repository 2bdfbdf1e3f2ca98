#pragma once
// The one synthetic-input driver for tests that play the game with mouse and
// keyboard: SDL events pushed to the window as a player's hand would make
// them (buttons, moves, the wheel, keys pressed, held and released, typed and
// composed text), and, for tests that run no message loop of their own, the
// loop's share: every queued message through the text-input filter and the
// input object, then the input object's poll.
//
// Positions are window pixels, or render-area pixels (scaled to the window's)
// once renderPixels_ is set. Modifier keys reach mouse events as the game
// sees them: held down and delivered before the button (Deliver runs the loop
// in between; a child-game test makes it run frames).
#include <SDL2/SDL.h>

#include <cstring>
#include <initializer_list>

#include "control/ImeFilter.h"
#include "control/Z_Input.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"

class SdlInputDriver {
 public:
  virtual ~SdlInputDriver() = default;

 protected:
  static void Pump() {
    platform::AppMessage m;
    for (int i = 0; i < 1000 && platform::AppWindow::PeekMessage(m); ++i) {
      ImeFilter::TrackVirtualKey(m);
      if (ImeFilter::FilterMessage(m)) Z_Input::FilterMessage(m);
    }
    Z_Input::Poll();
  }
  // What the pushed events need to reach the game before the next ones.
  virtual void Deliver() { Pump(); }

  uint32_t WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }

  // The window's pixels per render-area pixel (the window scales mouse
  // positions back to the render area).
  void Scale(float& sx, float& sy) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
    const Z_Viewport& v = Z_Rasterizer::GetViewport();
    sx = v.width && w ? float(w) / float(v.width) : 1.0f;
    sy = v.height && h ? float(h) / float(v.height) : 1.0f;
  }
  void ToWindow(int& x, int& y) const {
    if (!renderPixels_) return;
    float sx = 1, sy = 1;
    Scale(sx, sy);
    x = int(float(x) * sx);
    y = int(float(y) * sy);
  }

  void Button(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint8_t clicks = 1) {
    ToWindow(x, y);
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    lastX_ = x, lastY_ = y;
    SDL_PushEvent(&e);
  }
  void Click(int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    Button(true, x, y, button);
    Button(false, x, y, button);
  }
  void RightClick(int x, int y) { Click(x, y, SDL_BUTTON_RIGHT); }
  void MiddleClick(int x, int y) { Click(x, y, SDL_BUTTON_MIDDLE); }
  // A click with modifier keys held (e.g. SDL_SCANCODE_LSHIFT): the keys go
  // down and reach the game first, then the click, then the keys go up.
  void ClickWith(std::initializer_list<SDL_Scancode> modifiers, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    for (SDL_Scancode m : modifiers) KeyDown(m);
    Deliver();
    Click(x, y, button);
    Deliver();
    for (SDL_Scancode m : modifiers) KeyUp(m);
  }
  // heldButtons: SDL's button mask of the buttons held during the move.
  void Move(int x, int y, uint32_t heldButtons = 0) {
    ToWindow(x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.state = heldButtons;
    e.motion.x = x;
    e.motion.y = y;
    lastX_ = x, lastY_ = y;
    SDL_PushEvent(&e);
  }
  // Notches away from the user, where the mouse last was.
  void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = lastX_;
    e.wheel.mouseY = lastY_;
    SDL_PushEvent(&e);
  }
  // A key goes down (and stays held) or up.
  void KeyDown(SDL_Scancode code) { KeyEvent(code, true); }
  void KeyUp(SDL_Scancode code) { KeyEvent(code, false); }
  // A press and a release, with modifier keys held around them.
  void Key(SDL_Scancode code, std::initializer_list<SDL_Scancode> modifiers = {}) {
    for (SDL_Scancode m : modifiers) KeyDown(m);
    KeyDown(code);
    KeyUp(code);
    for (SDL_Scancode m : modifiers) KeyUp(m);
  }
  // Typed text, or with editing an input method's composition so far.
  void Text(const char* utf8, bool editing = false) {
    SDL_Event e{};
    e.type = editing ? SDL_TEXTEDITING : SDL_TEXTINPUT;
    char* into = editing ? e.edit.text : e.text.text;
    std::strncpy(into, utf8, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
    if (editing) e.edit.windowID = WindowId();
    else e.text.windowID = WindowId();
    SDL_PushEvent(&e);
  }
  void Composition(const char* utf8) { Text(utf8, true); }

  void* window_ = nullptr;
  bool renderPixels_ = false;

 private:
  void KeyEvent(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  int lastX_ = 0, lastY_ = 0;
};
