/*
 * Runs a chat connection from login to teardown. Public calls format lines for the socket and,
 * where an answer is expected, add a ChatRequest to requests_. Think is the pump: it reads and
 * dispatches lines, times out requests and then delivers callbacks from queue_ through Deliver and
 * Call. depth_ counts the frames at work on the client; while it is above zero, Disconnect just
 * sets freeRequested_, and FinishCall deletes the client when the outermost frame ends. Code that
 * runs after Think or Wait must therefore not touch members unless it holds depth_ itself.
 */
#include "online/ChatClient.h"

#include <strings.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "online/ChatRequest.h"
#include "online/OnlineUtilities.h"
#include "platform/Clock.h"


namespace {

// This and the login limit below are shared by all clients in the process, not set per connection.
ChatClient::TickSource gChatTickSource = nullptr;
uint32_t gChatBlockingLoginMs = ChatClient::kDefaultBlockingLoginMs;

// IsValidNick refuses a character outside this set, and FixNick turns it into '_'.
constexpr const char* kNickCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]\\`_^{|}-";

using Any = ChatCallbackEntry::AnyCallback;
// A function pointer survives a cast to another function pointer type and back, but may be called
// only through its own type. The entry's type field tells Call which type to restore, so type and
// callback must be set as a pair.
template <typename F>
Any AsAny(F f) {
  return reinterpret_cast<Any>(f);
}
template <typename F>
F As(Any f) {
  return reinterpret_cast<F>(f);
}

// The argument up to its first CR or LF (a 0 ends it anyway); "" for none.
std::string Cut(const char* text, size_t max = std::string::npos) {
  if (!text) return std::string();
  // Stopping at CR or LF keeps an argument from ending its line early and starting a second
  // command: "hi\r\nQUIT" becomes "hi". With a max of 3, "abcdef" becomes "abc".
  size_t n = 0;
  while (text[n] && text[n] != '\r' && text[n] != '\n' && n < max) ++n;
  return std::string(text, n);
}

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Keeps null apart from empty text; Ptr turns the difference back into a null pointer or "" for
// the callback.
ChatText Opt(const char* text) { return text ? ChatText(text) : ChatText(); }
const char* Ptr(const ChatText& t) { return t ? t->c_str() : nullptr; }

// Borrows the characters of the list, which must stay unchanged for as long as the pointers are in
// use. An empty list gives a null array.
struct PointerList {
  std::vector<const char*> items;
  explicit PointerList(const std::vector<ChatText>& list) {
    items.reserve(list.size());
    for (const ChatText& t : list) items.push_back(Ptr(t));
  }
  const char* const* Data() const { return items.empty() ? nullptr : items.data(); }
};


}  // namespace

// ---------------------------------------------------------------------------
// Life cycle.

ChatClient::ChatClient() { OnlineUtilities::SocketStartup(); }

// Requests and queued entries are dropped without calling their callbacks. The socket closes
// before SocketCleanup, which pairs with the SocketStartup in the constructor.
ChatClient::~ChatClient() {
  requests_.clear();
  channels_.Clear();
  queue_.Clear();
  socket_.Close();
  ChatChannelTable::Wipe(secretKey_);
  OnlineUtilities::SocketCleanup();
}

void ChatClient::SetTickSource(TickSource source) { gChatTickSource = source; }
uint32_t ChatClient::Now() { return gChatTickSource ? gChatTickSource() : platform::TickCountMs(); }
void ChatClient::SetBlockingLoginLimit(uint32_t ms) { gChatBlockingLoginMs = ms; }

// A non-blocking caller gets the client once the login has begun and has to keep calling Think. A
// blocking caller gets it only when connected_ is set; a failed login, the time limit or a
// Disconnect made in a callback destroys the client and gives null.
ChatClient* ChatClient::Connect(const char* server, uint16_t port, const char* nick, const char* user,
                                const char* realName, const char* gameName, const char* secretKey,
                                const ChatGlobalCallbacks* globalCallbacks, ChatNickErrorCallback nickError,
                                ChatFillInUserCallback fillInUser, ChatConnectCallback connected, void* param,
                                bool blocking) {
  ChatClient* c = new ChatClient;
  c->Start(nick, user, realName, server, port, globalCallbacks);
  if (!c->socket_.Connect(c->server_.c_str(), port)) {
    delete c;
    return nullptr;
  }
  c->BeginLogin(gameName, secretKey, nickError, fillInUser, connected, param);
  if (!blocking) return c;

  // Holding depth_ keeps a Disconnect made in a callback from deleting c while this loop still
  // reads it.
  ++c->depth_;
  const uint32_t start = Now();
  while (c->connecting_ && !c->freeRequested_) {
    c->Think(0);
    if (!c->connecting_ || c->freeRequested_) break;
    // The unsigned difference holds when the tick count wraps: a start of 0xFFFFFFF0 and a present
    // time of 0x10 give 32 ms.
    if (Now() - start >= gChatBlockingLoginMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBlockingSleepMs));
  }
  --c->depth_;
  if (c->freeRequested_ || !c->connected_) {
    c->freeRequested_ = false;
    Disconnect(c);
    return nullptr;
  }
  return c;
}

// Copies the settings, cut to their limits, so the caller's strings need not outlive the call. A
// null text becomes empty, and null globalCallbacks leaves global_ as it was.
void ChatClient::Start(const char* nick, const char* user, const char* realName, const char* server, uint16_t port,
                       const ChatGlobalCallbacks* globalCallbacks) {
  nick_ = Cut(nick, kMaxNick);
  user_ = Cut(user, kMaxText);
  realName_ = Cut(realName, kMaxText);
  server_ = Cut(server, kMaxText);
  port_ = port;
  if (globalCallbacks) global_ = *globalCallbacks;
  connecting_ = true;
}

void ChatClient::BeginLogin(const char* gameName, const char* secretKey, ChatNickErrorCallback nickError,
                            ChatFillInUserCallback fillInUser, ChatConnectCallback connected, void* param) {
  // The callbacks are stored first because Login may need them at once to report an invalid nick.
  nickErrorCallback_ = nickError;
  fillInUserCallback_ = fillInUser;
  connectCallback_ = connected;
  param_ = param;
  // With both a game name and a secret key the handshake opens with CRYPT, and the key is kept in
  // secretKey_. Otherwise it opens with USRIP if there is a fill-in callback, and with USER and
  // NICK if not. The first two branches do not call Login here.
  if (gameName && *gameName && secretKey && *secretKey) {
    secretKey_ = Cut(secretKey, kMaxText);
    cryptSent_ = true;
    SendFormat("CRYPT des 1 %s", Cut(gameName).c_str());
  } else if (fillInUser) {
    Send("USRIP");
  } else {
    Login();
  }
}

ChatClient* ChatClient::ConnectOffline(const char* nick, const char* gameName, const char* secretKey,
                                       const ChatGlobalCallbacks* globalCallbacks, ChatNickErrorCallback nickError,
                                       ChatFillInUserCallback fillInUser, ChatConnectCallback connected, void* param) {
  ChatClient* c = new ChatClient;
  c->Start(nick, "user", "offline", "127.0.0.1", 0, globalCallbacks);
  // Setting the state by hand stands in for socket_.Connect, so Think handles this client as a
  // connected one and the login takes the same path.
  c->socket_.SetState(ChatSocket::kConnected);
  c->BeginLogin(gameName, secretKey, nickError, fillInUser, connected, param);
  return c;
}

void ChatClient::Disconnect(ChatClient* client) {
  if (!client || client->disconnecting_) return;
  // Inside a callback or a blocking call some frame still uses the client, so the deletion is left
  // to FinishCall.
  if (client->depth_ > 0) {
    client->freeRequested_ = true;
    return;
  }
  // Set before the callback below, so that a Disconnect made from it returns at once instead of
  // deleting the client a second time.
  client->disconnecting_ = true;
  client->requests_.clear();
  // Called directly, because the queue dies with the client. ReportLost sets disconnected_ when it
  // queues this event, which keeps the application from being told twice.
  if (!client->disconnected_ && client->global_.disconnected)
    client->global_.disconnected(client, "", client->global_.param);
  if (client->connected_) {
    client->Send("QUIT :Later!");
    // QUIT has to be flushed now, since the delete that follows closes the socket.
    client->socket_.Flush();
  }
  delete client;
}

// True means the client has been deleted, and the caller must return without touching members.
// While depth_ is above zero an outer frame is left to finish the job.
bool ChatClient::FinishCall() {
  if (depth_ > 0 || !freeRequested_) return false;
  freeRequested_ = false;
  Disconnect(this);
  return true;
}

// A nonzero requestId limits delivery to that request's callback; 0 delivers whatever is ready.
// Requests expire after the lines are read, so an answer already received can beat its time-out,
// and before delivery, so a time-out is reported in the same pass.
void ChatClient::Think(int32_t requestId) {
  if (freeRequested_) return;
  ++depth_;
  if (socket_.State() == ChatSocket::kConnected) {
    socket_.Flush();
    std::string line;
    ChatMessage m;
    while (socket_.State() != ChatSocket::kClosed && !freeRequested_ && socket_.NextLine(line)) {
      if (!m.Parse(line.data(), line.size())) continue;
      // Queued before Dispatch, so that the raw line reaches its callback ahead of the events it
      // causes.
      if (global_.rawLine) {
        ChatCallbackEntry e;
        e.type = ChatCallbackEntry::kRawLine;
        e.callback = AsAny(global_.rawLine);
        e.param = global_.param;
        e.text[0] = m.line;
        Queue(std::move(e));
      }
      Dispatch(m);
    }
  }
  // Closed by the stream's end, a read error, or a bound (a send backlog
  // can close it between two passes).
  if (socket_.State() == ChatSocket::kClosed) ReportLost("Disconnected");
  ExpireRequests();
  Deliver(requestId);
  --depth_;
  // This may delete the client, so nothing may come after it.
  FinishCall();
}

void ChatClient::ReportLost(const char* reason) {
  // Think calls this on each pass that finds the socket closed; the flag lets just the first call
  // queue an event.
  if (disconnected_) return;
  connected_ = false;
  connecting_ = false;
  disconnected_ = true;
  if (global_.disconnected) {
    ChatCallbackEntry e;
    e.type = ChatCallbackEntry::kDisconnected;
    e.callback = AsAny(global_.disconnected);
    e.param = global_.param;
    e.text[0] = Cut(reason);
    Queue(std::move(e));
  }
}

const char* ChatClient::GetNick() const { return connected_ ? nick_.c_str() : ""; }

bool ChatClient::IsValidNick(const char* nick) {
  // A digit or '-' is allowed later in the nick but not first: "a-1" passes, "1a" does not. Null
  // and empty nicks fail too.
  if (!nick || !*nick || (*nick >= '0' && *nick <= '9') || *nick == '-') return false;
  for (const char* p = nick; *p; ++p)
    if (!std::strchr(kNickCharacters, *p)) return false;
  return true;
}

// An illegal first digit or '-' is kept behind a '_' rather than replaced: "9a b" becomes "_9a_b".
// Each n + 1 test leaves room for the closing 0, so with an outSize of 4 the result is "_9a".
void ChatClient::FixNick(const char* nick, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  size_t n = 0;
  if (!nick) nick = "";
  if ((*nick >= '0' && *nick <= '9') || *nick == '-') {
    if (n + 1 < outSize) out[n++] = '_';
  }
  for (const char* p = nick; *p && n + 1 < outSize; ++p) out[n++] = std::strchr(kNickCharacters, *p) ? *p : '_';
  out[n] = 0;
}

// ---------------------------------------------------------------------------
// Sending.

void ChatClient::Send(const char* line) { socket_.Send(Cut(line, ChatSocket::kLineBuffer - 1).c_str()); }

// A line longer than the buffer is truncated by vsnprintf. Line breaks are not removed here, so
// text from outside has to pass through Cut before it becomes an argument.
void ChatClient::SendFormat(const char* format, ...) {
  char line[ChatSocket::kLineBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  socket_.Send(line);
}

// USER goes out even when the nick is invalid, so RetryNick can carry on the login later with just
// a NICK line.
void ChatClient::Login() {
  SendFormat("USER %s %s %s :%s", user_.c_str(), "127.0.0.1", server_.c_str(), realName_.c_str());
  if (IsValidNick(nick_.c_str()))
    SendFormat("NICK %s", nick_.c_str());
  else
    ReportNickError(kChatNickInvalid, nick_.c_str());
}

// With a nick callback the login stays open: the event is queued and the application can answer
// with RetryNick. Without one the attempt ends, and the connect callback gets 0.
void ChatClient::ReportNickError(int32_t type, const char* nick) {
  if (nickErrorCallback_) {
    ChatCallbackEntry e;
    e.type = ChatCallbackEntry::kNickError;
    e.callback = AsAny(nickErrorCallback_);
    e.param = param_;
    e.number[0] = type;
    e.text[0] = Cut(nick);
    Queue(std::move(e));
    return;
  }
  connecting_ = false;
  if (connectCallback_) connectCallback_(this, 0, param_);
}

void ChatClient::SendRaw(const char* line) {
  if (connected_) Send(line);
}

// Does nothing once connected. nick_ takes the new text even if it is invalid, and the refusal is
// reported the same way as at login.
void ChatClient::RetryNick(const char* nick) {
  if (connected_) return;
  nick_ = Cut(nick, kMaxNick);
  if (!IsValidNick(nick_.c_str())) {
    ReportNickError(kChatNickInvalid, nick_.c_str());
    return;
  }
  SendFormat("NICK :%s", nick_.c_str());
}

void ChatClient::SetQuiet(bool on) {
  if (!connected_ || on == quiet_) return;
  SendFormat(on ? "MODE %s +q" : "MODE %s -q", nick_.c_str());
  quiet_ = on;
  // Turning quiet off empties the stored user lists, then records a request in each channel that
  // has a newUserList callback. No line is sent for these requests, and ExpireRequests drops them
  // silently if nothing fills them.
  if (on) return;
  channels_.ForEach([&](ChatChannel& c) {
    c.ClearUsers();
    if (c.callbacks.userListUpdated) {
      ChatCallbackEntry e;
      e.text[0] = c.name;
      QueueChannelEvent(c, ChatCallbackEntry::kUserListUpdated, AsAny(c.callbacks.userListUpdated), std::move(e));
    }
  });
  channels_.ForEach([&](ChatChannel& c) {
    if (c.callbacks.newUserList)
      CreateRequest(ChatRequest::kNewUserList, c.name.c_str(), nullptr, AsAny(c.callbacks.newUserList),
                    c.callbacks.param);
  });
}

int32_t ChatClient::JoinChannel(const char* channel, const char* password, const ChatChannelCallbacks* callbacks,
                                ChatJoinCallback callback, void* param, bool blocking) {
  if (!connected_) return 0;
  const std::string name = Cut(channel), key = Cut(password);
  // The line may go out before the request exists, because answers are read in Think and so cannot
  // be handled before this function has recorded the request.
  SendFormat("JOIN %s %s", name.c_str(), key.c_str());
  ChatRequest* r = CreateRequest(ChatRequest::kJoin, name.c_str(), nullptr, AsAny(callback), param);
  if (!r) return 0;
  if (callbacks) r->channelCallbacks = *callbacks;
  r->password = key;
  channels_.AddJoining(name.c_str());
  // The id is copied before Wait, since completion destroys the request and Wait may delete the
  // client as well.
  const int32_t id = r->id;
  if (blocking) Wait(id);
  return id;
}

void ChatClient::LeaveChannel(const char* channel, const char* reason) {
  if (!connected_) return;
  const std::string name = Cut(channel);
  SendFormat("PART %s :%s", name.c_str(), Cut(reason).c_str());
  // The channel is forgotten without waiting for the server. Once its record is gone, Deliver
  // discards the events still queued for it.
  ForgetChannel(name.c_str());
}

void ChatClient::ForgetChannel(const char* channel) {
  // One call undoes one thing: a pending join if the name is on the joining list, otherwise the
  // channel's record with its users and password.
  if (!channels_.RemoveJoining(channel)) channels_.Remove(channel);
}

namespace {
// Indexed by message type, so the 0 to 4 checks in both senders must change with the length of
// this table. Type 1 wraps the text in \001 bytes, the CTCP form of an action.
const char* const kMessageFormats[5] = {"PRIVMSG %s :%s", "PRIVMSG %s :\001ACTION %s\001", "NOTICE %s :%s",
                                        "UTM %s :%s", "ATM %s :%s"};
}

void ChatClient::SendChannelMessage(const char* channel, const char* text, int32_t type) {
  if (!connected_ || type < 0 || type > 4) return;
  const std::string name = Cut(channel), words = Cut(text);
  if (words.empty()) return;
  SendFormat(kMessageFormats[type], name.c_str(), words.c_str());
  // The client's own message is reported back to it under nick_, if the channel has a record. As a
  // channel event it is held until the channel counts as joined.
  const ChatChannel* c = channels_.Find(name.c_str());
  if (c && c->callbacks.channelMessage) {
    ChatCallbackEntry e;
    e.text[0] = c->name;
    e.text[1] = nick_;
    e.text[2] = words;
    e.number[0] = type;
    QueueChannelEvent(*c, ChatCallbackEntry::kChannelMessage, AsAny(c->callbacks.channelMessage), std::move(e));
  }
}

void ChatClient::SendUserMessage(const char* nick, const char* text, int32_t type) {
  if (!connected_ || type < 0 || type > 4) return;
  const std::string words = Cut(text);
  if (words.empty()) return;
  SendFormat(kMessageFormats[type], Cut(nick).c_str(), words.c_str());
}

void ChatClient::SetTopic(const char* channel, const char* topic) {
  if (connected_) SendFormat("TOPIC %s :%s", Cut(channel).c_str(), Cut(topic).c_str());
}

void ChatClient::SetChannelPassword(const char* channel, bool on, const char* password) {
  if (connected_) SendFormat(on ? "MODE %s +k %s" : "MODE %s -k %s", Cut(channel).c_str(), Cut(password).c_str());
}

void ChatClient::SetChannelLimit(const char* channel, int32_t limit) {
  if (!connected_) return;
  // 0 stands for no limit: 20 sends "+l 20", 0 sends "-l".
  if (limit != 0)
    SendFormat("MODE %s +l %d", Cut(channel).c_str(), limit);
  else
    SendFormat("MODE %s -l", Cut(channel).c_str());
}

int32_t ChatClient::ListChannelUsers(const char* channel, ChatUserListCallback callback, void* param,
                                     bool blocking) {
  if (!connected_) return 0;
  const std::string name = Cut(channel);
  // A channel with a record is answered from memory: the callback runs before this function
  // returns, and the id is 0 because there is nothing to wait for. Otherwise NAMES goes out and a
  // request waits for the reply.
  if (const ChatChannel* c = channels_.Find(name.c_str())) {
    std::vector<const char*> nicks;
    std::vector<int32_t> modes;
    c->ForEachUser([&](const ChatUser& u) {
      nicks.push_back(u.nick.c_str());
      modes.push_back(u.modes);
    });
    if (callback)
      callback(this, 1, c->name.c_str(), int32_t(nicks.size()), nicks.empty() ? nullptr : nicks.data(),
               modes.empty() ? nullptr : modes.data(), param);
    return 0;
  }
  SendFormat("NAMES %s", name.c_str());
  // When no channel is given the request is stored without a name, which FindRequest matches by a
  // null name and not by "".
  ChatRequest* r =
      CreateRequest(ChatRequest::kNames, channel && *channel ? name.c_str() : nullptr, nullptr, AsAny(callback), param);
  if (!r) return 0;
  const int32_t id = r->id;
  if (blocking) Wait(id);
  return id;
}

int32_t ChatClient::QueryUser(const char* nick, ChatUserQueryCallback callback, void* param, bool blocking) {
  if (!connected_) return 0;
  const std::string who = Cut(nick);
  const ChatUser* known = nullptr;
  channels_.ForEach([&](ChatChannel& c) {
    const ChatUser* u = c.FindUser(who.c_str());
    // The first channel whose record of the user has the user name and address wins; with such a
    // record no WHO is needed.
    if (!known && u && u->hasUserAndAddress) known = u;
  });
  int32_t id = 0;
  if (known) {
    // No request exists on this path, but the entry carries a fresh id, so Wait still holds
    // through IsCallbackQueued. Without a callback nothing is queued and Wait returns at once.
    id = NextRequestId();
    ChatCallbackEntry e;
    e.type = ChatCallbackEntry::kUserQuery;
    e.callback = AsAny(callback);
    e.param = param;
    e.requestId = id;
    e.number[0] = 1;
    e.text[0] = who;
    // Copied, because the user's record may be gone by the time the callback is delivered.
    e.text[1] = std::string(known->user);
    e.text[2] = std::string(known->address);
    if (callback) Queue(std::move(e));
  } else {
    SendFormat("WHO %s", who.c_str());
    ChatRequest* r = CreateRequest(ChatRequest::kWho, who.c_str(), nullptr, AsAny(callback), param);
    if (!r) return 0;
    id = r->id;
  }
  if (blocking) Wait(id);
  return id;
}

void ChatClient::KickUser(const char* channel, const char* nick, const char* reason) {
  if (connected_) SendFormat("KICK %s %s :%s", Cut(channel).c_str(), Cut(nick).c_str(), Cut(reason).c_str());
}

namespace {

// "\" and the key, each "\" inside turned into "/"; false when the line
// would reach the limit.
bool AppendKey(std::string& line, const std::string& key) {
  // The 1 counts the leading backslash. Backslashes separate keys, so one inside a key would split
  // it: the key a\b is added as \a/b.
  if (line.size() + 1 + key.size() >= ChatClient::kMaxKeyLine) return false;
  line += '\\';
  for (char c : key) line += c == '\\' ? '/' : c;
  return true;
}

}  // namespace

int32_t ChatClient::GetUserKeys(const char* nick, int32_t count, const char* const* keys,
                                ChatUserKeysCallback callback, void* param, bool blocking) {
  if (!connected_) return 0;
  std::string target = Cut(nick);
  if (target.empty()) target = nick_;
  char idText[8];
  // The request is filed under this id instead of the nick. 7 goes out as "007", and after 999 the
  // count starts again at 0, so the id keeps to three digits.
  std::snprintf(idText, sizeof idText, "%03d", nextKeyId_);
  nextKeyId_ = nextKeyId_ == 999 ? 0 : nextKeyId_ + 1;
  ChatRequest* r = CreateRequest(ChatRequest::kUserKeys, idText, nullptr, AsAny(callback), param);
  if (!r) return 0;
  if (!target.empty() && target[0] == '#') r->targetChannel = target;
  char head[ChatSocket::kLineBuffer];
  std::snprintf(head, sizeof head, "GETKEY %s %s 0 :", target.c_str(), idText);
  std::string line = head;
  bool fits = line.size() < kMaxKeyLine;
  // Stops at the first key that does not fit, whereas GetChannelKeys skips such a key and tries
  // the next.
  for (int32_t i = 0; fits && keys && i < count; ++i) {
    const std::string key = Cut(keys[i]);
    if (key.empty()) continue;
    fits = AppendKey(line, key);
    r->keys.push_back(key);
  }
  // A key list that does not fit is not sent at all; the request ends by its time-out.
  if (fits) Send(line.c_str());
  const int32_t id = r->id;
  if (blocking) Wait(id);
  return id;
}

void ChatClient::SetChannelKeys(const char* channel, const char* nick, int32_t count, const char* const* keys,
                                const char* const* values) {
  if (!connected_) return;
  const std::string name = Cut(channel), who = Cut(nick);
  char head[ChatSocket::kLineBuffer];
  // An empty nick addresses the keys of the channel itself, any other the keys of that user in the
  // channel. Key a with value 1 and key b with value 2 follow as \a\1\b\2; null values are sent as
  // empty ones.
  if (who.empty())
    std::snprintf(head, sizeof head, "SETCHANKEY %s :", name.c_str());
  else
    std::snprintf(head, sizeof head, "SETCKEY %s %s :", name.c_str(), who.c_str());
  std::string line = head;
  for (int32_t i = 0; keys && i < count; ++i) {
    line += '\\';
    line += Cut(keys[i]);
    line += '\\';
    line += Cut(values ? values[i] : nullptr);
  }
  Send(line.c_str());
}

int32_t ChatClient::GetChannelKeys(const char* channel, const char* nick, int32_t count, const char* const* keys,
                                   ChatChannelKeysCallback callback, void* param, bool blocking) {
  if (!connected_) return 0;
  const std::string name = Cut(channel), who = Cut(nick);
  char idText[8];
  std::snprintf(idText, sizeof idText, "%03d", nextKeyId_);
  nextKeyId_ = nextKeyId_ == 999 ? 0 : nextKeyId_ + 1;
  // The nick picks the kind of request: empty asks for the channel's own keys, a nick for that
  // user's, and "*" also sets allUsers.
  ChatRequest* r = CreateRequest(who.empty() ? ChatRequest::kChannelKeys : ChatRequest::kChannelUserKeys, idText,
                                 nullptr, AsAny(callback), param);
  if (!r) return 0;
  r->allUsers = who == "*";
  char head[ChatSocket::kLineBuffer];
  if (who.empty())
    std::snprintf(head, sizeof head, "GETCHANKEY %s %s 0 :", name.c_str(), idText);
  else
    std::snprintf(head, sizeof head, "GETCKEY %s %s %s 0 :", name.c_str(), who.c_str(), idText);
  std::string line = head;
  bool anyKey = false;
  for (int32_t i = 0; keys && i < count; ++i) {
    const std::string key = Cut(keys[i]);
    if (key.empty()) continue;
    anyKey = true;
    // The wildcard is only noted here and is added once after the loop, however often the caller
    // lists it.
    if (key == "b_*") {
      r->allBroadcastKeys = true;
      continue;
    }
    // A key that does not fit is skipped; the others still go.
    if (AppendKey(line, key)) r->keys.push_back(key);
  }
  // 4 is the length of the text added, the backslash and "b_*".
  if (r->allBroadcastKeys && line.size() + 4 < kMaxKeyLine) line += "\\b_*";
  // Naming no key asks for the channel's whole set. "b_*" counts as a named key, so it does not
  // lead here.
  if (!anyKey && who.empty()) line += '*';
  Send(line.c_str());
  const int32_t id = r->id;
  if (blocking) Wait(id);
  return id;
}

// ---------------------------------------------------------------------------
// Channel queries.

bool ChatClient::IsChannelJoined(const char* channel) const {
  const ChatChannel* c = channels_.Find(channel);
  return c && c->joined;
}

void ChatClient::SetChannelJoined(const char* channel) {
  if (ChatChannel* c = channels_.Find(channel)) c->joined = true;
}

bool ChatClient::GetChannelMode(const char* channel, ChatChannelMode& out) const {
  const ChatChannel* c = channels_.Find(channel);
  // The caller's mode is left untouched for an unknown channel and until a mode has been recorded.
  if (!c || !c->modeKnown) return false;
  out = c->mode;
  return true;
}

void ChatClient::SetChannelMode(const char* channel, const ChatChannelMode& mode) {
  if (ChatChannel* c = channels_.Find(channel)) {
    c->mode = mode;
    c->modeKnown = true;
  }
}

// Null means no such channel, "" a channel without a password. The pointer leads into the
// channel's record and dies with it.
const char* ChatClient::GetChannelPassword(const char* channel) const {
  const ChatChannel* c = channels_.Find(channel);
  return c ? c->password.c_str() : nullptr;
}

const char* ChatClient::GetChannelTopic(const char* channel) const {
  const ChatChannel* c = channels_.Find(channel);
  return c ? c->topic.c_str() : nullptr;
}

// ---------------------------------------------------------------------------
// Requests and the callback queue.

int32_t ChatClient::NextRequestId() {
  const int32_t id = nextRequestId_;
  // Wraps from INT32_MAX to 1 and steps over 0, which callers get for "no request" and Think takes
  // as "any request".
  nextRequestId_ = nextRequestId_ == INT32_MAX ? 1 : nextRequestId_ + 1;
  return id;
}

// The pointer returned stays good while requests_ grows, because the vector holds unique_ptrs; it
// dies when the request is removed. The names are copied.
ChatRequest* ChatClient::CreateRequest(int32_t kind, const char* name1, const char* name2, Any callback,
                                       void* param) {
  auto r = std::make_unique<ChatRequest>();
  r->kind = kind;
  r->deadline = Now() + kRequestTimeoutMs;
  r->name1 = Opt(name1);
  r->name2 = Opt(name2);
  r->callback = callback;
  r->param = param;
  r->id = NextRequestId();
  requests_.push_back(std::move(r));
  return requests_.back().get();
}

bool ChatClient::IsRequestPending(int32_t requestId) const {
  for (const auto& r : requests_)
    if (r->id == requestId) return true;
  return false;
}

// Requests are tried oldest first, each against the patterns in turn, so age counts before pattern
// order. A null pattern name matches just the requests stored without a name.
ChatRequest* ChatClient::FindRequest(const Pattern* patterns, size_t count) {
  for (const auto& r : requests_)
    for (size_t i = 0; i < count; ++i) {
      const Pattern& p = patterns[i];
      if (r->kind != p.kind) continue;
      if (p.name1 ? !(r->name1 && SameText(r->name1->c_str(), p.name1)) : r->name1.has_value()) continue;
      // Each match restarts the time-out, so an answer spread over many lines does not expire
      // halfway.
      r->deadline = Now() + kRequestTimeoutMs;
      return r.get();
    }
  return nullptr;
}

ChatRequest* ChatClient::FindRequest(int32_t kind, const char* name1) {
  const Pattern p{kind, name1};
  return FindRequest(&p, 1);
}

void ChatClient::RemoveRequest(ChatRequest* request) {
  for (size_t i = 0; i < requests_.size(); ++i)
    if (requests_[i].get() == request) {
      requests_.erase(requests_.begin() + ptrdiff_t(i));
      return;
    }
}

// Turns a request into a queued callback with the same id, so that Wait can go on tracking it, and
// then destroys the request; the pointer must not be used afterwards. A request without a callback
// is simply removed.
void ChatClient::CompleteRequest(ChatRequest* request, ChatCallbackEntry&& result) {
  static constexpr struct {
    int32_t kind, type;
  } kTypes[] = {{ChatRequest::kJoin, ChatCallbackEntry::kJoinResult},
                {ChatRequest::kNames, ChatCallbackEntry::kUserList},
                {ChatRequest::kWho, ChatCallbackEntry::kUserQuery},
                {ChatRequest::kUserKeys, ChatCallbackEntry::kUserKeys},
                {ChatRequest::kChannelUserKeys, ChatCallbackEntry::kChannelKeys},
                {ChatRequest::kChannelKeys, ChatCallbackEntry::kChannelKeys},
                {ChatRequest::kNewUserList, ChatCallbackEntry::kNewUserList}};
  if (request->callback) {
    for (const auto& k : kTypes)
      if (k.kind == request->kind) result.type = k.type;
    result.callback = request->callback;
    result.param = request->param;
    result.requestId = request->id;
    // A result tied to a channel would be held until the channel is joined. A join result cannot
    // wait for that, since its own delivery is what marks the channel as joined.
    result.channel.reset();
    Queue(std::move(result));
  }
  RemoveRequest(request);
}

void ChatClient::ExpireRequests() {
  const uint32_t now = Now();
  // The header has no increment, because removing a request moves the next one into slot i. A
  // request due at tick 1000 is still pending at 1000 and expires at 1001.
  for (size_t i = 0; i < requests_.size();) {
    ChatRequest* r = requests_[i].get();
    // Signed difference: the tick count wraps.
    if (int32_t(now - r->deadline) <= 0) {
      ++i;
      continue;
    }
    ChatCallbackEntry e;
    switch (r->kind) {
      case ChatRequest::kJoin:
        e.number[1] = kChatJoinTimedOut;
        e.text[0] = r->name1;
        break;
      case ChatRequest::kNames:
        e.text[0] = r->name1;
        break;
      case ChatRequest::kWho:
        e.text[0] = r->name1;
        break;
      case ChatRequest::kNewUserList:
        // Dropped without a callback, as newUserList has no result argument that could tell a
        // failure from an empty list.
        RemoveRequest(r);
        continue;
      default:
        break;
    }
    CompleteRequest(r, std::move(e));
  }
}

void ChatClient::Wait(int32_t requestId) {
  // Holding depth_ keeps Think from deleting the client between passes. FinishCall may do so at
  // the end, which is why callers use only local values after Wait.
  ++depth_;
  // A request first waits in requests_ and then, as a callback, in queue_; the wait ends when it
  // is in neither. Think also runs the time-outs, so an unanswered request ends it too.
  while (!freeRequested_ && (IsRequestPending(requestId) || IsCallbackQueued(requestId))) {
    Think(requestId);
    if (freeRequested_ || !(IsRequestPending(requestId) || IsCallbackQueued(requestId))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBlockingSleepMs));
  }
  --depth_;
  FinishCall();
}

void ChatClient::Queue(ChatCallbackEntry&& entry) {
  if (!entry.callback) return;
  queue_.Push(std::move(entry));
}

void ChatClient::QueueChannelEvent(const ChatChannel& channel, int32_t type, Any callback, ChatCallbackEntry&& e) {
  if (!callback) return;
  e.type = type;
  e.callback = callback;
  e.param = channel.callbacks.param;
  // The name is kept rather than a pointer, because the channel may be forgotten before delivery.
  // Deliver uses it to hold or discard the entry.
  e.channel = channel.name;
  Queue(std::move(e));
}

void ChatClient::Deliver(int32_t requestId) {
  uint64_t after = 0;
  for (size_t i = queue_.After(0); i < queue_.Size() && !freeRequested_; i = queue_.After(after)) {
    ChatCallbackEntry& e = queue_.At(i);
    // The scan goes on from an order value and not from an index, since Take and the callbacks
    // themselves can shift the entries.
    after = e.order;
    if (e.channel) {
      const ChatChannel* c = channels_.Find(e.channel->c_str());
      if (!c) {
        // The channel has been forgotten, so its event is discarded even while waiting for some
        // other request.
        queue_.Take(i);
        continue;
      }
      // The entry stays queued; what arrived ahead of the join result is delivered in a later
      // pass.
      if (!c->joined) continue;
    }
    if (requestId != 0 && e.requestId != requestId) continue;
    // Moved out before the call, because the callback can change the queue and leave e dangling.
    ChatCallbackEntry taken = queue_.Take(i);
    // Marked before the call, so the join callback already finds the channel joined and events
    // queued behind it can follow in this pass. A name without a record is ignored.
    if (taken.type == ChatCallbackEntry::kJoinResult && taken.text[0]) SetChannelJoined(taken.text[0]->c_str());
    Call(taken);
    if (requestId != 0) break;
  }
}

// The texts, lists and modes handed out point into the entry, so a callback that wants to keep
// them must copy them. Each case must restore the type under which the callback was stored.
void ChatClient::Call(ChatCallbackEntry& e) {
  const char* t0 = Ptr(e.text[0]);
  const char* t1 = Ptr(e.text[1]);
  const char* t2 = Ptr(e.text[2]);
  const char* t3 = Ptr(e.text[3]);
  const int32_t n0 = e.number[0], n1 = e.number[1];
  const PointerList list0(e.list[0]), list1(e.list[1]);
  const int32_t* modes = e.modes.empty() ? nullptr : e.modes.data();
  using CC = ChatChannelCallbacks;
  using GC = ChatGlobalCallbacks;
  switch (e.type) {
    case ChatCallbackEntry::kRawLine: As<decltype(GC::rawLine)>(e.callback)(this, t0, e.param); break;
    case ChatCallbackEntry::kDisconnected: As<decltype(GC::disconnected)>(e.callback)(this, t0, e.param); break;
    case ChatCallbackEntry::kPrivateMessage:
      As<decltype(GC::privateMessage)>(e.callback)(this, t0, t1, n0, e.param);
      break;
    case ChatCallbackEntry::kInvited: As<decltype(GC::invited)>(e.callback)(this, t0, t1, e.param); break;
    case ChatCallbackEntry::kChannelMessage:
      As<decltype(CC::channelMessage)>(e.callback)(this, t0, t1, t2, n0, e.param);
      break;
    case ChatCallbackEntry::kKicked: As<decltype(CC::kicked)>(e.callback)(this, t0, t1, t2, e.param); break;
    case ChatCallbackEntry::kUserJoined: As<decltype(CC::userJoined)>(e.callback)(this, t0, t1, n0, e.param); break;
    case ChatCallbackEntry::kUserParted:
      As<decltype(CC::userParted)>(e.callback)(this, t0, t1, n0, t2, t3, e.param);
      break;
    case ChatCallbackEntry::kUserChangedNick:
      As<decltype(CC::userChangedNick)>(e.callback)(this, t0, t1, t2, e.param);
      break;
    case ChatCallbackEntry::kTopicChanged: As<decltype(CC::topicChanged)>(e.callback)(this, t0, t1, e.param); break;
    case ChatCallbackEntry::kChannelModeChanged:
      As<decltype(CC::channelModeChanged)>(e.callback)(this, t0, &e.mode, e.param);
      break;
    case ChatCallbackEntry::kUserModeChanged:
      As<decltype(CC::userModeChanged)>(e.callback)(this, t0, t1, n0, e.param);
      break;
    case ChatCallbackEntry::kUserListUpdated: As<decltype(CC::userListUpdated)>(e.callback)(this, t0, e.param); break;
    // Both numbers go to the callback: on a time-out, n1 is the kChatJoinTimedOut that
    // ExpireRequests put in number[1].
    case ChatCallbackEntry::kJoinResult: As<ChatJoinCallback>(e.callback)(this, n0, n1, t0, e.param); break;
    case ChatCallbackEntry::kUserList:
      As<ChatUserListCallback>(e.callback)(this, n0, t0, n1, list0.Data(), modes, e.param);
      break;
    case ChatCallbackEntry::kUserQuery: As<ChatUserQueryCallback>(e.callback)(this, n0, t0, t1, t2, e.param); break;
    case ChatCallbackEntry::kNickError: As<ChatNickErrorCallback>(e.callback)(this, n0, t0, e.param); break;
    case ChatCallbackEntry::kNewUserList:
      As<decltype(CC::newUserList)>(e.callback)(this, t0, n1, list0.Data(), modes, e.param);
      break;
    case ChatCallbackEntry::kBroadcastKeyChanged:
      As<decltype(CC::broadcastKeyChanged)>(e.callback)(this, t0, t1, t2, t3, e.param);
      break;
    case ChatCallbackEntry::kUserKeys:
      As<ChatUserKeysCallback>(e.callback)(this, n0, t0, n1, list0.Data(), list1.Data(), e.param);
      break;
    case ChatCallbackEntry::kChannelKeys:
      As<ChatChannelKeysCallback>(e.callback)(this, n0, t0, t1, n1, list0.Data(), list1.Data(), e.param);
      break;
    default: break;
  }
}
