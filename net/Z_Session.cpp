/*
 * Runs a peer-to-peer game session over the pumper: hosting, joining, admitting players, leaving,
 * and the messages between them. Control comes in through public calls and through Pump, whose
 * pumper callbacks lead by OnPumperEvent to HandleMessage and HandleDatagram. Those handlers
 * change the player slots and post events, which DeliverEvents passes to the registered handlers
 * later. state_ decides what is allowed: Start leads from idle to started, Host goes straight into
 * the session, Join waits in kJoining until the awaited players have answered, and Disconnect
 * closes the pumper before Stop resets everything. A recursive lock guards the shared state, so
 * handlers may call back in on the same thread.
 */
#include "net/Z_Session.h"

#include <algorithm>
#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "net/NetClock.h"
#include "net/NetWire.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_SendList.h"
#include "net/Z_SessionOnlineClient.h"
#include "net/Z_TurnNumber.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// Sessions hosted by this process, numbered from 0.
uint32_t gHostedSessions = 0;

// The user pointer is the session that Start registered together with this function, so the cast
// only undoes that conversion.
void PumperEvent(const Z_Pumper::Event& e, void* self) {
  static_cast<Z_Session*>(self)->OnPumperEvent(e.index, e.connectionId, e.value, e.extra);
}
void PumperClosed(void* self) { static_cast<Z_Session*>(self)->OnPumperClosed(); }

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t w[4];
  PutLe32(w, v);
  b.insert(b.end(), w, w + 4);
}
void PutBytes(std::vector<uint8_t>& b, const void* data, uint32_t length) {
  // A zero length may come with a null pointer, so the pointer is not touched in that case.
  if (length) b.insert(b.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

// The whole message of a received buffer (chains gathered).
std::vector<uint8_t> Gather(Z_PacketBufferPool& pool, Z_PacketBuffer* buffer) {
  std::vector<uint8_t> bytes(pool.GetLength(buffer));
  // A short read gives an empty vector instead of a partly filled one. HandleMessage treats empty
  // as nothing to read and releases the buffer, so a truncated message is not parsed.
  if (!bytes.empty() && pool.ReadAll(buffer, bytes.data(), uint32_t(bytes.size())) != bytes.size()) bytes.clear();
  return bytes;
}
}  // namespace

bool Z_SessionParams::IsValid() const {
  // Start raises both limits to the larger one, so the three blob capacities are measured against
  // that value. With maxDatagram 200 and maxTurnPayload 500, a gameInfoCap of 400 passes.
  const uint32_t size = std::max(maxDatagram, maxTurnPayload);
  return pool && maxPlayers != 0 && maxDatagram != 0 && maxTurnPayload != 0 && turnHistory != 0 &&
         size >= sessionInfoCap && size >= gameInfoCap && size >= playerDataCap;
}

bool Z_SessionBlob::Set(const void* data, uint32_t length) {
  // A refused call leaves the old bytes as they were. The capacity has to be set beforehand, and a
  // null pointer is accepted only together with length 0.
  if (length > capacity || (length && !data)) return false;
  bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  return true;
}

void Z_SessionPlayer::Reset(uint32_t now) {
  const int32_t keepId = id;
  const uint32_t cap = playerData.capacity;
  // The assignment below wipes the whole slot, so the values that belong to the slot and not to
  // the player are saved first. The size of ackFlags also sets the size of reported and flagged,
  // so ackFlags must have been sized before the first Reset.
  const size_t flags = ackFlags.size();
  *this = Z_SessionPlayer();
  id = keepId;
  playerData.capacity = cap;
  ackFlags.assign(flags, 0);
  reported.assign(flags, -1);
  flagged.assign(flags, 0);
  state = kFree;
  stateTime = now;
}

Z_Session::Z_Session() {
  queueA_.Init(32, 32);
  queueB_.Init(32, 32);
  freeEntries_.Init(16, 16);
  closedEntries_.Init(16, 16);
  activeEntries_.Init(16, 16);
  pendingConnections_.Init(16, 16);
  datagrams_.Init(16, 16);
  messages_.Init(64, 64);
}

Z_Session::~Z_Session() {
  Stop();
  // Stop parks the pumper here when it runs inside a pump, so it may still be waiting to be
  // destroyed. Deleting null does nothing.
  delete pumperToDelete_;
}

int32_t Z_Session::NextTurn(int32_t t) { return Z_TurnNumber::Next(t); }
int32_t Z_Session::PrevTurn(int32_t t) { return Z_TurnNumber::Prev(t); }

Z_Session& Z_Session::Instance() {
  // Made on the first call; the language runs this initialisation once even if several threads
  // arrive together.
  static Z_Session session;
  return session;
}

// ---------------------------------------------------------------- lifecycle

bool Z_Session::Start(const Z_SessionParams& given) {
  Lock guard(lock_);
  if (state_ != kIdle || !given.IsValid() || given.maxPlayers > kMaxPlayersLimit) return false;
  Z_SessionParams p = given;
  // Both limits become the larger of the two. The raised values are also what a join request
  // carries and what the host compares, so 200 and 500 on one side match 500 and 500 on the other.
  p.maxDatagram = p.maxTurnPayload = std::max(p.maxDatagram, p.maxTurnPayload);
  // One transport connection per player slot; the local player's loopback takes one of them.
  p.pumper.maxConnections = p.maxPlayers;
  // Stop leaves its last events queued, so whatever was not delivered from an earlier session is
  // dropped here.
  queueA_.Clear();
  queueB_.Clear();
  counters_ = Counters();
  Z_Random random;
  random.Seed(NetClock::Now());
  cookie_ = random.Next();
  pumper_ = new Z_Pumper();
  // The callbacks are in place before the pumper starts, so none of its events can find an empty
  // entry.
  for (uint32_t i = 0; i < 4; ++i) pumper_->SetCallback(i, &PumperEvent, this);
  if (!pumper_->Start(p.pool, p.pumper)) {
    // On failure the state is still idle and no player slots exist yet, so a later Start can
    // simply try again.
    delete pumper_;
    pumper_ = nullptr;
    return false;
  }
  if (onlineClient_) onlineClient_->AttachPumper(pumper_);
  pool_ = p.pool;
  gameId_ = p.gameId;
  protocol_ = p.protocol;
  maxPlayers_ = p.maxPlayers;
  maxDatagram_ = p.maxDatagram;
  maxTurnPayload_ = p.maxTurnPayload;
  sessionInfoCap_ = p.sessionInfoCap;
  gameInfoCap_ = p.gameInfoCap;
  playerDataCap_ = p.playerDataCap;
  turnHistory_ = p.turnHistory;
  // The test keeps the unsigned subtraction from wrapping: 256 gives 235, while 21 or less gives
  // 0.
  maxPayload_ = p.maxDatagram > 21 ? p.maxDatagram - 21 : 0;
  const uint32_t now = NetClock::Now();
  players_ = new Z_SessionPlayer[maxPlayers_];
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    players_[i].id = int32_t(i);
    players_[i].playerData.capacity = playerDataCap_;
    // Sized before Reset is called, because Reset takes the length of all three per-player arrays
    // from ackFlags.
    players_[i].ackFlags.assign(maxPlayers_, 0);
    players_[i].Reset(now);
    // Added in rising order, so First gives the lowest free id, which is the one OnOpened hands to
    // the next joiner. ReleaseSlot and SetOpenSlots sort the list again to keep this true.
    freeEntries_.AddTail(int32_t(i));
  }
  joinWait_.assign(maxPlayers_, 0);
  ownPlayerData_.capacity = playerDataCap_;
  gameInfo_.capacity = gameInfoCap_;
  sessionInfo_.capacity = sessionInfoCap_;
  std::fill(std::begin(lastReceive_), std::end(lastReceive_), 0u);
  std::fill(std::begin(lastPacketNumber_), std::end(lastPacketNumber_), -1);
  lagging_ = false;
  progressTime_ = now;
  transferSerial_ = 0;
  state_ = kStarted;
  return true;
}

bool Z_Session::Host(const Z_SessionHostParams& hp) {
  Lock guard(lock_);
  if (state_ != kStarted || hp.sessionInfoLength > sessionInfoCap_ || hp.gameInfoLength > gameInfoCap_ ||
      hp.playerDataLength > playerDataCap_ || !ValidId(hp.localId))
    return false;
  // The blobs are filled before a connection is opened or a slot is taken, so oversized or missing
  // data fails while the session is still merely started.
  if (!ownPlayerData_.Set(hp.playerData, hp.playerDataLength) || !gameInfo_.Set(hp.gameInfo, hp.gameInfoLength) ||
      !sessionInfo_.Set(hp.sessionInfo, hp.sessionInfoLength))
    return false;
  uint32_t loop = 0;
  // Opened before any slot changes, so a failure here leaves the player lists untouched.
  if (!pumper_->ConnectLoopback(loop)) return false;
  StopSearch();
  const uint32_t now = NetClock::Now();
  const int32_t me = hp.localId;
  freeEntries_.RemoveValue(me);
  activeEntries_.AddTail(me);
  Z_SessionPlayer& self = players_[me];
  self.connection = loop;
  self.initiated = true;
  self.playerData = ownPlayerData_;
  self.address = ReportedIPv4();
  self.cookie = cookie_;
  // The host has nobody to wait for, so its own slot skips the connecting and admitted states and
  // is active at once.
  self.introduced = true;
  self.active = true;
  self.idleSince = self.receiveTime = self.ackSentTime = now;
  self.packetCounter = 0;
  SetState(self, Z_SessionPlayer::kActive);
  state_ = kInSession;
  executedTurn_ = 0;
  // -1 means that no turn has been sent yet; Disconnect puts 0 in the leave message in that case.
  sentTurn_ = -1;
  executedTime_ = now;
  sessionSerial_ = gHostedSessions++;
  isHost_ = true;
  localId_ = hostId_ = me;
  // Some news is posted twice, as 3 with 26 and 5 with 28, because Post puts numbers below 25 in
  // queue A and the others in queue B, and the two queues can be delivered at different times.
  Post(0, -1);
  Post(6, -1);
  Post(7, -1);
  Post(3, me);
  Post(26, me);
  Post(8, me);
  Post(5, me);
  Post(28, me);
  if (onlineClient_ && natEnabled_) RegisterNatCallback();
  return true;
}

