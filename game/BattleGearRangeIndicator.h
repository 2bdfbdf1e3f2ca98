#pragma once

#include <cstdint>

class GroundDecal;
class GroundDecalPool;

// The range indicator's presentation: a private ground-decal pool of one
// decal that the battle gear manager takes, places, pulses and draws, and the
// mouse's ground point it follows for aimed gear. View-side only.
namespace BattleGearRangeIndicator {
// Makes the pool and installs it into the manager.
bool Init();
void Shutdown();
// The indicator's decal, or null while none is taken (tests read it).
GroundDecal* Decal();
// Saved games: the private pool (null before Init), the slot of the
// indicator's decal in it (-1 without one), and the decal of a slot that the
// pool holds active taken as the indicator's again (false when it is not).
GroundDecalPool* Pool();
int32_t DecalSlot();
bool AdoptDecal(int32_t slot);
}  // namespace BattleGearRangeIndicator
