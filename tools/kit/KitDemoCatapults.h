#pragma once

namespace kit {

class KitDatabase;

// The demo's catapults: building types 39 (the good side's catapult) and 40
// (the evil side's), the weapons their shots fly as (33 heavy, 35 medium,
// 36 light, 39 the shot thrown up by the firing animation, naming demo
// projectiles 6 to 9), the ground decal types of the target marker (40) and
// the scorch marks (64, 65), and the sounds of incoming, small and large
// impacts (107, 113, 116, 127). Runs after the demo's buildings, weapons,
// decals and sounds are in place; the rows before each number stay absent.
void AddDemoCatapults(KitDatabase& db);
// Only the decal types (40, 64, 65).
void AddDemoCatapultDecalTypes(KitDatabase& db);

}  // namespace kit
