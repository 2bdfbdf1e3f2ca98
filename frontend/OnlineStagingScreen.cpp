/*
 * Runs the online room where players gather before a game: it lists them, carries their chat, and
 * moves on to the game's staging room or back to the hub. OnShow takes the host or the guest path
 * and then registers static listeners, which find the live screen through Instance. Player events
 * fill OnlinePlayerList, and Update leaves the room when that list shows no host. Session events
 * and client status arrive separately, so launched_ remembers that the game has started until the
 * session has joined.
 */
#include "frontend/OnlineStagingScreen.h"

#include <cstdio>
#include <string>

#include "frontend/ChatLog.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/LobbyScreen.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlinePlayerList.h"
#include "frontend/ScreenManager.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "online/PeerClient.h"
#include "ui/UIButton.h"
#include "ui/UIEditBox.h"
#include "ui/UIProgressBar.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
using S = OnlineStagingScreen;

// Like the helpers after it, this asks the installed service function first and the online client
// only when there is none.
bool InStagingRoom() {
  return S::services.inStagingRoom ? S::services.inStagingRoom() : OnlineClient::Instance().IsInStagingRoom();
}
bool ClientHosts() { return S::services.hosting ? S::services.hosting() : OnlineClient::Instance().IsHost(); }
bool PlayerHosts(const Z_String& nick) {
  return S::services.playerHosts ? S::services.playerHosts(nick.GetNarrow())
                                 : OnlineClient::Instance().IsPlayerHost(nick.GetNarrow());
}
bool AllReady() { return S::services.allReady ? S::services.allReady() : OnlineClient::Instance().AreAllReady(); }
// Gives -1 when the client cannot tell. Callers have to test the sign before a bit, since -1 has
// every bit set.
int32_t OwnFlags() {
  if (S::services.ownFlags) return S::services.ownFlags();
  OnlineClient& client = OnlineClient::Instance();
  int32_t flags = 0;
  if (!client.Peer() || !client.Peer()->GetPlayerFlags(S::kStagingRoom, client.GetNickName().GetNarrow(), flags))
    return -1;
  return flags;
}
void Kick(const Z_String& nick, const Z_String& reason) {
  if (S::services.kick) S::services.kick(nick.GetNarrow(), reason.GetNarrow());
  else OnlineClient::Instance().KickPlayer(nick.GetNarrow(), reason.GetNarrow(), S::kStagingRoom);
}

void SetApplicationState(int32_t state) {
  if (F::services.setApplicationState) F::services.setApplicationState(state);
}

// An IPv4 address as the online client gives it (network order) to the
// value FormatDottedAddress reads (the first byte most significant).
uint32_t HostOrder(uint32_t networkOrder) {
  // Reads the bytes in memory order, so the result does not depend on the machine's byte order:
  // bytes 1, 2, 3, 4 give 0x01020304.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&networkOrder);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

void ResetSlotsAndJoinAddress() {
  NetworkGameSetup::ResetSlots();
  // Read after the slot reset, so the copy written back cannot bring back values from before it.
  NetworkGameSetup setup = NetworkGameSetup::Get();
  setup.joinAddress = Z_NetAddress();
  NetworkGameSetup::Set(setup);
}

// The program's trace: what the room heard and did.
void Trace(const char* what, int32_t a, int32_t b = 0) {
  // Without an installed trace nothing is formatted. Longer texts are cut to the buffer by
  // snprintf.
  if (!F::services.trace) return;
  char text[80];
  std::snprintf(text, sizeof text, "%s %d %d", what, a, b);
  F::services.trace("online staging", text);
}

// These two give static calls the context parameter that the message box's callback type requires.
void LeaveToLobbyStep(void*) { S::LeaveToLobby(); }
void LeaveOnline(void*) { LeaveOnlinePlay::Run(); }

}  // namespace

OnlineStagingScreen::Services OnlineStagingScreen::services;

