#pragma once

#include <cstdint>

class GroundDecal;

// The game mouse's mode decals (guard, spell and catapult aim): one ground
// decal each from a private pool of one, laid where the mouse says and drawn
// over the ground after the other decals. View-side only: they never touch
// the global decal pool that saved games carry, so a pointer on one machine
// changes nothing another machine or a saved game holds.
namespace MouseModeDecals {
// Makes the pools and installs the mouse's decal hooks (start-up); frees them.
bool Init();
void Shutdown();
// The frame's draw step: the shown decals advanced to the time and drawn.
void Draw(uint32_t time);
// The kind's decal while held (tests read it), else null.
GroundDecal* Decal(int32_t kind);
bool Shown(int32_t kind);
}  // namespace MouseModeDecals
