// ChatClient: what every received command and reply does.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "online/ChatClient.h"
#include "online/ChatRequest.h"
#include "online/OnlineUtilities.h"

namespace {

using Any = ChatCallbackEntry::AnyCallback;
// Lets callbacks of different signatures share one field of an entry. The result must be cast back
// to the original type before it is called; C++ leaves a call through the wrong function type
// undefined, so every entry also needs the matching type.
template <typename F>
Any ToAny(F f) {
  return reinterpret_cast<Any>(f);
}

// Letter case is ignored, as IRC names need, but "[" and "{" stay different characters here,
// although some IRC servers treat them as one.
bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The pointer leads into the message, so text that has to outlive the handler must be copied. A
// line without a prefix nick gives an empty string, not null.
const char* SenderNick(const ChatMessage& m) { return m.prefixNick ? m.prefixNick->c_str() : ""; }

// One field of a key reply: "\" and the text up to the next "\" or the end.
bool NextField(const char*& p, std::string& out) {
  // False leaves both p and out untouched, so callers that reuse a string have to clear it
  // themselves. An empty field still counts: "\a\\b" reads as "a", "" and "b".
  if (*p != '\\') return false;
  const char* from = ++p;
  while (*p && *p != '\\') ++p;
  out.assign(from, p);
  return true;
}

// One letter of a mode string. argument points into the message's parameters and is null when the
// letter takes none or the parameters have run out, so test it before use.
struct Change {
  char letter;
  bool set;
  const char* argument;
};

// The mode string at params[at] with the parameters after it as arguments;
// false when it begins with neither "+" nor "-".
bool ReadModes(const ChatMessage& m, size_t at, std::vector<Change>& out) {
  const char* modes = m.Param(at);
  if (*modes != '+' && *modes != '-') return false;
  size_t next = at + 1;
  bool set = true;
  for (const char* p = modes; *p; ++p) {
    // A sign holds for all letters up to the next sign: "+nt-m" sets n and t and clears m.
    if (*p == '+' || *p == '-') {
      set = *p == '+';
      continue;
    }
    // A letter outside this set is dropped and takes no argument with it, so the arguments after
    // it stay with their own letters.
    if (!std::strchr("biklmnopstuvw", *p)) continue;
    const char* argument = nullptr;
    // Arguments are handed out in letter order: "+ov alice bob" gives alice to o and bob to v.
    // With too few parameters the later letters keep a null argument.
    if (std::strchr("bklov", *p) && next < m.ParamCount()) argument = m.Param(next++);
    out.push_back({*p, set, argument});
  }
  return true;
}

// Changes only the fields whose letters occur, so the same code serves an update of a known mode
// (OnMode) and the filling of a fresh one (OnChannelMode). Letters such as k, o and v are no part
// of the mode struct and fall through.
void Apply(const std::vector<Change>& changes, ChatChannelMode& mode) {
  for (const Change& c : changes) {
    const int32_t v = c.set ? 1 : 0;
    switch (c.letter) {
      case 'i': mode.inviteOnly = v; break;
      case 'p': mode.privateMode = v; break;
      case 's': mode.secret = v; break;
      case 'm': mode.moderated = v; break;
      case 'n': mode.noExternalMessages = v; break;
      case 't': mode.onlyOpsChangeTopic = v; break;
      // The limit is 0 when it is cleared or comes without a number.
      case 'l': mode.limit = c.set && c.argument ? std::atoi(c.argument) : 0; break;
      default: break;
    }
  }
}

// A nick with its leading "@" or "+" read as modes.
const char* StripModes(const char* nick, int32_t& modes) {
  // At most one leading character is taken off. The result points into the argument and is valid
  // only as long as that is.
  modes = 0;
  if (*nick == '@') modes = kChatOperator;
  if (*nick == '+') modes = kChatVoice;
  return modes ? nick + 1 : nick;
}

// The output is always ended with 0, and text that does not fit is cut: with size 4, "alice"
// becomes "ali". size must be at least 1, since the end byte is written in any case.
void CopyCut(char* out, size_t size, const char* text) {
  size_t n = 0;
  while (text[n] && n + 1 < size) ++n;
  std::memcpy(out, text, n);
  out[n] = 0;
}

std::string Limit(const char* text, size_t max) {
  const size_t n = std::strlen(text);
  return std::string(text, n < max ? n : max);
}

// The order must match kCommandNames entry for entry, because Dispatch uses the index found there
// as the enum value. A new command needs a line in both; a name left out at the end would leave a
// null pointer for Same to read.
enum Command : int32_t {
  kPrivmsg, kNotice, kUtm, kAtm, kPing, kNick, kJoin, kPart, kKick, kQuit, kKill, kTopic, kMode, kError,
  kInvite, k353, k366, k332, k331, k352, k302, k321, k322, k323, k324, k311, k319, k318, k367, k368,
  k001, k315, k700, k701, k702, k703, k704, k705, k706, k433, k403, k405, k471, k473, k474, k475, k476,
  k401, k432, kCommandCount
};
// Looked up in this order, whatever the letter case.
constexpr const char* kCommandNames[kCommandCount] = {
    "PRIVMSG", "NOTICE", "UTM", "ATM", "PING", "NICK", "JOIN", "PART", "KICK", "QUIT", "KILL", "TOPIC",
    "MODE", "ERROR", "INVITE", "353", "366", "332", "331", "352", "302", "321", "322", "323", "324", "311",
    "319", "318", "367", "368", "001", "315", "700", "701", "702", "703", "704", "705", "706", "433", "403",
    "405", "471", "473", "474", "475", "476", "401", "432"};

}  // namespace

