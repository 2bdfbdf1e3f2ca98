/*
 * Turns the chat client's callbacks into comparable text and drives the client from test code.
 * Globals and Channels fill callback tables whose param is a Recorder; each callback formats its
 * arguments through Add, which appends one line there. Since Add casts param back without a check,
 * each param has to be a Recorder, and it must outlive the client using it. Login and PumpUntil
 * move a client along over the real connection, while Feed and Sent work directly on its socket's
 * buffers.
 */
#pragma once
// Callbacks that write what they are given as text lines, a manual clock and
// login helpers for the chat client's tests.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "online/ChatClient.h"
#include "tools/services/ChatService.h"

namespace chattest {

// Events written as text lines, in order.
struct EventLines {
  std::vector<std::string> events;
  // Matches the whole line, unlike Count, which takes a prefix.
  bool Has(const std::string& e) const {
    for (const std::string& x : events)
      if (x == e) return true;
    return false;
  }
  // rfind with position 0 can match only at the start of the line, so "mode #room" does not count
  // "usermode #room ...". A prefix may still cover longer names: "joined #room bob" also counts
  // bob2.
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& x : events) n += x.rfind(prefix, 0) == 0;
    return n;
  }
  // A missing event yields events.size(), past every real index, so check that an event is present
  // before comparing positions.
  size_t IndexOf(const std::string& e) const {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == e) return i;
    return events.size();
  }
};

// Can also disconnect a client from inside one of its own callbacks; both fields must be set for
// that, and it happens once.
struct Recorder : EventLines {
  ChatClient* disconnectOn = nullptr;  // a callback that disconnects this client
  std::string disconnectAfter;         // ... after recording an event beginning so
};

// Makes null printable, as passing null to %s is undefined. The temporary's c_str() lasts until
// the end of the full expression, long enough for a call to Add.
inline std::string T(const char* t) { return t ? t : "(null)"; }

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments from the third on against the format in the second.
inline void Add(void* p, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Add(void* p, const char* format, ...) {
  char line[8192];
  va_list args;
  va_start(args, format);
  // Cuts a longer event to 8191 characters and the closing zero, so very long texts will not
  // compare equal to their full form.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Recorder& r = *static_cast<Recorder*>(p);
  r.events.push_back(line);
  // An empty disconnectAfter would match each event, since every string begins with the empty one;
  // hence the explicit test.
  if (r.disconnectOn && !r.disconnectAfter.empty() && r.events.back().rfind(r.disconnectAfter, 0) == 0) {
    ChatClient* c = r.disconnectOn;
    // Cleared before the call, because callbacks run by Disconnect come back into Add and a
    // matching event would otherwise disconnect the same client again.
    r.disconnectOn = nullptr;
    ChatClient::Disconnect(c);
    // Marks that Disconnect returned to the callback; events recorded during it stand before this
    // line.
    r.events.push_back("returned");
  }
}

// Joins up to three parallel arrays of count entries: nicks bob, ann with modes 0, 2 give " bob:0
// ann:2", and a key with its value gives " level=7". Each entry brings its own leading space, so
// callers write "%d%s" and an empty list leaves no trailing blank.
inline std::string List(int32_t count, const char* const* a, const int32_t* modes, const char* const* b) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    out += " ";
    out += a ? T(a[i]) : "(null)";
    if (modes) out += ":" + std::to_string(modes[i]);
    if (b) out += "=" + T(b[i]);
  }
  return out;
}

