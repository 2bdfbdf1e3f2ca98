#pragma once

// What the battle gear effect kinds reach above the powers library: the fog
// of war's vision lists, map objects, the units' and buildings' bones and
// attach points, the units' model attachments, sounds, ground decals and the
// local selection. Installed at
// start-up beside the instances' world.
namespace BattleGearEffectServices {
void Install();
void Uninstall();
}  // namespace BattleGearEffectServices
