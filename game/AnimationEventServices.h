#pragma once

// The battle world as the animation-event handlers reach it, and the route of
// animation events into their executor: installs the handlers' hooks,
// registers every handler with the executor, hands the executor to the model
// code as its event dispatcher and the event-option table to the model
// reader. Installed at start-up; the battle loader builds the handler table.
//
// Buildings and their visuals switch their own models (battle gear installs
// its own trigger hook over these).
// What has no owner yet answers as nothing: the camera has no shake, the
// weather no strike queue, units no looped sound; units carry neither blood
// decal types nor a surface for ringing footsteps.
namespace AnimationEventServices {

void Install();
void Uninstall();

}  // namespace AnimationEventServices
