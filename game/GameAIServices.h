#pragma once

// Gives the computer player the fog of war, the map's sites, the world's
// size and ground, the setup and the clock (start-up calls it once).
void InstallGameAIServices();
