#include "game/ChatHooks.h"

#include <algorithm>
#include <string>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frontend/ChatRecipientsPanel.h"
#include "frontend/ChatState.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameLobby.h"
#include "game/GameSetup.h"
#include "game/StartUp.h"
#include "hud/SelectionInfoPanel.h"
#include "net/Z_Session.h"
#include "online/OnlineSettings.h"
#include "online/VersionCheck.h"
#include "ui/UIManager.h"

namespace {

bool SlotOf(int32_t index, ChatState::Slot& out) {
  if (index < 0 || index >= int32_t(GameSetup::kSlotCount)) return false;
  const GameSetup::Slot& s = GameSetup::Instance().slots[index];
  out.used = s.occupied != 0;
  out.human = s.kind == 3;
  out.team = s.team;
  out.name = s.name;
  out.colour = FrontEndLooks::GetPlayerColor(uint32_t(std::max(s.colour, 0)));
  const Player* player = PlayerManager::GetPlayer(index);
  out.active = player ? player->active != 0 : out.used;
  const int32_t local = ChatState::LocalSlot();
  out.ally = index == local || PlayerManager::AreAllied(local, index);
  return true;
}

// The session's slot while in one; the battle's local player otherwise.
int32_t LocalSlot() {
  if (Z_Session::Instance().InSession()) return Z_Session::Instance().GetLocalPlayerId();
  return PlayerManager::GetLocalPlayerIndex();
}

void ClearTicking() { GameFrame::ticking = 0; }

ChatRecipientsPanel* Panel() {
  return dynamic_cast<ChatRecipientsPanel*>(ScreenManager::PeekScreen(ChatRecipientsPanel::kKind));
}

bool PanelSliding() {
  const ChatRecipientsPanel* panel = Panel();
  return panel && panel->IsCreated() && panel->Sliding();
}

void SlidePanelOut() {
  if (ChatRecipientsPanel* panel = Panel(); panel && panel->IsCreated()) panel->StartSlideOut(false);
}

// The HUD's menu buttons as the front end's hooks answer them.
void (*gMenuButtons)(int32_t control) = nullptr;

// The HUD's chat button (2) opens the panel, or slides an open one out (not
// while it slides); the other common buttons go to the menus.
void HudCommonButton(int32_t control) {
  if (control != 2) {
    if (gMenuButtons) gMenuButtons(control);
    return;
  }
  ChatRecipientsPanel* panel = Panel();
  if (!panel || !panel->IsCreated() || panel->Sliding() || !UIManager::IsScreenShown(panel)) return;
  if (panel->IsHidden()) panel->Unhide();
  else panel->StartSlideOut(false);
}

void ResetSlots() { GameSetup::Instance().ResetSlots(); }
void SetClockSetting(uint32_t value) { GameSetup::Instance().SetClockSetting(value); }
void StampRestart() { Application::Instance().StampRestart(GameClock::TickCount()); }
void ReturnToLocalGame() {
  GameClock::Instance().LevelInit(GameClock::TickCount());
  Application::Instance().SetState(kStateBattle);
}

}  // namespace

namespace {

// The message-of-the-day request after an account login: the web service
// is told this copy went online; the answer is not read.
void RequestMotd(int32_t userId) {
  const std::string server = OnlineSettings::WebUrl();
  if (server.empty()) return;
  const std::string version = std::to_string(StartUpState::onlineValues[1]);
  VersionCheck::SendMotdRequest(server, userId, StartUpState::onlineValues[0], version.c_str(),
                                StartUpState::onlineValues[2], false);
}

}  // namespace

void ChatHooks::Install() {
  ChatState::Services& chat = ChatState::services;
  chat.slot = &SlotOf;
  chat.localSlot = &LocalSlot;
  chat.sendTeam = &GameLobby::SendTeamChat;
  chat.sendAll = &GameLobby::SendChatToAll;
  chat.sendPrivate = &GameLobby::SendPrivateChat;
  chat.clearTicking = &ClearTicking;
  FrontEndFlow::services.chatPanelSliding = &PanelSliding;
  FrontEndFlow::services.slideChatPanelOut = &SlidePanelOut;
  if (SelectionInfoPanel::services.commonButton != &HudCommonButton)
    gMenuButtons = SelectionInfoPanel::services.commonButton;
  SelectionInfoPanel::services.commonButton = &HudCommonButton;
  LeaveOnlinePlay::Services& leave = LeaveOnlinePlay::services;
  leave.resetSlots = &ResetSlots;
  leave.setClockSetting = &SetClockSetting;
  leave.stampRestart = &StampRestart;
  leave.returnToLocalGame = &ReturnToLocalGame;
  FrontEndFlow::services.onlineLoggedIn = [] { return LeaveOnlinePlay::online != 0; };
  MultiplayerMenuScreen::services.requestMotd = &RequestMotd;
}

void ChatHooks::StartBattle() {
  // The chat mode and sound came with the profile's settings, applied as the
  // battle loaded.
  ChatState::Reset();
  // On the stack, hidden and without input, until the HUD's chat button
  // slides it in.
  ScreenManager::EnsureScreenBuilt(ChatRecipientsPanel::kKind);
  ChatRecipientsPanel* panel = Panel();
  if (!panel || !panel->IsCreated()) return;
  // The hidden panel is no screen the flow shows: the kinds the flow
  // remembers stay as they were.
  const int32_t current = FrontEndFlow::currentKind, previous = FrontEndFlow::previousKind;
  FrontEndFlow::GoTo(ChatRecipientsPanel::kKind);
  panel->Hide();
  panel->DisableInput();
  FrontEndFlow::currentKind = current;
  FrontEndFlow::previousKind = previous;
}
