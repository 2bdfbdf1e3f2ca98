#pragma once
#include <cstdint>

// Who holds which technique. Until techniques are handed to units and
// buildings, holding one is the player's researched bit: a grant sets it,
// research is never disabled, and a research costs what its record says.
class TechniqueManager {
 public:
  static constexpr int32_t kTechniqueCount = 70;
  // Sets the player's researched bit; techniques or players out of range
  // change nothing.
  static void Grant(int32_t technique, int32_t player);
  static bool PlayerHasTechnique(int32_t technique, int32_t player);
  static bool IsResearchDisabled(int32_t technique);
};

// The research cost of a technique for a player; 0 for a technique without a
// record and for a negative cost.
uint32_t GetTechniqueFoodCost(int32_t technique, int32_t player);
uint32_t GetTechniqueOreCost(int32_t technique, int32_t player);
uint32_t GetTechniquePowerCost(int32_t technique, int32_t player);
