/*
 * Lets the player edit the staging lobby's game options. OnShow copies the lobby's setup into the
 * controls, the event handlers keep dependent controls in step, and Apply reads the setup again
 * and sends only what differs. The game type decides the level list and whether a time limit can
 * be chosen, while the tournament box fixes fate and resources. Nothing is sent before OK, so
 * Cancel and Escape simply close. Control pointers may be null, and the code tests them before
 * use.
 */
#include "frontend/GameSettingsScreen.h"

#include <string>

#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LevelList.h"
#include "frontend/ScreenManager.h"
#include "frontend/StagingLobby.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"
#include "ui/UIWidget.h"

namespace game_settings {

// A missing list gives -1, which Apply() treats as no choice and so sends nothing for it.
int32_t Selection(const UIDropDownList* d) { return d ? d->FirstSelected() : -1; }

// The entry when listed, else none (a peer's value past the list).
void SelectIfListed(UIDropDownList* d, int32_t entry) {
  if (!d) return;
  // An unsigned setup value above 2147483647 arrives here negative, so the first test turns it
  // away as well.
  if (entry >= 0 && uint32_t(entry) < d->ItemCount()) {
    d->SetSelection(entry);
  } else {
    d->ClearSelection();
    d->SetBoxText(Z_String());
  }
}

bool Checked(const UICheckBox* c) { return c && c->checked; }

}  // namespace game_settings

using namespace game_settings;

// Null when no screen of this kind is registered or the registered one has another type.
GameSettingsScreen* GameSettingsScreen::Instance() {
  return dynamic_cast<GameSettingsScreen*>(ScreenManager::PeekScreen(kKind));
}

bool GameSettingsScreen::CreateFromDefinition(uint32_t handle) {
  // Drops the controls and pointers of an earlier create first, so a failed create leaves none
  // behind.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // A control of the wrong type comes back null, the same as a missing one.
  auto drop = [this](int32_t id) { return dynamic_cast<UIDropDownList*>(GetControlById(id)); };
  auto check = [this](int32_t id) { return dynamic_cast<UICheckBox*>(GetControlById(id)); };
  gameType_ = drop(kGameType);
  fate_ = drop(kFate);
  resources_ = drop(kResources);
  timeLimit_ = drop(kTimeLimit);
  tournament_ = check(kTournament);
  allies_ = check(kAllies);
  allowHandicap_ = check(kAllowHandicap);
  level_.Find(*this, kLevels, kPlayers, kGameTypes, kPreview);
  return true;
}

void GameSettingsScreen::Release() {
  UIScreen::Release();
  gameType_ = fate_ = resources_ = timeLimit_ = nullptr;
  tournament_ = allies_ = allowHandicap_ = nullptr;
  level_.Clear();
}

void GameSettingsScreen::TimeLimitFor(int32_t type, int16_t minutes) {
  if (!timeLimit_) return;
  // Entries stand for 10 to 60 minutes in tens: 30 picks entry 2, 35 also picks 2 by whole
  // division, and 0 or 70 falls back to entry 0. Apply() does the reverse.
  if (type == kTimedGameType) {
    // Only a limit the list has picks its line; any other opens on the first.
    const int32_t entry = minutes >= 10 && minutes <= 60 ? (minutes - 10) / 10 : 0;
    timeLimit_->SetSelection(entry);
    timeLimit_->Enable();
  } else {
    timeLimit_->SetSelection(0);
    // Blanked after the selection, so the box ends up empty whatever SetSelection wrote there.
    timeLimit_->SetBoxText(Z_String());
    timeLimit_->Disable();
  }
  timeLimit_->Show();
}

// While on, both lists are forced to entry 1 and locked. Switching it off only unlocks them: the
// earlier choices aren't kept, so entry 1 stays selected.
void GameSettingsScreen::ApplyTournament() {
  const bool on = Checked(tournament_);
  for (UIDropDownList* d : {fate_, resources_}) {
    if (!d) continue;
    if (on) {
      d->SetSelection(1);
      d->Disable();
    } else {
      d->Enable();
    }
  }
}

void GameSettingsScreen::OnShow() {
  UIScreen::OnShow();
  const StagingLobby::Setup setup = StagingLobby::Read();
  SelectIfListed(gameType_, int32_t(setup.gameType));
  SelectIfListed(fate_, int32_t(setup.fateAcquisition));
  SelectIfListed(resources_, int32_t(setup.startingResources));
  if (tournament_) tournament_->checked = setup.tournament;
  if (allies_) allies_->checked = setup.alliesNearby;
  if (allowHandicap_) allowHandicap_->checked = setup.allowHandicap;
  // Must come after the fate and resource selections and the tournament box are set, because it
  // reads the box and overrides those two lists.
  ApplyTournament();
  if (level_.levels) {
    level_.levels->Clear();
    LevelList::FillControl(*level_.levels, int32_t(setup.gameType));
    // Looked up after the fill, since a level's line depends on which levels the game type lists.
    // A negative line selects nothing but is still passed to Show().
    const int32_t line = LevelList::LineOfLevel(*level_.levels, LevelList::IndexOfPath(setup.mapPath));
    if (line >= 0) level_.levels->SetSelection(line);
    level_.Show(line);
  }
  if (timeLimit_) {
    // The six limits have to be in the list before TimeLimitFor() selects one by position.
    timeLimit_->Clear();
    for (int32_t m = 10; m <= 60; m += 10) timeLimit_->AddItem(Z_String(std::to_string(m).c_str()), m);
  }
  TimeLimitFor(int32_t(setup.gameType), setup.timeLimitMinutes);
}

