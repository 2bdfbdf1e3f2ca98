#pragma once

// Gives the interface's ground markers the battle's units, ground and
// alliances (start-up calls it once).
void InstallBattleOverlayServices();
