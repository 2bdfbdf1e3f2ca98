#pragma once
#include <cstdint>

// Gives idle, guarding, healing and roaming units the game's guard distance
// and the automatic healing's pushes (start-up calls it once, after the
// combat services, whose other pushes it keeps).
void InstallGameIdleServices();

class World;

// The map's creature areas, read into the creature-area set (every battle
// load, also of a saved game: restored creatures name their areas); answers
// the areas made.
int32_t LoadCreatureAreas(const World& world);
// The areas' creatures, made for player 9 (a fresh battle only: a saved
// game brings its own); answers how many live.
int32_t PopulateCreatureAreas();
