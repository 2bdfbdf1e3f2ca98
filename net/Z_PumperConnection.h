#pragma once
#include <cstdint>

#include "foundation/Z_SequenceWindow.h"
#include "foundation/Z_ValueList.h"
#include "net/Z_NetAddress.h"
#include "net/Z_RecordList.h"
#include "net/Z_RoundTripEstimator.h"

class Z_Pumper;
class Z_DataGramSocket;
class Z_PacketBufferPool;
struct Z_PacketBuffer;
struct Z_PumperParams;
struct Z_SendList;

// One peer-to-peer link of the transport: the four-packet handshake, unreliable
// and reliable messages (sequence numbers, acknowledgements piggy-backed or sent
// on their own, retransmission on a round-trip estimate, in-order delivery),
// and the graceful and abrupt closes. A loopback connection delivers what is
// sent to itself at once, without a socket.
//
// Every operation runs under the pumper's lock and takes the current tick
// count; the connection never reads a clock itself. Message records are made
// once and move between lists, so sending and receiving allocate nothing.
class Z_PumperConnection {
 public:
  enum State : int32_t {
    kIdle = 0,
    kLoopback = 1,
    kConnecting = 2,
    kAccepting = 3,
    kConfirming = 4,
    kConnected = 5,
    kClosing = 6,
  };

  // Packet types (the first byte of every transport datagram).
  enum PacketType : uint8_t {
    kDatagram = 0,
    kRefusal = 1,
    kRequest = 2,
    kAcceptPacket = 4,
    kConfirm = 5,
    kConfirmAck = 6,
    kCloseRequest = 7,
    kCloseAck = 8,
    kAbortPacket = 9,
    kUnreliable = 10,
    kReliable = 11,
    kFirstFragment = 12,
    kMiddleFragment = 13,
    kLastFragment = 14,
    kAcks = 15,
  };

  // Disconnect reasons reported with event 1.
  enum Reason : uint32_t {
    kRefusedNoSlot = 0,
    kRefusedNotAccepting = 1,
    kRefusedSameAddress = 2,
    kRefusedVersion = 3,
    kRefusedPort = 4,
    kClosedHere = 5,
    kAbortedByPeer = 6,
    kClosedGracefullyHere = 7,
    kClosedGracefullyByPeer = 8,
    kHandshakeTimedOut = 9,
  };

  static constexpr uint32_t kVersion = 2;
  static constexpr uint32_t kUnreliableHeader = 7;
  static constexpr uint32_t kReliableHeader = 9;
  static constexpr uint32_t kMaxAssembled = 65526;
  static constexpr uint32_t kClosingLimit = 60000;
  // Records kept for the next message in order (see FreeSendSlots).
  static constexpr uint32_t kInOrderReserve = 2;

  struct Identity {
    uint32_t id = 0;
    uint32_t serial = 0;
    uint32_t closeToken = 0;
    uint32_t initialSequence = 0;
    uint32_t maxPayload = 0;
  };

  Z_PumperConnection(Z_Pumper& pumper, Z_DataGramSocket* socket, Z_PacketBufferPool& pool,
                     const Z_PumperParams& params);
  ~Z_PumperConnection();
  Z_PumperConnection(const Z_PumperConnection&) = delete;
  Z_PumperConnection& operator=(const Z_PumperConnection&) = delete;

  void Connect(uint32_t now, const Identity& identity, const Z_NetAddress& address);
  void Accept(uint32_t now, const Identity& identity, const Z_NetAddress& address, uint32_t requesterId,
              uint32_t requesterSerial);
  void OpenLoopback(uint32_t now, const Identity& identity, const Z_NetAddress& ownAddress);

  // A datagram of types 4..15 addressed to this connection's slot; the
  // connection takes the buffer (keeps it or gives it back to the pool).
  void OnPacket(Z_PacketBuffer* packet, uint32_t now);
  // A refusal naming this connection, from address.
  void OnRefused(uint32_t code, uint32_t serial, const Z_NetAddress& from);
  // A repeated connect request from the peer this connection is accepting.
  void ResendAccept(uint32_t now);

  // Queues a message (states 1 and 5 only); false when it is too long or cannot be queued.
  bool Send(uint32_t now, Z_SendList& message, bool reliable);
  // The one entry to the send queues: gathers the chain into one pool buffer.
  bool QueueSend(uint32_t now, Z_SendList& message, bool held);
  // The next received message, which the caller releases; none while the
  // first one is still being assembled.
  Z_PacketBuffer* TakeReceived(uint32_t now);

  void Disconnect(uint32_t now, uint32_t reason, uint32_t detail);
  void Abort(uint32_t reason, uint32_t detail);
  // Only while accepting: resets without an event. True when it did.
  bool CancelAccept();
  void Tick(uint32_t now);
  void SetIdleValues(uint32_t now, uint32_t a, uint32_t b);

