/*
 * Moves chat text between a TCP socket and two string buffers. Send only queues; Flush does the
 * socket work in both directions, and NextLine then cuts what Receive has buffered into lines. A
 * start offset in each buffer marks what is already used, so the front is not erased at each step.
 * Failures set the state to kClosed, while the handle stays open until Close or the destructor.
 */
#include "online/ChatSocket.h"

#include <cstring>

#include "platform/TcpSocket.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }

}  // namespace

ChatSocket::~ChatSocket() { Close(); }

bool ChatSocket::Connect(const char* server, uint16_t port) {
  Close();
  if (!server || !*server) return false;
  serverName_ = server;
  uint32_t ip = 0;
  if (platform::LookupIPv4(server, &ip, 1) == 0) return false;
  int32_t error = 0;
  const platform::SocketHandle s = platform::TcpOpen(error);
  if (s == platform::kNoSocket) return false;
  if (!platform::TcpConnect(s, ip, port, 0, error) || !platform::SocketSetBlocking(s, false)) {
    platform::TcpClose(s);
    return false;
  }
  // Stored only now, so a failed attempt leaves no closed handle behind for Close to close again.
  handle_ = s;
  state_ = kConnected;
  in_.reserve(8192);
  out_.reserve(8192);
  return true;
}

void ChatSocket::Close() {
  if (handle_ >= 0) {
    platform::TcpShutdown(handle_, true);
    platform::TcpClose(handle_);
  }
  handle_ = -1;
  if (state_ == kConnected) state_ = kClosed;
}

void ChatSocket::Send(const char* line) {
  if (state_ == kClosed) return;
  const size_t from = out_.size();
  out_.append(line);
  out_.append("\r\n");
  // Enciphered once, on queueing, so the cipher advances in the order of sending and text queued
  // before the switch stays plain.
  if (ciphered_) sendCipher_.Apply(reinterpret_cast<uint8_t*>(&out_[from]), out_.size() - from);
  if (SendBacklog() > kMaxSendBacklog) state_ = kClosed;
}

void ChatSocket::Flush() {
  if (state_ != kConnected || handle_ < 0) return;
  while (outStart_ < out_.size()) {
    bool readable = false, writable = false;
    int32_t error = 0;
    if (!platform::UdpWait(handle_, 0, true, readable, writable, error) || !writable) break;
    const size_t n = out_.size() - outStart_ < kSendChunk ? out_.size() - outStart_ : kSendChunk;
    const int32_t sent = platform::TcpSend(handle_, out_.data() + outStart_, uint32_t(n), error);
    if (sent <= 0) break;
    outStart_ += size_t(sent);
  }
  if (outStart_ == out_.size()) {
    out_.clear();
    outStart_ = 0;
  } else if (outStart_ > 65536 && outStart_ > out_.size() / 2) {
    out_.erase(0, outStart_);
    outStart_ = 0;
  }
  uint8_t chunk[kReceiveChunk];
  for (size_t read = 0; read < kMaxReadPerFlush && platform::SocketCanReceive(handle_);) {
    int32_t error = 0;
    const int32_t n = platform::TcpReceive(handle_, chunk, sizeof chunk, error);
    if (n < 0 && error == platform::kSocketWouldBlock) break;
    if (n <= 0) {
      state_ = kClosed;
      break;
    }
    Receive(chunk, size_t(n));
    read += size_t(n);
  }
}

void ChatSocket::Receive(const uint8_t* data, size_t length) {
  const size_t from = in_.size();
  in_.append(reinterpret_cast<const char*>(data), length);
  // Only bytes arriving after StartCipher are deciphered; those already buffered stay as they are.
  if (ciphered_) receiveCipher_.Apply(reinterpret_cast<uint8_t*>(&in_[from]), length);
}

bool ChatSocket::NextLine(std::string& out) {
  for (;;) {
    while (inStart_ < in_.size() && IsLineEnd(in_[inStart_])) ++inStart_;
    if (inStart_ == in_.size()) {
      in_.clear();
      inStart_ = 0;
      return false;
    }
    size_t end = inStart_;
    while (end < in_.size() && !IsLineEnd(in_[end])) ++end;
    // Checked before the search for a line end is judged, so an unfinished line cannot grow past
    // the limit either.
    if (end - inStart_ > kMaxLine) {
      state_ = kClosed;
      return false;
    }
    if (end == in_.size()) {
      // No line yet: keep the text at the buffer's front.
      if (inStart_ > 0) {
        in_.erase(0, inStart_);
        inStart_ = 0;
      }
      return false;
    }
    size_t last = end;
    while (last > inStart_ && in_[last - 1] == ' ') --last;
    const size_t start = inStart_;
    inStart_ = end;  // the line end itself is skipped next time
    // Nothing but spaces: go on to the next line.
    if (last == start) continue;
    out.assign(in_, start, last - start);
    return true;
  }
}

bool ChatSocket::StartCipher(const uint8_t* sendKey, size_t sendLength, const uint8_t* receiveKey,
                             size_t receiveLength) {
  ChatCipher send, receive;
  // Both keys must be accepted before a member changes, so a failure leaves both directions as
  // they were.
  if (!send.Init(sendKey, sendLength) || !receive.Init(receiveKey, receiveLength)) return false;
  sendCipher_ = send;
  receiveCipher_ = receive;
  ciphered_ = true;
  return true;
}
