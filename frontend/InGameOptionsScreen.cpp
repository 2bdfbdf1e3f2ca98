/*
 * Moves the in-game options between a profile and the screen's controls, which are found by id and
 * skipped when absent. LoadFromProfile fills the controls from a profile, and SaveToProfile reads
 * them back into whichever profile it is given: a throwaway copy for Apply, the current profile
 * for OK. Two tables pair control ids with profile bytes so that both directions use the same
 * mapping. While the controls are being filled, loading_ makes OnControlEvent ignore the changes
 * they report. Outside that time, the mute boxes and volume sliders drive the audio code directly
 * from their events.
 */
#include "frontend/InGameOptionsScreen.h"

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLists.h"
#include "frontend/InGameMenus.h"
#include "net/GameCommands.h"
#include "save/PlayerProfile.h"
#include "ui/UICheckBox.h"
#include "ui/UIChoiceList.h"
#include "ui/UIDropDownList.h"
#include "ui/UIImage.h"
#include "ui/UISlider.h"
#include "ui/UIWidget.h"

namespace {

using S = InGameOptionsScreen;

// Where each plain check box keeps its setting in the profile (inverted:
// the box shows the byte's opposite).
struct BoxSetting {
  // One row serves both directions: loading reads through the pointer that byte returns, saving
  // writes through it. The pointer aims into the profile passed in, so it is good only as long as
  // that profile lives.
  int32_t id;
  uint8_t* (*byte)(PlayerProfile&);
  bool inverted;
};
// A box listed here needs no code of its own in LoadFromProfile or SaveToProfile. Boxes with a
// further condition, a second byte or a source outside the profile are handled separately there.
const BoxSetting kBoxes[] = {
    {S::kNarrator, [](PlayerProfile& p) { return &p.info.options[2]; }, false},
    {S::kMasterMute, [](PlayerProfile& p) { return &p.audio.values[0]; }, false},
    // Byte 1 is 0 while the music plays (its default): the music's off switch.
    {S::kMusicMute, [](PlayerProfile& p) { return &p.audio.values[ProfileAudioSettings::kMusicOn]; }, false},
    {S::kDialogueMute, [](PlayerProfile& p) { return &p.audio.values[3]; }, false},
    {S::kEffectsMute, [](PlayerProfile& p) { return &p.audio.values[ProfileAudioSettings::kEffectsMute]; }, false},
    {S::kRipples, [](PlayerProfile& p) { return &p.display.switches[0]; }, false},
    {S::kReflections, [](PlayerProfile& p) { return &p.display.switches[1]; }, false},
    {S::kShadows, [](PlayerProfile& p) { return &p.display.switches[2]; }, false},
    {S::kGrass, [](PlayerProfile& p) { return &p.display.switches[5]; }, false},
    {S::kCloth, [](PlayerProfile& p) { return &p.display.switches[6]; }, false},
    {S::kCommandSwitch, [](PlayerProfile& p) { return &p.info.options[PlayerProfile::kCommandSwitchOption]; }, false},
    {S::kGroupNew, [](PlayerProfile& p) { return &p.info.options[ProfileInfo::kNewGameGroupOption]; }, true},
    {S::kFlagA, [](PlayerProfile& p) { return &p.info.extraOption; }, false},
};
// The volume sliders and their bytes.
struct VolumeSetting {
  int32_t id;
  int32_t byte;
};
// The byte column indexes the profile's audio values. Each volume is stored as 0 to 255, whatever
// number of steps its slider has.
constexpr VolumeSetting kVolumes[] = {{S::kMasterVolume, ProfileAudioSettings::kMasterVolume},
                                      {S::kMusicVolume, ProfileAudioSettings::kMusicVolume},
                                      {S::kDialogueVolume, ProfileAudioSettings::kDialogueVolume},
                                      {S::kEffectsVolume, ProfileAudioSettings::kEffectsVolume}};

// Visibility and enabled state change together, so a hidden option is also a disabled one. A null
// widget is accepted, which lets callers pass the result of a lookup directly.
void ShowOption(UIWidget* w, bool on) {
  if (!w) return;
  if (on) {
    w->Show();
    w->Enable();
  } else {
    w->Hide();
    w->Disable();
  }
}

// Scales a slider position to 0..255, rounding to the nearest by adding half the divisor first.
// With 11 steps, position 5 gives (1275 + 5) / 10 = 128. Fewer than two steps would divide by zero
// or wrap, so they give 0, and a position past the end is capped at 255.
uint8_t ByteOfPosition(uint32_t position, uint32_t steps) {
  if (steps < 2) return 0;
  const uint32_t value = (position * 255u + (steps - 1) / 2) / (steps - 1);
  return uint8_t(value > 255 ? 255 : value);
}

// The reverse of ByteOfPosition, again rounded to the nearest: byte 128 with 11 steps gives (1280
// + 127) / 255 = 5, the position it came from. A slider of up to 256 steps therefore keeps its
// place through a save and a load.
uint32_t PositionOfByte(uint8_t value, uint32_t steps) {
  if (steps < 2) return 0;
  return (uint32_t(value) * (steps - 1) + 127u) / 255u;
}

// The committed selection wins over the list's first selected entry. A result of -1 means no list
// or no choice, and SaveToProfile then leaves the setting untouched.
int32_t DropIndex(const UIDropDownList* list) {
  if (!list) return -1;
  return list->committedSelection >= 0 ? list->committedSelection : list->FirstSelected();
}

// An index outside the list is ignored and the selection stays as it was. This covers values from
// a profile, a failed search and the -1 of DropIndex. The sign is tested before the cast, since a
// negative number would become a huge unsigned one.
void SetDrop(UIDropDownList* list, int32_t index) {
  if (list && index >= 0 && uint32_t(index) < list->ItemCount()) list->SetSelection(index);
}

}  // namespace

