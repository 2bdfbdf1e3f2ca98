#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct SavedGameDesc;

// One computer-player profile in its saved-game form.
struct SavedAIProfileDesc {
  std::u16string fileName = u"No FileName";
  std::u16string name = u"Default";
  uint32_t id = 0;
  int32_t difficulty = 1;
  float alphas[4] = {0.5f, 0.5f, 0.5f, 0.5f};  // aggressiveness, tactics, scouting, harassment
  uint8_t usesBattleGear = 1, usesHeroes = 1;
};

// A war-party order (or, with action set, an action): its player and party
// default to the party's; the payload words its type has are written.
struct WarPartyOrderDesc {
  int32_t type = 0;
  bool action = false;
  int32_t player = -2, partyId = -2;  // -2: the party's
  uint32_t payload[4] = {};
};

struct WarPartyDesc {
  int32_t id = 0;
  int32_t owner = -2;  // -2: the computer player's
  uint8_t deployed = 0;
  std::vector<WarPartyOrderDesc> orders;
  std::vector<float> waypoints;  // x, y pairs, each a waypoint (z 0, w 1, bytes 0)
  int32_t current = -1;          // the waypoint stored as current, -1 none
  float currentX = 0.0f;         // added to the current waypoint's x
  uint32_t members = 0;          // members of unit type 0, without units
  int32_t attachedTo = -1;
  std::vector<int32_t> attached;
};

// One computer player: the record's player index (the key unless given), its
// profile, switches and the members' owners; empty lists and a map member
// without groups or sites.
struct ComputerPlayerDesc {
  int32_t key = 1;
  int32_t index = -2;        // -2: the key
  int32_t profile = 0;
  uint8_t switches[10] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
  int32_t memberOwner = -2;  // -2: the key
  uint32_t placementCount = 41;
  uint8_t placementFill = 0;
  int32_t managerOwner = -2;
  std::vector<WarPartyDesc> parties;
  uint32_t compositions = 0;
  uint32_t roleCounts = 10;  // written per composition record (the file's first capacity value)
  uint32_t limitCount = 85;
  int32_t limit = -1;        // every limit
};

struct ComputerPlayersBlockDesc {
  uint32_t headerWord = 1;
  std::vector<SavedAIProfileDesc> profiles = {SavedAIProfileDesc()};
  std::vector<ComputerPlayerDesc> players;
  int32_t cursor = 0;
  uint32_t lastUpdateTime = 0;
  int64_t playerCount = -1;  // damaged form: written in place of the players' number
  // The version table's words for the records (this program's by default).
  uint32_t playerVersion = 8, placementVersion = 2, mapVersion = 2, profileVersion = 2, listVersion = 1,
           partyVersion = 5, managerVersion = 3, orderMemberVersion = 2, economyVersion = 2, targetVersion = 2,
           statsVersion = 2, typedVersion = 2, waypointVersion = 1;
};

// Block 7: the profile list, the computer players and the round robin.
std::vector<uint8_t> ComputerPlayersBlock(const ComputerPlayersBlockDesc& desc);
// Block 7 and its version words into a saved game.
void AddComputerPlayersBlock(SavedGameDesc& d, const ComputerPlayersBlockDesc& desc = {});

}  // namespace kit
