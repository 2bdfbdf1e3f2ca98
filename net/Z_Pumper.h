#pragma once
#include <cstdint>
#include <mutex>

#include "foundation/Z_Random.h"
#include "foundation/Z_ValueList.h"
#include "net/Z_NetAddress.h"
#include "net/Z_PumperParams.h"
#include "net/Z_RecordList.h"

class Z_DataGramSocket;
class Z_PacketBufferPool;
class Z_PumperConnection;
struct Z_PacketBuffer;
struct Z_SendList;

// The transport endpoint: the one datagram socket, a fixed table of connection
// slots (one Z_PumperConnection each) and the queue of events for its owner.
// Each Pump moves queued direct sends to the socket, keeps receives posted,
// polls the socket and runs every connection's timers. Slots, connections and
// I/O records are made at Start and recycled; a connection id is its slot
// index in the low 16 bits and the slot's use count in the high 16.
//
// One lock guards the pumper (taken after the session's and before the pool's).
// Connectionless datagrams whose first byte is no transport type go to the
// unknown-datagram hook, or back to the pool without one.
class Z_Pumper {
 public:
  enum State : int32_t { kStopped = 0, kRunning = 1, kLoopbackOnly = 2, kClosing = 3 };

  // Callback 0 connection opened {id, maximum message}, 1 closed {id, reason,
  // detail}, 2 message received {id}, 3 connectionless datagram received.
  struct Event {
    uint32_t index = 0;
    uint32_t connectionId = 0;
    uint32_t value = 0;
    uint32_t extra = 0;
  };
  using Callback = void (*)(const Event& event, void* user);
  using CloseCallback = void (*)(void* user);
  using UnknownDatagramHook = void (*)(const uint8_t* data, uint32_t length, const Z_NetAddress& from, void* user);

  static constexpr uint32_t kNoConnection = 0xFFFFFFFFu;
  static constexpr uint32_t kHeaderRoom = 9;
  // Connectionless datagrams kept waiting for the owner; more are dropped.
  static constexpr uint32_t kMaxWaitingDatagrams = 64;
  // Receives posted per pump (each may read a waiting datagram at once).
  static constexpr uint32_t kPostsPerPump = 64;

  Z_Pumper() = default;
  ~Z_Pumper();
  Z_Pumper(const Z_Pumper&) = delete;
  Z_Pumper& operator=(const Z_Pumper&) = delete;

  bool Start(Z_PacketBufferPool* pool, const Z_PumperParams& params);
  void Stop();
  void Close(CloseCallback callback, void* user, uint32_t reason);
  void Pump(bool deliver);

  void SetCallback(uint32_t index, Callback callback, void* user);
  void DeliverCallbacks();
  void SetUnknownDatagramHook(UnknownDatagramHook hook, void* user);

  bool ConnectLoopback(uint32_t& id);
  bool Connect(uint32_t& id, const Z_NetAddress& address);
  bool Disconnect(uint32_t reason, uint32_t id, bool graceful);
  bool Send(bool reliable, Z_SendList& message, uint32_t id);
  bool SendBuffer(uint32_t length, const void* data, uint32_t id, bool reliable);
  // The next message of a connection; the caller releases it to the pool.
  Z_PacketBuffer* Receive(uint32_t id);
  bool SendTo(uint32_t length, const void* data, const Z_NetAddress& address);
  bool SendListTo(Z_SendList& message, const Z_NetAddress& address);
  // The next connectionless datagram (its header taken off); the caller releases it.
  Z_PacketBuffer* ReceiveDatagram();

  bool GetConnectionAddress(uint32_t id, Z_NetAddress& out);
  int32_t GetLatency(uint32_t id);
  int32_t GetQueueLength(uint32_t id);
  bool IsConnectionOpen(uint32_t id);
  bool SetAcceptConnections(bool accept);
  bool ReserveSlot(uint32_t id);
  bool UnreserveSlot();
  bool GetLocalAddress(Z_NetAddress& out);
  int32_t GetSocketType();
  void SetConnectionTimeouts(uint32_t a, uint32_t b);
  Z_PumperConnection* FindConnection(const Z_NetAddress& address, uint32_t requesterId, uint32_t requesterSerial);
  Z_PumperConnection* FindConnectionByAddress(const Z_NetAddress& address);
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  // Hands a datagram to the receive path as if the socket had read it from
  // `from` (fuzzing and tests); false when stopped or no buffer is free.
  bool InjectDatagram(const uint8_t* data, uint32_t length, const Z_NetAddress& from);