// Each line goes to at most one handler. The handlers check the parameter count themselves and
// drop a line of another shape without an answer, so nothing needs checking here.
void ChatClient::Dispatch(const ChatMessage& m) {
  int32_t command = 0;
  while (command < kCommandCount && !Same(kCommandNames[command], m.command.c_str())) ++command;
  // A name that was not found leaves command at kCommandCount, which has no case and ends in
  // default, as do listed replies without a handler such as 401.
  switch (command) {
    case kPrivmsg: OnText(m, kChatNormal); break;
    case kNotice: OnText(m, kChatNotice); break;
    case kUtm: OnText(m, kChatUtm); break;
    case kAtm: OnText(m, kChatAtm); break;
    case kPing: OnPing(m); break;
    case kNick: OnNick(m); break;
    case kJoin: OnJoin(m); break;
    case kPart: OnPart(m); break;
    case kKick: OnKick(m); break;
    case kQuit: OnQuitOrKill(m, false); break;
    case kKill: OnQuitOrKill(m, true); break;
    case kTopic: OnTopic(m); break;
    case kMode: OnMode(m); break;
    case kError: OnError(m); break;
    case kInvite: OnInvite(m); break;
    case k353: OnNames(m); break;
    case k366: OnEndOfNames(m); break;
    case k332: OnTopicReply(m, false); break;
    case k331: OnTopicReply(m, true); break;
    case k324: OnChannelMode(m); break;
    case k352: OnWhoReply(m); break;
    case k315: OnEndOfWho(m); break;
    case k302: OnUserIp(m); break;
    case k001: OnWelcome(m); break;
    case k700: OnUserKeys(m); break;
    case k701: OnEndOfUserKeys(m); break;
    case k702: OnChannelUserKeys(m); break;
    case k703: OnEndOfChannelUserKeys(m); break;
    case k704: OnChannelKeys(m); break;
    case k705: OnCrypt(m); break;
    case k433: OnNickInUse(m); break;
    case k432: OnBadNick(m); break;
    case k403: OnNoSuchChannel(m); break;
    case k405: OnJoinFailure(m, kChatJoinTooManyChannels); break;
    case k471: OnJoinFailure(m, kChatJoinFull); break;
    case k473: OnJoinFailure(m, kChatJoinInviteOnly); break;
    case k474: OnJoinFailure(m, kChatJoinBanned); break;
    case k475: OnJoinFailure(m, kChatJoinBadPassword); break;
    case k476: OnJoinFailure(m, kChatJoinBadMask); break;
    default: break;  // unknown, or replies to requests this client never makes
  }
}

// ---------------------------------------------------------------------------
// Login.

void ChatClient::OnPing(const ChatMessage& m) { SendFormat("PONG %s", m.rest ? m.rest->c_str() : ""); }

void ChatClient::OnCrypt(const ChatMessage& m) {
  // Counts once, after our CRYPT, and only with two challenges to key the
  // ciphers with: an empty one (or no secret key) leaves nothing to key.
  if (!cryptSent_ || m.ParamCount() != 3 || m.params[1].empty() || m.params[2].empty() || secretKey_.empty())
    return;
  // Each challenge is combined by XOR with the secret key, which repeats when it is shorter: with
  // a key of 6 bytes, challenge byte 7 meets key byte 1. The first challenge keys the sending
  // direction, the second the receiving one.
  std::string send = m.params[1], receive = m.params[2];
  for (size_t i = 0; i < send.size(); ++i) send[i] = char(send[i] ^ secretKey_[i % secretKey_.size()]);
  for (size_t i = 0; i < receive.size(); ++i) receive[i] = char(receive[i] ^ secretKey_[i % secretKey_.size()]);
  const bool keyed = socket_.StartCipher(reinterpret_cast<const uint8_t*>(send.data()), send.size(),
                                         reinterpret_cast<const uint8_t*>(receive.data()), receive.size());
  // Stands before the test of keyed so that the derived key bytes are wiped on failure too.
  ChatChannelTable::Wipe(send);
  ChatChannelTable::Wipe(receive);
  if (!keyed) return;
  // Cleared only after the ciphers have started; from then on another 705 fails the first test
  // above and cannot key the stream again.
  cryptSent_ = false;
  ChatChannelTable::Wipe(secretKey_);
  // Sent after StartCipher. The 302 reply carries the login on: OnUserIp handles it and calls
  // Login.
  Send("USRIP");
}

