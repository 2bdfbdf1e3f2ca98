#pragma once
#include <cstdint>

class Z_Random;

// Random variation of effects and decals. Every draw comes from the effect
// runtime's own generator: what it varies is only seen, never simulated, so
// it must never touch the synchronised generators of the lockstep game.

// A uniform integer in [0, n]; 0 when n is 0.
uint32_t EffectRandomInt(uint32_t n);
// A uniform float in [0, x]; 0 when x is 0.
float EffectRandomFloat(float x);
// A uniform float in [-x/2, x/2]; 0 when x is 0.
float EffectRandomFloatCentered(float x);
// EffectRandomInt(n) - n/4 (integer division); 0 when n is 0.
int32_t EffectRandomIntOffset(uint32_t n);
Z_Random& EffectRandomGenerator();
