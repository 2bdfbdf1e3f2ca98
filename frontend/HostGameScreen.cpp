/*
 * Collects the choices for a new multiplayer game and turns them into the shared NetworkGameSetup.
 * Showing the dialog seeds that setup from the profile and fills the widgets from it; a change of
 * game type refills the level list and is stored at once. Creating the game re-reads the setup,
 * adds name, password, level and time limit, writes it back and then starts either a local session
 * or an online staging room. Level list lines and level indices are different numbers: the item's
 * value links them.
 */
#include "frontend/HostGameScreen.h"

#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/ScreenManager.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

void ShowIf(UIWidget* w, bool on) {
  if (!w) return;
  if (on) w->Show();
  else w->Hide();
}

void Enable(UIWidget* w, bool on) {
  if (!w) return;
  if (on) w->Enable();
  else w->Disable();
}

void CreateOnlineRoom(const char* name, int32_t maxPlayers, const char* password) {
  OnlineClient::Instance().CreateStagingRoom(name, maxPlayers, password);
}

}  // namespace

// A replaceable hook: CreateGame calls it for online games and skips the call when it is null.
void (*HostGameScreen::createStagingRoom)(const char*, int32_t, const char*) = &CreateOnlineRoom;

HostGameScreen* HostGameScreen::Instance() { return dynamic_cast<HostGameScreen*>(ScreenManager::PeekScreen(kKind)); }

bool HostGameScreen::CreateFromDefinition(uint32_t handle) {
  // Clears the widget pointers first, so a failed creation leaves them null instead of pointing at
  // widgets of an earlier one.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  name_ = dynamic_cast<UIEditBox*>(GetControlById(kName));
  password_ = dynamic_cast<UIEditBox*>(GetControlById(kPassword));
  passwordOn_ = dynamic_cast<UICheckBox*>(GetControlById(kPasswordOn));
  randomMap_ = dynamic_cast<UICheckBox*>(GetControlById(kRandomMap));
  players_ = dynamic_cast<UIDropDownList*>(GetControlById(kPlayers));
  gameType_ = dynamic_cast<UIDropDownList*>(GetControlById(kGameType));
  levels_ = dynamic_cast<UITextList*>(GetControlById(kLevels));
  levelCaption_ = dynamic_cast<UILabel*>(GetControlById(kLevelCaption));
  preview_ = dynamic_cast<UIImage*>(GetControlById(kPreview));
  // The password is masked and never leaves the box.
  if (password_) password_->SetPassword(true);
  captionTaken_ = false;
  return true;
}

void HostGameScreen::Release() {
  UIScreen::Release();
  name_ = password_ = nullptr;
  passwordOn_ = randomMap_ = nullptr;
  players_ = gameType_ = nullptr;
  levels_ = nullptr;
  levelCaption_ = nullptr;
  preview_ = nullptr;
  captionTaken_ = false;
}

// Replaces the mark by deleting and inserting, not by formatting, so a percent sign in the
// player's name is harmless. "%s's game" with the name "Ann" gives "Ann's game"; a format without
// the mark comes back unchanged.
Z_String HostGameScreen::FillNameMark(const Z_String& format, const Z_String& name) {
  Z_String out = format;
  const int32_t at = format.Find(Z_String(u"%s"));
  if (at < 0) return out;
  out.Delete(at, 2);
  out.Insert(name, at);
  return out;
}

Z_String HostGameScreen::PlayerName() {
  if (LeaveOnlinePlay::online) return OnlineClient::Instance().GetNickName();
  Z_String name;
  ProfileManager::GetCurrentPlayerName(name);
  return name;
}

// Without a profile just the level path is set, and the other options keep the values the setup
// came with.
void HostGameScreen::TakeProfileDefaults(NetworkGameSetup& setup) {
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  // The last map's path; the list's first level when the name is none of its own.
  setup.levelPath = LevelList::PathForName(p ? Z_String(p->setup.lastLevel) : Z_String());
  if (!p) return;
  setup.alliesNearby = p->setup.bytes[ProfileSetupPrefs::kAlliesNearby];
  setup.allowHandicap = p->setup.bytes[ProfileSetupPrefs::kAllowHandicap];
  setup.tournament = p->setup.bytes[ProfileSetupPrefs::kTournament];
  setup.gameType = uint32_t(p->setup.values[ProfileSetupPrefs::kGameType]);
  setup.fateAcquisition = uint32_t(p->setup.values[ProfileSetupPrefs::kFate]);
  setup.startingResources = uint32_t(p->setup.values[ProfileSetupPrefs::kResources]);
}