// Takes the client's own address from the reply, lets the owner's callback adjust the user name
// with it, and goes on to Login. Without a callback or an "@" the user name stays as it is and
// Login still follows.
void ChatClient::OnUserIp(const ChatMessage& m) {
  if (m.ParamCount() < 1) return;
  const std::string& text = m.params.back();
  const size_t at = text.rfind('@');
  if (at != std::string::npos && fillInUserCallback_) {
    // The address the server sees, dotted, after the last "@".
    uint32_t parts[4] = {};
    int count = 0;
    const char* p = text.c_str() + at + 1;
    bool valid = true;
    while (valid && count < 4) {
      if (*p < '0' || *p > '9') {
        valid = false;
        break;
      }
      uint32_t v = 0;
      // The cap keeps a long run of digits from overflowing: from the fifth digit on v is simply
      // 256, which the range test below refuses. "1234" reaches 1234 and is refused there as well.
      for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) v = digits < 4 ? v * 10 + uint32_t(*p - '0') : 256;
      parts[count++] = v;
      if (v > 255) valid = false;
      if (count < 4) {
        // At the end of the text p may step past the final 0, but valid is false by then and the
        // loop ends before p is read again.
        if (*p != '.') valid = false;
        ++p;
      }
    }
    const uint32_t hostOrder = valid ? parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3] : 0;
    // The callback edits this buffer in place. It starts with the present user name, so a callback
    // that writes nothing keeps that name, cut to 127 characters.
    char userOut[128] = {};
    CopyCut(userOut, sizeof userOut, user_.c_str());
    fillInUserCallback_(this, OnlineUtilities::ToNetworkOrder(hostOrder), userOut, param_);
    // The callback may have filled all 128 bytes, and the assignment below needs an end byte.
    userOut[sizeof userOut - 1] = 0;
    user_ = userOut;
  }
  Login();
}

void ChatClient::OnWelcome(const ChatMessage& m) {
  // The test of connecting_ makes the welcome count once; a second 001 neither changes the nick
  // nor repeats the callback.
  if (m.ParamCount() != 2 || !connecting_) return;
  // The server has the last word on the nick, for instance when it cut the one asked for. Later
  // tests for "is this me" compare with nick_, so it has to be the server's form.
  if (m.params[0] != nick_) nick_ = Limit(m.Param(0), kMaxNick);
  // Both flags change before the callback, which is called directly and not through the queue, so
  // that it already finds the client connected and may send.
  connecting_ = false;
  connected_ = true;
  if (connectCallback_) connectCallback_(this, 1, param_);
}

void ChatClient::OnNickInUse(const ChatMessage& m) {
  // Counts only during login. The refused nick is the second parameter; the first is the name by
  // which the server addresses this client.
  if (m.ParamCount() == 3 && connecting_) ReportNickError(kChatNickInUse, m.Param(1));
}

void ChatClient::OnBadNick(const ChatMessage& m) {
  if (m.ParamCount() >= 2 && connecting_) ReportNickError(kChatNickInvalid, m.Param(1));
}

void ChatClient::OnError(const ChatMessage& m) {
  if (m.ParamCount() != 1) return;
  ReportLost(m.Param(0));
  socket_.SetState(ChatSocket::kClosed);
}

// ---------------------------------------------------------------------------
// Messages.

void ChatClient::OnText(const ChatMessage& m, int32_t type) {
  if (m.ParamCount() != 2) return;
  const char* target = m.Param(0);
  std::string text = m.params[1];
  // A text framed in \001 is a CTCP command. "\001ACTION waves\001" loses its last byte, has its
  // space at index 7, and becomes the action "waves"; another command with arguments is dropped.
  // The cast is needed because isalpha is undefined for negative char values.
  if (type == kChatNormal && text.size() >= 2 && text[0] == '\001' && std::isalpha(uint8_t(text[1])) &&
      text.back() == '\001') {
    text.pop_back();
    const size_t space = text.find(' ');
    if (space != std::string::npos) {
      if (text.compare(1, space - 1, "ACTION") != 0) return;
      type = kChatAction;
      text.erase(0, space + 1);
    }
  }
  const char* sender = SenderNick(m);
  // A text addressed to the own nick is private and goes to the global callback; any other target
  // is looked up as a channel.
  if (Same(target, nick_.c_str())) {
    if (!global_.privateMessage) return;
    ChatCallbackEntry e;
    e.type = ChatCallbackEntry::kPrivateMessage;
    e.callback = ToAny(global_.privateMessage);
    e.param = global_.param;
    e.text[0] = std::string(sender);
    e.text[1] = std::move(text);
    e.number[0] = type;
    Queue(std::move(e));
    return;
  }
  const ChatChannel* c = channels_.Find(target);
  // Texts for a channel not in the table, or one whose owner did not ask for messages, end here
  // before anything is copied.
  if (!c || !c->callbacks.channelMessage) return;
  ChatCallbackEntry e;
  e.text[0] = c->name;
  e.text[1] = std::string(sender);
  e.text[2] = std::move(text);
  e.number[0] = type;
  QueueChannelEvent(*c, ChatCallbackEntry::kChannelMessage, ToAny(c->callbacks.channelMessage), std::move(e));
}

