#pragma once
#include <cstdint>

// The game's input as the game flow uses it: keyboard state from the window's key
// messages and the key actions the shell needs. Key bindings are not loaded from
// profiles yet; the screenshot action sits on Print Screen and F12. Of the
// bound key actions only quick save and quick load fire yet, through a handler
// the shell installs.
class Input {
 public:
  static bool Init(void* window, int32_t value);
  static void Shutdown();
  static void Poll() {}
  static void Acquire() {}
  static bool IsUp() { return up; }
  // A key message from the window; true when the message goes on to the window.
  static bool HandleKey(uint32_t key, bool down);

  static constexpr uint32_t kQuickSaveAction = 146;
  static constexpr uint32_t kQuickLoadAction = 147;
  using ActionHandler = void (*)(uint32_t action);
  static void SetActionHandler(ActionHandler handler);
  // Whether the modifier keys held now are the ones a binding's mask asks for
  // (Control 0x03, Shift 0x0C, Alt 0x30; either key of a pair will do).
  static bool ModifiersMatch(uint32_t mask);

  static uint8_t up;
  static uint8_t keys[256];
  static uint8_t screenshotRequested;
  static uint8_t paused;  // the pause action's flag (the render time's frozen flag)
};
