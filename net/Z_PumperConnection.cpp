/*
 * Runs one connection to a peer over the shared datagram socket: the opening handshake, numbered
 * messages that are acknowledged and resent, unnumbered messages, joining of fragments and a close
 * that drains the queues first. Each message is a pool packet tied to a record, and the list a
 * record is on is its stage: held_ or ready_, then inFlight_, when sending; outOfOrder_ or
 * directly received_ when receiving. Packets queued by QueueSend reach the socket only from Tick,
 * which resends, sends and then acknowledges. In loopback QueueSend puts the message straight into
 * received_ instead.
 */
#include "net/Z_PumperConnection.h"

#include "foundation/Fatal.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "net/NetWire.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_PumperParams.h"
#include "net/Z_SendList.h"

Z_PumperConnection::Z_PumperConnection(Z_Pumper& pumper, Z_DataGramSocket* socket, Z_PacketBufferPool& pool,
                                       const Z_PumperParams& params)
    : pumper_(pumper), socket_(socket), pool_(pool) {
  pumperMaxPayload_ = params.maxMessage;
  maxPayload_ = params.maxMessage;
  handshakeTimeout_ = params.handshakeTimeout;
  handshakeRetry_ = params.handshakeRetry;
  initialRtt_ = params.initialRtt;
  rtt_.Configure(params.gainDivisor, params.maxRto, params.minAckDelay);
  rtt_.Reset(initialRtt_);
  recordCount_ = params.messageRecords;
  maxOutbound_ = params.maxOutbound;
  window_ = params.window;
  // The window's share of the records is capped at half, and sending gets the rest up to
  // maxOutbound_. With 64 records, maxOutbound_ 100 and a window of 16, sending may use 48; with a
  // window of 100 the share stops at 32 and sending may use 32.
  const uint32_t receiveShare = window_ < recordCount_ / 2 ? window_ : recordCount_ / 2;
  sendLimit_ = maxOutbound_ < recordCount_ - receiveShare ? maxOutbound_ : recordCount_ - receiveShare;
  records_ = new Record[recordCount_];
  for (uint32_t i = 0; i < recordCount_; ++i) {
    records_[i].connection = this;
    free_.PushBack(&records_[i]);
  }
  // Sized like the record table, since an entry in either list stands for one message.
  sendTimes_.Init(recordCount_, recordCount_);
  pendingAcks_.Init(recordCount_, recordCount_);
}

Z_PumperConnection::~Z_PumperConnection() {
  // Must come before the records are deleted: a connection that is still open tells its peer and
  // reports its close to the pumper, and that path walks the record lists.
  Abort(kClosedHere, 0);
  Reset();
  delete[] records_;
}

// ---------------------------------------------------------------------------
// Records and limits

// Both directions share the records. Outgoing messages may take at most half
// of them (or what the receive window leaves, when that is more), and
// messages held out of order leave the last kInOrderReserve records to the
// next message in order. Without these limits, under load both sides filled
// their records with outgoing and out-of-order messages: neither could take
// the message the other was waiting for, and both stalled.
uint32_t Z_PumperConnection::FreeSendSlots() const {
  // The smaller of two limits: what is left of sendLimit_ and what is free above the reserve. A
  // result above 0 therefore also proves that free_ is not empty, which QueueSend and
  // SendAckPackets rely on when they use TakeRecord's result unchecked.
  const uint32_t used = held_.Count() + ready_.Count() + inFlight_.Count();
  const uint32_t room = used >= sendLimit_ ? 0 : sendLimit_ - used;
  const uint32_t records = free_.Count() > kInOrderReserve ? free_.Count() - kInOrderReserve : 0;
  return room < records ? room : records;
}

uint32_t Z_PumperConnection::ReceiveCapacity(bool inOrder) const {
  // Delivered messages count until the owner takes them, so an owner that stops calling
  // TakeReceived closes the window and the peer's messages are dropped until there is room.
  const uint32_t used = outOfOrder_.Count() + received_.Count();
  const uint32_t room = used >= window_ ? 0 : window_ - used;
  const uint32_t reserve = inOrder ? 0 : kInOrderReserve;
  const uint32_t records = free_.Count() > reserve ? free_.Count() - reserve : 0;
  return room < records ? room : records;
}

// The record comes back on no list and with its old kind and time; the caller must Move it or push
// it back to free_, or it is lost.
Z_PumperConnection::Record* Z_PumperConnection::TakeRecord() {
  Record* r = free_.PopFront();
  if (!r) return nullptr;
  r->packet = nullptr;
  r->sending = r->ackedWhileSending = false;
  r->ackCount = 0;
  r->type = 0;
  r->sequence = 0;
  return r;
}

void Z_PumperConnection::Move(Record* r, Z_RecordList<Record>& to, uint32_t kind, uint32_t now) {
  // A record just taken or already unlinked has no owner, so the same call serves for placing it
  // and for moving it between lists.
  if (r->owner) r->owner->Remove(r);
  r->kind = kind;
  r->time = now;
  to.PushBack(r);
}

