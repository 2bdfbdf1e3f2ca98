/*
 * Moves datagrams between a system UDP socket and pool buffers and reports results through
 * completions. What the system cannot take or supply at once joins a queue; Poll then works
 * through delayed test copies, finished type 3 sends, reads and writes, in that order. Completions
 * may call back into the socket, even to close it, so requests leave their queue before the call
 * and the loops look at handle_ again after it. When a send or receive call returns false, its
 * completion has not run and the buffer is still the caller's.
 */
#include "net/Z_DataGramSocket.h"

#include "foundation/Fatal.h"
#include "foundation/Z_String.h"
#include "net/NetClock.h"
#include "net/WinsockHelpers.h"
#include "net/Z_NetAddress.h"
#include "net/Z_PacketBufferPool.h"
#include "platform/ThreadId.h"
#include "platform/UdpSocket.h"

namespace {
// Both system buffers: room for a burst of game datagrams.
constexpr uint32_t kSystemBufferBytes = 65536;
}  // namespace

// Close runs the outstanding completions, so whatever their contexts point to must still exist
// here. The filter is not part of Close and is freed separately.
Z_DataGramSocket::~Z_DataGramSocket() {
  Close();
  delete filter_;
}

// All checks come before the first member is set, so a refused Create changes lastError_ at most.
// A socket that is already open is refused as well and keeps working.
bool Z_DataGramSocket::Create(const Z_DataGramSocketParams& params) {
  if (params.maxDatagram == 0 || !params.pool) return false;
  switch (params.type) {
    case 1:
    case 2:
      if (params.sendQueueBlock == 0 || params.receiveQueueBlock == 0) return false;
      break;
    case 3:
      if (params.overlappedSlots == 0) return false;
      break;
    case 4:
      break;
    default:
      return false;
  }
  if (!WinsockHelpers::WinsockStartup() || handle_ >= 0) return false;

  int32_t handle = -1;
  if (params.type == 2 || params.type == 3) {
    if (params.maxDatagram > platform::kUdpMaxMessageSize || params.port > 0xFFFF) return false;
    int32_t error = 0;
    handle = platform::UdpOpen(uint16_t(params.port), kSystemBufferBytes, error);
    if (handle < 0) {
      lastError_ = error;
      return false;
    }
  } else if (params.type == 4) {
    if (params.adoptedSocket < 0) return false;
    // The adopted handle belongs to this object from here on and Close closes it. CanQueue refuses
    // type 4, so it serves no sends or receives.
    handle = params.adoptedSocket;
  } else {
    // This system has no IPX sockets; only the IPX address forms remain.
    lastError_ = 10047;
    return false;
  }

  type_ = params.type;
  handle_ = handle;
  maxDatagram_ = params.maxDatagram;
  owner_ = params.owner;
  pool_ = params.pool;
  ownerThread_ = platform::CurrentThreadId();
  const bool completions = type_ == 3;
  // Type 3 sizes its lists from overlappedSlots alone. The fallback of 16 matters for type 4,
  // since type 2 was refused above when a block size was 0.
  const uint32_t sendBlock = completions ? params.overlappedSlots : (params.sendQueueBlock ? params.sendQueueBlock : 16);
  const uint32_t receiveBlock =
      completions ? params.overlappedSlots : (params.receiveQueueBlock ? params.receiveQueueBlock : 16);
  sendQueue_.Init(sendBlock, sendBlock);
  receiveQueue_.Init(receiveBlock, receiveBlock);
  finished_.Init(sendBlock, sendBlock);
  latencyMin_ = latencyMax_ = 0;
  latencyPending_ = false;
  // Reset leaves readDrained_ and lastError_ alone, so a reopened socket has to clear them here.
  readDrained_ = false;
  lastError_ = 0;
  return true;
}

