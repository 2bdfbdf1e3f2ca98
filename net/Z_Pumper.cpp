/*
 * Runs connections and loose datagrams over one datagram socket. A received buffer enters
 * OnDatagram, where its first byte sends it to the connection whose slot the packet names, to the
 * datagram queue, or to the request and refusal handling. QueueDirect copies outgoing bytes into
 * pool buffers, which wait in pendingSends_ until Pump or a stop flushes them. Slots and I/O
 * records move between lists under one recursive lock. After Start, Pump has to be called
 * regularly, because sending, receiving and the connections' ticks are driven from there.
 */
#include "net/Z_Pumper.h"

#include "foundation/Z_ByteReader.h"
#include "net/NetClock.h"
#include "net/NetWire.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_PumperConnection.h"
#include "net/Z_SendList.h"
#include "platform/UdpSocket.h"


Z_Pumper::~Z_Pumper() { Stop(); }

// ---------------------------------------------------------------------------
// Life cycle

bool Z_Pumper::Start(Z_PacketBufferPool* pool, const Z_PumperParams& params) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Sends and receives allocate maxMessage + kHeaderRoom bytes, so a pool with smaller buffers
  // would fail each of those calls. A pumper that is not stopped refuses a second Start and keeps
  // running as it was.
  if (state_ != kStopped || !pool || !params.IsValid() || pool->BufferSize() < params.maxMessage + kHeaderRoom) {
    return false;
  }
  params_ = params;
  pool_ = pool;
  random_.Seed(NetClock::Now());
  nextSequence_ = random_.Below(32767);
  if (params.socketType != 0) {
    Z_DataGramSocketParams sp;
    sp.type = int32_t(params.socketType);
    sp.port = params.port;
    sp.maxDatagram = params.maxMessage + kHeaderRoom < 23 ? 23 : params.maxMessage + kHeaderRoom;
    sp.overlappedSlots = params.socketOverlappedSlots;
    sp.sendQueueBlock = params.socketSendQueueBlock;
    sp.receiveQueueBlock = params.socketReceiveQueueBlock;
    sp.pool = pool;
    sp.owner = this;
    sp.adoptedSocket = params.socketValue;
    socket_ = new Z_DataGramSocket;
    if (!socket_->Create(sp)) {
      // No slots or I/O records have been allocated yet, so this mainly closes and deletes the
      // socket.
      StopLocked();
      return false;
    }
  }
  io_ = new IoRecord[params.ioRecordCount];
  for (uint32_t i = 0; i < params.ioRecordCount; ++i) {
    io_[i].pumper = this;
    freeIo_.PushBack(&io_[i]);
  }
  slots_ = new Slot[params.maxConnections];
  for (uint32_t i = 0; i < params.maxConnections; ++i) {
    slots_[i].index = i;
    // A random first serial makes it unlikely that an id left over from an earlier run names a
    // connection of this one.
    slots_[i].serial = random_.Below(32767);
    slots_[i].connection = new Z_PumperConnection(*this, socket_, *pool, params);
    freeSlots_.PushBack(&slots_[i]);
  }
  events_.Init(64, 64);
  // Without a socket, ConnectLoopback is the way to open a connection: Connect, SendListTo and
  // ReceiveDatagram insist on kRunning.
  state_ = socket_ ? kRunning : kLoopbackOnly;
  return true;
}

void Z_Pumper::Stop() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  StopLocked();
}

// The caller holds lock_, and the order matters. Connections abort while sends can still be
// queued, and the flush needs the open socket. state_ turns to kStopped before the socket closes,
// so that ReceiveDone releases what Close completes instead of handling it. Slots and records go
// last, since completions still use the records.
void Z_Pumper::StopLocked() {
  // Open connections tell their peers; the aborts go out before the socket closes.
  for (Slot* s = active_.Head(); s;) {
    // next is read before the call: if the connection ends in ConnectionClosed, its slot moves to
    // freeSlots_ and no longer leads to the next active one.
    Slot* next = s->next;
    s->connection->Abort(Z_PumperConnection::kClosedHere, 0);
    s = next;
  }
  if (socket_ && socket_->IsOpen()) FlushSends();
  state_ = kStopped;
  if (socket_) {
    // Every request still queued completes now, with failure.
    socket_->Close();
    delete socket_;
    socket_ = nullptr;
  }
  if (slots_) {
    for (uint32_t i = 0; i < params_.maxConnections; ++i) delete slots_[i].connection;
    delete[] slots_;
    slots_ = nullptr;
  }
  // The slots are already deleted, so the lists are replaced by empty ones and not walked.
  freeSlots_ = Z_RecordList<Slot>();
  active_ = Z_RecordList<Slot>();
  reserved_ = Z_RecordList<Slot>();
  // Records still on these lists may hold pool buffers, which must go back before the records are
  // deleted. Those that completed during Close have left through FreeIo.
  for (Z_RecordList<IoRecord>* list : {&pendingSends_, &sendsInFlight_, &receivesInFlight_, &datagrams_}) {
    while (IoRecord* io = list->PopFront()) {
      if (pool_) pool_->Release(io->buffer);
      io->buffer = nullptr;
    }
  }
  delete[] io_;
  io_ = nullptr;
  freeIo_ = Z_RecordList<IoRecord>();
  // Events not yet delivered are dropped here, including closings posted by the aborts above.
  events_.Clear();
  posting_ = false;
}

