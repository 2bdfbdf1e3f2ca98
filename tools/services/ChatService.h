#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace services {

// The stand-in peer chat server, on 127.0.0.1 only: the IRC-based commands
// the game's chat client sends, answered from the server's own small model
// of users, channels, modes, topics and keys. One thread serves every
// connection. Tests script it: a secret key and challenges for the
// enciphered stream, silence, replies written one byte at a time, refused
// joins, user keys, and lines sent to a user at any time.
class ChatService {
 public:
  static constexpr const char* kServerName = "vorns.services";
  // Bounds on what one client can make the server hold.
  static constexpr size_t kMaxLine = 4096;
  static constexpr size_t kMaxConnections = 64;

  ChatService();
  ~ChatService();
  ChatService(const ChatService&) = delete;
  ChatService& operator=(const ChatService&) = delete;

  // Listens on 127.0.0.1:port (0: the system chooses); false when it cannot.
  bool Start(uint16_t port);
  void Stop();
  bool IsRunning() const;
  uint16_t Port() const;

  // The game's secret key; CRYPT is answered only when one is set. The
  // challenges of the 705 reply (default: fresh ones per connection).
  void SetSecretKey(const std::string& key);
  void SetChallenges(const std::string& first, const std::string& second);
  // Reads and records every line but never answers.
  void SetSilent(bool silent);
  // Writes every byte of its replies in a write of its own.
  void SetByteByByte(bool on);
  // The address USRIP answers as the one the server sees the client at
  // (default 127.0.0.1, where it listens): another one plays a client
  // behind address translation. False, and nothing changed, for a text that
  // is not a dotted IPv4 address.
  bool SetSeenAddress(const std::string& dotted);
  // Answers a JOIN of this channel with the numeric (403, 405, 474, ...).
  void SetJoinRefusal(const std::string& channel, int32_t numeric);
  // A key of a user that GETKEY answers. A channel's "username" key of a
  // user, unless set, is the user name of that user's USER line.
  void SetUserKey(const std::string& nick, const std::string& key, const std::string& value);
  // Sends the line (CR LF added, enciphered when the stream is) to the
  // registered user of that nick; false when there is none.
  bool SendTo(const std::string& nick, const std::string& line);
  // Sends the line to every connection, logged in or not.
  void SendToAll(const std::string& line);
  // Closes every connection at once.
  void DropAll();

  // Every line received so far (deciphered), in order.
  std::vector<std::string> Lines() const;
  // Waits at most timeoutMs for a received line that begins with text.
  bool WaitForLine(const std::string& text, uint32_t timeoutMs) const;
  uint32_t Connections() const;
  // Called from the service's thread with each line's command word and first
  // parameter (never a password or key value).
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  struct State;
  State* state_;
};

}  // namespace services
