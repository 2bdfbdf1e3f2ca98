/*
 * Carries display and audio settings between a PlayerProfile and the page's controls, and sends
 * sound changes to the running game as they are made. Showing the page refills its lists and loads
 * the current profile; Apply reads the controls back into that profile and then applies it. Three
 * tables tie control ids to profile slots and drive both directions. The loading_ flag is raised
 * while code sets the controls, so that OnControlEvent ignores events from those changes. The
 * low-quality movie switch is kept in an ini file instead of the profile.
 */
#include "frontend/SoundGraphicsPage.h"

#include "foundation/Z_String.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/FrontEndLists.h"
#include "frontend/InGameMenus.h"
#include "platform/IniFile.h"
#include "save/PlayerProfile.h"
#include "ui/UIDropDownList.h"
#include "ui/UISlider.h"
#include "ui/UIWidget.h"

namespace {

using SG = SoundGraphicsPage;
using SGDisplay = ProfileDisplaySettings;
using SGAudio = ProfileAudioSettings;

// Ties a control id to a slot in the profile: display.switches for kPageSwitches, audio.values for
// the volume and mute tables.
struct PageSwitch {
  int32_t id;
  int32_t index;
};
// LoadControls and SaveToProfile both walk this table, so one new row is both shown and saved. Fog
// averaging stays out because its one box writes two switches.
constexpr PageSwitch kPageSwitches[] = {{SG::kGrass, SGDisplay::kGrass},           {SG::kCloth, SGDisplay::kCloth},
                                        {SG::kRipples, SGDisplay::kRipples},       {SG::kReflections, SGDisplay::kReflections},
                                        {SG::kSwayingTrees, SGDisplay::kSwayingTrees}, {SG::kShadows, SGDisplay::kStencilShadows}};
constexpr PageSwitch kPageVolumes[] = {{SG::kMasterVolume, SGAudio::kMasterVolume},
                                       {SG::kEffectsVolume, SGAudio::kEffectsVolume},
                                       {SG::kMusicVolume, SGAudio::kMusicVolume},
                                       {SG::kDialogueVolume, SGAudio::kDialogueVolume}};
constexpr PageSwitch kPageMutes[] = {{SG::kMasterMute, SGAudio::kMasterMute},
                                     {SG::kEffectsMute, SGAudio::kEffectsMute},
                                     {SG::kMusicMute, SGAudio::kMusicOn},
                                     {SG::kDialogueMute, SGAudio::kDialogueMute}};

// Gives 0 for a null widget or one that is not a slider.
uint32_t StepsOf(UIWidget* w) {
  auto* slider = dynamic_cast<UISlider*>(w);
  return slider ? slider->positionCount : 0;
}

void SetSliderByte(UIWidget* w, uint8_t value) {
  if (auto* slider = dynamic_cast<UISlider*>(w)) slider->SetSliderPosition(OptionPage::PositionOfByte(value, slider->positionCount));
}

// On false, out is left untouched; SaveToProfile relies on this to keep a profile value whose
// slider is absent.
bool SliderByte(UIWidget* w, uint8_t& out) {
  auto* slider = dynamic_cast<UISlider*>(w);
  if (!slider) return false;
  out = OptionPage::ByteOfPosition(slider->GetSliderPosition(), StepsOf(w));
  return true;
}

}  // namespace

// An empty path or a missing key reads as off.
bool SoundGraphicsPage::ReadLowQualityMovies() {
  if (iniPath.empty()) return false;
  return platform::IniGetInt(iniPath, "Bink", "UseLowQuality", 0) != 0;
}

bool SoundGraphicsPage::WriteLowQualityMovies(bool on) {
  if (iniPath.empty()) return false;
  return platform::IniWriteString(iniPath, "Bink", "UseLowQuality", on ? "1" : "0");
}

