#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "online/ChatCallbacks.h"

// A text that may be absent (a null text of the callbacks).
using ChatText = std::optional<std::string>;

// One queued result or event of the chat client with copies of everything it
// passes, so that it outlives the line that caused it. Which fields a type
// uses is fixed by ChatClient's queueing helpers.
struct ChatCallbackEntry {
  enum Type : int32_t {
    kRawLine = 0,
    kDisconnected = 1,
    kPrivateMessage = 2,
    kInvited = 3,
    kChannelMessage = 4,
    kKicked = 5,
    kUserJoined = 6,
    kUserParted = 7,
    kUserChangedNick = 8,
    kTopicChanged = 9,
    kChannelModeChanged = 10,
    kUserModeChanged = 11,
    kUserListUpdated = 12,
    kJoinResult = 16,
    kUserList = 20,
    kUserQuery = 22,
    kNickError = 26,
    kNewUserList = 28,
    kBroadcastKeyChanged = 29,
    kUserKeys = 30,
    kChannelKeys = 31,
  };
  using AnyCallback = void (*)();

  int32_t type = 0;
  AnyCallback callback = nullptr;
  void* param = nullptr;
  int32_t requestId = 0;  // 0 for events
  ChatText channel;       // set for events of a channel: held until it is joined
  uint64_t order = 0;     // queue order

  int32_t number[3] = {};
  ChatText text[5];
  std::vector<ChatText> list[2];
  std::vector<int32_t> modes;
  ChatChannelMode mode;
};

// The queue the client delivers from inside Think, in queue order. Entries
// can be passed over and stay; a walk goes on past entries queued during a
// call, whatever else the call took out of the queue.
class ChatCallbackQueue {
 public:
  // More queued entries than this are lost, as a failed allocation loses one.
  static constexpr size_t kMaxEntries = 16384;

  bool Push(ChatCallbackEntry&& entry);
  size_t Size() const { return entries_.size(); }
  bool HasRequest(int32_t requestId) const;
  void Clear() { entries_.clear(); }

  // The walk: After answers the position of the first entry queued after
  // `after` (0 for the front), or Size() when none.
  size_t After(uint64_t after) const;
  ChatCallbackEntry& At(size_t i) { return entries_[i]; }
  ChatCallbackEntry Take(size_t i);

 private:
  std::deque<ChatCallbackEntry> entries_;
  uint64_t nextOrder_ = 1;
};
