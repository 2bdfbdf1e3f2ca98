#pragma once

// Gives the object-use orders the world's objects (work slots, use spot,
// trigger) and the battle-gear orders the players' stocks to pay use costs
// from (start-up calls it once, after the unit services).
void InstallGameSpecialOrderServices();