// Returns the index into LevelList stored in the selected item, not the line number, or -1 when
// there is no list, selection or item.
int32_t HostGameScreen::SelectedLevel() const {
  if (!levels_) return -1;
  const int32_t line = levels_->FirstSelected();
  const UITextListItem* item = line >= 0 ? levels_->ItemAt(uint32_t(line)) : nullptr;
  return item ? item->value : -1;
}

// Entry 0 of the drop-down stands for two players, so a level for 4 selects entry 2. An unknown
// level selects entry 6, eight players, and a count outside 2 to 8 leaves the selection alone.
void HostGameScreen::SetPlayersFromLevel(int32_t level) {
  const LevelInfo* info = LevelList::At(level);
  if (!players_) return;
  if (!info) players_->SetSelection(6);
  else if (info->maxPlayers >= 2 && info->maxPlayers <= 8) players_->SetSelection(int32_t(info->maxPlayers) - 2);
}

void HostGameScreen::ShowLevel(int32_t line) {
  // The label's own text is kept once, before the first change. Each call builds on that copy;
  // appending to the label itself would pile up one player count after another.
  if (!captionTaken_) {
    if (levelCaption_) caption_ = levelCaption_->text;
    captionTaken_ = true;
  }
  const UITextListItem* item = levels_ && line >= 0 ? levels_->ItemAt(uint32_t(line)) : nullptr;
  const LevelInfo* level = item ? LevelList::At(item->value) : nullptr;
  if (levelCaption_) {
    Z_String text = caption_;
    if (level) {
      text.AppendWide(u" ");
      text.Append(GameOptionTexts::PlayerCountText(int32_t(level->maxPlayers)));
    }
    levelCaption_->SetText(text);
  }
  LevelList::ShowPreview(preview_, item ? item->value : -1);
}

// Swaps the level list with its frames and preview for the player count, which restarts at entry
// 0, two players, whenever the random map is turned on.
void HostGameScreen::ApplyRandomMapSwitch(bool on) {
  ShowIf(GetControlById(kRandomFrames[0]), on);
  for (int32_t id : kListFrames) ShowIf(GetControlById(id), !on);
  ShowIf(preview_, !on);
  ShowIf(levels_, !on);
  ShowIf(players_, on);
  Enable(players_, on);
  ShowIf(GetControlById(kRandomFrames[1]), on);
  if (on && players_) players_->SetSelection(0);
}

void HostGameScreen::OnShow() {
  UIScreen::OnShow();
  PlayTimeline();
  NetworkGameSetup setup = NetworkGameSetup::Get();
  TakeProfileDefaults(setup);
  setup.difficulty = 1;
  const bool timed = setup.gameType == kTimedGameType;
  // The timed type gets 10 minutes here, but CreateGame sets the limit again, to 30, so this value
  // holds just while the dialog is open.
  setup.timeLimitMinutes = timed ? kShownTimeLimit : NetworkGameSetup::kNoTimeLimit;
  setup.timeLimitOn = timed ? 1 : 0;
  NetworkGameSetup::Set(setup);
  Z_String format;
  FrontEndLooks::GetScreenText(this, kDefaultNameText, format);
  if (name_) name_->SetText(FillNameMark(format, PlayerName()));
  if (passwordOn_) passwordOn_->checked = false;
  if (password_) password_->ClearText();
  if (players_) players_->SetSelection(1);
  if (randomMap_) randomMap_->checked = false;
  // The box was cleared by writing its field, so the matching widgets are brought in line by hand.
  ApplyRandomMapSwitch(false);
  if (gameType_) gameType_->SetSelection(int32_t(setup.gameType));
  if (levels_) {
    levels_->Clear();
    LevelList::FillControl(*levels_, int32_t(setup.gameType));
    const int32_t level = LevelList::IndexOfPath(setup.levelPath);
    if (level >= 0) {
      const int32_t line = LevelList::SelectAfterRefill(*levels_, level);
      ShowLevel(line);
      SetPlayersFromLevel(SelectedLevel());
    } else {
      // No level matches the path: the caption goes back to its plain text and the player count
      // keeps the entry set above.
      ShowLevel(-1);
    }
  }
  Enable(GetControlById(kCancel), true);
  Enable(GetControlById(kCreate), true);
}

