#pragma once
#include <cstdint>

// The start-up table that scales every unit-on-unit hit by attacker type and
// target type: 85 x 85 entries of {multiplier, immune}, {1.0, no} unless a
// record of the damage-modifier table says otherwise (later records win).
// Built once in the game-object managers' start-up step and freed at
// shutdown; until it is built every pair reads {1.0, no}.
class DamageModifierTable {
 public:
  static constexpr int32_t kTypes = 85;
  static constexpr int32_t kRecords = 620;
  struct Entry {
    float multiplier = 1.0f;
    uint8_t immune = 0;
  };

  static bool Build();
  static void Free();
  static bool IsBuilt();
  // The entry for the pair; {1.0, no} for a type outside 0..84.
  static Entry Get(int32_t attackerType, int32_t targetType);
};

// The names the start-up and shutdown sequences call.
bool BuildDamageModifierTable();
void FreeDamageModifierTable();