// The flag makes a nested Close from a completion return at once. Finished requests report their
// real result, queued ones report failure, and the handle is closed after the last completion has
// run.
void Z_DataGramSocket::Close() {
  if (closing_) return;
  closing_ = true;
  // Completions may post new requests; CanQueue refuses them while closing.
  Request r;
  while (finished_.PopFront(r)) r.completion.Call(r.success, r.buffer);
  while (sendQueue_.PopFront(r)) r.completion.Call(false, r.buffer);
  while (receiveQueue_.PopFront(r)) r.completion.Call(false, r.buffer);
  if (handle_ >= 0) platform::UdpClose(handle_);
  Reset();
  closing_ = false;
}

// The loss percentages and the test filter are kept, so they still apply after the next Create.
// lastError_ also stays readable after a Close.
void Z_DataGramSocket::Reset() {
  type_ = 0;
  handle_ = -1;
  maxDatagram_ = 0;
  owner_ = nullptr;
  pool_ = nullptr;
  ownerThread_ = 0;
  sendQueue_.Clear();
  receiveQueue_.Clear();
  finished_.Clear();
  latencyMin_ = latencyMax_ = 0;
  latencyPending_ = false;
}

// For type 2 the completion runs inside the send call, before that call returns. For type 3 it is
// parked for a later Poll; if the list cannot take it, it runs at once so that the result is not
// lost.
void Z_DataGramSocket::Finish(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion, bool success) {
  if (type_ == 3) {
    Request r;
    r.buffer = buffer;
    r.completion = completion;
    r.success = success;
    if (finished_.AddTail(r)) return;
  }
  completion.Call(success, buffer);
}

// Performs one system read into the buffer. reads goes up whatever the outcome, so callers that
// limit it limit system calls, not delivered datagrams.
Z_DataGramSocket::Read Z_DataGramSocket::ReadOne(Z_PacketBuffer* buffer, uint32_t& reads) {
  ++reads;
  uint8_t* data = pool_->ResetForReceive(buffer);
  if (!data) {
    lastError_ = platform::kSocketInvalidArgument;
    return Read::Stop;
  }
  Z_NetAddress from;
  int32_t error = 0;
  const int32_t n = WinsockHelpers::SocketReceiveFrom(handle_, type_, data, pool_->BufferSize(), from, error);
  if (n < 0) {
    lastError_ = error;
    if (error == platform::kSocketWouldBlock) readDrained_ = true;
    // An oversized datagram is reported apart from other errors because ReadStep can carry on
    // after it, while Stop ends the batch.
    return error == platform::kSocketMessageSize ? Read::TooLarge : Read::Stop;
  }
  pool_->SetLength(buffer, uint32_t(n));
  pool_->SetAddress(buffer, from);
  return Read::Datagram;
}

// A type 2 request may complete before this returns true, so the caller must be ready for its
// completion during the call.
bool Z_DataGramSocket::ReceiveFrom(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion) {
  if (!buffer || !CanQueue()) return false;
  Request request;
  request.buffer = buffer;
  request.completion = completion;
  // Once a read found the socket empty, a new request waits for the next Poll
  // instead of asking the system again.
  if (type_ == 2 && !readDrained_) {
    uint32_t reads = 0;
    while (reads < kPollBatch) {
      const Read r = ReadOne(buffer, reads);
      if (r == Read::TooLarge) return false;
      if (r == Read::Stop) {
        if (lastError_ != platform::kSocketWouldBlock) return false;
        break;
      }
      // The next read reuses the same buffer. If the filter drops kPollBatch datagrams in a row,
      // the loop ends and the request is queued.
      if (filter_ && filter_->LoseReceive()) continue;
      // The simulated receive loss reports the read datagram as a failed call.
      if (receiveLoss_ > 0 && random_.Below(100) < receiveLoss_) return false;
      completion.Call(true, buffer);
      return true;
    }
  }
  // Type 3 always waits for a Poll; type 2 waits when nothing could be read.
  return receiveQueue_.AddTail(request) != nullptr;
}