// Closing takes time: this starts a disconnect on the active connections, and a later Pump stops
// the pumper and runs the callback once active_ is empty. On a stopped pumper the callback runs at
// once, without the lock.
void Z_Pumper::Close(CloseCallback callback, void* user, uint32_t reason) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  if (state_ == kStopped) {
    guard.unlock();
    if (callback) callback(user);
    return;
  }
  closeCallback_ = callback;
  closeUser_ = user;
  // A further Close while closing replaces the callback and its user value but does not disconnect
  // again.
  if (state_ == kClosing) return;
  state_ = kClosing;
  const uint32_t now = NetClock::Now();
  for (Slot* s = active_.Head(); s;) {
    Slot* next = s->next;
    s->connection->Disconnect(now, reason, 0);
    s = next;
  }
}

void Z_Pumper::Pump(bool deliver) {
  // This delivers what earlier work has queued. Events posted by the poll or the ticks below wait
  // for the next delivery.
  if (deliver) DeliverCallbacks();
  std::unique_lock<std::recursive_mutex> guard(lock_);
  if (state_ == kStopped) return;
  if (state_ == kClosing && active_.IsEmpty()) {
    // The callback is copied out and called after the lock is released, and nothing of this object
    // is used after it, so it may start the pumper again.
    CloseCallback callback = closeCallback_;
    void* user = closeUser_;
    closeCallback_ = nullptr;
    StopLocked();
    guard.unlock();
    if (callback) callback(user);
    return;
  }
  // One budget of posts covers both PostReceives calls below and those made by completions during
  // the poll.
  postsThisPump_ = 0;
  if (socket_) {
    // Waiting sends go out first. Receives are posted before the poll so that it has buffers to
    // fill, and again after it to replace those it used up.
    FlushSends();
    PostReceives();
    socket_->Poll();
    PostReceives();
  }
  // Read after the poll: a connection the poll just started must never see a
  // tick count from before its start (it would read as a wrapped, huge age).
  const uint32_t now = NetClock::Now();
  for (Slot* s = active_.Head(); s;) {
    Slot* next = s->next;
    s->connection->Tick(now);
    s = next;
  }
}

// ---------------------------------------------------------------------------
// Events

void Z_Pumper::SetCallback(uint32_t index, Callback callback, void* user) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // There are four handlers, 0 to 3; a larger index is ignored.
  if (index >= 4) return;
  handlers_[index].function = callback;
  handlers_[index].user = user;
}

void Z_Pumper::SetUnknownDatagramHook(UnknownDatagramHook hook, void* user) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  unknownHook_ = hook;
  unknownUser_ = user;
}

// Queues the event and calls no handler, so code in the middle of changing a connection is not
// entered again from a handler. The queue is changed without taking lock_ here.
void Z_Pumper::PostEvent(uint32_t index, uint32_t id, uint32_t value, uint32_t extra) {
  if (state_ == kStopped) return;
  events_.AddTail(Event{index, id, value, extra});
}

void Z_Pumper::DeliverCallbacks() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Event e;
  // Handlers run with lock_ held; being recursive, it lets them call the pumper from the same
  // thread. An event a handler posts is delivered in this same loop, and one without a handler is
  // dropped.
  while (events_.PopFront(e)) {
    const Handler& h = handlers_[e.index & 3];
    if (h.function) h.function(e, h.user);
  }
}

// ---------------------------------------------------------------------------
// Slots and connections

