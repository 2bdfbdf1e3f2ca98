#pragma once

// What the front end reaches through the shell: the message dialog the
// in-game interface shows (the interface sits below the front end), the
// local player's side for the dialog's look, the weather of the level behind
// the menus, and the level list the player profiles check their last level
// against.
namespace FrontEndHooks {
void Install();
}  // namespace FrontEndHooks
