// PeerClient: the players of its rooms, their flags and keys, every chat
// channel and private event, and the player queries.
#include "online/PeerPlayers.h"

#include <strings.h>

#include <cstring>

#include "online/ChatClient.h"
#include "online/PeerNames.h"
#include "online/PeerOperation.h"
#include "online/PeerPings.h"
#include "online/ServerRecord.h"

// ---------------------------------------------------------------------------
// The table.

size_t PeerPlayerTable::Hash(const char* nick) {
  // Letters are folded to lower case before summing, so nicks that strcasecmp calls equal share a
  // bucket: "Bob" and "bOB" both sum to 98 + 111 + 98 = 307, and 307 % 32 = 19. Anagrams collide
  // too, which Find settles by comparing whole nicks.
  size_t sum = 0;
  for (const char* p = nick; *p; ++p) {
    const char c = (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    // Without the cast, a byte above 127 would be sign-extended where char is signed and add a
    // huge value to the sum.
    sum += uint8_t(c);
  }
  return sum % kBuckets;
}

// Must run again after every change of the nick, as Add and Rename do, or NickBefore would sort by
// the old one.
void PeerPlayerTable::SetNickKey(PeerPlayer& player) {
  player.nickKey[0] = player.nickKey[1] = 0;
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t c = i < player.nick.size() ? uint8_t(player.nick[i]) : 0;
    const uint8_t lower = (c >= 'A' && c <= 'Z') ? uint8_t(c - 'A' + 'a') : c;
    // Byte 0 is shifted by 56 and byte 7 by 0, so the first letter weighs most in an integer
    // comparison. "Ab" gives 0x6162000000000000 in the first word and zero in the second.
    player.nickKey[i / 8] |= uint64_t(lower) << (56 - 8 * (i % 8));
  }
}

// NickBefore calls this once both key words tie. Keys hold 16 characters, so a tie between nicks
// no longer than that leaves nothing to compare, and a longer one needs its tail looked at.
bool PeerPlayerTable::LongNickBefore(const PeerPlayer& a, const PeerPlayer& b) {
  if (a.nick.size() <= 16 && b.nick.size() <= 16) return false;  // the same nick
  return strcasecmp(a.nick.c_str(), b.nick.c_str()) < 0;
}

PeerPlayer* PeerPlayerTable::Find(const char* nick) const {
  if (!nick) return nullptr;
  // Add and Rename store nicks cut to kMaxNick, so the search must cut in the same way, or an
  // overlong nick would hash and compare differently from its own record.
  const std::string cut(nick, strnlen(nick, PeerClient::kMaxNick));
  for (const auto& p : buckets_[Hash(cut.c_str())])
    if (strcasecmp(p->nick.c_str(), cut.c_str()) == 0) return p.get();
  return nullptr;
}

// Does not look for an existing record. The caller must try Find first, as AddPlayerToRoom does,
// or two records would share one nick and Find would return just the earlier one in the bucket.
PeerPlayer* PeerPlayerTable::Add(const char* nick, bool isLocal) {
  if (!nick || !*nick || count_ >= kMaxPlayers) return nullptr;
  auto p = std::make_unique<PeerPlayer>();
  p->nick.assign(nick, strnlen(nick, PeerClient::kMaxNick));
  p->isLocal = isLocal;
  SetNickKey(*p);
  auto& bucket = buckets_[Hash(p->nick.c_str())];
  // The bucket holds owning pointers, so when the vector grows it moves those and not the records,
  // and a PeerPlayer* handed out earlier stays valid.
  bucket.push_back(std::move(p));
  ++count_;
  // p is empty after the move, so the record's address is read back from the bucket.
  return bucket.back().get();
}

void PeerPlayerTable::Remove(const PeerPlayer* player) {
  if (!player) return;
  // The bucket is derived from the record's current nick. A nick changed anywhere but in Rename
  // would send this search to the wrong bucket.
  auto& bucket = buckets_[Hash(player->nick.c_str())];
  for (size_t i = 0; i < bucket.size(); ++i)
    if (bucket[i].get() == player) {
      // Erasing destroys the record, so the caller's pointer dangles from here on and the loop
      // must not touch player again.
      bucket.erase(bucket.begin() + ptrdiff_t(i));
      --count_;
      return;
    }
}

// Keeps the record at its address, so pointers to it survive the rename, and the count stays as it
// was. A clash with another record's nick is not looked for here: RenamePlayer clears that one
// away beforehand.
void PeerPlayerTable::Rename(PeerPlayer* player, const char* newNick) {
  auto& from = buckets_[Hash(player->nick.c_str())];
  for (size_t i = 0; i < from.size(); ++i)
    if (from[i].get() == player) {
      // Ownership is taken out of the bucket before the erase, which would otherwise destroy the
      // record.
      std::unique_ptr<PeerPlayer> moved = std::move(from[i]);
      from.erase(from.begin() + ptrdiff_t(i));
      moved->nick.assign(newNick, strnlen(newNick, PeerClient::kMaxNick));
      SetNickKey(*moved);
      // std::move here is just a cast. The pointer is emptied inside push_back, after the hash has
      // been computed from the new nick.
      buckets_[Hash(moved->nick.c_str())].push_back(std::move(moved));
      return;
    }
}

