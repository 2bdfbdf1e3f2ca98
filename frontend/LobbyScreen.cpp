/*
 * Keeps the lobby's games, players and chat in step with events from the online client, and
 * carries the player from a selected game to its staging room. OnShow resets the state and
 * registers static callbacks, which find the lobby through Instance and do nothing when it is
 * gone. Game events change games_, and RebuildRows then derives rows_ and the list box from it;
 * selections and joins go back through identities, not row numbers. A join runs from Join through
 * RunJoin, with a router warning or the password dialog in between when needed. OnStatus or Update
 * then hands over to the staging screen.
 */
#include "frontend/LobbyScreen.h"

#include <cstring>
#include <string>

#include "ai/AIProfileList.h"
#include "frontend/ChatLog.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/OnlinePlayerList.h"
#include "frontend/PasswordScreen.h"
#include "frontend/ScreenManager.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "online/PeerClient.h"
#include "online/ServerRecord.h"
#include "ui/UIEditBox.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

void JoinRoom(const ServerRecord* server, const char* password) {
  OnlineClient::Instance().JoinStagingRoom(server, password);
}

// OnShow passes true and so hands over OnGameListEvent as the callback; Refresh passes false,
// which gives the client a null callback.
void StartListing(bool addListener) {
  OnlineClient::Instance().StartListingGames(addListener ? &LobbyScreen::OnGameListEvent : nullptr, nullptr);
}

// Drops the success result of GetValue. ReadRecord calls GetValue itself for ping, where a missing
// key has to become -1.
Z_String ValueOf(const OnlineGameListRecord& entry, const char* key) {
  Z_String value;
  entry.GetValue(Z_String(key), value);
  return value;
}

bool Flag(const OnlineGameListRecord& entry, const char* key) { return LobbyScreen::ReadNumber(ValueOf(entry, key)) != 0; }

// Appends text and its end within the room the buffer has left: a value
// longer than the room is cut, and a full buffer takes nothing.
void WriteValue(QueryReport::Buffer* buffer, const char* text) {
  if (!buffer || buffer->length >= QueryReport::kBufferSize) return;
  // The guard above leaves at least one byte of room, so room - 1 cannot wrap below zero. With 5
  // bytes left, a text of 7 characters is cut to 4 plus its end, and length reaches kBufferSize.
  const size_t room = QueryReport::kBufferSize - buffer->length;
  size_t n = std::strlen(text);
  if (n > room - 1) n = room - 1;
  std::memcpy(buffer->data + buffer->length, text, n);
  buffer->data[buffer->length + n] = '\0';
  buffer->length += uint32_t(n + 1);
}

void WriteNumber(QueryReport::Buffer* buffer, int32_t value) {
  // The longest value, -2147483648, takes 11 characters and an end, so 16 bytes hold any int32_t.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WriteValue(buffer, text);
}

// The screen whose text table holds the game-type names.
const UIScreen* TextScreen() {
  // Report keys can be asked for while either screen is up, so both are tried, the lobby first. A
  // null result makes AnswerReportKey skip the text lookup.
  for (int32_t kind : {LobbyScreen::kKind, LobbyScreen::kStagingKind})
    if (UIScreen* s = ScreenManager::PeekScreen(kind); s && s->IsCreated()) return s;
  return nullptr;
}

// The condition under which RunJoin's queued GoToPassword may run. A message screen that does not
// exist counts as closed.
bool NoMessageBoxOpen(void*) {
  UIScreen* box = ScreenManager::PeekScreen(OnlineMessageScreen::kKind);
  return !box || !UIManager::IsScreenShown(box);
}

void GoToPassword(void*) { F::GoTo(LobbyScreen::kPasswordKind); }

void LeaveOnline(void*) { LeaveOnlinePlay::Run(); }

// PasswordScreen calls this through the hook set in CreateFromDefinition; a lobby that is gone
// gives false.
bool JoinSelectedOnline(const char* password) {
  LobbyScreen* lobby = LobbyScreen::Instance();
  return lobby && lobby->JoinSelected(password);
}

