/*
 * Gives option controls their enabled or disabled images, fetches screen texts, and works out two
 * kinds of colour: a time-driven pulse and the player colours. The pulse and the colour table are
 * file-level state, so controls pulsed in the same tick get the same colour and the table is
 * shared by its callers. A colour lookup fills the table on first use, and it then stays as it is
 * until the table is built again or reset.
 */
#include "frontend/FrontEndLooks.h"

#include <cstdio>

#include "database/DatabaseCatalogue.h"
#include "foundation/SineTable.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "platform/Clock.h"
#include "ui/UIButton.h"
#include "ui/UIDropDownList.h"
#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

uint32_t (*FrontEndLooks::clock)() = &platform::TickCountMs;

namespace {

// The control's real type picks the setters. Both callers have already returned on null.
void SetOptionLook(UIWidget* control, int32_t normal, int32_t highlighted) {
  if (auto* list = dynamic_cast<UIDropDownList*>(control)) {
    list->SetPartAnimation(UIDropDownList::kButton, normal);
    list->SetPartAnimation(UIDropDownList::kButtonPressed, highlighted);
  } else if (auto* button = dynamic_cast<UIButton*>(control)) {
    button->SetImageIndex(normal);
    button->SetHoverImage(highlighted);
  }
}

// started is kept apart from start because 0 is a valid tick count and can't stand for "no cycle
// yet".
struct Pulse {
  uint32_t start = 0;
  bool started = false;
};
Pulse gPulse;

struct PlayerColors {
  Z_Color entries[FrontEndLooks::kPlayerColors];
  bool built = false;
};
PlayerColors gColors;

}  // namespace

void FrontEndLooks::EnableOptionControl(UIWidget* control) {
  if (!control) return;
  control->Enable();
  SetOptionLook(control, kEnabledLook, kEnabledHighlightLook);
}

void FrontEndLooks::DisableOptionControl(UIWidget* control) {
  if (!control) return;
  control->Disable();
  // Both faces get the same image, so pointing at or holding a disabled control changes nothing.
  SetOptionLook(control, kDisabledLook, kDisabledLook);
}

void FrontEndLooks::GetScreenText(const UIScreen* screen, uint32_t id, Z_String& out) {
  // Cleared before the checks, so an early return never leaves the caller's old text in out.
  out = Z_String();
  if (!screen || !screen->GetTextTable()) return;
  if (!Z_TextTable::GetText(screen->GetTextTable(), id, out)) out = Z_String();
}

Z_String FrontEndLooks::LabelledText(const UIScreen* screen, uint32_t label, const Z_String& value) {
  Z_String line;
  GetScreenText(screen, label, line);
  line.Append(value);
  return line;
}

// The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
Z_String FrontEndLooks::DecimalText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return Z_String(text);
}

void FrontEndLooks::RestartHighlightPulse() {
  gPulse.start = clock();
  // With started off, the next colour read sets start from its own tick, so time between the
  // restart and that read isn't counted.
  gPulse.started = false;
}

Z_Color FrontEndLooks::HighlightPulseColor() {
  const uint32_t now = clock();
  if (!gPulse.started) {
    gPulse.start = now;
    gPulse.started = true;
  }
  // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10 give
  // 32.
  uint32_t t = now - gPulse.start;
  // A late call starts a new cycle instead of taking the remainder: after 2500 ms the colour is
  // red, not the half-way white.
  if (t >= kPulseMs) {
    gPulse.start = now;
    t = 0;
  }
  // Half a sine period over the second: 0 at its start and end, 1 half way.
  const float s = FastSin(float(t) * 0.0031415927f);
  // At t = 250 s is about 0.71, a light red; at 500 it is about 1, so green and blue match red and
  // the result is white.
  return Z_Color(1.0f, s, s, 1.0f);
}

void FrontEndLooks::PulseHighlight(UIWidget* control) {
  if (control) control->SetColor(HighlightPulseColor());
}

void FrontEndLooks::BuildPlayerColorTable() {
  for (uint32_t i = 0; i < kPlayerColors; ++i) {
    // Reset before the record is checked, so a rebuild can't keep an old colour for a record that
    // is now absent.
    gColors.entries[i] = Z_Color();
    const ThreeValueRecord* record = GetPlayerColourRecord(int32_t(i));
    if (!record || !record->present) continue;
    // Channels go from 0..255 to 0..1, so 51 becomes 0.2; alpha is always full.
    gColors.entries[i] = Z_Color(float(record->value1.Int()) / 255.0f, float(record->value2.Int()) / 255.0f,
                                 float(record->value3.Int()) / 255.0f, 1.0f);
  }
  gColors.built = true;
}

Z_Color FrontEndLooks::GetPlayerColor(uint32_t index) {
  // The range check comes first, so a bad index neither builds the table nor reads past it.
  if (index >= kPlayerColors) return Z_Color();
  if (!gColors.built) BuildPlayerColorTable();
  return gColors.entries[index];
}

void FrontEndLooks::ResetPlayerColorTable() {
  for (Z_Color& c : gColors.entries) c = Z_Color();
  gColors.built = false;
}