void PeerPlayerTable::Clear() {
  for (auto& bucket : buckets_) bucket.clear();
  count_ = 0;
}

// ---------------------------------------------------------------------------
// Membership.

namespace {

// Translates the chat server's operator and voice modes into peer flags. Other mode bits are
// dropped.
int32_t ModeFlags(int32_t chatModes) {
  return ((chatModes & kChatOperator) ? kPeerFlagOperator : 0) | ((chatModes & kChatVoice) ? kPeerFlagVoice : 0);
}

// The bits of a published flags text: any of s, r, g, a, h anywhere in it.
int32_t FlagBits(const char* text) {
  int32_t bits = 0;
  // Null reads as an empty text and gives 0. Repeated letters change nothing and unknown ones are
  // skipped, so "srxr" gives staging and ready.
  for (const char* p = text ? text : ""; *p; ++p) switch (*p) {
      case 's': bits |= kPeerFlagStaging; break;
      case 'r': bits |= kPeerFlagReady; break;
      case 'g': bits |= kPeerFlagPlaying; break;
      case 'a': bits |= kPeerFlagAway; break;
      case 'h': bits |= kPeerFlagHost; break;
      default: break;
    }
  return bits;
}

std::string PeerLimit(const char* text, size_t max) {
  // strnlen stops at max, so a long text is cut without being scanned to its end. Null becomes an
  // empty string, which lets callers pass optional texts straight through.
  return text ? std::string(text, strnlen(text, max)) : std::string();
}

}  // namespace

int32_t PeerClient::TablePlayers() const { return players_ ? int32_t(players_->Count()) : 0; }

PeerPlayer* PeerClient::FindPlayer(const char* nick) const { return players_ ? players_->Find(nick) : nullptr; }

// One record serves all rooms: a player already known from another room gets a further membership,
// not a second record. Returns null when the table is full or the nick is empty.
PeerPlayer* PeerClient::AddPlayerToRoom(int32_t roomType, const char* nick, int32_t chatModes) {
  if (!players_ || !nick || !*nick) return nullptr;
  PeerPlayer* p = players_->Find(nick);
  if (!p) p = players_->Add(nick, strcasecmp(nick, nick_.c_str()) == 0);
  if (!p) return nullptr;
  // Counted on the first entry alone, so a repeated join for the same room does not raise the
  // number twice.
  if (!p->inRoomOf[roomType]) ++roomPlayers_[roomType];
  p->inRoomOf[roomType] = true;
  // Replaces all earlier flags for this room. The published ones, such as ready, are gone until
  // the player's b_flags key is read again.
  p->flags[roomType] = ModeFlags(chatModes);
  pings_->OnJoined(*p, roomType);
  return p;
}

void PeerClient::RemovePlayerFromRoom(int32_t roomType, const char* nick) {
  PeerPlayer* p = FindPlayer(nick);
  // A player not in this room is left alone, which keeps the room's count from being lowered twice
  // for one departure.
  if (!p || !p->inRoomOf[roomType]) return;
  p->inRoomOf[roomType] = false;
  p->flags[roomType] = 0;
  --roomPlayers_[roomType];
  // Must come before Remove below, since it is given the record itself.
  pings_->OnLeft(*p);
  // The record lives as long as one room still holds the player. After the last one it is
  // destroyed, and pointers to it become invalid.
  for (bool in : p->inRoomOf)
    if (in) return;
  players_->Remove(p);
}

// Takes the player out of all rooms in one go and destroys the record. RenamePlayer uses it to
// free a nick that another record is about to take.
void PeerClient::RemovePlayerRecordFromRooms(PeerPlayer* player) {
  for (int32_t r = 0; r < kPeerRoomCount; ++r)
    if (player->inRoomOf[r]) {
      player->inRoomOf[r] = false;
      --roomPlayers_[r];
    }
  players_->Remove(player);
}

void PeerClient::ClearRoomPlayers(int32_t roomType) {
  if (!players_) return;
  // Nicks are copied first because RemovePlayerFromRoom can erase records from the very buckets
  // ForEach is walking. Pointers into the records would not do, as the strings go with them.
  std::vector<std::string> nicks;
  players_->ForEach([&](const PeerPlayer& p) {
    if (p.inRoomOf[roomType]) nicks.push_back(p.nick);
  });
  for (const std::string& n : nicks) RemovePlayerFromRoom(roomType, n.c_str());
  roomPlayers_[roomType] = 0;
}

void PeerClient::ForgetPlayers() {
  if (players_) players_->Clear();
  for (int32_t& n : roomPlayers_) n = 0;
}

void PeerClient::LearnAddress(PeerPlayer* player, const char* userName) {
  if (!player || !userName) return;
  // Parsed into locals, so a user name that does not parse leaves the record's address and profile
  // as they were.
  uint32_t address = 0;
  int32_t profileId = 0;
  if (!PeerNames::ParseUserName(userName, address, profileId)) return;
  // Read before the flag is set below, so the pings hear about the address once, when it first
  // becomes known. Later calls just refresh the values.
  const bool first = !player->addressKnown;
  player->address = address;
  player->profileId = profileId;
  player->addressKnown = true;
  if (first) pings_->OnAddressKnown(*player);
}

