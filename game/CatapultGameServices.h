#pragma once

// What the catapults reach above the buildings: the growing magic radius
// bands of their impacts, the game's type and network mode, the map and the
// buildings' models. Installed at start-up with the catapult records.
namespace CatapultGameServices {
void Install();
void Uninstall();
}  // namespace CatapultGameServices