  State GetState() const { return state_; }
  uint32_t LocalId() const { return local_.id; }
  uint32_t LocalSerial() const { return local_.serial; }
  uint32_t RemoteId() const { return remote_.id; }
  uint32_t RemoteSerial() const { return remote_.serial; }
  const Z_NetAddress& RemoteAddress() const { return remoteAddress_; }
  uint32_t MaxPayload() const { return maxPayload_; }
  const Z_RoundTripEstimator& Rtt() const { return rtt_; }
  const Z_SequenceWindow& PeerWindow() const { return peerWindow_; }
  const Z_SequenceWindow& ReceiveWindow() const { return receiveWindow_; }
  uint16_t SendSequence() const { return uint16_t(remote_.initialSequence); }
  // Messages waiting to go or to be acknowledged.
  uint32_t QueueLength() const { return held_.Count() + ready_.Count() + inFlight_.Count(); }
  uint32_t InFlight() const { return inFlight_.Count(); }
  uint32_t ReceivedCount() const { return received_.Count(); }
  uint32_t OutOfOrderCount() const { return outOfOrder_.Count(); }
  uint32_t PendingAcks() const { return pendingAcks_.Count(); }
  uint32_t FreeRecords() const { return free_.Count(); }
  // True when the connection is open for messages (loopback or connected).
  bool IsOpen() const { return state_ == kLoopback || state_ == kConnected; }
  // Whether this connection was started by a request with this address and identity.
  bool Matches(const Z_NetAddress& address, uint32_t requesterId, uint32_t requesterSerial) const;

 private:
  enum Kind : uint32_t { kFree = 0, kHeld = 1, kReady = 2, kInFlightKind = 3, kOutOfOrderKind = 4, kReceivedKind = 5,
                         kDetached = 6 };

  struct Record {
    uint32_t kind = kFree;
    uint32_t time = 0;
    Z_PacketBuffer* packet = nullptr;
    bool sending = false;
    bool ackedWhileSending = false;
    uint32_t lastSendTime = 0;
    uint32_t ackCount = 0;
    uint8_t type = 0;
    uint16_t sequence = 0;
    Z_PumperConnection* connection = nullptr;
    Record* prev = nullptr;
    Record* next = nullptr;
    Z_RecordList<Record>* owner = nullptr;
  };

  struct TimedSequence {
    uint32_t time = 0;
    uint16_t sequence = 0;
  };

  static void SendDone(bool success, Z_PacketBuffer* packet, void* connection, void* record);
  static bool IsReliableType(uint8_t type) { return type >= kReliable && type <= kLastFragment; }

  void Report(uint32_t reason, uint32_t detail);
  void Reset();
  void Start(uint32_t now, State state, const Identity& identity, const Z_NetAddress& address);
  void SendHandshake(uint32_t now, uint8_t type);
  void SendClosePacket(uint8_t type, uint32_t reason, uint32_t detail, const Z_NetAddress& to);
  void BecomeConnected(uint32_t now, uint16_t initialSequence, uint32_t closeToken, uint32_t maxPayload,
                       uint16_t window);

  uint32_t FreeSendSlots() const;
  uint32_t ReceiveCapacity(bool inOrder) const;
  Record* TakeRecord();
  // Back to the free list, its buffer to the pool (a record whose datagram the
  // socket still holds is detached and freed by the completion instead).
  void ReleaseRecord(Record* r);
  void Move(Record* r, Z_RecordList<Record>& to, uint32_t kind, uint32_t now);

  void ReceiveUnreliable(Z_PacketBuffer* packet, uint32_t now);
  void ReceiveReliable(Z_PacketBuffer* packet, uint8_t type, uint32_t now);
  void ReceiveAcks(Z_PacketBuffer* packet, uint32_t now);
  void HandleTrailingAcks(const uint8_t* data, uint32_t count, uint32_t now);
  void HandleAck(uint16_t sequence, uint32_t now);
  void ScheduleAck(uint16_t sequence, uint32_t now);
  void Deliver(Record* r);
  void DrainOutOfOrder();
  void DropAssembling();

  void Retransmit(uint32_t now);
  void SendReady(uint32_t now);
  void SendAckPackets(uint32_t now);
  void AppendAcks(Record* r);
  bool Transmit(Record* r);

  Z_Pumper& pumper_;
  Z_DataGramSocket* socket_;
  Z_PacketBufferPool& pool_;

  State state_ = kIdle;
  uint32_t stateTime_ = 0;
  uint32_t maxPayload_ = 0;
  uint32_t pumperMaxPayload_ = 0;
  Record* assembling_ = nullptr;
  Identity local_;
  // The peer's identity; initialSequence is the number of the next reliable message sent.
  Identity remote_;
  Z_NetAddress remoteAddress_;
  uint32_t lastDelivery_ = 0;
  uint32_t handshakeTimeout_ = 0;
  uint32_t handshakeRetry_ = 0;
  uint32_t lastHandshakeSend_ = 0;
  uint32_t closeReason_ = 0;
  uint32_t closeDetail_ = 0;
  // While closing: when the last close request went out and how long until the
  // next (0 before the first).
  uint32_t lastCloseSend_ = 0;
  uint32_t closeInterval_ = 0;
  uint32_t initialRtt_ = 0;
  Z_RoundTripEstimator rtt_;
  Z_SequenceWindow peerWindow_;
  Z_SequenceWindow receiveWindow_;
  uint32_t idleValueA_ = 0;
  uint32_t idleValueB_ = 0;
  uint32_t lastSend_ = 0;
  uint32_t lastReceive_ = 0;
  Z_ValueList<TimedSequence> sendTimes_;
  Z_ValueList<TimedSequence> pendingAcks_;

  uint32_t recordCount_ = 0;
  uint32_t maxOutbound_ = 0;
  uint32_t window_ = 0;
  // Outgoing messages kept at once (see FreeSendSlots).
  uint32_t sendLimit_ = 0;
  Record* records_ = nullptr;
  Z_RecordList<Record> free_;
  Z_RecordList<Record> held_;
  Z_RecordList<Record> ready_;
  Z_RecordList<Record> inFlight_;
  Z_RecordList<Record> outOfOrder_;
  Z_RecordList<Record> received_;
};