void Z_PumperConnection::ReleaseRecord(Record* r) {
  if (!r) return;
  // Unlinking comes before the sending test, so a detached record is on no list and only the
  // socket's completion can still reach it.
  if (r->owner) r->owner->Remove(r);
  if (r == assembling_) assembling_ = nullptr;
  if (r->sending) {
    // The socket still holds the datagram: its completion frees both.
    r->kind = kDetached;
    return;
  }
  pool_.Release(r->packet);
  r->packet = nullptr;
  r->kind = kFree;
  free_.PushBack(r);
}

// ---------------------------------------------------------------------------
// Opening

void Z_PumperConnection::Start(uint32_t now, State state, const Identity& identity, const Z_NetAddress& address) {
  // Drops whatever the last use of this connection left, so the new fields must be set after it
  // and not before.
  Reset();
  state_ = state;
  stateTime_ = now;
  local_ = identity;
  remoteAddress_ = address;
  // BecomeConnected may have lowered the limit to suit an earlier peer; each new connection starts
  // again from the pumper's own.
  maxPayload_ = pumperMaxPayload_;
  lastSend_ = lastReceive_ = now;
}

void Z_PumperConnection::Connect(uint32_t now, const Identity& identity, const Z_NetAddress& address) {
  Start(now, kConnecting, identity, address);
  rtt_.Reset(initialRtt_);
  receiveWindow_.SetSize(uint16_t(window_));
  // local_.initialSequence is the number expected from the peer, not the one sent first. It
  // travels in the confirm packets, and the peer numbers its messages from it.
  receiveWindow_.SetFirst(uint16_t(local_.initialSequence));
  SendHandshake(now, kRequest);
}

void Z_PumperConnection::Accept(uint32_t now, const Identity& identity, const Z_NetAddress& address,
                                uint32_t requesterId, uint32_t requesterSerial) {
  Start(now, kAccepting, identity, address);
  rtt_.Reset(initialRtt_);
  receiveWindow_.SetSize(uint16_t(window_));
  receiveWindow_.SetFirst(uint16_t(local_.initialSequence));
  // The request already named the peer, so both values are known before the accept goes out.
  // Matches compares them to recognise a repeat of the same request.
  remote_.id = requesterId;
  remote_.serial = requesterSerial;
  SendHandshake(now, kAcceptPacket);
}

void Z_PumperConnection::OpenLoopback(uint32_t now, const Identity& identity, const Z_NetAddress& ownAddress) {
  Start(now, kLoopback, identity, ownAddress);
  // Being its own peer, the connection skips the handshake: the send numbers and window start from
  // its own identity, and the opened event is posted at once.
  remote_ = identity;
  peerWindow_.SetSize(uint16_t(window_));
  peerWindow_.SetFirst(uint16_t(identity.initialSequence));
  pumper_.PostEvent(0, local_.id, maxPayload_, 0);
}

bool Z_PumperConnection::Matches(const Z_NetAddress& address, uint32_t requesterId, uint32_t requesterSerial) const {
  // The idle test is needed because Reset leaves remote_ as it was, so an idle connection could
  // still match its former peer.
  return state_ != kIdle && remote_.id == requesterId && remote_.serial == requesterSerial &&
         Z_NetAddress::Equals(remoteAddress_, address);
}

void Z_PumperConnection::ResendAccept(uint32_t now) {
  if (state_ == kAccepting) SendHandshake(now, kAcceptPacket);
}

void Z_PumperConnection::SendHandshake(uint32_t now, uint8_t type) {
  // The type is always byte 0. Except in the request, bytes 1 to 4 hold the receiver's own id and
  // bytes 5 to 8 its serial, which OnPacket checks; a requester does not know them yet and sends
  // the version and its own pair.
  uint8_t bytes[23] = {type};
  uint32_t size = 0;
  switch (type) {
    case kRequest:
      PutLe32(bytes + 1, kVersion);
      PutLe32(bytes + 5, local_.id);
      PutLe32(bytes + 9, local_.serial);
      size = 13;
      break;
    case kAcceptPacket:
      PutLe32(bytes + 1, remote_.id);
      PutLe32(bytes + 5, remote_.serial);
      PutLe32(bytes + 9, local_.id);
      PutLe32(bytes + 13, local_.serial);
      size = 17;
      break;
    default:  // confirm and its acknowledgement
      PutLe32(bytes + 1, remote_.id);
      PutLe32(bytes + 5, remote_.serial);
      PutLe16(bytes + 9, local_.initialSequence);
      PutLe32(bytes + 11, local_.closeToken);
      PutLe32(bytes + 15, local_.maxPayload);
      PutLe32(bytes + 19, window_);
      size = 23;
      break;
  }
  Z_SendSegment segment{size, bytes, nullptr};
  Z_SendList list;
  list.Append(segment);
  // Without a record or buffer the packet is not sent now; the timers send it again.
  QueueSend(now, list, false);
  // Set even when the packet could not be queued, so a shortage of buffers is retried at the
  // handshake interval and not on every tick.
  lastHandshakeSend_ = now;
}

