#pragma once

// What the battle's tooltip window reads of the battle: the clock, the local
// player's resources, the subjects' records with the player's own costs,
// the buildings the player owns and the interface texts.
namespace TooltipHooks {
void Install();
}  // namespace TooltipHooks