void ChatClient::OnInvite(const ChatMessage& m) {
  if (m.ParamCount() != 2 || !global_.invited) return;
  ChatCallbackEntry e;
  e.type = ChatCallbackEntry::kInvited;
  e.callback = ToAny(global_.invited);
  e.param = global_.param;
  // The first parameter is the invited nick, the second the channel.
  e.text[0] = m.params[1];
  e.text[1] = std::string(SenderNick(m));
  Queue(std::move(e));
}

// ---------------------------------------------------------------------------
// Channels and users.

void ChatClient::OnJoin(const ChatMessage& m) {
  if (m.ParamCount() != 1) return;
  const char* channel = m.Param(0);
  int32_t modes = 0;
  const char* nick = StripModes(SenderNick(m), modes);
  // The own JOIN is the server's consent to a join under way. It creates the channel entry; a JOIN
  // of anyone else only adds a user to a channel that exists.
  if (nick_ == nick && channels_.IsJoining(channel)) {
    ChatRequest* r = FindRequest(ChatRequest::kJoin, channel);
    ChatChannel* c = channels_.Add(channel);
    // The request has carried the callbacks and the password until now, and the channel takes them
    // over. r->joined marks the request only; the channel's own joined flag stays off here, and
    // OnEndOfNames completes the join.
    if (r) {
      c->callbacks = r->channelCallbacks;
      c->password = r->password;
      r->joined = true;
    }
    channels_.RemoveJoining(channel);
    // The 324 reply to this fills in the channel's mode, see OnChannelMode.
    SendFormat("MODE %s", c->name.c_str());
    return;
  }
  ChatChannel* c = channels_.Find(channel);
  if (!c) return;
  ChatUser u;
  u.nick = nick;
  u.modes = modes;
  if (m.prefixUser && m.prefixHost) {
    CopyCut(u.user, sizeof u.user, m.prefixUser->c_str());
    CopyCut(u.address, sizeof u.address, m.prefixHost->c_str());
    u.hasUserAndAddress = true;
  }
  // AddUser comes first on purpose: a user who arrives before the channel counts as joined is
  // still listed, only without events.
  if (!c->AddUser(u) || !c->joined) return;
  ChatCallbackEntry joined;
  joined.text[0] = c->name;
  joined.text[1] = u.nick;
  joined.number[0] = modes;
  QueueChannelEvent(*c, ChatCallbackEntry::kUserJoined, ToAny(c->callbacks.userJoined), std::move(joined));
  ChatCallbackEntry updated;
  updated.text[0] = c->name;
  QueueChannelEvent(*c, ChatCallbackEntry::kUserListUpdated, ToAny(c->callbacks.userListUpdated),
                    std::move(updated));
}

// Shared by part, kick, quit and kill. The user leaves the list even before the channel counts as
// joined, but then without events. nick is read again after RemoveUser, so it must not point into
// the removed user's record.
void ChatClient::UserParted(ChatChannel& c, const char* nick, int32_t why, const char* reason, const char* kicker) {
  c.RemoveUser(nick);
  if (!c.joined) return;
  ChatCallbackEntry parted;
  parted.text[0] = c.name;
  parted.text[1] = std::string(nick);
  parted.number[0] = why;
  parted.text[2] = std::string(reason);
  if (kicker) parted.text[3] = std::string(kicker);
  QueueChannelEvent(c, ChatCallbackEntry::kUserParted, ToAny(c.callbacks.userParted), std::move(parted));
  ChatCallbackEntry updated;
  updated.text[0] = c.name;
  QueueChannelEvent(c, ChatCallbackEntry::kUserListUpdated, ToAny(c.callbacks.userListUpdated), std::move(updated));
}

void ChatClient::OnPart(const ChatMessage& m) {
  if (m.ParamCount() < 1 || m.ParamCount() > 2) return;
  const char* nick = SenderNick(m);
  // The own PART gives no event and does not touch the channel table.
  if (nick_ == nick) return;
  if (ChatChannel* c = channels_.Find(m.Param(0))) UserParted(*c, nick, kChatLeft, m.Param(1), nullptr);
}

