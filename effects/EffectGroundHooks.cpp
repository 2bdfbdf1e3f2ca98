/*
 * Keeps the world's three ground callbacks in file-wide pointers that start out null; Set replaces
 * all three at once, so passing null for one unregisters it.
 */
#include "effects/EffectGroundHooks.h"

namespace {
EffectGroundHooks::CollisionFn g_collision = nullptr;
EffectGroundHooks::HeightAboveGroundFn g_height = nullptr;
EffectGroundHooks::GroundNormalFn g_normal = nullptr;
}  // namespace

namespace EffectGroundHooks {

void Set(CollisionFn collision, HeightAboveGroundFn height, GroundNormalFn normal) {
  g_collision = collision;
  g_height = height;
  g_normal = normal;
}
CollisionFn Collision() { return g_collision; }
HeightAboveGroundFn HeightAboveGround() { return g_height; }
GroundNormalFn GroundNormal() { return g_normal; }

}  // namespace EffectGroundHooks