bool Z_DataGramSocket::SystemSend(Z_PacketBuffer* buffer) {
  // Asked before the system is, so a simulated full buffer takes the same path through the send
  // queue as a real one.
  if (filter_ && filter_->TakeWouldBlock()) {
    lastError_ = platform::kSocketWouldBlock;
    return false;
  }
  uint32_t length = 0;
  const uint8_t* data = pool_->GetData(buffer, length);
  if (!data) {
    lastError_ = platform::kSocketInvalidArgument;
    return false;
  }
  int32_t error = 0;
  const int32_t n = WinsockHelpers::SocketSendTo(handle_, data, length, buffer->address, error);
  if (n < 0) {
    lastError_ = error;
    return false;
  }
  // A datagram goes out whole or not at all, so a short count is an error and not a reason to send
  // the rest.
  if (uint32_t(n) != length) {
    lastError_ = platform::kSocketMessageSize;
    return false;
  }
  return true;
}

// Tries the system even while older sends are queued, so a new datagram can overtake them. Only
// "would block" leads to the queue; any other error returns false.
bool Z_DataGramSocket::SendTo(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion) {
  if (!buffer || !CanQueue()) return false;
  if (SystemSend(buffer)) {
    Finish(buffer, completion, true);
    return true;
  }
  if (lastError_ != platform::kSocketWouldBlock) return false;
  Request request;
  request.buffer = buffer;
  request.completion = completion;
  return sendQueue_.AddTail(request) != nullptr;
}

bool Z_DataGramSocket::Send(Z_PacketBuffer* buffer, const Z_DataGramCompletion& completion) {
  if (!buffer || !CanQueue()) return false;
  // A lost datagram reports success and nothing keeps its buffer: the
  // completion hands it straight back to its owner.
  if (sendLoss_ > 0 && random_.Below(100) < sendLoss_) {
    Finish(buffer, completion, true);
    return true;
  }
  if (random_.Range(int32_t(latencyMin_), int32_t(latencyMax_)) > 0) {
    latencyPending_ = true;
    Finish(buffer, completion, true);
    return true;
  }
  if (filter_) {
    uint32_t length = 0;
    const uint8_t* data = pool_->GetData(buffer, length);
    filter_->Watch(NetClock::Now(), data, length);
    if (filter_->LoseSend()) {
      Finish(buffer, completion, true);
      return true;
    }
    // When Plan returns false the filter holds its own copy, so the buffer can be finished as
    // sent. Without data Plan is skipped, and SendTo then fails with an invalid argument.
    if (data && !filter_->Plan(NetClock::Now(), data, length, buffer->address)) {
      Finish(buffer, completion, true);
      return true;
    }
  }
  return SendTo(buffer, completion);
}

void Z_DataGramSocket::FlushDelayed() {
  if (latencyPending_) FatalError(Z_String("Latency not yet supported!"));
  if (!filter_) return;
  filter_->TakeDue(NetClock::Now(), due_);
  for (const Z_DataGramFilter::Copy& c : due_) {
    // A copy the system cannot take now is lost, as on a congested network.
    int32_t error = 0;
    // Goes straight to the system; through Send the filter would plan the same copy again.
    WinsockHelpers::SocketSendTo(handle_, c.bytes.data(), uint32_t(c.bytes.size()), c.to, error);
  }
  due_.clear();
}

// The count is taken up front: with 3 finished, a completion that sends again adds a fourth, which
// stays queued. Without that limit such completions could keep the loop running.
void Z_DataGramSocket::DeliverFinished() {
  // Only what finished before this Poll; completions posted meanwhile wait for the next.
  for (uint32_t n = finished_.Count(); n > 0 && handle_ >= 0; --n) {
    Request r;
    if (!finished_.PopFront(r)) break;
    r.completion.Call(r.success, r.buffer);
  }
}