// Looks through the user lists the chat client already holds and sends no request. Rooms are tried
// in order until one yields an address that parses.
void PeerClient::LearnAddressFromChat(PeerPlayer* player) {
  if (!player || player->addressKnown || !chat_) return;
  for (int32_t r = 0; r < kPeerRoomCount && !player->addressKnown; ++r) {
    if (roomName_[r].empty()) continue;
    const ChatChannel* c = chat_->FindChannel(roomName_[r].c_str());
    const ChatUser* u = c ? c->FindUser(player->nick.c_str()) : nullptr;
    if (u && u->hasUserAndAddress) LearnAddress(player, u->user);
  }
}

void PeerClient::RenamePlayer(int32_t roomType, const char* oldNick, const char* newNick) {
  PeerPlayer* p = FindPlayer(oldNick);
  if (p && newNick && *newNick) {
    // A change of letter case alone, such as "bob" to "Bob", finds the same record here, which is
    // why other is compared with p before anything is removed.
    PeerPlayer* other = FindPlayer(newNick);
    // A record already holding the new nick goes first, counted out of its rooms.
    if (other && other != p) RemovePlayerRecordFromRooms(other);
    players_->Rename(p, newNick);
    // The local nick is taken from the record, so it has the same cut to kMaxNick as the table.
    if (strcasecmp(oldNick, nick_.c_str()) == 0) nick_ = p->nick;
  }
  // Queued even when no record was found or renamed, with both nicks as the chat reported them.
  PeerCallbackParams e;
  e.number[0] = roomType;
  e.text[0] = PeerLimit(oldNick, kMaxNick);
  e.text[1] = PeerLimit(newNick, kMaxNick);
  QueueEvent(PeerCallbackQueue::kPlayerChangedNick, std::move(e));
}

const PeerPlayer* PeerClient::StagingPlayerAt(int32_t index) const {
  if (index < 0 || !players_) return nullptr;
  const PeerPlayer* found = nullptr;
  int32_t n = 0;
  players_->ForEach([&](const PeerPlayer& p) {
    // The order of the tests matters: n advances just for staging room members, and stops once one
    // is found. With index 1, the first member sees n = 0 and the second matches. The order is
    // that of the buckets, so an index can point to someone else after a join, leave or rename.
    if (!found && p.inRoomOf[kPeerStagingRoom] && n++ == index) found = &p;
  });
  return found;
}

// ---------------------------------------------------------------------------
// Flags and keys.

void PeerClient::PublishFlags() {
  if (!connected_ || !chat_) return;
  for (int32_t r = 0; r < kPeerRoomCount; ++r) {
    // A room still being entered gets its flags as well as one already joined.
    if (!inRoom_[r] && !entering_[r]) continue;
    std::string text;
    // Being in the staging room is told to every room, while ready and host go to the staging room
    // alone. A ready guest in both rooms publishes "s" in the other room and "sr" in the staging
    // room.
    if (inRoom_[kPeerStagingRoom]) text += 's';
    if (r == kPeerStagingRoom) {
      if (ready_) text += 'r';
      if (hosting_) text += 'h';
    }
    if (playing_) text += 'g';
    const int32_t bits = FlagBits(text.c_str());
    // Compared with what was last sent to this room, so calling PublishFlags after any state
    // change costs no message when nothing differs. Flags that were all dropped still differ and
    // go out as an empty text.
    if (bits == lastFlagsSent_[r]) continue;
    const char* key = "b_flags";
    const char* value = text.c_str();
    chat_->SetChannelKeys(roomName_[r].c_str(), nick_.c_str(), 1, &key, &value);
    lastFlagsSent_[r] = bits;
  }
}

void PeerClient::RequestRoomKeys(int32_t roomType) {
  if (!chat_ || roomName_[roomType].empty()) return;
  const char* keys[2];
  int32_t n = 0;
  // The user name carries the address and profile id, and is asked for just where pinging is on.
  // b_flags is wanted in either case, so n ends as 1 or 2.
  if (pingRooms_[roomType]) keys[n++] = "username";
  keys[n++] = "b_flags";
  // Answers come back through PeerChatEvents::ChannelKeys, which passes each key to OnRoomKey and
  // a null nick to OnRoomKeysEnd.
  chat_->GetChannelKeys(roomName_[roomType].c_str(), "*", n, keys, &PeerChatEvents::ChannelKeys, this, false);
}

// The player must be in the room: both callers check that first. Equal flags end it without an
// event, so a key sent again with the same value is not reported.
void PeerClient::SetPlayerFlags(int32_t roomType, PeerPlayer* player, int32_t newFlags) {
  const int32_t old = player->flags[roomType];
  if (old == newFlags) return;
  player->flags[roomType] = newFlags;
  // The XOR leaves the changed bits. A ready player who becomes host changes the host bit alone,
  // so no ready event is queued. When ready did change, its event comes before the general one.
  if (roomType == kPeerStagingRoom && ((old ^ newFlags) & kPeerFlagReady)) {
    PeerCallbackParams e;
    e.text[0] = player->nick;
    e.number[0] = (newFlags & kPeerFlagReady) ? 1 : 0;
    QueueEvent(PeerCallbackQueue::kReadyChanged, std::move(e));
  }
  PeerCallbackParams e;
  e.number[0] = roomType;
  e.text[0] = player->nick;
  e.number[1] = old;
  e.number[2] = newFlags;
  QueueEvent(PeerCallbackQueue::kPlayerFlagsChanged, std::move(e));
}