// Leaves the screens over the hub (at most count), so the fade that follows
// leaves the hub itself; screens under the hub are not the lobby's.
void LeaveToHub(int32_t count) {
  // The kind is tested before each step, so count is only an upper limit: with the hub directly
  // below the current screen, a count of 3 leaves one screen and stops. kNone ends the loop when
  // no screen is left.
  for (int32_t i = 0; i < count && F::CurrentKind() != F::kOnlineHub && F::CurrentKind() != F::kNone; ++i) F::Leave();
}
void LeaveThreeToHub(void*) { LeaveToHub(3); }
void LeaveTwoToHub(void*) { LeaveToHub(2); }

}  // namespace

void (*LobbyScreen::joinStagingRoom)(const ServerRecord*, const char*) = &JoinRoom;
void (*LobbyScreen::startListing)(bool) = &StartListing;

// Null when no screen of this kind exists or when it has another type, so callers must test the
// result.
LobbyScreen* LobbyScreen::Instance() { return dynamic_cast<LobbyScreen*>(ScreenManager::PeekScreen(kKind)); }

Z_String& LobbyScreen::JoinedGameType() {
  // A static rather than a member, so the text that ShowDetails stores outlives the release of
  // this screen.
  static Z_String text;
  return text;
}

bool LobbyScreen::CreateFromDefinition(uint32_t handle) {
  // Drops the games, rows and control pointers of an earlier creation, so a failed one leaves
  // nothing stale behind.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  games_list_ = dynamic_cast<UIListBox*>(GetControlById(kGames));
  details_ = dynamic_cast<UITextList*>(GetControlById(kDetails));
  chat_ = dynamic_cast<UITextList*>(GetControlById(kChat));
  players_ = dynamic_cast<UITextList*>(GetControlById(kPlayers));
  entry_ = dynamic_cast<UIEditBox*>(GetControlById(kEntry));
  join_ = GetControlById(kJoin);
  // Rows stand in arrival order and carry their game by position: a sort
  // by a column's title would part rows from their games.
  if (games_list_)
    for (UIListColumn& c : games_list_->columns) c.sortable = false;
  PasswordScreen::joinSelectedOnline = &JoinSelectedOnline;
  return true;
}

void LobbyScreen::Release() {
  UIScreen::Release();
  games_list_ = nullptr;
  details_ = chat_ = players_ = nullptr;
  entry_ = nullptr;
  join_ = nullptr;
  // games_ shares ownership of the server records, so clearing it gives up the lobby's hold on
  // them. The selection goes too, as it names a game in this vector.
  games_.clear();
  rows_.clear();
  selected_ = pendingJoin_ = 0;
}

// The number sorts incoming chat and player events by room, and says which room a chat line or a
// player enumeration is for.
int32_t LobbyScreen::RoomType() const { return OnlineClient::Instance().groupRoomMode ? 1 : 0; }

