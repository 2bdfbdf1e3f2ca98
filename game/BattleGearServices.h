#pragma once

// The battle gear instances' view of the world above them (map objects, the
// fog of war, the trace) and the notices of the layers below, installed at
// start-up once the game-object managers exist.
namespace BattleGearServices {
void Install();
void Uninstall();
}  // namespace BattleGearServices