OnlineStagingScreen* OnlineStagingScreen::Instance() {
  return dynamic_cast<OnlineStagingScreen*>(ScreenManager::PeekScreen(kKind));
}

bool OnlineStagingScreen::CreateFromDefinition(uint32_t handle) {
  // Drops the control pointers before the attempt, so a failed creation leaves them null and not
  // pointing at the old controls.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  chat_ = dynamic_cast<UITextList*>(GetControlById(kChat));
  players_ = dynamic_cast<UITextList*>(GetControlById(kPlayers));
  details_ = dynamic_cast<UITextList*>(GetControlById(kDetails));
  entry_ = dynamic_cast<UIEditBox*>(GetControlById(kEntry));
  launch_ = GetControlById(kLaunch);
  leave_ = GetControlById(kLeave);
  return true;
}

void OnlineStagingScreen::Release() {
  UIScreen::Release();
  chat_ = players_ = details_ = nullptr;
  entry_ = nullptr;
  launch_ = leave_ = nullptr;
}

// Replaces only the first mark and returns the text unchanged if there is none. For "%s left" and
// "Ann" the mark is at 0, so the result is nothing, then "Ann", then the 5 characters after the
// mark. The value is never read as a format, so percent signs in a nick stay as they are.
Z_String OnlineStagingScreen::FillFirstMark(const Z_String& text, const Z_String& value) {
  const int32_t at = text.Find(Z_String("%s"));
  if (at < 0) return text;
  std::u16string out(text.GetWide(), size_t(at));
  out.append(value.GetWide(), size_t(value.GetLength()));
  out.append(text.GetWide() + at + 2, size_t(text.GetLength() - at - 2));
  return Z_String(out.c_str());
}

void OnlineStagingScreen::OnShow() {
  UIScreen::OnShow();
  F::FadeIn();
  tick_ = 0;
  // Has to be false before the LeaveToLobby call below: still true from an earlier visit, it would
  // make that call return before its fade.
  leaving_ = false;
  launched_ = false;
  playersListed_ = false;
  if (!InStagingRoom()) {
    LeaveToLobby();
    return;
  }
  // Back from the game's own staging room the player is still playing:
  // the room keeps what it showed.
  const int32_t own = OwnFlags();
  // The sign test keeps unknown flags (-1) from looking like a playing player.
  if (own >= 0 && (own & kPlayingFlag)) return;
  hosting_ = ClientHosts();
  OnlineClient& client = OnlineClient::Instance();
  // Only the host is ready from the start; a guest becomes ready through session events 0 and 1.
  if (hosting_) client.SetReady(true);
  NetworkGameSetup setup = NetworkGameSetup::Get();
  // Drops any password left in the setup; the other fields are written back as they were read.
  setup.password = Z_String();
  setup.passwordOn = 0;
  NetworkGameSetup::Set(setup);
  if (chat_) chat_->Clear();
  if (entry_) entry_->ClearText();
  if (players_) players_->Clear();
  OnlinePlayerList::Clear();
  // Clears earlier registrations, so showing the screen again does not leave the listeners below
  // registered twice.
  client.ClearListeners();
  if (hosting_) {
    if (launch_) {
      launch_->Show();
      launch_->Enable();
    }
    if (auto* button = dynamic_cast<UIButton*>(launch_)) {
      Z_String label;
      FrontEndLooks::GetScreenText(this, kLaunchText, label);
      button->SetText(label);
    }
    FrontEndLooks::PulseHighlight(launch_);
    PrepareHost();
    const int32_t level = LevelList::IndexOfPath(NetworkGameSetup::Get().levelPath);
    // Runs after PrepareHost, whose count comes from the setup. If no level is found, that count
    // stands.
    if (const LevelInfo* info = LevelList::At(level)) MultiplayerSession::SetMaxPlayers(info->maxPlayers, false);
    client.AddReportingKeyListener(&LobbyScreen::AnswerReportKey, nullptr);
    // The game type names have consecutive text ids, so type 1 is the text at kGameTypeBase + 1.
    FrontEndLooks::GetScreenText(this, kGameTypeBase + NetworkGameSetup::Get().gameType, gameType_);
  } else {
    if (launch_) {
      launch_->Hide();
      launch_->Disable();
    }
    if (auto* button = dynamic_cast<UIButton*>(launch_)) {
      Z_String label;
      FrontEndLooks::GetScreenText(this, kGuestText, label);
      button->SetText(label);
    }
    // The leave button takes the place of the launch button, which is hidden for a guest.
    if (leave_ && launch_) leave_->SetPosition(launch_->position.x, launch_->position.y);
    MultiplayerSession::gameMode = kInternetGuest;
    gameType_ = LobbyScreen::JoinedGameType();
    PrepareGuest();
  }
  client.AddPlayerListener(&OnPlayerEvent, nullptr);
  client.AddMessageListener(&OnChatMessage, nullptr);
  client.AddStatusListener(&OnStatus, nullptr);
  // Asked for only now that the listeners are in place: the players and the end of the listing
  // arrive as events that fill the list and set playersListed_.
  if (services.enumPlayers) services.enumPlayers();
  else client.EnumPlayers(kStagingRoom);
  FrontEndLooks::RestartHighlightPulse();
  // Needs gameType_, which both branches above have filled by now.
  WriteDetails();
}

