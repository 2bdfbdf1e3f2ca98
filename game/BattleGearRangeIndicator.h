#pragma once

class GroundDecal;

// The range indicator's presentation: a private ground-decal pool of one
// decal that the battle gear manager takes, places, pulses and draws, and the
// mouse's ground point it follows for aimed gear. View-side only.
namespace BattleGearRangeIndicator {
// Makes the pool and installs it into the manager.
bool Init();
void Shutdown();
// The indicator's decal, or null while none is taken (tests read it).
GroundDecal* Decal();
}  // namespace BattleGearRangeIndicator
