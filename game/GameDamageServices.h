#pragma once
#include <cstdint>

// Gives the units' damage, death and experience code the game's players,
// buildings, map objects, effects and sounds (start-up calls it once).
void InstallGameDamageServices();

class Unit;

// The level-up effect and sound of the unit's side (its type's side record;
// -1 where the record names none or is missing).
void LevelUpFeedbackIds(const Unit& unit, int32_t& effect, int32_t& sound);
// The game parameters' badly-hurt percentage (0 without parameters).
float BadlyHurtPercentage();
