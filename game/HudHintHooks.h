#pragma once
#include <cstdint>

// What the hint panel, the objectives and the hero portraits read of the
// battle, and the game's notices that reach the hint panel.
namespace HudHintHooks {
void Install();
// A player taken out of the game: its notice on the hint panel.
void PlayerOut(int32_t player);
// A global spell cast: its caster's notice.
void SpellCast(int32_t player, int32_t spellType);
}  // namespace HudHintHooks
