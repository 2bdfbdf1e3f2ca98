/*
 * Moves a profile's options between PlayerProfile fields and the page's controls. Two tables pair
 * control ids with fields, so loading and saving walk the same entries; values that need
 * converting or a permission are handled one by one. OnShow prepares the lists and loads the
 * current profile, user events refresh the controls that depend on each other, and SaveToProfile
 * writes the page back. While loading_ is set, OnControlEvent ignores changes the page makes
 * itself. lastLevel_ carries the level's name from the list to the save.
 */
#include "frontend/ProfileOptionsPage.h"

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndLists.h"
#include "frontend/InGameMenus.h"
#include "frontend/InGameOptionsScreen.h"
#include "frontend/LevelList.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIChoiceList.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UISlider.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using PP = ProfileOptionsPage;

// The check boxes kept in one byte each (inverted: the box shows the byte's opposite).
struct PageBox {
  int32_t id;
  // Gives the field's address rather than its value, so one entry serves both loading and saving.
  uint8_t* (*byte)(PlayerProfile&);
  // When set, a stored 0 shows as a checked box, and a checked box is saved as 0.
  bool inverted;
};
// The maturity box is left out because its value also depends on MaturityAllowed.
const PageBox kPageBoxes[] = {
    {PP::kAlliesNearby, [](PlayerProfile& p) { return &p.setup.bytes[ProfileSetupPrefs::kAlliesNearby]; }, false},
    {PP::kAllowHandicap, [](PlayerProfile& p) { return &p.setup.bytes[ProfileSetupPrefs::kAllowHandicap]; }, false},
    {PP::kTournament, [](PlayerProfile& p) { return &p.setup.bytes[ProfileSetupPrefs::kTournament]; }, false},
    {PP::kNarrator, [](PlayerProfile& p) { return &p.info.options[ProfileInfo::kNarratorOption]; }, false},
    {PP::kGroupNewGames, [](PlayerProfile& p) { return &p.info.options[ProfileInfo::kNewGameGroupOption]; }, true},
    {PP::kGroupNow, [](PlayerProfile& p) { return &p.info.options[PlayerProfile::kFlagBOption]; }, false},
    {PP::kCommandSwitch, [](PlayerProfile& p) { return &p.info.options[PlayerProfile::kCommandSwitchOption]; }, false},
    {PP::kFlagA, [](PlayerProfile& p) { return &p.info.extraOption; }, false},
};
// The drop-downs kept in one number each.
struct PageDrop {
  int32_t id;
  int32_t* (*value)(PlayerProfile&);
  // With 5 the list gets the texts 1 to 5 carrying the values 0 to 4. Colour has 0 here because
  // OnShow builds its entries.
  int32_t entries;  // filled by number when the definition gives none
};
// The number stored in the profile is the position of the chosen entry.
const PageDrop kPageDrops[] = {
    {PP::kColour, [](PlayerProfile& p) { return &p.info.gamePrefs[ProfileInfo::kColour]; }, 0},
    {PP::kHandicap, [](PlayerProfile& p) { return &p.info.gamePrefs[ProfileInfo::kHandicap]; }, 5},
    {PP::kChatTarget, [](PlayerProfile& p) { return &p.info.gamePrefs[ProfileInfo::kChatTarget]; }, 3},
    {PP::kGameType, [](PlayerProfile& p) { return &p.setup.values[ProfileSetupPrefs::kGameType]; }, 5},
    {PP::kFate, [](PlayerProfile& p) { return &p.setup.values[ProfileSetupPrefs::kFate]; }, 3},
    {PP::kResources, [](PlayerProfile& p) { return &p.setup.values[ProfileSetupPrefs::kResources]; }, 3},
    {PP::kDifficulty, [](PlayerProfile& p) { return &p.setup.values[ProfileSetupPrefs::kDifficulty]; }, 3},
};
// The third entry stands for the randomly drawn side.
constexpr int32_t kSideEntries = 3;

// A service that is not installed counts as not allowed.
bool MaturityAllowed() { return InGameMenus::services.maturityAllowed && InGameMenus::services.maturityAllowed(); }

