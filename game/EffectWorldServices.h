#pragma once

// The battle world as the effect manager reads it: units by handle (their
// place, model and whether the local player sees them), the terrain and
// walkable heights, the map's size, the local player's fog of war, the
// mature-content setting, the frame's game time and the render contexts'
// played-out effects. Installed at start-up next to the ground hooks.
// Projectiles do not fly yet: an effect attached to one is dropped.
namespace EffectWorldServices {

void Install();
void Uninstall();

}  // namespace EffectWorldServices