void ChatClient::OnKick(const ChatMessage& m) {
  if (m.ParamCount() < 2 || m.ParamCount() > 3) return;
  ChatChannel* c = channels_.Find(m.Param(0));
  if (!c) return;
  const char* kicked = m.Param(1);
  const char* kicker = SenderNick(m);
  // Someone else's kick is an ordinary departure; the rest of the method deals with the client
  // itself being kicked.
  if (!Same(kicked, nick_.c_str())) {
    UserParted(*c, kicked, kChatKicked, m.Param(2), kicker);
    return;
  }
  // The kicked callback is no event of the channel: the channel is gone
  // when it is delivered.
  if (c->callbacks.kicked) {
    ChatCallbackEntry e;
    e.type = ChatCallbackEntry::kKicked;
    e.callback = ToAny(c->callbacks.kicked);
    e.param = c->callbacks.param;
    e.text[0] = c->name;
    e.text[1] = std::string(kicker);
    e.text[2] = std::string(m.Param(2));
    Queue(std::move(e));
  }
  ForgetChannel(c->name.c_str());
}

void ChatClient::OnQuitOrKill(const ChatMessage& m, bool kill) {
  // QUIT carries only a reason and its sender is the one who leaves; KILL names the victim first
  // and the reason second.
  if (m.ParamCount() != (kill ? 2u : 1u)) return;
  const std::string nick = kill ? m.params[0] : std::string(SenderNick(m));
  const char* reason = m.Param(kill ? 1 : 0);
  channels_.ForEach([&](ChatChannel& c) {
    // Neither command names a channel, so every channel that lists the nick reports the departure,
    // and the others stay silent.
    if (c.FindUser(nick.c_str())) UserParted(c, nick.c_str(), kill ? kChatKilled : kChatQuit, reason, nullptr);
  });
}

void ChatClient::OnNick(const ChatMessage& m) {
  if (m.ParamCount() != 1 || m.params[0].empty()) return;
  // Copied because both names are used for every channel, after nick_ may already have changed.
  const std::string oldNick = SenderNick(m);
  const std::string newNick = Limit(m.Param(0), kMaxNick);
  if (Same(oldNick.c_str(), nick_.c_str())) nick_ = newNick;
  channels_.ForEach([&](ChatChannel& c) {
    // The rename takes place in each channel that has the user; only the event waits for the
    // channel to be joined.
    if (!c.RenameUser(oldNick.c_str(), newNick.c_str()) || !c.joined) return;
    ChatCallbackEntry e;
    e.text[0] = c.name;
    e.text[1] = oldNick;
    e.text[2] = newNick;
    QueueChannelEvent(c, ChatCallbackEntry::kUserChangedNick, ToAny(c.callbacks.userChangedNick), std::move(e));
  });
}

void ChatClient::OnTopic(const ChatMessage& m) {
  if (m.ParamCount() != 2) return;
  ChatChannel* c = channels_.Find(m.Param(0));
  if (!c) return;
  // The stored topic is cut to kMaxTopic, while the event below carries the full text.
  c->topic = Limit(m.Param(1), ChatChannel::kMaxTopic);
  ChatCallbackEntry e;
  e.text[0] = c->name;
  e.text[1] = m.params[1];
  QueueChannelEvent(*c, ChatCallbackEntry::kTopicChanged, ToAny(c->callbacks.topicChanged), std::move(e));
}

// The replies begin with the client's own nick, so channel and topic stand one place later than in
// a TOPIC line. For 331 the event carries an empty topic.
void ChatClient::OnTopicReply(const ChatMessage& m, bool none) {
  if (none ? m.ParamCount() < 2 : m.ParamCount() != 3) return;
  ChatChannel* c = channels_.Find(m.Param(1));
  if (!c) return;
  if (!none) c->topic = Limit(m.Param(2), ChatChannel::kMaxTopic);
  ChatCallbackEntry e;
  e.text[0] = c->name;
  e.text[1] = none ? std::string() : m.params[2];
  QueueChannelEvent(*c, ChatCallbackEntry::kTopicChanged, ToAny(c->callbacks.topicChanged), std::move(e));
}

void ChatClient::OnMode(const ChatMessage& m) {
  if (m.ParamCount() < 2) return;
  ChatChannel* c = channels_.Find(m.Param(0));
  std::vector<Change> changes;
  if (!c || !ReadModes(m, 1, changes)) return;
  for (const Change& ch : changes) {
    if (ch.letter == 'k') {
      // The old password is wiped before a new one is assigned, so that its bytes are not simply
      // left behind.
      ChatChannelTable::Wipe(c->password);
      if (ch.set && ch.argument) c->password = ch.argument;
      continue;
    }
    if ((ch.letter != 'o' && ch.letter != 'v') || !ch.argument) continue;
    ChatUser* u = c->FindUser(ch.argument);
    if (!u) continue;
    const int32_t bit = ch.letter == 'o' ? kChatOperator : kChatVoice;
    // Only the bit concerned changes: voice given to an operator leaves the operator bit set. Each
    // letter gives its own event with the modes as they stand after it, so "+ov alice alice"
    // reports alice twice.
    u->modes = ch.set ? (u->modes | bit) : (u->modes & ~bit);
    ChatCallbackEntry e;
    e.text[0] = c->name;
    e.text[1] = u->nick;
    e.number[0] = u->modes;
    QueueChannelEvent(*c, ChatCallbackEntry::kUserModeChanged, ToAny(c->callbacks.userModeChanged), std::move(e));
  }
  // Before the 324 reply the stored mode says nothing about the channel, and a change applied to
  // it would be lost when OnChannelMode replaces it.
  if (c->modeKnown) Apply(changes, c->mode);
}