void Z_PumperConnection::BecomeConnected(uint32_t now, uint16_t initialSequence, uint32_t closeToken,
                                         uint32_t maxPayload, uint16_t window) {
  state_ = kConnected;
  stateTime_ = now;
  // From here on remote_.initialSequence is the next number to send: Send reads it and steps it
  // for each reliable message.
  remote_.initialSequence = initialSequence;
  remote_.closeToken = closeToken;
  remote_.maxPayload = maxPayload;
  peerWindow_.SetSize(window);
  peerWindow_.SetFirst(initialSequence);
  // Both sides take the smaller limit and so agree on it: 1200 here and 1000 there gives 1000 on
  // each side.
  maxPayload_ = local_.maxPayload < maxPayload ? local_.maxPayload : maxPayload;
  pumper_.PostEvent(0, local_.id, maxPayload_, 0);
}

// ---------------------------------------------------------------------------
// Closing

void Z_PumperConnection::Report(uint32_t reason, uint32_t detail) {
  // The id is saved because Reset clears local_. Reset has to run first, since ConnectionClosed
  // frees the slot and the connection must be idle by then.
  const uint32_t id = local_.id;
  Reset();
  pumper_.ConnectionClosed(*this, id, reason, detail);
}

// Leaves remote_ and rtt_ alone; Connect, Accept and the handshake set what they need of them. A
// datagram still held by the socket is only detached here and comes back through SendDone, so
// free_ may not be full again at once.
void Z_PumperConnection::Reset() {
  state_ = kIdle;
  stateTime_ = 0;
  local_ = Identity();
  remoteAddress_ = Z_NetAddress();
  assembling_ = nullptr;
  lastHandshakeSend_ = 0;
  closeReason_ = closeDetail_ = 0;
  closeInterval_ = lastCloseSend_ = 0;
  peerWindow_ = Z_SequenceWindow();
  receiveWindow_ = Z_SequenceWindow();
  sendTimes_.RemoveAll();
  pendingAcks_.RemoveAll();
  for (Z_RecordList<Record>* list : {&held_, &ready_, &inFlight_, &outOfOrder_, &received_})
    while (Record* r = list->Head()) ReleaseRecord(r);
}

// Goes through the pumper's own queue and not through a record, because a Report usually follows
// and its Reset would throw a queued record away. The token is the one the peer gave in its
// confirm packet, and without it the peer ignores the packet. An acknowledgement stops at 9 bytes,
// leaving out reason and detail.
void Z_PumperConnection::SendClosePacket(uint8_t type, uint32_t reason, uint32_t detail, const Z_NetAddress& to) {
  uint8_t bytes[11] = {type};
  PutLe32(bytes + 1, remote_.id);
  PutLe32(bytes + 5, remote_.closeToken);
  bytes[9] = uint8_t(reason);
  bytes[10] = uint8_t(detail);
  pumper_.DirectSend(bytes, type == kCloseAck ? 9 : 11, to);
}

// Only an established connection closes in order: it keeps ticking until its queues are empty and
// the peer answers. In any other state but loopback, a second call while closing included, it is
// aborted with kClosedHere in place of the given reason.
void Z_PumperConnection::Disconnect(uint32_t now, uint32_t reason, uint32_t detail) {
  if (state_ == kLoopback) {
    Report(reason, detail);
  } else if (state_ == kConnected) {
    state_ = kClosing;
    stateTime_ = now;
    // An interval of 0 marks that no close request has been sent, so Tick sends the first as soon
    // as the queues are empty.
    closeInterval_ = lastCloseSend_ = 0;
    closeReason_ = reason;
    closeDetail_ = detail;
  } else {
    Abort(kClosedHere, detail);
  }
}

void Z_PumperConnection::Abort(uint32_t reason, uint32_t detail) {
  if (state_ == kIdle) return;
  if (state_ != kLoopback) {
    // Three tries: the peer may lose some, and nothing answers an abort.
    for (int i = 0; i < 3; ++i) SendClosePacket(kAbortPacket, reason, detail, remoteAddress_);
  }
  Report(reason, detail);
}

void Z_PumperConnection::OnRefused(uint32_t code, uint32_t serial, const Z_NetAddress& from) {
  // The serial ties the refusal to this attempt, so a late one for an earlier attempt to the same
  // address does not end the new one.
  if ((state_ == kConnecting || state_ == kConfirming) && serial == local_.serial &&
      Z_NetAddress::Equals(from, remoteAddress_)) {
    Report(code, 0);
  }
}

bool Z_PumperConnection::CancelAccept() {
  // Ends with Reset and not Report, so no closed event is posted and the slot is not handed back
  // here; that is left to the caller.
  if (state_ != kAccepting) return false;
  Reset();
  return true;
}

void Z_PumperConnection::SetIdleValues(uint32_t now, uint32_t a, uint32_t b) {
  idleValueA_ = a;
  idleValueB_ = b;
  lastSend_ = lastReceive_ = now;
}

// ---------------------------------------------------------------------------
// Receiving

