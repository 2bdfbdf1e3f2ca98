#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/ChatCallbackQueue.h"
#include "online/ChatCallbacks.h"
#include "online/ChatChannelTable.h"
#include "online/ChatSocket.h"

struct ChatRequest;

// A client of the service's IRC-based chat server over one TCP connection:
// login (with the optional enciphered stream), channels with their users,
// modes, topics and keys, user queries, and every result delivered through
// callbacks from inside Think, never from inside the parsing of a line.
// Nothing blocks unless asked to: the owner calls Think regularly. Texts are
// narrow; every argument ends at its first CR, LF or 0 byte, so no caller
// text can add a command to the stream.
//
// One object per connection, made by Connect and freed by Disconnect.
// Disconnect may be called from any callback: the client then goes when the
// outermost Think (or blocking call) returns, and the caller must not use it
// after that call.
class ChatClient {
 public:
  static constexpr uint32_t kRequestTimeoutMs = 60000;
  static constexpr uint32_t kBlockingSleepMs = 10;
  static constexpr size_t kMaxNick = 63;
  static constexpr size_t kMaxText = 127;
  static constexpr size_t kMaxKeyLine = 512;  // key queries stay below this
  // A server cannot make one NAMES list hold more names than this.
  static constexpr size_t kMaxListNames = 4096;

  // Connects and starts the login; null when the name lookup or the TCP
  // connection fails. With game name and secret key both given, the stream
  // is enciphered first. user may be null. With blocking, the call runs the
  // login itself and answers null (the client disconnected) when it failed
  // or did not end within the blocking login limit.
  static ChatClient* Connect(const char* server, uint16_t port, const char* nick, const char* user,
                             const char* realName, const char* gameName, const char* secretKey,
                             const ChatGlobalCallbacks* globalCallbacks, ChatNickErrorCallback nickError,
                             ChatFillInUserCallback fillInUser, ChatConnectCallback connected, void* param,
                             bool blocking);
  static void Disconnect(ChatClient* client);
  // A client whose connection is no socket: the login starts as Connect
  // starts it, lines to send stay in the send buffer and the server's bytes
  // come only through Socket().Receive. For the fuzz harness and benchmarks.
  static ChatClient* ConnectOffline(const char* nick, const char* gameName, const char* secretKey,
                                    const ChatGlobalCallbacks* globalCallbacks, ChatNickErrorCallback nickError,
                                    ChatFillInUserCallback fillInUser, ChatConnectCallback connected, void* param);

  // Network work, request time-outs and delivery: requestId 0 delivers every
  // due callback, another id only that request's.
  void Think(int32_t requestId = 0);

  // Every operation below sends nothing unless connected. Those that wait
  // for a reply answer their request id (0 when none was made); blocking ones
  // run Think until the result is delivered.
  void SendRaw(const char* line);
  // Another nick after a nick error during login.
  void RetryNick(const char* nick);
  void SetQuiet(bool on);
  int32_t JoinChannel(const char* channel, const char* password, const ChatChannelCallbacks* callbacks,
                      ChatJoinCallback callback, void* param, bool blocking);
  void LeaveChannel(const char* channel, const char* reason);
  void SendChannelMessage(const char* channel, const char* text, int32_t type);
  void SendUserMessage(const char* nick, const char* text, int32_t type);
  void SetTopic(const char* channel, const char* topic);
  void SetChannelPassword(const char* channel, bool on, const char* password);
  void SetChannelLimit(const char* channel, int32_t limit);
  int32_t ListChannelUsers(const char* channel, ChatUserListCallback callback, void* param, bool blocking);
  int32_t QueryUser(const char* nick, ChatUserQueryCallback callback, void* param, bool blocking);
  void KickUser(const char* channel, const char* nick, const char* reason);
  // nick null or empty: the own nick.
  int32_t GetUserKeys(const char* nick, int32_t count, const char* const* keys, ChatUserKeysCallback callback,
                      void* param, bool blocking);
  // nick null or empty: the channel's own keys.
  void SetChannelKeys(const char* channel, const char* nick, int32_t count, const char* const* keys,
                      const char* const* values);
  // nick null or empty: the channel's own keys; "*": every user's.
  int32_t GetChannelKeys(const char* channel, const char* nick, int32_t count, const char* const* keys,
                         ChatChannelKeysCallback callback, void* param, bool blocking);

  // The nick while connected, else "".
  const char* GetNick() const;
  bool IsConnected() const { return connected_; }
  bool IsConnecting() const { return connecting_; }
  bool IsQuiet() const { return quiet_; }
  bool IsRequestPending(int32_t requestId) const;
  bool IsCallbackQueued(int32_t requestId) const { return queue_.HasRequest(requestId); }
  size_t PendingRequests() const { return requests_.size(); }
  size_t QueuedCallbacks() const { return queue_.Size(); }

  // The channel table (the peer rooms read it).
  bool InChannel(const char* channel) const { return channels_.Find(channel) != nullptr; }
  const ChatChannel* FindChannel(const char* channel) const { return channels_.Find(channel); }
  bool IsChannelJoined(const char* channel) const;
  void SetChannelJoined(const char* channel);
  // False while the channel's mode is not known.
  bool GetChannelMode(const char* channel, ChatChannelMode& out) const;
  void SetChannelMode(const char* channel, const ChatChannelMode& mode);
  const char* GetChannelPassword(const char* channel) const;
  const char* GetChannelTopic(const char* channel) const;
  size_t ChannelCount() const { return channels_.Count(); }

