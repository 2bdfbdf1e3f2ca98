// What the online service hands the lobby and the online staging room: game
// list entries with any keys and values, player events of any kind, room and
// flags, and the lobby's own steps in between (selecting a row, joining,
// refreshing, answering a report key into a buffer with any room left).
//
// Records, one after another: a byte whose low two bits pick the record,
//   0 game list entry: kind, server (1 byte: few servers, so they meet),
//     pair count, then per pair a key byte (a known key or none) and a value
//     (length byte and bytes);
//   1 player event to the lobby, 2 to the staging room: kind, room type,
//     flags (4 bytes), nick (length byte and bytes);
//   3 a step: which, an argument byte.
// Whatever arrives: every row names a listed game that is not full and has a
// maximum of 1..8, a selection names such a game, a join reaches only such a
// game, an answer stays inside the buffer and ends its value, and the host's
// room never holds more players than its maximum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "frontend/FrontEndFlow.h"
#include "frontend/LobbyScreen.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/OnlinePlayerList.h"
#include "frontend/OnlineStagingScreen.h"
#include "online/OnlineClient.h"
#include "online/ServerRecord.h"

namespace {

const char* const kKeys[] = {"numplayers", "maxplayers", "ping",     "password",  "mapname",
                             "gametype",   "timelimit",  "hostport", "tournament", "alliesnearby"};

struct Reader {
  const uint8_t* p;
  size_t n;
  bool Byte(uint8_t& out) {
    if (n == 0) return false;
    out = *p++;
    --n;
    return true;
  }
  std::string Text() {
    uint8_t length = 0;
    if (!Byte(length)) return {};
    const size_t take = length < n ? length : n;
    std::string s(reinterpret_cast<const char*>(p), take);
    p += take;
    n -= take;
    return s;
  }
};

bool gHosting = false;

bool Listed(LobbyScreen& lobby, uint64_t identity) {
  for (const LobbyScreen::GameRecord& g : lobby.Games())
    if (g.identity == identity) return LobbyScreen::Listable(g);
  return false;
}

void CheckLobby(LobbyScreen& lobby) {
  size_t listable = 0;
  for (const LobbyScreen::GameRecord& g : lobby.Games()) listable += LobbyScreen::Listable(g) ? 1 : 0;
  if (lobby.RowIdentities().size() != listable) __builtin_trap();
  for (uint64_t id : lobby.RowIdentities())
    if (!Listed(lobby, id)) __builtin_trap();
  if (lobby.SelectedIdentity() != 0 && !Listed(lobby, lobby.SelectedIdentity())) __builtin_trap();
}

void Setup() {
  static bool once = false;
  if (once) return;
  once = true;
  LobbyScreen::startListing = nullptr;
  LobbyScreen::joinStagingRoom = [](const ServerRecord* server, const char*) {
    LobbyScreen* lobby = LobbyScreen::Instance();
    if (!lobby || !Listed(*lobby, LobbyScreen::IdentityOf(server))) __builtin_trap();
  };
  OnlineStagingScreen::services.inStagingRoom = [] { return true; };
  OnlineStagingScreen::services.hosting = [] { return gHosting; };
  OnlineStagingScreen::services.allReady = [] { return false; };
  OnlineStagingScreen::services.ownFlags = [] { return -1; };
  OnlineStagingScreen::services.playerHosts = [](const char* nick) { return nick && nick[0] == 'h'; };
  OnlineStagingScreen::services.kick = [](const char*, const char*) {};
  OnlineStagingScreen::services.enumPlayers = [] {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  LobbyScreen* lobby = LobbyScreen::Instance();
  if (!lobby) __builtin_trap();
  lobby->Refresh();
  OnlinePlayerList::Clear();
  Reader in{data, size};
  uint8_t first = 0;
  if (!in.Byte(first)) return 0;
  gHosting = first & 1;
  NetworkGameSetup setup = NetworkGameSetup::Get();
  setup.maxPlayers = 1u + (first >> 1) % 8u;
  setup.gameType = first >> 4;
  NetworkGameSetup::Set(setup);
  uint8_t op = 0;
  while (in.Byte(op)) {
    switch (op & 3) {
      case 0: {
        uint8_t kind = 0, server = 0, pairs = 0;
        if (!in.Byte(kind) || !in.Byte(server) || !in.Byte(pairs)) break;
        OnlineGameListRecord entry;
        entry.listMessage = kind % 6u;
        auto record = std::make_shared<ServerRecord>();
        record->publicAddress = server & 7u;
        record->publicPort = uint16_t(server >> 3);
        for (uint8_t i = 0; i < pairs; ++i) {
          uint8_t key = 0;
          if (!in.Byte(key)) break;
          const std::string value = in.Text();
          const char* name = key < sizeof kKeys / sizeof kKeys[0] ? kKeys[key] : "other";
          record->SetString(name, value.c_str());
          entry.SetValue(Z_String(name), Z_String(value.c_str()));
        }
        entry.server = (op & 4) ? nullptr : record;
        LobbyScreen::OnGameListEvent(entry, nullptr);
        CheckLobby(*lobby);
        break;
      }
      case 1:
      case 2: {
        uint8_t kind = 0, room = 0, f[4] = {};
        if (!in.Byte(kind) || !in.Byte(room)) break;
        for (uint8_t& b : f) in.Byte(b);
        OnlinePlayerRecord event;
        event.eventKind = kind % 12u;
        event.roomType = room % 5u;
        std::memcpy(&event.flags, f, sizeof f);
        event.address = uint32_t(f[0]) << 8 | f[1];
        const std::string nick = in.Text();
        event.text = Z_String(nick.c_str());
        if ((op & 3) == 1) {
          LobbyScreen::OnPlayerEvent(event, Z_String(nick.c_str()), nullptr);
        } else {
          const uint32_t before = OnlinePlayerList::Count();
          OnlineStagingScreen::OnPlayerEvent(event, Z_String(nick.c_str()), nullptr);
          // A host's room never grows past its maximum.
          if (gHosting && OnlinePlayerList::Count() > before && OnlinePlayerList::Count() > setup.maxPlayers)
            __builtin_trap();
        }
        break;
      }
      default: {
        uint8_t which = 0, arg = 0;
        if (!in.Byte(which) || !in.Byte(arg)) break;
        switch (which % 5) {
          case 0: lobby->SelectRow(int32_t(arg) - 2); break;
          case 1: lobby->Join(); break;
          case 2: lobby->JoinSelected("x"); break;
          case 3: lobby->Refresh(); break;
          default: {
            QueryReport::Buffer buffer;
            buffer.length = QueryReport::kBufferSize - (arg % 8u);
            std::memset(buffer.data, 0x55, sizeof buffer.data);
            const uint32_t before = buffer.length;
            LobbyScreen::AnswerReportKey(int32_t(op >> 2), &buffer, nullptr);
            if (buffer.length > QueryReport::kBufferSize) __builtin_trap();
            if (buffer.length > before && buffer.data[buffer.length - 1] != 0) __builtin_trap();
            break;
          }
        }
        CheckLobby(*lobby);
        break;
      }
    }
  }
  FrontEndFlow::ClearMessages();
  return 0;
}
