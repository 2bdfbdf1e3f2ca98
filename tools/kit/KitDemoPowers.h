#pragma once

namespace kit {

class KitDatabase;

// The demo's techniques beyond the drill (table 28), its place-of-power types
// (table 109), the side narrations of gains and losses (table 19), the map
// object that carries a place of power (object type 13), the building type
// that carries one (type 23) and the object that corruption turns (type 15). Runs after the demo's sides, objects, buildings
// and drill are in place.
void AddDemoPowers(KitDatabase& db);

}  // namespace kit
