#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class SceneObject;
struct Z_Vector;

// One weapon's damage on every unit, building and map object within the
// weapon's area radius R around a point: full at the centre, with the
// weapon's falloff (1 - d²/R²) when it has one. The attacker's own and allied
// units and buildings are spared, and so is one handle. Damaged units that
// live on raise the alarm against the attacker. Objects in the common object
// index are never touched. Simulation code: targets are damaged in the order
// the footprint indexes report them.
//
// passThrough reaches each damage routine unchanged (objects take it as the
// milliseconds of damage).
void ApplyAreaDamage(const Z_Vector& centre, SceneObject* attacker, float amount, int32_t weapon, int32_t passThrough,
                     ObjectHandle spared);
