#include "game/World.h"
#include "terrain/WaterSurface.h"

void World::SplashWater(float x, float y, float radius, float strength, bool force) {
  const WaterBody* body = FindWaterBody(GetWaterBodyId(x, y));
  if (!body || !body->surface) return;
  WaterSurface& surface = *body->surface;
  // A point still swinging up from an earlier splash is left alone.
  if (force || (surface.GetRippleHeightAt(x, y) >= 0.0f && surface.GetRippleVelocityAt(x, y) <= 0.0f))
    surface.Splash(x, y, radius, strength);
}
