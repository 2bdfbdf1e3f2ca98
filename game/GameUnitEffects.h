#pragma once

// Gives the units the effect manager for their hit-streak glow and ground
// effects, the hit-streak values and the streak's fade on screen (start-up
// calls it once, after the unit view's services).
void InstallGameUnitEffects();