void CutName(Z_String& text) {
  if (text.GetLength() > 31) text.Substring(0, 31);
}

}  // namespace

bool ProfileOptionsPage::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // Lists that already have entries from the definition keep them.
  for (const PageDrop& d : kPageDrops)
    if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(d.id)); list && list->ItemCount() == 0)
      for (int32_t i = 0; i < d.entries; ++i) list->AddItem(Z_String(i + 1), i);
  if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kSide)); list && list->ItemCount() == 0)
    for (int32_t i = 0; i < kSideEntries; ++i) list->AddItem(Z_String(i + 1), i);
  // The labels keep their definition texts in front of what they show.
  if (auto* label = dynamic_cast<UILabel*>(GetControlById(kPlayerCount))) countText_ = label->text;
  // ShowLevel starts from these copies; appending to the label's own text would pile up the values
  // of earlier levels.
  if (auto* label = dynamic_cast<UILabel*>(GetControlById(kGameTypes))) typesText_ = label->text;
  return true;
}

void ProfileOptionsPage::OnShow() {
  UIScreen::OnShow();
  // Keeps OnControlEvent from acting on selection changes caused by the refills below.
  loading_ = true;
  if (auto* colours = dynamic_cast<UIDropDownList*>(GetControlById(kColour))) {
    // Cleared first, since the page can be shown more than once and would gain eight more swatches
    // each time.
    colours->Clear();
    Z_String swatch;
    for (int32_t i = 0; i < kSwatchLength; ++i) swatch.AppendChar(u'|');
    for (int32_t i = 0; i < 8; ++i) colours->AddItemWithColor(swatch, Z_Color(kSwatchColours[i]), i);
  }
  FillProfileChooser();
  // Lowered before the load because LoadFromProfile raises and lowers the flag by itself.
  loading_ = false;
  LoadCurrent();
  EnableCommandSwitch();
  // Without the permission the box is disabled and hidden; LoadFromProfile also leaves it
  // unchecked and SaveToProfile stores 0.
  if (!MaturityAllowed())
    if (UIWidget* box = GetControlById(kMaturity)) {
      box->Disable();
      box->Hide();
    }
}

void ProfileOptionsPage::OnScreenResize() {
  UIScreen::OnScreenResize();
  // Read before the refill, which replaces the rows the choice is read from.
  const int32_t level = ChosenLevel();
  loading_ = true;
  RefillLevels(level);
  loading_ = false;
}

// Returns the level number kept in the selected row's value, not the row's position, because the
// list is filled by game type and the two can differ. Gives -1 without a list, a selection or an
// item.
int32_t ProfileOptionsPage::ChosenLevel() {
  auto* list = dynamic_cast<UITextList*>(GetControlById(kLevels));
  if (!list) return -1;
  const int32_t row = list->FirstSelected();
  const UITextListItem* item = row >= 0 ? list->ItemAt(uint32_t(row)) : nullptr;
  return item ? item->value : -1;
}

// Brings the preview and the three labels in line with the selected row. Without a level the
// preview gets -1, the name goes empty, the player count reads 0 and the game types show just
// their leading text.
void ProfileOptionsPage::ShowLevel() {
  const int32_t level = ChosenLevel();
  const LevelInfo* info = level >= 0 ? LevelList::At(level) : nullptr;
  LevelList::ShowPreview(dynamic_cast<UIImage*>(GetControlById(kPreview)), info ? level : -1);
  if (auto* label = dynamic_cast<UILabel*>(GetControlById(kLevelName)))
    label->SetText(info ? info->displayName : Z_String());
  if (auto* label = dynamic_cast<UILabel*>(GetControlById(kPlayerCount))) {
    Z_String text(countText_);
    text.AppendChar(u' ');
    text.Append(Z_String(int32_t(info ? info->maxPlayers : 0)));
    label->SetText(text);
  }
  if (auto* label = dynamic_cast<UILabel*>(GetControlById(kGameTypes))) {
    Z_String text(typesText_);
    text.AppendChar(u' ');
    if (info) text.Append(FrontEndLists::FormatGameTypeNames(info));
    label->SetText(text);
  }
  // Left alone when no level is selected, so an empty list does not wipe the name SaveToProfile
  // will store.
  if (info) lastLevel_ = info->displayName;
}