// Strings handed straight to %s here and below are relied on to be non-null; those that may be
// null go through T.
inline void OnRaw(ChatClient*, const char* line, void* p) { Add(p, "raw %s", line); }
inline void OnDisconnected(ChatClient*, const char* reason, void* p) { Add(p, "disconnected %s", reason); }
inline void OnPrivate(ChatClient*, const char* nick, const char* text, int32_t type, void* p) {
  Add(p, "private %s %s %d", nick, text, type);
}
inline void OnInvited(ChatClient*, const char* channel, const char* nick, void* p) {
  Add(p, "invited %s %s", channel, nick);
}
inline void OnMessage(ChatClient*, const char* channel, const char* nick, const char* text, int32_t type, void* p) {
  Add(p, "message %s %s %s %d", channel, nick, text, type);
}
inline void OnKicked(ChatClient*, const char* channel, const char* nick, const char* reason, void* p) {
  Add(p, "kicked %s %s %s", channel, nick, reason);
}
inline void OnJoined(ChatClient*, const char* channel, const char* nick, int32_t modes, void* p) {
  Add(p, "joined %s %s %d", channel, nick, modes);
}
// kicker is null unless the user was kicked, so it alone goes through T.
inline void OnParted(ChatClient*, const char* channel, const char* nick, int32_t why, const char* reason,
                     const char* kicker, void* p) {
  Add(p, "parted %s %s %d %s %s", channel, nick, why, reason, T(kicker).c_str());
}
inline void OnNickChanged(ChatClient*, const char* channel, const char* oldNick, const char* newNick, void* p) {
  Add(p, "nick %s %s %s", channel, oldNick, newNick);
}
inline void OnTopic(ChatClient*, const char* channel, const char* topic, void* p) {
  Add(p, "topic %s %s", channel, topic);
}
inline void OnMode(ChatClient*, const char* channel, const ChatChannelMode* m, void* p) {
  Add(p, "mode %s i%d p%d s%d m%d n%d t%d l%d", channel, m->inviteOnly, m->privateMode, m->secret, m->moderated,
      m->noExternalMessages, m->onlyOpsChangeTopic, m->limit);
}
inline void OnUserMode(ChatClient*, const char* channel, const char* nick, int32_t modes, void* p) {
  Add(p, "usermode %s %s %d", channel, nick, modes);
}
inline void OnUpdated(ChatClient*, const char* channel, void* p) { Add(p, "updated %s", channel); }
inline void OnNewList(ChatClient*, const char* channel, int32_t count, const char* const* nicks, const int32_t* modes,
                      void* p) {
  Add(p, "newlist %s %d%s", channel, count, List(count, nicks, modes, nullptr).c_str());
}
// A null nick means the key belongs to the channel itself and is recorded as "(null)".
inline void OnBroadcastKey(ChatClient*, const char* channel, const char* nick, const char* key, const char* value,
                           void* p) {
  Add(p, "bkey %s %s %s %s", channel, T(nick).c_str(), key, value);
}
inline void OnJoinResult(ChatClient*, int32_t success, int32_t result, const char* channel, void* p) {
  Add(p, "join %d %d %s", success, result, T(channel).c_str());
}
inline void OnNames(ChatClient*, int32_t success, const char* channel, int32_t count, const char* const* nicks,
                    const int32_t* modes, void* p) {
  Add(p, "names %d %s %d%s", success, T(channel).c_str(), count, List(count, nicks, modes, nullptr).c_str());
}
inline void OnWho(ChatClient*, int32_t success, const char* nick, const char* user, const char* address, void* p) {
  Add(p, "who %d %s %s %s", success, T(nick).c_str(), T(user).c_str(), T(address).c_str());
}
inline void OnNickError(ChatClient*, int32_t type, const char* nick, void* p) { Add(p, "nickerror %d %s", type, nick); }
inline void OnUserKeys(ChatClient*, int32_t success, const char* nick, int32_t count, const char* const* keys,
                       const char* const* values, void* p) {
  Add(p, "userkeys %d %s %d%s", success, T(nick).c_str(), count, List(count, keys, nullptr, values).c_str());
}
// A null values array drops the "=" parts, which tells a reply without values ("level") from one
// with an empty value ("level=").
inline void OnChannelKeys(ChatClient*, int32_t success, const char* channel, const char* nick, int32_t count,
                          const char* const* keys, const char* const* values, void* p) {
  Add(p, "chankeys %d %s %s %d%s", success, T(channel).c_str(), T(nick).c_str(), count,
      List(count, keys, nullptr, values).c_str());
}
inline void OnConnect(ChatClient*, int32_t success, void* p) { Add(p, "connect %d", success); }

