#pragma once

// What the game mouse and the selection manager ask of the units, buildings,
// objects, players, terrain and sound, installed at start-up; and the game
// mouse's start at battle load (fatal when its cursors cannot be had).
namespace GameMouseServices {
void Install();
void InitForBattle();
}  // namespace GameMouseServices