void HostGameScreen::GameTypeChanged() {
  if (!levels_ || !gameType_) return;
  const int32_t type = gameType_->FirstSelected() < 0 ? 0 : gameType_->FirstSelected();
  // Read before the list is cleared, since the selection is lost with the items.
  const int32_t previous = SelectedLevel();
  levels_->Clear();
  LevelList::FillControl(*levels_, type);
  NetworkGameSetup setup = NetworkGameSetup::Get();
  setup.gameType = uint32_t(type);
  // Stored now because CreateGame takes the type for a random map from the setup, not from the
  // drop-down.
  NetworkGameSetup::Set(setup);
  int32_t line = -1;
  if (levels_->ItemCount() > 0) {
    // An earlier level is handed on to be selected again in the new list; without one the first
    // line is taken. An empty list leaves the line at -1, which shows no level.
    if (previous >= 0) {
      line = LevelList::SelectAfterRefill(*levels_, previous);
    } else {
      levels_->SetSelection(0);
      line = 0;
    }
  }
  ShowLevel(line);
  SetPlayersFromLevel(SelectedLevel());
}

void HostGameScreen::OnScreenResize() {
  UIScreen::OnScreenResize();
  if (!levels_) return;
  // The line number is enough to restore the selection, as the list is refilled for the same game
  // type.
  const int32_t line = levels_->FirstSelected();
  const int32_t type = gameType_ && gameType_->FirstSelected() >= 0 ? gameType_->FirstSelected() : 0;
  levels_->Clear();
  LevelList::FillControl(*levels_, type);
  levels_->SetSelection(line);
  ShowLevel(levels_->FirstSelected());
}

void HostGameScreen::CreateGame() {
  const bool online = LeaveOnlinePlay::online != 0;
  const bool random = randomMap_ && randomMap_->checked;
  NetworkGameSetup setup = NetworkGameSetup::Get();
  // The level first: without one nothing happens and the buttons stay.
  int32_t level = -1;
  if (random) {
    // Entry to player count, the reverse of SetPlayersFromLevel: entry 3 asks for a level for 5
    // players.
    const int32_t players = (players_ ? players_->FirstSelected() : 0) + 2;
    level = LevelList::RandomLevelIndex(players, int32_t(setup.gameType));
  } else {
    level = SelectedLevel();
    if (gameType_ && gameType_->FirstSelected() >= 0) setup.gameType = uint32_t(gameType_->FirstSelected());
  }
  const LevelInfo* info = LevelList::At(level);
  if (!info) return;
  setup.gameName = NetworkGameSetup::Cut(name_ ? name_->text : Z_String());
  setup.password = NetworkGameSetup::Cut(password_ ? password_->text : Z_String());
  setup.passwordOn = passwordOn_ && passwordOn_->checked ? 1 : 0;
  setup.levelPath = LevelList::PathAt(level);
  // The slots come from the level found, also for a random map, and not from the number picked in
  // the drop-down.
  setup.maxPlayers = info->maxPlayers;
  const bool timed = setup.gameType == kTimedGameType;
  setup.timeLimitMinutes = timed ? kCreatedTimeLimit : NetworkGameSetup::kNoTimeLimit;
  setup.timeLimitOn = timed ? 1 : 0;
  // Written before the session hosts: its listing carries the name.
  NetworkGameSetup::Set(setup);
  if (!online) {
    NetworkGameSetup::TakeHostSlot();
    // Mode 1 is set only when the session is not in it yet, while the player limit is renewed each
    // time.
    if (MultiplayerSession::Mode() != 1) MultiplayerSession::SetMode(1, false);
    MultiplayerSession::SetMaxPlayers(info->maxPlayers, true);
  }
  if (online) {
    if (createStagingRoom)
      createStagingRoom(setup.gameName.GetNarrow(), int32_t(setup.maxPlayers), setup.password.GetNarrow());
  } else {
    F::FadeTo(kStagingKind);
    F::Payload leave;
    // The condition ties the queued leave message to the end of the fade started above.
    leave.condition = &F::NoFadeRunning;
    F::QueueScreenMessage(leave, F::kLeaveKind, F::kDerive);
  }
  // Stops a second click from creating the game twice. OnShow enables both buttons again.
  Enable(GetControlById(kCreate), false);
  Enable(GetControlById(kCancel), false);
}

void HostGameScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  switch (kind) {
    case kEventButtonClicked:
      if (widget->id == kCreate) CreateGame();
      else if (widget->id == kCancel) F::CloseCurrentScreen();
      return;
    case kEventCheckBoxOn:
    case kEventCheckBoxOff:
      if (widget->id == kRandomMap) ApplyRandomMapSwitch(kind == kEventCheckBoxOn);
      return;
    case kEventTextListSelectionChanged:
      if (widget == levels_) ShowLevel(levels_->FirstSelected());
      return;
    case kEventDropDownClosed:
      if (widget == gameType_) GameTypeChanged();
      return;
    default: return;
  }
}

void HostGameScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  F::CloseCurrentScreen();
}
