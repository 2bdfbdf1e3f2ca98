#pragma once
#include <cstdint>

// A player's purchase of a battle-gear type, one simulation step run alike
// on every machine: the cost paid once (when costs count), the type marked
// purchased for the player, and the passive gear in the named slot switched
// on. Both the purchase game command and the computer player buy here.
class BattleGearPurchase {
 public:
  static constexpr int32_t kNoSlot = 0x7FFF;

  // False, with nothing paid or marked, for a player without a record, a
  // type outside 0..60 or without a record, or one the player cannot
  // afford. The slot (kNoSlot: none) is switched on only when it carries
  // that type for a unit or object of the player, is passive and is off.
  static bool Buy(int32_t player, int32_t type, int32_t slot);
};
