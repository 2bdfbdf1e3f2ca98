#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "online/ChatCallbackQueue.h"
#include "online/ChatCallbacks.h"
#include "online/ChatChannelTable.h"

// A request that waits for the server's reply: found again by kind and name,
// ended by its reply or its deadline.
struct ChatRequest {
  enum Kind : int32_t {
    kJoin = 1,
    kNames = 3,
    kWho = 10,
    kUserKeys = 12,
    kChannelUserKeys = 13,
    kChannelKeys = 14,
    kNewUserList = 15,
  };
  int32_t kind = 0;
  uint32_t deadline = 0;
  ChatText name1, name2;
  ChatCallbackEntry::AnyCallback callback = nullptr;
  void* param = nullptr;
  int32_t id = 0;
  // Join.
  ChatChannelCallbacks channelCallbacks;
  bool joined = false;
  std::string password;
  // Names and new user lists.
  std::vector<ChatText> nicks;
  std::vector<int32_t> modes;
  // Key queries.
  std::vector<std::string> keys;
  ChatText targetChannel;
  bool allUsers = false;
  bool allBroadcastKeys = false;

  ~ChatRequest() { ChatChannelTable::Wipe(password); }
};
