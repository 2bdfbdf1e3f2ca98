/*
 * Runs the top menu: it finds its controls by id, shows the descriptions of the button under the
 * pointer and turns clicks into transitions. Choices that need a profile are queued with the
 * front-end flow as pending actions, so they survive a detour through the new-profile screen.
 * Profile creation and version-check results arrive through static functions, which look the menu
 * up again and cope with its absence. The version check shares the session handler and the
 * command-line flag, and both are cleared when it ends or is cancelled.
 */
#include "frontend/MainMenuScreen.h"

#include <string>
#include <string_view>

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/ProfileLists.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIDropDownList.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

void (*MainMenuScreen::applyProfileSettings)() = nullptr;
bool (*MainMenuScreen::nameEntryText)(Z_String& out) = nullptr;

namespace {

using F = FrontEndFlow;

void Dismiss(int32_t) {
  InGameInterface::HideMessageBox();
  InputContextStack::Pop();
}

void ApplySettings() {
  if (MainMenuScreen::applyProfileSettings) MainMenuScreen::applyProfileSettings();
}

// Half way through the closing animation (or once it stands) the next
// screen fades in.
bool TimelineMidpoint(void*) {
  UIScreen* screen = ScreenManager::PeekScreen(F::CurrentKind());
  // A missing screen or a stopped timeline counts as arrived, so the queued fade never waits for
  // an animation that is not running.
  return !screen || !screen->IsTimelinePlaying() || screen->GetTimelinePosition() > 0.5f;
}

// Starts the current screen's closing animation and queues the fade behind it; the condition is
// asked later, against whichever kind is current then.
void FadeOutTo(int32_t kind) {
  if (UIScreen* screen = ScreenManager::PeekScreen(F::CurrentKind())) screen->PlayTimeline();
  F::QueueFadeTo(kind, &TimelineMidpoint, F::kDerive);
}

void ToSinglePlayer(void*) { F::TransitionTo(MainMenuScreen::kSinglePlayerKind); }
void ToMultiplayer(void*) { F::TransitionTo(F::kMultiplayerMenu); }
void ToOptions(void*) { FadeOutTo(MainMenuScreen::kOptionsKind); }
void ToLoadGame(void*) { FadeOutTo(MainMenuScreen::kLoadGameKind); }

void DeleteYes(int32_t) {
  if (MainMenuScreen* menu = MainMenuScreen::Instance()) menu->DeleteSelectedProfile();
}

void RunUpdater(int32_t) { MultiplayerSession::RunUpdater(); }

void OnSessionEvent(int32_t kind, int32_t, int32_t, void*) {
  // Only 5, 6 and 7 are check results; other session events are ignored here.
  if (kind >= 5 && kind <= 7) MainMenuScreen::OnVersionCheckResult(kind);
}

// Trims spaces, tabs and line ends at both ends.
Z_String Trimmed(const Z_String& in) {
  const std::u16string w(in.GetWide());
  // The kept text is the half-open range b to e. For a space, "Bob", a space and a tab, b stops at
  // 1 and e at 4, which leaves three characters. A blank text ends with b equal to e and gives an
  // empty string.
  size_t b = 0, e = w.size();
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (b < e && space(w[b])) ++b;
  while (e > b && space(w[e - 1])) --e;
  return Z_String(w.substr(b, e - b).c_str());
}

// The dot is among the refused characters, so "a.b" cannot be a file name although it is a valid
// profile name.
bool IsFileNameSafe(const Z_String& name) {
  for (char16_t c : std::u16string(name.GetWide()))
    if (c < 0x20 || std::u16string_view(u"\"*./:<>?\\|").find(c) != std::u16string_view::npos) return false;
  return ProfileManager::HasVisibleCharacter(name);
}

// A file name of the profile's id for names that cannot be one; another
// number when a profile has it already.
void MadeUpFileName(PlayerProfile& profile) {
  // Counting starts at the id: with id 4 and "player4" held by another profile, "player5" is tried
  // next. The profile itself is skipped, so its own present file name never blocks a candidate.
  for (uint32_t n = profile.id;; ++n) {
    const Z_String candidate(("player" + std::to_string(n)).c_str());
    bool taken = false;
    for (PlayerProfile* p = ProfileManager::FirstProfile(); p; p = ProfileManager::NextProfile())
      if (p != &profile && Z_String(p->info.fileName).Compare(candidate, false) == 0) taken = true;
    if (!taken) {
      profile.info.fileName = candidate;
      return;
    }
  }
}

}  // namespace

MainMenuScreen* MainMenuScreen::Instance() {
  // Null when the registry holds no main menu, so callers must check the result.
  return dynamic_cast<MainMenuScreen*>(ScreenManager::PeekScreen(F::kMainMenu));
}