bool Z_Session::Join(const Z_SessionJoinParams& jp) {
  Lock guard(lock_);
  if (state_ != kStarted || jp.serial == 0xFFFFFFFFu || jp.playerDataLength > playerDataCap_ ||
      jp.joinDataLength > gameInfoCap_)
    return false;
  // The join data is parked in gameInfo_, from where OnOpened sends it with the join request. The
  // host's kind 7 message overwrites it later with the real game info, which is why its length is
  // checked against gameInfoCap_.
  if (!ownPlayerData_.Set(jp.playerData, jp.playerDataLength) || !gameInfo_.Set(jp.joinData, jp.joinDataLength))
    return false;
  StopSearch();
  sessionSerial_ = jp.serial;
  uint32_t id = 0;
  if (!pumper_->Connect(id, jp.host)) {
    // The state stays kStarted when the connect fails, so the caller may join again without a new
    // Start.
    hostConnection_ = kNoConnection;
    return false;
  }
  hostConnection_ = id;
  // Both ids stay -1 until the host's kind 5 message names them; handlers use this to tell whether
  // the join has got that far.
  localId_ = hostId_ = -1;
  isHost_ = false;
  // StepTimers measures the join time-out from here. Progress in kinds 9, 10 and 12 sets it anew,
  // so the limit applies to a stretch without progress and not to the whole join.
  joinStart_ = NetClock::Now();
  state_ = kJoining;
  Post(25, -1, 5);
  return true;
}

void Z_Session::Disconnect(CloseCallback callback, void* user) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  if (state_ != kJoining && state_ != kInSession) {
    // There is nothing to close, so the callback runs at once, after this call has let go of its
    // lock. On the long path Pump calls it with the lock held.
    guard.unlock();
    if (callback) callback(user);
    return;
  }
  // Tells the peers the last turn sent from here, or 0 if there was none. MarkLeaving on their
  // side takes the turn after it, so a last turn of 41 gives a leave turn of NextTurn(41).
  const std::vector<uint8_t> leave = BuildWord(20, uint32_t(sentTurn_ == -1 ? 0 : sentTurn_));
  // First and Next take no position, so the list itself keeps the place of the walk. Code called
  // from such a loop must not walk or change the same list.
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) {
    Z_SessionPlayer& p = players_[*id];
    if (p.state == Z_SessionPlayer::kGone) continue;
    SetState(p, Z_SessionPlayer::kGone);
    Post(4, p.id, 0, kLeft);
    Post(27, p.id, 0, kLeft);
    if (p.id != localId_ && p.HasConnection()) Send(p.connection, leave);
  }
  // Kept until Pump sees that the pumper has closed and has run Stop; the close may need several
  // pumps.
  closeCallback_ = callback;
  closeUser_ = user;
  state_ = kClosing;
  pumper_->Close(&PumperClosed, this, isHost_ ? kHostClosed : kLeft);
}

void Z_Session::Stop() {
  Lock guard(lock_);
  if (state_ == kIdle) return;
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) {
    Z_SessionPlayer& p = players_[*id];
    // Gone players are passed over because Disconnect, KickPlayer and OnClosed post the leave
    // events when they set that state; connecting ones have not been admitted.
    if (p.state < Z_SessionPlayer::kAdmitted || p.state > Z_SessionPlayer::kLeaving) continue;
    Post(4, p.id, 0, kLeft);
    Post(27, p.id, 0, kLeft);
    if (p.HasConnection()) pumper_->Disconnect(kLeft, p.connection, false);
  }
  // Events posted here outlive ResetAll, which does not clear the event queues, so Pump can still
  // deliver them after the stop.
  Post(13, -1);
  StopSearch();
  FreeAllTransfers();
  pings_.clear();
  natCookies_.clear();
  natRequests_.clear();
  // The online client must let go of this session before its state is reset, or a late negotiation
  // callback would reach a session that no longer runs.
  if (natCallbackSet_ && onlineClient_) onlineClient_->SetNegotiationCallback(nullptr, nullptr);
  natCallbackSet_ = false;
  ResetAll();
}

void Z_Session::ResetAll() {
  for (uint32_t i = 0; i < kMaxPlayersLimit; ++i) ReleaseTurnPackets(int32_t(i));
  lagging_ = false;
  // The queues hold bare buffer pointers, so each buffer has to go back to the pool one by one;
  // clearing the queue alone would lose them.
  for (Z_PacketBuffer* b = nullptr; datagrams_.PopFront(b);) pool_->Release(b);
  for (ReceivedMessage m; messages_.PopFront(m);) pool_->Release(m.buffer);
  // The pumper may be inside its own pump (a close finishing there): it is
  // destroyed once that pump has returned.
  if (pumper_) {
    // Detached first, so the online client does not keep a pointer to a pumper that is about to be
    // destroyed.
    if (onlineClient_) onlineClient_->AttachPumper(nullptr);
    pumper_->Stop();
    if (inPumperPump_) {
      delete pumperToDelete_;
      pumperToDelete_ = pumper_;
    } else {
      delete pumper_;
    }
    pumper_ = nullptr;
  }
  delete[] players_;
  players_ = nullptr;
  freeEntries_.Clear();
  closedEntries_.Clear();
  activeEntries_.Clear();
  pendingConnections_.Clear();
  joinRequests_.clear();
  joinWait_.clear();
  // The blobs lose their contents here, and Start sets their capacities again before anything is
  // stored.
  ownPlayerData_ = gameInfo_ = sessionInfo_ = Z_SessionBlob();
  executedTurn_ = sentTurn_ = -1;
  listed_ = false;
  isHost_ = false;
  localId_ = hostId_ = -1;
  hostConnection_ = kNoConnection;
  gameId_ = protocol_ = maxPlayers_ = maxDatagram_ = maxTurnPayload_ = 0;
  sessionInfoCap_ = gameInfoCap_ = playerDataCap_ = turnHistory_ = 0;
  pumperClosed_ = false;
  // Pump and DeliverEvents look for kIdle to notice that a callback or handler stopped the session
  // under them.
  state_ = kIdle;
}

void Z_Session::Pump(bool deliver) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  if (state_ == kIdle) return;
  // While this is set, ResetAll parks the pumper instead of deleting it, because its own functions
  // are still on the call stack.
  inPumperPump_ = true;
  pumper_->Pump(true);
  // A callback during the pump may have stopped the session, which sets pumper_ to null, so it has
  // to be tested again.
  if (pumper_) pumper_->DeliverCallbacks();
  inPumperPump_ = false;
  // Both pumper calls have returned, so a parked pumper can be destroyed now.
  delete pumperToDelete_;
  pumperToDelete_ = nullptr;
  if (pumperClosed_ && state_ == kClosing) {
    // The callback is copied out before Stop and cleared before it runs, so a callback that starts
    // and closes another session can store a new one. It runs with the lock held.
    CloseCallback callback = closeCallback_;
    void* user = closeUser_;
    closeCallback_ = nullptr;
    Stop();
    if (callback) callback(user);
  }
  if (state_ == kIdle) {
    // The next Pump returns at once on an idle session, so the remaining events go out now, even
    // when deliver is false.
    DeliverEvents();
    return;
  }
  StepTimers(NetClock::Now());
  if (deliver) DeliverEvents();
}

void Z_Session::StepTimers(uint32_t now) {
  DiscoveryStep(now);
  // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFF00 and a now
  // of 0x100 give 512.
  if (state_ == kJoining && now - joinStart_ >= kJoinTimeout) {
    FailJoin(0, 0);
    return;
  }
  if (state_ == kInSession) SlowAdmissionCheck(now);
  // The host gives a new connection a slot as soon as it opens, so unnamed connections wait only
  // on the other members.
  if (state_ == kInSession && !isHost_) {
    // Expired entries are gathered first and removed afterwards, because removing one during the
    // walk would disturb the list's place.
    std::vector<uint32_t> expired;
    for (PendingConnection* c = pendingConnections_.First(); c; c = pendingConnections_.Next()) {
      // OnOpened stores tick 0 as -1, and this turns it back before the age is computed.
      const uint32_t since = c->time == -1 ? 0 : uint32_t(c->time);
      if (now - since > kPendingTimeout) expired.push_back(c->connection);
    }
    for (uint32_t connection : expired) {
      pendingConnections_.RemoveValue(PendingConnection{connection, 0});
      pumper_->Disconnect(kNeverIntroduced, connection, true);
    }
  }
  if (state_ == kIdle) return;
  TransferStep(now);
  if (state_ == kInSession) LagWatch(now);
  PingStep(now);
  NatStep();
}

