#pragma once

// Arc cosine in radians, computed by the engine's own routine (a fixed series
// in double precision plus an exact square root), so every machine gets the
// same bits. The argument is clamped to -1..1.
float ArcCos(float c);

// The fast arc cosine the animation and steering code asks for. It shares the
// routine above: a processor-dependent estimate would break lockstep.
float FastArcCos(float c);
