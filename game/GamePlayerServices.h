#pragma once

// Gives the player records the game's clock, sounds, the local outcome word
// and the map's size (start-up calls it once).
void InstallGamePlayerServices();
