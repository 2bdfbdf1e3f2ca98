// Any bytes as the chat server's stream to a peer that is logged in and in
// its title room and a joined staging room, with a player query pending:
// channel and private messages, UTMs and ATMs, key values, user names,
// topics, modes, user lists, nick changes and kicks, all through the chat
// client into the peer's players, flags and callback queue, and delivered to
// callbacks that read everything they are given; "PNG" cross pings in rooms
// that ping across, and pings answered or lost through a stand-in pinger.
// The same bytes then follow a scripted list master's answer to the game
// list (records, pushed updates and removals), delivered to a callback that
// may restart the listing. Then every request times out and the peer shuts
// down.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <vector>

#include "online/ChatClient.h"
#include "online/ListCipher.h"
#include "online/PeerClient.h"
#include "online/PeerListing.h"
#include "online/PeerPings.h"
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

// Pings are answered at the next think, in turn 37 ms, lost, 120 ms.
struct FuzzPing {
  uint32_t address;
  PeerPings::Result callback;
  void* user;
};
std::vector<FuzzPing> gPings;
uint32_t gPingTurn = 0;
const PeerPings::Transport kFuzzPinger = {
    [](uint16_t, PeerPings::Result, void*) { return true; },
    [](uint32_t address, uint16_t, PeerPings::Result callback, void* user, uint32_t) {
      gPings.push_back({address, callback, user});
    },
    [] {
      std::vector<FuzzPing> due;
      due.swap(gPings);
      static const int32_t kTimes[3] = {37, -1, 120};
      for (const FuzzPing& p : due) p.callback(p.address, PeerPings::kPort, kTimes[gPingTurn++ % 3], nullptr, 0, p.user);
    },
    [] { gPings.clear(); },
};

const uint8_t kListChallenge[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
const char kListKey[] = "Kx7qZ2";

// The master's answer as it comes over the wire: a plain start, then the
// plain bytes enciphered with the key of this title.
std::vector<uint8_t> ListAnswer(const std::vector<uint8_t>& plain) {
  static const uint8_t kServerChallenge[10] = {'l', 'i', 's', 't', 'm', 'a', 's', 't', 'e', 'r'};
  std::vector<uint8_t> out = {uint8_t(3 ^ ListCipher::kSkipMask), 0x11, 0x22, 0x33, uint8_t(10 ^ ListCipher::kChallengeMask)};
  out.insert(out.end(), kServerChallenge, kServerChallenge + 10);
  uint8_t key[8];
  std::memcpy(key, kListChallenge, 8);
  ListCipher::DeriveKey(key, reinterpret_cast<const uint8_t*>(kListKey), 6, kServerChallenge, 10);
  ListCipher cipher;
  cipher.Init(key, 8);
  std::vector<uint8_t> body = plain;
  cipher.Encipher(body.data(), uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

int gRestarts = 0;
void Games(PeerClient* p, int32_t, const char* name, const ServerRecord* server, int32_t staging, int32_t message,
           int32_t percent, void*) {
  T(name);
  if (percent < 0 || percent > 100 || staging < 0 || staging > 1) __builtin_trap();
  gPeerSink += size_t(message);
  if (server) {
    T(server->GetString("hostname", ""));
    gPeerSink += server->KeyCount();
    // A restart frees every listed record: the one handed here stays readable.
    if (message == 0 && gRestarts++ < 2) p->StartListingGames(nullptr, &Games, nullptr, 0, nullptr);
    T(server->GetString("gamemode", ""));
  }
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
  c.ping = [](PeerClient* p, const char* nick, int32_t ping, void*) {
    T(nick);
    int32_t average = 0;
    if (p->GetPlayerPing(nick, average)) gPeerSink += size_t(average);
    gPeerSink += size_t(ping);
  };
  c.crossPing = [](PeerClient*, const char* a, const char* b, int32_t ping, void*) {
    T(a), T(b);
    if (ping < 0) __builtin_trap();
  };
  return c;
}

void Feed(PeerClient* p, const std::string& text) {
  p->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  p->Think();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gPeerNow = 1000000;
  gPingTurn = 0;
  gRestarts = 0;
  ChatClient::SetTickSource(&PeerTick);
  PeerPings::SetTransport(&kFuzzPinger);
  PeerClient* p = PeerClient::Create(Callbacks());
  const int32_t ping[3] = {1, 1, 1};
  p->SetTitle("vorns", "Rp4wQ9", "vorns", kListKey, 1, 4, false, ping, ping);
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
  gPeerNow += 40;
  p->Think();
  gPeerNow += 2100;
  p->Think();
  if (p->Chat()) {
    p->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data()) + half, bytes.size() - half);
    p->Think();
  }
  if (p->Chat()) p->Chat()->Socket().ClearPendingOutput();
  gPeerSink += size_t(p->AreAllReady()) + size_t(p->PlayerCount(0) + p->PlayerCount(2) + p->TablePlayers());
  // The game list: no master is set, so the request fails; the answer comes
  // scripted, the plain start and the keys fixed, the records the input's.
  p->StartListingGames("numplayers > 0", &Games, nullptr, 0, nullptr);
  if (PeerListing* listing = p->Listing()) {
    std::vector<uint8_t> plain = {127, 0, 0, 1, 0x1B, 0x58, 2};
    for (const char* k : {"hostname", "gamemode"}) {
      plain.push_back(0);  // a text key
      plain.insert(plain.end(), k, k + std::strlen(k) + 1);
    }
    const char popular[] = "openstaging";  // one popular value
    plain.push_back(1);
    plain.insert(plain.end(), popular, popular + sizeof popular);
    plain.insert(plain.end(), data, data + size);
    const std::vector<uint8_t> wire = ListAnswer(plain);
    listing->Games().ExpectList(PeerListing::kGameOptions, kListChallenge);
    listing->Games().HandleReceived(wire.data(), uint32_t(wire.size()));
    p->Think();
  }
  gPeerNow += ChatClient::kRequestTimeoutMs + 1;
  p->Think();
  p->Shutdown();
  PeerPings::SetTransport(nullptr);
  ChatClient::SetTickSource(nullptr);
  return 0;
}
