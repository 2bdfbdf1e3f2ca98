#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/PeerClient.h"

// One player seen in any of the peer's rooms.
struct PeerPlayer {
  std::string nick;  // 63 characters at most
  // The nick's first 16 characters in lower case, packed big-endian and
  // padded with zeros: comparing them orders nicks as strcasecmp does, and
  // only a tie between longer nicks needs strcasecmp itself.
  uint64_t nickKey[2] = {};
  bool inRoomOf[kPeerRoomCount] = {};
  bool isLocal = false;
  uint32_t address = 0;  // network order
  int32_t profileId = 0;
  bool addressKnown = false;
  int32_t flags[kPeerRoomCount] = {};

  // Pings (PeerPings): tick counts in ms, all zero for a new record.
  uint32_t lastSent = 0, lastAnswer = 0, lastReport = 0;
  bool inFlight = false;
  uint32_t answers = 0;     // answers received
  uint32_t lostInARow = 0;  // pings unanswered since the last answer
  int32_t samples[4] = {};  // the last ping times, newest first
  uint32_t sampleCount = 0;
  int32_t averagePing = 0;
  uint32_t answered = 0;  // nonzero once any answer came
  bool reported = false;  // the current average went to the rooms
  bool pingMark = false;       // in a room with pinging on
  bool crossPingMark = false;  // in a room with cross-pinging on
  bool urgent = false;         // ping at the next chance (joined the staging room)
};

// The players by nick, without regard to letter case: 32 buckets hashed by
// the sum of the nick's lower-case characters. Records live at stable
// addresses until removed.
class PeerPlayerTable {
 public:
  static constexpr size_t kBuckets = 32;
  // Players beyond this are ignored (a server cannot make the peer hold more).
  static constexpr size_t kMaxPlayers = 4096;

  static size_t Hash(const char* nick);
  static void SetNickKey(PeerPlayer& player);
  // Whether a's nick sorts before b's without regard to case.
  static bool NickBefore(const PeerPlayer& a, const PeerPlayer& b) {
    if (a.nickKey[0] != b.nickKey[0]) return a.nickKey[0] < b.nickKey[0];
    if (a.nickKey[1] != b.nickKey[1]) return a.nickKey[1] < b.nickKey[1];
    return LongNickBefore(a, b);
  }
  PeerPlayer* Find(const char* nick) const;
  // A new record (nick cut to 63); null at kMaxPlayers or for an empty nick.
  PeerPlayer* Add(const char* nick, bool isLocal);
  void Remove(const PeerPlayer* player);
  // Gives the record the new nick and moves it to that nick's bucket.
  void Rename(PeerPlayer* player, const char* newNick);
  void Clear();
  size_t Count() const { return count_; }
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& bucket : buckets_)
      for (const auto& p : bucket) f(*p);
  }

 private:
  static bool LongNickBefore(const PeerPlayer& a, const PeerPlayer& b);
  std::vector<std::unique_ptr<PeerPlayer>> buckets_[kBuckets];
  size_t count_ = 0;
};

// The chat client's channel and private events, read for the peer's rooms
// and players (PeerPlayers.cpp). Every one gets the peer as its parameter.
struct PeerChatEvents {
  static ChatChannelCallbacks Channels(PeerClient* peer);
  static void PrivateMessage(ChatClient* chat, const char* nick, const char* text, int32_t type, void* param);
  static void ChannelKeys(ChatClient* chat, int32_t success, const char* channel, const char* nick, int32_t count,
                          const char* const* keys, const char* const* values, void* param);
  static void Who(ChatClient* chat, int32_t success, const char* nick, const char* user, const char* address,
                  void* param);
};