int32_t LobbyScreen::ReadNumber(const Z_String& text) {
  const char16_t* p = text.GetWide();
  if (!p) return 0;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  // A lone sign, a leading space or empty text has no digit here and reads as 0.
  if (*p < u'0' || *p > u'9') return 0;
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    // The limit is one above INT32_MAX so that -2147483648 still gets through; the sign is applied
    // after the loop. Testing at each digit also keeps a long run of digits from overflowing the
    // 64-bit value. "12/8" gives 12, while "2147483648" passes here and becomes 0 in the range
    // test below.
    if (value > int64_t(INT32_MAX) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return int32_t(value);
}

uint64_t LobbyScreen::IdentityOf(const ServerRecord* server) {
  // 0 stands for no game throughout the lobby. Address 0x0A000001 with port 7175 (0x1C07) gives
  // 0x0A0000011C070001.
  if (!server) return 0;
  // The address and the port; the low bit keeps every identity non-zero.
  return uint64_t(server->publicAddress) << 32 | uint64_t(server->publicPort) << 16 | 1u;
}

LobbyScreen::GameRecord LobbyScreen::ReadRecord(const OnlineGameListRecord& entry) {
  GameRecord r;
  r.name = entry.name;
  r.server = entry.server;
  r.identity = IdentityOf(entry.server.get());
  r.players = ReadNumber(ValueOf(entry, "numplayers"));
  r.maximum = ReadNumber(ValueOf(entry, "maxplayers"));
  Z_String ping;
  r.ping = entry.GetValue(Z_String("ping"), ping) ? ReadNumber(ping) : -1;
  r.password = Flag(entry, "password");
  r.mapName = ValueOf(entry, "mapname");
  r.gameType = ValueOf(entry, "gametype");
  r.alliesNearby = Flag(entry, "alliesnearby");
  r.timeLimitSet = Flag(entry, "timelimit");
  r.tournament = Flag(entry, "tournament");
  r.fateAcquisition = ReadNumber(ValueOf(entry, "fateacquisition"));
  r.startingResources = ReadNumber(ValueOf(entry, "startingresources"));
  return r;
}

bool LobbyScreen::Listable(const GameRecord& game) {
  // With a maximum of 8, 7 players pass and 8 do not. A maximum that is not a number reads as 0
  // and fails the first test.
  return game.maximum >= 1 && game.maximum <= kMostPlayers && game.players >= 0 && game.players < game.maximum;
}

// The pointer leads into games_, so it must not be kept across anything that adds or erases games.
LobbyScreen::GameRecord* LobbyScreen::FindGame(uint64_t identity) {
  if (identity == 0) return nullptr;
  for (GameRecord& g : games_)
    if (g.identity == identity) return &g;
  return nullptr;
}

const LobbyScreen::GameRecord* LobbyScreen::Selected() const {
  // The cast only lets this const method share FindGame, which changes nothing.
  return const_cast<LobbyScreen*>(this)->FindGame(selected_);
}

void LobbyScreen::ClearDetails() {
  if (details_) details_->Clear();
}

// Leaves rows_ and the list box as they were, so callers follow it with RebuildRows.
void LobbyScreen::ClearGames() {
  games_.clear();
  selected_ = 0;
}

// Makes rows_[i] the identity of the game shown in row i. With games A (3 of 8), B (8 of 8) and C
// (1 of 4), rows_ holds A and C, and row 1 means C.
void LobbyScreen::RebuildRows() {
  rows_.clear();
  // Without a list box rows_ is still filled, so SelectRow keeps working.
  if (!games_list_) {
    for (const GameRecord& g : games_)
      if (Listable(g)) rows_.push_back(g.identity);
    return;
  }
  games_list_->ClearRows();
  for (uint32_t c = 0; c < 3; ++c) games_list_->SetColumnWidth(c, kColumnWidths[c]);
  int32_t selectedRow = -1;
  for (const GameRecord& g : games_) {
    if (!Listable(g)) continue;
    const uint32_t row = uint32_t(rows_.size());
    // The identity is stored only after the row exists, so a refused row ends the loop with rows_
    // and the list box at equal length.
    if (!games_list_->AddRow(false)) break;
    rows_.push_back(g.identity);
    games_list_->SetCellText(0, row, g.name);
    Z_String players = FrontEndLooks::DecimalText(g.players);
    players.AppendNarrow(" / ");
    players.Append(FrontEndLooks::DecimalText(g.maximum));
    games_list_->SetCellText(1, row, players);
    games_list_->SetCellText(2, row, g.ping == -1 ? Z_String("???") : FrontEndLooks::DecimalText(g.ping));
    if (g.identity == selected_) selectedRow = int32_t(row);
  }
  games_list_->FinishAddingRows();
  // Row numbers shift as games come, go or fill up, so the selection is found again by identity;
  // -1 clears it when the selected game has no row.
  games_list_->SetSelection(selectedRow);
}

void LobbyScreen::ShowDetails() {
  const GameRecord* game = Selected();
  // With nothing selected the old text stays, so code that drops the selection calls ClearDetails
  // itself.
  if (!details_ || !game) return;
  details_->Clear();
  Z_String title;
  FrontEndLooks::GetScreenText(this, kDetailsTitle, title);
  details_->AddItem(title, 0);
  details_->AddItem(Z_String(), 0);
  // An empty game type is taken to mean that the game's details are not known.
  if (!game->gameType.IsEmpty()) {
    details_->AddItem(FrontEndLooks::LabelledText(this, kMapLabel, game->mapName), 0);
    details_->AddItem(FrontEndLooks::LabelledText(this, kPlayersLabel, FrontEndLooks::DecimalText(game->maximum)), 0);
    details_->AddItem(FrontEndLooks::LabelledText(this, kTypeLabel, game->gameType), 0);
    JoinedGameType() = game->gameType;
  } else {
    Z_String none;
    FrontEndLooks::GetScreenText(this, kNoDetails, none);
    details_->AddItem(none, 0);
    NetworkGameSetup setup = NetworkGameSetup::Get();
    // Removes the level path left by an earlier choice, so it cannot pass for the level of this
    // game.
    setup.levelPath = Z_String();
    NetworkGameSetup::Set(setup);
  }
}

void LobbyScreen::OnShow() {
  UIScreen::OnShow();
  AIProfileList::Instance().Build();
  if (chat_) chat_->Clear();
  if (players_) players_->Clear();
  ClearDetails();
  if (join_) join_->Enable();
  hostRequested_ = false;
  // Works on a copy: the changes count only after Set, and fields not named here keep their
  // values.
  NetworkGameSetup setup = NetworkGameSetup::Get();
  setup.levelPath = Z_String();
  setup.gameType = 1;
  setup.fateAcquisition = 1;
  setup.startingResources = 1;
  setup.timeLimitMinutes = NetworkGameSetup::kNoTimeLimit;
  setup.timeLimitOn = 0;
  setup.alliesNearby = 1;
  setup.allowHandicap = 0;
  setup.tournament = 0;
  NetworkGameSetup::Set(setup);
  ClearGames();
  stagingEntered_ = false;
  relistPlayers_ = false;
  OnlinePlayerList::Clear();
  if (players_) OnlinePlayerList::FillTextList(*players_);
  NetworkGameSetup::ResetSlots();
  OnlineClient& client = OnlineClient::Instance();
  // Comes before the Add calls, so that showing the lobby again does not register each callback
  // twice.
  client.ClearListeners();
  client.AddMessageListener(&OnChatMessage, nullptr);
  client.AddStatusListener(&OnStatus, nullptr);
  client.AddPlayerListener(&OnPlayerEvent, nullptr);
  client.AddReportingKeyListener(&AnswerReportKey, nullptr);
  client.ClearGameRunning();
  if (startListing) startListing(true);
  // The list box still holds the rows of the last visit; this brings it in line with the cleared
  // games_.
  RebuildRows();
  listingRunning_ = true;
  client.EnumPlayers(RoomType());
  if (F::commandLineGame) {
    F::QueuePlayTimeline(kJoiningKind, F::kImmediate);
    F::GoTo(kJoiningKind);
    // Cleared so that the next show does not open the joining screen again.
    F::commandLineGame = 0;
  }
  // Release does not set this flag back, so one screen object gives the router notice once, until
  // ResetFirstShow is called.
  if (firstShow_) {
    firstShow_ = false;
    if (client.IsBehindNat()) F::ShowFrontEndMessage(kRouterFirstShow, kTitleRouter, nullptr, nullptr);
  }
  // stagingEntered_ was cleared above, so if this room were kept, Update could send the player
  // straight back to the staging screen.
  if (client.IsInStagingRoom()) client.LeaveRoom(2, "");
}

void LobbyScreen::OnGameListEvent(const OnlineGameListRecord& entry, void*) {
  LobbyScreen* lobby = Instance();
  if (!lobby) return;
  switch (entry.listMessage) {
    case 0:
    case 1: {
      GameRecord read = ReadRecord(entry);
      if (read.identity == 0) return;
      GameRecord* known = lobby->FindGame(read.identity);
      // Message 0 adds an unknown game, while message 1 only refreshes a known one. A known game
      // is overwritten in place and so keeps its position in arrival order.
      if (known) *known = read;
      else if (entry.listMessage == 0) lobby->games_.push_back(read);
      else return;
      // A game that can no longer be joined is no longer selected.
      if (read.identity == lobby->selected_) {
        if (Listable(read)) lobby->ShowDetails();
        else {
          lobby->selected_ = 0;
          lobby->ClearDetails();
        }
      }
      lobby->RebuildRows();
      break;
    }
    case 2: {
      const uint64_t identity = IdentityOf(entry.server.get());
      // Tested before the erase, so selected_ never names a game that has left games_.
      if (identity != 0 && identity == lobby->selected_) {
        lobby->selected_ = 0;
        lobby->ClearDetails();
      }
      // One match at most, because a game is added only when FindGame does not know its identity.
      for (size_t i = 0; i < lobby->games_.size(); ++i)
        if (identity != 0 && lobby->games_[i].identity == identity) {
          lobby->games_.erase(lobby->games_.begin() + int64_t(i));
          break;
        }
      lobby->RebuildRows();
      break;
    }
    case 3:
      lobby->ClearGames();
      lobby->ClearDetails();
      lobby->RebuildRows();
      break;
    // Only the flag changes; the games received so far stay listed and can be joined.
    case 4: lobby->listingRunning_ = false; break;
    default: break;
  }
}

void LobbyScreen::SelectRow(int32_t row) {
  if (row < 0 || size_t(row) >= rows_.size()) return;
  // The row is turned into an identity first, because rows_ skips the games that are not listable
  // and so does not line up with games_.
  GameRecord* game = FindGame(rows_[size_t(row)]);
  if (!game) return;
  selected_ = game->identity;
  // Every key the service holds for the game, read again.
  if (game->server) {
    OnlineGameListRecord again;
    OnlineGameListRecord::Fill(again, game->name.GetNarrow(), game->server.get(), 0, 1);
    GameRecord read = ReadRecord(again);
    read.name = game->name;
    // The fresh values replace the old ones only if they belong to the same server. If Fill brings
    // back no server, the identity is 0 and the listed record stays.
    if (read.identity == game->identity) *game = read;
  }
  ShowDetails();
}

void LobbyScreen::Join() {
  // Lifts the block left by an earlier failure, which would keep OnStatus and Update from entering
  // the staging room.
  joinAborted_ = false;
  // The disabled test matters for activating a row: RunJoin disables the button, so a second
  // activation cannot start another join while one is under way.
  if (!games_list_ || games_list_->selection < 0 || (join_ && join_->disabled)) return;
  const GameRecord* game = FindGame(selected_);
  if (!game || !Listable(*game)) return;
  // A game for two skips the warning. For larger ones only the identity is kept while the message
  // is up, because a pointer into games_ could go stale.
  if (game->maximum > 2 && OnlineClient::Instance().IsBehindNat()) {
    pendingJoin_ = game->identity;
    F::ShowFrontEndMessage(kRouterJoining, kTitleRouter, &JoinAfterWarning, this);
    return;
  }
  RunJoin(game->identity);
}

void LobbyScreen::JoinAfterWarning(void*) {
  // The game is looked up again: the list may have let it go meanwhile.
  if (LobbyScreen* lobby = Instance()) {
    const uint64_t identity = lobby->pendingJoin_;
    // Cleared before use, so a repeated callback gets 0, finds no game and does nothing.
    lobby->pendingJoin_ = 0;
    lobby->RunJoin(identity);
  }
}

void LobbyScreen::RunJoin(uint64_t identity) {
  const GameRecord* game = FindGame(identity);
  // The game must also still be the selected one, because JoinSelected, which may finish this join
  // from the password dialog, works from selected_.
  if (!game || !Listable(*game) || identity != selected_) return;
  NetworkGameSetup setup = NetworkGameSetup::Get();
  if (game->gameType.Equals(Z_String("-1"))) {
    setup.levelPath = Z_String();
  } else {
    setup.maxPlayers = uint32_t(game->maximum);
    setup.levelPath = LevelList::PathForName(game->mapName);
  }
  // Stays disabled while the join runs; a failure, a kick, a failed JoinSelected or the next
  // OnShow enables it again.
  if (join_) join_->Disable();
  if (game->server) {
    const PeerClient* peer = OnlineClient::Instance().Peer();
    // The lookup takes this machine's own public address as well, or 0 when there is no peer.
    const ListedGameAddress listed = game->server->JoinAddress(peer ? peer->PublicAddress() : 0);
    Z_NetAddress address;
    if (MultiplayerSession::GetServerAddress(listed, uint16_t(kHostPort), address)) setup.joinAddress = address;
  }
  // Set outside the branches, so a game of type "-1" gets its maximum too.
  setup.maxPlayers = uint32_t(game->maximum);
  NetworkGameSetup::Set(setup);
  if (game->password) {
    // The router warning may still be on screen here, so the password dialog waits until no
    // message box is shown. The setup is already stored, and the dialog completes the join through
    // JoinSelected.
    F::QueueAction(&GoToPassword, &NoMessageBoxOpen, F::kDerive);
    return;
  }
  if (joinStagingRoom) joinStagingRoom(game->server.get(), "");
}

bool LobbyScreen::JoinSelected(const char* password) {
  const GameRecord* game = FindGame(selected_);
  if (!game || !Listable(*game)) {
    // RunJoin had disabled the button; with the game gone no join will follow, so the player may
    // choose again.
    if (join_) join_->Enable();
    return false;
  }
  if (joinStagingRoom) joinStagingRoom(game->server.get(), password ? password : "");
  return true;
}

void LobbyScreen::ChangeToStaging() {
  // Both OnStatus and Update come here for the same entry. The first call does the work, and
  // OnShow resets the flag.
  if (stagingEntered_) return;
  stagingEntered_ = true;
  F::FadeTo(kStagingKind);
  // Waits for the fade to end before closing the screens that lie over the hub.
  F::QueueAction(&LeaveThreeToHub, &F::NoFadeRunning, F::kDerive);
}

void LobbyScreen::OnStatus(int32_t code, const void* data, void*) {
  LobbyScreen* lobby = Instance();
  if (!lobby) return;
  OnlineClient& client = OnlineClient::Instance();
  switch (code) {
    case OnlineClient::kEnteredStagingRoom:
      // An entry reported after a failure, a kick or a lost connection does not move the player;
      // the next Join or Host lifts the block.
      if (!lobby->joinAborted_) lobby->ChangeToStaging();
      lobby->hostRequested_ = false;
      break;
    case OnlineClient::kDisconnected:
      lobby->joinAborted_ = true;
      F::ShowFrontEndMessage(kConnectionLost, kTitleMessage, &LeaveOnline, nullptr);
      break;
    case OnlineClient::kStagingRoomFailed: {
      // The host dialog closes only while it is the screen in front: a
      // request left over from a cancelled dialog must not close the lobby.
      if (lobby->hostRequested_ && (F::CurrentKind() == kHostKind || F::CurrentKind() == kQuickHostKind)) F::Leave();
      lobby->hostRequested_ = false;
      lobby->joinAborted_ = true;
      if (lobby->join_) lobby->join_->Enable();
      if (client.IsInStagingRoom()) client.LeaveRoom(2, "");
      int32_t reason = 0;
      if (data) std::memcpy(&reason, data, sizeof reason);
      // Keeps the message number between 5430 and 5529: reason 3 shows 5433, while 120 or a null
      // data pointer shows 5430.
      if (reason < 0 || reason > 99) reason = 0;
      F::ShowFrontEndMessage(kJoinFailedBase + reason, kTitleMessage, nullptr, nullptr);
      break;
    }
    case OnlineClient::kKicked:
      lobby->joinAborted_ = true;
      if (lobby->join_) lobby->join_->Enable();
      if (client.IsInStagingRoom()) client.LeaveRoom(2, "");
      break;
    default: break;
  }
}

void LobbyScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (relistPlayers_) {
    // Cleared before the call, so a new list that arrives during it can ask for another round.
    relistPlayers_ = false;
    OnlineClient::Instance().EnumPlayers(RoomType());
  }
  // Also catches a staging room whose entry was not reported through OnStatus.
  if (!joinAborted_ && OnlineClient::Instance().IsInStagingRoom()) ChangeToStaging();
}

