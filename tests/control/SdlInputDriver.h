#pragma once
// Synthetic SDL input for headless GL screen tests: mouse, wheel, keys and
// text pushed as SDL events to the test's window, and the window's messages
// pumped through the input layer to the interface.
#include <SDL.h>

#include <cstring>

#include "control/Input.h"
#include "platform/AppWindow.h"

class SdlInputDriver {
 protected:
  static void Pump() {
    platform::AppMessage m;
    for (int i = 0; i < 1000 && platform::AppWindow::PeekMessage(m); ++i) Input::HandleMessage(m);
  }
  uint32_t WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }
  void Button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void Click(int x, int y) {
    Button(true, x, y);
    Button(false, x, y);
  }
  void Move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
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
  // A press and a release.
  void Key(SDL_Scancode code, uint16_t mod = KMOD_NONE) {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = WindowId();
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = code;
      e.key.keysym.mod = mod;
      SDL_PushEvent(&e);
    }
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

  void* window_ = nullptr;
};
