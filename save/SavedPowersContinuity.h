#pragma once

// What a loaded battle's powers need beyond block 9 to go on as the saved
// one would have: the order in which the gear instances, the gear slots, the
// spell records, the magic bands, the places of power and the technique
// grants are handed out next (with the free
// instances' use numbers), and of each gear instance in use its last tick,
// the exact recharge time done and the player of its location.
class SavedPowersContinuity {
 public:
  static void Register();
};