void Z_DataGramSocket::ReadStep() {
  uint32_t reads = 0;
  while (reads < kPollBatch && handle_ >= 0 && !receiveQueue_.IsEmpty()) {
    // A copy is needed, because removing the head ends the life of the list's own entry before the
    // completion is called.
    const Request request = receiveQueue_.Head()->value;
    const Read r = ReadOne(request.buffer, reads);
    if (r == Read::Stop) break;
    if (r == Read::TooLarge) {
      // The polled type skips the datagram and keeps the request; a completion
      // socket fails the request the datagram was read into.
      if (type_ == 3) {
        receiveQueue_.RemoveHead();
        request.completion.Call(false, request.buffer);
      }
      continue;
    }
    // The request stays at the head, and the next read overwrites its buffer. The lost datagram
    // still counts towards kPollBatch.
    if (filter_ && filter_->LoseReceive()) continue;
    // Removed before the call, so that the completion can post a new receive or close the socket
    // without this request being completed twice.
    receiveQueue_.RemoveHead();
    request.completion.Call(true, request.buffer);
  }
}

void Z_DataGramSocket::WriteStep() {
  for (uint32_t n = 0; n < kPollBatch && handle_ >= 0 && !sendQueue_.IsEmpty(); ++n) {
    const Request request = sendQueue_.Head()->value;
    // The request leaves the queue only after the system took the datagram, so a full system
    // buffer keeps it at the head for a later Poll.
    if (!SystemSend(request.buffer)) break;
    sendQueue_.RemoveHead();
    request.completion.Call(true, request.buffer);
  }
}

// Returns at once while closing, so a completion run by Close cannot start a new round of reads
// and writes.
void Z_DataGramSocket::Poll() {
  if (handle_ < 0 || closing_) return;
  FlushDelayed();
  DeliverFinished();
  if (handle_ < 0 || (type_ != 2 && type_ != 3)) return;
  // The read and write steps only serve waiting requests. Reading needs no
  // readiness check of its own: the read step stops at the first "would block".
  if (receiveQueue_.IsEmpty() && sendQueue_.IsEmpty()) return;
  readDrained_ = false;
  // With no sends waiting the readiness call is skipped and a read is simply tried.
  bool readable = true, writable = false;
  if (!sendQueue_.IsEmpty()) {
    int32_t error = 0;
    if (!platform::UdpWait(handle_, kPollWaitMicroseconds, true, readable, writable, error)) {
      lastError_ = error;
      return;
    }
  }
  if (readable) ReadStep();
  if (writable) WriteStep();
}

// Returns 0 both for a closed socket and for a failed query; only the failed query sets
// lastError_.
uint32_t Z_DataGramSocket::GetPort() {
  if (handle_ < 0) return 0;
  uint16_t port = 0;
  int32_t error = 0;
  if (!platform::UdpLocalPort(handle_, port, error)) {
    lastError_ = error;
    return 0;
  }
  return port;
}

// Joins one of the host's addresses, picked by index, with the socket's own port. The result
// carries the socket's type, which Equals compares.
bool Z_DataGramSocket::GetAddress(uint32_t index, Z_NetAddress& out) {
  const uint32_t port = GetPort();
  if (port == 0) return false;
  uint32_t ip = 0;
  if (!platform::HostIPv4Address(index, ip)) return false;
  Z_NetAddress::SetIPv4(out, type_, ip, uint16_t(port));
  return true;
}

void Z_DataGramSocket::SetPacketLoss(uint32_t receivePercent, uint32_t sendPercent) {
  receiveLoss_ = receivePercent > 100 ? 100 : receivePercent;
  sendLoss_ = sendPercent > 100 ? 100 : sendPercent;
  random_.Seed(NetClock::Now());
}

// The filter copies the settings, so the caller's structure may go away afterwards, but watchUser
// must stay valid as long as the filter is installed.
void Z_DataGramSocket::InstallTestFilter(const Z_DataGramFilterSettings* settings) {
  delete filter_;
  filter_ = settings ? new Z_DataGramFilter(*settings) : nullptr;
}