void LobbyScreen::OnChatMessage(const OnlineMessageRecord& message, void*) {
  LobbyScreen* lobby = Instance();
  // The room test comes first, so private messages tagged with another room type are dropped as
  // well.
  if (!lobby || int32_t(message.roomType) != lobby->RoomType()) return;
  switch (message.messageKind) {
    case OnlineMessageRecord::kRoom:
      if (lobby->chat_) ChatLog::AppendChatLine(*lobby->chat_, message.sender, message.text);
      break;
    case OnlineMessageRecord::kPrivate:
      if (OnlineHubScreen* hub = OnlineHubScreen::Instance()) hub->ReceivePrivateMessage(message.text, message.sender);
      break;
    case OnlineMessageRecord::kSystem:
      if (lobby->chat_) ChatLog::AppendSystemLine(message.text, *lobby->chat_);
      break;
    default: break;
  }
}

void LobbyScreen::OnPlayerEvent(const OnlinePlayerRecord& event, const Z_String& nick, void*) {
  LobbyScreen* lobby = Instance();
  if (!lobby || int32_t(event.roomType) != lobby->RoomType()) return;
  RoomPlayerRecord* record = OnlinePlayerList::Find(nick);
  // Runs before the kind is looked at, so even a ping from an unknown nick creates a record. For
  // kLeft, that record is removed again below.
  if (!record && !nick.IsEmpty()) {
    RoomPlayerRecord added;
    added.name = nick;
    record = OnlinePlayerList::Add(added);
  }
  UITextList* list = lobby->players_;
  switch (event.eventKind) {
    case OnlinePlayerRecord::kPing:
      if (record) record->ping = int32_t(event.ping);
      break;
    case OnlinePlayerRecord::kNickChanged:
      // The record was found under the old name in nick; the event's text holds the new one.
      if (record && !event.text.IsEmpty()) record->name = event.text;
      if (list) OnlinePlayerList::FillTextList(*list);
      break;
    case OnlinePlayerRecord::kProfileId:
      if (record) record->secondNumber = int32_t(event.profileId);
      break;
    case OnlinePlayerRecord::kAddress: {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&event.address);
      // Put together from the bytes in memory order, so the machine's byte order does not matter:
      // bytes 10, 0, 0, 1 give 0x0A000001.
      if (record) record->address = FormatDottedAddress(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 |
                                                        uint32_t(b[2]) << 8 | b[3]);
      break;
    }
    case OnlinePlayerRecord::kFlagsChanged: {
      if (!record) break;
      record->flags = event.flags;
      Z_String line = record->name;
      uint32_t status = 0;
      // The first match wins, so flags 5 (4 and 1) show as playing and flags 9 (8 and 1) as away.
      if (event.flags & 4) status = kStatusPlaying;
      else if (event.flags & 1) status = kStatusAway;
      else if (event.flags & 8) status = kStatusStaging;
      // With none of the three flags the line is the bare name, which wipes an earlier status word
      // from the row.
      if (status) {
        Z_String word;
        FrontEndLooks::GetScreenText(lobby, status, word);
        line.AppendChar(u' ');
        line.Append(word);
      }
      if (list)
        for (uint32_t i = 0; i < list->ItemCount(); ++i) {
          void* data = nullptr;
          // Matched by record pointer, because the row's text may carry a status word after the
          // name.
          if (list->GetItemData(i, data) && data == record) {
            list->SetItem(i, line, 0);
            // Set again after the text, so this search and OpenPrivateConversation can still get
            // from the row to its player.
            list->SetItemData(i, record);
          }
        }
      break;
    }
    case OnlinePlayerRecord::kLeft:
      OnlinePlayerList::Remove(nick);
      // Rows carry pointers to records, so the list is filled anew once one has been removed.
      if (list) OnlinePlayerList::FillTextList(*list);
      break;
    case OnlinePlayerRecord::kNewList:
      OnlinePlayerList::Clear();
      if (list) OnlinePlayerList::FillTextList(*list);
      // A new list comes after the quiet state of a battle ends, after the
      // enumeration the show asked for: without asking again the list would
      // stay empty while the room is full. Asked at the next update, outside
      // the client's event dispatch.
      lobby->relistPlayers_ = true;
      break;
    case OnlinePlayerRecord::kEnumerated:
    case OnlinePlayerRecord::kJoined:
      if (record) {
        record->ping = int32_t(event.ping);
        record->secondNumber = int32_t(event.profileId);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&event.address);
        record->address = FormatDottedAddress(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        // Players start without a status here; a later kFlagsChanged event sets it.
        record->flags = 0;
      }
      if (list) OnlinePlayerList::FillTextList(*list);
      break;
    default: break;
  }
}

