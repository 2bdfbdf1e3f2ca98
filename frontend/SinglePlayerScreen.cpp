/*
 * Runs the single-player menu: hovering switches the description texts, and a click sets the
 * campaign side and tutorial mode before it leaves for the chosen screen. CreateFromDefinition
 * looks the controls up and Release drops them again. The evil campaign may first raise a yes/no
 * box, whose answer arrives in static callbacks; a yes marks unlockPending_, and the next Update
 * starts the campaign from there.
 */
#include "frontend/SinglePlayerScreen.h"

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

// The buttons in the order the pointer asks them, with their highlights.
constexpr int32_t kHoverOrder[5] = {SinglePlayerScreen::kGoodCampaign, SinglePlayerScreen::kEvilCampaign,
                                    SinglePlayerScreen::kBack, SinglePlayerScreen::kSkirmish,
                                    SinglePlayerScreen::kTutorials};
// Matched to kHoverOrder by position: the third button asked is back, and its highlight is 6.
constexpr int32_t kHoverHighlight[5] = {2, 3, 6, 4, 5};

// Handed to the queued fade by GoTo. A stopped timeline counts as past the midpoint, so the test
// also holds once Update has halted the animation at kRestPosition, short of 0.5.
bool PastMidpoint(void* screen) {
  auto* s = static_cast<UIScreen*>(screen);
  return !s || !s->IsTimelinePlaying() || s->GetTimelinePosition() > 0.5f;
}

// The evil side counts as unlocked through the profile's screen byte.
bool EvilSideUnlocked(const PlayerProfile* p) { return p && p->profileScreenByte != 0; }

}  // namespace

// PeekScreen does not build, so the result can be a screen without controls.
SinglePlayerScreen* SinglePlayerScreen::Instance() {
  return dynamic_cast<SinglePlayerScreen*>(ScreenManager::PeekScreen(8));
}

bool SinglePlayerScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // The two arrays are ordered differently: buttons_ follows the hover order, pairs_ the
  // highlights. Back is buttons_[2], but its texts are pairs_[4].
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = GetControlById(kHoverOrder[i]);
    for (int j = 0; j < 2; ++j) pairs_[i][j] = GetControlById(kPairs[i][j]);
  }
  return true;
}

void SinglePlayerScreen::Release() {
  UIScreen::Release();
  for (int i = 0; i < 5; ++i) buttons_[i] = pairs_[i][0] = pairs_[i][1] = nullptr;
}

void SinglePlayerScreen::OnShow() {
  UIScreen::OnShow();
  unlockPending_ = false;
  PlayTimeline();
  // Coming from the main menu the opening plays on; from anywhere else it
  // starts over and the screen fades in.
  if (F::previousKind != F::kMainMenu) {
    SkipToNextTimedEntry();
    ApplyTimelinePosition();
    StopTimeline();
    F::FadeIn();
  }
  // SetHighlight returns early when the value is unchanged. Without this reset, reopening with
  // highlight 2 still stored would leave the texts as they were.
  highlight_ = -1;
  SetHighlight(2);
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  // A profile with this progress bit gets the evil side opened here, so the click finds it
  // unlocked and no question appears.
  if (p && !EvilSideUnlocked(p) && p->IsProgressBitSet(kEvilSideBit)) p->profileScreenByte = 1;
}

void SinglePlayerScreen::SetHighlight(int32_t highlight) {
  if (highlight == highlight_) return;
  highlight_ = highlight;
  for (auto& pair : pairs_)
    for (UIWidget* w : pair)
      if (w) w->Hide();
  // Highlights start at 2, so 4 picks pairs_[2], the texts 637 and 638. A value outside 2 to 6
  // leaves the pairs hidden.
  if (highlight < 2 || highlight > 6) return;
  for (UIWidget* w : pairs_[highlight - 2])
    if (w) w->Show();
}

// Moving off the buttons changes nothing: the last highlight stays.
void SinglePlayerScreen::OnMouseMove(float x, float y, uint32_t modifiers) {
  UIScreen::OnMouseMove(x, y, modifiers);
  if (!IsInputEnabled()) return;
  for (int i = 0; i < 5; ++i) {
    UIWidget* b = buttons_[i];
    if (b && !b->disabled && b->HitTest(x, y)) {
      SetHighlight(kHoverHighlight[i]);
      return;
    }
  }
}

// Input goes off first, so a second click cannot queue another change while the fade is pending.
void SinglePlayerScreen::GoTo(int32_t kind) {
  ScreenManager::DisableAllInput();
  PlayTimeline();
  F::QueueFadeTo(kind, &PastMidpoint, F::kDerive, this);
}

void SinglePlayerScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (unlockPending_) {
    // Cleared before the change starts, so one yes leads to one transition.
    unlockPending_ = false;
    F::tutorialMode = 0;
    F::campaignSide = 1;
    GoTo(F::kCampaignMap);
  }
  // A frame can overshoot the resting point, say to 0.40, so the position is set back to it and
  // applied to the controls.
  if (IsTimelinePlaying() && GetTimelinePosition() >= kRestPosition) {
    StopTimeline();
    SetTimelinePosition(kRestPosition);
    ApplyTimelinePosition();
  }
}

// The box is closed and its input context popped before the early return, so neither stays behind
// when there is no screen or profile. The callback gets no screen pointer and has to look it up.
void SinglePlayerScreen::UnlockYes(int32_t) {
  InGameInterface::HideMessageBox();
  InputContextStack::Pop();
  SinglePlayerScreen* screen = Instance();
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (!screen || !p) return;
  screen->unlockPending_ = true;
  p->profileScreenByte = 1;
  p->changed = 1;
  ProfileManager::SaveChangedProfiles();
}

// The profile is left untouched, so the next click on the evil campaign asks again.
void SinglePlayerScreen::UnlockNo(int32_t) {
  InGameInterface::HideMessageBox();
  InputContextStack::Pop();
}

void SinglePlayerScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kGoodCampaign:
      F::campaignSide = 0;
      F::tutorialMode = 0;
      GoTo(F::kCampaignMap);
      break;
    case kEvilCampaign:
      if (EvilSideUnlocked(ProfileManager::GetCurrentProfile())) {
        F::campaignSide = 1;
        F::tutorialMode = 0;
        GoTo(F::kCampaignMap);
      } else {
        Z_String text;
        FrontEndLooks::GetScreenText(this, kUnlockQuestionText, text);
        InGameInterface::ShowYesNo(text.GetWide(), &UnlockYes, &UnlockNo, false, false, false);
      }
      break;
    case kSkirmish:
      F::campaignSide = -1;
      F::tutorialMode = 0;
      GoTo(kSkirmishKind);
      break;
    case kTutorials:
      F::campaignSide = -1;
      F::tutorialMode = 1;
      GoTo(F::kTutorials);
      break;
    case kBack:
      F::campaignSide = -1;
      F::tutorialMode = 0;
      // Drops a yes that Update has not acted on yet; otherwise it could still send the player to
      // the campaign map after going back.
      unlockPending_ = false;
      F::TransitionTo(F::kMainMenu);
      break;
    default: break;
  }
}

void SinglePlayerScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  unlockPending_ = false;
  F::TransitionTo(F::kMainMenu);
}