bool MainMenuScreen::CreateFromDefinition(uint32_t handle) {
  // Old control pointers are dropped before the build, so a failed one leaves none behind.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  profiles_ = dynamic_cast<UIDropDownList*>(GetControlById(kProfiles));
  deleteProfile_ = GetControlById(kDeleteProfile);
  // The order must match the rows of kDescriptions: index i belongs to highlight group i + 1.
  const int32_t ids[5] = {kSinglePlayer, kLoadGame, kMultiplayer, kOptions, kQuit};
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = GetControlById(ids[i]);
    for (int j = 0; j < 2; ++j) descriptions_[i][j] = GetControlById(kDescriptions[i][j]);
  }
  // The version label: its text is a format whose first "%s" takes the
  // program's version (any other "%" stays as written).
  if (UIWidget* label = GetControlById(kVersionLabel)) {
    Z_String format;
    FrontEndLooks::GetScreenText(this, kVersionText, format);
    std::u16string text(format.GetWide());
    const size_t at = text.find(u"%s");
    const std::u16string version(Z_String(kProgramVersion).GetWide());
    // The 2 is the length of "%s". "Version %s" has it at position 8 and becomes "Version
    // 1.01.0011"; a text without it is shown unchanged, and an empty one gives the bare version.
    if (at != std::u16string::npos) text.replace(at, 2, version);
    else if (text.empty()) text = version;
    if (auto* l = dynamic_cast<UILabel*>(label)) l->SetText(Z_String(text.c_str()));
  }
  return true;
}

void MainMenuScreen::Release() {
  UIScreen::Release();
  profiles_ = nullptr;
  deleteProfile_ = nullptr;
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = nullptr;
    descriptions_[i][0] = descriptions_[i][1] = nullptr;
  }
}

void MainMenuScreen::OnShow() {
  UIScreen::OnShow();
  // No group has the value -1, so the SetHighlight(1) below gets past its same-group return and
  // sets the descriptions afresh.
  highlight_ = -1;
  InGameInterface::FadeConsoleOut();
  SetHighlight(1);
  // Back from the single-player menu the menu is there at once.
  if (F::previousKind != kSinglePlayerKind) F::FadeIn();
  RefreshProfiles();
  if (F::commandLineGame) {
    // The dialog must come before the check: a check that cannot start reports its result at once,
    // and that message has to replace this one.
    ShowChecking(false);
    StartVersionCheck();
  }
}

void MainMenuScreen::RefreshProfiles() {
  if (profiles_) ProfileLists::FillProfileList(*profiles_);
  if (!deleteProfile_) return;
  if (ProfileManager::FirstProfile()) deleteProfile_->Enable();
  else deleteProfile_->Disable();
}

// Groups count from 1. Any other value hides all the descriptions and shows none.
void MainMenuScreen::SetHighlight(int32_t group) {
  if (group == highlight_) return;
  highlight_ = group;
  for (int i = 0; i < 5; ++i)
    for (UIWidget* w : descriptions_[i])
      if (w) w->Hide();
  if (group < 1 || group > 5) return;
  for (UIWidget* w : descriptions_[group - 1])
    if (w) w->Show();
}

void MainMenuScreen::OnMouseMove(float x, float y, uint32_t modifiers) {
  UIScreen::OnMouseMove(x, y, modifiers);
  if (!IsInputEnabled()) return;
  // Groups in the order the buttons are asked: single player, load game,
  // multiplayer, options, quit.
  const int32_t groups[5] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    UIWidget* b = buttons_[i];
    // Disabled buttons are passed over. When the pointer is over no button the loop ends without a
    // call, so the last descriptions stay up.
    if (b && !b->disabled && b->HitTest(x, y)) {
      SetHighlight(groups[i]);
      return;
    }
  }
}

void MainMenuScreen::RunWithProfile(void (*action)(void*)) {
  // The action is queued before the profile test because both branches rely on it: one processes
  // it now, the other leaves it pending for the new-profile screen. Without a profileExists hook a
  // profile is taken to exist.
  F::QueueAction(action, nullptr, F::kPending);
  const bool exists = !F::services.profileExists || F::services.profileExists();
  if (exists) F::ProcessScreenMessages(F::kPending);
  else F::GoTo(F::kNewProfile);
}

void MainMenuScreen::ShowText(uint32_t textId, bool yesNo, bool modal) {
  Z_String text;
  FrontEndLooks::GetScreenText(this, textId, text);
  // A modal box closes itself after the answer and needs no callback for that; any other box stays
  // up until Dismiss hides it and pops its input context.
  if (yesNo) InGameInterface::ShowYesNo(text.GetWide(), &RunUpdater, modal ? nullptr : &Dismiss, false, false, modal);
  else InGameInterface::ShowMessage(text.GetWide(), modal ? nullptr : &Dismiss, false, false, modal);
}

void MainMenuScreen::ShowChecking(bool singleButton) {
  Z_String text;
  FrontEndLooks::GetScreenText(this, kCheckingText, text);
  if (singleButton) InGameInterface::ShowNotice(text.GetWide(), &CancelVersionCheck, false, false, true);
  else InGameInterface::ShowMessage(text.GetWide(), &CancelVersionCheck, false, false, true);
}

