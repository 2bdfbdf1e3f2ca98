#pragma once

#include <cstdint>

class GroundDecal;
class GroundDecalPool;
struct Z_Vector;

// The footprint under the building being placed: a ground decal from a
// private pool of one, laid at the placement point, turned and scaled with
// the footprint, whose cells show red where the local player's validator
// marked them blocked and dark where the building may stand. View-side only:
// it never touches the global decal pool that saved games carry.
namespace PlacementFootprintDecal {
// Makes the pool (start-up) and frees it (shutdown).
bool Init();
void Shutdown();
// The decal type of the local player's side (-1 none).
int32_t DecalType();
// The placement's draw step: takes the decal when none is held, places it
// and draws it over the ground.
void Draw(const Z_Vector& at, float angle, float width, float depth);
// Placement ended: the decal goes back to the pool.
void Release();
// The decal while one is held (tests read it), else null.
GroundDecal* Decal();
// The packed colour (no alpha) of the decal vertex at a world point: red
// when a terrain cell touching it is blocked, else black.
uint32_t ColourAt(float x, float y, float cellSize);
}  // namespace PlacementFootprintDecal