// ---------------------------------------------------------------- events

void Z_Session::Post(uint32_t event, int32_t player, uint32_t value, uint32_t extra) {
  QueuedEvent q;
  q.event = Z_SessionEvent{event, player, value, extra};
  // One counter numbers the events of both queues, so DeliverEvents can merge them back into the
  // order in which they were posted.
  q.order = postCount_++;
  (event >= 25 ? queueB_ : queueA_).AddTail(q);
}

void Z_Session::DeliverEvents(bool onlyQueueB) {
  Lock guard(lock_);
  // A call that begins on an idle session delivers everything left over, while one that begins on
  // a running session ends as soon as a handler stops it.
  const bool wasRunning = state_ != kIdle;
  for (;;) {
    // Each record comes off before its handler runs: a handler may stop the
    // session (and so clear or refill the queues) or post further events.
    QueuedEvent* a = onlyQueueB ? nullptr : queueA_.First();
    // During a game queue B is held back and keeps growing unless the caller asks for it alone.
    // Once the game is over it is merged with queue A again.
    QueuedEvent* b = inGame_ && !onlyQueueB ? nullptr : queueB_.First();
    if (!a && !b) return;
    QueuedEvent q;
    // The signed difference keeps the order across a wrap of the counter: 0xFFFFFFFF against 0
    // gives -1, so the event in queue A is the older one and goes first.
    if (a && (!b || int32_t(a->order - b->order) < 0)) {
      queueA_.PopFront(q);
    } else {
      queueB_.PopFront(q);
    }
    const Z_SessionEvent e = q.event;
    // An event without a handler is dropped. The pointer given to a handler refers to a local copy
    // and is good only during the call, and the lock is held meanwhile.
    if (e.event < kEventCount && handlers_[e.event]) handlers_[e.event](&e, handlerUser_[e.event]);
    if (wasRunning && state_ == kIdle) return;
  }
}

void Z_Session::SetEventHandler(uint32_t event, EventHandler handler, void* user) {
  Lock guard(lock_);
  if (event >= kEventCount) return;
  handlers_[event] = handler;
  handlerUser_[event] = user;
}

// ---------------------------------------------------------------- sending

void Z_Session::Send(uint32_t connection, const std::vector<uint8_t>& bytes, bool reliable) {
  // The pumper's result is not passed on, and without a pumper the message is dropped, so callers
  // cannot tell whether it went out.
  if (pumper_) pumper_->SendBuffer(uint32_t(bytes.size()), bytes.data(), connection, reliable);
}

void Z_Session::SendToOthers(const std::vector<uint8_t>& bytes) {
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) {
    const Z_SessionPlayer& p = players_[*id];
    // Players still connecting are included, so a waiting joiner also hears of other admissions
    // and of closed connections.
    if (p.id != localId_ && p.HasConnection() && p.state != Z_SessionPlayer::kGone) Send(p.connection, bytes);
  }
}

std::vector<uint8_t> Z_Session::BuildJoinRequest(const Z_SessionParams& p, const void* data, uint32_t length) {
  // One kind byte and nine 32-bit words make 37 bytes before the caller's data. The order of the
  // words must match the list that the kind 2 handler compares them with.
  std::vector<uint8_t> b{2};
  for (uint32_t v : {p.gameId, p.protocol, p.maxPlayers, p.maxDatagram, p.maxTurnPayload, p.sessionInfoCap,
                     p.gameInfoCap, p.playerDataCap, p.turnHistory})
    Put32(b, v);
  PutBytes(b, data, length);
  return b;
}

std::vector<uint8_t> Z_Session::BuildPair(uint8_t kind, uint32_t a, uint32_t b) {
  // The result is 9 bytes long, which is the exact length that the handlers for kinds 4, 5, 15, 18
  // and 21 insist on.
  std::vector<uint8_t> m{kind};
  Put32(m, a);
  Put32(m, b);
  return m;
}

std::vector<uint8_t> Z_Session::BuildWord(uint8_t kind, uint32_t a) {
  std::vector<uint8_t> m{kind};
  Put32(m, a);
  return m;
}

std::vector<uint8_t> Z_Session::BuildData(uint8_t kind, const void* data, uint32_t length) {
  std::vector<uint8_t> m{kind};
  PutBytes(m, data, length);
  return m;
}

std::vector<uint8_t> Z_Session::BuildPlayerData(uint8_t kind, uint32_t cookie, uint32_t ip, const void* data,
                                                uint32_t length) {
  // Used for kinds 3 and 17: one kind byte, the cookie and the address, so the player data starts
  // at offset 9 in both.
  std::vector<uint8_t> m{kind};
  Put32(m, cookie);
  Put32(m, ip);
  PutBytes(m, data, length);
  return m;
}

std::vector<uint8_t> Z_Session::BuildGreeting(int32_t sender, int32_t nextTurn, uint32_t ip, uint32_t cookie) {
  // 17 bytes in all, the exact length that the kind 16 handler requires.
  std::vector<uint8_t> m{16};
  Put32(m, uint32_t(sender));
  Put32(m, uint32_t(nextTurn));
  Put32(m, ip);
  Put32(m, cookie);
  return m;
}

bool Z_Session::SendUser(Z_SendList& list, int32_t player, bool reliable) {
  const Z_SessionPlayer& p = players_[player];
  if (!p.HasConnection()) return false;
  // The header goes in front as its own range so the payload is never copied.
  uint8_t header[3] = {27, uint8_t(localId_), 0};
  Z_SendSegment segment{3, header, nullptr};
  list.AddFront(segment);
  const bool sent = pumper_->Send(reliable, list, p.connection);
  // SendMessage uses the same list for several players, so the header must come off again;
  // otherwise the second player would get two headers.
  list.RemoveFront();
  if (sent) ++counters_.userMessagesSent;
  return sent;
}

bool Z_Session::SendMessage(uint32_t length, const void* data, uint32_t target, int32_t playerId) {
  Lock guard(lock_);
  if (state_ != kInSession || target > 9 || length > maxDatagram_ || (length && !data)) return false;
  // target packs two choices into one number: below 5 is reliable, and the remainder by 5 picks
  // the receivers. 0 is everyone, 1 everyone but the sender, 2 the host, 3 the named player, 4
  // everyone but the sender and the named player. So 7 is an unreliable message to the host.
  const bool reliable = target < 5;
  const uint32_t kind = target % 5;
  Z_SendSegment payload{length, data, nullptr};
  Z_SendList list;
  list.Append(payload);
  if (kind == 2) return SendUser(list, hostId_, reliable);
  if (kind == 3) {
    if (!ValidId(playerId) || !players_[playerId].introduced) return false;
    return SendUser(list, playerId, reliable);
  }
  // Stays false when there is nobody to send to; otherwise it holds the outcome of the last send.
  bool result = false;
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) {
    const Z_SessionPlayer& p = players_[*id];
    // Players that have not sent their data yet are skipped, as are those already gone.
    if (!p.introduced || p.state == Z_SessionPlayer::kGone) continue;
    if (kind != 0 && p.id == localId_) continue;
    if (kind == 4 && p.id == playerId) continue;
    result = SendUser(list, p.id, reliable);
  }
  return result;
}

Z_PacketBuffer* Z_Session::ReceiveMessage(int32_t& playerId) {
  Lock guard(lock_);
  ReceivedMessage m;
  // playerId is written only when there is a message. The buffer leaves the queue here, so the
  // caller has to release it to the pool.
  if (state_ != kInSession || !messages_.PopFront(m)) return nullptr;
  playerId = m.player;
  return m.buffer;
}

Z_PacketBuffer* Z_Session::ReceiveDatagram() {
  Lock guard(lock_);
  Z_PacketBuffer* b = nullptr;
  // The leading kind byte was already skipped when the datagram was queued; the buffer now belongs
  // to the caller.
  return datagrams_.PopFront(b) ? b : nullptr;
}

// ---------------------------------------------------------------- players

int32_t Z_Session::PlayerOf(uint32_t connection) const {
  // kNoConnection is ruled out first, because slots without a connection hold that value and would
  // match.
  if (!players_ || connection == kNoConnection) return -1;
  for (uint32_t i = 0; i < maxPlayers_; ++i)
    if (players_[i].state > Z_SessionPlayer::kFree && players_[i].connection == connection) return int32_t(i);
  return -1;
}

void Z_Session::SetState(Z_SessionPlayer& p, int32_t state) {
  p.state = state;
  p.stateTime = NetClock::Now();
}

