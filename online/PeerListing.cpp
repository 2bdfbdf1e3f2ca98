/*
 * Lists a title's hosted games and its group rooms, and turns what the two server lists and the
 * query engine report into queued peer callbacks. A game goes from OnGameEvent to QueueGame as
 * soon as it is listed; one without basic keys is also queried, and the answer comes back through
 * OnQueryEvent as an update. Group rooms go through QueueGroup to the callback of one peer
 * operation. Init has to come first, since it hands the static handlers the pointer to this
 * object, and Think then drives all three engines.
 */
#include "online/PeerListing.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "online/OnlineUtilities.h"
#include "online/PeerOperation.h"
#include "online/QueryReport.h"
#include "online/ServerRecord.h"

namespace {

constexpr int32_t kHostNameKey = 1;
constexpr int32_t kGameModeKey = 11;
const char kNoName[] = "(No Name)";

}  // namespace

bool PeerListing::Init() {
  const std::string title = peer_.title_;
  games_.Init(title.c_str(), peer_.chatGameName_.c_str(), peer_.chatSecretKey_, uint32_t(peer_.listNumberA_),
              &OnGameEvent, this);
  groups_.Init(title.c_str(), peer_.chatGameName_.c_str(), peer_.chatSecretKey_, uint32_t(peer_.listNumberA_),
               &OnGroupEvent, this);
  // A negative number would turn into a huge count once unsigned, so zero and below count as one
  // query at a time.
  const uint32_t atOnce = peer_.listNumberB_ > 0 ? uint32_t(peer_.listNumberB_) : 1;
  return queries_.Init(atOnce, kQueryVersion, &OnQueryEvent, this);
}

std::string PeerListing::GameFilter(const char* callerFilter) {
  if (!callerFilter || !*callerFilter) return kGameFilter;
  std::string f = std::string("(") + kGameFilter + ") AND (";
  // The wrapping takes 23 characters before the caller's text and one after it, so 255 - 23 - 1
  // leaves 231 for the caller. A longer filter is cut there, which keeps the closing parenthesis
  // in place.
  const size_t room = kMaxRequestText - f.size() - 1;
  f.append(callerFilter, strnlen(callerFilter, room));
  f += ')';
  return f;
}

std::string PeerListing::GameFields(const int32_t* keys, int32_t keyCount, uint8_t* basicKeys,
                                    uint32_t& basicKeyCount) {
  std::string fields = "\\hostname\\gamemode";
  basicKeyCount = 0;
  // The two fixed keys match the two names already in fields, in the same order. basicKeys needs
  // room for QueryEngine::kMaxBasicKeys entries.
  basicKeys[basicKeyCount++] = kHostNameKey;
  basicKeys[basicKeyCount++] = kGameModeKey;
  for (int32_t i = 0; keys && i < keyCount; ++i) {
    // The query engine holds 20 basic keys: the fields stop with them, so
    // that what is listed and what is queried agree.
    if (basicKeyCount >= QueryEngine::kMaxBasicKeys) break;
    if (keys[i] < 0 || keys[i] > 255) continue;  // no key number of the protocol
    const char* name = QueryReport::KeyName(keys[i]);
    // A name goes in whole or not at all, so the text does not end in half a key. The loop ends at
    // the first name that does not fit, even if a later one would.
    if (fields.size() + 1 + std::strlen(name) >= kMaxRequestText) break;
    fields += '\\';
    fields += name;
    basicKeys[basicKeyCount++] = uint8_t(keys[i]);
  }
  return fields;
}

std::string PeerListing::GroupFields(const char* callerFields) {
  std::string fields = "\\hostname\\numwaiting\\maxwaiting\\numservers\\numplayers";
  // The caller's fields are joined on as they stand, so they have to bring their own leading
  // backslash.
  if (callerFields) fields += callerFields;
  if (fields.size() > kMaxRequestText) fields.resize(kMaxRequestText);
  return fields;
}

