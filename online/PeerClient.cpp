/*
 * Runs a multiplayer lobby over one chat connection: it logs in, enters chat channels as rooms,
 * hosts a staging room that answers status queries, and hands results to the owner through a
 * queue. A request becomes an operation with an id; the chat answer finds that operation again,
 * queues its result and removes it. Think pumps chat, pings, listing and reporting and then
 * delivers the queue, while blocking calls run the same pump in Wait. A title has to be set before
 * connecting, and a login has to succeed before rooms can be entered. Shutdown raises a flag, and
 * the object is deleted once no call or callback is on the stack.
 */
#include "online/PeerClient.h"

#include <arpa/inet.h>
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "online/ChatClient.h"
#include "online/ChatChannelTable.h"
#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/PeerListing.h"
#include "online/PeerNames.h"
#include "online/PeerOperation.h"
#include "online/PeerPings.h"
#include "online/PeerPlayers.h"
#include "online/ServerRecord.h"
#include "platform/Md5.h"

namespace {

int32_t gLivePeers = 0;

// Up to the first CR, LF or 0, at most max characters.
std::string PeerCut(const char* text, size_t max) {
  // Null gives an empty string. Stopping at a line break keeps the result on one line: "ab\ncd"
  // with max 10 gives "ab", and with max 1 gives "a".
  std::string out;
  if (!text) return out;
  for (size_t n = 0; text[n] && text[n] != '\r' && text[n] != '\n' && n < max; ++n) out += text[n];
  return out;
}

// Lets callbacks of different signatures share one pointer type. The pointer has to be cast back
// to its real signature before the call, since calling through the wrong type is undefined
// behaviour; the kind stored with a queue entry tells which signature that is.
template <typename F>
PeerEntryCallback AsEntry(F f) {
  return reinterpret_cast<PeerEntryCallback>(f);
}

// A chat result without a case here, including values added later, reaches the owner as the
// general kPeerJoinFailed.
int32_t MapChatJoinResult(int32_t chat) {
  switch (chat) {
    case kChatJoinSuccess: return kPeerJoinSuccess;
    case kChatJoinFull: return kPeerJoinFull;
    case kChatJoinInviteOnly: return kPeerJoinInviteOnly;
    case kChatJoinBanned: return kPeerJoinBanned;
    case kChatJoinBadPassword: return kPeerJoinBadPassword;
    default: return kPeerJoinFailed;
  }
}

}  // namespace

// Runs whenever an operation leaves operations_, so a room creation that fails or is dropped
// closes the socket opened for it. StartReporting clears ownsSocket when the report client takes
// the socket over, which prevents a second close here.
PeerOperation::~PeerOperation() {
  ChatChannelTable::Wipe(password);
  if (ownsSocket) QueryReport::CloseSocket(socket);
}

// The chat client's callbacks: every one gets the peer as its parameter, so
// that no pointer of the peer's outlives what it points at.
struct PeerChatHandlers {
  static PeerClient* Of(void* param) { return static_cast<PeerClient*>(param); }

  // Called from within the chat client, so it just raises a flag: freeing the chat client here
  // would pull it from under its own call. InternalThink does the reset afterwards. The reason is
  // copied into the event, which outlasts the reset because ResetConnection leaves the queue
  // alone.
  static void Disconnected(ChatClient*, const char* reason, void* param) {
    PeerClient* p = Of(param);
    p->disconnectRequested_ = true;
    PeerCallbackParams e;
    e.text[0] = std::string(reason ? reason : "");
    p->QueueEvent(PeerCallbackQueue::kDisconnected, std::move(e));
  }

  static void FillInUser(ChatClient*, uint32_t ip, char* userOut, void* param) {
    PeerClient* p = Of(param);
    // Kept for CreateRoom, which builds the staging room's channel name from it, and for the
    // address sent by StartGame.
    p->publicAddress_ = ip;
    const std::string name = PeerNames::MakeUserName(ip, p->profileId_);
    // The output is cut to 127 characters plus the terminator, so the caller's buffer has to hold
    // at least 128 bytes.
    std::snprintf(userOut, 128, "%s", name.c_str());
  }

  // There is at most one connect operation, because StartConnect refuses a second login while one
  // is under way. Null once the login was answered or the connection was reset.
  static PeerOperation* ConnectOperation(PeerClient* p) {
    for (const auto& op : p->operations_)
      if (op->type == PeerOperation::kConnect) return op.get();
    return nullptr;
  }

  // The connect operation stays open, so the login can go on through RetryNick. The owner gets the
  // error type in number[0], the refused nick in text[0] and the param it passed to Connect.
  static void NickError(ChatClient*, int32_t type, const char* nick, void* param) {
    PeerClient* p = Of(param);
    const PeerOperation* op = ConnectOperation(p);
    PeerCallbackParams e;
    e.number[0] = type;
    e.text[0] = std::string(nick ? nick : "");
    p->QueueCallback(0, AsEntry(p->nickErrorCallback_), op ? op->param : nullptr, PeerCallbackQueue::kNickError,
                     std::move(e));
  }

  // Ends the login, either on the chat client's answer or, with success 0, when InternalThink
  // gives up on a login that takes too long.
  static void Connected(ChatClient* chat, int32_t success, void* param) {
    PeerClient* p = Of(param);
    if (success && !p->SetUpPlayersAndPings()) {
      for (int32_t r = 0; r < kPeerRoomCount; ++r) p->LeaveRoomInternal(r, "", true);
      success = 0;
    }
    p->connecting_ = false;
    p->connected_ = success != 0;
    if (success) {
      p->lastPingTime_ = ChatClient::Now();
      // The chat client's nick wins over the requested one, so that later comparisons use the name
      // this user really has on the server.
      if (p->nick_ != chat->GetNick()) p->nick_ = chat->GetNick();
    } else {
      // The failed chat client may be the caller of this method, so it is freed later in
      // InternalThink. That reset comes before delivery, so the owner's callback for the failure
      // already finds the peer disconnected.
      p->disconnectRequested_ = true;
    }
    PeerOperation* op = ConnectOperation(p);
    if (!op) return;
    // The result is queued before the operation is removed, because removal frees op and with it
    // the callback, param and id read here.
    p->QueueCallback(success ? 1 : 0, op->callback, op->param, PeerCallbackQueue::kConnect, PeerCallbackParams(),
                     op->operationId);
    p->RemoveOperation(op);
  }

  // Finds a pending join by channel name, ignoring case, instead of carrying an operation pointer
  // through the chat client, where it could dangle. Cancelled operations match too: their late
  // answer is what removes them. An answer without an operation is ignored.
  static PeerOperation* RoomOperation(PeerClient* p, const char* channel) {
    for (const auto& op : p->operations_)
      if ((op->type == PeerOperation::kJoinRoom || op->type == PeerOperation::kCreateStagingRoom) && channel &&
          strcasecmp(op->target.c_str(), channel) == 0)
        return op.get();
    return nullptr;
  }

