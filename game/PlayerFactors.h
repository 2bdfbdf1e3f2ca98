#pragma once
#include <cstdint>

// The factors that scale a player's numbers by the difficulty and by its
// setup slot, and the movement-class query several subsystems share. Every
// use of a difficulty factor goes through these.
//
// The difficulty is a local setting, so it applies only outside networked
// games (game type below 3), against the enemies of the setup's human slot:
// replays carry the setup and so come out the same.
float GetDifficultyFactorFor(int32_t player);   // the difficulty record's second value
float GetDifficultyFactor2For(int32_t player);  // its first value
// The two values of the slot-factor record the player's setup slot chooses by
// its level index; 1.0 for a player outside the slots or a missing record.
float GetPlayerSlotLevelFactor(int32_t player);   // the second value
float GetPlayerSlotLevelFactor2(int32_t player);  // the first value
// The first class on a's parent chain that also lies on b's; a when a = b;
// -1 when no class is shared. A chain ends at a class it has already
// passed, so a loop in the data cannot hang the caller.
int32_t GetCommonMovementClass(int32_t a, int32_t b);
// The setup slot of the human player (slot kind 3); -1 when none.
int32_t GetHumanPlayerSlot();