void PeerClient::OnRoomKey(int32_t roomType, const char* nick, const char* key, const char* value) {
  if (!key) return;
  // No nick means that the key belongs to the room itself. The event then leaves text[0] empty,
  // where a player's key has the nick.
  if (!nick) {
    PeerCallbackParams e;
    e.number[0] = roomType;
    e.text[1] = PeerLimit(key, 511);
    if (value) e.text[2] = PeerLimit(value, 511);
    QueueEvent(PeerCallbackQueue::kRoomKeyChanged, std::move(e));
    return;
  }
  PeerPlayer* player = FindPlayer(nick);
  if (strcmp(key, "username") == 0) {
    if (player && !player->addressKnown) LearnAddress(player, value);
    PeerCallbackParams e;
    e.number[0] = roomType;
    e.text[0] = PeerLimit(nick, kMaxNick);
    // The event goes out even for an unknown player or address, with zeros in place of the address
    // and profile id.
    e.address = player && player->addressKnown ? player->address : 0;
    e.number[1] = player && player->addressKnown ? player->profileId : 0;
    QueueEvent(PeerCallbackQueue::kRoomPlayerInfo, std::move(e));
  } else if (strcmp(key, "b_flags") == 0 && player && player->inRoomOf[roomType]) {
    // Operator and voice come from the chat modes and not from the player's published text, so
    // they are kept while all other bits are replaced.
    const int32_t modes = player->flags[roomType] & (kPeerFlagOperator | kPeerFlagVoice);
    SetPlayerFlags(roomType, player, modes | FlagBits(value));
  }
  // A separate test, not an else: b_flags passes here too, so a change of flags is followed by the
  // plain key event for the same key.
  if (strncmp(key, "b_", 2) == 0) {
    PeerCallbackParams e;
    e.number[0] = roomType;
    e.text[0] = PeerLimit(nick, kMaxNick);
    e.text[1] = PeerLimit(key, 511);
    if (value) e.text[2] = PeerLimit(value, 511);
    QueueEvent(PeerCallbackQueue::kRoomKeyChanged, std::move(e));
  }
}

void PeerClient::OnRoomKeysEnd(int32_t roomType) {
  // User names were requested just for rooms with pinging, so the end of that list, an event
  // without a nick, is told for those alone.
  if (pingRooms_[roomType]) {
    PeerCallbackParams e;
    e.number[0] = roomType;
    QueueEvent(PeerCallbackQueue::kRoomPlayerInfo, std::move(e));
  }
  PeerCallbackParams e;
  e.number[0] = roomType;
  // This text stands in the nick's place and marks the end of the b_flags list.
  e.text[0] = std::string("(END)");
  e.text[1] = std::string("b_flags");
  QueueEvent(PeerCallbackQueue::kRoomKeyChanged, std::move(e));
}

void PeerClient::OnOldStyleFlags(const char* nick, const char* text) {
  const size_t n = std::strlen(text);
  // A text ending in "X\" is the form OnUserJoined sends, and is skipped here. The ready flag of
  // such a sender is left to b_flags.
  if (n >= 2 && text[n - 2] == 'X' && text[n - 1] == '\\') return;
  PeerPlayer* player = FindPlayer(nick);
  if (!player || !player->inRoomOf[kPeerStagingRoom]) return;
  const char* marker = std::strstr(text, "\\$flags$\\");
  if (!marker) return;
  // The marker is 9 characters long. In "\$flags$\r\" the flags begin at "r" and end before the
  // next backslash, so length is 1 and the player is ready. Without a closing backslash the rest
  // of the text counts.
  const char* from = marker + 9;
  const char* end = std::strchr(from, '\\');
  const size_t length = end ? size_t(end - from) : std::strlen(from);
  const bool ready = std::memchr(from, 'r', length) != nullptr;
  // Changes the ready bit alone and queues no event, unlike SetPlayerFlags.
  player->flags[kPeerStagingRoom] =
      ready ? (player->flags[kPeerStagingRoom] | kPeerFlagReady) : (player->flags[kPeerStagingRoom] & ~kPeerFlagReady);
}