void ChatClient::OnChannelMode(const ChatMessage& m) {
  if (m.ParamCount() < 3) return;
  ChatChannel* c = channels_.Find(m.Param(1));
  std::vector<Change> changes;
  if (!c || !ReadModes(m, 2, changes)) return;
  // Starts from a fresh mode because the reply describes the whole state: "+ntl 30" sets n, t and
  // a limit of 30, and the other fields keep their defaults.
  ChatChannelMode mode;
  Apply(changes, mode);
  // Only the first reply is taken. From then on OnMode keeps the mode current.
  if (c->modeKnown) return;
  c->mode = mode;
  c->modeKnown = true;
  ChatCallbackEntry e;
  e.text[0] = c->name;
  e.mode = mode;
  QueueChannelEvent(*c, ChatCallbackEntry::kChannelModeChanged, ToAny(c->callbacks.channelModeChanged),
                    std::move(e));
}

// ---------------------------------------------------------------------------
// Replies to requests.

void ChatClient::OnNames(const ChatMessage& m) {
  if (m.ParamCount() != 4) return;
  const char* channel = m.Param(2);
  // One NAMES reply can serve a join, a refresh of the user list or a plain query. The null name
  // is for a query made without a channel, which OnEndOfNames meets as "*".
  const Pattern patterns[] = {{ChatRequest::kJoin, channel},
                              {ChatRequest::kNewUserList, channel},
                              {ChatRequest::kNames, channel},
                              {ChatRequest::kNames, nullptr}};
  ChatRequest* r = FindRequest(patterns, 4);
  if (!r) return;
  // A join and a refresh write into the channel's own list. A plain query leaves the channel alone
  // and gathers names in the request only.
  ChatChannel* c = (r->kind == ChatRequest::kJoin || r->kind == ChatRequest::kNewUserList) ? channels_.Find(channel)
                                                                                          : nullptr;
  const bool listed = r->kind == ChatRequest::kNames || r->kind == ChatRequest::kNewUserList;
  const char* p = m.Param(3);
  while (*p) {
    while (*p == ' ') ++p;
    const char* from = p;
    while (*p && *p != ' ') ++p;
    // Trailing spaces bring p to the end with no word read. "@alice bob " gives alice as operator,
    // bob without modes, and stops here.
    if (p == from) break;
    const std::string word(from, p);
    int32_t modes = 0;
    const char* nick = StripModes(word.c_str(), modes);
    if (listed) {
      // The limit covers all lines of one list, as the names add up in the request until the 366.
      // nicks and modes grow together, so equal indexes belong to the same user.
      if (r->nicks.size() >= kMaxListNames) return;
      r->nicks.emplace_back(std::string(nick));
      r->modes.push_back(modes);
    }
    if (c) {
      ChatUser u;
      u.nick = nick;
      u.modes = modes;
      if (!c->AddUser(u)) return;
    }
  }
}

void ChatClient::OnEndOfNames(const ChatMessage& m) {
  if (m.ParamCount() != 3) return;
  const char* channel = m.params[1] == "*" ? nullptr : m.Param(1);
  const Pattern patterns[] = {{ChatRequest::kJoin, channel},
                              {ChatRequest::kNewUserList, channel},
                              {ChatRequest::kNames, channel}};
  ChatRequest* r = FindRequest(patterns, 3);
  if (!r) return;
  ChatCallbackEntry e;
  e.number[0] = 1;
  e.text[0] = r->name1;
  if (r->kind == ChatRequest::kJoin) {
    // Without a callback the channel is marked as joined right here, which opens it for user
    // events. The name is read before CompleteRequest takes over the request.
    if (!r->callback && r->name1) SetChannelJoined(r->name1->c_str());
  } else {
    // The count has to be read before the list is moved out below.
    e.number[1] = int32_t(r->nicks.size());
    e.list[0] = std::move(r->nicks);
    e.modes = std::move(r->modes);
  }
  CompleteRequest(r, std::move(e));
}

void ChatClient::OnJoinFailure(const ChatMessage& m, int32_t result) {
  if (m.ParamCount() != 3) return;
  ChatRequest* r = FindRequest(ChatRequest::kJoin, m.Param(1));
  if (!r) return;
  ChatCallbackEntry e;
  // Only the reason is set. number[0], which OnEndOfNames sets to 1 for success, is left alone.
  e.number[1] = result;
  e.text[0] = r->name1;
  CompleteRequest(r, std::move(e));
}

