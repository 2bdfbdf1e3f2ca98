#pragma once
#include <cstdint>

// Gives idle, guarding, healing and roaming units the game's guard distance
// and the automatic healing's pushes (start-up calls it once, after the
// combat services, whose other pushes it keeps).
void InstallGameIdleServices();

// Until the map's own creature areas are loaded, every creature the map
// places roams a circle about where it was placed; answers the areas made.
int32_t RegisterPlacedCreatureAreas();