void OnlineStagingScreen::PrepareHost() {
  MultiplayerSession::gameMode = kInternetGame;
  // The host plays slot 0: without it the session hosts nobody.
  NetworkGameSetup::TakeHostSlot();
  MultiplayerSession::SetMode(1, true);
  MultiplayerSession::SetMaxPlayers(NetworkGameSetup::Get().maxPlayers, true);
  MultiplayerSession::RequestInGame(false);
  // OnSessionEvent needs no context, because it finds the screen through Instance.
  MultiplayerSession::SetEventHandler(&OnSessionEvent, nullptr);
  SetApplicationState(2);
}

// Starts the guest's side of the session. OnStatus calls it a second time when the game starts
// before the session has joined.
void OnlineStagingScreen::PrepareGuest() {
  SetApplicationState(2);
  MultiplayerSession::SetMode(2, true);
  NetworkGameSetup::ResetSlots();
  MultiplayerSession::RequestInGame(false);
  // Installed before BeginGame, so that the outcome of the join reaches OnSessionEvent.
  MultiplayerSession::SetEventHandler(&OnSessionEvent, nullptr);
  MultiplayerSession::BeginGame();
}

void OnlineStagingScreen::WriteDetails() {
  if (!details_) return;
  details_->Clear();
  Z_String title;
  FrontEndLooks::GetScreenText(this, kDetailsTitle, title);
  details_->AddItem(title, 0);
  details_->AddItem(Z_String(), 0);
  const NetworkGameSetup setup = NetworkGameSetup::Get();
  // An empty path and one missing from the level list both end at -1 and show the notice in place
  // of the details.
  const int32_t level = setup.levelPath.IsEmpty() ? -1 : LevelList::IndexOfPath(setup.levelPath);
  if (level >= 0) {
    details_->AddItem(FrontEndLooks::LabelledText(this, kMapLabel, LevelList::NameAt(level)), 0);
    details_->AddItem(FrontEndLooks::LabelledText(this, kPlayersLabel, FrontEndLooks::DecimalText(int32_t(setup.maxPlayers))), 0);
    details_->AddItem(FrontEndLooks::LabelledText(this, kTypeLabel, gameType_), 0);
  } else {
    Z_String none;
    FrontEndLooks::GetScreenText(this, kNoDetails, none);
    details_->AddItem(none, 0);
  }
}

void OnlineStagingScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  // The fade to the hub takes several frames, and during them the checks below must not act again.
  if (leaving_) return;
  const bool inRoom = InStagingRoom();
  if (inRoom && hosting_ && ClientHosts()) FrontEndLooks::PulseHighlight(launch_);
  if (auto* indicator = dynamic_cast<UIProgressBar*>(GetControlById(kIndicator))) {
    tick_ = now % 10000u;
    // The value climbs from -0.25 to just under 1 and starts over every 10000 units of now: 2000
    // gives 0, 6000 gives 0.5 and 9999 gives 0.999875.
    indicatorValue_ = float(tick_) * 0.000125f - 0.25f;
    indicator->SetValue(indicatorValue_);
  }
  // The host flags as the client knows them now: a player listed before
  // the room told who runs it would otherwise stand as no host for good.
  if (playersListed_ && inRoom)
    for (uint32_t i = 0; i < OnlinePlayerList::Count(); ++i)
      if (RoomPlayerRecord* r = OnlinePlayerList::At(i)) r->host = PlayerHosts(r->name) ? 1 : 0;
  // playersListed_ is needed because the list is empty until the room's players have been
  // reported, which would look like a room without a host. A player whose flags are still unknown
  // also keeps the room open.
  if (playersListed_ && inRoom && !OnlinePlayerList::HasHostOrUnsettled()) {
    LeaveToLobby();
    return;
  }
  if (hosting_ && launch_) {
    // Checked every frame, so the button is disabled again as soon as someone is no longer ready.
    if (AllReady()) launch_->Enable();
    else launch_->Disable();
  }
}

void OnlineStagingScreen::EnterGameStaging() {
  // The battle that follows returns to the online hub.
  F::returnToOnline = 1;
  F::FadeTo(F::kStagingRoom);
}

void OnlineStagingScreen::Launch() {
  Trace("launch", ClientHosts() ? 1 : 0);
  // Asks the client again and does not rely on hosting_, which dates from OnShow.
  if (!ClientHosts()) return;
  OnlineClient& client = OnlineClient::Instance();
  client.StartGame();
  EnterGameStaging();
  if (LeaveOnlinePlay::online) client.SetGameRunning();
}

void OnlineStagingScreen::OnStatus(int32_t code, const void*, void*) {
  OnlineStagingScreen* screen = Instance();
  if (!screen) return;
  Trace("status", code);
  switch (code) {
    case OnlineClient::kGameStarted:
      // Remembered for the guest who has not joined yet: session event 0 then leads on to the
      // game's staging room.
      screen->launched_ = true;
      // A joined guest moves on at once. Otherwise the session is disconnected and the join begun
      // afresh.
      if (MultiplayerSession::IsJoined()) {
        screen->EnterGameStaging();
      } else {
        MultiplayerSession::Disconnect();
        MultiplayerSession::gameMode = kInternetGame;
        screen->PrepareGuest();
      }
      break;
    case OnlineClient::kKicked:
      // LeaveToLobby does this cleanup only while the client still counts itself in the room,
      // which may no longer hold after a kick, so it is done here first.
      ResetSlotsAndJoinAddress();
      MultiplayerSession::ClearHandlers();
      MultiplayerSession::SetMode(2, true);
      LeaveToLobby();
      break;
    case OnlineClient::kDisconnected:
      // Online play is left only when the player confirms the message.
      F::ShowFrontEndMessage(kConnectionLost, kTitleMessage, &LeaveOnline, nullptr);
      break;
    default: break;
  }
}

