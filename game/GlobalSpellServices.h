#pragma once

// The global spells' view of the world above them: map objects, the ground,
// the fog of war, the cursor, sounds, effects, hero portraits and the trace;
// and the cast command's spell hook. Installed at start-up once the object
// manager, the fog and the audio exist.
namespace GlobalSpellServices {
void Install();
void Uninstall();
}  // namespace GlobalSpellServices
