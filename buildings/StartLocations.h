#pragma once
#include <cstdint>
#include <functional>

struct Z_Vector;

// Gives every taking-part player one of the map's start locations at battle
// start, after the players exist and before their start buildings and units
// are placed. Missions take the locations in order; other games draw them from
// the synchronised generator (so every machine computes the same assignment),
// keeping team mates on neighbouring locations when the setup asks for team
// starts.
class StartLocations {
 public:
  static constexpr int32_t kSlotCount = 10;

  struct Input {
    uint32_t gameMode = 0;          // 0 and 1: a mission
    uint8_t teamStart = 0;          // the setup's team-start option
    const Z_Vector* locations = nullptr;
    uint32_t locationCount = 0;
    uint32_t levelPlayerCount = 0;  // the length of the level's player list
    uint32_t slotKinds[kSlotCount] = {};  // kinds 1 and 3 take part
    int32_t slotTeams[kSlotCount] = {};
    // A number below n from the synchronised generator.
    std::function<uint32_t(uint32_t n)> below;
    // The length of the path between two positions, 0 when there is none.
    std::function<float(const Z_Vector& from, const Z_Vector& to)> pathLength;
  };

  // Writes the start positions of the player records. False, with nothing
  // drawn, when a skirmish or networked game has more taking-part slots than
  // the map has locations (no order could hold them all). In a mission the
  // players past the table get no location.
  static bool AssignStartLocations(const Input& input);

  // The random order of n locations: each draw below n, a repeat stepping
  // forward (wrapping) to the first location not yet in the order.
  static void RandomOrder(uint32_t n, const std::function<uint32_t(uint32_t)>& below, uint32_t* out);
};
