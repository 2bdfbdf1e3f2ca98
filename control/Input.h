#pragma once
#include <cstdint>

namespace platform {
struct AppMessage;
}

// The game's input as the game flow uses it: keyboard state from the window's key
// messages and the key actions the shell needs, and the interface's share:
// mouse buttons, moves, the wheel, typed characters and the interface keys
// reach the UI manager with the modifier mask (0x1 left Control, 0x2 right
// Control, 0x4 left Shift, 0x8 right Shift, 0x10 left Alt, 0x20 right Alt).
// Key bindings are not loaded from profiles yet; the screenshot action sits on
// Print Screen and F12.
// Of the bound key actions only quick save and quick load fire yet, through a
// handler the shell installs.
class Input {
 public:
  static bool Init(void* window, int32_t value);
  static void Shutdown();
  static void Poll() {}
  static void Acquire() {}
  static bool IsUp() { return up; }
  // A key message from the window; true when the message goes on to the window.
  // Held keys repeat as further key downs.
  static bool HandleKey(uint32_t key, bool down, uint32_t modifiers = 0);
  // Button 0 left, 1 right, 2 middle; a release that SDL counts as the
  // second click (clicks 2 or more) is the release, then the double click.
  static void HandleMouseButton(uint32_t button, bool down, int32_t x, int32_t y, uint32_t clicks,
                                uint32_t modifiers);
  static void HandleMouseMove(int32_t x, int32_t y, uint32_t modifiers);
  static void HandleMouseWheel(int32_t delta);
  // Typed text (UTF-8): one character message per UTF-16 unit, bad bytes as U+FFFD.
  static void HandleText(const char* utf8);
  // An input method's composition so far: a non-empty one marks the focused
  // edit box as composing, an empty one (the composition ended) clears it.
  static void HandleTextEditing(const char* utf8);
  // Any key, mouse or text message of the window.
  static void HandleMessage(const platform::AppMessage& message);

  static constexpr uint32_t kQuickSaveAction = 146;
  static constexpr uint32_t kQuickLoadAction = 147;
  using ActionHandler = void (*)(uint32_t action);
  static void SetActionHandler(ActionHandler handler);
  // Whether the modifier keys held now are the ones a binding's mask asks for
  // (Control 0x03, Shift 0x0C, Alt 0x30; either key of a pair will do).
  static bool ModifiersMatch(uint32_t mask);
  // Whether a key is held, with the modifier bits held now (0x1 left
  // Control .. 0x20 right Alt); false for both without a keyboard.
  static bool ReadKeyboardState(uint32_t key, uint32_t& modifiers);

  static uint8_t up;
  static uint8_t keys[256];
  static uint8_t screenshotRequested;
  static uint8_t paused;  // the pause action's flag (the render time's frozen flag)
};