bool Z_Session::TakeSlot(int32_t id, uint32_t connection, bool initiated) {
  // The own slot and the host's slot are filled by hand in Host and in the kind 5 handler, so a
  // peer that claims one of these ids is refused.
  if (!ValidId(id) || id == localId_ || id == hostId_) return false;
  Z_SessionPlayer& p = players_[id];
  if (p.state != Z_SessionPlayer::kFree) {
    // The slot this joiner already made for the player (kind 9) and still waits for.
    const bool waited = state_ == kJoining && p.state == Z_SessionPlayer::kConnecting && joinWait_[id];
    if (!waited) return false;
  } else {
    // A closed slot has state kFree as well, but it is not in the free list, so this is the test
    // that keeps it closed.
    if (!freeEntries_.Find(id)) return false;
    freeEntries_.RemoveValue(id);
    activeEntries_.AddTail(id);
    p.Reset(NetClock::Now());
    SetState(p, Z_SessionPlayer::kConnecting);
  }
  if (connection != kNoConnection) {
    p.connection = connection;
    p.initiated = initiated;
    // The connection has an owner now, so the time-out for unnamed connections must no longer find
    // it.
    pendingConnections_.RemoveValue(PendingConnection{connection, 0});
  }
  return true;
}

void Z_Session::ReleaseSlot(int32_t id) {
  if (!ValidId(id) || id == localId_) return;
  Z_SessionPlayer& p = players_[id];
  // Releasing a slot twice does nothing the second time, so callers need not check whether another
  // path has already done it.
  if (p.state == Z_SessionPlayer::kFree) return;
  activeEntries_.RemoveValue(id);
  // Done before Reset, so the buffers held for this player go back instead of being forgotten.
  ReleaseTurnPackets(id);
  joinRequests_.erase(std::remove_if(joinRequests_.begin(), joinRequests_.end(),
                                     [id](const JoinRequest& r) { return r.player == id; }),
                      joinRequests_.end());
  p.Reset(NetClock::Now());
  // Back into the free list, kept in id order.
  if (!freeEntries_.Find(id)) {
    freeEntries_.AddTail(id);
    freeEntries_.Sort(true);
  }
  // Nobody joins during a battle: accepting comes back only outside it.
  if (isHost_ && !inGame_) pumper_->SetAcceptConnections(true);
}

void Z_Session::ChangeHostAfter(int32_t removed) {
  if (removed != hostId_) return;
  // The lowest id still present takes over, so members with the same list of players choose the
  // same host without a message. If host 0 leaves players 2 and 3, player 2 becomes host; with
  // nobody left the id is -1.
  int32_t lowest = -1;
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next())
    if (*id != removed && players_[*id].state != Z_SessionPlayer::kGone && (lowest == -1 || *id < lowest)) lowest = *id;
  hostId_ = lowest;
  isHost_ = lowest != -1 && lowest == localId_;
  Post(5, hostId_);
  Post(28, hostId_);
}

void Z_Session::RemovePlayer(int32_t id, uint32_t reason) {
  Post(4, id, 0, reason);
  Post(27, id, 0, reason);
  // The host changes before the slot is released, so a member that has just become host already
  // counts as host when ReleaseSlot opens the transport for new connections.
  ChangeHostAfter(id);
  ReleaseSlot(id);
}

uint32_t Z_Session::GetPlayerCount() const {
  // Counts all active entries, including players who are still connecting or leaving.
  return state_ == kInSession ? activeEntries_.Count() : 0;
}

Z_SessionPlayer Z_Session::GetPlayer(int32_t id) const {
  // An unknown id gives a default player. The result is a copy, so it does not follow later
  // changes of the slot.
  if (!players_ || !ValidId(id)) return Z_SessionPlayer();
  return players_[id];
}

uint32_t Z_Session::ReportedIPv4() const {
  Z_String text;
  if (!GetLocalAddressString(0, Z_NetAddress::kTypeUdp, text)) return 0xFFFFFFFFu;
  Z_NetAddress a;
  Z_NetAddress::FromString(a, Z_NetAddress::kTypeUdp, text.GetWide(), 0);
  // The address as the system's conversion gives it: network byte order in memory.
  return uint32_t(a.socketAddress[4]) | uint32_t(a.socketAddress[5]) << 8 | uint32_t(a.socketAddress[6]) << 16 |
         uint32_t(a.socketAddress[7]) << 24;
}

uint32_t Z_Session::AddressWireSize() const {
  // The size of an address in kinds 9 and 12 follows from the socket type and is not sent, so both
  // ends must use the same type. Without a pumper the UDP size is assumed.
  const int32_t type = pumper_ ? pumper_->GetSocketType() : 0;
  return type == Z_NetAddress::kTypeIpx ? Z_NetAddress::kIpxWireSize : Z_NetAddress::kUdpWireSize;
}

bool Z_Session::ReadAddress(Z_ByteReader& in, Z_NetAddress& out) const {
  const uint32_t size = AddressWireSize();
  const uint8_t* bytes = in.Take(size);
  // Take gives null when the message is too short, and the whole read then fails.
  return bytes && Z_NetAddress::Read(bytes, out, size);
}

// ---------------------------------------------------------------- host operations

bool Z_Session::AcceptJoin(int32_t id) {
  Lock guard(lock_);
  if (state_ != kInSession || !isHost_ || !ValidId(id)) return false;
  auto request = std::find_if(joinRequests_.begin(), joinRequests_.end(),
                              [id](const JoinRequest& r) { return r.player == id; });
  Z_SessionPlayer& joiner = players_[id];
  // There must be both a stored request and a joiner still connecting. A second call finds no
  // request, because the first one erased it.
  if (request == joinRequests_.end() || joiner.state != Z_SessionPlayer::kConnecting) return false;
  const uint32_t c = joiner.connection;
  // Kind 5 has to be sent first: it tells the joiner its own id and the host's, and until then the
  // joiner ignores kinds 6 to 9 because it cannot recognise their sender as the host.
  Send(c, BuildPair(5, uint32_t(id), uint32_t(hostId_)));
  const Z_SessionPlayer& self = players_[localId_];
  Send(c, BuildData(6, self.playerData.bytes.data(), self.playerData.Length()));
  Send(c, BuildData(7, gameInfo_.bytes.data(), gameInfo_.Length()));
  Send(c, BuildData(8, sessionInfo_.bytes.data(), sessionInfo_.Length()));
  // The four zero bytes hold the place of the player count, which is filled in once the loop has
  // counted the entries.
  std::vector<uint8_t> list{9, 0, 0, 0, 0};
  uint32_t n = 0;
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    Z_SessionPlayer& p = players_[i];
    if (int32_t(i) == hostId_ || int32_t(i) == id || p.state < Z_SessionPlayer::kAdmitted ||
        p.state > Z_SessionPlayer::kActive)
      continue;
    Z_NetAddress address;
    pumper_->GetConnectionAddress(p.connection, address);
    uint8_t wire[Z_NetAddress::kIpxWireSize] = {};
    const uint32_t size = AddressWireSize();
    Z_NetAddress::Write(wire, address, size);
    // The id goes out as two bytes with the low one first. With the address and two 32-bit words
    // an entry takes the address size plus 10 bytes, which the receiver uses to check the whole
    // length.
    list.push_back(uint8_t(i));
    list.push_back(0);
    list.insert(list.end(), wire, wire + size);
    Put32(list, p.address);
    Put32(list, p.cookie);
    // The joiner waits for this player: the flag is cleared when player i reports by kind 18 that
    // the joiner reached it, or by StopWaitingFor when player i drops out.
    joiner.ackFlags[i] = 1;
    ++n;
  }
  PutLe32(list.data() + 1, n);
  Send(c, list);
  // Other joiners must not wait for this one while it is not admitted itself; AdmitOnHost sets the
  // flag when that changes.
  for (uint32_t i = 0; i < maxPlayers_; ++i) players_[i].ackFlags[id] = 0;
  joinRequests_.erase(request);
  // Set after the flags are complete. With no other players there are no flags, and MaybeAdmit
  // below admits the joiner at once.
  joiner.awaitingAdmission = true;
  TellTranslatedPeers(id);
  MaybeAdmit(id);
  return true;
}

bool Z_Session::RejectJoin(int32_t id) {
  Lock guard(lock_);
  if (state_ != kInSession || !isHost_ || !ValidId(id)) return false;
  auto request = std::find_if(joinRequests_.begin(), joinRequests_.end(),
                              [id](const JoinRequest& r) { return r.player == id; });
  if (request == joinRequests_.end()) return false;
  joinRequests_.erase(request);
  // Read before ReleaseSlot, since the reset there forgets the connection.
  const uint32_t c = players_[id].connection;
  pumper_->Disconnect(kRejected, c, false);
  ReleaseSlot(id);
  return true;
}

const uint8_t* Z_Session::GetJoinRequest(int32_t id, uint32_t& length) {
  Lock guard(lock_);
  length = 0;
  for (const JoinRequest& r : joinRequests_) {
    if (r.player != id) continue;
    length = uint32_t(r.data.size());
    // Null means that there is no request, so an empty request needs a pointer of its own. A
    // pointer to real data is good only until the request list changes, as in AcceptJoin,
    // RejectJoin or ReleaseSlot.
    static const uint8_t kEmpty = 0;
    return r.data.empty() ? &kEmpty : r.data.data();
  }
  return nullptr;
}

void Z_Session::MaybeAdmit(int32_t id) {
  Z_SessionPlayer& j = players_[id];
  // Called whenever a flag may have been cleared, so it must do nothing for a player that is not
  // waiting or was already admitted.
  if (!j.awaitingAdmission || j.state != Z_SessionPlayer::kConnecting) return;
  for (uint8_t f : j.ackFlags)
    if (f) return;
  AdmitOnHost(id);
}