void ProfileOptionsPage::RefillLevels(int32_t previous) {
  auto* list = dynamic_cast<UITextList*>(GetControlById(kLevels));
  if (!list) return;
  int32_t type = DropIndex(GetControlById(kGameType));
  // Without a chosen game type the list is filled for type 0.
  LevelList::FillControl(*list, type < 0 ? 0 : type);
  if (list->ItemCount() > 0) LevelList::SelectAfterRefill(*list, previous);
  // Called directly because the callers hold loading_ set, so a selection event from the refill
  // would be ignored.
  ShowLevel();
}

// Switching the tournament on moves fate and resources to entry 1 and locks them. Switching it off
// unlocks them but leaves them at entry 1; the earlier choices are not brought back.
void ProfileOptionsPage::ApplyTournament() {
  const bool on = Checked(GetControlById(kTournament));
  for (int32_t id : {kFate, kResources}) {
    UIWidget* w = GetControlById(id);
    if (on) SetDrop(w, 1);
    SetEnabled(w, !on);
  }
}

void ProfileOptionsPage::ApplyColour() {
  auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kColour));
  const int32_t entry = DropIndex(list);
  // The swatch table has eight colours, so an entry outside 0 to 7 leaves the box as it was.
  if (!list || entry < 0 || entry >= 8) return;
  list->SetBoxTextColor(Z_Color(kSwatchColours[entry]));
  list->SetSelectedTextColor(Z_Color(kSwatchColours[entry]));
}

// The command switch can be used unless the command mode stands at choice 1; a missing mode list
// leaves it enabled.
void ProfileOptionsPage::EnableCommandSwitch() {
  auto* mode = dynamic_cast<UIChoiceList*>(GetControlById(kCommandMode));
  SetEnabled(GetControlById(kCommandSwitch), !(mode && mode->GetSelection() == 1));
}

void ProfileOptionsPage::LoadFromProfile(const PlayerProfile& source) {
  loading_ = true;
  // The tables reach the fields through a profile they may write.
  PlayerProfile p;
  // The table functions take a profile they may change, while the source is const, so the load
  // works on a copy.
  p.Assign(source);
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kPlayerName))) {
    Z_String name;
    // Asked of the manager rather than read from the source, so the reset does not put the default
    // profile's player name in the box.
    ProfileManager::GetCurrentPlayerName(name);
    name.TrimWhitespace();
    box->SetText(name);
  }
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kSecondName))) box->SetText(p.info.firstLogin);
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kThirdName))) box->SetText(p.info.thirdLogin);
  // Side 1, side 2; 0 is side 1 drawn at random.
  const int32_t side = p.info.gamePrefs[ProfileInfo::kSide];
  // Stored 1 gives entry 0, 2 gives entry 1 and 0 gives entry 2. SaveToProfile turns this round:
  // entry 1 goes back to 2, and entry 2 to 0.
  SetDrop(GetControlById(kSide), side == 0 ? 2 : (side == 2 ? 1 : 0));
  for (const PageDrop& d : kPageDrops) SetDrop(GetControlById(d.id), *d.value(p));
  // Reads the colour entry the loop has just set, so it must follow the loop.
  ApplyColour();
  if (auto* slider = dynamic_cast<UISlider*>(GetControlById(kScrollSpeed)))
    slider->SetSliderPosition(InGameOptionsScreen::ScrollPosition(p.setup.sliders[0], slider->positionCount));
  for (const PageBox& b : kPageBoxes) SetChecked(GetControlById(b.id), (*b.byte(p) != 0) != b.inverted);
  SetChecked(GetControlById(kMaturity), MaturityAllowed() && p.info.options[ProfileInfo::kMaturityOption] != 0);
  if (auto* mode = dynamic_cast<UIChoiceList*>(GetControlById(kCommandMode)))
    mode->SetSelection(p.info.orderQueueOption ? 1 : 0);
  // The last level by name, else the fall-backs of the refill.
  lastLevel_ = p.setup.lastLevel;
  // Depends on the game type set by the loop above. lastLevel_ is set beforehand because a level
  // found by the refill replaces it with its own name.
  RefillLevels(LevelList::IndexOfName(p.setup.lastLevel));
  // Needs the tournament box already loaded, and overrides the fate and resources entries the loop
  // put in.
  ApplyTournament();
  EnableCommandSwitch();
  loading_ = false;
}