void MainMenuScreen::StartVersionCheck() {
  MultiplayerSession::SetEventHandler(&OnSessionEvent, this);
  // The handler is set before the check starts, so no early event is lost. A check that cannot
  // start is reported like result 5, no newer version.
  if (!MultiplayerSession::CheckVersion()) OnVersionCheckResult(5);
}

void MainMenuScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  if (kind == kEventDropDownClosed && widget == profiles_) {
    // The list can close with nothing selected; the current profile then stays as it is.
    if (profiles_->FirstSelected() < 0) return;
    if (ProfileLists::ApplyChosenProfile(*profiles_)) ApplySettings();
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kSinglePlayer: RunWithProfile(&ToSinglePlayer); break;
    case kMultiplayer: RunWithProfile(&ToMultiplayer); break;
    case kOptions: RunWithProfile(&ToOptions); break;
    case kLoadGame: RunWithProfile(&ToLoadGame); break;
    case kQuit: FadeOutTo(F::kQuitConfirm); break;
    case kDeleteProfile: {
      Z_String text;
      FrontEndLooks::GetScreenText(this, kDeleteProfileText, text);
      InGameInterface::ShowYesNo(text.GetWide(), &DeleteYes, &Dismiss, false, false, false);
      break;
    }
    case kNewProfile:
      // All of this is queued before the screen changes, so the name entry finds the creation step
      // already pending when the name is confirmed.
      F::QueuePlayTimeline(kNameEntryKind, F::kImmediate);
      F::QueueAction(&CreateProfileFromName, nullptr, F::kPending);
      F::GoTo(kNameEntryKind);
      break;
    case kVersionCheck:
      ShowChecking(true);
      StartVersionCheck();
      break;
    default: break;
  }
}

void MainMenuScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  F::FadeTo(F::kQuitConfirm);
}

void MainMenuScreen::CreateProfileFromName(void*) {
  MainMenuScreen* menu = Instance();
  Z_String typed;
  if (nameEntryText) nameEntryText(typed);
  // The stored name is at most the profile field's length: the checks look
  // at what would be stored.
  Z_String name = Trimmed(typed);
  // The second trim is needed because the cut can expose a space: 30 letters, a space and more
  // text are cut to 31 characters, then trimmed to 30.
  if (name.GetLength() > 31) name = Trimmed(Z_String(std::u16string(name.GetWide()).substr(0, 31).c_str()));
  if (name.IsEmpty()) return;
  uint32_t refusal = 0;
  if (ProfileManager::FindProfile(name)) refusal = kNameTakenText;
  else if (!ProfileManager::HasVisibleCharacter(name)) refusal = kBlankNameText;
  if (refusal == 0) {
    PlayerProfile* profile = ProfileManager::CreateProfile();
    if (!profile) return;
    // The name must be stored before SetCurrentProfile, which picks the profile by name, and the
    // changed mark set before SaveChangedProfiles.
    profile->info.name = name;
    profile->info.onlineName = name;
    if (IsFileNameSafe(name)) profile->info.fileName = name;
    else MadeUpFileName(*profile);
    profile->changed = 1;
    ProfileManager::SetCurrentProfile(name);
    ProfileManager::SaveChangedProfiles();
    if (menu) menu->RefreshProfiles();
    F::CloseCurrentScreen();
    return;
  }
  if (menu) menu->ShowText(refusal, false, false);
  // The next confirmation of the name entry tries again.
  F::QueueAction(&CreateProfileFromName, nullptr, F::kPending);
}

void MainMenuScreen::DeleteSelectedProfile() {
  if (profiles_) {
    Z_String removed;
    // The steps depend on each other from left to right: only after a successful deletion, with a
    // row still selected, is that profile applied and its settings after it.
    if (ProfileLists::DeleteChosenProfile(*profiles_, removed) && profiles_->FirstSelected() >= 0 &&
        ProfileLists::ApplyChosenProfile(*profiles_))
      ApplySettings();
  }
  if (deleteProfile_) {
    if (profiles_ && profiles_->ItemCount() > 0) deleteProfile_->Enable();
    else deleteProfile_->Disable();
  }
  // The delete question is not modal, so it has to be taken down here.
  Dismiss(0);
}

void MainMenuScreen::OnVersionCheckResult(int32_t result) {
  MainMenuScreen* menu = Instance();
  if (menu) {
    if (result == 5) {
      menu->ShowText(kNoNewerText, false, true);
    } else if (result == 6) {
      menu->ShowText(kNewerText, true, true);
    } else if (result == 7) {
      uint32_t text = kNewerOptionalText;
      // A command-line game waits: a join has a connect address, a host not.
      if (F::commandLineGame) text = F::commandLineJoin ? kNewerJoinText : kNewerHostText;
      menu->ShowText(text, true, true);
    }
  }
  // Cleared last, because the choice of text above still reads the command-line flag.
  MultiplayerSession::ClearHandlers();
  F::commandLineGame = 0;
}

void MainMenuScreen::CancelVersionCheck(int32_t) {
  // With the handlers gone, a result that comes after the cancel no longer reaches the menu.
  MultiplayerSession::ClearHandlers();
  F::commandLineGame = 0;
}
