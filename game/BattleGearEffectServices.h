#pragma once

// What the battle gear effect kinds reach above the powers library: the fog
// of war's vision lists, map objects, sounds and ground decals. Installed at
// start-up beside the instances' world.
namespace BattleGearEffectServices {
void Install();
void Uninstall();
}  // namespace BattleGearEffectServices