void Z_PumperConnection::OnPacket(Z_PacketBuffer* packet, uint32_t now) {
  // Takes over the packet: every path either releases it or passes it to a receive method that
  // does so or keeps it in a record. Nothing but the id and address checks lets a packet count as
  // a sign of life in lastReceive_.
  uint32_t size = 0;
  const uint8_t* d = pool_.GetData(packet, size);
  Z_ByteReader in(d, size);
  uint8_t type = 0;
  uint32_t id = 0;
  if (!in.ReadU8(type) || !in.ReadU32(id) || id != local_.id || state_ == kIdle ||
      !Z_NetAddress::Equals(packet->address, remoteAddress_)) {
    pool_.Release(packet);
    return;
  }
  lastReceive_ = now;
  switch (type) {
    case kAcceptPacket: {
      uint32_t serial = 0, peerId = 0, peerSerial = 0;
      // The exact size is checked as well as the fields: 1 + 4 + 4 + 4 + 4 = 17 bytes. A repeated
      // accept finds the state already kConfirming and is ignored; the timer in Tick resends the
      // confirm.
      if (size == 17 && in.ReadU32(serial) && in.ReadU32(peerId) && in.ReadU32(peerSerial) &&
          state_ == kConnecting && serial == local_.serial) {
        state_ = kConfirming;
        remote_.id = peerId;
        remote_.serial = peerSerial;
        SendHandshake(now, kConfirm);
      }
      break;
    }
    case kConfirm:
    case kConfirmAck: {
      uint32_t serial = 0, token = 0, peerMax = 0, window = 0;
      uint16_t initial = 0;
      if (size != 23 || !in.ReadU32(serial) || !in.ReadU16(initial) || !in.ReadU32(token) || !in.ReadU32(peerMax) ||
          !in.ReadU32(window) || serial != local_.serial) {
        break;
      }
      // A peer that takes no message at all cannot be talked to.
      if (uint16_t(window) == 0 || peerMax == 0) break;
      if (type == kConfirm && state_ == kAccepting) {
        BecomeConnected(now, initial, token, peerMax, uint16_t(window));
        SendHandshake(now, kConfirmAck);
      } else if (type == kConfirm && state_ == kConnected) {
        // The peer repeats its confirm when the acknowledgement was lost, so it is answered again
        // without a second opened event.
        SendHandshake(now, kConfirmAck);
      } else if (type == kConfirmAck && state_ == kConfirming) {
        BecomeConnected(now, initial, token, peerMax, uint16_t(window));
      }
      break;
    }
    case kCloseRequest:
    case kCloseAck:
    case kAbortPacket: {
      uint32_t token = 0;
      uint8_t reason = 0, detail = 0;
      const uint32_t expected = type == kCloseAck ? 9 : 11;
      if (size != expected || !in.ReadU32(token) || token != local_.closeToken) break;
      if (type != kCloseAck && (!in.ReadU8(reason) || !in.ReadU8(detail))) break;
      // The address is copied because the packet goes back to the pool before it is used. The
      // answer is sent before Report, which resets the connection.
      const Z_NetAddress from = packet->address;
      pool_.Release(packet);
      if (type == kCloseRequest) {
        SendClosePacket(kCloseAck, 0, 0, from);
        Report(kClosedGracefullyByPeer, detail);
      } else if (type == kCloseAck) {
        // The peer's answer carries no reason, so the one stored by Disconnect is reported.
        Report(closeReason_, closeDetail_);
      } else {
        Report(kAbortedByPeer, detail);
      }
      return;
    }
    case kUnreliable:
      ReceiveUnreliable(packet, now);
      return;
    case kReliable:
    case kFirstFragment:
    case kMiddleFragment:
    case kLastFragment:
      ReceiveReliable(packet, type, now);
      return;
    case kAcks:
      ReceiveAcks(packet, now);
      return;
    default:
      break;
  }
  pool_.Release(packet);
}

void Z_PumperConnection::HandleTrailingAcks(const uint8_t* data, uint32_t count, uint32_t now) {
  // The numbers follow one another as 16-bit little-endian values. Callers pass half the trailing
  // bytes, so an odd last byte is ignored: 5 bytes give 2 numbers.
  for (uint32_t i = 0; i < count; ++i) HandleAck(GetLe16(data + 2 * i), now);
}

void Z_PumperConnection::ReceiveUnreliable(Z_PacketBuffer* packet, uint32_t now) {
  uint32_t size = 0;
  const uint8_t* d = pool_.GetData(packet, size);
  // The length is read only once the header is known to be there; a shorter datagram gets 0 and
  // fails the test below.
  const uint32_t payload = size >= kUnreliableHeader ? GetLe16(d + 5) : 0;
  if (state_ != kConnected || size < kUnreliableHeader || size < kUnreliableHeader + payload) {
    pool_.Release(packet);
    return;
  }
  const uint32_t trailing = size - kUnreliableHeader - payload;
  // Done before the room check and the trim: the acknowledgements count even if the message is
  // dropped, and they must be read while they are still part of the packet.
  HandleTrailingAcks(d + kUnreliableHeader + payload, trailing / 2, now);
  Record* r = ReceiveCapacity(false) > 0 ? TakeRecord() : nullptr;
  if (!r) {
    pool_.Release(packet);
    return;
  }
  pool_.SkipFront(packet, kUnreliableHeader);
  pool_.TrimBack(packet, trailing);
  r->packet = packet;
  r->type = kUnreliable;
  Move(r, received_, kReceivedKind, now);
  pumper_.PostEvent(2, local_.id, 0, 0);
}

