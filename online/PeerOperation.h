#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "online/PeerClient.h"

class ServerRecord;

// One request of the peer in progress. A room password lives only here, for
// as long as the create needs it, and is wiped when the operation goes.
struct PeerOperation {
  enum Type : int32_t {
    kConnect = 0,
    kCreateStagingRoom = 1,
    kJoinRoom = 2,
    kListGroupRooms = 4,
    kGetPlayerInfo = 6,
    kGetPlayerProfileId = 7,
    kGetPlayerAddress = 8,
  };
  PeerClient* peer = nullptr;
  int32_t type = 0;
  int32_t operationId = 0;
  PeerEntryCallback callback = nullptr;
  void* param = nullptr;
  int32_t roomType = 0;
  std::string name;    // a created staging room's visible name
  std::string target;  // the chat channel joined, or the nick asked about
  std::string password;
  bool hasPassword = false;
  int32_t socket = -1;
  uint16_t port = 0;
  bool ownsSocket = false;
  bool cancelled = false;
  std::unique_ptr<ServerRecord> server;  // a listed staging room joined

  ~PeerOperation();
};
