#pragma once

struct GroundCollisionQuery;
struct Z_Vector;

// The ground the effect particles meet in the battle: the walkable surfaces
// of placed objects (bridges, platforms), the battle terrain and the water
// bodies on it. Installed at start-up as the effect runtime's ground hooks.
namespace EffectGroundServices {

constexpr int kWaterSurface = 8;

void Install();
void Uninstall();

// A moving sphere from query.from to query.to: a crossing of its centre with
// a walkable object surface first, else of the terrain or a water
// surface (the nearer to the start wins, water on a tie), else a sphere left
// touching them at the end of the step, whose share of the step is taken in
// the first of z, y and x in which the ends differ. A contact reports the
// ground type painted under it, water 8.
bool Collision(GroundCollisionQuery& query);
// z - radius - walkable height - 0.01, x and y clamped into the map; the
// walkable height is an object surface's where one lies nearer the point's
// height than the terrain, else the terrain's, whose water counts as ground.
float HeightAboveGround(const Z_Vector& position, float radius);
// An object surface's upper normal on one, up over water, else the terrain
// triangle's normal.
void GroundNormal(const Z_Vector& position, Z_Vector& normal);
// The same without the water: the object surface's upper normal, else the
// terrain triangle's under any water (what a unit wading a ford leans with).
void SolidGroundNormal(const Z_Vector& position, Z_Vector& normal);

}  // namespace EffectGroundServices
