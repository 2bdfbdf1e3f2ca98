#pragma once

// What the in-game interface and its HUD read of the battle and the front
// end through the shell: the application state, the front end's steps at
// level start and on a skip, the players' resources, the game clock, the
// idle units and damaged buildings, and the destroy command.
namespace HudHooks {
void Install();
}  // namespace HudHooks
