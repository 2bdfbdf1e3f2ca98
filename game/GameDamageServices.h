#pragma once

// Gives the units' damage, death and experience code the game's players,
// buildings, map objects, effects and sounds (start-up calls it once).
void InstallGameDamageServices();