bool SoundGraphicsPage::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // The fixed drop-downs take their entries by number when the definition
  // gives none.
  if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kDetail)); list && list->ItemCount() == 0)
    for (int32_t i = 0; i < 3; ++i) list->AddItem(Z_String(i + 1), i);
  // Entries 0 to 7 stand for quality 1 to 8 in the profile.
  if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kGraphicsStep)); list && list->ItemCount() == 0)
    for (int32_t i = 0; i < 8; ++i) list->AddItem(Z_String(i + 1), i);
  return true;
}

void SoundGraphicsPage::OnShow() {
  UIScreen::OnShow();
  // Filling the lists must not count as a user's choice. The flag does not nest: LoadFromProfile
  // clears it at its end, so it is lowered here before LoadCurrent runs.
  loading_ = true;
  FillProfileChooser();
  if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kDisplayMode))) FrontEndLists::FillDisplayModeList(*list);
  loading_ = false;
  LoadCurrent();
}

// Callers raise loading_ around this. The display mode and the movie box are not touched here, so
// LoadDefaults leaves both as they stand.
void SoundGraphicsPage::LoadControls(const PlayerProfile& p) {
  SetDrop(GetControlById(kDetail), p.display.mode);
  // Quality counts from 1 and the list from 0: quality 5 selects index 4, and SaveToProfile adds
  // the 1 back.
  SetDrop(GetControlById(kGraphicsStep), int32_t(p.display.quality) - 1);
  SetSliderByte(GetControlById(kBrightness), p.display.level);
  for (const PageSwitch& s : kPageSwitches) SetChecked(GetControlById(s.id), p.display.switches[s.index] != 0);
  SetChecked(GetControlById(kFogAveraging), p.display.switches[SGDisplay::kTerrainFogAveraging] != 0);
  for (const PageSwitch& v : kPageVolumes) SetSliderByte(GetControlById(v.id), p.audio.values[v.index]);
  for (const PageSwitch& m : kPageMutes) SetChecked(GetControlById(m.id), p.audio.values[m.index] != 0);
}

void SoundGraphicsPage::LoadFromProfile(const PlayerProfile& p) {
  loading_ = true;
  // The mode in use, not the profile's.
  int32_t width = 0, height = 0, depth = 0;
  // The callback may be unset or fail; the list then keeps its selection.
  if (InGameMenus::services.currentDisplay && InGameMenus::services.currentDisplay(width, height, depth))
    SetDrop(GetControlById(kDisplayMode), FrontEndLists::FindNearestDisplayMode(width, height, depth));
  LoadControls(p);
  SetChecked(GetControlById(kLowQualityMovies), ReadLowQualityMovies());
  loading_ = false;
  ApplyProfileSettings::RememberAppliedProfile(p);
}

void SoundGraphicsPage::SaveToProfile(PlayerProfile& p) {
  // No entry chosen: the setting stays as it was.
  if (int32_t i = DropIndex(GetControlById(kDisplayMode)); i >= 0) {
    int32_t modeIndex = 0, width = 0, height = 0;
    uint32_t format = 0;
    FrontEndLists::DisplayModeAt(i, modeIndex, format);
    // Width, height and depth change together or not at all. The zeros set above fail this test,
    // so an entry that yields no mode leaves the profile's display size alone.
    if (modeIndex >= 2 && modeIndex <= 9 && (format == 22 || format == 23)) {
      FrontEndLists::DisplayModeSize(modeIndex, width, height);
      p.display.width = uint16_t(width);
      p.display.height = uint16_t(height);
      p.display.colourDepth = uint8_t(FrontEndLists::ColorDepthOfFormat(format));
    }
  }
  if (int32_t i = DropIndex(GetControlById(kDetail)); i >= 0) p.display.mode = uint8_t(i);
  if (int32_t i = DropIndex(GetControlById(kGraphicsStep)); i >= 0) p.display.quality = uint8_t(i + 1);
  SliderByte(GetControlById(kBrightness), p.display.level);
  for (const PageSwitch& s : kPageSwitches)
    if (UIWidget* w = GetControlById(s.id)) p.display.switches[s.index] = Checked(w) ? 1 : 0;
  // The box is loaded from the terrain switch alone, but saving writes both, so the two agree
  // afterwards.
  if (UIWidget* w = GetControlById(kFogAveraging))
    p.display.switches[SGDisplay::kTerrainFogAveraging] = p.display.switches[SGDisplay::kObjectFogAveraging] = Checked(w) ? 1 : 0;
  for (const PageSwitch& v : kPageVolumes) SliderByte(GetControlById(v.id), p.audio.values[v.index]);
  for (const PageSwitch& m : kPageMutes)
    if (UIWidget* w = GetControlById(m.id)) p.audio.values[m.index] = Checked(w) ? 1 : 0;
  // Written to the ini file at once whichever profile p is, so saving into a temporary copy, as
  // LoadDefaults does, writes it too.
  if (UIWidget* w = GetControlById(kLowQualityMovies)) WriteLowQualityMovies(Checked(w));
}