void LobbyScreen::SendChat() {
  // An empty line sends nothing, whether it comes from the button or from Enter.
  if (!entry_ || entry_->text.IsEmpty()) return;
  OnlineClient::Instance().SendRoomMessage(entry_->text.GetNarrow(), RoomType());
  entry_->ClearText();
}

void LobbyScreen::OpenPrivateConversation() {
  Z_String nick;
  if (!players_) return;
  const int32_t line = players_->FirstSelected();
  void* data = nullptr;
  // A line without a record attached has no player to talk to and is ignored.
  if (line < 0 || !players_->GetItemData(uint32_t(line), data) || !data) return;
  nick = static_cast<RoomPlayerRecord*>(data)->name;
  if (OnlineHubScreen* hub = OnlineHubScreen::Instance()) hub->OpenConversation(nick);
}

void LobbyScreen::Host() {
  F::GoTo(kHostKind);
  F::QueuePlayTimeline(kHostKind, F::kImmediate);
  // Allows the hosted room's entry event to hand over to staging. hostRequested_ lets a failed
  // request close the host dialog.
  joinAborted_ = false;
  hostRequested_ = true;
  if (OnlineClient::Instance().IsBehindNat()) F::ShowFrontEndMessage(kRouterHosting, kTitleRouter, nullptr, nullptr);
}