  static void Joined(ChatClient*, int32_t success, int32_t result, const char* channel, void* param) {
    PeerClient* p = Of(param);
    if (PeerOperation* op = RoomOperation(p, channel)) p->OnChatJoin(op, success, result, channel);
  }

  // Second answer of a join: OnChatJoin asks for the user list, and the room counts as entered
  // once that list has arrived.
  static void UserList(ChatClient*, int32_t success, const char* channel, int32_t count, const char* const* nicks,
                       const int32_t* modes, void* param) {
    PeerClient* p = Of(param);
    if (PeerOperation* op = RoomOperation(p, channel)) p->OnChatUserList(op, success, channel, count, nicks, modes);
  }

};

// ---------------------------------------------------------------------------
// Life cycle.

PeerClient::PeerClient() { ++gLivePeers; }

PeerClient::~PeerClient() { --gLivePeers; }

int32_t PeerClient::LiveCount() { return gLivePeers; }

// Returns null when the socket layer can't start. The startup is paired with the SocketCleanup in
// Destroy, so the peer has to be ended through Shutdown and not by a plain delete.
PeerClient* PeerClient::Create(const PeerCallbacks& callbacks) {
  if (OnlineUtilities::SocketStartup() != 0) return nullptr;
  PeerClient* p = new PeerClient;
  OnlineUtilities::HostEntry host;
  if (OnlineUtilities::GetLocalHost(host))
    for (uint32_t i = 0; i < host.count && i < OnlineUtilities::HostEntry::kMaxAddresses; ++i)
      if (OnlineUtilities::IsPrivateAddress(host.addresses[i])) {
        // The first private address wins. It becomes part of the staging room name, by which
        // joining players find this host's channel.
        p->privateAddress_ = host.addresses[i];
        break;
      }
  p->players_ = std::make_unique<PeerPlayerTable>();
  p->pings_ = std::make_unique<PeerPings>(*p);
  p->callbacks_ = callbacks;
  return p;
}

// Sets the game title and builds the listing for it. An earlier title is cleared first, with its
// rooms, listing and reporting, so a call that fails after that point leaves the peer with no
// title at all.
bool PeerClient::SetTitle(const char* title, const char* reportingKey, const char* chatGameName,
                          const char* chatSecretKey, int32_t listNumberA, int32_t listNumberB, bool natNegotiate,
                          const int32_t* pingRooms, const int32_t* crossPingRooms) {
  if (shutdownRequested_) return false;
  if (!title_.empty()) ClearTitle();
  const std::string t = PeerCut(title, kMaxTitle);
  if (t.empty()) return false;
  title_ = t;
  for (int32_t r = 0; r < kPeerRoomCount; ++r) {
    // A null array switches the pings off for every room.
    pingRooms_[r] = pingRooms && pingRooms[r] != 0;
    crossPingRooms_[r] = crossPingRooms && crossPingRooms[r] != 0;
  }
  chatGameName_ = PeerCut(chatGameName, 31);
  // Wiped before the assignment, which could otherwise leave the old key behind in freed memory.
  ChatChannelTable::Wipe(chatSecretKey_);
  chatSecretKey_ = PeerCut(chatSecretKey, 31);
  listNumberA_ = listNumberA;
  listNumberB_ = listNumberB;
  listing_ = std::make_unique<PeerListing>(*this);
  if (!listing_->Init()) {
    listing_.reset();
    // A non-empty title_ is what StartConnect, JoinRoom and CreateRoom take as permission to go
    // on, so it has to be undone together with the listing.
    title_.clear();
    return false;
  }
  // With a connection already up, Connected will not run again for this title, so the rooms and
  // pings are prepared here instead.
  if (connected_ && !SetUpPlayersAndPings()) {
    ClearTitle();
    return false;
  }
  ChatChannelTable::Wipe(reportingKey_);
  reportingKey_ = PeerCut(reportingKey, 63);
  StopReporting();
  hosting_ = playing_ = ready_ = false;
  natNegotiate_ = natNegotiate;
  return true;
}

// Drops everything tied to the title but keeps the chat connection. Reporting is stopped
// explicitly at the start, because LeaveRoomInternal leaves it running while a game is being
// played.
void PeerClient::ClearTitle() {
  // After a shutdown request this work belongs to Destroy.
  if (shutdownRequested_) return;
  StopReporting();
  if (listing_) {
    listing_->StopGames();
    listing_->StopGroups();
    listing_.reset();
  }
  for (int32_t r = 0; r < kPeerRoomCount; ++r) LeaveRoomInternal(r, "", connected_);
  ForgetPlayers();
  pings_->Stop();
  title_.clear();
}

// Puts the room state back to "in no room" without telling the chat server, so it may run only
// when no channel is joined: right after a login, or after ClearTitle has left the rooms.
bool PeerClient::SetUpPlayersAndPings() {
  for (int32_t r = 0; r < kPeerRoomCount; ++r) {
    roomName_[r].clear();
    entering_[r] = inRoom_[r] = false;
    roomDisplayName_[r].clear();
    lastFlagsSent_[r] = 0;
  }
  groupId_ = 0;
  ForgetPlayers();
  // Without the pinger (another peer of this process holds it, or its port
  // is taken) the lobby works on without ping figures.
  pings_->Start();
  return true;
}

int32_t PeerClient::Connect(const char* nick, int32_t profileId, PeerNickErrorCallback nickError,
                            PeerConnectCallback callback, void* param, bool blocking) {
  return StartConnect(nick, profileId, nickError, callback, param, blocking, false);
}

int32_t PeerClient::ConnectOffline(const char* nick, int32_t profileId, PeerConnectCallback callback, void* param) {
  return StartConnect(nick, profileId, nullptr, callback, param, false, true);
}