void SoundGraphicsPage::LoadDefaults() {
  PlayerProfile defaults;
  defaults.SetDefaults();
  loading_ = true;
  LoadControls(defaults);
  loading_ = false;
  // The defaults take effect now; the profile keeps its values until the
  // page is saved.
  PlayerProfile* current = Current();
  // Without a current profile the controls still show the defaults, but nothing is applied.
  if (!current) return;
  // The copy brings along the settings this page does not show; SaveToProfile then overwrites
  // those it does. It must be released with Destroy.
  PlayerProfile* copy = PlayerProfile::CopyFrom(*current);
  SaveToProfile(*copy);
  ApplyProfileSettings::Apply(*copy, true, false);
  PlayerProfile::Destroy(copy);
}

void SoundGraphicsPage::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  // Past this point, mutes and volumes act on the target at once without touching the profile; the
  // other settings wait for Apply.
  if (!widget || loading_) return;
  ApplyProfileSettings::Target& t = ApplyProfileSettings::CurrentTarget();
  if (kind == kEventButtonClicked) {
    if (widget->id == kApply) {
      if (PlayerProfile* current = Current()) {
        SaveToProfile(*current);
        ApplyProfileSettings::Apply(*current, true, false);
      }
    } else if (widget->id == kDefaults) {
      LoadDefaults();
    }
    return;
  }
  if (kind == kEventCheckBoxOn || kind == kEventCheckBoxOff) {
    const bool on = kind == kEventCheckBoxOn;
    switch (widget->id) {
      case kMasterMute: t.MuteMaster(on); break;
      case kEffectsMute: t.MuteEffects(on, 0.0f); break;
      case kMusicMute: t.MuteMusic(on, 0.0f); break;
      case kDialogueMute: t.MuteDialogue(on); break;
      default: break;
    }
    return;
  }
  if (kind == kEventSliderChanged) {
    uint8_t value = 0;
    // Skips a widget that is not a slider, which has no value to pass on.
    if (!SliderByte(widget, value)) return;
    // Scales the byte to 0 to 1: 255 gives 1.0 and 51 gives 0.2. Brightness matches no case below,
    // so moving it changes nothing until Apply.
    const float level = float(value) / 255.0f;
    switch (widget->id) {
      case kMasterVolume: t.SetMasterVolume(level); break;
      case kEffectsVolume: t.SetEffectsVolume(level, 0.0f); break;
      case kMusicVolume: t.SetMusicVolume(level, 0.0f); break;
      case kDialogueVolume: t.SetDialogueVolume(level); break;
      default: break;
    }
    return;
  }
  // Only the profile chooser acts on commit; the display mode, detail and graphics lists are read
  // when the page is saved.
  if (kind == kEventDropDownCommitted && widget->id == kChooser) ChooseProfile();
}