uint32_t InGameOptionsScreen::ScrollPosition(float value, uint32_t steps) {
  if (steps < 2) return 0;
  // Adding a half before truncating rounds to the nearest step: 0.5 with 11 steps gives 5.5, hence
  // position 5, and ScrollValue turns 5 back into 0.5.
  const float shown = value * float(steps - 1) + 0.5f;
  // Written as a negated comparison so that NaN also ends at 0. Converting NaN or a negative float
  // to unsigned would be undefined.
  if (!(shown > 0.0f)) return 0;
  const uint32_t position = uint32_t(shown);
  return position > steps - 1 ? steps - 1 : position;
}

float InGameOptionsScreen::ScrollValue(uint32_t position, uint32_t steps) {
  if (steps < 2) return 0.0f;
  return float(position) / float(steps - 1);
}

bool InGameOptionsScreen::CreateFromDefinition(uint32_t handle) {
  // Nothing below can find its controls unless the base class has built them, so a failure there
  // ends the creation.
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // The drop-downs with fixed entries take their entries by number.
  for (int32_t id : {kDifficulty, kDetail, kChatTarget})
    if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(id)); list && list->ItemCount() == 0)
      for (int32_t i = 0; i < 3; ++i) list->AddItem(Z_String(i + 1), i);
  return true;
}

void InGameOptionsScreen::OnShow() {
  UIScreen::OnShow();
  // A missing service counts as no mission script, which hides both the difficulty list and its
  // label.
  const bool script = InGameMenus::services.missionScript && InGameMenus::services.missionScript();
  ShowOption(GetControlById(kDifficulty), script);
  ShowOption(GetControlById(kDifficultyLabel), script);
  auto* mode = dynamic_cast<UIChoiceList*>(GetControlById(kCommandMode));
  if (UIWidget* box = GetControlById(kCommandSwitch)) {
    if (mode && mode->GetSelection() == 1) box->Disable();
    else box->Enable();
  }
  const bool maturity = InGameMenus::services.maturityAllowed && InGameMenus::services.maturityAllowed();
  ShowOption(GetControlById(kMaturity), maturity);
  RewindTimeline();
  if (auto* picture = dynamic_cast<UIImage*>(GetControlById(kSidePicture)))
    picture->SetImageIndex(InGameMenus::LocalSide() == 2 ? 894 : 895);
  // The list has to be filled before LoadFromProfile runs, because SetDrop refuses an index that
  // the list does not yet hold.
  if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kDisplayMode))) FrontEndLists::FillDisplayModeList(*list);
  if (PlayerProfile* profile = InGameMenus::CurrentProfile()) {
    // Validation works on the current profile itself, not on a copy, and comes before any of its
    // values reaches a control.
    profile->Validate();
    LoadFromProfile(*profile);
  }
}