// Shared by online and offline connects. It returns -1 only after a shutdown request; every other
// failure yields a valid id whose failure result arrives through the callback like any other.
int32_t PeerClient::StartConnect(const char* nick, int32_t profileId, PeerNickErrorCallback nickError,
                                 PeerConnectCallback callback, void* param, bool blocking, bool offline) {
  if (shutdownRequested_) return -1;
  const int32_t id = NextOperationId();
  // A refused connect is also answered through the queue, so a non-blocking caller doesn't see its
  // callback run from inside this call.
  if (connected_ || connecting_ || title_.empty()) {
    QueueCallback(0, AsEntry(callback), param, PeerCallbackQueue::kConnect, PeerCallbackParams(), id);
    if (blocking) Wait(id);
    // FinishCall may delete this object, if a callback run by Wait asked for a shutdown. After it
    // nothing but the local id is used.
    FinishCall();
    return id;
  }
  nick_ = PeerCut(nick, kMaxNick);
  nickErrorCallback_ = nickError;
  profileId_ = profileId;
  connecting_ = true;
  connected_ = false;
  disconnectRequested_ = false;
  connectStart_ = ChatClient::Now();
  // Added before the chat client is started, so that an answer arriving during that call finds its
  // operation.
  PeerOperation* op = AddOperation(PeerOperation::kConnect, 0, AsEntry(callback), param);
  // AddOperation drew a number of its own; it is replaced by the id reserved above, which the
  // caller gets back and Wait looks for. One connect thus uses up two numbers.
  op->operationId = id;

  const OnlineSettings::Address& server = OnlineSettings::Get(OnlineSettings::kChatServer);
  // The realname: the digest of this installation's id, never the id itself.
  char realName[33] = {};
  const char* uniqueId = uniqueIdGetter ? uniqueIdGetter() : nullptr;
  if (!uniqueId) uniqueId = "";
  platform::Md5Hex(uniqueId, std::strlen(uniqueId), realName);
  ChatGlobalCallbacks globals;
  globals.disconnected = &PeerChatHandlers::Disconnected;
  globals.privateMessage = &PeerChatEvents::PrivateMessage;
  globals.param = this;
  ChatNickErrorCallback chatNickError = nickError ? &PeerChatHandlers::NickError : nullptr;
  // Without a configured chat server neither branch runs, chat_ stays null and the connect fails
  // below. A configured port of 0 means kChatPort.
  if (offline)
    chat_ = ChatClient::ConnectOffline(nick_.c_str(), nullptr, nullptr, &globals, chatNickError,
                                       &PeerChatHandlers::FillInUser, &PeerChatHandlers::Connected, this);
  else if (server.IsSet())
    chat_ = ChatClient::Connect(server.host.c_str(), server.port ? server.port : kChatPort, nick_.c_str(), nullptr,
                                realName, chatGameName_.c_str(), chatSecretKey_.c_str(), &globals, chatNickError,
                                &PeerChatHandlers::FillInUser, &PeerChatHandlers::Connected, this, false);
  if (!chat_) {
    // RemoveOperation frees op, so the failure result below is built from this method's own
    // parameters.
    RemoveOperation(op);
    ResetConnection();
    QueueCallback(0, AsEntry(callback), param, PeerCallbackQueue::kConnect, PeerCallbackParams(), id);
  }
  if (blocking) Wait(id);
  FinishCall();
  return id;
}

// Continues a login whose nick was refused. An empty nick leaves nick_ as it was but is still
// passed on to the chat client.
void PeerClient::RetryNick(const char* nick) {
  if (shutdownRequested_ || !connecting_ || !chat_) return;
  const std::string n = PeerCut(nick, kMaxNick);
  if (!n.empty()) nick_ = n;
  chat_->RetryNick(n.c_str());
}

void PeerClient::ResetConnection() {
  if (chat_) {
    // chat_ is cleared before the chat client is closed, so code reached from within Disconnect
    // finds no client and can't close it a second time.
    ChatClient* c = chat_;
    chat_ = nullptr;
    ChatClient::Disconnect(c);
  }
  nick_.clear();
  connecting_ = connected_ = false;
  // Operations still open end here without a result: their passwords are wiped and their owned
  // sockets closed. A Wait for one of them ends too, since neither an operation nor a queued entry
  // is left.
  operations_.clear();
  // No part messages are sent, as the connection is already gone.
  for (int32_t r = 0; r < kPeerRoomCount; ++r) LeaveRoomInternal(r, "", false);
  ForgetPlayers();
  pings_->Stop();
  // Cleared last, so that a request raised by the steps above, such as a disconnected callback
  // during closing, doesn't cause a second reset.
  disconnectRequested_ = false;
}

// From inside an owner callback the disconnect is postponed to the next InternalThink that runs
// with no callback on the stack. Otherwise the reset happens now and all queued entries are
// delivered before returning.
void PeerClient::InternalDisconnect() {
  if (queue_.DispatchDepth() > 0) {
    disconnectRequested_ = true;
    return;
  }
  // Held up during delivery so that a callback calling Shutdown can't delete the peer while
  // Deliver is still running on it.
  ++callDepth_;
  ResetConnection();
  queue_.Deliver(this, -1);
  --callDepth_;
}

void PeerClient::Disconnect() {
  if (shutdownRequested_) return;
  InternalDisconnect();
  FinishCall();
}

// The peer may be deleted before this returns. When called from a callback, deletion waits for the
// outermost call on the stack, and the public methods do nothing in the meantime.
void PeerClient::Shutdown() {
  if (shutdownRequested_) return;
  // No disconnected event for a shutdown, and none at all once it is asked.
  shutdownRequested_ = true;
  callbacks_.disconnected = nullptr;
  FinishCall();
}

// Deletes the peer if a shutdown was asked and nothing is running on it. When a callback run by
// Think calls Shutdown, callDepth_ is 1 and this returns false; Think then lowers it to 0 and its
// own FinishCall destroys the peer. Callers must not touch a member afterwards.
bool PeerClient::FinishCall() {
  if (!shutdownRequested_ || callDepth_ > 0 || queue_.DispatchDepth() > 0) return false;
  Destroy();
  return true;
}

void PeerClient::Destroy() {
  // No owner callback runs from here on.
  callbacks_ = PeerCallbacks();
  // Has to come before pings_ and players_ are released, because the reset stops the pinger and
  // clears the players.
  if (connected_ || connecting_ || chat_) ResetConnection();
  StopReporting();
  listing_.reset();
  pings_.reset();
  ForgetPlayers();
  title_.clear();
  operations_.clear();
  // Undelivered results are freed without a call. No entry can be under way here, since FinishCall
  // checked the dispatch depth.
  queue_.Clear();
  players_.reset();
  ChatChannelTable::Wipe(chatSecretKey_);
  ChatChannelTable::Wipe(reportingKey_);
  delete this;
  // Runs after the destructor, so sockets closed by members still have the socket layer, and
  // touches no member of the deleted object.
  OnlineUtilities::SocketCleanup();
}

// The owner has to call this regularly: without it neither the network nor the non-blocking
// results move on.
void PeerClient::Think() {
  if (shutdownRequested_) return;
  ++callDepth_;
  InternalThink(-1);
  --callDepth_;
  FinishCall();
}

