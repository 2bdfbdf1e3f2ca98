#pragma once

// What the script camera asks of the battle: the game clock, the objects it
// locks onto and follows (by handle), the ground under and ahead of it.
namespace ScriptCameraHooks {
void Install();
}