void InGameOptionsScreen::Update(uint32_t now) {
  // Asked again on each update, so the box appears or goes if the kind of game changes while the
  // screen is up. The base class's Update is not called; the loop below updates the controls in
  // its place.
  ShowOption(GetControlById(kNarrator), InGameMenus::NetworkGame());
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value) n->value->Update(now);
}

void InGameOptionsScreen::LoadFromProfile(const PlayerProfile& source) {
  // Setting the controls reports their changes: none of them acts now.
  loading_ = true;
  // The settings table reaches the bytes through a profile it may write.
  PlayerProfile profile;
  // The source is const while the table's functions take a writable profile. Working on a local
  // copy gives them one without casting the const away.
  profile.Assign(source);
  SetDrop(dynamic_cast<UIDropDownList*>(GetControlById(kDifficulty)), profile.setup.values[ProfileSetupPrefs::kDifficulty]);
  SetDrop(dynamic_cast<UIDropDownList*>(GetControlById(kDetail)), profile.display.mode);
  SetDrop(dynamic_cast<UIDropDownList*>(GetControlById(kChatTarget)), profile.info.gamePrefs[ProfileInfo::kChatTarget]);
  // The display mode in use, not the profile's.
  int32_t width = 0, height = 0, depth = 0;
  // A missing service or a false answer leaves the list's selection alone. Otherwise the entry
  // nearest to the running width, height and depth is chosen, so an exact match is not required.
  if (InGameMenus::services.currentDisplay && InGameMenus::services.currentDisplay(width, height, depth))
    SetDrop(dynamic_cast<UIDropDownList*>(GetControlById(kDisplayMode)),
            FrontEndLists::FindNearestDisplayMode(width, height, depth));
  const bool maturityAllowed = InGameMenus::services.maturityAllowed && InGameMenus::services.maturityAllowed();
  if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(kMaturity)))
    box->checked = maturityAllowed && profile.info.options[1] != 0;
  // The second comparison flips the result for an inverted row: a stored 1 for kGroupNew leaves
  // the box empty and a stored 0 ticks it. For the other rows, a nonzero byte ticks the box.
  for (const BoxSetting& b : kBoxes)
    if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(b.id))) box->checked = (*b.byte(profile) != 0) != b.inverted;
  // One box stands for switches 3 and 4. Loading looks at 3 alone, which is enough because saving
  // writes the same value to both.
  if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(kFogAveraging))) box->checked = profile.display.switches[3] != 0;
  // This box shows the running game's flag from GameCommands rather than a profile setting, and
  // SaveToProfile does not write it to the profile.
  if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(kGroupNow))) box->checked = GameCommands::profile.flagB;
  if (auto* slider = dynamic_cast<UISlider*>(GetControlById(kScrollSpeed)))
    slider->SetSliderPosition(ScrollPosition(profile.setup.sliders[0], slider->positionCount));
  if (auto* slider = dynamic_cast<UISlider*>(GetControlById(kBrightness)))
    slider->SetSliderPosition(PositionOfByte(profile.display.level, slider->positionCount));
  for (const VolumeSetting& v : kVolumes)
    if (auto* slider = dynamic_cast<UISlider*>(GetControlById(v.id)))
      slider->SetSliderPosition(PositionOfByte(profile.audio.values[v.byte], slider->positionCount));
  if (auto* mode = dynamic_cast<UIChoiceList*>(GetControlById(kCommandMode)))
    mode->SetSelection(profile.info.orderQueueOption ? 1 : 0);
  loading_ = false;
}