// Raw lines are recorded only on request, since they would upset tests that compare the whole
// event list.
inline ChatGlobalCallbacks Globals(Recorder& r, bool raw = false) {
  ChatGlobalCallbacks g;
  if (raw) g.rawLine = &OnRaw;
  g.disconnected = &OnDisconnected;
  g.privateMessage = &OnPrivate;
  g.invited = &OnInvited;
  g.param = &r;
  return g;
}

inline ChatChannelCallbacks Channels(Recorder& r) {
  ChatChannelCallbacks c;
  c.channelMessage = &OnMessage;
  c.kicked = &OnKicked;
  c.userJoined = &OnJoined;
  c.userParted = &OnParted;
  c.userChangedNick = &OnNickChanged;
  c.topicChanged = &OnTopic;
  c.channelModeChanged = &OnMode;
  c.userModeChanged = &OnUserMode;
  c.userListUpdated = &OnUpdated;
  c.newUserList = &OnNewList;
  c.broadcastKeyChanged = &OnBroadcastKey;
  c.param = &r;
  return c;
}

// The manual clock.
inline uint32_t& ManualNow() {
  static uint32_t now = 0;
  return now;
}
// Function form of the same clock, for use where a function pointer is needed.
inline uint32_t ManualTick() { return ManualNow(); }

// Runs Think of every client (chat or peer clients) every 2 ms until done()
// or maxMs (real time) have passed.
template <typename Client, typename F>
bool PumpUntil(std::initializer_list<Client*> clients, F done, int maxMs = 5000) {
  // Measured on the steady clock, so a client running on the manual clock still times out in real
  // time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  // Tested before the deadline and before any Think: a condition that already holds returns at
  // once, and one met by the last Think still counts. It runs on every pass, so it must bear being
  // repeated.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (Client* c : clients) c->Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
template <typename F>
bool PumpUntil(ChatClient* c, F done, int maxMs = 5000) {
  // For a braced argument C++ prefers the initializer_list overload, so this reaches the loop
  // above instead of calling itself.
  return PumpUntil({c}, done, maxMs);
}

// A client logged in to the stand-in as nick (connect callback into r).
inline ChatClient* Login(services::ChatService& server, const char* nick, Recorder& r, const char* game = nullptr,
                         const char* secret = nullptr) {
  // The login is not blocking and is pumped here instead. As a nick-error callback is given, a
  // refused nick leaves the client waiting for a retry nobody makes, and the result is null after
  // PumpUntil's 5 seconds.
  const ChatGlobalCallbacks g = Globals(r);
  ChatClient* c = ChatClient::Connect("127.0.0.1", server.Port(), nick, "user", "Real Name", game, secret, &g,
                                      &OnNickError, nullptr, &OnConnect, &r, false);
  if (!c) return nullptr;
  if (!PumpUntil(c, [&] { return c->IsConnected(); })) {
    // A client that did not get in is released here; one that is returned is the caller's to
    // disconnect.
    ChatClient::Disconnect(c);
    return nullptr;
  }
  return c;
}

// Bytes as though the server sent them, then one Think.
inline void Feed(ChatClient* c, const std::string& bytes) {
  // Enters below the cipher: once the socket is ciphered, the bytes must be enciphered by the
  // caller.
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  c->Think();
}

// What the client has queued to send, taken away.
inline std::string Sent(ChatClient* c) {
  // Copied before clearing, so each call yields only what was queued since the last one. On a
  // ciphered socket these are the enciphered bytes.
  std::string out = c->Socket().PendingOutput();
  c->Socket().ClearPendingOutput();
  return out;
}

}  // namespace chattest
