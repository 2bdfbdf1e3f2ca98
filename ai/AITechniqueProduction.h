#pragma once
#include <cstdint>

class AIPlayer;
struct AIRequest;

// The computer player's research: whether a technique can be researched,
// its request (or the buildings and earlier technique it needs), its cost,
// the research itself and the choice of the next technique.
class AITechniqueProduction {
 public:
  // Walks along prerequisite links stop after this many steps: the data may
  // hold a cycle.
  static constexpr int32_t kMaxChain = 70;

  void Init(AIPlayer& owner) { this->owner = &owner; }
  void Reset();
  // Research planning: the next technique by weight.
  void Update();

  void RequestTechnique(int32_t technique, float priority, int32_t reason, int32_t extra1, int32_t extra2);
  bool CanResearch(int32_t technique, bool checkResources) const;
  bool GetTechniqueCost(int32_t technique, float& food, float& ore, float& population, float& power,
                        float& seconds) const;
  bool ResearchTechnique(const AIRequest& request);
  // What the techniques queued and not started will still cost.
  void AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const;
  // The weight of a category 0..10 before the cost factor (0 outside).
  static float CategoryWeight(int32_t category);
  // The technique planning would choose now; -1 when none.
  int32_t ChooseNextTechnique() const;

  AIPlayer* owner = nullptr;

 private:
  bool CostOf(int32_t technique, int32_t depth, float& food, float& ore, float& population, float& power,
              float& seconds) const;
};