void LobbyScreen::Refresh() {
  ClearDetails();
  ClearGames();
  // False adds no second listener; the refresh relies on the one that OnShow handed over.
  if (startListing) startListing(false);
  RebuildRows();
  listingRunning_ = true;
}

void LobbyScreen::Leave() {
  OnlineClient& client = OnlineClient::Instance();
  // Done before leaving, so events caused by the departure no longer reach the lobby.
  client.ClearListeners();
  // Outside group room mode the player leaves online play altogether. In it, only the room is left
  // and the group room screen takes over.
  if (!client.groupRoomMode) {
    LeaveOnlinePlay::Run();
    return;
  }
  client.LeaveRoom(1, "Leaving Lobby");
  F::FadeTo(kGroupRoomKind);
  F::QueueAction(&LeaveTwoToHub, &F::NoFadeRunning, F::kDerive);
}

void LobbyScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  if (widget->id == kGames) {
    if (kind == kEventListBoxRowPicked && games_list_) SelectRow(games_list_->selection);
    else if (kind == kEventListBoxActivated && games_list_) {
      // Join works from selected_, so the activated row has to be selected first.
      SelectRow(games_list_->selection);
      Join();
    }
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kHost: Host(); break;
    case kJoin: Join(); break;
    case kSend: SendChat(); break;
    case kPrivate: OpenPrivateConversation(); break;
    case kLeave: Leave(); break;
    case kRefresh: Refresh(); break;
    default: break;
  }
}

void LobbyScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  // Enter sends only while the chat line has the focus, so a text left there is not sent by an
  // Enter meant for something else.
  if (entry_ && entry_->focused) SendChat();
}

void LobbyScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Leave();
}

// Needs no lobby: the answers come from the stored setup, so it also works while the staging
// screen has taken over.
void LobbyScreen::AnswerReportKey(int32_t key, QueryReport::Buffer* buffer, void*) {
  if (!buffer) return;
  const NetworkGameSetup setup = NetworkGameSetup::Get();
  switch (key) {
    case 4: WriteNumber(buffer, kHostPort); break;
    case 5: WriteValue(buffer, LevelList::NameForPath(setup.levelPath).GetNarrow()); break;
    case 6: {
      Z_String type;
      // Game type 1 reads text 4401. Without a created screen the type stays empty.
      if (const UIScreen* s = TextScreen()) FrontEndLooks::GetScreenText(s, kGameTypeBase + setup.gameType, type);
      WriteValue(buffer, type.GetNarrow());
      break;
    }
    case 16:
      // For other game types nothing is written, not even an empty value.
      if (setup.gameType == uint32_t(kTimedGameType)) WriteNumber(buffer, setup.timeLimitMinutes);
      break;
    case 60: WriteNumber(buffer, setup.alliesNearby); break;
    case 61: WriteNumber(buffer, setup.allowHandicap); break;
    case 62: WriteNumber(buffer, setup.tournament); break;
    default: break;
  }
}
