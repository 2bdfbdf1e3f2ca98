#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Random.h"
#include "foundation/Z_ValueList.h"
#include "net/Z_DataGramFilter.h"

class Z_PacketBufferPool;
struct Z_PacketBuffer;
struct Z_NetAddress;

// How a send or receive ended: function(success, buffer, contextA, contextB).
// On a successful receive the buffer holds the datagram, its length and sender.
struct Z_DataGramCompletion {
  using Function = void (*)(bool success, Z_PacketBuffer* buffer, void* contextA, void* contextB);
  Function function = nullptr;
  void* contextA = nullptr;
  void* contextB = nullptr;

  void Call(bool success, Z_PacketBuffer* buffer) const {
    if (function) function(success, buffer, contextA, contextB);
  }
};

struct Z_DataGramSocketParams {
  // 1 IPX, 2 UDP polled, 3 UDP with completions delivered from the next Poll, 4 an adopted handle.
  int32_t type = 3;
  uint32_t port = 0;
  uint32_t maxDatagram = 1024;
  uint32_t overlappedSlots = 64;
  uint32_t sendQueueBlock = 16;
  uint32_t receiveQueueBlock = 48;
  Z_PacketBufferPool* pool = nullptr;
  void* owner = nullptr;
  int32_t adoptedSocket = -1;
};

// The transport's one datagram socket. It receives into and sends from pool
// buffers, stamps received buffers with their sender and reports every
// finished send and receive through its completion. A send or receive that
// cannot finish at once waits in a queue that Poll serves when the socket is
// ready, at most kPollBatch datagrams each way per Poll so that a flood cannot
// stall a frame. Type 3 completions are delivered from the next Poll (and
// outstanding requests fail from Close), as a completion-routine socket would.
// No lock of its own: its owner serialises every call.
class Z_DataGramSocket {
 public:
  static constexpr uint32_t kPollBatch = 64;
  // Poll only looks whether the socket is ready: the pump runs once per frame
  // and every wait there would add to each round trip of the transport.
  static constexpr uint32_t kPollWaitMicroseconds = 0;

  Z_DataGramSocket() = default;
  ~Z_DataGramSocket();
  Z_DataGramSocket(const Z_DataGramSocket&) = delete;
  Z_DataGramSocket& operator=(const Z_DataGramSocket&) = delete;

  bool Create(const Z_DataGramSocketParams& params);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }

  bool ReceiveFrom(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion);
  // The transport's send: applies the packet-loss simulation, then SendTo.
  bool Send(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion);
  // Sends to the address stored in the buffer.
  bool SendTo(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion);
  void Poll();

  uint32_t GetPort();
  bool GetAddress(uint32_t index, Z_NetAddress& out);
  // Percentages (each capped at 100); the generator is re-seeded from the tick count.
  void SetPacketLoss(uint32_t receivePercent, uint32_t sendPercent);

  int32_t GetType() const { return type_; }
  uint32_t GetMaxDatagram() const { return maxDatagram_; }
  void* GetOwner() const { return owner_; }
  uint32_t GetReceiveLoss() const { return receiveLoss_; }
  uint32_t GetSendLoss() const { return sendLoss_; }
  // The engine socket error number of the last failed call (0 when none).
  int32_t GetLastError() const { return lastError_; }
  uint32_t QueuedSends() const { return sendQueue_.Count(); }
  uint32_t QueuedReceives() const { return receiveQueue_.Count(); }

  // Tests only: installs network conditions (null removes them). The socket
  // owns the filter; delayed copies still waiting are dropped with it.
  void InstallTestFilter(const Z_DataGramFilterSettings* settings);
  const Z_DataGramFilter* TestFilter() const { return filter_; }

 private:
  struct Request {
    Z_PacketBuffer* buffer = nullptr;
    Z_DataGramCompletion completion;
    bool success = false;
  };
  enum class Read { Datagram, TooLarge, Stop };

  bool CanQueue() const { return handle_ >= 0 && !closing_ && (type_ == 2 || type_ == 3); }
  Read ReadOne(Z_PacketBuffer* buffer, uint32_t& reads);
  bool SystemSend(Z_PacketBuffer* buffer);
  void Finish(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion, bool success);
  void FlushDelayed();
  void DeliverFinished();
  void ReadStep();
  void WriteStep();
  void Reset();

  int32_t type_ = 0;
  uint32_t maxDatagram_ = 0;
  uint32_t ownerThread_ = 0;
  int32_t handle_ = -1;
  void* owner_ = nullptr;
  Z_PacketBufferPool* pool_ = nullptr;

  Z_ValueList<Request> sendQueue_;
  Z_ValueList<Request> receiveQueue_;
  // Type 3: finished operations whose completions the next Poll delivers.
  Z_ValueList<Request> finished_;

  Z_Random random_;
  uint32_t latencyMin_ = 0;
  uint32_t latencyMax_ = 0;
  uint32_t sendLoss_ = 0;
  uint32_t receiveLoss_ = 0;
  // A send held back by the latency simulation, which is never switched on.
  bool latencyPending_ = false;
  bool closing_ = false;
  // A read found no datagram since the last Poll.
  bool readDrained_ = false;
  int32_t lastError_ = 0;

  Z_DataGramFilter* filter_ = nullptr;
  std::vector<Z_DataGramFilter::Copy> due_;
};