uint32_t Z_Pumper::NextId(Slot& slot) {
  // The low 16 bits are the slot's index and the high 16 its serial: slot 5 with serial 3 gives
  // 0x00030005. The serial moves on with each id, so an old id stops matching when its slot is
  // used again.
  uint32_t id = slot.index | (slot.serial << 16);
  ++slot.serial;
  // kNoConnection must not name a real connection. One more step is enough, because the next
  // serial gives a different high half.
  if (id == kNoConnection) {
    id = slot.index | (slot.serial << 16);
    ++slot.serial;
  }
  return id;
}

uint32_t Z_Pumper::NextSerial() {
  ++nextSequence_;
  // After a wrap, 0 is skipped, so no connection gets the serial 0.
  if (nextSequence_ == 0) ++nextSequence_;
  return nextSequence_;
}

// Comparing the whole id catches stale ones: once slot 5 has moved from 0x00030005 to 0x00040005,
// the old id still finds the slot but fails on LocalId. The index is checked first because ids
// come from callers and may lie outside the array. The caller holds lock_.
Z_Pumper::Slot* Z_Pumper::ActiveSlot(uint32_t id) {
  const uint32_t index = id & 0xFFFF;
  if (!slots_ || index >= params_.maxConnections) return nullptr;
  Slot* s = &slots_[index];
  if (!active_.Holds(s) || s->connection->LocalId() != id) return nullptr;
  return s;
}

// The pointer outlives the lock taken here. The object stays allocated until the pumper stops, but
// its slot may by then serve another connection.
Z_PumperConnection* Z_Pumper::ConnectionFor(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  return s ? s->connection : nullptr;
}

// The slot counts as active at once, so callers go on to open its connection under the same lock.
Z_Pumper::Slot* Z_Pumper::TakeSlot() {
  Slot* s = freeSlots_.PopFront();
  if (s) active_.PushBack(s);
  return s;
}

namespace {
Z_PumperConnection::Identity MakeIdentity(uint32_t id, uint32_t serial, Z_Random& random, uint32_t maxMessage) {
  Z_PumperConnection::Identity identity;
  identity.id = id;
  identity.serial = serial;
  identity.closeToken = random.Below(32767);
  // A drawn 0 is turned into 1, so the token is nonzero.
  if (identity.closeToken == 0) identity.closeToken = 1;
  identity.initialSequence = random.Below(32767);
  identity.maxPayload = maxMessage;
  return identity;
}
}  // namespace

// The slot is found by its connection object, and the event carries the id passed in. Slots return
// to the back of the free list while TakeSlot takes from the front, so the slot just closed is
// reused after the others that are free.
void Z_Pumper::ConnectionClosed(Z_PumperConnection& connection, uint32_t id, uint32_t reason, uint32_t detail) {
  PostEvent(1, id, reason, detail);
  for (Slot* s = active_.Head(); s; s = s->next) {
    if (s->connection == &connection) {
      active_.Remove(s);
      freeSlots_.PushBack(s);
      return;
    }
  }
}

bool Z_Pumper::ConnectLoopback(uint32_t& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kRunning && state_ != kLoopbackOnly) return false;
  Slot* s = TakeSlot();
  if (!s) return false;
  const uint32_t now = NetClock::Now();
  id = NextId(*s);
  // Without a socket, own keeps type 0, the address of no type.
  Z_NetAddress own;
  if (socket_) GetLocalAddress(own);
  s->connection->OpenLoopback(now, MakeIdentity(id, NextSerial(), random_, params_.maxMessage), own);
  return true;
}

// True means that a slot was taken and the attempt begun, not that the peer has answered.
bool Z_Pumper::Connect(uint32_t& id, const Z_NetAddress& address) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kRunning) return false;
  Slot* s = TakeSlot();
  if (!s) return false;
  const uint32_t now = NetClock::Now();
  id = NextId(*s);
  s->connection->SetIdleValues(now, connectionTimeouts_[0], connectionTimeouts_[1]);
  s->connection->Connect(now, MakeIdentity(id, NextSerial(), random_, params_.maxMessage), address);
  return true;
}

bool Z_Pumper::Disconnect(uint32_t reason, uint32_t id, bool graceful) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  if (!s) return false;
  if (graceful) {
    s->connection->Disconnect(NetClock::Now(), reason, 0);
  } else {
    s->connection->Abort(reason, 0);
  }
  return true;
}

