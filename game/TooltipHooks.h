#pragma once

// What the battle's tooltip window reads of the battle: the clock, the local
// player's resources, the subjects' records with the player's own costs,
// the buildings the player owns and the interface texts.
#include <cstdint>
#include <string>

namespace TooltipHooks {
void Install();
// The text an interface-text record names in the battle's interface texts
// (empty for none).
std::u16string InterfaceText(int32_t record);
}  // namespace TooltipHooks
