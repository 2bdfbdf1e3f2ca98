#pragma once
#include <cstdint>

struct Z_Vector;

// The cursor over the battle as the local player sees it, a least stand-in
// until player control lands: each battle frame, once the camera has set the
// view, the ray from the eye through the mouse finds the ground point, the
// unit under the cursor (dead or alive, and the first living one) and the
// hovered units and buildings; a left click or a dragged box the interface
// did not take selects through the unit manager and, when no unit was
// selected, the building manager. The local view only: selections reach the
// game through the selection manager's commands.
namespace WorldCursor {
// The ray from the eye through pixel (x, y) of the current viewport (a unit
// direction); false for an empty viewport.
bool PickRay(int32_t x, int32_t y, Z_Vector& origin, Z_Vector& direction);
// The first living unit the last frame found under the cursor (kNone).
uint32_t LiveUnitUnderCursor();
void Update();
// A battle's start: the mouse, the button, the release and the found unit
// are forgotten.
void Reset();
}  // namespace WorldCursor