bool Z_Pumper::Send(bool reliable, Z_SendList& message, uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsRunning() || message.total > params_.maxMessage) return false;
  Slot* s = ActiveSlot(id);
  return s && s->connection->Send(NetClock::Now(), message, reliable);
}

bool Z_Pumper::SendBuffer(uint32_t length, const void* data, uint32_t id, bool reliable) {
  Z_SendSegment segment{length, data, nullptr};
  Z_SendList list;
  list.Append(segment);
  return Send(reliable, list, id);
}

Z_PacketBuffer* Z_Pumper::Receive(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  return s ? s->connection->TakeReceived(NetClock::Now()) : nullptr;
}

bool Z_Pumper::GetConnectionAddress(uint32_t id, Z_NetAddress& out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  if (!s || !s->connection->IsOpen()) return false;
  out = s->connection->RemoteAddress();
  return true;
}

int32_t Z_Pumper::GetLatency(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  // Half the round trip stands for one way: an srtt of 80 gives 40. An id that names no active
  // connection gives -1.
  return s ? int32_t(s->connection->Rtt().srtt / 2) : -1;
}

int32_t Z_Pumper::GetQueueLength(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  return s ? int32_t(s->connection->QueueLength()) : -1;
}

bool Z_Pumper::IsConnectionOpen(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = ActiveSlot(id);
  return s && s->connection->IsOpen();
}

bool Z_Pumper::SetAcceptConnections(bool accept) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kRunning) return false;
  params_.acceptConnections = accept;
  // Turning accepting off also ends accepts still under way. Where CancelAccept returns true, the
  // slot is put back right here, and this loop posts no closing event for it.
  if (!accept) {
    for (Slot* s = active_.Head(); s;) {
      Slot* next = s->next;
      if (s->connection->CancelAccept()) {
        active_.Remove(s);
        freeSlots_.PushBack(s);
      }
      s = next;
    }
  }
  return true;
}

// Sets one free slot aside, where TakeSlot cannot reach it, which lowers the number of connections
// possible until UnreserveSlot. If id names an active connection, it is aborted first, which can
// free a slot when none was left. The slot reserved is the front one of the free list, not
// necessarily that connection's.
bool Z_Pumper::ReserveSlot(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (Slot* s = ActiveSlot(id)) s->connection->Abort(Z_PumperConnection::kRefusedNotAccepting, 0);
  Slot* s = freeSlots_.PopFront();
  if (!s) return false;
  reserved_.PushBack(s);
  return true;
}

bool Z_Pumper::UnreserveSlot() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Slot* s = reserved_.PopFront();
  if (!s) return false;
  freeSlots_.PushBack(s);
  return true;
}

bool Z_Pumper::GetLocalAddress(Z_NetAddress& out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!socket_ || !socket_->IsOpen()) return false;
  if (socket_->GetAddress(0, out)) return true;
  // A host whose name does not resolve still has its loopback address.
  const uint32_t port = socket_->GetPort();
  if (port == 0) return false;
  Z_NetAddress::SetIPv4(out, socket_->GetType(), platform::kIPv4Loopback, uint16_t(port));
  return true;
}

int32_t Z_Pumper::GetSocketType() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return state_ == kRunning && socket_ ? socket_->GetType() : 0;
}

void Z_Pumper::SetConnectionTimeouts(uint32_t a, uint32_t b) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The values are kept for connections opened later by Connect or Accept as well as applied to
  // those active now.
  connectionTimeouts_[0] = a;
  connectionTimeouts_[1] = b;
  const uint32_t now = NetClock::Now();
  for (Slot* s = active_.Head(); s; s = s->next) s->connection->SetIdleValues(now, a, b);
}

Z_PumperConnection* Z_Pumper::FindConnection(const Z_NetAddress& address, uint32_t requesterId,
                                             uint32_t requesterSerial) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (Slot* s = active_.Head(); s; s = s->next)
    if (s->connection->Matches(address, requesterId, requesterSerial)) return s->connection;
  return nullptr;
}

