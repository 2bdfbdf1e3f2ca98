/*
 * Drives a panel of chat switches that slides over the battle screen and turns clicks into
 * ChatState settings. Create records where the controls were designed to stand, and slides are
 * worked out from those places, so offsets don't add up. Unhide gathers the used slots into rows,
 * fills them and starts the slide, which Update advances until the panel rests or hides. Controls
 * are numbered by row but ChatState by slot, and rowSlot_ joins the two. A pressed send or listen
 * toggle means off.
 */
#include "frontend/ChatRecipientsPanel.h"

#include <algorithm>
#include <cstdio>

#include "frontend/ChatState.h"
#include "hud/InGameInterface.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

// Accepts null, so the result of a lookup can be passed straight in.
void ShowAndEnable(UIWidget* w, bool on) {
  if (!w) return;
  if (on) {
    w->Show();
    w->Enable();
  } else {
    w->Hide();
    w->Disable();
  }
}

}  // namespace

// The type is compared before the cast, so an id held by another kind of control gives null, just
// like an id that isn't found.
UIButton* ChatRecipientsPanel::Toggle(int32_t id) const {
  UIWidget* w = const_cast<ChatRecipientsPanel*>(this)->GetControlById(id);
  return w && w->GetType() == kWidgetButton ? static_cast<UIButton*>(w) : nullptr;
}
UICheckBox* ChatRecipientsPanel::Box(int32_t id) const {
  UIWidget* w = const_cast<ChatRecipientsPanel*>(this)->GetControlById(id);
  return w && w->GetType() == kWidgetCheckBox ? static_cast<UICheckBox*>(w) : nullptr;
}
UILabel* ChatRecipientsPanel::Label(int32_t id) const {
  UIWidget* w = const_cast<ChatRecipientsPanel*>(this)->GetControlById(id);
  return w && w->GetType() == kWidgetLabel ? static_cast<UILabel*>(w) : nullptr;
}

bool ChatRecipientsPanel::Create(int32_t definition) {
  // Emptied before the base build, so a failed build leaves no pointers to earlier controls.
  designed_.clear();
  if (!UIScreen::Create(definition)) return false;
  for (auto* n = controls.Head(); n; n = n->next)
    if (UIWidget* w = ControlFromNode(n)) designed_.push_back({w, w->position.x, w->position.y});
  rowCount_ = 0;
  sliding_ = slidingOut_ = false;
  return true;
}

void ChatRecipientsPanel::PutBack() {
  for (const Designed& d : designed_) d.widget->SetPosition(d.x, d.y);
}

// The designed height stays the same during a slide, unlike position.y. A control that wasn't
// recorded gives its present height, and null gives 0.
float ChatRecipientsPanel::DesignedY(const UIWidget* widget) const {
  for (const Designed& d : designed_)
    if (d.widget == widget) return d.y;
  return widget ? widget->position.y : 0.0f;
}

// RowSlot gives -1 for a row out of range, which GetSlot refuses, so such a row counts as
// inactive.
bool ChatRecipientsPanel::RowIsActive(int32_t row) const {
  ChatState::Slot slot;
  return ChatState::GetSlot(RowSlot(row), slot) && slot.active;
}

void ChatRecipientsPanel::OnShow() {
  UIScreen::OnShow();
  // The rows the modes act on, before the panel is first slid in.
  rowCount_ = 0;
  // The mode setters below walk rowSlot_, so it has to be filled before they run.
  for (int32_t s = 0; s < ChatState::kSlots && rowCount_ < kRows; ++s) {
    ChatState::Slot slot;
    if (ChatState::GetSlot(s, slot) && slot.used) rowSlot_[rowCount_++] = s;
  }
  if (UICheckBox* sound = Box(kChatSoundBox)) sound->checked = ChatState::ChatSound();
  if (ChatState::chatMode == ChatState::kModeAll) SetAllMode();
  else if (ChatState::chatMode == ChatState::kModeAllies) SetAlliesMode();
}

// Uses the same clock that Update reads through ChatState::Now, so the two times can be
// subtracted.
void ChatRecipientsPanel::StartSlide(bool out) {
  sliding_ = true;
  slidingOut_ = out;
  slideStart_ = ChatState::Now();
  slideEnd_ = slideStart_ + kSlideMs;
}

