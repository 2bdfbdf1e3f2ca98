#pragma once
#include <cstdint>

// Sines and cosines from one table of 4501 floats in tenths of a degree (0 to 450
// degrees). Table look-ups give the same bits on every machine, which the lockstep
// simulation relies on; nothing in the simulation calls the math library's sine.
//
// The table is baked into the program (see tools/sinetable), so it is ready before
// any code runs; BuildSineTable only marks it built.

void BuildSineTable();
bool SineTableBuilt();

// The whole table (4501 entries), the sine view (4501 readable entries) and the
// cosine view (starting at entry 900, 3601 readable entries).
const float* SineTableEntries();
const float* SineView();
const float* CosineView();

// By a signed angle in tenths of a degree, without interpolation.
float SinTenths(int32_t tenths);
float CosTenths(int32_t tenths);

// By an angle in radians, truncated to tenths of a degree.
float SinNearest(float radians);
float CosNearest(float radians);

// By an angle in radians, interpolated linearly between neighbouring entries.
float FastSin(float radians);
float FastCos(float radians);