void Z_Session::AdmitOnHost(int32_t id) {
  Z_SessionPlayer& j = players_[id];
  const int32_t next = NextTurn(sentTurn_);
  // The first turn must not lie before the next one the host will send. If that is 42, a reported
  // 40 is raised to 42, while a reported 45 stays.
  if (j.startTurn == -1 || j.startTurn < next) j.startTurn = next;
  j.awaitingAdmission = false;
  j.introduced = j.active = true;
  j.packetCounter = j.startTurn;
  j.idleSince = j.receiveTime = j.ackSentTime = NetClock::Now();
  SetState(j, Z_SessionPlayer::kAdmitted);
  const std::vector<uint8_t> admitted = BuildPair(10, uint32_t(id), uint32_t(j.startTurn));
  // The second word is a placeholder for the total length, written at offset 5 when the message is
  // complete; the receiver drops the message if it differs from the real length.
  std::vector<uint8_t> newPlayer = BuildPair(12, uint32_t(id), 0);
  Z_NetAddress address;
  pumper_->GetConnectionAddress(j.connection, address);
  uint8_t wire[Z_NetAddress::kIpxWireSize] = {};
  const uint32_t size = AddressWireSize();
  Z_NetAddress::Write(wire, address, size);
  newPlayer.insert(newPlayer.end(), wire, wire + size);
  PutBytes(newPlayer, j.playerData.bytes.data(), j.playerData.Length());
  PutLe32(newPlayer.data() + 5, uint32_t(newPlayer.size()));
  // The joiner is among the receivers and learns of its own admission here. Another joiner that
  // does not know this player yet ignores kind 10 and then connects because of kind 12.
  SendToOthers(admitted);
  SendToOthers(newPlayer);
  Post(3, id);
  Post(26, id);
  Post(8, id);
  // Players still awaiting admission now have one more peer to reach, so the host waits for that
  // confirmation as well.
  for (uint32_t i = 0; i < maxPlayers_; ++i)
    if (int32_t(i) != id && players_[i].awaitingAdmission) players_[i].ackFlags[id] = 1;
}

bool Z_Session::KickPlayer(int32_t id, uint32_t reason, bool graceful) {
  Lock guard(lock_);
  if (state_ != kInSession || !ValidId(id)) return false;
  Z_SessionPlayer& p = players_[id];
  if (p.state == Z_SessionPlayer::kFree) return false;
  if (p.state == Z_SessionPlayer::kGone) {
    // A gone player is left alone while its connection is open or, in a game, until its leave turn
    // has been executed. With leaveTurn 50 and executedTurn_ 48 nothing happens yet, and a later
    // call finishes the removal.
    if (p.HasConnection() && pumper_->IsConnectionOpen(p.connection)) return true;
    if (inGame_ && p.leaveTurn != -1 && p.leaveTurn >= executedTurn_) return true;
    if (p.HasConnection()) pumper_->Disconnect(reason, p.connection, false);
  } else {
    if (p.HasConnection()) pumper_->Disconnect(reason, p.connection, graceful);
    if (!inGame_) {
      RemovePlayer(id, reason);
      return true;
    }
    SetState(p, Z_SessionPlayer::kGone);
  }
  Post(4, id, 0, reason);
  Post(27, id, 0, reason);
  ReleaseSlot(id);
  return true;
}

void Z_Session::SetOpenSlots(uint32_t n) {
  Lock guard(lock_);
  if (!players_) return;
  n = std::min(n, maxPlayers_);
  bool reopened = false;
  for (uint32_t i = 0; i < n; ++i) {
    if (!closedEntries_.Find(int32_t(i))) continue;
    // A closed slot also holds a reserved connection slot in the transport, and both have to be
    // given back together.
    closedEntries_.RemoveValue(int32_t(i));
    freeEntries_.AddTail(int32_t(i));
    pumper_->UnreserveSlot();
    reopened = true;
  }
  if (reopened) {
    // Reopened ids were added at the end, so the list is sorted to keep the lowest id in front.
    freeEntries_.Sort(true);
    if (isHost_) pumper_->SetAcceptConnections(true);
  }
  for (uint32_t i = n; i < maxPlayers_; ++i) {
    const int32_t id = int32_t(i);
    if (closedEntries_.Find(id) || id == localId_) continue;
    if (players_[i].state != Z_SessionPlayer::kFree) KickPlayer(id, kNotAccepting, true);
    // KickPlayer may leave a gone player in place for now. Such a slot is passed over, and a later
    // call can close it.
    if (players_[i].state != Z_SessionPlayer::kFree || !freeEntries_.Find(id)) continue;
    // A slot stays open when the transport has no connection slot to give up.
    if (!pumper_->ReserveSlot(kNoConnection)) continue;
    freeEntries_.RemoveValue(id);
    closedEntries_.AddTail(id);
  }
}

bool Z_Session::SetAcceptingPlayers(bool accept) {
  Lock guard(lock_);
  if (state_ != kInSession || !isHost_) return false;
  pumper_->SetAcceptConnections(accept);
  if (!accept) {
    for (uint32_t i = 0; i < maxPlayers_; ++i)
      if (players_[i].state == Z_SessionPlayer::kConnecting) KickPlayer(int32_t(i), kNotAccepting, true);
  }
  return true;
}

bool Z_Session::SetListed(bool listed) {
  Lock guard(lock_);
  if (state_ != kInSession || !isHost_) return false;
  listed_ = listed;
  return true;
}

bool Z_Session::SetSessionInfo(const void* data, uint32_t length) {
  Lock guard(lock_);
  if (state_ != kInSession || !isHost_ || !sessionInfo_.Set(data, length)) return false;
  SendToOthers(BuildData(8, data, length));
  Post(6, -1);
  return true;
}

bool Z_Session::SetPlayerData(const void* data, uint32_t length) {
  Lock guard(lock_);
  if (state_ != kInSession || !ownPlayerData_.Set(data, length)) return false;
  // The own slot keeps a second copy, which is what AcceptJoin and the kind 4 handler send to
  // others, so the two have to change together.
  players_[localId_].playerData = ownPlayerData_;
  SendToOthers(BuildPlayerData(17, cookie_, players_[localId_].address, data, length));
  Post(8, localId_);
  return true;
}

void Z_Session::CancelPendingConnections() {
  Lock guard(lock_);
  if (!players_) return;
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const Z_SessionPlayer& p = players_[i];
    // Affects only connections opened from this side; those that a peer opened are left to go on.
    if (int32_t(i) != localId_ && p.initiated && p.state >= Z_SessionPlayer::kConnecting &&
        p.state <= Z_SessionPlayer::kInExchange)
      KickPlayer(int32_t(i), kNoSlot, false);
  }
}

int32_t Z_Session::GetPlayerPing(int32_t id) {
  Lock guard(lock_);
  if (!players_ || !ValidId(id)) return -1;
  const Z_SessionPlayer& p = players_[id];
  if (p.state != Z_SessionPlayer::kAdmitted && p.state != Z_SessionPlayer::kActive) return -1;
  // The transport's latency is already half the round trip.
  return pumper_->GetLatency(p.connection);
}

uint32_t Z_Session::GetPlayerAddress(int32_t id) {
  Lock guard(lock_);
  if (!players_ || !ValidId(id) || !players_[id].HasConnection()) return 0;
  Z_NetAddress a;
  uint32_t ip = 0;
  uint16_t port = 0;
  // 0 is returned for an unknown player, a missing connection and an address that is not IPv4.
  if (!pumper_->GetConnectionAddress(players_[id].connection, a) || !Z_NetAddress::GetIPv4(a, ip, port)) return 0;
  return ip;
}

bool Z_Session::AllPlayersReady() {
  Lock guard(lock_);
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) {
    const int32_t s = players_[*id].state;
    // A player who is connecting or leaving makes the answer false. With no active players at all
    // the answer is true.
    if (s != Z_SessionPlayer::kAdmitted && s != Z_SessionPlayer::kActive) return false;
  }
  return true;
}

void Z_Session::SetConnectionTimeouts(uint32_t a, uint32_t b) {
  Lock guard(lock_);
  if (pumper_) pumper_->SetConnectionTimeouts(a, b);
}

// ---------------------------------------------------------------- pumper callbacks

void Z_Session::OnPumperEvent(uint32_t index, uint32_t connection, uint32_t value, uint32_t extra) {
  Lock guard(lock_);
  // A callback earlier in the same pump may have stopped the session, and the events that follow
  // must then be ignored.
  if (state_ == kIdle || !pumper_) return;
  switch (index) {
    case 0: OnOpened(connection, value); break;
    case 1: OnClosed(connection, value, extra); break;
    case 2: OnMessage(connection); break;
    case 3: OnDatagram(); break;
    default: break;
  }
}