void OnlineStagingScreen::OnSessionEvent(int32_t type, int32_t a, int32_t b, void*) {
  OnlineStagingScreen* screen = Instance();
  if (!screen) return;
  Trace("session event", type, a);
  OnlineClient& client = OnlineClient::Instance();
  switch (type) {
    case 0:
      // Events 0 and 1 both mark the player ready, whatever came before. Once the game has
      // started, 0 goes on to the game's staging room, while 1 leaves the room and shows the
      // message whose text id is b.
      client.SetReady(true);
      if (screen->launched_) screen->EnterGameStaging();
      break;
    case 1:
      client.SetReady(true);
      // Before the start this event needs no message: if the session is still not joined when the
      // game starts, OnStatus tries again.
      if (screen->launched_) {
        client.LeaveRoom(kStagingRoom, "");
        F::ShowFrontEndMessage(b, kTitleMessage, &LeaveToLobbyStep, nullptr);
      }
      break;
    case 3: F::ShowFrontEndMessage(b, kTitleMessage, &LeaveToLobbyStep, nullptr); break;
    case 4:
      // With a other than 0 the event changes nothing here.
      if (a != 0) break;
      client.LeaveRoom(kStagingRoom, "");
      client.ClearListeners();
      MultiplayerSession::ClearHandlers();
      F::ShowFrontEndMessage(b, kTitleMessage, &LeaveToLobbyStep, nullptr);
      break;
    default: break;
  }
}

void OnlineStagingScreen::RebuildPlayers() {
  // The rows hold pointers to the records, so the list is filled again after records are added or
  // removed.
  if (players_) OnlinePlayerList::FillTextList(*players_);
}

void OnlineStagingScreen::OnPlayerEvent(const OnlinePlayerRecord& event, const Z_String& nick, void*) {
  OnlineStagingScreen* screen = Instance();
  // Events of other room types are ignored, so their players do not enter this list.
  if (!screen || (event.roomType != uint32_t(kStagingRoom) && event.roomType != uint32_t(kLookupRoom))) return;
  RoomPlayerRecord* record = OnlinePlayerList::Find(nick);
  // An unknown nick gets a record whatever the kind of event, so the cases below have one to
  // update. For an empty nick record stays null, hence their checks.
  if (!record && !nick.IsEmpty()) {
    // The room holds the game's maximum at most, counting this player: a
    // newcomer past it is turned away.
    if (ClientHosts() && OnlinePlayerList::Count() >= NetworkGameSetup::Get().maxPlayers) {
      // With a maximum of 8, the eighth player finds 7 records and is added; the ninth finds 8 and
      // is kicked with this text as the reason.
      Z_String reason;
      FrontEndLooks::GetScreenText(screen, uint32_t(kGameFullText), reason);
      Kick(nick, reason);
      return;
    }
    RoomPlayerRecord added;
    added.name = nick;
    added.ping = int32_t(event.ping);
    added.flags = event.flags;
    char decimal[16];
    // A plain decimal number for now; the address, enumerated and joined events replace it with
    // the dotted form.
    std::snprintf(decimal, sizeof decimal, "%u", event.address);
    added.address = Z_String(decimal);
    record = OnlinePlayerList::Add(added);
    // Set separately, because Add does not copy the second number.
    record->secondNumber = int32_t(event.profileId);
  }
  switch (event.eventKind) {
    case OnlinePlayerRecord::kPing:
      if (record) record->ping = int32_t(event.ping);
      break;
    case OnlinePlayerRecord::kNickChanged:
      // The name is the key of the list, so later events for this player are found under the new
      // nick.
      if (record && !event.text.IsEmpty()) record->name = event.text;
      screen->RebuildPlayers();
      break;
    case OnlinePlayerRecord::kProfileId:
      if (record) record->secondNumber = int32_t(event.profileId);
      break;
    case OnlinePlayerRecord::kAddress:
      if (record) record->address = FormatDottedAddress(HostOrder(event.address));
      break;
    case OnlinePlayerRecord::kFlagsChanged:
      if (record) {
        record->flags = event.flags;
        // The host mark comes from the client, not from the event's flags.
        record->host = PlayerHosts(nick) ? 1 : 0;
      }
      break;
    case OnlinePlayerRecord::kLeft: {
      // The host flag is read before the record goes.
      const bool wasHost = record && record->host;
      OnlinePlayerList::Remove(nick);
      // The room ends with its host, so the screen leaves at once and skips the notice and the new
      // rows. If the client has already left the room, only the list is brought up to date.
      if (wasHost && InStagingRoom()) {
        LeaveToLobby();
        return;
      }
      screen->RebuildPlayers();
      Z_String format;
      FrontEndLooks::GetScreenText(screen, kLeftNotice, format);
      if (screen->chat_) ChatLog::AppendSystemLine(FillFirstMark(format, nick), *screen->chat_);
      break;
    }
    case OnlinePlayerRecord::kNewList:
      // This frees the record found above as well, so it is not used again in this case. The
      // rebuild removes the rows that pointed to the old records.
      OnlinePlayerList::Clear();
      screen->RebuildPlayers();
      break;
    // From here on Update may take a missing host as real.
    case OnlinePlayerRecord::kEnumerationEnd: screen->playersListed_ = true; break;
    case OnlinePlayerRecord::kEnumerated:
    case OnlinePlayerRecord::kJoined:
      if (record) {
        // Written again even for a record added above, because a player already in the list skips
        // that step and would keep old values.
        record->ping = int32_t(event.ping);
        record->secondNumber = int32_t(event.profileId);
        record->address = FormatDottedAddress(HostOrder(event.address));
        record->flags = event.flags;
        record->host = PlayerHosts(nick) ? 1 : 0;
      }
      screen->RebuildPlayers();
      break;
    default: break;
  }
}

