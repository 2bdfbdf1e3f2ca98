/*
 * Runs a small IRC-style chat server on the loopback address, with user and channel keys and an
 * optional cipher on each connection. One thread loops over Pump, which accepts a client, reads
 * bytes, deciphers and splits them into lines, gives each line to Handle, then sends what was
 * queued and drops closed connections. Handlers never write to a socket: they append to a
 * connection's output through Write. The public methods run on the caller's thread and share the
 * state with the service thread under one mutex. Settings, recorded lines and counters outlive
 * Stop, while connections and channels do not.
 */
#include "tools/services/ChatService.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "online/ChatCipher.h"
#include "online/ChatMessage.h"
#include "platform/TcpSocket.h"
#include "platform/UdpSocket.h"
#include "tools/services/ServicePump.h"

namespace services {

namespace {

// Names compare without letter case; maps keep them lower-cased.
std::string Lower(const std::string& s) {
  std::string out = s;
  // Only A to Z are folded, so "#Room[1]" becomes "#room[1]" and punctuation keeps its own value.
  // Each map lookup by nick or channel has to go through here, or the entry is missed.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Accepts 1 to 63 characters from the list, where the first may be neither a digit nor '-'. NICK
// relies on this to keep spaces, '#', '!' and '@' out of names, since those have a meaning in
// targets and prefixes.
bool ValidNick(const std::string& nick) {
  static const char* kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]\\`_^{|}-";
  if (nick.empty() || nick.size() > 63 || (nick[0] >= '0' && nick[0] <= '9') || nick[0] == '-') return false;
  for (char c : nick)
    if (!std::strchr(kAllowed, c)) return false;
  return true;
}

using KeyMap = std::map<std::string, std::string>;  // key -> value, in key order

// "\k\v\k\v" into the map.
void ReadPairs(const std::string& text, KeyMap& out) {
  size_t p = 0;
  // For "\a\1\b\2" the first round has p 0, keyEnd 2 and valueEnd 4 and stores a = 1; the second
  // starts at 4, finds no further backslash and stores b = 2 to the end of the text. Text that
  // does not start with a backslash gives nothing, and a repeated key keeps its last value.
  while (p < text.size() && text[p] == '\\') {
    const size_t keyEnd = text.find('\\', p + 1);
    // A last key without a value is dropped, not stored as empty.
    if (keyEnd == std::string::npos) return;
    const size_t valueEnd = text.find('\\', keyEnd + 1);
    const std::string key = text.substr(p + 1, keyEnd - p - 1);
    out[key] = text.substr(keyEnd + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - keyEnd - 1);
    if (valueEnd == std::string::npos) return;
    p = valueEnd;
  }
}

// "\k1\k2" into the list.
std::vector<std::string> ReadKeys(const std::string& text) {
  std::vector<std::string> keys;
  size_t p = 0;
  // "\a\b" gives "a" and "b". Empty names are kept, so "\a\" gives "a" and an empty key, and the
  // answer still has one value for each key asked.
  while (p < text.size() && text[p] == '\\') {
    const size_t end = text.find('\\', p + 1);
    keys.push_back(text.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1));
    if (end == std::string::npos) break;
    p = end;
  }
  return keys;
}

// A missing key reads as an empty string. Answers carry values without their names, so the empty
// value holds the place and those after it stay in step with the question.
std::string Lookup(const KeyMap& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

// All that the public methods and the service thread share. Apart from Serve and Pump, which take
// the lock themselves, the methods here expect it to be held already; the mutex is not recursive,
// so taking it again inside one of them would hang.
struct ChatService::State {
  struct Connection {
    int32_t id = 0;
    platform::SocketHandle socket = platform::kNoSocket;
    std::string nick, user, realName;
    bool registered = false;
    bool quiet = false;
    bool ciphered = false;
    bool closing = false;
    // One cipher for each direction. Both are set up by CRYPT and must then see every byte exactly
    // once and in order.
    ChatCipher receiveCipher, sendCipher;
    // Input received but not yet split into lines, already deciphered, and output waiting to be
    // sent, already enciphered.
    std::string in, out;
  };
  struct Member {
    // An id and not a pointer, so a member is looked up through ById and a null result is skipped.
    int32_t id;
    int32_t modes;  // 1 voice, 2 operator
  };
  // Lives only as long as it has members: whoever removes the last one erases the channel, and its
  // topic, key, limit, flags and stored keys go with it.
  struct Channel {
    std::string name;
    std::vector<Member> members;
    std::string topic, key;
    int32_t limit = 0;
    std::string flags;  // of "imnpst"
    KeyMap keys;
    std::map<std::string, KeyMap> userKeys;  // by lower-cased nick
  };

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
  // Atomic because Serve reads it without taking the lock.
  std::atomic<bool> stop{false};
  std::thread thread;
  std::string secretKey, challenge1, challenge2;
  bool silent = false, byteByByte = false;
  std::string seenAddress = "127.0.0.1";
  // Numeric to answer a JOIN with, by lower-cased channel name.
  std::map<std::string, int32_t> refusals;
  // The keys GETKEY reads, by lower-cased nick. They belong to the user everywhere, unlike a
  // channel's own userKeys.
  std::map<std::string, KeyMap> userKeys;
  // Held by pointer so that a Connection stays at its address when the vector grows.
  std::vector<std::unique_ptr<Connection>> connections;
  std::map<std::string, Channel> channels;  // by lower-cased name
  std::vector<std::string> lines;
  std::function<void(const std::string&)> observer;
  // Ids start at 1 and are not reused after a restart, so -1 can stand for "leave nobody out" in
  // ToChannel.
  int32_t nextId = 1;
  uint32_t accepted = 0;
  uint32_t challengeCounter = 0;

  void Serve();
  bool Pump();  // one pass over every socket; true when anything moved
  void Write(Connection& c, const std::string& line);
  void Reply(Connection& c, const std::string& numericAndText);
  void Handle(Connection& c, const std::string& line);
  Connection* ByNick(const std::string& nick);
  Connection* ById(int32_t id);
  std::string Prefix(const Connection& c) const { return ":" + c.nick + "!" + c.user + "@127.0.0.1"; }
  void ToChannel(Channel& ch, const std::string& line, int32_t except, bool membershipEvent);
  void Names(Connection& c, Channel& ch);
  void Leave(int32_t id, Channel& ch);
  void Close(Connection& c);
  void Join(Connection& c, const ChatMessage& m);
  void Mode(Connection& c, const ChatMessage& m);
  void Keys(Connection& c, const ChatMessage& m);
};

// Finds registered connections only: a client that has sent NICK but not yet USER cannot be
// written to by name.
ChatService::State::Connection* ChatService::State::ByNick(const std::string& nick) {
  for (auto& c : connections)
    if (c->registered && strcasecmp(c->nick.c_str(), nick.c_str()) == 0) return c.get();
  return nullptr;
}

ChatService::State::Connection* ChatService::State::ById(int32_t id) {
  for (auto& c : connections)
    if (c->id == id) return c.get();
  return nullptr;
}

void ChatService::State::Write(Connection& c, const std::string& line) {
  if (c.closing && c.socket == platform::kNoSocket) return;
  std::string bytes = line + "\r\n";
  // Enciphering happens when the line is queued, not when it is sent. The queue must therefore go
  // out in order, and dropping part of it would put the two ends out of step unless the connection
  // is closing too.
  if (c.ciphered) c.sendCipher.Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  c.out += bytes;
}

void ChatService::State::Reply(Connection& c, const std::string& text) {
  Write(c, std::string(":") + kServerName + " " + text);
}

// Pass the sender's id as except to spare it an echo, or -1 to reach every member. membershipEvent
// marks lines about coming and going, which quiet users are not sent.
void ChatService::State::ToChannel(Channel& ch, const std::string& line, int32_t except, bool membershipEvent) {
  for (const Member& m : ch.members) {
    Connection* to = ById(m.id);
    if (!to || m.id == except) continue;
    // Quiet users hear of no one else coming and going.
    if (membershipEvent && to->quiet) continue;
    Write(*to, line);
  }
}

void ChatService::State::Names(Connection& c, Channel& ch) {
  std::string names;
  for (const Member& m : ch.members) {
    const Connection* u = ById(m.id);
    if (!u) continue;
    if (!names.empty()) names += ' ';
    // Operator wins over voice, so a member with both bits (modes 3) is shown with "@" alone.
    names += (m.modes & 2) ? "@" : (m.modes & 1) ? "+" : "";
    names += u->nick;
  }
  Reply(c, "353 " + c.nick + " = " + ch.name + " :" + names);
  Reply(c, "366 " + c.nick + " " + ch.name + " :End of /NAMES list.");
}

// Removes the member but leaves the channel in the map even when it is now empty; the caller has
// to check and erase it.
void ChatService::State::Leave(int32_t id, Channel& ch) {
  for (size_t i = 0; i < ch.members.size(); ++i)
    if (ch.members[i].id == id) {
      ch.members.erase(ch.members.begin() + ptrdiff_t(i));
      return;
    }
}

// Takes the connection out of its channels and marks it. The object and its socket stay until Pump
// drops closed connections, so references to it held further up the call remain valid, and output
// already queued is kept unless the caller clears it.
void ChatService::State::Close(Connection& c) {
  for (auto it = channels.begin(); it != channels.end();) {
    Leave(c.id, it->second);
    // Erasing returns the next iterator, which keeps the loop valid while channels disappear.
    it = it->second.members.empty() ? channels.erase(it) : std::next(it);
  }
  c.closing = true;
}

void ChatService::State::Join(Connection& c, const ChatMessage& m) {
  const std::string name = m.Param(0), key = m.Param(1);
  auto refusal = refusals.find(Lower(name));
  int32_t numeric = 0;
  // The first reason found is the one sent: a bad name (476), then a set refusal, then the
  // channel's own key (475), limit (471) and invite-only flag (473). A refusal of 0 refuses
  // nothing.
  if (name.empty() || name[0] != '#') numeric = 476;
  else if (refusal != refusals.end()) numeric = refusal->second;
  auto it = channels.find(Lower(name));
  if (!numeric && it != channels.end()) {
    Channel& ch = it->second;
    // Joining a channel one is already in is ignored without an answer, so a member is never
    // listed twice.
    for (const Member& mm : ch.members)
      if (mm.id == c.id) return;
    if (!ch.key.empty() && ch.key != key) numeric = 475;
    else if (ch.limit > 0 && int32_t(ch.members.size()) >= ch.limit) numeric = 471;
    else if (ch.flags.find('i') != std::string::npos) numeric = 473;
  }
  if (numeric) {
    Reply(c, std::to_string(numeric) + " " + c.nick + " " + name + " :Cannot join channel");
    return;
  }
  if (it == channels.end()) {
    it = channels.emplace(Lower(name), Channel{}).first;
    it->second.name = name;
  }
  Channel& ch = it->second;
  // The member list is still empty for whoever creates the channel, who becomes its operator (2);
  // later members start with no modes.
  ch.members.push_back({c.id, ch.members.empty() ? 2 : 0});
  Write(c, Prefix(c) + " JOIN " + ch.name);
  // The joiner has had its own JOIN from the line above, even if quiet, so it is left out here.
  ToChannel(ch, Prefix(c) + " JOIN " + ch.name, c.id, true);
  if (!ch.topic.empty()) Reply(c, "332 " + c.nick + " " + ch.name + " :" + ch.topic);
  Names(c, ch);
}

void ChatService::State::Mode(Connection& c, const ChatMessage& m) {
  const std::string target = m.Param(0);
  // A target equal to the sender's own nick is a user mode, of which only "+q" and "-q" do
  // anything; any other target is taken as a channel name.
  if (strcasecmp(target.c_str(), c.nick.c_str()) == 0) {
    const std::string modes = m.Param(1);
    if (modes == "+q") c.quiet = true;
    if (modes == "-q" && c.quiet) {
      c.quiet = false;
      // While quiet the user was not told of joins, so its member lists may be out of date; each
      // channel it is in sends the names again.
      for (auto& [lower, ch] : channels)
        for (const Member& mm : ch.members)
          if (mm.id == c.id) {
            Names(c, ch);
            break;
          }
    }
    return;
  }
  auto it = channels.find(Lower(target));
  if (it == channels.end()) {
    Reply(c, "403 " + c.nick + " " + target + " :No such channel");
    return;
  }
  Channel& ch = it->second;
  if (m.ParamCount() < 2) {
    // Letters and their values are gathered apart because all letters come first: flags "nt" with
    // key "pw" and limit 10 give "+ntkl pw 10".
    std::string flags = "+" + ch.flags, args;
    if (!ch.key.empty()) flags += 'k', args += " " + ch.key;
    if (ch.limit > 0) flags += 'l', args += " " + std::to_string(ch.limit);
    Reply(c, "324 " + c.nick + " " + ch.name + " " + flags + args);
    return;
  }
  const std::string modes = m.Param(1);
  // Parameters 0 and 1 are the channel and the letters, so arguments start at 2. They are handed
  // out in order: "+ov ann bob" makes ann operator and bob voiced.
  size_t next = 2;
  bool set = true;
  std::string applied = modes, args;
  for (char letter : modes) {
    if (letter == '+' || letter == '-') {
      set = letter == '+';
      continue;
    }
    std::string argument;
    // These letters take an argument for '-' as well as '+', if one is left. A 'b' uses up its
    // argument and is passed on to the members, but nothing is stored for it.
    if (std::strchr("bklov", letter) && next < m.ParamCount()) {
      argument = m.Param(next++);
      args += " " + argument;
    }
    if (letter == 'k') ch.key = set ? argument : std::string();
    else if (letter == 'l') ch.limit = set ? std::atoi(argument.c_str()) : 0;
    else if (letter == 'o' || letter == 'v') {
      const Connection* u = ByNick(argument);
      const int32_t bit = letter == 'o' ? 2 : 1;
      // An unknown nick, or one not in the channel, changes nobody's modes, though the MODE line
      // still goes out.
      for (Member& mm : ch.members)
        if (u && mm.id == u->id) mm.modes = set ? (mm.modes | bit) : (mm.modes & ~bit);
    } else if (std::strchr("imnpst", letter)) {
      const size_t at = ch.flags.find(letter);
      if (set && at == std::string::npos) ch.flags += letter;
      if (!set && at != std::string::npos) ch.flags.erase(at, 1);
    }
  }
  ToChannel(ch, Prefix(c) + " MODE " + ch.name + " " + applied + args, -1, false);
}

// Serves the five key commands. GETKEY comes first because its target may be a nick; the rest need
// an existing channel as their first parameter. A command with the wrong number of parameters
// falls through to the end without an answer.
void ChatService::State::Keys(Connection& c, const ChatMessage& m) {
  const std::string command = m.command;
  if (strcasecmp(command.c_str(), "GETKEY") == 0 && m.ParamCount() >= 4) {
    const std::string target = m.Param(0), id = m.Param(1);
    const std::vector<std::string> keys = ReadKeys(m.ParamCount() >= 4 ? m.params.back() : std::string());
    auto values = [&](const std::string& nick) {
      std::string out;
      const KeyMap& map = userKeys[Lower(nick)];
      // Values go out without their names, in the order asked: with a = 1 and no b, "\a\b" is
      // answered "\1\".
      for (const std::string& k : keys) out += "\\" + Lookup(map, k);
      return out;
    };
    if (!target.empty() && target[0] == '#') {
      auto it = channels.find(Lower(target));
      if (it == channels.end()) {
        Reply(c, "403 " + c.nick + " " + target + " :No such channel");
        return;
      }
      // One 700 line for each member, and a single 701 after them all. An unknown nick gets just
      // the 701, while an unknown channel gets 403 and no end line.
      for (const Member& mm : it->second.members)
        if (const Connection* u = ById(mm.id)) Reply(c, "700 " + c.nick + " " + u->nick + " " + id + " :" + values(u->nick));
    } else if (const Connection* u = ByNick(target)) {
      Reply(c, "700 " + c.nick + " " + u->nick + " " + id + " :" + values(u->nick));
    }
    Reply(c, "701 " + c.nick + " " + target + " " + id + " :End of GETKEY");
    return;
  }
  const std::string channelName = m.Param(0);
  auto it = channels.find(Lower(channelName));
  if (it == channels.end()) {
    Reply(c, "403 " + c.nick + " " + channelName + " :No such channel");
    return;
  }
  Channel& ch = it->second;
  if (strcasecmp(command.c_str(), "SETCKEY") == 0 && m.ParamCount() == 3) {
    const std::string nick = m.Param(1);
    KeyMap set;
    ReadPairs(m.params[2], set);
    std::string broadcast;
    for (auto& [k, v] : set) {
      ch.userKeys[Lower(nick)][k] = v;
      // Only keys that start with "b_" are announced to the channel; others are stored silently
      // and must be asked for.
      if (k.rfind("b_", 0) == 0) broadcast += "\\" + k + "\\" + v;
    }
    if (!broadcast.empty())
      for (const Member& mm : ch.members)
        if (Connection* u = ById(mm.id)) Reply(*u, "702 " + u->nick + " " + ch.name + " " + nick + " BCAST :" + broadcast);
    return;
  }
  if (strcasecmp(command.c_str(), "SETCHANKEY") == 0 && m.ParamCount() == 2) {
    KeyMap set;
    ReadPairs(m.params[1], set);
    std::string broadcast;
    for (auto& [k, v] : set) {
      ch.keys[k] = v;
      if (k.rfind("b_", 0) == 0) broadcast += "\\" + k + "\\" + v;
    }
    if (!broadcast.empty())
      for (const Member& mm : ch.members)
        if (Connection* u = ById(mm.id)) Reply(*u, "704 " + u->nick + " " + ch.name + " BCAST :" + broadcast);
    return;
  }
  // The values of the asked keys, then every "b_" pair when "b_*" was asked.
  auto answer = [](const KeyMap& map, const std::vector<std::string>& keys) {
    std::string out;
    bool allBroadcast = false;
    for (const std::string& k : keys) {
      if (k == "b_*") {
        allBroadcast = true;
        continue;
      }
      out += "\\" + Lookup(map, k);
    }
    if (allBroadcast)
      for (auto& [k, v] : map)
        if (k.rfind("b_", 0) == 0) out += "\\" + k + "\\" + v;
    return out;
  };
  if (strcasecmp(command.c_str(), "GETCKEY") == 0 && m.ParamCount() == 5) {
    const std::string nick = m.Param(1), id = m.Param(2);
    const std::vector<std::string> keys = ReadKeys(m.params[4]);
    for (const Member& mm : ch.members) {
      const Connection* u = ById(mm.id);
      // "*" asks for every member; a nick narrows it to that one, and if it is not in the channel
      // only the 703 end line is sent.
      if (!u || (nick != "*" && strcasecmp(nick.c_str(), u->nick.c_str()) != 0)) continue;
      // The server keeps each user's "username" (the USER line's) itself.
      KeyMap map = ch.userKeys[Lower(u->nick)];
      // Filled into the copy alone, so the name is not stored among the channel's keys, and a
      // "username" set with SETCKEY takes precedence.
      if (!map.count("username")) map["username"] = u->user;
      Reply(c, "702 " + c.nick + " " + ch.name + " " + u->nick + " " + id + " :" + answer(map, keys));
    }
    Reply(c, "703 " + c.nick + " " + ch.name + " " + id + " :End of GETCKEY");
    return;
  }
  if (strcasecmp(command.c_str(), "GETCHANKEY") == 0 && m.ParamCount() == 4) {
    const std::string id = m.Param(1), keyText = m.params[3];
    std::string values;
    // "*" sends every channel key as a name and value pair, whereas a list of keys goes through
    // answer and gets bare values.
    if (keyText == "*") {
      for (auto& [k, v] : ch.keys) values += "\\" + k + "\\" + v;
    } else {
      values = answer(ch.keys, ReadKeys(keyText));
    }
    Reply(c, "704 " + c.nick + " " + ch.name + " " + id + " :" + values);
  }
}

// Carries out one deciphered line without its line ending. Runs on the service thread with the
// lock held.
void ChatService::State::Handle(Connection& c, const std::string& line) {
  ChatMessage m;
  if (!m.Parse(line.data(), line.size())) return;
  std::function<void(const std::string&)> observe;
  {
    // Recorded before the silent check, so a silent server still shows what its clients sent.
    lines.push_back(line);
    observe = observer;
  }
  changed.notify_all();
  // Called with the lock held, so an observer must not call the methods of ChatService that take
  // it, nor Stop, which waits for this very thread.
  if (observe) observe(m.command + (m.firstParam ? " " + *m.firstParam : std::string()));
  // A silent server also changes no state: nobody gets registered or joins a channel.
  if (silent) return;
  const char* cmd = m.command.c_str();
  auto is = [&](const char* name) { return strcasecmp(cmd, name) == 0; };

  if (is("CRYPT")) {
    // Without a secret key CRYPT is ignored, which also keeps the divisions by the key's size
    // below from being by zero. A second CRYPT is ignored too, since it would restart ciphers
    // already in use.
    if (secretKey.empty() || c.ciphered || m.ParamCount() < 3) return;
    std::string first = challenge1, second = challenge2;
    // Both challenges must be set, or both are generated: the first such CRYPT gets
    // "chal1abcdefgh" and "CHAL1ABCDEFGH", the next has 2 in place of 1.
    if (first.empty() || second.empty()) {
      ++challengeCounter;
      first = "chal" + std::to_string(challengeCounter) + "abcdefgh";
      second = "CHAL" + std::to_string(challengeCounter) + "ABCDEFGH";
    }
    // Must be queued before ciphered is set, as the client needs the challenges in plain text to
    // build its own ciphers.
    Reply(c, "705 * " + first + " " + second);
    std::string send = first, receive = second;
    // Each cipher key is a challenge XORed with the secret key, which repeats when it is shorter:
    // with a six-character key, challenge character 6 meets key character 0 again.
    for (size_t i = 0; i < send.size(); ++i) send[i] = char(send[i] ^ secretKey[i % secretKey.size()]);
    for (size_t i = 0; i < receive.size(); ++i) receive[i] = char(receive[i] ^ secretKey[i % secretKey.size()]);
    // The client's sending cipher is our receiving one, and the other way.
    c.receiveCipher.Init(reinterpret_cast<const uint8_t*>(send.data()), send.size());
    c.sendCipher.Init(reinterpret_cast<const uint8_t*>(receive.data()), receive.size());
    c.ciphered = true;
    // Whatever came after the CRYPT line was sent enciphered.
    c.receiveCipher.Apply(reinterpret_cast<uint8_t*>(c.in.data()), c.in.size());
    return;
  }
  if (is("USRIP")) {
    Reply(c, "302 :=+@" + seenAddress);
    return;
  }
  if (is("PING")) {
    Reply(c, std::string("PONG ") + kServerName + " " + (m.rest ? *m.rest : std::string()));
    return;
  }
  if (is("PONG")) return;
  if (is("USER")) {
    if (m.ParamCount() >= 1) c.user = m.Param(0);
    if (m.ParamCount() >= 4) c.realName = m.params[3];
    // NICK and USER may come in either order; whichever completes the pair registers the client
    // and sends the 001 welcome.
    if (!c.registered && !c.nick.empty()) {
      c.registered = true;
      Reply(c, "001 " + c.nick + " :Welcome to the stand-in chat server");
    }
    return;
  }
  if (is("NICK")) {
    const std::string nick = m.Param(0);
    const std::string current = c.nick.empty() ? "*" : c.nick;
    if (!ValidNick(nick)) {
      Reply(c, "432 " + current + " " + nick + " :Erroneous nickname");
      return;
    }
    Connection* other = ByNick(nick);
    // Finding oneself is allowed, so a user can change just the letter case of its own nick.
    if (other && other != &c) {
      Reply(c, "433 " + current + " " + nick + " :Nickname is already in use");
      return;
    }
    if (!c.registered) {
      c.nick = nick;
      if (!c.user.empty()) {
        c.registered = true;
        Reply(c, "001 " + c.nick + " :Welcome to the stand-in chat server");
      }
      return;
    }
    // Built while c.nick is still the old one, because the prefix has to name the user as the
    // others know it.
    const std::string line2 = Prefix(c) + " NICK :" + nick;
    // Ids that have had the line, so that someone who shares two channels with the user hears of
    // the change once.
    std::vector<int32_t> told{c.id};
    Write(c, line2);
    for (auto& [lower, ch] : channels) {
      bool in = false;
      for (const Member& mm : ch.members) in = in || mm.id == c.id;
      if (!in) continue;
      for (const Member& mm : ch.members) {
        bool done = false;
        for (int32_t t : told) done = done || t == mm.id;
        Connection* u = ById(mm.id);
        if (done || !u) continue;
        told.push_back(mm.id);
        Write(*u, line2);
      }
    }
    c.nick = nick;
    return;
  }
  if (is("QUIT")) {
    const std::string reason = m.ParamCount() ? m.params.back() : std::string();
    // The others are told before Close, which takes the user out of its channels and so would
    // leave nobody to find.
    std::vector<int32_t> told;
    for (auto& [lower, ch] : channels) {
      bool in = false;
      for (const Member& mm : ch.members) in = in || mm.id == c.id;
      if (!in) continue;
      for (const Member& mm : ch.members) {
        bool done = mm.id == c.id;
        for (int32_t t : told) done = done || t == mm.id;
        Connection* u = ById(mm.id);
        if (done || !u || u->quiet) continue;
        told.push_back(mm.id);
        Write(*u, Prefix(c) + " QUIT :" + reason);
      }
    }
    // Stays in the output queue after Close, so it can still be sent at the end of this pass.
    Write(c, "ERROR :Closing Link");
    Close(c);
    return;
  }
  // The commands above work before registration; everything below needs a nick and a user name.
  if (!c.registered) {
    Reply(c, "451 * :You have not registered");
    return;
  }
  if (is("JOIN")) {
    Join(c, m);
    return;
  }
  if (is("NAMES")) {
    auto it = channels.find(Lower(m.Param(0)));
    if (it != channels.end())
      Names(c, it->second);
    else
      Reply(c, "366 " + c.nick + " " + (m.ParamCount() ? m.params[0] : std::string("*")) + " :End of /NAMES list.");
    return;
  }
  if (is("WHO")) {
    const std::string nick = m.Param(0);
    if (const Connection* u = ByNick(nick))
      Reply(c, "352 " + c.nick + " * " + u->user + " 127.0.0.1 " + kServerName + " " + u->nick + " H :0 " +
                   u->realName);
    Reply(c, "315 " + c.nick + " " + nick + " :End of /WHO list.");
    return;
  }
  if (is("MODE")) {
    Mode(c, m);
    return;
  }
  if (is("GETKEY") || is("SETCKEY") || is("SETCHANKEY") || is("GETCKEY") || is("GETCHANKEY")) {
    Keys(c, m);
    return;
  }
  if (is("PRIVMSG") || is("NOTICE") || is("UTM") || is("ATM")) {
    // Needs exactly a target and a text; anything else is dropped without an answer.
    if (m.ParamCount() != 2) return;
    const std::string target = m.Param(0);
    const std::string out = Prefix(c) + " " + m.command + " " + target + " :" + m.params[1];
    if (!target.empty() && target[0] == '#') {
      auto it = channels.find(Lower(target));
      // The sender gets no echo of its own message, and quiet members do receive it, as it is no
      // membership event.
      if (it != channels.end()) ToChannel(it->second, out, c.id, false);
      else Reply(c, "403 " + c.nick + " " + target + " :No such channel");
    } else if (Connection* u = ByNick(target)) {
      Write(*u, out);
    } else {
      Reply(c, "401 " + c.nick + " " + target + " :No such nick");
    }
    return;
  }
  auto channel = channels.find(Lower(m.Param(0)));
  Channel* ch = channel == channels.end() ? nullptr : &channel->second;
  if ((is("PART") || is("KICK") || is("TOPIC")) && !ch) {
    Reply(c, "403 " + c.nick + " " + m.Param(0) + " :No such channel");
    return;
  }
  if (is("PART")) {
    // Sent before Leave so that the one who parts gets the line as well.
    ToChannel(*ch, Prefix(c) + " PART " + ch->name + " :" + m.Param(1), -1, false);
    Leave(c.id, *ch);
    // ch points into the map, so it must not be used after this erase.
    if (ch->members.empty()) channels.erase(channel);
    return;
  }
  if (is("KICK")) {
    Connection* kicked = ByNick(m.Param(1));
    // The right to kick is checked before the nick, so a non-operator gets 482 even for an unknown
    // name; an operator naming an unknown nick gets no answer.
    bool op = false;
    for (const Member& mm : ch->members) op = op || (mm.id == c.id && (mm.modes & 2));
    if (!op) {
      Reply(c, "482 " + c.nick + " " + ch->name + " :You're not channel operator");
      return;
    }
    if (!kicked) return;
    ToChannel(*ch, Prefix(c) + " KICK " + ch->name + " " + kicked->nick + " :" + m.Param(2), -1, false);
    Leave(kicked->id, *ch);
    if (ch->members.empty()) channels.erase(channel);
    return;
  }
  if (is("TOPIC")) {
    // A second parameter sets the topic, even an empty one, after which a query gets 331 again.
    if (m.ParamCount() >= 2) {
      ch->topic = m.params[1];
      ToChannel(*ch, Prefix(c) + " TOPIC " + ch->name + " :" + ch->topic, -1, false);
    } else if (ch->topic.empty()) {
      Reply(c, "331 " + c.nick + " " + ch->name + " :No topic is set");
    } else {
      Reply(c, "332 " + c.nick + " " + ch->name + " :" + ch->topic);
    }
    return;
  }
  Reply(c, "421 " + c.nick + " " + m.command + " :Unknown command");
}

// Holds the lock for the whole pass, so public methods see the state between passes and never
// halfway through a line.
bool ChatService::State::Pump() {
  std::lock_guard<std::mutex> guard(lock);
  bool moved = false;
  bool readable = false, writable = false;
  int32_t error = 0;
  // Takes at most one new client a pass. When the list is full the listener is not looked at, and
  // newcomers wait until a place is free.
  if (connections.size() < kMaxConnections && platform::UdpWait(listener, 0, false, readable, writable, error) &&
      readable) {
    uint32_t ip = 0;
    uint16_t from = 0;
    const platform::SocketHandle s = platform::TcpAccept(listener, ip, from, error);
    if (s != platform::kNoSocket) {
      // The receive loop below reads until the socket would block; on a blocking socket it could
      // hold up every other client.
      platform::SocketSetBlocking(s, false);
      auto c = std::make_unique<Connection>();
      c->id = nextId++;
      c->socket = s;
      connections.push_back(std::move(c));
      ++accepted;
      moved = true;
      changed.notify_all();
    }
  }
  for (size_t i = 0; i < connections.size(); ++i) {
    Connection& c = *connections[i];
    char buffer[4096];
    while (!c.closing && platform::SocketCanReceive(c.socket)) {
      const int32_t n = platform::TcpReceive(c.socket, buffer, sizeof buffer, error);
      if (n < 0 && error == platform::kSocketWouldBlock) break;
      // Zero means the other side closed and a negative result is a real error. Either way nobody
      // is left to read the queued output, so it is thrown away.
      if (n <= 0) {
        Close(c);
        c.out.clear();
        break;
      }
      moved = true;
      std::string bytes(buffer, size_t(n));
      // Only the new bytes are deciphered, as what already waits in c.in has been through the
      // cipher.
      if (c.ciphered) c.receiveCipher.Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
      c.in += bytes;
      for (;;) {
        // Either '\r' or '\n' ends a line and a run of them counts as one end. From "NICK
        // a\r\nUSER", end is 6 and next is 8, which leaves the line "NICK a" and "USER" waiting
        // for more.
        const size_t end = c.in.find_first_of("\r\n");
        if (end == std::string::npos) {
          // Only an unfinished line is measured here; one that grows past the limit closes the
          // connection and so bounds the buffer.
          if (c.in.size() > kMaxLine) Close(c);
          break;
        }
        size_t next = end;
        while (next < c.in.size() && (c.in[next] == '\r' || c.in[next] == '\n')) ++next;
        const std::string line = c.in.substr(0, end);
        // The line must be gone from c.in before Handle runs, because CRYPT deciphers whatever is
        // left there in place.
        c.in.erase(0, next);
        if (!line.empty()) Handle(c, line);
        if (c.closing) break;
      }
    }
  }
  // Sending comes before dropping, so a connection closed in this pass gets a chance to send its
  // last lines.
  if (SendQueued(connections, byteByByte)) moved = true;
  if (DropClosed(connections) > 0) {
    moved = true;
  }
  return moved;
}

void ChatService::State::Serve() {
  while (!stop) {
    // Sleeps only when nothing moved, so a busy server runs on without a pause.
    if (!Pump()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Clients are closed on this thread once the loop has ended. The recorded lines and the accepted
  // count are kept and can be read after Stop.
  std::lock_guard<std::mutex> guard(lock);
  for (auto& c : connections) platform::TcpClose(c->socket);
  connections.clear();
  channels.clear();
}

ChatService::ChatService() : state_(new State) {}
ChatService::~ChatService() {
  // Waits for the thread, which uses state_, before it is deleted.
  Stop();
  delete state_;
}

// Returns false if already running or if the port cannot be opened. With port 0 the system picks a
// free one, which Port then returns.
bool ChatService::Start(uint16_t port) {
  if (IsRunning()) return false;
  int32_t error = 0;
  state_->listener = platform::TcpListen(platform::kIPv4Loopback, port, 16, error);
  if (state_->listener == platform::kNoSocket) return false;
  if (!platform::SocketLocalPort(state_->listener, state_->port, error)) {
    platform::TcpClose(state_->listener);
    state_->listener = platform::kNoSocket;
    return false;
  }
  // Cleared before the thread starts; left set by an earlier Stop, it would end Serve at once.
  state_->stop = false;
  state_->thread = std::thread([s = state_] { s->Serve(); });
  return true;
}

// Does nothing when not running, so it may be called twice. It joins without holding the lock,
// which the thread needs to finish its pass, and closes the listener only once the thread no
// longer uses it.
void ChatService::Stop() {
  if (!state_->thread.joinable()) return;
  state_->stop = true;
  state_->thread.join();
  platform::TcpClose(state_->listener);
  state_->listener = platform::kNoSocket;
}

// The thread is joinable from Start until Stop has joined it.
bool ChatService::IsRunning() const { return state_->thread.joinable(); }
uint16_t ChatService::Port() const { return state_->port; }

// An empty key turns encryption off for later CRYPT requests; connections already enciphered stay
// so.
void ChatService::SetSecretKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->secretKey = key;
}

void ChatService::SetChallenges(const std::string& first, const std::string& second) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->challenge1 = first;
  state_->challenge2 = second;
}

void ChatService::SetSilent(bool silent) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->silent = silent;
}

void ChatService::SetByteByByte(bool on) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->byteByByte = on;
}

bool ChatService::SetSeenAddress(const std::string& dotted) {
  // Anything unreadable reads as all ones, which no client is seen at either.
  const uint32_t address = platform::ParseIPv4(dotted.c_str());
  if (address == 0xFFFFFFFFu) return false;
  char text[16];
  platform::FormatIPv4(address, text);
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->seenAddress = text;
  return true;
}

void ChatService::SetJoinRefusal(const std::string& channel, int32_t numeric) {
  std::lock_guard<std::mutex> guard(state_->lock);
  // A numeric of 0 lifts an earlier refusal, since Join then goes on to its usual checks.
  state_->refusals[Lower(channel)] = numeric;
}

void ChatService::SetUserKey(const std::string& nick, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->userKeys[Lower(nick)][key] = value;
}

// Queues the line as given, without a server prefix. True means a registered user has that nick,
// not that the line has arrived.
bool ChatService::SendTo(const std::string& nick, const std::string& line) {
  std::lock_guard<std::mutex> guard(state_->lock);
  State::Connection* c = state_->ByNick(nick);
  if (!c) return false;
  state_->Write(*c, line);
  return true;
}

void ChatService::SendToAll(const std::string& line) {
  std::lock_guard<std::mutex> guard(state_->lock);
  // Includes clients that have not registered yet, unlike SendTo.
  for (auto& c : state_->connections) state_->Write(*c, line);
}

void ChatService::DropAll() {
  std::lock_guard<std::mutex> guard(state_->lock);
  for (auto& c : state_->connections) {
    state_->Close(*c);
    // Unsent lines are discarded, so clients see the connection end without a farewell. The
    // service thread does the actual dropping in its next pass.
    c->out.clear();
  }
}

std::vector<std::string> ChatService::Lines() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->lines;
}

// Matches the start of a line, not any part of it. Lines already recorded count too, so it returns
// at once if one fits, and false if none has come within the time.
bool ChatService::WaitForLine(const std::string& text, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string& l : state_->lines)
      if (l.rfind(text, 0) == 0) return true;
    return false;
  });
}

// Counts every connection accepted so far, not those open now.
uint32_t ChatService::Connections() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->accepted;
}

// Takes effect from the next line handled; an empty function turns observing off. The observer is
// given the command and its first parameter, not the whole line.
void ChatService::SetObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->observer = std::move(observer);
}

}  // namespace services
