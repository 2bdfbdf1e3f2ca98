#pragma once

// Gives the units' target searches, attack spots and line of fire the
// game's players, fog of war, buildings, objects, placement searches, path
// finder and terrain, and makes the order code's automatic searches the
// units' own (start-up calls it once).
void InstallGameCombatServices();