void PeerClient::OnUtmCommand(const char* nick, const char* command, const char* parameters, int32_t roomType) {
  const PeerPlayer* sender = FindPlayer(nick);
  if (!sender) return;
  const bool inStagingRoom = roomType == kPeerStagingRoom;
  // Two letters are compared, in either case, so "GML" and other commands starting with "GM" start
  // the game.
  if (strncasecmp(command, "GM", 2) == 0) {
    if (!inRoom_[kPeerStagingRoom] || hosting_) return;
    // Room is -1 for a private message, so a start sent that way, or through another room, counts
    // when its sender is in the staging room.
    if (!inStagingRoom && !sender->inRoomOf[kPeerStagingRoom]) return;
    // The operator bit is set from the chat server's modes, so a player cannot start the game by
    // publishing flags.
    if (!(sender->flags[kPeerStagingRoom] & kPeerFlagOperator)) return;
    // Set before PublishFlags, which reads it to add the playing flag.
    playing_ = true;
    PublishFlags();
    PeerCallbackParams e;
    // The event gets its own copy, since it may be delivered after stagingServer_ has changed or
    // gone.
    if (stagingServer_) e.server = std::make_unique<ServerRecord>(*stagingServer_);
    e.text[0] = std::string(parameters);
    QueueEvent(PeerCallbackQueue::kGameStarted, std::move(e));
  }
  if (strncasecmp(command, "PN", 2) == 0) pings_->OnCrossPing(nick, parameters, roomType);
}

// ---------------------------------------------------------------------------
// Queries.

void PeerClient::EnumPlayers(int32_t roomType, PeerEnumPlayersCallback callback, void* param) {
  if (shutdownRequested_ || !callback) return;
  // A room that cannot be listed gets one call with success 0 and index -1. An empty but joined
  // room gets one with success 1 and index -1.
  if (!ValidRoom(roomType) || !inRoom_[roomType] || !players_) {
    callback(this, 0, roomType, -1, nullptr, 0, param);
    return;
  }
  // A copy first: the callback may change the table.
  std::vector<std::pair<std::string, int32_t>> list;
  players_->ForEach([&](const PeerPlayer& p) {
    if (p.inRoomOf[roomType]) list.emplace_back(p.nick, p.flags[roomType]);
  });
  // The depth stays raised while callbacks run and is lowered before FinishCall. A shutdown
  // requested inside a callback ends the loop and also suppresses the closing call.
  ++callDepth_;
  for (size_t i = 0; i < list.size() && !shutdownRequested_; ++i)
    callback(this, 1, roomType, int32_t(i), list[i].first.c_str(), list[i].second, param);
  if (!shutdownRequested_) callback(this, 1, roomType, -1, nullptr, 0, param);
  --callDepth_;
  FinishCall();
}

bool PeerClient::GetPlayerPing(const char* nick, int32_t& ping) const {
  const PeerPlayer* p = FindPlayer(nick);
  if (!p) return false;
  if (p->isLocal) {
    ping = 0;
    return true;
  }
  // Without an answer there is no average to give, so ping is left untouched and false is
  // returned.
  if (!p->answered) return false;
  ping = p->averagePing;
  return true;
}

bool PeerClient::GetPlayerFlags(int32_t roomType, const char* nick, int32_t& flags) const {
  if (!ValidRoom(roomType) || !inRoom_[roomType]) return false;
  const PeerPlayer* p = FindPlayer(nick);
  if (!p || !p->inRoomOf[roomType]) return false;
  flags = p->flags[roomType];
  return true;
}

bool PeerClient::IsPlayerHost(const char* nick, int32_t roomType) const {
  if (!ValidRoom(roomType) || !inRoom_[roomType] || !nick) return false;
  // The local player is judged by the client's own state, not by the flags in the table.
  if (strcasecmp(nick, nick_.c_str()) == 0) return hosting_;
  const PeerPlayer* p = FindPlayer(nick);
  if (!p || roomType != kPeerStagingRoom || !p->inRoomOf[kPeerStagingRoom]) return false;
  // Both bits are needed: the host flag is published by the player, the operator flag comes from
  // the chat modes. Either alone is not enough.
  const int32_t need = kPeerFlagHost | kPeerFlagOperator;
  return (p->flags[kPeerStagingRoom] & need) == need;
}

bool PeerClient::AreAllReady() const {
  if (title_.empty() || !connected_ || !inRoom_[kPeerStagingRoom] || !players_) return false;
  // Starts as true, so a staging room without records counts as ready. The local player's record
  // is checked like the others.
  bool all = true;
  players_->ForEach([&](const PeerPlayer& p) {
    if (p.inRoomOf[kPeerStagingRoom] && !(p.flags[kPeerStagingRoom] & kPeerFlagReady)) all = false;
  });
  return all;
}

void PeerClient::GetPlayerInfo(const char* nick, PeerPlayerInfoCallback callback, void* param, bool blocking) {
  // The cast just carries the pointer through the shared path. It must be cast back to its real
  // type before it is called, and the operation type says which one that is.
  GetPlayerData(PeerOperation::kGetPlayerInfo, nick, reinterpret_cast<PeerEntryCallback>(callback), param, blocking);
}

void PeerClient::GetPlayerProfileId(const char* nick, PeerPlayerProfileIdCallback callback, void* param,
                                    bool blocking) {
  GetPlayerData(PeerOperation::kGetPlayerProfileId, nick, reinterpret_cast<PeerEntryCallback>(callback), param,
                blocking);
}

void PeerClient::GetPlayerAddress(const char* nick, PeerPlayerAddressCallback callback, void* param, bool blocking) {
  GetPlayerData(PeerOperation::kGetPlayerAddress, nick, reinterpret_cast<PeerEntryCallback>(callback), param,
                blocking);
}

