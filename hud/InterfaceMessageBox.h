#pragma once
#include <cstdint>
#include <string>

// A message for the player on screen, over the battle and the front end alike:
// a panel with one text, built from screen definition kDefinition (its text
// label kTextLabel). It takes neither mouse nor keys, so the battle and the
// menus go on under it; it leaves after kShowMs of the interface's clock, or
// when the next message takes its place. The message dialog with its buttons
// will grow from the same definition.
class InterfaceMessageBox {
 public:
  static constexpr int32_t kDefinition = 56;
  static constexpr int32_t kTextLabel = 1237;
  static constexpr int32_t kExtraControl = 1600;
  static constexpr uint32_t kShowMs = 10000;

  // Shows the text (the last one stays readable through Text even when the
  // interface's screens are not up, when this answers false).
  static bool Show(const std::u16string& text);
  static bool IsShown();
  static void Hide();
  // The last text shown and how many were shown since start-up.
  static const std::u16string& Text();
  static uint32_t ShownCount();
  // Before the UI manager shuts down: the screen leaves the stack and lets go
  // of its definition.
  static void Release();
};