void Z_PumperConnection::ReceiveReliable(Z_PacketBuffer* packet, uint8_t type, uint32_t now) {
  uint32_t size = 0;
  const uint8_t* d = pool_.GetData(packet, size);
  // A closing connection still gets this far, because it must handle the acknowledgements that
  // empty its own queues.
  if (size < kReliableHeader || size < kReliableHeader + GetLe16(d + 7) ||
      (state_ != kConnected && state_ != kClosing)) {
    pool_.Release(packet);
    return;
  }
  const uint16_t sequence = GetLe16(d + 5);
  const uint32_t payload = GetLe16(d + 7);
  const uint32_t trailing = size - kReliableHeader - payload;
  HandleTrailingAcks(d + kReliableHeader + payload, trailing / 2, now);
  if (state_ == kClosing) {
    // Acknowledged so that the peer's queue empties, but no longer delivered.
    ScheduleAck(sequence, now);
    pool_.Release(packet);
    return;
  }
  pool_.TrimBack(packet, trailing);

  if (!receiveWindow_.Contains(sequence)) {
    // A repeat of something delivered is acknowledged again (its acknowledgement
    // was lost). A number ahead of the window is dropped unacknowledged, so the
    // peer sends it again once the window has moved: acknowledging it would let
    // the peer forget a message this side never took.
    const uint16_t behind = uint16_t(receiveWindow_.First() - sequence);
    if (behind >= 1 && behind <= receiveWindow_.Size()) ScheduleAck(sequence, now);
    pool_.Release(packet);
    return;
  }
  // Without room the message is dropped and not acknowledged, so the peer sends it again. Only the
  // message next in order may use the reserved records.
  Record* r = ReceiveCapacity(sequence == receiveWindow_.First()) > 0 ? TakeRecord() : nullptr;
  if (!r) {
    pool_.Release(packet);
    return;
  }
  r->packet = packet;
  r->type = type;
  r->sequence = sequence;
  r->time = now;
  if (sequence == receiveWindow_.First()) {
    // The header comes off only at delivery. A message held out of order keeps it until
    // DrainOutOfOrder takes it off.
    pool_.SkipFront(packet, kReliableHeader);
    receiveWindow_.Advance();
    ScheduleAck(sequence, now);
    Deliver(r);
    DrainOutOfOrder();
    return;
  }
  // A middle or last fragment held out of order gets no acknowledgement here. Once the gap is
  // filled its number is behind the window, and the peer's next repeat is acknowledged above.
  if (type == kReliable || type == kFirstFragment) ScheduleAck(sequence, now);
  for (Record* o = outOfOrder_.Head(); o; o = o->next) {
    if (o->sequence == sequence) {
      // The second copy is dropped, and its record, which is on no list yet, goes straight back to
      // free_.
      r->packet = nullptr;
      free_.PushBack(r);
      pool_.Release(packet);
      return;
    }
  }
  Move(r, outOfOrder_, kOutOfOrderKind, now);
}

void Z_PumperConnection::DropAssembling() {
  if (!assembling_) return;
  Record* a = assembling_;
  assembling_ = nullptr;
  ReleaseRecord(a);
}

void Z_PumperConnection::Deliver(Record* r) {
  // Read first, since Move writes the time again. The record must be on no list or safe to unlink:
  // callers pass it fresh or already taken off outOfOrder_.
  const uint32_t now = r->time;
  switch (r->type) {
    case kReliable:
      Move(r, received_, kReceivedKind, now);
      pumper_.PostEvent(2, local_.id, 0, 0);
      return;
    case kFirstFragment:
      // An unfinished message must never go out as a complete one.
      DropAssembling();
      // The first fragment takes its place in received_ at once, which keeps the message in order;
      // TakeReceived stops at it until the last fragment clears assembling_. The received event
      // waits until then too.
      Move(r, received_, kReceivedKind, now);
      assembling_ = r;
      return;
    default: {
      const uint8_t type = r->type;
      // The start of this message was dropped, so its remaining fragments are discarded one by one
      // until a new first fragment arrives.
      if (!assembling_) {
        ReleaseRecord(r);
        return;
      }
      Z_PacketBuffer* fragment = r->packet;
      // Later fragments live on in the packet chain of the first, so their records are freed at
      // once and a long message costs one record.
      if (r->owner) r->owner->Remove(r);
      r->packet = nullptr;
      r->kind = kFree;
      free_.PushBack(r);
      if (!pool_.Chain(assembling_->packet, fragment)) {
        pool_.Release(fragment);
        DropAssembling();
        return;
      }
      if (pool_.GetLength(assembling_->packet) > kMaxAssembled) {
        DropAssembling();
        return;
      }
      if (type == kLastFragment) {
        assembling_ = nullptr;
        pumper_.PostEvent(2, local_.id, 0, 0);
      }
      return;
    }
  }
}

