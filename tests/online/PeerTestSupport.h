/*
 * Turns peer client callbacks into printf-style lines in a Log, so a test can check what happened,
 * and in which order, by comparing strings. Events fills the table of standing callbacks and
 * points its param at the log, while the free functions are handed to single operations with the
 * log as their user pointer. Both ways end in Add, which stores the line and then runs the hook.
 * Just the log's address is kept, so the log has to outlive the clients that use it.
 */
#pragma once
// Callbacks that write what the peer client delivers as text lines, a hook
// that runs inside a callback, the manual clock, and pumping helpers for the
// peer client's tests against the stand-in services.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "online/PeerClient.h"
#include "online/ServerRecord.h"
#include "tests/online/ChatTestSupport.h"

namespace peertest {

// The event list and the Has lookup come from the base. The hook lets a test act from within a
// callback; an empty one is skipped.
struct Log : chattest::EventLines {
  // Runs after each event is written, inside the callback.
  std::function<void(PeerClient*, const std::string&)> hook;
};

// Null becomes the text "(null)", so a missing string can be told from an empty one in a line, and
// the formats below get no null pointer for %s.
inline std::string S(const char* t) { return t ? t : "(null)"; }

// The attribute makes the compiler check a call's values against its format: the format is
// parameter 3 and the values start at 4. It sits on a separate declaration because GCC does not
// accept it in this place on a definition.
inline void Add(PeerClient* peer, void* p, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline void Add(PeerClient* peer, void* p, const char* format, ...) {
  // A longer line is cut by vsnprintf to 4095 characters and the terminator, so it cannot run past
  // the array.
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The cast is unchecked, so p has to be the address of a Log and of nothing else.
  Log& log = *static_cast<Log*>(p);
  // The line is stored before the hook runs, so the hook finds its own event already in the list.
  log.events.push_back(line);
  // A copy: the hook may add events.
  if (log.hook) log.hook(peer, std::string(line));
}

// A success of 1 gives the line "connect 1", which tests look up with Has.
inline void OnConnect(PeerClient* peer, int32_t success, void* p) { Add(peer, p, "connect %d", success); }
inline void OnNickError(PeerClient* peer, int32_t type, const char* nick, void* p) {
  Add(peer, p, "nickerror %d %s", type, S(nick).c_str());
}
// Success, result and room are written in that order, so a join that worked with result 0 in room
// 2 reads "join 1 0 2".
inline void OnJoin(PeerClient* peer, int32_t success, int32_t result, int32_t room, void* p) {
  Add(peer, p, "join %d %d %d", success, result, room);
}
inline void OnInfo(PeerClient* peer, int32_t success, const char* nick, uint32_t address, int32_t profileId,
                   void* p) {
  // The address is written as eight hex digits of the number as passed, with no change of byte
  // order: 0x7f000001 gives 7f000001.
  Add(peer, p, "info %d %s %08x %d", success, S(nick).c_str(), address, profileId);
}
inline void OnProfileId(PeerClient* peer, int32_t success, const char* nick, int32_t profileId, void* p) {
  Add(peer, p, "pid %d %s %d", success, S(nick).c_str(), profileId);
}
inline void OnAddress(PeerClient* peer, int32_t success, const char* nick, uint32_t address, void* p) {
  Add(peer, p, "address %d %s %08x", success, S(nick).c_str(), address);
}
inline void OnGroup(PeerClient* peer, int32_t success, int32_t groupId, const ServerRecord* server, const char* name,
                    int32_t waiting, int32_t maxWaiting, int32_t games, int32_t playing, void* p) {
  // The server is noted just as "record" or "none", so the line does not depend on the record's
  // contents or address.
  Add(peer, p, "group %d %d %s %s %d %d %d %d", success, groupId, server ? "record" : "none", S(name).c_str(), waiting,
      maxWaiting, games, playing);
}
inline void OnGames(PeerClient* peer, int32_t success, const char* name, const ServerRecord* server, int32_t staging,
                    int32_t message, int32_t percent, void* p) {
  Add(peer, p, "games %d %s %s %d %d %d", success, S(name).c_str(), server ? "record" : "none", staging, message,
      percent);
}
inline void OnEnum(PeerClient* peer, int32_t success, int32_t room, int32_t index, const char* nick, int32_t flags,
                   void* p) {
  Add(peer, p, "enum %d %d %d %s %d", success, room, index, S(nick).c_str(), flags);
}

// The lambdas capture nothing and find their log through the p argument. The table is returned by
// value but holds the address of log, so the log must not be moved or destroyed while a client
// uses the table.
inline PeerCallbacks Events(Log& log) {
  PeerCallbacks c;
  c.disconnected = [](PeerClient* peer, const char* reason, void* p) { Add(peer, p, "disconnected %s", S(reason).c_str()); };
  c.roomMessage = [](PeerClient* peer, int32_t room, const char* nick, const char* text, int32_t type, void* p) {
    Add(peer, p, "roommsg %d %s %s %d", room, S(nick).c_str(), S(text).c_str(), type);
  };
  c.roomUtm = [](PeerClient* peer, int32_t room, const char* nick, const char* command, const char* parameters,
                 int32_t atm, void* p) {
    // The parameters stand in brackets, so their start and end stay visible when they hold spaces,
    // and empty parameters show as [].
    Add(peer, p, "roomutm %d %s %s [%s] %d", room, S(nick).c_str(), S(command).c_str(), S(parameters).c_str(), atm);
  };
  c.roomNameChanged = [](PeerClient* peer, int32_t room, void* p) { Add(peer, p, "roomname %d", room); };
  c.roomModeChanged = [](PeerClient* peer, int32_t room, const ChatChannelMode* mode, void* p) {
    // The limit is the one part of the mode that is written, after the letter l; a null mode gives
    // l-1.
    Add(peer, p, "roommode %d l%d", room, mode ? mode->limit : -1);
  };
  c.playerMessage = [](PeerClient* peer, const char* nick, const char* text, int32_t type, void* p) {
    Add(peer, p, "playermsg %s %s %d", S(nick).c_str(), S(text).c_str(), type);
  };
  c.playerUtm = [](PeerClient* peer, const char* nick, const char* command, const char* parameters, int32_t atm,
                   void* p) {
    Add(peer, p, "playerutm %s %s [%s] %d", S(nick).c_str(), S(command).c_str(), S(parameters).c_str(), atm);
  };
  c.readyChanged = [](PeerClient* peer, const char* nick, int32_t ready, void* p) {
    Add(peer, p, "ready %s %d", S(nick).c_str(), ready);
  };
  c.gameStarted = [](PeerClient* peer, const ServerRecord* server, const char* message, void* p) {
    // A launch without a server record and with the message go reads "started none [go]".
    Add(peer, p, "started %s [%s]", server ? "record" : "none", S(message).c_str());
  };
  c.playerJoined = [](PeerClient* peer, int32_t room, const char* nick, void* p) {
    Add(peer, p, "joined %d %s", room, S(nick).c_str());
  };
  c.playerLeft = [](PeerClient* peer, int32_t room, const char* nick, const char* reason, void* p) {
    Add(peer, p, "left %d %s %s", room, S(nick).c_str(), S(reason).c_str());
  };
  c.kicked = [](PeerClient* peer, int32_t room, const char* nick, const char* reason, void* p) {
    Add(peer, p, "kicked %d %s %s", room, S(nick).c_str(), S(reason).c_str());
  };
  c.newPlayerList = [](PeerClient* peer, int32_t room, void* p) { Add(peer, p, "newlist %d", room); };
  c.playerChangedNick = [](PeerClient* peer, int32_t room, const char* oldNick, const char* newNick, void* p) {
    Add(peer, p, "nick %d %s %s", room, S(oldNick).c_str(), S(newNick).c_str());
  };
  c.playerInfo = [](PeerClient* peer, int32_t room, const char* nick, uint32_t address, int32_t profileId, void* p) {
    Add(peer, p, "roominfo %d %s %08x %d", room, S(nick).c_str(), address, profileId);
  };
  // The old flags come before the new ones, both in decimal, so a change from 0 to 2 ends in "0
  // 2".
  c.playerFlagsChanged = [](PeerClient* peer, int32_t room, const char* nick, int32_t oldFlags, int32_t newFlags,
                            void* p) { Add(peer, p, "flags %d %s %d %d", room, S(nick).c_str(), oldFlags, newFlags); };
  c.ping = [](PeerClient* peer, const char* nick, int32_t ping, void* p) { Add(peer, p, "ping %s %d", S(nick).c_str(), ping); };
  c.crossPing = [](PeerClient* peer, const char* a, const char* b, int32_t ping, void* p) {
    Add(peer, p, "crossping %s %s %d", S(a).c_str(), S(b).c_str(), ping);
  };
  c.globalKeyChanged = [](PeerClient* peer, const char* nick, const char* key, const char* value, void* p) {
    Add(peer, p, "globalkey %s %s %s", S(nick).c_str(), S(key).c_str(), S(value).c_str());
  };
  c.roomKeyChanged = [](PeerClient* peer, int32_t room, const char* nick, const char* key, const char* value,
                        void* p) {
    Add(peer, p, "roomkey %d %s %s %s", room, S(nick).c_str(), S(key).c_str(), S(value).c_str());
  };
  // Add casts this pointer back to a Log, so it must stay the log's own address.
  c.param = &log;
  return c;
}

// The manual clock of the chat and reporting clients, and pumping.
using chattest::ManualNow;
using chattest::ManualTick;
using chattest::PumpUntil;

// Thinks every peer for ms of real time.
inline void PumpFor(std::initializer_list<PeerClient*> peers, int ms) {
  // The condition never holds, so the wait lasts the full ms. That suits a test which has to show
  // that some event does not arrive.
  chattest::PumpUntil(peers, [] { return false; }, ms);
}

}  // namespace peertest
