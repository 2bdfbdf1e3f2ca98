#pragma once

// What the HUD's selection info panel and command buttons read of the
// battle (units, buildings, the command table, training, research, spells)
// and the game commands their clicks queue.
#include <cstdint>

namespace HudPanelHooks {
void Install();
// The charge of a global spell for a player: the elapsed game time of the
// player's instance (false without one) and the record's recharge seconds.
bool SpellCharge(int32_t player, int32_t spell, float& elapsedMs, float& rechargeSeconds);
}  // namespace HudPanelHooks
