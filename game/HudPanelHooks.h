#pragma once

// What the HUD's selection info panel and command buttons read of the
// battle (units, buildings, the command table, training, research, spells)
// and the game commands their clicks queue.
namespace HudPanelHooks {
void Install();
}  // namespace HudPanelHooks
