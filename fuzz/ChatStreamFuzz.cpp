// Any bytes as the chat server's stream, plain (first byte even) or after a
// fixed 705 (odd: the harness enciphers them as the server would), through
// framing, parsing, dispatch and delivery, with a joined channel and a pending
// request of each kind; then every request times out. Every callback reads
// what it is given: a text or list that does not live for the call is found
// by the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "online/ChatCipher.h"
#include "online/ChatClient.h"

// Outside the file's own namespace, so that the reads feeding it stay.
size_t gChatSink = 0;

namespace {

// The client's clock. Only the harness moves it, so what times out depends on the input and not on
// how long a run takes.
uint32_t gNow = 1000;
uint32_t Tick() { return gNow; }

// strlen reads each byte up to the terminator, so a text already freed or left unterminated is
// caught here. The sum goes to the global sink, which keeps the read from being dropped. A null
// text is accepted and skipped.
void Touch(const char* t) {
  if (t) gChatSink += std::strlen(t);
}
// A negative count traps, but a null list is accepted with any other count, and so are null
// entries, which Touch skips.
void TouchList(int32_t count, const char* const* list) {
  if (count < 0) __builtin_trap();
  for (int32_t i = 0; list && i < count; ++i) Touch(list[i]);
}

void Raw(ChatClient*, const char* line, void*) { Touch(line); }
void Lost(ChatClient*, const char* reason, void*) { Touch(reason); }
// The message type has to stay within 0..4 whatever the stream holds; anything else traps.
void Private(ChatClient*, const char* nick, const char* text, int32_t type, void*) {
  Touch(nick), Touch(text);
  if (type < 0 || type > 4) __builtin_trap();
}
void Invited(ChatClient*, const char* channel, const char* nick, void*) { Touch(channel), Touch(nick); }
void Message(ChatClient*, const char* channel, const char* nick, const char* text, int32_t, void*) {
  Touch(channel), Touch(nick), Touch(text);
}
void Kicked(ChatClient*, const char* channel, const char* nick, const char* reason, void*) {
  Touch(channel), Touch(nick), Touch(reason);
}
void Joined(ChatClient*, const char* channel, const char* nick, int32_t, void*) { Touch(channel), Touch(nick); }
void Parted(ChatClient*, const char* channel, const char* nick, int32_t, const char* reason, const char* kicker,
            void*) {
  Touch(channel), Touch(nick), Touch(reason), Touch(kicker);
}
void Renamed(ChatClient*, const char* channel, const char* a, const char* b, void*) { Touch(channel), Touch(a), Touch(b); }
void Topic(ChatClient*, const char* channel, const char* topic, void*) { Touch(channel), Touch(topic); }
// mode is read with no null check, unlike the texts, so the client has to pass a record with every
// mode change.
void Mode(ChatClient*, const char* channel, const ChatChannelMode* mode, void*) {
  Touch(channel);
  gChatSink += size_t(mode->limit);
}
void UserMode(ChatClient*, const char* channel, const char* nick, int32_t, void*) { Touch(channel), Touch(nick); }
void Updated(ChatClient*, const char* channel, void*) { Touch(channel); }
// nicks and modes are parallel arrays under one count. Either may be null, but one that is given
// must hold count readable entries.
void NewList(ChatClient*, const char* channel, int32_t count, const char* const* nicks, const int32_t* modes, void*) {
  Touch(channel), TouchList(count, nicks);
  for (int32_t i = 0; modes && i < count; ++i) gChatSink += size_t(modes[i]);
}
void BroadcastKey(ChatClient*, const char* channel, const char* nick, const char* key, const char* value, void*) {
  Touch(channel), Touch(nick), Touch(key), Touch(value);
}
void JoinResult(ChatClient*, int32_t, int32_t, const char* channel, void*) { Touch(channel); }
void Names(ChatClient*, int32_t, const char* channel, int32_t count, const char* const* nicks, const int32_t*, void*) {
  Touch(channel), TouchList(count, nicks);
}
void Who(ChatClient*, int32_t, const char* nick, const char* user, const char* address, void*) {
  Touch(nick), Touch(user), Touch(address);
}
void NickError(ChatClient*, int32_t, const char* nick, void*) { Touch(nick); }
void UserKeys(ChatClient*, int32_t, const char* nick, int32_t count, const char* const* keys, const char* const* values,
              void*) {
  Touch(nick), TouchList(count, keys), TouchList(count, values);
}
void ChannelKeys(ChatClient*, int32_t, const char* channel, const char* nick, int32_t count, const char* const* keys,
                 const char* const* values, void*) {
  Touch(channel), Touch(nick), TouchList(count, keys), TouchList(count, values);
}

// Receive hands over the bytes and Think works on them, so the client has acted on one step of the
// script before the harness takes the next.
void Feed(ChatClient* c, const std::string& text) {
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  c->Think();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Only the lowest bit of the first byte counts, and the byte is then dropped: 0x02 runs the rest
  // as plain text, 0x03 enciphers it.
  const bool ciphered = data[0] & 1;
  ++data, --size;
  // The run before left the clock past its timeout, so it is set back before the client is made.
  gNow = 1000;
  ChatClient::SetTickSource(&Tick);
  ChatGlobalCallbacks g;
  g.rawLine = &Raw, g.disconnected = &Lost, g.privateMessage = &Private, g.invited = &Invited;
  const char* secret = "Kx7qZ2";
  ChatClient* c = ChatClient::ConnectOffline("me", "vorns", ciphered ? secret : nullptr, &g, &NickError, nullptr,
                                             nullptr, nullptr);
  Feed(c, ":s 001 me :hi\r\n");
  ChatChannelCallbacks cb;
  cb.channelMessage = &Message, cb.kicked = &Kicked, cb.userJoined = &Joined, cb.userParted = &Parted;
  cb.userChangedNick = &Renamed, cb.topicChanged = &Topic, cb.channelModeChanged = &Mode;
  cb.userModeChanged = &UserMode, cb.userListUpdated = &Updated, cb.newUserList = &NewList;
  cb.broadcastKeyChanged = &BroadcastKey;
  // The join is asked for first and then answered by the lines below: the client's own JOIN, a 353
  // name list with an operator, a plain and a voiced user, and the closing 366.
  c->JoinChannel("#c", "pw", &cb, &JoinResult, nullptr, false);
  Feed(c, ":me!u@h JOIN #c\r\n:s 353 me = #c :@me bob +ann\r\n:s 366 me #c :e\r\n");
  // One pending request of each kind.
  const char* keys[] = {"a", "b_*"};
  // None of these requests is answered by the harness. The input may answer them; the rest stay
  // pending until the clock jumps.
  c->JoinChannel("#j", nullptr, &cb, &JoinResult, nullptr, false);
  c->ListChannelUsers("#n", &Names, nullptr, false);
  c->QueryUser("zed", &Who, nullptr, false);
  // The count of 1 passes only "a"; the channel key requests below pass both names, the second
  // ending in a wildcard.
  c->GetUserKeys("#c", 1, keys, &UserKeys, nullptr, false);
  c->GetChannelKeys("#c", "*", 2, keys, &ChannelKeys, nullptr, false);
  c->GetChannelKeys("#c", nullptr, 2, keys, &ChannelKeys, nullptr, false);
  c->SetQuiet(true);
  c->SetQuiet(false);
  ChatCipher server;
  if (ciphered) {
    // The 705 line is itself sent in plain text and has to come before any enciphered bytes, since
    // it carries the two 16-character keys.
    Feed(c, ":s 705 * abcdefghijklmnop ABCDEFGHIJKLMNOP\r\n");
    std::string key = "ABCDEFGHIJKLMNOP";
    // The harness takes the second key and XORs it with the secret, repeated every 6 characters:
    // 'A' ^ 'K' is 0x41 ^ 0x4B = 0x0A at index 0, and index 6 meets 'K' again. The 6 must follow
    // the length of secret.
    for (size_t i = 0; i < key.size(); ++i) key[i] = char(key[i] ^ secret[i % 6]);
    server.Init(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The whole copy is enciphered in one pass before it is split, so the cipher's state runs
  // straight on from the first read into the second.
  if (ciphered) server.Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  // In two reads, split where the input says.
  const size_t half = size ? data[0] % (size + 1) : 0;
  // half lies in 0..size, so either read may be empty. With 9 bytes left and a leading byte of 25,
  // 25 % 10 gives reads of 5 and 4 bytes. This cuts lines, and even the \r\n pair, at arbitrary
  // places.
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()), half);
  c->Think();
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()) + half, bytes.size() - half);
  c->Think();
  c->Socket().ClearPendingOutput();
  // The clock stood at 1000 for the whole run, so one step past the limit makes each request still
  // pending overdue at once for the next Think.
  gNow += ChatClient::kRequestTimeoutMs + 1;
  c->Think();
  ChatClient::Disconnect(c);
  ChatClient::SetTickSource(nullptr);
  return 0;
}