// Idle connections are passed over, and if several share the address, the first in the active list
// is returned.
Z_PumperConnection* Z_Pumper::FindConnectionByAddress(const Z_NetAddress& address) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (Slot* s = active_.Head(); s; s = s->next)
    if (s->connection->GetState() != Z_PumperConnection::kIdle &&
        Z_NetAddress::Equals(s->connection->RemoteAddress(), address)) {
      return s->connection;
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Direct and connectionless sends

bool Z_Pumper::QueueDirect(const Z_SendList& message, const Z_NetAddress& to) {
  // The limit equals the size allocated below, so the segments fit as long as total is their true
  // sum.
  if (!IsRunning() || !socket_ || message.total > params_.maxMessage + kHeaderRoom) return false;
  // The record is only looked at here and leaves the free list once a buffer is in hand, so a
  // failure has nothing to undo.
  IoRecord* io = freeIo_.Head();
  Z_PacketBuffer* buffer = io ? pool_->Allocate(params_.maxMessage + kHeaderRoom) : nullptr;
  if (!buffer) return false;
  // The bytes are copied, so the caller may reuse its segments as soon as this returns.
  for (const Z_SendSegment* s = message.first; s; s = s->next) pool_->Write(buffer, s->length, s->data, false);
  pool_->SetAddress(buffer, to);
  freeIo_.Remove(io);
  io->kind = kIoSendQueued;
  io->time = NetClock::Now();
  io->buffer = buffer;
  pendingSends_.PushBack(io);
  return true;
}

bool Z_Pumper::DirectSend(const void* data, uint32_t length, const Z_NetAddress& to) {
  Z_SendSegment segment{length, data, nullptr};
  Z_SendList list;
  list.Append(segment);
  return QueueDirect(list, to);
}

bool Z_Pumper::SendTo(uint32_t length, const void* data, const Z_NetAddress& address) {
  Z_SendSegment segment{length, data, nullptr};
  Z_SendList list;
  list.Append(segment);
  return SendListTo(list, address);
}

bool Z_Pumper::SendListTo(Z_SendList& message, const Z_NetAddress& address) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kRunning || message.total > params_.maxMessage) return false;
  // The header is the type byte and the payload's length, low byte first: 300 bytes give 0x2C,
  // 0x01 after the type. The length is read before AddFront, so it does not count the header
  // itself.
  uint8_t header[3] = {Z_PumperConnection::kDatagram};
  PutLe16(header + 1, message.total);
  Z_SendSegment segment{3, header, nullptr};
  message.AddFront(segment);
  const bool queued = QueueDirect(message, address);
  // The header segment lives on this stack frame, so it must leave the caller's list before
  // returning, whether or not queueing worked.
  message.RemoveFront();
  return queued;
}

Z_PacketBuffer* Z_Pumper::ReceiveDatagram() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (state_ != kRunning) return nullptr;
  IoRecord* io = datagrams_.PopFront();
  if (!io) return nullptr;
  Z_PacketBuffer* buffer = io->buffer;
  // Ownership passes to the caller, who has to release the buffer to the pool. Its data starts
  // behind the 3-byte header, which OnDatagram has skipped.
  io->buffer = nullptr;
  FreeIo(io);
  return buffer;
}

// Takes the record off whatever list holds it, or none if it was popped. The buffer is forgotten,
// not released: callers must have released it, passed it on or kept their own pointer.
void Z_Pumper::FreeIo(IoRecord* io) {
  if (io->owner) io->owner->Remove(io);
  io->kind = kIoFree;
  io->buffer = nullptr;
  freeIo_.PushBack(io);
}

// The outcome is ignored, since buffer and record are finished with either way; a failed send is
// not repeated here.
void Z_Pumper::SendDone(bool, Z_PacketBuffer* buffer, void* pumper, void* record) {
  Z_Pumper* p = static_cast<Z_Pumper*>(pumper);
  p->pool_->Release(buffer);
  p->FreeIo(static_cast<IoRecord*>(record));
}

