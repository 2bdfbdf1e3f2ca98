#pragma once
#include <cstdint>

class AIPlayer;
struct AIRequest;

// Where and what the computer player builds. Until placement is built it
// places nothing: it counts the requests handed to it (and how many were
// urgent), commits no costs and finds every building affordable.
class AIBuildingPlacer {
 public:
  bool Init(AIPlayer& owner);
  void Reset();
  void Update();
  void PlaceBuilding(const AIRequest& request, bool urgent);
  // Whether the snapshot pays for the type; foodShort tells whether food is
  // what is missing.
  bool CanAfford(int32_t buildingType, bool* foodShort) const;
  // What the buildings already ordered will still cost.
  void AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const;

  AIPlayer* owner = nullptr;
  uint32_t placed = 0;
  uint32_t placedUrgent = 0;
  bool affordable = true;
  bool foodIsShort = false;
};