void GameSettingsScreen::GameTypeChanged() {
  const int32_t type = Selection(gameType_);
  // A timed game starts from the shortest limit.
  TimeLimitFor(type, 10);
  if (!level_.levels) return;
  // Read before the list is cleared, as the selection goes with the old rows.
  const int32_t previous = level_.SelectedLevel();
  level_.levels->Clear();
  // With no game type chosen the list is filled as for type 0.
  LevelList::FillControl(*level_.levels, type < 0 ? 0 : type);
  int32_t line = -1;
  // An empty list leaves line at -1. Otherwise the earlier level is handed on to be selected
  // again, or the first row is taken when there was none.
  if (level_.levels->ItemCount() > 0) {
    if (previous >= 0) {
      line = LevelList::SelectAfterRefill(*level_.levels, previous);
    } else {
      level_.levels->SetSelection(0);
      line = 0;
    }
  }
  level_.Show(line);
}

void GameSettingsScreen::OnScreenResize() {
  UIScreen::OnScreenResize();
  if (!level_.levels) return;
  // The line is saved before the clear and put back by number, because the refill uses the same
  // game type.
  const int32_t line = level_.levels->FirstSelected();
  const int32_t type = Selection(gameType_);
  level_.levels->Clear();
  LevelList::FillControl(*level_.levels, type < 0 ? 0 : type);
  if (line >= 0) level_.levels->SetSelection(line);
  level_.Show(line);
}

void GameSettingsScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  const int32_t id = widget->id;
  switch (kind) {
    case kEventButtonClicked:
      if (id == kOk) Apply();
      else if (id == kCancel) FrontEndFlow::CloseCurrentScreen();
      return;
    case kEventCheckBoxOn:
    case kEventCheckBoxOff:
      // Both check box events end here; ApplyTournament() reads the new state from the box itself.
      if (id == kTournament) ApplyTournament();
      return;
    case kEventTextListSelectionChanged:
      if (id == kLevels && level_.levels) level_.Show(level_.levels->FirstSelected());
      return;
    case kEventDropDownClosed:
      // Handled when the drop-down closes, so the levels aren't refilled while the list is still
      // open.
      if (id == kGameType) GameTypeChanged();
      return;
    default: return;
  }
}

void GameSettingsScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  FrontEndFlow::CloseCurrentScreen();
}

void GameSettingsScreen::Apply() {
  // Read afresh rather than kept from OnShow, so the comparisons use the lobby's setup as it is
  // now.
  const StagingLobby::Setup setup = StagingLobby::Read();
  const StagingLobby::Services& send = StagingLobby::services;
  const int32_t type = Selection(gameType_);
  // Each option that differs, in this order; one without a choice stays.
  if (type == kTimedGameType) {
    const int32_t entry = Selection(timeLimit_);
    // Entry 2 gives 30 minutes, sent only if the setup holds another limit. No selection (-1)
    // would give 0, which the entry test below stops.
    const int16_t minutes = int16_t(entry * 10 + 10);
    if (entry >= 0 && minutes != setup.timeLimitMinutes && send.sendTimeLimit) send.sendTimeLimit(minutes);
  } else if (type >= 0 && setup.timeLimitMinutes != kNoTimeLimit && send.sendTimeLimit) {
    // Leaving the timed type clears the limit, once: a setup that already holds kNoTimeLimit sends
    // nothing, and neither does a missing game type choice.
    send.sendTimeLimit(kNoTimeLimit);
  }
  const int32_t resources = Selection(resources_);
  // The sign test comes before the cast, otherwise -1 would be sent as 4294967295.
  if (resources >= 0 && uint32_t(resources) != setup.startingResources && send.sendStartingResources)
    send.sendStartingResources(uint32_t(resources));
  if (tournament_ && tournament_->checked != setup.tournament && send.sendTournament)
    send.sendTournament(tournament_->checked);
  // Goes out after the time limit, so a receiver gets the new limit before the type it belongs to.
  if (type >= 0 && uint32_t(type) != setup.gameType && send.sendGameType) send.sendGameType(uint32_t(type));
  const int32_t fate = Selection(fate_);
  if (fate >= 0 && uint32_t(fate) != setup.fateAcquisition && send.sendFateAcquisition)
    send.sendFateAcquisition(uint32_t(fate));
  if (allies_ && allies_->checked != setup.alliesNearby && send.sendAlliesNearby) send.sendAlliesNearby(allies_->checked);
  if (allowHandicap_ && allowHandicap_->checked != setup.allowHandicap && send.sendAllowHandicap)
    send.sendAllowHandicap(allowHandicap_->checked);
  const int32_t level = level_.SelectedLevel();
  if (level >= 0) {
    // The lobby identifies a map by path, not by list position, so the level index is translated
    // first. An empty path or the map already set sends nothing.
    const Z_String path = LevelList::PathAt(level);
    if (!path.IsEmpty() && path.Compare(setup.mapPath, true) != 0 && send.sendMap) send.sendMap(path);
  }
  // The next show finds OK up and not hovered.
  if (auto* ok = dynamic_cast<UIButton*>(GetControlById(kOk))) {
    // The screen closes under the pointer, so the button is reset by hand instead of waiting for a
    // mouse event.
    ok->Release(false, 0);
    if (ok->hovered) ok->MouseLeave();
  }
  FrontEndFlow::CloseCurrentScreen();
}
