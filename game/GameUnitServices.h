#pragma once

// Gives the units the game's clock, player factors, alliances and line of
// sight (start-up calls it once).
void InstallGameUnitServices();