// One step of the pump, used by Think and Wait. Network work comes first, then a requested reset,
// then delivery, so callbacks see the state that the network work left behind. With an id,
// delivery is limited to that operation's result or a disconnected event.
void PeerClient::InternalThink(int32_t operationId) {
  if ((connected_ || connecting_) && chat_) {
    chat_->Think(0);
    // A server that never finishes the login cannot hold it (or a blocking
    // connect) for ever.
    if (connecting_ && chat_ && ChatClient::Now() - connectStart_ > kLoginLimitMs)
      PeerChatHandlers::Connected(chat_, 0, this);
    // Pinging rests while a game is being played.
    if (!disconnectRequested_ && chat_ && !title_.empty() && !playing_) pings_->Think(ChatClient::Now());
    if (!disconnectRequested_ && connected_ && chat_ && ChatClient::Now() - lastPingTime_ > kKeepAliveMs) {
      chat_->SendRaw("PING");
      lastPingTime_ = ChatClient::Now();
    }
  }
  if (listing_) listing_->Think();
  if (reporting_) reporting_->Think();
  // Safe point for the reset: the chat client's Think has returned and no callback is running.
  // After a lost connection the order is therefore event queued, state reset, owner told, all
  // within one step.
  if (disconnectRequested_ && queue_.DispatchDepth() == 0 && !shutdownRequested_) {
    ResetConnection();
  }
  // Reporting calls some owner callbacks directly, and one of them may have asked for the
  // shutdown. Nothing more is delivered then.
  if (shutdownRequested_) return;
  queue_.Deliver(this, operationId);
}

// An operation counts as done once it has left the list and its result is no longer queued. An id
// that was never given out also counts as done.
bool PeerClient::IsOperationDone(int32_t operationId) const {
  for (const auto& op : operations_)
    if (op->operationId == operationId) return false;
  return !queue_.HasQueued(operationId);
}