void Z_Session::OnOpened(uint32_t connection, uint32_t maxMessage) {
  // A link that cannot carry the session's largest datagram is refused before a slot is given to
  // it.
  if (maxMessage < maxDatagram_) {
    pumper_->Disconnect(kMessageTooSmall, connection, false);
    return;
  }
  // The session's own loopback raises this event like any other connection, but needs no slot and
  // no greeting.
  const bool ownLoopback = localId_ >= 0 && players_[localId_].connection == connection;
  if (state_ == kInSession && isHost_) {
    if (ownLoopback) return;
    // The host picks the id as soon as the link opens, and the joiner learns it from kind 5 after
    // AcceptJoin. Until then the slot stays in kConnecting.
    const int32_t* lowest = freeEntries_.First();
    if (!lowest || !TakeSlot(*lowest, connection, false)) {
      pumper_->Disconnect(kFull, connection, true);
      return;
    }
    return;
  }
  if (state_ == kJoining && connection == hostConnection_) {
    // Other peers may have to reach this machine as well, so a joiner must accept connections too.
    pumper_->SetAcceptConnections(true);
    // Sent ahead of the join request, so the host already holds the player's data when it posts
    // event 16 for the request.
    Send(connection, BuildPlayerData(3, cookie_, ReportedIPv4(), ownPlayerData_.bytes.data(), ownPlayerData_.Length()));
    Z_SessionParams mine;
    mine.gameId = gameId_;
    mine.protocol = protocol_;
    mine.maxPlayers = maxPlayers_;
    mine.maxDatagram = maxDatagram_;
    mine.maxTurnPayload = maxTurnPayload_;
    mine.sessionInfoCap = sessionInfoCap_;
    mine.gameInfoCap = gameInfoCap_;
    mine.playerDataCap = playerDataCap_;
    mine.turnHistory = turnHistory_;
    Send(connection, BuildJoinRequest(mine, gameInfo_.bytes.data(), gameInfo_.Length()));
    return;
  }
  if (state_ == kJoining || state_ == kInSession) {
    if (ownLoopback) return;
    const int32_t player = PlayerOf(connection);
    // The connection was opened from here for a known player. A joiner introduces itself with kind
    // 4, while a member of the session sends its greeting and data.
    if (player >= 0) {
      if (state_ == kJoining) {
        Send(connection, BuildPair(4, uint32_t(localId_), uint32_t(player)));
      } else {
        Send(connection, BuildGreeting(localId_, NextTurn(sentTurn_), players_[localId_].address, cookie_));
        Send(connection, BuildPlayerData(17, cookie_, players_[localId_].address, ownPlayerData_.bytes.data(),
                                         ownPlayerData_.Length()));
      }
      return;
    }
    const uint32_t now = NetClock::Now();
    // Nothing says yet who is at the other end, so the link waits for kind 4 or 16 to name a
    // player. Tick 0 is stored as -1, which StepTimers turns back.
    pendingConnections_.AddTail(PendingConnection{connection, now == 0 ? -1 : int32_t(now)});
    return;
  }
  pumper_->Disconnect(kNotInSession, connection, false);
}

void Z_Session::StopWaitingFor(int32_t id) {
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    Z_SessionPlayer& w = players_[i];
    if (!w.awaitingAdmission || !w.ackFlags[id]) continue;
    // A player that dropped out can no longer confirm the joiner, so without this the joiner would
    // wait forever. The start turn is raised to at least the executed turn, and the joiner may be
    // admitted right here.
    w.ackFlags[id] = 0;
    if (w.startTurn == -1 || w.startTurn < executedTurn_) w.startTurn = executedTurn_;
    MaybeAdmit(int32_t(i));
  }
}

void Z_Session::OnClosed(uint32_t connection, uint32_t reason, uint32_t detail) {
  pendingConnections_.RemoveValue(PendingConnection{connection, 0});
  // Without the host a join cannot be finished, so losing this one link ends it.
  if (state_ == kJoining && connection == hostConnection_) {
    FailJoin(reason, detail);
    return;
  }
  if (state_ != kInSession) return;
  const int32_t id = PlayerOf(connection);
  if (id < 0 || id == localId_) return;
  Z_SessionPlayer& p = players_[id];
  // Cleared first, so the steps below no longer send to or disconnect a link that is already
  // closed.
  p.connection = kNoConnection;
  if (p.state == Z_SessionPlayer::kLeaving || p.state == Z_SessionPlayer::kGone) {
    // During a game the slot stays, because the departure is bound to leaveTurn. Outside one it is
    // released here, which sets the state to kFree, so the state tests at the end of the method no
    // longer match.
    if (!inGame_) {
      if (p.state == Z_SessionPlayer::kLeaving) {
        RemovePlayer(id, detail);
      } else {
        ChangeHostAfter(id);
        ReleaseSlot(id);
      }
    }
  }
  if (isHost_) {
    StopWaitingFor(id);
    // Joiners that still wait for this player strike it off their list when they get kind 15.
    SendToOthers(BuildPair(15, uint32_t(id), 0));
  }
  if (p.state >= Z_SessionPlayer::kConnecting && p.state <= Z_SessionPlayer::kInExchange) {
    SetState(p, Z_SessionPlayer::kGone);
    Post(4, id, 0, detail);
    Post(27, id, 0, detail);
    ReleaseSlot(id);
  } else if (p.state == Z_SessionPlayer::kActive) {
    RemovePlayer(id, detail);
  }
}

void Z_Session::FailJoin(uint32_t reason, uint32_t extra) {
  // Posted before the disconnect, so the failure is reported ahead of any leave events. The
  // session then closes in the usual way and Pump runs Stop once the pumper is done.
  Post(2, -1, reason, extra);
  Disconnect(nullptr, nullptr);
}

void Z_Session::OnMessage(uint32_t connection) {
  if (state_ != kJoining && state_ != kInSession) return;
  Z_PacketBuffer* buffer = pumper_->Receive(connection);
  if (!buffer) return;
  ++counters_.messagesReceived;
  HandleMessage(connection, buffer);
}

void Z_Session::OnDatagram() {
  // The datagram is taken from the pumper even in a state that has no use for it, so that it does
  // not stay waiting there.
  Z_PacketBuffer* buffer = pumper_->ReceiveDatagram();
  if (!buffer) return;
  ++counters_.datagramsReceived;
  if (state_ != kStarted && state_ != kInSession) {
    pool_->Release(buffer);
    return;
  }
  HandleDatagram(buffer);
}

void Z_Session::HandleDatagram(Z_PacketBuffer* buffer) {
  const uint32_t length = pool_->GetLength(buffer);
  uint8_t kind = 0xFF;
  uint32_t first = 0;
  const uint8_t* data = pool_->GetData(buffer, first);
  if (data && first >= 1) kind = data[0];
  // SkipFront stands last because it changes the buffer: if an earlier test fails, the datagram
  // must still be whole for the path below. An empty datagram has kind 0xFF, so length - 1 is not
  // computed for 0.
  if (kind == 26 && length - 1 <= maxDatagram_ && datagrams_.Count() < kMaxWaitingDatagrams &&
      pool_->SkipFront(buffer, 1)) {
    datagrams_.AddTail(buffer);
    Post(12, -1);
    return;
  }
  std::vector<uint8_t> bytes(length);
  Z_NetAddress from;
  // The sender's address is stored with the buffer, so it has to be read before the release.
  pool_->GetAddress(buffer, from);
  const bool whole = length && pool_->ReadAll(buffer, bytes.data(), length) == length;
  pool_->Release(buffer);
  if (whole) HandleDiscoveryDatagram(kind, bytes.data(), length, from);
}

Z_PacketBuffer* Z_Session::CopyToBuffer(const uint8_t* data, uint32_t length) {
  Z_PacketBuffer* b = pool_->Allocate(length);
  // A failed write releases the buffer here, so callers need to test only for null and have
  // nothing to free.
  if (b && !pool_->Write(b, length, data, true)) {
    pool_->Release(b);
    return nullptr;
  }
  return b;
}

void Z_Session::InjectMessage(uint32_t connection, const uint8_t* data, uint32_t length) {
  Lock guard(lock_);
  if (state_ != kJoining && state_ != kInSession) return;
  // The bytes take the same path as a received message, through a pool buffer that HandleMessage
  // then owns.
  if (Z_PacketBuffer* b = CopyToBuffer(data, length)) HandleMessage(connection, b);
}

void Z_Session::InjectDatagram(const uint8_t* data, uint32_t length, const Z_NetAddress& from) {
  Lock guard(lock_);
  if (state_ != kStarted && state_ != kInSession) return;
  Z_PacketBuffer* b = CopyToBuffer(data, length);
  if (!b) return;
  // HandleDatagram reads the sender from the buffer, so it must be set before the call.
  pool_->SetAddress(b, from);
  HandleDatagram(b);
}

// ---------------------------------------------------------------- messages on a connection

void Z_Session::MarkLeaving(int32_t id, int32_t turn) {
  Z_SessionPlayer& p = players_[id];
  if (p.state == Z_SessionPlayer::kFree || p.state == Z_SessionPlayer::kGone) return;
  SetState(p, Z_SessionPlayer::kLeaving);
  // The player leaves at the turn after the last one it sent. -1 means that this turn is not
  // known, and the turn after the one executed here is used.
  p.leaveTurn = turn == -1 ? NextTurn(executedTurn_) : NextTurn(turn);
  p.leaveReason = kLeft;
}

void Z_Session::AdmitPeer(int32_t id, int32_t startTurn) {
  Z_SessionPlayer& p = players_[id];
  p.startTurn = startTurn;
  // startTurn is cleared again below, so packetCounter is what keeps the first turn expected from
  // this peer.
  p.packetCounter = startTurn;
  p.introduced = p.active = true;
  p.idleSince = p.receiveTime = p.ackSentTime = NetClock::Now();
  // Through admission and the first turn straight to active.
  SetState(p, Z_SessionPlayer::kActive);
  p.startTurn = -1;
  Post(3, id);
  Post(26, id);
  Post(8, id);
}