// Writes the controls into the given profile. A field whose control is missing keeps its value,
// except the maturity option, which becomes 0.
void ProfileOptionsPage::SaveToProfile(PlayerProfile& p) {
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kPlayerName))) {
    Z_String text(box->text);
    CutName(text);
    p.info.onlineName = text;
  }
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kSecondName))) {
    Z_String text(box->text);
    CutName(text);
    p.info.firstLogin = text;
  }
  if (auto* box = dynamic_cast<UIEditBox*>(GetControlById(kThirdName))) {
    Z_String text(box->text);
    CutName(text);
    p.info.thirdLogin = text;
  }
  // An empty level list keeps the last level shown.
  if (!lastLevel_.IsEmpty()) p.setup.lastLevel = lastLevel_;
  if (auto* slider = dynamic_cast<UISlider*>(GetControlById(kScrollSpeed)))
    p.setup.sliders[0] = InGameOptionsScreen::ScrollValue(slider->GetSliderPosition(), slider->positionCount);
  // No chosen side leaves the stored one unchanged.
  if (const int32_t side = DropIndex(GetControlById(kSide)); side >= 0)
    p.info.gamePrefs[ProfileInfo::kSide] = side == 2 ? 0 : side + 1;
  // No choice keeps the stored value.
  for (const PageDrop& d : kPageDrops)
    if (const int32_t i = DropIndex(GetControlById(d.id)); i >= 0) *d.value(p) = i;
  // For the inverted box an unchecked state is saved as 1; for the others a checked one is.
  for (const PageBox& b : kPageBoxes)
    if (UIWidget* w = GetControlById(b.id)) *b.byte(p) = Checked(w) != b.inverted ? 1 : 0;
  p.info.options[ProfileInfo::kMaturityOption] = MaturityAllowed() && Checked(GetControlById(kMaturity)) ? 1 : 0;
  if (auto* mode = dynamic_cast<UIChoiceList*>(GetControlById(kCommandMode)))
    p.info.orderQueueOption = mode->GetSelection() == 1 ? 1 : 0;
}

void ProfileOptionsPage::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  // Changes made by the page's own code arrive here too and are dropped while loading_ is set.
  if (!widget || loading_) return;
  const int32_t id = widget->id;
  if (kind == kEventButtonClicked && id == kReset) {
    // The defaults go into the controls through a temporary profile; this branch does not write to
    // the current one.
    PlayerProfile defaults;
    defaults.SetDefaults();
    defaults.info.name = u"Default";
    LoadFromProfile(defaults);
    return;
  }
  if (kind == kEventChoiceListChanged && id == kCommandMode) {
    EnableCommandSwitch();
    return;
  }
  if (kind == kEventTextListSelectionChanged && id == kLevels) {
    ShowLevel();
    return;
  }
  if ((kind == kEventCheckBoxOn || kind == kEventCheckBoxOff) && id == kTournament) {
    // Moving the two drop-downs must not be taken for choices by the player.
    loading_ = true;
    ApplyTournament();
    loading_ = false;
    return;
  }
  // Colour is applied again when its list closes without a commit; the game type and the chooser
  // act on a commit alone.
  if (kind != kEventDropDownCommitted && kind != kEventDropDownClosed) return;
  if (id == kColour) {
    ApplyColour();
  } else if (id == kGameType && kind == kEventDropDownCommitted) {
    loading_ = true;
    // The argument is read before the refill starts, so the chosen level can be kept if the new
    // game type has it too.
    RefillLevels(ChosenLevel());
    loading_ = false;
  } else if (id == kChooser && kind == kEventDropDownCommitted) {
    ChooseProfile();
  }
}