// Blocks by pumping until the operation's result has been delivered or a shutdown is asked.
// Results of other operations stay queued for a later Think. callDepth_ keeps the peer alive
// through the loop.
void PeerClient::Wait(int32_t operationId) {
  ++callDepth_;
  while (!shutdownRequested_ && !IsOperationDone(operationId)) {
    InternalThink(operationId);
    // Tested again after the step so that a finished call returns without the extra sleep.
    if (shutdownRequested_ || IsOperationDone(operationId)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  --callDepth_;
}

// ---------------------------------------------------------------------------
// Operations and the queue.

int32_t PeerClient::NextOperationId() {
  // Ids restart at 0 after INT32_MAX, which avoids signed overflow and keeps them clear of -1, the
  // mark for events.
  const int32_t id = nextOperationId_;
  nextOperationId_ = nextOperationId_ == INT32_MAX ? 0 : nextOperationId_ + 1;
  return id;
}

// The returned pointer survives growth of the vector, because the vector holds owning pointers,
// but it dies with RemoveOperation or ResetConnection. Code that calls out in between should keep
// the id and look the operation up again.
PeerOperation* PeerClient::AddOperation(int32_t type, int32_t roomType, PeerEntryCallback callback, void* param) {
  auto op = std::make_unique<PeerOperation>();
  op->peer = this;
  op->type = type;
  op->operationId = NextOperationId();
  op->callback = callback;
  op->param = param;
  op->roomType = roomType;
  operations_.push_back(std::move(op));
  return operations_.back().get();
}

PeerOperation* PeerClient::FindOperation(int32_t operationId) const {
  for (const auto& o : operations_)
    if (o->operationId == operationId) return o.get();
  return nullptr;
}

// Frees op, so the caller must have read everything it needs from it. A pointer that is no longer
// in the list is ignored.
void PeerClient::RemoveOperation(PeerOperation* op) {
  for (size_t i = 0; i < operations_.size(); ++i)
    if (operations_[i].get() == op) {
      operations_.erase(operations_.begin() + ptrdiff_t(i));
      return;
    }
}

int32_t PeerClient::QueueCallback(int32_t success, PeerEntryCallback callback, void* param, int32_t kind,
                                  PeerCallbackParams&& params, int32_t operationId) {
  return queue_.Queue(success, callback, param, kind, std::move(params), operationId);
}

// Picks the owner's callback at queue time and stores it with the entry. A kind without a slot, or
// a slot the owner left null, gives a null callback, which the queue discards.
int32_t PeerClient::QueueEvent(int32_t kind, PeerCallbackParams&& params) {
  PeerEntryCallback slot = nullptr;
  switch (kind) {
    case PeerCallbackQueue::kDisconnected: slot = AsEntry(callbacks_.disconnected); break;
    case PeerCallbackQueue::kRoomMessage: slot = AsEntry(callbacks_.roomMessage); break;
    case PeerCallbackQueue::kRoomUtm: slot = AsEntry(callbacks_.roomUtm); break;
    case PeerCallbackQueue::kRoomNameChanged: slot = AsEntry(callbacks_.roomNameChanged); break;
    case PeerCallbackQueue::kRoomModeChanged: slot = AsEntry(callbacks_.roomModeChanged); break;
    case PeerCallbackQueue::kPlayerMessage: slot = AsEntry(callbacks_.playerMessage); break;
    case PeerCallbackQueue::kPlayerUtm: slot = AsEntry(callbacks_.playerUtm); break;
    case PeerCallbackQueue::kReadyChanged: slot = AsEntry(callbacks_.readyChanged); break;
    case PeerCallbackQueue::kGameStarted: slot = AsEntry(callbacks_.gameStarted); break;
    case PeerCallbackQueue::kPlayerJoined: slot = AsEntry(callbacks_.playerJoined); break;
    case PeerCallbackQueue::kPlayerLeft: slot = AsEntry(callbacks_.playerLeft); break;
    case PeerCallbackQueue::kKicked: slot = AsEntry(callbacks_.kicked); break;
    case PeerCallbackQueue::kNewPlayerList: slot = AsEntry(callbacks_.newPlayerList); break;
    case PeerCallbackQueue::kPlayerChangedNick: slot = AsEntry(callbacks_.playerChangedNick); break;
    case PeerCallbackQueue::kRoomPlayerInfo: slot = AsEntry(callbacks_.playerInfo); break;
    case PeerCallbackQueue::kPlayerFlagsChanged: slot = AsEntry(callbacks_.playerFlagsChanged); break;
    case PeerCallbackQueue::kPing: slot = AsEntry(callbacks_.ping); break;
    case PeerCallbackQueue::kCrossPing: slot = AsEntry(callbacks_.crossPing); break;
    case PeerCallbackQueue::kGlobalKeyChanged: slot = AsEntry(callbacks_.globalKeyChanged); break;
    case PeerCallbackQueue::kRoomKeyChanged: slot = AsEntry(callbacks_.roomKeyChanged); break;
    default: break;
  }
  return queue_.Queue(0, slot, callbacks_.param, kind, std::move(params), -1);
}

// The join callback's values travel as number[0] for the result and number[1] for the room type.
void PeerClient::QueueJoinResult(PeerJoinRoomCallback callback, void* param, int32_t operationId, int32_t success,
                                 int32_t result, int32_t roomType) {
  PeerCallbackParams e;
  e.number[0] = result;
  e.number[1] = roomType;
  QueueCallback(success, AsEntry(callback), param, PeerCallbackQueue::kJoinRoom, std::move(e), operationId);
}

// ---------------------------------------------------------------------------
// Rooms.

int32_t PeerClient::RoomOf(const char* channel) const {
  // Empty names are skipped, so a room that isn't in use can't match an empty channel name. The
  // comparison ignores case.
  if (!channel) return -1;
  for (int32_t r = 0; r < kPeerRoomCount; ++r)
    if (!roomName_[r].empty() && strcasecmp(roomName_[r].c_str(), channel) == 0) return r;
  return -1;
}

void PeerClient::JoinTitleRoom(const char* password, PeerJoinRoomCallback callback, void* param, bool blocking) {
  if (shutdownRequested_) return;
  JoinRoom(kPeerTitleRoom, nullptr, nullptr, password, callback, param, blocking);
  FinishCall();
}

void PeerClient::JoinStagingRoom(const ServerRecord* server, const char* channel, const char* password,
                                 PeerJoinRoomCallback callback, void* param, bool blocking) {
  if (shutdownRequested_) return;
  JoinRoom(kPeerStagingRoom, server, channel, password, callback, param, blocking);
  FinishCall();
}

// Checks the request, works out the channel name and starts the join. The first failed check
// decides the result, which is queued like a real answer. On success the rest happens in
// OnChatJoin and OnChatUserList.
void PeerClient::JoinRoom(int32_t roomType, const ServerRecord* server, const char* channel, const char* password,
                          PeerJoinRoomCallback callback, void* param, bool blocking) {
  int32_t check = kPeerJoinSuccess;
  if (title_.empty())
    check = kPeerJoinNoTitle;
  else if (!connected_)
    check = kPeerJoinNotConnected;
  else if (entering_[roomType] || inRoom_[roomType])
    check = kPeerJoinAlreadyIn;
  std::string name;
  std::unique_ptr<ServerRecord> kept;
  if (check == kPeerJoinSuccess) {
    if (roomType == kPeerTitleRoom) {
      name = PeerNames::MakeTitleRoomName(title_.c_str());
    } else if (server) {
      // Behind address translation the host named its room by its own port.
      const bool translated = (server->wireFlags & ServerRecord::kWirePrivate) != 0;
      // The record's ports are in network byte order. With private port 7777 mapped to public port
      // 40000, a translated server gives 7777, the number the host used in CreateRoom.
      const uint16_t port = ntohs(translated ? server->privatePort : server->publicPort);
      if (server->publicAddress == 0) {
        check = kPeerJoinFailed;
      } else {
        // Joining a listed game ends any reporting still running for a game of this peer's own.
        StopReporting();
        name = PeerNames::MakeStagingRoomName(title_.c_str(), server->publicAddress, server->privateAddress, port);
        // The listing may free its record while the join is pending, so the operation keeps a
        // copy, which becomes stagingServer_ once the room is entered.
        kept = std::make_unique<ServerRecord>(*server);
      }
    } else {
      // One character more than allowed is kept so that the length check below can see the excess.
      // With a limit of 10, a name of 15 characters is cut to 11 and refused, instead of being
      // shortened to the name of a different room.
      name = PeerCut(channel, kMaxRoomName + 1);
    }
    if (check == kPeerJoinSuccess && (name.empty() || name.size() > kMaxRoomName)) check = kPeerJoinFailed;
  }
  if (check != kPeerJoinSuccess) {
    const int32_t id = NextOperationId();
    QueueJoinResult(callback, param, id, 0, check, roomType);
    if (blocking) Wait(id);
    return;
  }
  PeerOperation* op = AddOperation(PeerOperation::kJoinRoom, roomType, AsEntry(callback), param);
  op->target = name;
  op->server = std::move(kept);
  // Name and entering_ are set before the channel is joined: the name leads later chat events to
  // this room, and entering_ makes a second join fail with kPeerJoinAlreadyIn.
  roomName_[roomType] = name;
  entering_[roomType] = true;
  // Copied now because the answer may remove the operation, and Wait needs the id after that.
  const int32_t id = op->operationId;
  const ChatChannelCallbacks channelCallbacks = PeerChatEvents::Channels(this);
  chat_->JoinChannel(name.c_str(), PeerCut(password, 255).c_str(), &channelCallbacks, &PeerChatHandlers::Joined, this,
                     false);
  if (blocking) Wait(id);
}

void PeerClient::CreateStagingRoom(const char* name, int32_t maxPlayers, const char* password, uint16_t port,
                                   PeerJoinRoomCallback callback, void* param, bool blocking) {
  if (shutdownRequested_) return;
  CreateRoom(name, maxPlayers, password, -1, port, callback, param, blocking);
  FinishCall();
}

void PeerClient::CreateStagingRoomWithSocket(const char* name, int32_t maxPlayers, const char* password,
                                             int32_t socket, uint16_t port, PeerJoinRoomCallback callback,
                                             void* param, bool blocking) {
  if (shutdownRequested_) return;
  // A negative socket becomes -2, because CreateRoom reads -1 as "open a socket for me". The
  // caller who meant to supply one then gets a failed join.
  CreateRoom(name, maxPlayers, password, socket < 0 ? -2 : socket, port, callback, param, blocking);
  FinishCall();
}

void PeerClient::CreateRoom(const char* name, int32_t maxPlayers, const char* password, int32_t socket,
                            uint16_t port, PeerJoinRoomCallback callback, void* param, bool blocking) {
  int32_t check = kPeerJoinSuccess;
  if (title_.empty())
    check = kPeerJoinNoTitle;
  else if (!connected_)
    check = kPeerJoinNotConnected;
  else if (entering_[kPeerStagingRoom] || inRoom_[kPeerStagingRoom])
    check = kPeerJoinAlreadyIn;
  bool ownsSocket = false;
  if (check == kPeerJoinSuccess) {
    StopReporting();
    // 0 stands for no limit, and negative values are treated the same way.
    maxPlayers_ = maxPlayers < 0 ? 0 : maxPlayers;
    if (socket == -2) {
      check = kPeerJoinFailed;  // a caller's socket that is none
    } else if (socket < 0) {
      uint16_t opened = 0;
      // The port actually opened may differ from the one asked for. It has to be known before the
      // room name is made, because joining players rebuild that name from the host's port.
      socket = QueryReport::OpenSocket(nullptr, port ? port : kFirstReportPort, opened);
      if (socket < 0)
        check = kPeerJoinFailed;
      else
        port = opened, ownsSocket = true;
    }
  }
  if (check != kPeerJoinSuccess) {
    const int32_t id = NextOperationId();
    QueueJoinResult(callback, param, id, 0, check, kPeerStagingRoom);
    if (blocking) Wait(id);
    return;
  }
  // Built from the same title, addresses and port that JoinRoom takes from a server record, so
  // both sides arrive at the same channel.
  const std::string room = PeerNames::MakeStagingRoomName(title_.c_str(), publicAddress_, privateAddress_, port);
  PeerOperation* op = AddOperation(PeerOperation::kCreateStagingRoom, kPeerStagingRoom, AsEntry(callback), param);
  op->target = room;
  op->name = PeerCut(name, kMaxDisplayName);
  op->socket = socket;
  op->port = port;
  op->ownsSocket = ownsSocket;
  const std::string pass = PeerCut(password, 255);
  if (!pass.empty()) {
    // Only remembered here. The channel is joined without a password, and OnChatJoin sets this one
    // once the channel has been entered.
    op->password = pass;
    op->hasPassword = true;
    passwordSet_ = true;
  }
  roomName_[kPeerStagingRoom] = room;
  entering_[kPeerStagingRoom] = true;
  const int32_t id = op->operationId;
  const ChatChannelCallbacks channelCallbacks = PeerChatEvents::Channels(this);
  chat_->JoinChannel(room.c_str(), "", &channelCallbacks, &PeerChatHandlers::Joined, this, false);
  if (blocking) Wait(id);
}

void PeerClient::OnChatJoin(PeerOperation* op, int32_t success, int32_t result, const char* channel) {
  // The room was left while the join was pending. LeaveRoomInternal has already cleared the room
  // state, so just the operation is dropped and no result is queued.
  if (op->cancelled) {
    RemoveOperation(op);
    return;
  }
  const int32_t room = op->roomType;
  if (!success) {
    // The channel was never entered, so no part is sent.
    LeaveRoomInternal(room, "", false);
    QueueJoinResult(reinterpret_cast<PeerJoinRoomCallback>(op->callback), op->param, op->operationId, 0,
                    MapChatJoinResult(result), room);
    RemoveOperation(op);
    return;
  }
  if (op->type == PeerOperation::kCreateStagingRoom && op->hasPassword)
    chat_->SetChannelPassword(channel, true, op->password.c_str());
  // A channel the client holds answers at once, through UserList.
  const int32_t id = op->operationId;
  // The answer may come during this call, and OnChatUserList would then remove op. That is why the
  // id was copied and the operation is looked up again instead of using op.
  const int32_t request = chat_->ListChannelUsers(channel, &PeerChatHandlers::UserList, this, false);
  PeerOperation* still = FindOperation(id);
  // Request 0 with the operation still open means that no list will come, so the join fails here
  // and the channel, already entered, is left with a part.
  if (request == 0 && still) {
    LeaveRoomInternal(room, "", true);
    QueueJoinResult(reinterpret_cast<PeerJoinRoomCallback>(still->callback), still->param, id, 0, kPeerJoinFailed,
                    room);
    RemoveOperation(still);
  }
}

void PeerClient::OnChatUserList(PeerOperation* op, int32_t success, const char*, int32_t count,
                                const char* const* nicks, const int32_t* modes) {
  if (op->cancelled) {
    RemoveOperation(op);
    return;
  }
  const int32_t room = op->roomType;
  auto callback = reinterpret_cast<PeerJoinRoomCallback>(op->callback);
  // A created room is entered only if reporting starts; a failure there turns the whole creation
  // into a failed join.
  if (success && op->type == PeerOperation::kCreateStagingRoom && !StartReporting(op)) success = 0;
  if (!success) {
    LeaveRoomInternal(room, "", true);
    QueueJoinResult(callback, op->param, op->operationId, 0, kPeerJoinFailed, room);
    RemoveOperation(op);
    return;
  }
  // Taken over before the operation is removed, which would free the record.
  if (op->type == PeerOperation::kJoinRoom && room == kPeerStagingRoom) stagingServer_ = std::move(op->server);
  const std::string display = op->type == PeerOperation::kCreateStagingRoom ? op->name : std::string();
  if (count < 0) count = 0;
  // The count comes from the chat side, so it is held between 0 and the player table's capacity.
  if (count > int32_t(PeerPlayerTable::kMaxPlayers)) count = int32_t(PeerPlayerTable::kMaxPlayers);
  for (int32_t i = 0; nicks && i < count; ++i)
    if (nicks[i]) AddPlayerToRoom(room, nicks[i], modes ? modes[i] : 0);
  // Runs after the players were added, so the room already has its members when it is marked
  // entered and their keys are requested.
  MarkEntered(room, display.c_str());
  if (op->type == PeerOperation::kCreateStagingRoom) {
    chat_->SetTopic(roomName_[room].c_str(), display.c_str());
    // A channel limit is sent just for a non-zero maximum, since 0 means no limit.
    if (maxPlayers_ != 0) chat_->SetChannelLimit(roomName_[room].c_str(), maxPlayers_);
  }
  QueueJoinResult(callback, op->param, op->operationId, 1, kPeerJoinSuccess, room);
  RemoveOperation(op);
}

void PeerClient::MarkEntered(int32_t roomType, const char* displayName) {
  entering_[roomType] = false;
  inRoom_[roomType] = true;
  roomDisplayName_[roomType] = PeerCut(displayName, kMaxDisplayName);
  PublishFlags();
  RequestRoomKeys(roomType);
}

void PeerClient::LeaveRoom(int32_t roomType, const char* reason) {
  if (shutdownRequested_ || !ValidRoom(roomType) || title_.empty() || !connected_) return;
  if (!entering_[roomType] && !inRoom_[roomType]) return;
  LeaveRoomInternal(roomType, reason, true);
}

// Common way out of a room for leaving, failed joins, title changes and resets. It does nothing if
// the room is neither entered, being entered nor named, so repeated calls are harmless.
void PeerClient::LeaveRoomInternal(int32_t roomType, const char* reason, bool sendPart) {
  if (!entering_[roomType] && !inRoom_[roomType] && roomName_[roomType].empty()) return;
  // A pending join is marked and not removed, because its chat answer is still to come; that
  // answer finds the operation by name and removes it. The owner gets no result for it.
  if (entering_[roomType])
    for (const auto& op : operations_)
      if ((op->type == PeerOperation::kJoinRoom || op->type == PeerOperation::kCreateStagingRoom) &&
          op->roomType == roomType)
        op->cancelled = true;
  // Has to precede the clearing of roomName_, which still names the channel to leave.
  if (sendPart && connected_ && chat_) chat_->LeaveChannel(roomName_[roomType].c_str(), PeerCut(reason, 255).c_str());
  ClearRoomPlayers(roomType);
  roomName_[roomType].clear();
  roomDisplayName_[roomType].clear();
  entering_[roomType] = inRoom_[roomType] = false;
  lastFlagsSent_[roomType] = 0;
  if (roomType == kPeerStagingRoom) {
    // A game under way goes on being reported after its host left the room.
    const bool wasPlaying = playing_;
    if (hosting_) {
      hosting_ = playing_ = ready_ = false;
      PublishFlags();
    }
    if (!wasPlaying) StopReporting();
    stagingServer_.reset();
    ready_ = false;
    passwordSet_ = false;
    PublishFlags();
  }
}

void PeerClient::StopReporting() {
  if (!reporting_) return;
  QueryReport* r = reporting_;
  // Cleared before the shutdown call, so that anything reached from there sees reporting as
  // already stopped.
  reporting_ = nullptr;
  r->Shutdown();
}

// Starts answering status queries for the room being created, with this peer as the user value of
// every callback. True means reporting_ is set and hosting_ is on; on failure both are as if
// nothing had started.
bool PeerClient::StartReporting(PeerOperation* op) {
  QueryReport::Callbacks c;
  c.serverKey = &ReportServerKey;
  c.playerKey = &ReportPlayerKey;
  c.teamKey = &ReportTeamKey;
  c.keyList = &ReportKeyList;
  c.count = &ReportCount;
  c.addError = &ReportError;
  c.natNegotiate = &ReportNat;
  hosting_ = true;
  QueryReport* r = QueryReport::Create();
  int32_t result = QueryReport::kSocketError;
  if (op->socket >= 0)
    result = r->InitSocket(op->socket, op->port, title_.c_str(), reportingKey_, true, natNegotiate_, c, this);
  else
    result = r->Init(nullptr, kFirstReportPort, title_.c_str(), reportingKey_, true, natNegotiate_, c, this);
  if (result != QueryReport::kNoError) {
    hosting_ = false;
    // The socket still belongs to the operation or the caller at this point; one owned by the
    // operation is closed by its destructor.
    r->Shutdown();
    return false;
  }
  // Ownership moves in one step, so exactly one side closes the socket. A socket supplied by the
  // caller is not taken and stays the caller's to close.
  if (op->ownsSocket) {
    r->TakeSocket();
    op->ownsSocket = false;
  }
  reporting_ = r;
  return true;
}

// Gives the display name, not the channel name, and null until the room is entered. The pointer is
// good only until the display name changes or the room is left.
const char* PeerClient::GetRoomName(int32_t roomType) const {
  if (!ValidRoom(roomType) || !inRoom_[roomType]) return nullptr;
  return roomDisplayName_[roomType].c_str();
}

// ---------------------------------------------------------------------------
// Listing and messages.

void PeerClient::ListGroupRooms(const char* fields, PeerListGroupRoomsCallback callback, void* param,
                                bool blocking) {
  if (shutdownRequested_) return;
  PeerOperation* op = AddOperation(PeerOperation::kListGroupRooms, 0, AsEntry(callback), param);
  const int32_t id = op->operationId;
  // Without a title there is no listing, so the request fails. The operation is removed first and
  // its id reused for the queued failure, which is what a blocking caller waits for.
  if (!listing_ || !listing_->StartGroups(fields, id)) {
    RemoveOperation(op);
    QueueCallback(0, AsEntry(callback), param, PeerCallbackQueue::kGroupRoom, PeerCallbackParams(), id);
  }
  if (blocking) Wait(id);
  FinishCall();
}

void PeerClient::StartListingGames(const char* filter, PeerListingGamesCallback callback, const int32_t* keys,
                                   int32_t keyCount, void* param) {
  if (shutdownRequested_) return;
  if (listing_) {
    listing_->StartGames(filter, callback, keys, keyCount, param);
  } else {
    // Entries of an earlier listing are dropped first, so the owner gets the failure and no stale
    // games before it.
    queue_.DropKind(PeerCallbackQueue::kGameList);
    QueueCallback(0, AsEntry(callback), param, PeerCallbackQueue::kGameList, PeerCallbackParams());
  }
  FinishCall();
}

void PeerClient::SendRoomMessage(int32_t roomType, const char* text, int32_t type) {
  // The room has to be fully entered; a message sent while the join is still pending is silently
  // discarded.
  if (shutdownRequested_ || !ValidRoom(roomType) || !inRoom_[roomType] || !text || !*text || !chat_) return;
  chat_->SendChannelMessage(roomName_[roomType].c_str(), text, type);
}

void PeerClient::SendPlayerMessage(const char* nick, const char* text, int32_t type) {
  if (shutdownRequested_ || !connected_ || !text || !*text || !chat_) return;
  chat_->SendUserMessage(nick, text, type);
}

void PeerClient::KickPlayer(int32_t roomType, const char* nick, const char* reason) {
  if (shutdownRequested_ || !connected_ || !ValidRoom(roomType) || !chat_) return;
  chat_->KickUser(roomName_[roomType].c_str(), nick, reason);
}

void PeerClient::SetRoomKeys(int32_t roomType, const char* nick, int32_t count, const char* const* keys,
                             const char* const* values) {
  if (shutdownRequested_ || !connected_ || !ValidRoom(roomType) || !chat_) return;
  // Unlike messages, keys may already be set while the room is still being entered.
  if (!inRoom_[roomType] && !entering_[roomType]) return;
  chat_->SetChannelKeys(roomName_[roomType].c_str(), nick, count, keys, values);
}

// ---------------------------------------------------------------------------
// The staging room's protocol.

void PeerClient::SetReady(bool ready) {
  // Setting the same state again is ignored, so the room gets one message per change.
  if (shutdownRequested_ || title_.empty() || !connected_ || !inRoom_[kPeerStagingRoom] || ready == ready_) return;
  ready_ = ready;
  PublishFlags();
  // The doubled backslashes send a single one, so "\\rX" is a backslash, the letter r and X, not a
  // carriage return. Ready adds the r; X is present in both forms.
  SendRoomMessage(kPeerStagingRoom, ready ? "@@@NFO \\$flags$\\rX\\" : "@@@NFO \\$flags$\\X\\", kChatNormal);
}

void PeerClient::StartGame(const char* message, int32_t reportOptions) {
  if (shutdownRequested_ || title_.empty() || !connected_ || !inRoom_[kPeerStagingRoom] || !hosting_) return;
  const char* text = message ? message : "";
  // "GML " adds 4 characters, so a text of up to 503 is sent and the line fits its 512 bytes. A
  // longer text skips this message, but the game still starts.
  if (std::strlen(text) + 4 <= 507) {
    char line[512];
    std::snprintf(line, sizeof line, "%s %s", "GML", text);
    SendRoomMessage(kPeerStagingRoom, line, kChatUtm);
  }
  const uint32_t a = OnlineUtilities::ToHostOrder(publicAddress_);
  char old[64];
  std::snprintf(old, sizeof old, "@@@GML %u.%u.%u.%u/OLD", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  SendRoomMessage(kPeerStagingRoom, old, kChatNormal);
  playing_ = true;
  PublishFlags();
  if (reporting_) {
    // Set playing_ comes first, because from now on ReportHandles uses it with reportOptions_ to
    // decide who answers a query: the peer or the owner.
    if (reportOptions & kPeerStopReporting) {
      StopReporting();
    } else {
      reportOptions_ = reportOptions;
      reporting_->SendStateChanged();
    }
  }
}

void PeerClient::SetPlaying() {
  if (shutdownRequested_ || title_.empty()) return;
  playing_ = true;
  PublishFlags();
}

// If the host left the room during the game, LeaveRoomInternal kept the reporting alive, and it
// ends here. Otherwise the state change is announced and the room goes on being reported.
void PeerClient::ClearPlaying() {
  if (shutdownRequested_) return;
  playing_ = false;
  PublishFlags();
  if (reporting_) {
    if (!inRoom_[kPeerStagingRoom])
      StopReporting();
    else
      reporting_->SendStateChanged();
  }
}

bool PeerClient::IsPlaying() const { return !title_.empty() && connected_ && playing_; }

void PeerClient::ReportStateChanged() {
  if (!shutdownRequested_ && reporting_) reporting_->SendStateChanged();
}

void PeerClient::SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie) {
  // Through the game list's master connection: none without a title.
  if (!shutdownRequested_ && listing_) listing_->SendNatCookie(address, port, cookie);
}

// ---------------------------------------------------------------------------
// Answers to the reporting client's key queries.

bool PeerClient::ReportHandles(int32_t optionBit) const {
  // Decides whether the peer answers a query itself. In the staging room it does so until the game
  // starts; during play only for the groups whose bit was passed to StartGame. In all other cases
  // the owner is asked.
  return inRoom_[kPeerStagingRoom] && (!playing_ || (reportOptions_ & optionBit) != 0);
}

void PeerClient::ReportServerKey(int32_t keyId, QueryReport::Buffer* buffer, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  // Answered before the ReportHandles check, so the group id is reported during play as well,
  // whatever the options are.
  if (keyId == 20) return QueryReport::AddInt(buffer, p->groupId_);
  if (p->ReportHandles(kPeerReportServerKeys)) {
    switch (keyId) {
      case 1: return QueryReport::AddString(buffer, p->roomDisplayName_[kPeerStagingRoom].c_str());
      case 8: return QueryReport::AddInt(buffer, p->roomPlayers_[kPeerStagingRoom]);
      case 10:
        // With no limit set this key falls through to the owner's callback, as key 11 does while a
        // game is being played.
        if (p->maxPlayers_ != 0) return QueryReport::AddInt(buffer, p->maxPlayers_);
        break;
      case 11:
        if (!p->playing_) return QueryReport::AddString(buffer, "openstaging");
        break;
      case 19: return QueryReport::AddInt(buffer, p->passwordSet_ ? 1 : 0);
      default: break;
    }
  }
  // Called directly and not through the queue, since the buffer has to be filled before this
  // returns. A Shutdown from within such a callback during Think is postponed by callDepth_.
  if (p->callbacks_.serverKey) p->callbacks_.serverKey(keyId, buffer, p->callbacks_.param);
}

void PeerClient::ReportPlayerKey(int32_t keyId, int32_t index, QueryReport::Buffer* buffer, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  if (p->ReportHandles(kPeerReportPlayerKeys) && (keyId == 21 || keyId == 24)) {
    const PeerPlayer* player = p->StagingPlayerAt(index);
    // An index without a player gets an empty string, so the owner is not asked about a player the
    // peer is responsible for.
    if (!player) return QueryReport::AddString(buffer, "");
    if (keyId == 21) return QueryReport::AddString(buffer, player->nick.c_str());
    return QueryReport::AddInt(buffer, player->averagePing);
  }
  if (p->callbacks_.playerKey) p->callbacks_.playerKey(keyId, index, buffer, p->callbacks_.param);
}

void PeerClient::ReportTeamKey(int32_t keyId, int32_t index, QueryReport::Buffer* buffer, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  if (p->callbacks_.teamKey) p->callbacks_.teamKey(keyId, index, buffer, p->callbacks_.param);
}

// Names the keys the peer can answer, with 10, 19 and 20 included only when they carry something.
// Keep it in step with ReportServerKey and ReportPlayerKey. The owner's own keys are added after
// these.
void PeerClient::ReportKeyList(int32_t keyType, QueryReport::KeyBuffer* keys, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  if (keyType == QueryReport::kServerKey) {
    QueryReport::AddKeyId(keys, 1);
    QueryReport::AddKeyId(keys, 11);
    if (p->passwordSet_) QueryReport::AddKeyId(keys, 19);
    if (p->groupId_ != 0) QueryReport::AddKeyId(keys, 20);
    QueryReport::AddKeyId(keys, 8);
    if (p->maxPlayers_ != 0) QueryReport::AddKeyId(keys, 10);
  } else if (keyType == QueryReport::kPlayerKey) {
    QueryReport::AddKeyId(keys, 21);
    QueryReport::AddKeyId(keys, 24);
  }
  if (p->callbacks_.keyList) p->callbacks_.keyList(keyType, keys, p->callbacks_.param);
}

int32_t PeerClient::ReportCount(int32_t keyType, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  // Uses the same test as ReportPlayerKey, so the number of players and the data about them come
  // from the same source. With no owner callback the count is 0.
  if (keyType == QueryReport::kPlayerKey && p->ReportHandles(kPeerReportPlayerKeys))
    return p->roomPlayers_[kPeerStagingRoom];
  return p->callbacks_.count ? p->callbacks_.count(keyType, p->callbacks_.param) : 0;
}

void PeerClient::ReportError(int32_t code, const char* message, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  if (p->callbacks_.reportingError) p->callbacks_.reportingError(code, message, p->callbacks_.param);
}

void PeerClient::ReportNat(uint32_t cookie, void* user) {
  PeerClient* p = static_cast<PeerClient*>(user);
  if (p->callbacks_.natNegotiate) p->callbacks_.natNegotiate(cookie, p->callbacks_.param);
}
