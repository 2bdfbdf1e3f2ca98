/*
 * Moves settings between a profile and the controls of one option page. The page switches profiles
 * through its drop-down, and each switch runs save, set current, load in that order. The static
 * helpers convert slider positions to stored bytes and back, and they tolerate a null widget;
 * those that cast also ignore a widget of another type.
 */
#include "frontend/OptionPage.h"

#include "foundation/Z_String.h"
#include "frontend/InGameMenus.h"
#include "frontend/OptionsFrame.h"
#include "frontend/ProfileLists.h"
#include "frontend/ScreenManager.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"

std::string OptionPage::iniPath;

UIDropDownList* OptionPage::Chooser() { return dynamic_cast<UIDropDownList*>(GetControlById(chooserId_)); }

void OptionPage::FillProfileChooser() {
  if (UIDropDownList* list = Chooser()) ProfileLists::FillProfileList(*list);
}

PlayerProfile* OptionPage::Current() { return InGameMenus::CurrentProfile(); }

OptionPage* OptionPage::PageOfKind(int32_t kind) {
  if (kind != 14 && kind != 16 && kind != 17 && kind != 18 && kind != 31) return nullptr;
  return dynamic_cast<OptionPage*>(ScreenManager::PeekScreen(kind));
}

void OptionPage::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  OptionsFrame::Cancel();
}

void OptionPage::LoadCurrent() {
  if (PlayerProfile* profile = Current()) {
    profile->Validate();
    LoadFromProfile(*profile);
  }
}

void OptionPage::ChooseProfile() {
  // Must come before SetCurrentProfile, because the controls still hold the outgoing profile's
  // values and Current() decides which profile receives them.
  if (PlayerProfile* profile = Current()) SaveToProfile(*profile);
  UIDropDownList* list = Chooser();
  if (!list) return;
  const int32_t entry = list->FirstSelected();
  OptionsFrame::EnableDelete(entry > 0 && list->ItemCount() >= 2);
  Z_String name;
  if (entry < 0 || !list->GetItemText(uint32_t(entry), name) || !ProfileManager::FindProfile(name)) return;
  ProfileManager::SetCurrentProfile(name);
  LoadCurrent();
}

uint8_t OptionPage::ByteOfPosition(uint32_t position, uint32_t steps) {
  if (steps < 2) return 0;
  // Rounds to the nearest byte. With 11 steps, position 5 gives (1275 + 5) / 10 = 128, and
  // PositionOfByte(128, 11) gives (1280 + 127) / 255 = 5 again. A position past the last step is
  // capped at 255.
  const uint32_t value = (position * 255u + (steps - 1) / 2) / (steps - 1);
  return uint8_t(value > 255 ? 255 : value);
}

uint32_t OptionPage::PositionOfByte(uint8_t value, uint32_t steps) {
  if (steps < 2) return 0;
  return (uint32_t(value) * (steps - 1) + 127u) / 255u;
}

int32_t OptionPage::DropIndex(UIWidget* widget) {
  auto* list = dynamic_cast<UIDropDownList*>(widget);
  if (!list) return -1;
  // A committed choice wins over the list's selection, which is used only while committedSelection
  // is negative. The result is then checked against the item count, so a stale index answers -1.
  const int32_t i = list->committedSelection >= 0 ? list->committedSelection : list->FirstSelected();
  return i >= 0 && uint32_t(i) < list->ItemCount() ? i : -1;
}

void OptionPage::SetDrop(UIWidget* widget, int32_t index) {
  auto* list = dynamic_cast<UIDropDownList*>(widget);
  if (list && index >= 0 && uint32_t(index) < list->ItemCount()) list->SetSelection(index);
}

bool OptionPage::Checked(UIWidget* widget) {
  auto* box = dynamic_cast<UICheckBox*>(widget);
  return box && box->checked;
}

void OptionPage::SetChecked(UIWidget* widget, bool on) {
  if (auto* box = dynamic_cast<UICheckBox*>(widget)) box->checked = on;
}

void OptionPage::SetEnabled(UIWidget* widget, bool on) {
  if (!widget) return;
  if (on) widget->Enable();
  else widget->Disable();
}
