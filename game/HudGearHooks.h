#pragma once
#include <cstdint>

class Object;
class Unit;

// The battle gear of the HUD's command grid: the facts of the selected
// units' gear entries, the purchase and switch commands a gear button
// queues, its range preview, and the clock wipe started over a gear's
// button when the local player's selected gear begins to recharge.
namespace HudGearHooks {
void Install();
// The battle gear an object's type gives it (-1 none): the gear its command
// button shows and aims.
int32_t ObjectGearType(const Object& object);
// The owner of the object's first occupant (its work slots in order); -1
// when none works there.
int32_t OccupantOwner(const Object& object);
// Among the local player's selected units of the selection's current type:
// null unless the first carries gear of that type; else, of those carrying
// it alive, the one whose gear has come furthest in its recharge (ready
// counts as whole), the first on ties.
Unit* BestGearCarrier(int32_t gearType);
// The choice itself over the selected units of the current type in order:
// the index of the carrier, -1 for none.
struct GearCandidate {
  bool carries = false, alive = true;
  float charge = 0.0f;  // how far its recharge has come; 1 when ready
};
int32_t PickCarrier(const GearCandidate* candidates, int32_t count);
}  // namespace HudGearHooks
