#pragma once
#include <cstdint>

class World;

// Connects the corrupted ground to the world: object sources, the local
// player's sight, the terrain's vertex alphas and the players' power income.
void InstallGameCorruptionServices();
// The grid over the battle map's terrain, its circle offsets seeded with the
// battle's seed; false when the map has no terrain or the grid cannot be made.
bool CreateCorruptionForWorld(World& world, uint32_t seed);