void ChatRecipientsPanel::Unhide() {
  // 1. Back at the designed positions, sliding in.
  hidden = false;
  PutBack();
  StartSlide(false);
  // 2. The rows: one per used slot in slot order, at most the panel's eight.
  rowCount_ = 0;
  for (int32_t s = 0; s < ChatState::kSlots && rowCount_ < kRows; ++s) {
    ChatState::Slot slot;
    if (ChatState::GetSlot(s, slot) && slot.used) rowSlot_[rowCount_++] = s;
  }
  if (rowCount_ > 0) {
    if (UIWidget* last = GetControlById(kRowControl + rowCount_ - 1)) {
      // Measured from designed heights, because the controls are moved during slides. Whatever was
      // designed below the last used row is hidden here; the switches, sound box and frame are
      // shown again in step 3, so that step must come later.
      const float bottom = DesignedY(last) + last->height;
      for (const Designed& d : designed_)
        if (d.y > bottom) ShowAndEnable(d.widget, false);
    }
  }
  // 3. The switches, the sound box and the frame.
  for (int32_t id : {kChatSoundBox, kAlliesSwitch, kAllSwitch, kFrame}) ShowAndEnable(GetControlById(id), true);
  // 4. Each row from its slot.
  const Z_Color white(1.0f, 1.0f, 1.0f, 1.0f);
  for (int32_t r = 0; r < rowCount_; ++r) {
    const int32_t s = rowSlot_[r];
    ChatState::Slot slot;
    ChatState::GetSlot(s, slot);
    UILabel* team = Label(kTeamLabels[r]);
    UILabel* name = Label(kNameLabel + r);
    if (team) {
      char text[12] = "";
      // An observer's team label stays blank instead of showing 10.
      if (slot.team != ChatState::kObserverTeam) std::snprintf(text, sizeof text, "%u", slot.team);
      team->SetText(Z_String(text));
      team->SetTextColor(white);
    }
    if (name) {
      name->SetText(slot.name);
      name->SetTextColor(white);
      Z_Color colour = slot.colour;
      colour.SetAlpha(0.3f);
      name->SetColor(colour);
    }
    UIButton* send = Toggle(kSendToggle + r);
    UIButton* listen = Toggle(kListenToggle + r);
    UIWidget* row = GetControlById(kRowControl + r);
    if (slot.active) {
      ShowAndEnable(team, true);
      ShowAndEnable(name, true);
      // A computer player's row gets no listen toggle.
      ShowAndEnable(listen, slot.human);
    } else {
      for (UIWidget* w : {static_cast<UIWidget*>(team), static_cast<UIWidget*>(name), static_cast<UIWidget*>(listen),
                          static_cast<UIWidget*>(send)})
        ShowAndEnable(w, false);
      if (row) row->Enable();
    }
    // Slots 8 and 9 get no send toggle here. Slots ascend, so the first of them ends the list:
    // with slots 0, 3, 8 and 9 used, the loop stops at r = 2 and rowCount_ becomes 3.
    if (s > 7) {
      rowCount_ = r + 1;
      break;
    }
    if (send) send->Show();
    if (row) row->Show();
  }
  // The toggles follow the chat mode of the moment.
  if (ChatState::chatMode == ChatState::kModeAll) SetAllMode();
  else if (ChatState::chatMode == ChatState::kModeAllies) SetAlliesMode();
  // 5. An observer sends to observers only.
  ApplyObserverRule();
  // The panel takes the mouse while it is out.
  EnableInput();
  InGameInterface::consoleShown = 0;
}

// Turns sending off for rows whose player isn't an observer, when the local player is one. It runs
// after the mode setters in Unhide and again on each Update, because those setters and clicks can
// turn a recipient back on.
void ChatRecipientsPanel::ApplyObserverRule() {
  if (!ChatState::LocalIsObserver()) return;
  for (int32_t r = 0; r < rowCount_; ++r) {
    const int32_t s = rowSlot_[r];
    // Rows are in ascending slot order, so the rows after this one are past slot 7 too.
    if (s > 7) break;
    ChatState::Slot slot;
    if (!ChatState::GetSlot(s, slot) || slot.team == ChatState::kObserverTeam) continue;
    if (UIButton* send = Toggle(kSendToggle + r)) {
      send->Show();
      send->Disable();
      if (!send->pressed) send->SetToggleState(true);
    }
    ChatState::SetRecipient(s, false);
  }
}

void ChatRecipientsPanel::SetAlliesMode() {
  if (UICheckBox* b = Box(kAlliesSwitch)) b->checked = true;
  if (UICheckBox* b = Box(kAllSwitch)) b->checked = false;
  ChatState::chatMode = ChatState::kModeAllies;
  int32_t used = 0;
  for (int32_t s = 0; s < ChatState::kSlots; ++s) {
    ChatState::Slot slot;
    used += ChatState::GetSlot(s, slot) && slot.used;
  }
  // The switch and chatMode are already set by now; only the rows are left alone when there is
  // nobody else to choose or the local slot is above 7.
  if (ChatState::LocalSlot() > 7 || used <= 1) return;
  for (int32_t r = 0; r < rowCount_; ++r) {
    if (!RowIsActive(r)) continue;
    ChatState::Slot slot;
    ChatState::GetSlot(rowSlot_[r], slot);
    UIButton* send = Toggle(kSendToggle + r);
    if (send) send->Disable();
    // Pressed means off, so pressed equal to ally is the wrong state: an ally with a pressed
    // toggle is released, and a non-ally with a released one is pressed. Toggles already right
    // aren't touched.
    if (send && send->pressed == slot.ally) send->SetToggleState(!slot.ally);
    ChatState::SetRecipient(rowSlot_[r], slot.ally);
  }
}