void Z_PumperConnection::DrainOutOfOrder() {
  // The list is in order of arrival, not of number, so each delivery starts the search again. With
  // 12 and then 11 waiting, the arrival of 10 releases 11 on the first round and 12 on the second.
  for (;;) {
    Record* found = nullptr;
    for (Record* o = outOfOrder_.Head(); o; o = o->next) {
      if (o->sequence == receiveWindow_.First()) {
        found = o;
        break;
      }
    }
    if (!found) return;
    outOfOrder_.Remove(found);
    pool_.SkipFront(found->packet, kReliableHeader);
    receiveWindow_.Advance();
    Deliver(found);
  }
}

void Z_PumperConnection::ReceiveAcks(Z_PacketBuffer* packet, uint32_t now) {
  uint32_t size = 0;
  const uint8_t* d = pool_.GetData(packet, size);
  // The count must fit the size exactly: 3 numbers make 7 + 6 = 13 bytes. Anything else is dropped
  // whole.
  if ((state_ == kConnected || state_ == kClosing) && size >= 7 && size == 7u + 2u * GetLe16(d + 5)) {
    HandleTrailingAcks(d + 7, GetLe16(d + 5), now);
  }
  pool_.Release(packet);
}

void Z_PumperConnection::ScheduleAck(uint16_t sequence, uint32_t now) {
  // A number already waiting keeps its place and its older time, so the head of the list is always
  // the oldest, and SendAckPackets need look at no other.
  for (TimedSequence* t = pendingAcks_.First(); t; t = pendingAcks_.Next())
    if (t->sequence == sequence) return;
  pendingAcks_.AddTail(TimedSequence{now, sequence});
}

void Z_PumperConnection::HandleAck(uint16_t sequence, uint32_t now) {
  using Node = Z_ValueList<TimedSequence>::Node;
  for (Node* n = sendTimes_.Head(); n; n = n->next) {
    if (n->value.sequence == sequence) {
      // Measured from when Send took the message, not from its last transmission, so time spent
      // waiting or resending is part of the sample.
      const uint32_t sample = ElapsedTicks(now, n->value.time);
      rtt_.AddSample(sample == 0 ? 1 : sample);
      sendTimes_.Remove(n);
      break;
    }
  }
  for (Record* r = inFlight_.Head(); r; r = r->next) {
    // The type is tested first because an unreliable packet's sequence field holds its length,
    // which could equal the number by chance.
    if (!IsReliableType(r->type) || r->sequence != sequence) continue;
    if (r->sending) {
      // The socket still holds the datagram, so the record is only marked; SendDone then moves the
      // window and releases it. A repeated acknowledgement finds no record and moves nothing.
      r->ackedWhileSending = true;
    } else {
      peerWindow_.Advance();
      ReleaseRecord(r);
    }
    return;
  }
}

Z_PacketBuffer* Z_PumperConnection::TakeReceived(uint32_t now) {
  Record* r = received_.Head();
  // An unfinished message at the head holds back everything behind it, so the order of messages is
  // kept. Otherwise the packet becomes the caller's, and its record is free again.
  if (!r || r == assembling_) return nullptr;
  received_.Remove(r);
  Z_PacketBuffer* packet = r->packet;
  r->packet = nullptr;
  r->kind = kFree;
  free_.PushBack(r);
  lastDelivery_ = now;
  return packet;
}

// ---------------------------------------------------------------------------
// Sending

bool Z_PumperConnection::Send(uint32_t now, Z_SendList& message, bool reliable) {
  if (state_ != kLoopback && state_ != kConnected) return false;
  if (message.total > maxPayload_) return false;
  lastSend_ = now;
  uint8_t header[kReliableHeader];
  // Header and segment live on this stack frame, so the segment must come off the caller's list on
  // every path after AddFront. The length is written before AddFront and covers the message alone.
  Z_SendSegment segment{0, header, nullptr};
  if (!reliable) {
    header[0] = kUnreliable;
    PutLe32(header + 1, remote_.id);
    PutLe16(header + 5, message.total);
    segment.length = kUnreliableHeader;
    message.AddFront(segment);
    const bool ok = QueueSend(now, message, false);
    message.RemoveFront();
    return ok;
  }
  // The one packet is counted as if a message could span length / maxPayload + 1.
  const uint32_t need = message.total / maxPayload_ + 1;
  const int32_t freeBuffers = pool_.GetFreeCount();
  if (FreeSendSlots() < need || (freeBuffers >= 0 && uint32_t(freeBuffers) < need)) return false;
  const uint16_t sequence = uint16_t(remote_.initialSequence);
  Z_ValueList<TimedSequence>::Node* timed = nullptr;
  if (state_ != kLoopback) {
    bool present = false;
    for (TimedSequence* t = sendTimes_.First(); t; t = sendTimes_.Next()) present = present || t->sequence == sequence;
    if (!present) timed = sendTimes_.AddTail(TimedSequence{now, sequence});
  }
  header[0] = kReliable;
  PutLe32(header + 1, remote_.id);
  PutLe16(header + 5, sequence);
  PutLe16(header + 7, message.total);
  segment.length = kReliableHeader;
  message.AddFront(segment);
  remote_.initialSequence = uint16_t(sequence + 1);
  const bool held = state_ != kLoopback && !peerWindow_.Contains(sequence);
  const bool ok = QueueSend(now, message, held);
  message.RemoveFront();
  if (!ok) {
    // The number is given back, since a skipped one would leave the peer waiting for a message
    // that never comes and holding all later ones out of order.
    remote_.initialSequence = sequence;
    sendTimes_.Remove(timed);
  }
  return ok;
}

