#pragma once

struct GroundCollisionQuery;
struct Z_Vector;

// How particles meet the ground. The world registers these at start-up
// (terrain, water and walkable object surfaces live above this library);
// a missing hook makes the particles skip the step that needs it.
namespace EffectGroundHooks {

using CollisionFn = bool (*)(GroundCollisionQuery& query);
using HeightAboveGroundFn = float (*)(const Z_Vector& position, float radius);
using GroundNormalFn = void (*)(const Z_Vector& position, Z_Vector& normal);

void Set(CollisionFn collision, HeightAboveGroundFn height, GroundNormalFn normal);
CollisionFn Collision();
HeightAboveGroundFn HeightAboveGround();
GroundNormalFn GroundNormal();

}  // namespace EffectGroundHooks