// Reads the controls into the given profile without putting anything into force or writing to
// disk. A control that is absent, or a list without a choice, leaves its setting as the profile
// had it, so the caller should pass a profile that already holds sensible values.
void InGameOptionsScreen::SaveToProfile(PlayerProfile& profile, bool sendGroupOption) {
  if (int32_t i = DropIndex(dynamic_cast<UIDropDownList*>(GetControlById(kDifficulty))); i >= 0)
    profile.setup.values[ProfileSetupPrefs::kDifficulty] = i;
  if (int32_t i = DropIndex(dynamic_cast<UIDropDownList*>(GetControlById(kDetail))); i >= 0)
    profile.display.mode = uint8_t(i);
  if (int32_t i = DropIndex(dynamic_cast<UIDropDownList*>(GetControlById(kChatTarget))); i >= 0)
    profile.info.gamePrefs[ProfileInfo::kChatTarget] = i;
  // No entry chosen: the display setting stays as it was.
  auto* modes = dynamic_cast<UIDropDownList*>(GetControlById(kDisplayMode));
  // DropIndex gives -1 for a missing list, so modes is dereferenced only when it exists.
  if (int32_t i = DropIndex(modes); i >= 0 && uint32_t(i) < modes->ItemCount()) {
    int32_t modeIndex = 0, width = 0, height = 0;
    uint32_t format = 0;
    // The list row is first turned into a mode number and a pixel format. The size then comes from
    // the mode number and the colour depth from the format, so the two calls must stay in this
    // order.
    FrontEndLists::DisplayModeAt(i, modeIndex, format);
    FrontEndLists::DisplayModeSize(modeIndex, width, height);
    profile.display.width = uint16_t(width);
    profile.display.height = uint16_t(height);
    profile.display.colourDepth = uint8_t(FrontEndLists::ColorDepthOfFormat(format));
  }
  const bool maturityAllowed = InGameMenus::services.maturityAllowed && InGameMenus::services.maturityAllowed();
  auto* maturity = dynamic_cast<UICheckBox*>(GetControlById(kMaturity));
  // Unlike the other boxes, this one is written even when its control is missing or the setting is
  // not allowed: the option then becomes 0, whatever the profile held before.
  profile.info.options[1] = maturityAllowed && maturity && maturity->checked ? 1 : 0;
  // The same flip as in loading, so an inverted box that is ticked stores 0 and an empty one
  // stores 1.
  for (const BoxSetting& b : kBoxes)
    if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(b.id))) *b.byte(profile) = box->checked != b.inverted ? 1 : 0;
  if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(kFogAveraging)))
    profile.display.switches[3] = profile.display.switches[4] = box->checked ? 1 : 0;
  if (auto* slider = dynamic_cast<UISlider*>(GetControlById(kScrollSpeed)))
    profile.setup.sliders[0] = ScrollValue(slider->GetSliderPosition(), slider->positionCount);
  if (auto* slider = dynamic_cast<UISlider*>(GetControlById(kBrightness)))
    profile.display.level = ByteOfPosition(slider->GetSliderPosition(), slider->positionCount);
  for (const VolumeSetting& v : kVolumes)
    if (auto* slider = dynamic_cast<UISlider*>(GetControlById(v.id)))
      profile.audio.values[v.byte] = ByteOfPosition(slider->GetSliderPosition(), slider->positionCount);
  if (auto* mode = dynamic_cast<UIChoiceList*>(GetControlById(kCommandMode)))
    profile.info.orderQueueOption = mode->GetSelection() == 1 ? 1 : 0;
  // Apply ends here. Only a call that asks for it goes on to issue the command, which keeps a mere
  // trial of the settings from reaching the other players.
  if (!sendGroupOption) return;
  // The group option for new games reaches every machine in the same turn.
  if (auto* box = dynamic_cast<UICheckBox*>(GetControlById(kGroupNew))) {
    const int32_t player = InGameMenus::services.localPlayer ? InGameMenus::services.localPlayer() : 0;
    GameCommands::AddSetGroupMovementCommand(player, box->checked);
  }
}

