#pragma once
#include <cstdint>

// The handlers the input object calls until the input contexts install
// theirs: the interface's keys, mouse and characters go to the UI manager,
// the left button and the moves to the world cursor as well, and the bound
// key actions the shell needs (the screenshot, quick save and quick load) to
// the shell's action handler.
class InterfaceInput {
 public:
  static constexpr uint32_t kScreenshotAction = 25;
  static constexpr uint32_t kQuickSaveAction = 146;
  static constexpr uint32_t kQuickLoadAction = 147;
  // Print Screen, and F12 beside it, take screenshots.
  static constexpr uint32_t kPrintScreenKey = 0xB7, kF12Key = 0x58;

  // Every key slot, the three mouse handlers and the character handler;
  // false when the input object is not initialised.
  static bool Install();
  using ActionHandler = void (*)(uint32_t action);
  // Quick save and quick load fire as the active key bindings bind them (key,
  // edge and modifier classes); the screenshot keys on press with any modifiers.
  static void SetActionHandler(ActionHandler handler);
};