void Z_Pumper::FlushSends() {
  while (IoRecord* io = pendingSends_.Head()) {
    // The record is moved before Send because the completion may run inside that call and free it.
    // After a successful Send, io may already be back in use and is not touched.
    pendingSends_.Remove(io);
    io->kind = kIoSendInFlight;
    sendsInFlight_.PushBack(io);
    if (!socket_->Send(io->buffer, Z_DataGramCompletion{&SendDone, this, io})) {
      // A refused send is dropped, not queued again. The loop stops here and leaves the remaining
      // records for the next flush.
      pool_->Release(io->buffer);
      FreeIo(io);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Receiving

void Z_Pumper::PostReceives() {
  // A receive may complete inside the socket's call, whose completion asks for
  // more receives: the guard keeps that from recursing, and this loop posts
  // the next one instead, a bounded number per pump.
  if (posting_ || !socket_ || !IsRunning()) return;
  posting_ = true;
  // The first limit bounds receives waiting at one time, the second the posts in one pump. The
  // second is what ends the loop when receives complete at once and the number in flight stays
  // low.
  while (receivesInFlight_.Count() < params_.maxReceives && postsThisPump_ < kPostsPerPump) {
    IoRecord* io = freeIo_.Head();
    if (!io) break;
    Z_PacketBuffer* buffer = pool_->Allocate(params_.maxMessage + kHeaderRoom);
    if (!buffer) break;
    freeIo_.Remove(io);
    io->kind = kIoReceive;
    io->time = NetClock::Now();
    io->buffer = buffer;
    // Listed before ReceiveFrom, since a completion inside that call frees the record through its
    // list.
    receivesInFlight_.PushBack(io);
    ++postsThisPump_;
    if (!socket_->ReceiveFrom(buffer, Z_DataGramCompletion{&ReceiveDone, this, io})) {
      // Failed without a completion (an oversized or simulated-lost datagram, or an error).
      pool_->Release(buffer);
      FreeIo(io);
    }
  }
  posting_ = false;
}

void Z_Pumper::ReceiveDone(bool success, Z_PacketBuffer* buffer, void* pumper, void* record) {
  Z_Pumper* p = static_cast<Z_Pumper*>(pumper);
  std::lock_guard<std::recursive_mutex> guard(p->lock_);
  IoRecord* io = static_cast<IoRecord*>(record);
  // Freeing the record first guarantees OnDatagram a free one if it has to queue a datagram. The
  // buffer is held separately and stays valid.
  p->FreeIo(io);
  if (!success || p->state_ == kStopped || p->pool_->GetLength(buffer) == 0) {
    p->pool_->Release(buffer);
  } else {
    p->OnDatagram(buffer);
  }
  p->receiveCompleted_ = true;
  p->PostReceives();
}

// The bytes are copied and take the same path as those from the socket. True means they were
// handed on, not that the packet was accepted.
bool Z_Pumper::InjectDatagram(const uint8_t* data, uint32_t length, const Z_NetAddress& from) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!IsRunning() || length == 0 || length > pool_->BufferSize()) return false;
  Z_PacketBuffer* buffer = pool_->Allocate(length);
  if (!buffer) return false;
  pool_->Write(buffer, length, data, false);
  pool_->SetAddress(buffer, from);
  OnDatagram(buffer);
  return true;
}

// Takes over the buffer: each path releases it, queues it or passes it to a connection. d points
// into the buffer, so it must not be used once the buffer is given away.
void Z_Pumper::OnDatagram(Z_PacketBuffer* buffer) {
  const uint32_t now = NetClock::Now();
  uint32_t size = 0;
  const uint8_t* d = pool_->GetData(buffer, size);
  Z_ByteReader in(d, size);
  uint8_t type = 0;
  in.ReadU8(type);
  // This range test needs the packet types from kAcceptPacket to kAcks to stay contiguous, with
  // the receiver's 32-bit id right after the type byte in all of them.
  if (type >= Z_PumperConnection::kAcceptPacket && type <= Z_PumperConnection::kAcks) {
    uint32_t id = 0;
    Slot* s = nullptr;
    if (in.ReadU32(id) && slots_ && (id & 0xFFFF) < params_.maxConnections) s = &slots_[id & 0xFFFF];
    if (s && active_.Holds(s)) {
      s->connection->OnPacket(buffer, now);
    } else {
      pool_->Release(buffer);
    }
    return;
  }
  switch (type) {
    case Z_PumperConnection::kDatagram: {
      uint16_t length = 0;
      // The size must match exactly: a stated length of 300 needs 303 bytes. A datagram is also
      // dropped when too many are waiting or no record is free, so an application that does not
      // collect them cannot fill the queue without bound.
      if (size > 2 && in.ReadU16(length) && size == 3u + length && length <= params_.maxMessage &&
          datagrams_.Count() < kMaxWaitingDatagrams && !freeIo_.IsEmpty()) {
        IoRecord* io = freeIo_.PopFront();
        pool_->SkipFront(buffer, 3);
        io->kind = kIoDatagram;
        io->time = now;
        io->buffer = buffer;
        datagrams_.PushBack(io);
        PostEvent(3, kNoConnection, 0, 0);
      } else {
        pool_->Release(buffer);
      }
      return;
    }
    case Z_PumperConnection::kRefusal: {
      uint8_t code = 0;
      uint32_t id = 0, serial = 0;
      // The size is 1 byte each for type and code plus 4 each for id and serial. The full id must
      // match the connection, which also gets the serial and the sender's address to compare with
      // its own attempt.
      if (size == 10 && in.ReadU8(code) && in.ReadU32(id) && in.ReadU32(serial) && code <= 4 && slots_ &&
          (id & 0xFFFF) < params_.maxConnections) {
        Slot* s = &slots_[id & 0xFFFF];
        if (active_.Holds(s) && s->connection->LocalId() == id) s->connection->OnRefused(code, serial, buffer->address);
      }
      pool_->Release(buffer);
      return;
    }
    case Z_PumperConnection::kRequest:
      // 13 bytes are the type and three 32-bit fields: version, id and serial. OnConnectRequest
      // only reads the buffer, so it is released here whatever the answer.
      if (size == 13) OnConnectRequest(buffer, now);
      pool_->Release(buffer);
      return;
    default:
      // The hook must copy what it wants to keep, because the buffer is released right after it
      // returns.
      if (unknownHook_) unknownHook_(d, size, buffer->address, unknownUser_);
      pool_->Release(buffer);
      return;
  }
}

void Z_Pumper::Refuse(uint32_t code, uint32_t requesterId, uint32_t requesterSerial, const Z_NetAddress& to) {
  // Sends back the requester's own id and serial, by which it can tell which attempt was refused.
  // The result of DirectSend is dropped: with no free record or buffer, the refusal is simply not
  // sent.
  uint8_t bytes[10] = {Z_PumperConnection::kRefusal, uint8_t(code)};
  PutLe32(bytes + 2, requesterId);
  PutLe32(bytes + 6, requesterSerial);
  DirectSend(bytes, sizeof bytes, to);
}

void Z_Pumper::OnConnectRequest(Z_PacketBuffer* buffer, uint32_t now) {
  uint32_t size = 0;
  const uint8_t* data = pool_->GetData(buffer, size);
  Z_ByteReader in(data, size);
  uint32_t version = 0, requesterId = 0, requesterSerial = 0;
  in.Skip(1);
  if (!in.ReadU32(version) || !in.ReadU32(requesterId) || !in.ReadU32(requesterSerial)) return;
  const Z_NetAddress from = buffer->address;
  if (version != Z_PumperConnection::kVersion) {
    Refuse(Z_PumperConnection::kRefusedVersion, requesterId, requesterSerial, from);
    return;
  }
  // A repeated request must be recognised before the checks below. Its connection already exists,
  // so it would otherwise be refused for its own address or take a second slot; instead the accept
  // is sent again.
  if (Z_PumperConnection* c = FindConnection(from, requesterId, requesterSerial)) {
    c->ResendAccept(now);
    return;
  }
  if (!params_.acceptConnections || state_ != kRunning) {
    Refuse(Z_PumperConnection::kRefusedNotAccepting, requesterId, requesterSerial, from);
    return;
  }
  // A requiredPort of 0 admits requests from any port.
  if (params_.requiredPort != 0 && Z_NetAddress::GetPort(from) != params_.requiredPort) {
    Refuse(Z_PumperConnection::kRefusedPort, requesterId, requesterSerial, from);
    return;
  }
  if (!params_.allowSameAddress) {
    for (Slot* s = active_.Head(); s; s = s->next) {
      // Connections not yet open do not count, so they do not block another request from the same
      // address.
      if (s->connection->IsOpen() && Z_NetAddress::Equals(s->connection->RemoteAddress(), from)) {
        Refuse(Z_PumperConnection::kRefusedSameAddress, requesterId, requesterSerial, from);
        return;
      }
    }
  }
  // The slot is taken after the other checks, so a refused request does not hold one.
  Slot* s = TakeSlot();
  if (!s) {
    Refuse(Z_PumperConnection::kRefusedNoSlot, requesterId, requesterSerial, from);
    return;
  }
  const uint32_t id = NextId(*s);
  s->connection->SetIdleValues(now, connectionTimeouts_[0], connectionTimeouts_[1]);
  // Both sides' numbers are handed over: the new identity for this end, and the requester's id and
  // serial, by which FindConnection can recognise a repeat of this request.
  s->connection->Accept(now, MakeIdentity(id, NextSerial(), random_, params_.maxMessage), from, requesterId,
                        requesterSerial);
}