void InGameOptionsScreen::Apply() {
  PlayerProfile* current = InGameMenus::CurrentProfile();
  if (!current) return;
  // A copy takes the controls; the current profile stays as stored.
  PlayerProfile applied;
  // Starting from the current profile carries over the settings that have no control on this
  // screen, so the profile handed to the service is complete.
  applied.Assign(*current);
  SaveToProfile(applied);
  if (InGameMenus::services.applyProfile) InGameMenus::services.applyProfile(applied);
}

void InGameOptionsScreen::LoadDefaults() {
  PlayerProfile defaults;
  defaults.SetDefaults();
  // The display mode keeps its entry.
  auto* modes = dynamic_cast<UIDropDownList*>(GetControlById(kDisplayMode));
  // Read before the load, which moves the list to the mode in use and would lose the player's
  // choice.
  const int32_t entry = DropIndex(modes);
  LoadFromProfile(defaults);
  // LoadFromProfile has cleared the guard by now, so it is raised again around this one change. An
  // entry of -1 is refused by SetDrop, and the list then keeps what the load selected.
  loading_ = true;
  SetDrop(modes, entry);
  loading_ = false;
  // The defaults take effect at once, but the current profile keeps its stored values until OK
  // copies the controls into it.
  Apply();
}

void InGameOptionsScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  // Without the loading_ test, filling the sliders and boxes could send each intermediate value to
  // the audio code.
  if (!widget || loading_) return;
  if (kind == kEventButtonClicked) {
    switch (widget->id) {
      case kOk:
        Apply();
        if (PlayerProfile* profile = InGameMenus::CurrentProfile()) {
          // Apply worked on a copy, so the controls are read a second time, now into the current
          // profile. The changed mark is set before the save call, which writes the profiles that
          // are marked as changed.
          SaveToProfile(*profile, true);
          profile->changed = 1;
          if (InGameMenus::services.saveChangedProfiles) InGameMenus::services.saveChangedProfiles();
        }
        FrontEndFlow::Switch(FrontEndFlow::kGameMenu);
        break;
      case kCancel: FrontEndFlow::Switch(FrontEndFlow::kGameMenu); break;
      case kApply: Apply(); break;
      case kDefaults: LoadDefaults(); break;
      default: break;
    }
    return;
  }
  if (kind == kEventCheckBoxOn || kind == kEventCheckBoxOff) {
    const bool on = kind == kEventCheckBoxOn;
    switch (widget->id) {
      case kMusicMute: GameAudio::MuteMusic(on); break;
      case kMasterMute: GameAudio::MuteMaster(on); break;
      case kDialogueMute: DialogueSpeech::Mute(on); break;
      case kEffectsMute: GameAudio::MuteSoundEffects(on, 0.0f); break;
      default: break;
    }
    return;
  }
  if (kind == kEventSliderChanged) {
    auto* slider = dynamic_cast<UISlider*>(widget);
    if (!slider) return;
    // The level goes through the same byte that would be stored, so what is heard now matches what
    // a later load gives: position 5 of 11 becomes 128 / 255, about 0.502, rather than 0.5.
    const float level = float(ByteOfPosition(slider->GetSliderPosition(), slider->positionCount)) / 255.0f;
    switch (widget->id) {
      case kMasterVolume: GameAudio::SetMasterSystemVolume(level, 0.0f); break;
      case kMusicVolume: GameAudio::SetMusicSystemVolume(level, 0.0f); break;
      case kDialogueVolume: DialogueSpeech::SetVolume(level); break;
      case kEffectsVolume: GameAudio::SetSoundEffectSystemVolume(level, 0.0f); break;
      default: break;
    }
    return;
  }
  if (kind == kEventChoiceListChanged && widget->id == kCommandMode) {
    auto* mode = dynamic_cast<UIChoiceList*>(widget);
    if (UIWidget* box = GetControlById(kCommandSwitch)) {
      // The same rule as in OnShow: entry 1 of the command mode makes the switch box unavailable,
      // and any other entry frees it.
      if (mode && mode->GetSelection() == 1) box->Disable();
      else box->Enable();
    }
  }
}

// Leaves exactly as the cancel button does, without applying or storing the controls.
void InGameOptionsScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  FrontEndFlow::Switch(FrontEndFlow::kGameMenu);
}
