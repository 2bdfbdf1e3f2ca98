#pragma once

// Interpolated sine and cosine of an angle in radians, read from the engine's
// table of sines in tenths of a degree. Every sine and cosine of the math
// types goes through these two calls, so they all share the table's bits.
float SineLookup(float radians);
float CosineLookup(float radians);
