#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/ChatCipher.h"
#include "online/ChatMessage.h"

// The chat client's TCP connection: a send buffer flushed a chunk at a time,
// a receive buffer cut into lines at CR, LF or a 0 byte, and, after the
// secure switch, one cipher per direction over every byte. Nothing blocks
// except Connect.
class ChatSocket {
 public:
  enum State : int32_t { kNotConnected = 0, kConnected = 1, kClosed = 2 };
  static constexpr size_t kSendChunk = 1024;
  static constexpr size_t kReceiveChunk = 4096;
  // Bounds on what a server can make the client hold or do in one pass: a
  // longer line, a larger send backlog or more bytes read in one flush would
  // let it grow memory or hold the caller without end.
  static constexpr size_t kMaxLine = 16 * 1024;
  static constexpr size_t kMaxSendBacklog = 1024 * 1024;
  static constexpr size_t kMaxReadPerFlush = 64 * 1024;
  // The longest line a command is printed into (longer ones are cut).
  static constexpr size_t kLineBuffer = 4096;

  ChatSocket() = default;
  ~ChatSocket();
  ChatSocket(const ChatSocket&) = delete;
  ChatSocket& operator=(const ChatSocket&) = delete;

  // Looks the server up (a dotted address reads as itself) and connects,
  // blocking until connected or failed (at most the platform's connect limit).
  bool Connect(const char* server, uint16_t port);
  // Shuts both directions down and closes.
  void Close();

  // Appends the line and CR LF (enciphered when the stream is); dropped when
  // closed. A backlog past kMaxSendBacklog closes the connection.
  void Send(const char* line);
  // Sends what the socket takes now, then reads what waits (at most
  // kMaxReadPerFlush). The end of the stream or an error closes.
  void Flush();
  // Takes the next complete, non-empty line (trailing spaces dropped); false
  // when none is ready. A line past kMaxLine closes the connection.
  bool NextLine(std::string& out);
  // Feeds bytes as though read from the socket (deciphered when the stream
  // is); for tests and the fuzz harness.
  void Receive(const uint8_t* data, size_t length);
  // Switches both directions to the cipher keyed with these keys.
  bool StartCipher(const uint8_t* sendKey, size_t sendLength, const uint8_t* receiveKey, size_t receiveLength);

  int32_t State() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  bool Ciphered() const { return ciphered_; }
  const std::string& ServerName() const { return serverName_; }
  size_t SendBacklog() const { return out_.size() - outStart_; }
  // The bytes waiting to be sent (tests).
  std::string PendingOutput() const { return out_.substr(outStart_); }
  void ClearPendingOutput() { out_.clear(), outStart_ = 0; }

 private:
  int32_t handle_ = -1;
  int32_t state_ = kNotConnected;
  std::string serverName_;
  std::string in_, out_;
  size_t inStart_ = 0, outStart_ = 0;
  bool ciphered_ = false;
  ChatCipher sendCipher_, receiveCipher_;
};