namespace {
// Operation types 6, 7, 8 answer kinds 6, 7, 8.
PeerCallbackParams PlayerAnswer(const std::string& nick, uint32_t address, int32_t profileId) {
  PeerCallbackParams e;
  e.text[0] = nick;
  e.address = address;
  e.number[0] = profileId;
  return e;
}
}  // namespace

// Tries three ways in turn: an address already known, including one found in the chat's user
// lists, answers at once; otherwise the chat server is asked; with no connection or no nick, a
// failure is queued. The callback is queued in each case.
void PeerClient::GetPlayerData(int32_t type, const char* nick, PeerEntryCallback callback, void* param,
                               bool blocking) {
  if (shutdownRequested_) return;
  const std::string who = PeerLimit(nick, kMaxNick);
  PeerPlayer* p = FindPlayer(who.c_str());
  if (p && !p->addressKnown) LearnAddressFromChat(p);
  int32_t id = -1;
  if (p && p->addressKnown) {
    id = NextOperationId();
    QueueCallback(1, callback, param, type, PlayerAnswer(who, p->address, p->profileId), id);
  } else if (connected_ && chat_ && !who.empty()) {
    PeerOperation* op = AddOperation(type, 0, callback, param);
    // Who finds the operation by this nick, so it must be set before the query is sent.
    op->target = who;
    id = op->operationId;
    chat_->QueryUser(who.c_str(), &PeerChatEvents::Who, this, false);
  } else {
    id = NextOperationId();
    QueueCallback(0, callback, param, type, PlayerAnswer(who, 0, 0), id);
  }
  // Each branch above sets id, so a blocking caller waits for its own answer whether it was queued
  // at once or depends on the server.
  if (blocking) Wait(id);
  FinishCall();
}

void PeerClient::OnPlayerQuery(PeerOperation* op, int32_t success, const char* nick, const char* user) {
  uint32_t address = 0;
  int32_t profileId = 0;
  // An answer whose user name does not parse counts as a failure, even if the server reported
  // success.
  const bool parsed = success && user && PeerNames::ParseUserName(user, address, profileId);
  if (parsed)
    if (PeerPlayer* p = FindPlayer(nick)) LearnAddress(p, user);
  // Queued before the operation is removed, because the callback, parameter, target and id are
  // read from it.
  QueueCallback(parsed ? 1 : 0, op->callback, op->param, op->type,
                PlayerAnswer(op->target, parsed ? address : 0, parsed ? profileId : 0), op->operationId);
  RemoveOperation(op);
}

// ---------------------------------------------------------------------------
// Chat events.

namespace {

PeerClient* PeerOf(void* param) { return static_cast<PeerClient*>(param); }

// A UTM or ATM text: the command up to the first "/" or space (under 8
// characters), the parameters after that one separator (at most 511).
bool ParseUtm(const char* text, std::string& command, std::string& parameters) {
  const char* end = text;
  while (*end && *end != '/' && *end != ' ') ++end;
  if (size_t(end - text) > PeerClient::kMaxUtmCommand) return false;
  command.assign(text, end);
  // One separator is skipped, so "PN/12 40" gives "PN" and "12 40", while "PN//x" keeps "/x". At
  // the end of the text, rest points to the terminator and the parameters are empty.
  const char* rest = *end ? end + 1 : end;
  if (std::strlen(rest) > PeerClient::kMaxUtmParameters) return false;
  parameters = rest;
  return true;
}

}  // namespace

void PeerClient::OnChannelText(int32_t room, const char* nick, const char* text, int32_t type) {
  const bool known = FindPlayer(nick) != nullptr;
  if (type == kChatNormal || type == kChatAction || type == kChatNotice) {
    // Texts starting with "@@@" are commands in plain chat. They are taken as such from known
    // players alone; the same text from an unknown nick is reported as an ordinary message.
    if (known && std::strncmp(text, "@@@", 3) == 0 && std::strlen(text) >= 4 && text[3] != ' ') {
      if (room != kPeerStagingRoom) return;
      if (strncasecmp(text, "@@@GML", 6) == 0) {
        const size_t n = std::strlen(text);
        if (n >= 4 && std::strcmp(text + n - 4, "/OLD") == 0) return;
        // The old form of the start command is fed through the same path as a UTM, with empty
        // parameters, so both kinds of client start the game alike.
        OnUtmCommand(nick, "GML", "", room);
        QueueUtm(room, nick, "GML", "", false);
      } else if (strncasecmp(text, "@@@NFO", 6) == 0) {
        OnOldStyleFlags(nick, text);
      }
      // A known player's command text ends here, recognized or not, so it does not show up as a
      // chat line.
      return;
    }
    PeerCallbackParams e;
    e.number[0] = room;
    e.text[0] = PeerLimit(nick, kMaxNick);
    e.text[1] = std::string(text);
    e.number[1] = type;
    QueueEvent(PeerCallbackQueue::kRoomMessage, std::move(e));
    return;
  }
  if (type != kChatUtm && type != kChatAtm) return;
  std::string command, parameters;
  if (!ParseUtm(text, command, parameters)) return;
  // Handled before it is queued, so kGameStarted comes ahead of the kRoomUtm event for the same
  // text. Unknown senders are not acted upon, but their UTM is still reported.
  if (known) OnUtmCommand(nick, command.c_str(), parameters.c_str(), room);
  QueueUtm(room, nick, command.c_str(), parameters.c_str(), type == kChatAtm);
}