// Counterpart of SetAlliesMode: active rows become recipients and their toggles are enabled, so
// the player can then leave out single players. In allies mode the toggles are disabled and follow
// the alliance.
void ChatRecipientsPanel::SetAllMode() {
  if (UICheckBox* b = Box(kAlliesSwitch)) b->checked = false;
  if (UICheckBox* b = Box(kAllSwitch)) b->checked = true;
  ChatState::chatMode = ChatState::kModeAll;
  int32_t used = 0;
  for (int32_t s = 0; s < ChatState::kSlots; ++s) {
    ChatState::Slot slot;
    used += ChatState::GetSlot(s, slot) && slot.used;
  }
  if (used < 2) return;
  for (int32_t r = 0; r < rowCount_; ++r) {
    if (!RowIsActive(r)) continue;
    if (UIButton* send = Toggle(kSendToggle + r)) {
      if (send->pressed) send->SetToggleState(false);
      send->Enable();
    }
    ChatState::SetRecipient(rowSlot_[r], true);
  }
}

void ChatRecipientsPanel::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  const int32_t id = widget->id;
  if (kind == kEventButtonPressed || kind == kEventButtonReleased) {
    const bool pressed = kind == kEventButtonPressed;
    // The control's distance from the first toggle is its row. A row not in use maps to slot -1,
    // which ChatState ignores.
    if (id >= kSendToggle && id < kSendToggle + kRows) ChatState::SetRecipient(RowSlot(id - kSendToggle), !pressed);
    else if (id >= kListenToggle && id < kListenToggle + kRows)
      ChatState::SetListening(RowSlot(id - kListenToggle), !pressed);
    return;
  }
  if (kind == kEventCheckBoxOn) {
    if (id == kChatSoundBox) ChatState::SetChatSound(true);
    else if (id == kAlliesSwitch) SetAlliesMode();
    else if (id == kAllSwitch) SetAllMode();
  } else if (kind == kEventCheckBoxOff) {
    if (id == kChatSoundBox) ChatState::SetChatSound(false);
    else if (id == kAlliesSwitch || id == kAllSwitch) Box(id)->checked = true;  // radio buttons
  }
}

// At f = 0 the anchor stands at kAnchorY, and growing f lifts the panel. With 3 rows the full rise
// is 0.0557 + 3 * 0.0334 + 0.1771, about 0.333; with 8 rows it is about 0.5.
void ChatRecipientsPanel::LayOut(float f) {
  UIWidget* anchor = GetControlById(kAnchor);
  const float offset = kAnchorY - DesignedY(anchor);
  const float rise = f * (kSlideTop + float(rowCount_) * kRowHeight + kSlideBottom);
  for (const Designed& d : designed_) d.widget->SetPosition(d.x, d.y + offset - rise);
  if (anchor) {
    Z_Rect rect;
    rect.minX = anchor->position.x;
    rect.minY = anchor->position.y;
    rect.maxX = anchor->position.x + anchor->width;
    rect.maxY = anchor->position.y + anchor->height;
    // The one region is created on the first call; later calls only rewrite its rectangle, so the
    // area follows the anchor during the slide.
    if (!hitRegions.Head()) {
      HitRegion region;
      hitRegions.AddTail(region);
    }
    if (hitRegions.Head()) hitRegions.Head()->value.rect = rect;
  }
  RewindTimeline();
  // Closes the gap left by unused rows: with 3 rows in use, the four controls go up by 5 * 0.0334,
  // about 0.167. The loop above has just placed them afresh, so this shift isn't applied twice.
  const float up = float(kRows - std::min(rowCount_, int32_t(kRows))) * kRowHeight;
  for (int32_t id : {kChatSoundBox, kAlliesSwitch, kAllSwitch, kFrame})
    if (UIWidget* w = GetControlById(id)) w->SetPosition(w->position.x, w->position.y - up);
}

void ChatRecipientsPanel::Update(uint32_t now) {
  if (sliding_) {
    // Wrap-safe: the elapsed time of a 32-bit clock, clamped to the slide.
    const uint32_t elapsed = std::min(ChatState::Now() - slideStart_, kSlideMs);
    const float t = float(elapsed) / float(kSlideMs);
    LayOut(slidingOut_ ? 1.0f - t : t);
    if (elapsed >= kSlideMs) {
      // Leaves the controls at the shown layout after either direction; a slide out is hidden
      // right after this.
      LayOut(1.0f);
      sliding_ = false;
      if (slidingOut_) {
        Hide();
        DisableInput();
        // Gives back the console that Unhide turned off, once the panel is gone.
        InGameInterface::consoleShown = 1;
      }
      slidingOut_ = false;
    }
  }
  (void)now;
  ApplyObserverRule();
}

void ChatRecipientsPanel::StartSlideOut(bool atOnce) {
  if (atOnce) {
    Hide();
    return;
  }
  StartSlide(true);
}

void ChatRecipientsPanel::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // A running slide is left to finish, so pressing the key again doesn't restart it.
  if (!sliding_ && !slidingOut_) StartSlideOut(false);
}