int32_t PeerListing::Percent() const {
  if (!listing_) return 100;
  const int64_t count = games_.Count();
  if (count == 0) return 0;
  // With 10 games listed, 3 waiting and 2 in flight, 5 are done and the result is 50. Signed
  // numbers let the difference go below zero instead of wrapping, and the clamp then makes it 0.
  const int64_t done = count - int64_t(queries_.Waiting()) - int64_t(queries_.InFlight());
  // The engine's counts may lag the list (a game queried, then listed anew).
  const int64_t percent = done * 100 / count;
  return int32_t(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

void PeerListing::StopGames() {
  games_.Disconnect();
  listing_ = false;
  peer_.queue_.DropKind(PeerCallbackQueue::kGameList);
}

void PeerListing::StartGames(const char* filter, PeerListingGamesCallback callback, const int32_t* keys,
                             int32_t keyCount, void* param) {
  StopGames();
  // The game numbers are forgotten along with the list, but nextGameId_ keeps counting, so a game
  // of the new listing does not share a number with one of the old.
  games_.Clear();
  gameIds_.clear();
  gameCallback_ = callback;
  gameParam_ = param;
  const std::string f = GameFilter(filter);
  uint8_t basic[QueryEngine::kMaxBasicKeys];
  uint32_t basicCount = 0;
  const std::string fields = GameFields(keys, keyCount, basic, basicCount);
  queries_.ClearBasicKeys();
  for (uint32_t i = 0; i < basicCount; ++i) queries_.AddBasicKey(basic[i]);
  if (games_.ConnectAndQuery(fields.c_str(), f.c_str(), kGameOptions, 0) != ServerList::kNoError) {
    // StopGames drops the queued game entries, so the failure is queued after it; the other way
    // round the owner would not hear of it.
    StopGames();
    QueueGame(0, nullptr, 0, 0);
    return;
  }
  // Set before the entry is made, because Percent answers 100 while listing_ is false.
  listing_ = true;
  QueueGame(1, nullptr, 3, 0);
}

void PeerListing::StopGroups() {
  groups_.Disconnect();
  if (PeerOperation* op = peer_.FindOperation(groupOperation_)) peer_.RemoveOperation(op);
  groupOperation_ = -1;
}

bool PeerListing::StartGroups(const char* fields, int32_t operationId) {
  StopGroups();
  groups_.Clear();
  const std::string f = GroupFields(fields);
  if (groups_.ConnectAndQuery(f.c_str(), "", kGroupOptions, 0) != ServerList::kNoError) {
    groups_.Disconnect();
    return false;
  }
  // From here on QueueGroup or StopGroups removes the operation. After a failure above it is left
  // to the caller.
  groupOperation_ = operationId;
  return true;
}

void PeerListing::Think() {
  games_.Think();
  groups_.Think();
  queries_.Think();
}

int32_t PeerListing::SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie) {
  return games_.SendNatCookie(address, port, cookie);
}

// Numbers a game by the address of its record. A new record can get the address of a freed one, so
// an added game asks for a fresh number, while updates and removals keep the one they find.
// Numbers start at 1, which leaves 0 for entries about no game.
uint64_t PeerListing::GameId(const ServerRecord* server, bool fresh) {
  if (!server) return 0;
  auto it = gameIds_.find(server);
  if (it != gameIds_.end() && !fresh) return it->second;
  const uint64_t id = nextGameId_++;
  gameIds_[server] = id;
  return id;
}

// The message codes are 0 added, 1 updated, 2 removed, 3 listing started and 4 listing complete.
void PeerListing::QueueGame(int32_t success, const ServerRecord* server, int32_t message, uint64_t game) {
  PeerCallbackParams e;
  if (server) {
    e.text[0] = std::string(server->GetString("hostname", kNoName));
    e.server = std::make_unique<ServerRecord>(*server);
    e.number[0] = strcasecmp(server->GetString("gamemode", ""), "openstaging") == 0 ? 1 : 0;
  }
  e.number[1] = message;
  e.number[2] = success ? Percent() : 0;
  e.game = game;
  // The callback is passed under the queue's general type and must be cast back to
  // PeerListingGamesCallback before it is called.
  peer_.QueueCallback(success, reinterpret_cast<PeerEntryCallback>(gameCallback_), gameParam_,
                      PeerCallbackQueue::kGameList, std::move(e));
}

void PeerListing::OnGameEvent(ServerList* list, int32_t code, ServerRecord* server, void* user) {
  PeerListing& self = *static_cast<PeerListing*>(user);
  switch (code) {
    case ServerList::kServerAdded:
      if (!server) return;
      self.QueueGame(1, server, 0, self.GameId(server, true));
      if (!(server->flags & ServerRecord::kHasBasicKeys)) self.queries_.Query(server, false, QueryEngine::kBasic);
      return;
    case ServerList::kServerUpdated:
      if (server) self.QueueGame(1, server, 1, self.GameId(server, false));
      return;
    case ServerList::kServerRemoved: {
      if (!server) return;
      // The number is read before it is erased, and older entries about the game are dropped
      // before the removal is queued, since DropGame would otherwise take that one away too.
      self.queries_.Cancel(server);
      const uint64_t id = self.GameId(server, false);
      self.peer_.queue_.DropGame(id);
      self.QueueGame(1, server, 2, id);
      self.gameIds_.erase(server);
      return;
    }
    case ServerList::kListComplete:
      self.listing_ = false;
      self.QueueGame(1, nullptr, 4, 0);
      return;
    case ServerList::kMasterError:
      self.QueueGame(0, nullptr, 0, 0);
      return;
    case ServerList::kMyAddressKnown:
      self.peer_.publicAddress_ = list->MyAddress();
      self.queries_.SetMyAddress(list->MyAddress());
      return;
    default:
      return;  // a connection lost while receiving is not passed on
  }
}

void PeerListing::OnQueryEvent(QueryEngine*, int32_t code, ServerRecord* server, void* user) {
  PeerListing& self = *static_cast<PeerListing*>(user);
  if (code != QueryEngine::kAnswered || !server) return;
  self.QueueGame(1, server, 1, self.GameId(server, false));
}

void PeerListing::QueueGroup(int32_t success, const ServerRecord* server, bool endOfList) {
  PeerOperation* op = peer_.FindOperation(groupOperation_);
  if (!op) return;
  PeerCallbackParams e;
  if (server) {
    e.number[0] = int32_t(OnlineUtilities::ToHostOrder(server->publicAddress));
    e.server = std::make_unique<ServerRecord>(*server);
    e.text[0] = std::string(server->GetString("hostname", kNoName));
    e.number[1] = server->GetInt("numwaiting", 0);
    e.number[2] = server->GetInt("maxwaiting", 0);
    e.number[3] = server->GetInt("numservers", 0);
    e.number[4] = server->GetInt("numplayers", 0);
  }
  peer_.QueueCallback(success, op->callback, op->param, PeerCallbackQueue::kGroupRoom, std::move(e),
                      op->operationId);
  // The operation goes last, because its callback, param and id are still read above.
  if (endOfList) {
    peer_.RemoveOperation(op);
    groupOperation_ = -1;
  }
}

// A completed list and a master error both end the operation, told apart by success 1 or 0.
void PeerListing::OnGroupEvent(ServerList*, int32_t code, ServerRecord* server, void* user) {
  PeerListing& self = *static_cast<PeerListing*>(user);
  if (code == ServerList::kServerAdded && server)
    self.QueueGroup(1, server, false);
  else if (code == ServerList::kListComplete)
    self.QueueGroup(1, nullptr, true);
  else if (code == ServerList::kMasterError)
    self.QueueGroup(0, nullptr, true);
}