void PeerClient::QueueUtm(int32_t room, const char* nick, const char* command, const char* parameters, bool atm) {
  PeerCallbackParams e;
  e.number[0] = room;
  e.text[0] = PeerLimit(nick, kMaxNick);
  e.text[1] = std::string(command);
  e.text[2] = std::string(parameters);
  e.number[1] = atm ? 1 : 0;
  QueueEvent(PeerCallbackQueue::kRoomUtm, std::move(e));
}

void PeerChatEvents::PrivateMessage(ChatClient*, const char* nick, const char* text, int32_t type, void* param) {
  PeerClient* p = PeerOf(param);
  if (!nick || !text) return;
  if (type == kChatNormal || type == kChatAction || type == kChatNotice) {
    // Unlike in a room, the sender need not be known for the text to be swallowed.
    if (std::strncmp(text, "@@@", 3) == 0) {
      if (std::strncmp(text, "@@@NFO", 6) == 0) p->OnOldStyleFlags(nick, text);
      return;
    }
    PeerCallbackParams e;
    e.text[0] = PeerLimit(nick, PeerClient::kMaxNick);
    e.text[1] = std::string(text);
    e.number[0] = type;
    p->QueueEvent(PeerCallbackQueue::kPlayerMessage, std::move(e));
    return;
  }
  if (type != kChatUtm && type != kChatAtm) return;
  std::string command, parameters;
  if (!ParseUtm(text, command, parameters)) return;
  // -1 stands for no room, so OnUtmCommand falls back on the sender's staging room membership.
  if (p->FindPlayer(nick)) p->OnUtmCommand(nick, command.c_str(), parameters.c_str(), -1);
  PeerCallbackParams e;
  e.text[0] = PeerLimit(nick, PeerClient::kMaxNick);
  e.text[1] = command;
  e.text[2] = parameters;
  e.number[0] = type == kChatAtm ? 1 : 0;
  p->QueueEvent(PeerCallbackQueue::kPlayerUtm, std::move(e));
}

void PeerChatEvents::ChannelKeys(ChatClient*, int32_t success, const char* channel, const char* nick, int32_t count,
                                 const char* const* keys, const char* const* values, void* param) {
  PeerClient* p = PeerOf(param);
  const int32_t room = p->RoomOf(channel);
  // A failed request ends here without the end-of-list events.
  if (room < 0 || !success) return;
  if (!nick) {
    p->OnRoomKeysEnd(room);
    return;
  }
  for (int32_t i = 0; keys && i < count; ++i)
    p->OnRoomKey(room, nick, keys[i], values ? values[i] : nullptr);
}

void PeerChatEvents::Who(ChatClient*, int32_t success, const char* nick, const char* user, const char*,
                         void* param) {
  PeerClient* p = PeerOf(param);
  // One answer settles one operation. Two queries for the same nick each send their own request
  // and so each get an answer.
  for (const auto& op : p->operations_)
    if ((op->type == PeerOperation::kGetPlayerInfo || op->type == PeerOperation::kGetPlayerProfileId ||
         op->type == PeerOperation::kGetPlayerAddress) &&
        nick && strcasecmp(op->target.c_str(), nick) == 0) {
      p->OnPlayerQuery(op.get(), success, nick, user);
      // OnPlayerQuery has removed the operation, so the loop over operations_ must not go on.
      return;
    }
}

// The lambdas capture nothing and reach the peer through param, set at the end. The peer must
// outlive the channel that uses these callbacks.
ChatChannelCallbacks PeerChatEvents::Channels(PeerClient* peer) {
  ChatChannelCallbacks c;
  c.channelMessage = [](ChatClient*, const char* channel, const char* nick, const char* text, int32_t type,
                        void* param) {
    PeerClient* p = PeerOf(param);
    const int32_t room = p->RoomOf(channel);
    if (room >= 0 && nick && text) p->OnChannelText(room, nick, text, type);
  };
  c.kicked = [](ChatClient*, const char* channel, const char* kicker, const char* reason, void* param) {
    PeerOf(param)->OnKicked(channel, kicker, reason);
  };
  c.userJoined = [](ChatClient*, const char* channel, const char* nick, int32_t modes, void* param) {
    PeerOf(param)->OnUserJoined(channel, nick, modes);
  };
  c.userParted = [](ChatClient*, const char* channel, const char* nick, int32_t why, const char* reason,
                    const char*, void* param) { PeerOf(param)->OnUserParted(channel, nick, why, reason); };
  c.userChangedNick = [](ChatClient*, const char* channel, const char* oldNick, const char* newNick, void* param) {
    PeerClient* p = PeerOf(param);
    const int32_t room = p->RoomOf(channel);
    if (room >= 0 && oldNick && newNick) p->RenamePlayer(room, oldNick, newNick);
  };
  c.topicChanged = [](ChatClient*, const char* channel, const char* topic, void* param) {
    PeerOf(param)->OnTopic(channel, topic);
  };
  c.channelModeChanged = [](ChatClient*, const char* channel, const ChatChannelMode* mode, void* param) {
    PeerClient* p = PeerOf(param);
    const int32_t room = p->RoomOf(channel);
    if (room < 0 || !mode) return;
    PeerCallbackParams e;
    e.number[0] = room;
    e.mode = *mode;
    p->QueueEvent(PeerCallbackQueue::kRoomModeChanged, std::move(e));
  };
  c.userModeChanged = [](ChatClient*, const char* channel, const char* nick, int32_t modes, void* param) {
    PeerClient* p = PeerOf(param);
    const int32_t room = p->RoomOf(channel);
    PeerPlayer* player = room >= 0 ? p->FindPlayer(nick) : nullptr;
    // player is null when room is negative, so the first test also protects the index in the
    // second.
    if (!player || !player->inRoomOf[room]) return;
    // The counterpart of OnRoomKey: here the published bits are kept and operator and voice are
    // replaced.
    const int32_t kept = player->flags[room] & ~(kPeerFlagOperator | kPeerFlagVoice);
    p->SetPlayerFlags(room, player, kept | ModeFlags(modes));
  };
  c.newUserList = [](ChatClient*, const char* channel, int32_t count, const char* const* nicks, const int32_t* modes,
                     void* param) { PeerOf(param)->OnNewUserList(channel, count, nicks, modes); };
  c.broadcastKeyChanged = [](ChatClient*, const char* channel, const char* nick, const char* key, const char* value,
                             void* param) {
    PeerClient* p = PeerOf(param);
    const int32_t room = p->RoomOf(channel);
    if (room >= 0) p->OnRoomKey(room, nick, key, value);
  };
  c.param = peer;
  return c;
}