bool Z_PumperConnection::QueueSend(uint32_t now, Z_SendList& message, bool held) {
  // Ensures that TakeRecord below cannot fail. The segments are copied into the packet, so callers
  // may pass bytes from their own stack.
  if (FreeSendSlots() == 0) return false;
  Z_PacketBuffer* packet = pool_.Allocate(message.total);
  if (!packet) return false;
  for (const Z_SendSegment* s = message.first; s; s = s->next) {
    if (!pool_.Write(packet, s->length, s->data, false)) {
      pool_.Release(packet);
      return false;
    }
  }
  pool_.SetAddress(packet, remoteAddress_);
  Record* r = TakeRecord();
  r->packet = packet;
  uint32_t size = 0;
  const uint8_t* d = pool_.GetData(packet, size);
  r->type = size > 0 ? d[0] : 0;
  // Read back from the finished bytes. Only for reliable types is this a sequence number; other
  // packets have different fields at that place.
  r->sequence = size >= 7 ? GetLe16(d + 5) : 0;

  if (state_ == kLoopback) {
    uint32_t header = 0;
    if (r->type == kUnreliable) {
      header = kUnreliableHeader;
    } else if (IsReliableType(r->type)) {
      header = kReliableHeader;
    } else {
      FatalError(Z_String("Illegal loopback packet type in Z_PumperConnection::QueueSend()."));
    }
    pool_.SkipFront(packet, header);
    Move(r, received_, kReceivedKind, now);
    // No acknowledgement ever comes in loopback, so the window moves as soon as the message is
    // handed over.
    peerWindow_.Advance();
    pumper_.PostEvent(2, local_.id, 0, 0);
    return true;
  }
  Move(r, held ? held_ : ready_, held ? kHeld : kReady, now);
  return true;
}

void Z_PumperConnection::AppendAcks(Record* r) {
  r->ackCount = 0;
  if (r->type != kUnreliable && r->type != kReliable && r->type != kLastFragment) return;
  // Each number takes 2 bytes of what is left in the buffer: 7 spare bytes carry 3. The numbers
  // leave pendingAcks_ here; if the datagram is lost, the peer repeats its message and
  // ReceiveReliable schedules the acknowledgement again.
  const uint32_t room = (pool_.BufferSize() - r->packet->end) / 2;
  while (r->ackCount < room && !pendingAcks_.IsEmpty()) {
    uint8_t bytes[2];
    PutLe16(bytes, pendingAcks_.First()->sequence);
    if (!pool_.Write(r->packet, 2, bytes, false)) break;
    pendingAcks_.RemoveHead();
    ++r->ackCount;
  }
}

bool Z_PumperConnection::Transmit(Record* r) {
  // Set before the call because SendDone clears it; set afterwards, it would undo a completion
  // that ran during the call and leave the record marked as sending for good.
  r->sending = true;
  Z_DataGramCompletion done{&SendDone, this, r};
  if (socket_ && socket_->Send(r->packet, done)) return true;
  // Refused outright: no completion follows. A reliable datagram waits for its
  // retransmission; anything else is given up.
  r->sending = false;
  if (!IsReliableType(r->type)) ReleaseRecord(r);
  return false;
}

void Z_PumperConnection::SendDone(bool success, Z_PacketBuffer* packet, void* connection, void* record) {
  Z_PumperConnection* c = static_cast<Z_PumperConnection*>(connection);
  Record* r = static_cast<Record*>(record);
  r->sending = false;
  // The connection has already let go of this record, and may even serve another peer by now, so
  // nothing but the packet and record is touched.
  if (r->kind == kDetached) {
    c->pool_.Release(packet);
    r->packet = nullptr;
    r->kind = kFree;
    c->free_.PushBack(r);
    return;
  }
  if (success && IsReliableType(r->type) && !r->ackedWhileSending) {
    // Stays in flight; a retransmission carries fresh acknowledgements.
    if (r->ackCount != 0) c->pool_.TrimBack(packet, 2 * r->ackCount);
    r->ackCount = 0;
    return;
  }
  // The acknowledgement that came while the socket held the datagram moves the
  // peer's window now, as it would have on arrival.
  if (success && r->ackedWhileSending) c->peerWindow_.Advance();
  c->ReleaseRecord(r);
}

void Z_PumperConnection::Retransmit(uint32_t now) {
  for (Record* r = inFlight_.Head(); r;) {
    // Taken first, because a completion may release the record and relink it to another list.
    Record* next = r->next;
    // A datagram the socket still holds is left alone, since AppendAcks would change it under the
    // socket. The timeout is read anew for each record, so a back-off also applies to the records
    // after it in this pass.
    if (!r->sending && IsReliableType(r->type) && ElapsedTicks(now, r->lastSendTime) >= rtt_.rto) {
      rtt_.BackOff();
      AppendAcks(r);
      r->lastSendTime = now;
      Transmit(r);
    }
    r = next;
  }
}

