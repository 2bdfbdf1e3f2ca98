// Any bytes as the chat server's stream to a peer that is logged in and in
// its title room and a joined staging room, with a player query pending:
// channel and private messages, UTMs and ATMs, key values, user names,
// topics, modes, user lists, nick changes and kicks, all through the chat
// client into the peer's players, flags and callback queue, and delivered to
// callbacks that read everything they are given. Then every request times
// out and the peer shuts down.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "online/ChatClient.h"
#include "online/PeerClient.h"
#include "online/ServerRecord.h"

size_t gPeerSink = 0;

namespace {

uint32_t gPeerNow = 1000;
uint32_t PeerTick() { return gPeerNow; }

void T(const char* t) {
  if (t) gPeerSink += std::strlen(t);
}
void R(int32_t room) {
  if (room < 0 || room > 2) __builtin_trap();
}

void Connected(PeerClient*, int32_t success, void*) { gPeerSink += size_t(success); }
void Joined(PeerClient*, int32_t, int32_t result, int32_t room, void*) { gPeerSink += size_t(result), R(room); }
void Info(PeerClient*, int32_t, const char* nick, uint32_t address, int32_t, void*) { T(nick), gPeerSink += address; }
void Address(PeerClient*, int32_t, const char* nick, uint32_t address, void*) { T(nick), gPeerSink += address; }
void Enum(PeerClient* p, int32_t, int32_t room, int32_t index, const char* nick, int32_t flags, void*) {
  R(room), T(nick);
  gPeerSink += size_t(index + flags);
  if (index == 0) p->LeaveRoom(room, "");  // the walk goes on over its copy
}

PeerCallbacks Callbacks() {
  PeerCallbacks c;
  c.disconnected = [](PeerClient*, const char* reason, void*) { T(reason); };
  c.roomMessage = [](PeerClient*, int32_t room, const char* nick, const char* text, int32_t, void*) {
    R(room), T(nick), T(text);
  };
  c.roomUtm = [](PeerClient*, int32_t room, const char* nick, const char* command, const char* parameters, int32_t,
                 void*) { R(room), T(nick), T(command), T(parameters); };
  c.roomNameChanged = [](PeerClient* p, int32_t room, void*) { R(room), T(p->GetRoomName(room)); };
  c.roomModeChanged = [](PeerClient*, int32_t room, const ChatChannelMode* mode, void*) {
    R(room);
    gPeerSink += size_t(mode->limit);
  };
  c.playerMessage = [](PeerClient*, const char* nick, const char* text, int32_t, void*) { T(nick), T(text); };
  c.playerUtm = [](PeerClient*, const char* nick, const char* command, const char* parameters, int32_t, void*) {
    T(nick), T(command), T(parameters);
  };
  c.readyChanged = [](PeerClient* p, const char* nick, int32_t, void*) { T(nick), gPeerSink += p->AreAllReady(); };
  c.gameStarted = [](PeerClient*, const ServerRecord* server, const char* message, void*) {
    T(message);
    if (server) gPeerSink += server->KeyCount();
  };
  c.playerJoined = [](PeerClient* p, int32_t room, const char* nick, void*) {
    R(room), T(nick);
    p->GetPlayerInfo(nick, &Info, nullptr, false);
  };
  c.playerLeft = [](PeerClient*, int32_t room, const char* nick, const char* reason, void*) { R(room), T(nick), T(reason); };
  c.kicked = [](PeerClient*, int32_t room, const char* nick, const char* reason, void*) { R(room), T(nick), T(reason); };
  c.newPlayerList = [](PeerClient* p, int32_t room, void*) {
    R(room);
    p->EnumPlayers(room, &Enum, nullptr);
  };
  c.playerChangedNick = [](PeerClient*, int32_t room, const char* a, const char* b, void*) { R(room), T(a), T(b); };
  c.playerInfo = [](PeerClient*, int32_t room, const char* nick, uint32_t address, int32_t, void*) {
    R(room), T(nick), gPeerSink += address;
  };
  c.playerFlagsChanged = [](PeerClient* p, int32_t room, const char* nick, int32_t, int32_t, void*) {
    R(room), T(nick);
    gPeerSink += p->IsPlayerHost(nick, room);
  };
  c.roomKeyChanged = [](PeerClient*, int32_t room, const char* nick, const char* key, const char* value, void*) {
    R(room), T(nick), T(key), T(value);
  };
  return c;
}

void Feed(PeerClient* p, const std::string& text) {
  p->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  p->Think();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gPeerNow = 1000;
  ChatClient::SetTickSource(&PeerTick);
  PeerClient* p = PeerClient::Create(Callbacks());
  const int32_t ping[3] = {1, 1, 1};
  p->SetTitle("vorns", "Rp4wQ9", "vorns", "Kx7qZ2", 1, 4, false, ping, nullptr);
  p->ConnectOffline("me", 7, &Connected, nullptr);
  Feed(p, ":s 302 :=+@1.2.3.4\r\n:s 001 me :hi\r\n");
  p->JoinTitleRoom(nullptr, &Joined, nullptr, false);
  Feed(p, ":me!u@h JOIN #GSP!vorns\r\n:s 353 me = #GSP!vorns :@me bob +ann\r\n:s 366 me #GSP!vorns :e\r\n");
  p->JoinStagingRoom(nullptr, "#GSP!vorns!MstageM", nullptr, &Joined, nullptr, false);
  Feed(p, ":me!u@h JOIN #GSP!vorns!MstageM\r\n:s 353 me = #GSP!vorns!MstageM :@host me bob\r\n"
          ":s 366 me #GSP!vorns!MstageM :e\r\n");
  p->SetReady(true);
  p->GetPlayerProfileId("zed", nullptr, nullptr, false);
  p->GetPlayerAddress("zed", &Address, nullptr, false);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t half = size ? data[0] % (size + 1) : 0;
  p->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()), half);
  p->Think();
  if (p->Chat()) {
    p->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()) + half, bytes.size() - half);
    p->Think();
  }
  if (p->Chat()) p->Chat()->Socket().ClearPendingOutput();
  gPeerSink += size_t(p->AreAllReady()) + size_t(p->PlayerCount(0) + p->PlayerCount(2) + p->TablePlayers());
  gPeerNow += ChatClient::kRequestTimeoutMs + 1;
  p->Think();
  p->Shutdown();
  ChatClient::SetTickSource(nullptr);
  return 0;
}