  // A nick the server takes: not empty, not starting with a digit or "-",
  // letters, digits and "[]\`_^{|}-" only.
  static bool IsValidNick(const char* nick);
  // Writes a valid nick of the same length (plus at most one "_" in front)
  // into out, cut to outSize; every character outside the set becomes "_".
  static void FixNick(const char* nick, char* out, size_t outSize);

  // The tick count requests are timed by (none: the system's); tests move it.
  using TickSource = uint32_t (*)();
  static void SetTickSource(TickSource source);
  static uint32_t Now();
  // How long a blocking login may take (60000 ms unless changed; tests).
  static constexpr uint32_t kDefaultBlockingLoginMs = 60000;
  static void SetBlockingLoginLimit(uint32_t ms);

  // The connection (tests and the fuzz harness feed and read it).
  ChatSocket& Socket() { return socket_; }

 private:
  ChatClient();
  ~ChatClient();
  struct Handler;
  friend struct Handler;

  // Sending.
  void Send(const char* line);
  void SendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Start(const char* nick, const char* user, const char* realName, const char* server, uint16_t port,
             const ChatGlobalCallbacks* globalCallbacks);
  void BeginLogin(const char* gameName, const char* secretKey, ChatNickErrorCallback nickError,
                  ChatFillInUserCallback fillInUser, ChatConnectCallback connected, void* param);
  void Login();
  void ReportNickError(int32_t type, const char* nick);
  void ReportLost(const char* reason);

  // Requests.
  int32_t NextRequestId();
  ChatRequest* CreateRequest(int32_t kind, const char* name1, const char* name2, ChatCallbackEntry::AnyCallback callback,
                             void* param);
  struct Pattern {
    int32_t kind;
    const char* name1;
  };
  ChatRequest* FindRequest(const Pattern* patterns, size_t count);
  ChatRequest* FindRequest(int32_t kind, const char* name1);
  void CompleteRequest(ChatRequest* request, ChatCallbackEntry&& result);
  void RemoveRequest(ChatRequest* request);
  void ExpireRequests();
  void Wait(int32_t requestId);
  // Frees the client when a Disconnect waits and no call is under way; true then.
  bool FinishCall();

  // Callbacks.
  void Queue(ChatCallbackEntry&& entry);
  void QueueChannelEvent(const ChatChannel& channel, int32_t type, ChatCallbackEntry::AnyCallback callback,
                         ChatCallbackEntry&& entry);
  void Deliver(int32_t requestId);
  void Call(ChatCallbackEntry& entry);

  // Received lines.
  void Dispatch(const ChatMessage& m);
  void OnText(const ChatMessage& m, int32_t type);
  void OnPing(const ChatMessage& m);
  void OnNick(const ChatMessage& m);
  void OnJoin(const ChatMessage& m);
  void OnPart(const ChatMessage& m);
  void OnKick(const ChatMessage& m);
  void OnQuitOrKill(const ChatMessage& m, bool kill);
  void OnTopic(const ChatMessage& m);
  void OnMode(const ChatMessage& m);
  void OnError(const ChatMessage& m);
  void OnInvite(const ChatMessage& m);
  void OnNames(const ChatMessage& m);
  void OnEndOfNames(const ChatMessage& m);
  void OnTopicReply(const ChatMessage& m, bool none);
  void OnChannelMode(const ChatMessage& m);
  void OnWhoReply(const ChatMessage& m);
  void OnEndOfWho(const ChatMessage& m);
  void OnUserIp(const ChatMessage& m);
  void OnWelcome(const ChatMessage& m);
  void OnUserKeys(const ChatMessage& m);
  void OnEndOfUserKeys(const ChatMessage& m);
  void OnChannelUserKeys(const ChatMessage& m);
  void OnEndOfChannelUserKeys(const ChatMessage& m);
  void OnChannelKeys(const ChatMessage& m);
  void OnCrypt(const ChatMessage& m);
  void OnNickInUse(const ChatMessage& m);
  void OnBadNick(const ChatMessage& m);
  void OnJoinFailure(const ChatMessage& m, int32_t result);
  void OnNoSuchChannel(const ChatMessage& m);
  void Broadcast(const char* channel, const char* nick, const char* values);
  void ForgetChannel(const char* channel);
  void UserParted(ChatChannel& channel, const char* nick, int32_t why, const char* reason, const char* kicker);

  bool connected_ = false;
  bool connecting_ = false;
  bool disconnected_ = false;
  ChatNickErrorCallback nickErrorCallback_ = nullptr;
  ChatFillInUserCallback fillInUserCallback_ = nullptr;
  ChatConnectCallback connectCallback_ = nullptr;
  void* param_ = nullptr;
  ChatSocket socket_;
  std::string nick_, realName_, user_, server_;
  uint16_t port_ = 0;
  ChatGlobalCallbacks global_;
  ChatChannelTable channels_;
  std::vector<std::unique_ptr<ChatRequest>> requests_;
  int32_t nextRequestId_ = 1;
  int32_t nextKeyId_ = 0;
  ChatCallbackQueue queue_;
  bool quiet_ = false;
  std::string secretKey_;  // kept only until the 705 keys the ciphers
  bool cryptSent_ = false;

  // Re-entry: calls under way (Think, blocking waits, Disconnect), and a
  // Disconnect that waits for them to end.
  int32_t depth_ = 0;
  bool freeRequested_ = false;
  bool disconnecting_ = false;
};