void Z_Session::CheckJoinComplete() {
  if (state_ != kJoining) return;
  // The join ends when no awaited player is left. The flags are set by kinds 9 and 12 and cleared
  // by kinds 10, 15 and 19, which call this method afterwards.
  for (uint8_t b : joinWait_)
    if (b) return;
  state_ = kInSession;
  // Event 1 comes first, so a handler knows its own id before it is told of the session info, the
  // game info and the host. The arrival of kinds 7 and 8 was not reported while joining and is
  // made up for here.
  Post(1, localId_);
  Post(6, -1);
  Post(7, -1);
  Post(5, hostId_);
}

void Z_Session::HandleMessage(uint32_t connection, Z_PacketBuffer* buffer) {
  const std::vector<uint8_t> bytes = Gather(*pool_, buffer);
  const uint32_t length = uint32_t(bytes.size());
  if (length == 0) {
    pool_->Release(buffer);
    return;
  }
  const uint8_t kind = bytes[0];
  // Kinds 23, 27 and 28 keep their buffer (header skipped); every other kind
  // is read from the copy and the buffer goes back at once.
  if (kind != 23 && kind != 27 && kind != 28) pool_->Release(buffer);
  Z_ByteReader in(bytes.data() + 1, length - 1);
  const int32_t from = PlayerOf(connection);
  // On the host this is false for every sender, so the host does not obey messages meant for the
  // others. While joining, the message must also have come over the link that was opened to the
  // host.
  const bool fromHost = from >= 0 && from == hostId_ &&
                        (isHost_ ? false : (state_ == kJoining ? connection == hostConnection_ : true));
  Z_SessionPlayer* sender = from >= 0 ? &players_[from] : nullptr;
  const bool joining = state_ == kJoining;
  const bool joinerHostLink = joining && connection == hostConnection_;
  const uint32_t now = NetClock::Now();

  switch (kind) {
    case 2: {  // join request (host)
      // The shortest valid request has 37 bytes: the kind and nine words, with no data of the
      // joiner.
      if (!isHost_ || length <= 36 || !sender || sender->state != Z_SessionPlayer::kConnecting) break;
      uint32_t v[9];
      for (uint32_t& x : v) in.ReadU32(x);
      const uint32_t mine[9] = {gameId_, protocol_, maxPlayers_, maxDatagram_, maxTurnPayload_,
                                sessionInfoCap_, gameInfoCap_, playerDataCap_, turnHistory_};
      // Tested before the full comparison, so that a different protocol is reported with its own
      // reason and not as some differing setting.
      if (v[1] != protocol_) {
        pumper_->Disconnect(kProtocolDiffers, connection, true);
        break;
      }
      if (!std::equal(std::begin(v), std::end(v), std::begin(mine))) {
        pumper_->Disconnect(kParamsDiffer, connection, true);
        break;
      }
      if (length - 37 > gameInfoCap_) break;
      // A repeated request replaces the earlier one, so there is at most one per player. The
      // application answers event 16 with AcceptJoin or RejectJoin.
      joinRequests_.erase(std::remove_if(joinRequests_.begin(), joinRequests_.end(),
                                         [from](const JoinRequest& r) { return r.player == from; }),
                          joinRequests_.end());
      joinRequests_.push_back(JoinRequest{from, std::vector<uint8_t>(bytes.begin() + 37, bytes.end())});
      Post(16, from);
      break;
    }
    case 3: {  // joiner's player data
      // The minimum is tested first, because 8 - 9 would wrap to 4294967295 in unsigned
      // arithmetic. The same order is used in the other handlers that subtract a header.
      if (length < 9 || length - 9 > playerDataCap_ || !sender || sender->state != Z_SessionPlayer::kConnecting) break;
      in.ReadU32(sender->cookie);
      in.ReadU32(sender->address);
      sender->playerData.Set(bytes.data() + 9, length - 9);
      // On another member this message shows that the joiner can be reached, so it tells the host
      // with kind 18. The host then stops waiting for this member and learns its next turn.
      if (!isHost_) {
        pendingConnections_.RemoveValue(PendingConnection{connection, 0});
        if (ValidId(hostId_) && players_[hostId_].HasConnection())
          Send(players_[hostId_].connection, BuildPair(18, uint32_t(from), uint32_t(NextTurn(sentTurn_))));
      }
      break;
    }
    case 4: {  // introduction from a joiner
      if (length != 9 || localId_ < 0) break;
      uint32_t senderId = 0, receiverId = 0;
      in.ReadU32(senderId);
      in.ReadU32(receiverId);
      if (int32_t(receiverId) != localId_ || !ValidId(senderId)) break;
      if (from >= 0) break;  // this connection already belongs to a player
      // The claimed id must still be free here. When it is taken, the link is closed and the
      // transport stops accepting others.
      if (!TakeSlot(int32_t(senderId), connection, false)) {
        pumper_->Disconnect(kNoSlot, connection, true);
        pumper_->SetAcceptConnections(false);
        break;
      }
      const Z_SessionPlayer& self = players_[localId_];
      Send(connection, BuildGreeting(localId_, NextTurn(sentTurn_), self.address, cookie_));
      Send(connection, BuildPlayerData(17, cookie_, self.address, self.playerData.bytes.data(), self.playerData.Length()));
      break;
    }
    case 5: {  // admitted (joiner)
      // localId_ is -1 only before the first kind 5, so a repeated one is ignored.
      if (length != 9 || !joinerHostLink || localId_ != -1) break;
      uint32_t id = 0, host = 0;
      in.ReadU32(id);
      in.ReadU32(host);
      if (!ValidId(id) || !ValidId(host) || id == host) break;
      uint32_t loop = 0;
      if (!pumper_->ConnectLoopback(loop)) {
        FailJoin(0, 0);
        break;
      }
      localId_ = int32_t(id);
      hostId_ = int32_t(host);
      // TakeSlot refuses the own id and the host's id, which are both set just above, so these two
      // slots are moved to the active list by hand.
      for (int32_t slot : {localId_, hostId_}) {
        freeEntries_.RemoveValue(slot);
        activeEntries_.AddTail(slot);
        players_[slot].Reset(now);
        SetState(players_[slot], Z_SessionPlayer::kConnecting);
      }
      Z_SessionPlayer& self = players_[localId_];
      self.connection = loop;
      self.initiated = true;
      self.playerData = ownPlayerData_;
      self.cookie = cookie_;
      self.address = ReportedIPv4();
      self.introduced = true;
      players_[hostId_].connection = hostConnection_;
      players_[hostId_].initiated = true;
      break;
    }
    case 6:  // host's player data
      if (!fromHost || length - 1 > playerDataCap_) break;
      players_[hostId_].playerData.Set(bytes.data() + 1, length - 1);
      // User messages from the host are accepted from this point on, as kind 27 requires an
      // introduced sender.
      players_[hostId_].introduced = true;
      break;
    case 7:  // game info
      if (!fromHost || length - 1 > gameInfoCap_) break;
      gameInfo_.Set(bytes.data() + 1, length - 1);
      // While joining, the event is held back until CheckJoinComplete posts it.
      if (state_ == kInSession) Post(7, -1);
      break;
    case 8:  // session info
      if (!fromHost || length - 1 > sessionInfoCap_) break;
      sessionInfo_.Set(bytes.data() + 1, length - 1);
      if (state_ == kInSession) Post(6, -1);
      break;
    case 9: {  // the players to connect to
      if (!fromHost || !joining) break;
      uint32_t n = 0;
      in.ReadU32(n);
      // Computed in 64 bits, so a huge count cannot wrap to a length that fits. If an address
      // takes 8 bytes, three players give 5 + 3 * 18 = 59.
      const uint64_t expected = 5 + uint64_t(n) * (AddressWireSize() + 10);
      if (expected != length) break;
      std::vector<uint8_t> seen(maxPlayers_, 0);
      std::fill(joinWait_.begin(), joinWait_.end(), 0);
      bool failed = false;
      for (uint32_t i = 0; i < n && !failed; ++i) {
        uint16_t id = 0;
        Z_NetAddress address;
        uint32_t ip = 0, cookie = 0;
        in.ReadU16(id);
        const bool readOk = ReadAddress(in, address);
        in.ReadU32(ip);
        in.ReadU32(cookie);
        uint32_t c = 0;
        // The tests run from cheap to costly: a connection is opened only for a valid, unrepeated
        // and free id. One failure ends the whole join, since the joiner must be linked to every
        // listed player.
        if (!readOk || !ValidId(id) || seen[id] || !freeEntries_.Find(int32_t(id)) || !pumper_->Connect(c, address) ||
            !TakeSlot(int32_t(id), c, true)) {
          failed = true;
          break;
        }
        seen[id] = 1;
        players_[id].address = ip;
        players_[id].cookie = cookie;
        joinWait_[id] = 1;
      }
      if (failed) {
        FailJoin(0, 0);
        break;
      }
      // The host is awaited as well, so the join cannot end before the host's kind 10 has admitted
      // this player.
      joinWait_[hostId_] = 1;
      // The links to the other players have just been started, so they get the full time-out.
      joinStart_ = now;
      break;
    }
    case 10: {  // a player was admitted
      if (length < 9 || !fromHost) break;
      uint32_t id = 0, turn = 0;
      in.ReadU32(id);
      in.ReadU32(turn);
      if (!ValidId(id) || players_[id].state != Z_SessionPlayer::kConnecting) break;
      // The own admission sets the turn counters. With turn 42, executedTurn_ is 42 and sentTurn_
      // is the turn before it, so the next turn sent is 42.
      if (int32_t(id) == localId_) {
        executedTurn_ = int32_t(turn);
        sentTurn_ = PrevTurn(executedTurn_);
        executedTime_ = now;
        Z_SessionPlayer& self = players_[localId_];
        self.active = true;
        self.packetCounter = int32_t(turn);
        self.idleSince = self.receiveTime = self.ackSentTime = now;
        SetState(self, Z_SessionPlayer::kActive);
        Post(3, localId_);
        Post(26, localId_);
        // User messages that came before the admission were queued, and event 9 may not have been
        // posted for them, so one event covers what is waiting.
        if (!messages_.IsEmpty()) Post(9, localId_);
        AdmitPeer(hostId_, int32_t(turn));
        joinWait_[hostId_] = 0;
        joinStart_ = now;
        CheckJoinComplete();
      } else if (players_[id].HasConnection() && turn == 0) {
        // A member settles a start at turn 0 here and answers the new player with kind 19, which
        // is what the joiner waits for.
        AdmitPeer(int32_t(id), 0);
        Send(players_[id].connection, BuildWord(19, uint32_t(executedTurn_)));
      }
      break;
    }
    case 12: {  // a new player (sent with its admission)
      if (length < 9 || !fromHost) break;
      uint32_t id = 0, total = 0;
      in.ReadU32(id);
      in.ReadU32(total);
      Z_NetAddress address;
      if (total != length || !ValidId(id) || !ReadAddress(in, address)) break;
      const uint32_t dataLength = uint32_t(in.Remaining());
      if (dataLength > playerDataCap_) break;
      Z_SessionPlayer& p = players_[id];
      const bool own = int32_t(id) == localId_;
      // This player was admitted after the host sent the list of kind 9, so the joiner has to open
      // the link to it now.
      if (joining && !own && p.state == Z_SessionPlayer::kFree) {
        // Once the host has admitted this joiner, the wait for the host is over and it opens no
        // further links for newcomers.
        if (!joinWait_[hostId_]) break;
        uint32_t c = 0;
        if (!pumper_->Connect(c, address) || !TakeSlot(int32_t(id), c, true)) {
          FailJoin(0, 0);
          break;
        }
      }
      if (p.state == Z_SessionPlayer::kFree) break;
      // The data is the rest of the message after the address, so it is found by counting back
      // from the end.
      p.playerData.Set(bytes.data() + length - dataLength, dataLength);
      if (joining && !own) {
        joinWait_[id] = 1;
        joinStart_ = now;
      }
      break;
    }
    case 15: {  // a player's connection to the host closed
      if (length != 9 || !fromHost || !joining) break;
      uint32_t id = 0;
      in.ReadU32(id);
      if (!ValidId(id) || int32_t(id) == localId_) break;
      // That player can no longer start this joiner, so waiting for it would only run into the
      // time-out. It may have been the last one.
      joinWait_[id] = 0;
      CheckJoinComplete();
      break;
    }
    case 16: {  // greeting from an existing player
      if (length != 17) break;
      uint32_t id = 0, next = 0, ip = 0, cookie = 0;
      in.ReadU32(id);
      in.ReadU32(next);
      in.ReadU32(ip);
      in.ReadU32(cookie);
      if (!ValidId(id)) break;
      // A known connection must name its own player. An unknown one claims the id by its greeting,
      // and while joining a claim that cannot be met ends the join.
      Z_SessionPlayer* p = sender;
      if (!p) {
        if (!TakeSlot(int32_t(id), connection, false)) {
          if (joining) FailJoin(0, 0);
          break;
        }
        p = &players_[id];
      } else if (p->id != int32_t(id)) {
        break;
      }
      if (p->id == localId_) break;
      p->address = ip;
      p->cookie = cookie;
      p->startTurn = -1;
      // Raised only from kConnecting, so a late greeting does not set back a player that is
      // already active.
      if (p->state == Z_SessionPlayer::kConnecting) SetState(*p, Z_SessionPlayer::kAdmitted);
      break;
    }
    case 17: {  // a player's data
      if (length < 9 || length - 9 > playerDataCap_ || !sender || from == localId_) break;
      in.ReadU32(sender->cookie);
      in.ReadU32(sender->address);
      sender->playerData.Set(bytes.data() + 9, length - 9);
      sender->introduced = true;
      if (state_ == kInSession) Post(8, from);
      // The joiner replies with its own data as kind 3, and that is what makes the member report
      // to the host with kind 18.
      if (joining)
        Send(connection, BuildPlayerData(3, cookie_, players_[localId_].address, ownPlayerData_.bytes.data(),
                                         ownPlayerData_.Length()));
      break;
    }
    case 18: {  // a player reached the joiner (host)
      if (length != 9 || !isHost_ || !sender || from == localId_) break;
      if (sender->state < Z_SessionPlayer::kAdmitted || sender->state > Z_SessionPlayer::kActive) break;
      uint32_t id = 0, turn = 0;
      in.ReadU32(id);
      in.ReadU32(turn);
      if (!ValidId(id) || int32_t(id) == from || players_[id].state != Z_SessionPlayer::kConnecting) break;
      Z_SessionPlayer& j = players_[id];
      j.ackFlags[from] = 0;
      // The start turn becomes the highest one that any member reported: 40, 43 and 41 give 43, so
      // no member has to go back to a turn it has passed.
      if (j.startTurn == -1 || int32_t(turn) > j.startTurn) j.startTurn = int32_t(turn);
      MaybeAdmit(int32_t(id));
      break;
    }
    case 19: {  // a player started the joiner
      if (length != 5 || !joining || !sender || from == localId_) break;
      uint32_t turn = 0;
      in.ReadU32(turn);
      // If another member's kind 19 arrives before the host's admission, it supplies the first
      // turn numbers. The host's kind 10 sets them afresh later.
      if (executedTurn_ == -1) {
        executedTurn_ = int32_t(turn);
        sentTurn_ = PrevTurn(executedTurn_);
      }
      AdmitPeer(from, int32_t(turn));
      joinWait_[from] = 0;
      CheckJoinComplete();
      break;
    }
    case 20: {  // leaving
      if (length != 5 || !sender || from == localId_) break;
      uint32_t turn = 0;
      in.ReadU32(turn);
      MarkLeaving(from, int32_t(turn));
      break;
    }
    case 21: {  // a player leaves at a turn
      if (length != 9 || !fromHost) break;
      uint32_t id = 0, turn = 0;
      in.ReadU32(id);
      in.ReadU32(turn);
      if (!ValidId(id) || int32_t(id) == localId_) break;
      MarkLeaving(int32_t(id), int32_t(turn));
      // MarkLeaving ignores a player that is free or gone, so the state is tested again. During a
      // game the player stays until its leave turn.
      if (int32_t(turn) != -1 && !inGame_ && players_[id].state == Z_SessionPlayer::kLeaving)
        RemovePlayer(int32_t(id), kLeft);
      break;
    }
    case 27: {  // user message
      // The second byte must be the id of the player who owns the connection. SkipFront comes
      // last, so the header is cut off only from a message that passed the other tests.
      if (length < 3 || length - 3 > maxDatagram_ || !sender || !sender->introduced || bytes[1] != uint8_t(from) ||
          !pool_->SkipFront(buffer, 3)) {
        pool_->Release(buffer);
        break;
      }
      messages_.AddTail(ReceivedMessage{from, buffer});
      lastReceive_[from] = now;
      // A message from a player who is not admitted yet is queued without an event; kind 10 posts
      // one for the waiting messages.
      if (sender->state == Z_SessionPlayer::kAdmitted || sender->state == Z_SessionPlayer::kActive) Post(9, from);
      break;
    }
    case 28: {  // turn packet
      if (length < 3 || length - 3 > maxTurnPayload_ || (state_ != kJoining && state_ != kInSession) || !sender ||
          bytes[1] != uint8_t(from) || !pool_->SkipFront(buffer, 3)) {
        pool_->Release(buffer);
        break;
      }
      // The buffer is not released here, so from this call on ReceiveTurn is responsible for it.
      ReceiveTurn(from, buffer, now);
      break;
    }
    case 22:  // acknowledgement
      if (state_ == kInSession && sender) ReceiveAcknowledgement(from, bytes, now);
      break;
    case 23:  // relayed turn packet
      // This kind still holds its buffer and nothing has been checked yet, so ReceiveRelayed has
      // to keep or release it on every path.
      ReceiveRelayed(from, buffer, bytes, now);
      break;
    case 11:
      if (length == 1 && closeOnRequest_) Disconnect(nullptr, nullptr);
      break;
    case 29: case 30: case 31: case 32: case 33:
      HandleFileMessage(kind, bytes, from, connection);
      break;
    default:
      // The reader stands right behind the kind byte, as the cases above that read from it have
      // not run.
      HandleDiscoveryMessage(kind, in, length, from, connection, fromHost);
      break;
  }
}
