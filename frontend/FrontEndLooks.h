#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"

class UIScreen;
class UIWidget;
class Z_String;

// Small looks the front-end and online screens share: the enabled and
// disabled look of an option control, a screen's own texts, the pulsing
// highlight that draws the eye to a control, and the eight player colours.
class FrontEndLooks {
 public:
  // The option looks: a drop-down's button and held button, or a button's
  // rest and hover faces (other controls are only enabled or disabled).
  static constexpr int32_t kEnabledLook = 952, kEnabledHighlightLook = 953, kDisabledLook = 831;
  static void EnableOptionControl(UIWidget* control);
  static void DisableOptionControl(UIWidget* control);

  // The text of id in the screen's own text table; empty when the screen has
  // none or the table lacks the id.
  static void GetScreenText(const UIScreen* screen, uint32_t id, Z_String& out);
  // The screen's text of label followed directly by value (details lines).
  static Z_String LabelledText(const UIScreen* screen, uint32_t label, const Z_String& value);
  // A number as decimal text.
  static Z_String DecimalText(int32_t value);

  // The highlight pulse: red at the start of each second, white half way,
  // red again at its end. One pulse for the whole program: the next
  // PulseHighlight after a restart starts a new cycle, and one that comes
  // after a second or more unseen starts over at red.
  static constexpr uint32_t kPulseMs = 1000;
  static void RestartHighlightPulse();
  static Z_Color HighlightPulseColor();
  static void PulseHighlight(UIWidget* control);

  // The eight player colours from the first eight player colour records,
  // built once on first use; an absent record's entry, and any index
  // outside 0..7, is transparent black.
  static constexpr uint32_t kPlayerColors = 8;
  static void BuildPlayerColorTable();
  static Z_Color GetPlayerColor(uint32_t index);
  // Forgets the table (the next use builds it again from the records).
  static void ResetPlayerColorTable();

  // The tick count the pulse reads (the system's; tests set their own).
  static uint32_t (*clock)();
};