void ChatClient::OnNoSuchChannel(const ChatMessage& m) {
  if (m.ParamCount() != 3) return;
  // The same reply can answer a join or a key query for a channel's users, and a waiting join is
  // served first.
  if (FindRequest(ChatRequest::kJoin, m.Param(1))) {
    OnJoinFailure(m, kChatJoinNoSuchChannel);
    return;
  }
  for (const auto& r : requests_)
    if (r->kind == ChatRequest::kUserKeys && r->targetChannel && Same(r->targetChannel->c_str(), m.Param(1))) {
      // Completing a request can change requests_, so the loop must not go on afterwards.
      CompleteRequest(r.get(), ChatCallbackEntry{});
      return;
    }
}

void ChatClient::OnWhoReply(const ChatMessage& m) {
  if (m.ParamCount() != 8) return;
  const char* user = m.Param(2);
  const char* address = m.Param(3);
  const char* nick = m.Param(5);
  // Every channel that lists the nick learns its user name and address, whether or not a request
  // waits for the reply.
  channels_.ForEach([&](ChatChannel& c) {
    if (ChatUser* u = c.FindUser(nick)) {
      CopyCut(u->user, sizeof u->user, user);
      CopyCut(u->address, sizeof u->address, address);
      u->hasUserAndAddress = true;
    }
  });
  ChatRequest* r = FindRequest(ChatRequest::kWho, nick);
  // A null callback means that an earlier reply was already passed on, or that nobody asked to
  // hear of it.
  if (!r || !r->callback) return;
  ChatCallbackEntry e;
  e.type = ChatCallbackEntry::kUserQuery;
  e.callback = r->callback;
  e.param = r->param;
  // Queued by hand because the request stays open until its 315. The id ties the entry to the
  // request, so that Think can deliver it for that id alone.
  e.requestId = r->id;
  e.number[0] = 1;
  e.text[0] = std::string(nick);
  e.text[1] = Limit(user, sizeof ChatUser::user - 1);
  e.text[2] = Limit(address, sizeof ChatUser::address - 1);
  Queue(std::move(e));
  // Its end (315) then gives no second callback.
  r->callback = nullptr;
}

void ChatClient::OnEndOfWho(const ChatMessage& m) {
  if (m.ParamCount() != 3) return;
  ChatRequest* r = FindRequest(ChatRequest::kWho, m.Param(1));
  if (!r) return;
  // The callback is still set here only when no 352 answered, so this entry reports a failed
  // query: it has the nick but no success mark.
  ChatCallbackEntry e;
  e.text[0] = m.params[1];
  CompleteRequest(r, std::move(e));
}

void ChatClient::OnUserKeys(const ChatMessage& m) {
  if (m.ParamCount() != 4) return;
  ChatRequest* r = FindRequest(ChatRequest::kUserKeys, m.Param(2));
  if (!r) return;
  ChatCallbackEntry e;
  e.number[0] = 1;
  e.text[0] = m.params[1];
  e.number[1] = int32_t(r->keys.size());
  const char* p = m.Param(3);
  for (const std::string& key : r->keys) {
    std::string value;
    // The values come in the order in which the keys were asked for. When fields run out the value
    // stays empty: for keys a and b, "\x" gives a the value "x" and b "". Both lists thus keep the
    // same length.
    NextField(p, value);
    e.list[0].emplace_back(key);
    e.list[1].emplace_back(std::move(value));
  }
  // A query for one user is over with its first reply. One for a whole channel gets a reply per
  // user, each queued on its own, and stays open until the 701.
  if (!r->targetChannel) {
    CompleteRequest(r, std::move(e));
    return;
  }
  if (!r->callback) return;
  e.type = ChatCallbackEntry::kUserKeys;
  e.callback = r->callback;
  e.param = r->param;
  e.requestId = r->id;
  Queue(std::move(e));
}

void ChatClient::OnEndOfUserKeys(const ChatMessage& m) {
  if (m.ParamCount() < 3) return;
  ChatRequest* r = FindRequest(ChatRequest::kUserKeys, m.Param(2));
  if (!r) return;
  // The closing entry has the keys but neither nick nor values, which sets it apart from the
  // entries for single users.
  ChatCallbackEntry e;
  e.number[0] = 1;
  e.number[1] = int32_t(r->keys.size());
  for (const std::string& key : r->keys) e.list[0].emplace_back(key);
  CompleteRequest(r, std::move(e));
}

