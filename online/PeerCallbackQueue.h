#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/ChatCallbacks.h"

class PeerClient;
class ServerRecord;

// What a queued peer callback passes: copies of every text, of a server
// record and of a channel mode, so that the entry outlives what caused it.
// Which fields a kind uses is fixed by the kind table (PeerCallbackQueue.cpp).
struct PeerCallbackParams {
  int32_t number[6] = {};
  std::optional<std::string> text[4];
  std::unique_ptr<ServerRecord> server;
  ChatChannelMode mode;
  uint32_t address = 0;
  // The listed game a game-list entry is about (0: none). A number, not the
  // record's address: the list frees removed records and may reuse the memory.
  uint64_t game = 0;

  PeerCallbackParams();
  PeerCallbackParams(PeerCallbackParams&&) noexcept;
  PeerCallbackParams& operator=(PeerCallbackParams&&) noexcept;
  ~PeerCallbackParams();
};

struct PeerCallbackEntry {
  using AnyCallback = void (*)();
  int32_t kind = 0;
  int32_t success = 0;
  AnyCallback callback = nullptr;
  void* param = nullptr;
  PeerCallbackParams params;
  int32_t operationId = -1;  // -1: an event
  bool delivering = false;
  uint64_t order = 0;
};

// The peer's results and events in queue order, delivered from its think,
// never from inside network processing. Entries live at stable addresses: a
// callback may queue, deliver (a blocking call) or drop entries, and the walk
// that called it finds its place again by queue order. An entry whose call
// is under way is passed over by every other walk and by the drops, and is
// removed when its call returns.
class PeerCallbackQueue {
 public:
  enum Kind : int32_t {
    kConnect = 0,
    kJoinRoom = 1,
    kGroupRoom = 2,
    kGameList = 3,
    kNickError = 4,
    kPlayerInfo = 6,
    kPlayerProfileId = 7,
    kPlayerAddress = 8,
    kRoomMessage = 9,
    kRoomUtm = 10,
    kRoomNameChanged = 11,
    kRoomModeChanged = 12,
    kPlayerMessage = 13,
    kPlayerUtm = 14,
    kReadyChanged = 15,
    kGameStarted = 16,
    kPlayerJoined = 17,
    kPlayerLeft = 18,
    kKicked = 19,
    kNewPlayerList = 20,
    kPlayerChangedNick = 21,
    kRoomPlayerInfo = 22,
    kDisconnected = 23,
    kPing = 24,
    kCrossPing = 25,
    kGlobalKeyChanged = 27,
    kRoomKeyChanged = 28,
    kPlayerFlagsChanged = 31,
    kKindCount = 34
  };
  // More queued entries than this are dropped (a flood from the server).
  static constexpr size_t kMaxEntries = 16384;

  // Appends the entry; nothing for a null callback, an unknown or unused
  // kind or a full queue. Answers operationId, or -1 when nothing was queued.
  int32_t Queue(int32_t success, PeerCallbackEntry::AnyCallback callback, void* param, int32_t kind,
                PeerCallbackParams&& params, int32_t operationId);
  // operationId -1: every entry not under way, including those queued during
  // the walk. Another id: the first entry of that operation or of kind 23.
  void Deliver(PeerClient* peer, int32_t operationId);
  bool HasQueued(int32_t operationId) const;
  void DropKind(int32_t kind);
  // The queued game-list entries about that listed game (not 0).
  void DropGame(uint64_t game);
  // Frees every entry not under way, uncalled.
  void Clear();

  size_t Size() const { return entries_.size(); }
  int32_t DispatchDepth() const { return dispatchDepth_; }
  uint64_t Delivered() const { return delivered_; }
  uint64_t Queued() const { return queued_; }
  // Whether the kind has a call (0..33 minus the ones this client never queues).
  static bool IsProduced(int32_t kind);

 private:
  void DeliverOne(PeerClient* peer, PeerCallbackEntry* entry);
  size_t IndexOf(const PeerCallbackEntry* entry) const;
  size_t After(uint64_t order) const;

  std::vector<std::unique_ptr<PeerCallbackEntry>> entries_;
  uint64_t nextOrder_ = 1;
  int32_t dispatchDepth_ = 0;
  uint64_t delivered_ = 0;
  uint64_t queued_ = 0;
};