void Z_PumperConnection::SendReady(uint32_t now) {
  while (Record* r = ready_.Head()) {
    // What does not fit stays in ready_ in order. Messages in held_ join it only after this loop,
    // so they go out on the next call at the earliest.
    if (inFlight_.Count() >= maxOutbound_) break;
    AppendAcks(r);
    // Moved before the send, so that an acknowledgement or completion finds the record in
    // inFlight_, and a refused reliable datagram is already where Retransmit looks.
    Move(r, inFlight_, kInFlightKind, now);
    r->lastSendTime = now;
    Transmit(r);
  }
  while (Record* r = held_.Head()) Move(r, ready_, kReady, now);
}

void Z_PumperConnection::SendAckPackets(uint32_t now) {
  bool sent = false;
  while (!pendingAcks_.IsEmpty()) {
    // Waiting ackDelay gives outgoing messages the chance to carry the numbers instead. Once the
    // oldest is due, younger ones go along in the same packet.
    if (ElapsedTicks(now, pendingAcks_.First()->time) < rtt_.ackDelay || FreeSendSlots() == 0) return;
    // As many as fill a packet of maximum payload plus the 9-byte reliable header: for a payload
    // of 1000 that is 501 numbers, and 7 + 1002 = 1009 bytes.
    const uint32_t most = (maxPayload_ + 2) / 2;
    const uint32_t count = pendingAcks_.Count() < most ? pendingAcks_.Count() : most;
    Z_PacketBuffer* packet = pool_.Allocate(maxPayload_ + kReliableHeader);
    if (!packet) return;
    uint8_t header[7] = {kAcks};
    PutLe32(header + 1, remote_.id);
    PutLe16(header + 5, count);
    pool_.Write(packet, 7, header, false);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t bytes[2];
      PutLe16(bytes, pendingAcks_.First()->sequence);
      pool_.Write(packet, 2, bytes, false);
      pendingAcks_.RemoveHead();
    }
    pool_.SetAddress(packet, remoteAddress_);
    Record* r = TakeRecord();
    r->packet = packet;
    r->type = kAcks;
    Move(r, ready_, kReady, now);
    sent = true;
  }
  if (sent) SendReady(now);
}

void Z_PumperConnection::Tick(uint32_t now) {
  // Depends on the order of the State values: those below kConnecting have no timed work.
  if (state_ < kConnecting) return;
  if (state_ == kClosing) {
    // Bounds the whole close, so a peer that never acknowledges or answers cannot keep the slot.
    if (ElapsedTicks(now, stateTime_) > kClosingLimit) {
      Report(closeReason_, closeDetail_);
      return;
    }
    // Once the queues are empty the request goes out, then again only after a
    // retransmission interval that doubles as a retransmission's does: sent on
    // every tick, one exit over a lossy link floods the peer with thousands.
    const bool due = closeInterval_ == 0 || ElapsedTicks(now, lastCloseSend_) >= closeInterval_;
    // The empty inFlight_ means every reliable message has been acknowledged or given up, so the
    // request cannot overtake one. The previous request also sits there until the socket is done
    // with it.
    if (due && held_.IsEmpty() && ready_.IsEmpty() && inFlight_.IsEmpty()) {
      uint8_t bytes[11] = {kCloseRequest};
      PutLe32(bytes + 1, remote_.id);
      PutLe32(bytes + 5, remote_.closeToken);
      bytes[9] = uint8_t(closeReason_);
      bytes[10] = uint8_t(closeDetail_);
      Z_SendSegment segment{11, bytes, nullptr};
      Z_SendList list;
      list.Append(segment);
      // Not queued (no record or buffer): the next tick tries again.
      if (QueueSend(now, list, false)) {
        lastCloseSend_ = now;
        // With a timeout of 300 and a maximum of 2000 the waits are 300, 600, 1200, 2000 and then
        // 2000 each time. The fallback to 1 keeps the interval from returning to 0, which means
        // not yet sent.
        closeInterval_ = closeInterval_ == 0 ? (rtt_.rto != 0 ? rtt_.rto : 1) : closeInterval_ * 2;
        if (closeInterval_ > rtt_.maxRto) closeInterval_ = rtt_.maxRto != 0 ? rtt_.maxRto : 1;
      }
    }
  }
  if (state_ == kConnecting || state_ == kAccepting || state_ == kConfirming) {
    // stateTime_ is not renewed on the step to kConfirming, so one limit covers the whole
    // handshake of the connecting side.
    if (ElapsedTicks(now, stateTime_) > handshakeTimeout_) {
      Abort(kHandshakeTimedOut, 0);
      return;
    }
    if (ElapsedTicks(now, lastHandshakeSend_) > handshakeRetry_) {
      // An accepting connection resends nothing by itself; its accept goes out again through
      // ResendAccept.
      if (state_ == kConnecting) SendHandshake(now, kRequest);
      if (state_ == kConfirming) SendHandshake(now, kConfirm);
    }
  }
  // Acknowledgements come last so that retransmissions and new messages can carry them first; only
  // what is left over needs a packet of its own.
  Retransmit(now);
  SendReady(now);
  SendAckPackets(now);
}
