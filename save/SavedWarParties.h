#pragma once
#include <cstdint>
#include <vector>

#include "ai/warparty/AttackFocusEntry.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderQueue.h"

class WarPartyManager;
class Z_ByteReader;
class Z_ByteWriter;

// The stored form of one computer player's war parties, read by the parse
// walk into plain values (regions and parties by index, units by handle) and
// put into the manager when the block is restored.
struct SavedWarPartyOrder {
  int32_t player = -1;
  int32_t partyId = -1;
  int32_t type = -1;
  uint8_t flagA = 0, flagB = 0, scripted = 0, started = 0;
  uint32_t issueTime = 0;
  uint32_t params[3] = {};
  float radius = 0.0f;
};

struct SavedWarParty {
  int32_t id = -1;
  int32_t owner = -1;
  uint8_t deployed = 0;
  uint8_t free = 1;
  uint32_t created = 0, deadline = 0;
  int32_t words[2] = {};
  ObjectHandle leader = object_handle::kNone;
  int32_t strategySnapshot[5] = {-1, -1, -1, -1, -1};
  int32_t source = -1, type = -1, behaviourState = -1;
  int32_t targetRegion = -1, secondRegion = -1;
  // The order member.
  int32_t queueOwner = -1, queueParty = -1;
  uint32_t activationTime = 0;
  int32_t running = -1;
  std::vector<SavedWarPartyOrder> orders, actions;
  std::vector<WarPartyPatrolPoint> patrolPoints;
  uint8_t hasCurrentPoint = 0;
  WarPartyPatrolPoint currentPoint;
  WarPartyStats stats;
  std::vector<WarPartyMember> members;
  int32_t attachedTo = -1;
  std::vector<int32_t> attached;
  std::vector<AttackFocusEntry> focus;
  std::vector<WarPartyRouteWaypoint> route;
  float gatheredFraction = 0.0f, requiredFraction = 0.0f;
  uint32_t siteTimer = 0;
  uint8_t ready = 0;
  uint32_t readyTime = 0;
};

struct SavedWarPartyManager {
  int32_t owner = -1;
  uint32_t deployCount = 0;
  std::vector<SavedWarParty> parties;
  std::vector<WarPartyStats> history;
  bool hasLimits = false;
  uint32_t limitCount = 0;
  uint32_t limits[85] = {};
};

namespace saved_war_parties {

// A named failure of the block's walk (always false).
bool Fails(const char* check);
// A list count, checked against the bytes left for its least element size.
bool ReadCount(Z_ByteReader& in, uint64_t leastBytes, uint32_t& count, const char* check);

// The manager with its parties, the version 3 record with version 5 parties.
void Write(Z_ByteWriter& out, const WarPartyManager& manager);
// The record of the table's versions; checks what the bytes tell (versions,
// counts against the bytes left, ids, order types, links within the manager).
bool Parse(Z_ByteReader& in, int32_t player, SavedWarPartyManager& out);
// Into the manager of a computer player restored up to its map analysis;
// takes order records from the two pools (by the continuity record's stored
// slots when it holds them, cursor counting through them).
bool Restore(const SavedWarPartyManager& in, WarPartyManager& manager, uint32_t now, uint32_t& orderCursor,
             uint32_t& actionCursor);

// The continuity ids of the two order pools.
constexpr uint32_t kOrderPoolId = 0x524F5057u;   // "WPOR"
constexpr uint32_t kActionPoolId = 0x43415057u;  // "WPAC"

}  // namespace saved_war_parties
