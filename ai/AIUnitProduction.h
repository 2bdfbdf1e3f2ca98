#pragma once
#include <cstdint>

class AIPlayer;
struct AIRequest;

// The computer player's unit training. Until production is built it trains
// nothing: a unit request is answered with `serves` (false: not served), and
// every type counts as affordable.
class AIUnitProduction {
 public:
  void Init(AIPlayer& owner) { this->owner = &owner; }
  void Reset();
  void Update();
  bool TrainUnit(const AIRequest& request);
  bool CanAfford(int32_t unitType) const;
  // What the units queued in the player's buildings will still cost.
  void AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power, uint32_t& population) const;

  AIPlayer* owner = nullptr;
  uint32_t asked = 0;
  bool serves = false;
  bool affordable = true;
};
