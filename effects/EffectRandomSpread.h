#pragma once
#include <cstdint>

class Z_Random;

// Random variation of effect and decal settings. The draws come from the
// effects' own local generator: what they vary is only seen, never simulated,
// so they must not touch the synchronised generators. With variation off (or
// a variation of 0) nothing is drawn and the spread is 0.

// A float in [-v/2, v/2).
float EffectRandomSpread(float v);
// An integer from -(v/4) to v - v/4, with v/4 rounded down.
int32_t EffectRandomSpreadInt(int32_t v);
void SetEffectRandomVariation(bool on);
bool IsEffectRandomVariationOn();
Z_Random& EffectRandomGenerator();