void OnlineStagingScreen::OnChatMessage(const OnlineMessageRecord& message, void*) {
  OnlineStagingScreen* screen = Instance();
  if (!screen || !screen->chat_) return;
  const bool staging = message.roomType == uint32_t(kStagingRoom);
  switch (message.messageKind) {
    case OnlineMessageRecord::kRoom:
      if (staging) ChatLog::AppendChatLine(*screen->chat_, message.sender, message.text);
      break;
    // Private messages are shown whatever room they name; room and system messages only when they
    // belong to the staging room.
    case OnlineMessageRecord::kPrivate: ChatLog::AppendChatLine(*screen->chat_, message.sender, message.text); break;
    case OnlineMessageRecord::kSystem:
      if (staging) ChatLog::AppendSystemLine(message.text, *screen->chat_);
      break;
    default: break;
  }
}

void OnlineStagingScreen::SendChat() {
  if (!entry_ || entry_->text.IsEmpty()) return;
  // The line is not added to the chat here; chat lines are written by OnChatMessage.
  OnlineClient::Instance().SendRoomMessage(entry_->text.GetNarrow(), kStagingRoom);
  entry_->ClearText();
}

void OnlineStagingScreen::LeaveToLobby() {
  Trace("leave", InStagingRoom() ? 1 : 0);
  // Skipped when the client is already out of the room, as after a kick. The fade below still
  // follows.
  if (InStagingRoom()) {
    OnlineClient::Instance().LeaveRoom(kStagingRoom, "");
    ResetSlotsAndJoinAddress();
    MultiplayerSession::ClearHandlers();
    MultiplayerSession::SetMode(2, true);
  }
  // Set before the fade, because the hub reads it in OnShow to choose the online lobby over the
  // local-network browser.
  OnlineHubScreen::showLobby = 1;
  // Once: the checks that lead here may see the same state every frame
  // until the fade has ended.
  if (OnlineStagingScreen* screen = Instance()) {
    if (screen->leaving_) return;
    screen->leaving_ = true;
  }
  F::FadeTo(F::kOnlineHub);
}

void OnlineStagingScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kSend: SendChat(); break;
    case kLeave: LeaveToLobby(); break;
    case kLaunch: Launch(); break;
    default: break;
  }
}

void OnlineStagingScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  // Enter sends only while the chat entry has the focus; SendChat itself ignores an empty one.
  if (entry_ && entry_->focused) SendChat();
}
