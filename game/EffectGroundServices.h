#pragma once

struct GroundCollisionQuery;
struct Z_Vector;

// The ground the effect particles meet in the battle: the battle terrain and
// the water bodies on it. Installed at start-up as the effect runtime's
// ground hooks. Walkable object surfaces, walkable heights and ground types
// are not known to the world yet: the terrain stands in for the walkable
// height and every terrain contact reports surface kind 0 (water 8).
namespace EffectGroundServices {

constexpr int kWaterSurface = 8;

void Install();
void Uninstall();

// A moving sphere from query.from to query.to: a crossing of the terrain or
// a water surface first (the nearer to the start wins, water on a tie), else
// a sphere left touching them at the end of the step, whose share of the
// step is taken in the first of z, y and x in which the ends differ.
bool Collision(GroundCollisionQuery& query);
// z - radius - ground height - 0.01, x and y clamped into the map; water
// depth counts as ground.
float HeightAboveGround(const Z_Vector& position, float radius);
// Up over water, else the terrain triangle's normal.
void GroundNormal(const Z_Vector& position, Z_Vector& normal);

}  // namespace EffectGroundServices