void PeerClient::OnKicked(const char* channel, const char* kicker, const char* reason) {
  const int32_t room = RoomOf(channel);
  if (room < 0) return;
  // The room is left before the event is queued, so the application hears of the kick when the
  // client is already out.
  LeaveRoomInternal(room, "", true);
  PeerCallbackParams e;
  e.number[0] = room;
  e.text[0] = PeerLimit(kicker ? kicker : "", kMaxNick);
  e.text[1] = PeerLimit(reason ? reason : "", 511);
  QueueEvent(PeerCallbackQueue::kKicked, std::move(e));
}

void PeerClient::OnUserJoined(const char* channel, const char* nick, int32_t modes) {
  const int32_t room = RoomOf(channel);
  if (room < 0 || !nick || !*nick) return;
  PeerPlayer* player = AddPlayerToRoom(room, nick, modes);
  if (!player) return;
  LearnAddressFromChat(player);
  PeerCallbackParams e;
  e.number[0] = room;
  e.text[0] = player->nick;
  QueueEvent(PeerCallbackQueue::kPlayerJoined, std::move(e));
  // A newcomer to the staging room is told directly that the local player is ready, in the old
  // text form.
  if (room == kPeerStagingRoom && ready_ && connected_ && chat_)
    chat_->SendUserMessage(player->nick.c_str(), "@@@NFO \\$flags$\\rX\\", kChatNormal);
}

void PeerClient::OnUserParted(const char* channel, const char* nick, int32_t why, const char* reason) {
  const int32_t room = RoomOf(channel);
  if (room < 0 || !nick) return;
  RemovePlayerFromRoom(room, nick);
  PeerCallbackParams e;
  e.number[0] = room;
  e.text[0] = PeerLimit(nick, kMaxNick);
  // A kick or kill is reported with a fixed text in place of the server's reason, so the receiver
  // can tell it from an ordinary departure.
  e.text[1] = (why == kChatKicked || why == kChatKilled) ? std::string("Kicked") : PeerLimit(reason, 511);
  QueueEvent(PeerCallbackQueue::kPlayerLeft, std::move(e));
}

void PeerClient::OnTopic(const char* channel, const char* topic) {
  const int32_t room = RoomOf(channel);
  if (room < 0 || !topic || !*topic) return;
  roomDisplayName_[room] = PeerLimit(topic, kMaxDisplayName);
  // The name is stored even before the room is entered; just the event waits until the client is
  // inside.
  if (!inRoom_[room]) return;
  PeerCallbackParams e;
  e.number[0] = room;
  QueueEvent(PeerCallbackQueue::kRoomNameChanged, std::move(e));
}

void PeerClient::OnNewUserList(const char* channel, int32_t count, const char* const* nicks, const int32_t* modes) {
  const int32_t room = RoomOf(channel);
  if (room < 0) return;
  // The list replaces the old membership. Players in this room alone lose their records, with
  // address and ping history, while those in another room keep theirs.
  ClearRoomPlayers(room);
  if (count > int32_t(PeerPlayerTable::kMaxPlayers)) count = int32_t(PeerPlayerTable::kMaxPlayers);
  for (int32_t i = 0; nicks && i < count; ++i)
    if (nicks[i]) AddPlayerToRoom(room, nicks[i], modes ? modes[i] : 0);
  // Comes after the players are added, because OnRoomKey applies b_flags just to players in the
  // room, and the additions above set flags from the chat modes alone.
  RequestRoomKeys(room);
  PeerCallbackParams e;
  e.number[0] = room;
  QueueEvent(PeerCallbackQueue::kNewPlayerList, std::move(e));
}