namespace {

// Values for the request's keys (a missing one as missingValue), then, when
// asked for every broadcast key or when no keys were asked, (key, value)
// pairs to the end.
void ReadKeyValues(const char* p, const std::vector<std::string>& keys, bool pairs, bool missingIsNull,
                   ChatCallbackEntry& e) {
  // With key a and pairs wanted, "\1\b_x\2" gives a = 1 and then b_x = 2. A requested key without
  // a field becomes null or an empty text, as missingIsNull says, so a caller can tell "not there"
  // from "empty".
  for (const std::string& key : keys) {
    std::string value;
    e.list[0].emplace_back(key);
    if (NextField(p, value))
      e.list[1].emplace_back(std::move(value));
    else
      e.list[1].emplace_back(missingIsNull ? ChatText() : ChatText(std::string()));
  }
  if (!pairs) return;
  for (std::string key, value; NextField(p, key);) {
    // NextField leaves value as it was when no field follows, so without the clear a last key
    // would show the value of the pair before it.
    if (!NextField(p, value)) value.clear();
    e.list[0].emplace_back(key);
    e.list[1].emplace_back(value);
  }
}

}  // namespace

void ChatClient::OnChannelUserKeys(const ChatMessage& m) {
  if (m.ParamCount() != 5) return;
  // "BCAST" in the place of the request's id marks a change the server announces by itself. No
  // request belongs to it, so it is handled before the search.
  if (m.params[3] == "BCAST") {
    Broadcast(m.Param(1), m.Param(2), m.Param(4));
    return;
  }
  ChatRequest* r = FindRequest(ChatRequest::kChannelUserKeys, m.Param(3));
  if (!r) return;
  ChatCallbackEntry e;
  e.number[0] = 1;
  e.text[0] = m.params[1];
  e.text[1] = m.params[2];
  ReadKeyValues(m.Param(4), r->keys, r->allBroadcastKeys, true, e);
  // Counted after reading, since the broadcast pairs can make the list longer than the requested
  // keys.
  e.number[1] = int32_t(e.list[0].size());
  // Replies for all users are queued one by one while the request waits for its 703; a reply for a
  // single target completes it at once.
  if (!r->allUsers) {
    CompleteRequest(r, std::move(e));
    return;
  }
  if (!r->callback) return;
  e.type = ChatCallbackEntry::kChannelKeys;
  e.callback = r->callback;
  e.param = r->param;
  e.requestId = r->id;
  Queue(std::move(e));
}

void ChatClient::OnEndOfChannelUserKeys(const ChatMessage& m) {
  if (m.ParamCount() < 3) return;
  ChatRequest* r = FindRequest(ChatRequest::kChannelUserKeys, m.Param(2));
  if (!r) return;
  ChatCallbackEntry e;
  e.number[0] = 1;
  e.text[0] = m.params[1];
  // The closing entry lists only the requested keys, without values.
  e.number[1] = int32_t(r->keys.size());
  for (const std::string& key : r->keys) e.list[0].emplace_back(key);
  CompleteRequest(r, std::move(e));
}

void ChatClient::OnChannelKeys(const ChatMessage& m) {
  if (m.ParamCount() != 4) return;
  if (m.params[2] == "BCAST") {
    Broadcast(m.Param(1), nullptr, m.Param(3));
    return;
  }
  ChatRequest* r = FindRequest(ChatRequest::kChannelKeys, m.Param(2));
  if (!r) return;
  ChatCallbackEntry e;
  e.number[0] = 1;
  e.text[0] = m.params[1];
  // When no keys were asked for, the reply has to name them itself, so it is read as pairs
  // throughout.
  ReadKeyValues(m.Param(3), r->keys, r->keys.empty() || r->allBroadcastKeys, true, e);
  e.number[1] = int32_t(e.list[0].size());
  CompleteRequest(r, std::move(e));
}

// Turns an announced key change into one channel event per key: "\b_a\1\b_c\2" gives b_a = 1 and
// b_c = 2. A null nick means a key of the channel itself, and text[1] is then left unset.
void ChatClient::Broadcast(const char* channel, const char* nick, const char* values) {
  const ChatChannel* c = channels_.Find(channel);
  if (!c || !c->callbacks.broadcastKeyChanged) return;
  for (const char* p = std::strstr(values, "b_"); p; p = std::strstr(p, "b_")) {
    const char* keyEnd = std::strchr(p, '\\');
    // A key with no "\" after it has no value and ends the reading; the pairs before it are
    // already queued.
    if (!keyEnd) return;
    const char* valueEnd = std::strchr(keyEnd + 1, '\\');
    // The last value has no "\" behind it and runs to the end of the text.
    if (!valueEnd) valueEnd = keyEnd + 1 + std::strlen(keyEnd + 1);
    ChatCallbackEntry e;
    e.text[0] = c->name;
    if (nick) e.text[1] = std::string(nick);
    e.text[2] = std::string(p, keyEnd);
    e.text[3] = std::string(keyEnd + 1, valueEnd);
    QueueChannelEvent(*c, ChatCallbackEntry::kBroadcastKeyChanged, ToAny(c->callbacks.broadcastKeyChanged),
                      std::move(e));
    // The search goes on behind the value, so a "b_" inside a value is not taken for a key.
    p = valueEnd;
  }
}
