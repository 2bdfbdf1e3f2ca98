#pragma once
#include <cstdint>

class AIPlayer;
struct AIRequest;

// The computer player's research. Until production is built it researches
// nothing: a technique request is answered with `serves` (false: not served).
class AITechniqueProduction {
 public:
  void Init(AIPlayer& owner) { this->owner = &owner; }
  void Reset();
  void Update();
  bool ResearchTechnique(const AIRequest& request);
  // What the techniques queued will still cost.
  void AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const;

  AIPlayer* owner = nullptr;
  uint32_t asked = 0;
  bool serves = false;
};