  // For the connections (under the lock).
  void PostEvent(uint32_t index, uint32_t id, uint32_t value, uint32_t extra);
  // A connection reported its close: event 1, and its slot is free again.
  void ConnectionClosed(Z_PumperConnection& connection, uint32_t id, uint32_t reason, uint32_t detail);
  // Queues a datagram for the socket's next pump (refusals, close answers, aborts).
  bool DirectSend(const void* data, uint32_t length, const Z_NetAddress& to);

  State GetState() const { return state_; }
  Z_DataGramSocket* Socket() const { return socket_; }
  Z_PumperConnection* ConnectionFor(uint32_t id);
  uint32_t ActiveConnections() const { return active_.Count(); }
  uint32_t FreeSlots() const { return freeSlots_.Count(); }
  uint32_t WaitingDatagrams() const { return datagrams_.Count(); }
  uint32_t PendingDirectSends() const { return pendingSends_.Count(); }
  uint32_t PostedReceives() const { return receivesInFlight_.Count(); }

 private:
  struct Slot {
    uint32_t index = 0;
    uint32_t serial = 0;
    Z_PumperConnection* connection = nullptr;
    Slot* prev = nullptr;
    Slot* next = nullptr;
    Z_RecordList<Slot>* owner = nullptr;
  };
  enum IoKind : uint32_t { kIoFree = 0, kIoSendQueued = 1, kIoSendInFlight = 2, kIoReceive = 3, kIoDatagram = 4 };
  struct IoRecord {
    uint32_t kind = kIoFree;
    uint32_t time = 0;
    Z_PacketBuffer* buffer = nullptr;
    Z_Pumper* pumper = nullptr;
    IoRecord* prev = nullptr;
    IoRecord* next = nullptr;
    Z_RecordList<IoRecord>* owner = nullptr;
  };
  struct Handler {
    Callback function = nullptr;
    void* user = nullptr;
  };

  static void SendDone(bool success, Z_PacketBuffer* buffer, void* pumper, void* record);
  static void ReceiveDone(bool success, Z_PacketBuffer* buffer, void* pumper, void* record);

  bool IsRunning() const { return state_ == kRunning || state_ == kLoopbackOnly || state_ == kClosing; }
  Slot* ActiveSlot(uint32_t id);
  Slot* TakeSlot();
  uint32_t NextId(Slot& slot);
  uint32_t NextSerial();
  void FreeIo(IoRecord* io);
  // Gathers a message into a pool buffer queued for the socket's next pump.
  bool QueueDirect(const Z_SendList& message, const Z_NetAddress& to);
  void FlushSends();
  void PostReceives();
  void OnDatagram(Z_PacketBuffer* buffer);
  void OnConnectRequest(Z_PacketBuffer* buffer, uint32_t now);
  void Refuse(uint32_t code, uint32_t requesterId, uint32_t requesterSerial, const Z_NetAddress& to);
  void StopLocked();

  State state_ = kStopped;
  Z_DataGramSocket* socket_ = nullptr;
  Z_PacketBufferPool* pool_ = nullptr;
  Z_Random random_;
  std::recursive_mutex lock_;
  Z_ValueList<Event> events_;
  Handler handlers_[4];
  UnknownDatagramHook unknownHook_ = nullptr;
  void* unknownUser_ = nullptr;
  uint32_t connectionTimeouts_[2] = {0, 0};
  CloseCallback closeCallback_ = nullptr;
  void* closeUser_ = nullptr;
  Z_PumperParams params_;
  uint32_t nextSequence_ = 0;
  Slot* slots_ = nullptr;
  Z_RecordList<Slot> freeSlots_;
  Z_RecordList<Slot> active_;
  Z_RecordList<Slot> reserved_;
  IoRecord* io_ = nullptr;
  Z_RecordList<IoRecord> freeIo_;
  Z_RecordList<IoRecord> pendingSends_;
  Z_RecordList<IoRecord> sendsInFlight_;
  Z_RecordList<IoRecord> receivesInFlight_;
  Z_RecordList<IoRecord> datagrams_;
  bool receiveCompleted_ = false;
  bool posting_ = false;
  uint32_t postsThisPump_ = 0;
};
