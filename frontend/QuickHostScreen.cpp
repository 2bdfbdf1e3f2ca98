/*
 * Hosts an online game from a name, a password and a number of players, drawing the level at
 * random among those that fit. OnShow puts the profile's defaults into the shared NetworkGameSetup
 * and presets the controls. CreateGame later takes that setup, adds the dialog's values and the
 * drawn level, stores it and calls the createStagingRoom hook.
 */
#include "frontend/QuickHostScreen.h"

#include <vector>

#include "foundation/Z_Random.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/HostGameScreen.h"
#include "frontend/LevelList.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/ScreenManager.h"
#include "online/OnlineClient.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UIWidget.h"

namespace {
using F = FrontEndFlow;
}  // namespace

QuickHostScreen* QuickHostScreen::Instance() {
  return dynamic_cast<QuickHostScreen*>(ScreenManager::PeekScreen(kKind));
}

Z_Random& QuickHostScreen::LocalRandom() {
  // Seeded once, on first use; later draws carry on the same sequence instead of starting again.
  static Z_Random random = [] {
    Z_Random r;
    r.Seed(F::Now());
    return r;
  }();
  return random;
}

bool QuickHostScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  name_ = dynamic_cast<UIEditBox*>(GetControlById(kName));
  password_ = dynamic_cast<UIEditBox*>(GetControlById(kPassword));
  passwordOn_ = dynamic_cast<UICheckBox*>(GetControlById(kPasswordOn));
  players_ = dynamic_cast<UIDropDownList*>(GetControlById(kPlayers));
  if (password_) password_->SetPassword(true);
  return true;
}

void QuickHostScreen::Release() {
  UIScreen::Release();
  name_ = password_ = nullptr;
  passwordOn_ = nullptr;
  players_ = nullptr;
}

void QuickHostScreen::OnShow() {
  UIScreen::OnShow();
  PlayTimeline();
  // CreateGame disables this button, so a dialog shown again needs it back.
  if (UIWidget* create = GetControlById(kCreate)) create->Enable();
  NetworkGameSetup setup = NetworkGameSetup::Get();
  HostGameScreen::TakeProfileDefaults(setup);
  NetworkGameSetup::Set(setup);
  Z_String format;
  FrontEndLooks::GetScreenText(this, HostGameScreen::kDefaultNameText, format);
  if (name_) name_->SetText(HostGameScreen::FillNameMark(format, OnlineClient::Instance().GetNickName()));
  if (passwordOn_) passwordOn_->checked = false;
  if (password_) password_->ClearText();
  const LevelInfo* level = LevelList::At(LevelList::IndexOfPath(setup.levelPath));
  // The player list starts at two, so a level for 8 selects entry 6. An unknown level or one
  // outside 2 to 8 selects entry 1, which is three players.
  const bool fits = level && level->maxPlayers >= 2 && level->maxPlayers <= 8;
  if (players_) players_->SetSelection(fits ? int32_t(level->maxPlayers) - 2 : 1);
}

void QuickHostScreen::CreateGame() {
  NetworkGameSetup setup = NetworkGameSetup::Get();
  setup.gameName = NetworkGameSetup::Cut(name_ ? name_->text : Z_String());
  // The name is stored before the check, so an empty one also reaches the shared setup though no
  // game is made.
  NetworkGameSetup::Set(setup);
  if (setup.gameName.IsEmpty()) return;
  // The levels of exactly that many players, any game type; else the next
  // larger number, up to eight.
  std::vector<int32_t> fitting;
  // Entry 2 asks for 4 players; if no level has exactly 4, 5 is tried next. The loop ends at the
  // first number with a match, so sizes are not mixed.
  for (uint32_t players = uint32_t((players_ ? players_->FirstSelected() : 0) + 2); players <= 8 && fitting.empty();
       ++players) {
    int32_t cursor = -1;
    for (const LevelInfo* l = LevelList::FirstNode(cursor); l; l = LevelList::NextNode(cursor))
      if (l->maxPlayers == players) fitting.push_back(LevelList::IndexOf(l));
  }
  // No level fits: nothing is drawn and the dialog stays as it is.
  if (fitting.empty()) return;
  setup.password = NetworkGameSetup::Cut(password_ ? password_->text : Z_String());
  setup.passwordOn = passwordOn_ && passwordOn_->checked ? 1 : 0;
  // With three fitting levels the draw is asked for a position from 0 to 2.
  const int32_t level = fitting[size_t(LocalRandom().Range(0, int32_t(fitting.size()) - 1))];
  const LevelInfo* info = LevelList::At(level);
  setup.levelPath = LevelList::PathAt(level);
  // Stored before the hook is called, so the shared setup already holds the password and level by
  // then.
  NetworkGameSetup::Set(setup);
  // Prevents a second click from asking for another room.
  if (UIWidget* create = GetControlById(kCreate)) create->Disable();
  // The room gets the drawn level's size, not the number asked for: if 4 led to a level for 6, it
  // is made for 6. Without a hook no room is requested.
  if (HostGameScreen::createStagingRoom)
    HostGameScreen::createStagingRoom(setup.gameName.GetNarrow(), info ? int32_t(info->maxPlayers) : 0,
                                      setup.password.GetNarrow());
}

void QuickHostScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  if (widget->id == kCreate) CreateGame();
  else if (widget->id == kCancel) F::CloseCurrentScreen();
}

void QuickHostScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  F::CloseCurrentScreen();
}
