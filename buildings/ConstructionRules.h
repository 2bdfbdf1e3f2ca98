#pragma once
#include <cstdint>

// The game-wide rules of raising buildings: the costs switch (while on,
// building costs are tested and paid), the instant-build switch (a game
// command toggles both together; while on, construction and repair finish in
// one tick), each computer player's difficulty and the scaling of its costs.
// The computer-player manager takes the difficulty over when it exists.
// Lockstep state: every machine sets the same values at battle start and
// through the same commands.
class ConstructionRules {
 public:
  static constexpr int32_t kPlayerCount = 10;

  static void Reset();
  static void SetCostsEnabled(bool on) { costsEnabled_ = on; }
  static bool CostsEnabled() { return costsEnabled_; }
  static void SetInstantBuild(bool on) { instantBuild_ = on; }
  static bool InstantBuild() { return instantBuild_; }
  // The command that toggles both switches together.
  static void ToggleCostsAndInstantBuild();

  // -1 (no scaling) for a player outside 0..9 or not a computer player.
  static void SetDifficulty(int32_t player, int32_t difficulty);
  static int32_t GetDifficulty(int32_t player);
  // A computer player's costs times its difficulty factor (difficulty 0:
  // 1.0, 1: 0.85, 2: 0.5, 3: 0.01, any other 1.0), each truncated toward
  // zero; nothing for a human player.
  static void ScaleCostsForDifficulty(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power);
  // With the costs switch on: the type's food, ore and power costs, scaled
  // for a computer player, against the player's stocks; false (nothing
  // spent) when one is above its stock, else they are spent. With the switch
  // off: true, nothing tested. False for a player or type without a record.
  static bool PayForBuilding(int32_t player, int32_t buildingType);

 private:
  static bool costsEnabled_;
  static bool instantBuild_;
  static int32_t difficulty_[kPlayerCount];
};
