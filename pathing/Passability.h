#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Building;
class PathFinder;

// Point-level questions about the ground of the loaded battle: is a point
// passable, how high is the walkable ground under it, is it clear of
// buildings, and where does a move leave passable ground. All of it is
// lockstep simulation code.
class Passability {
 public:
  // On a walkable object surface within 1.0 (and nearer to it than to the
  // terrain), or inside the map on a ground cell of category 0 whose region
  // exists and is usable for the path finder's movement mask. Without a path
  // finder the global region map of category 0 and the default mask serve.
  static bool IsPointPassable(const PathFinder* finder, int32_t mask, const Z_Vector& point);
  // The ground part of that test alone: no walkable surface counts.
  static bool IsGroundPointPassable(const PathFinder* finder, const Z_Vector& point);
  // The terrain height, or the height of a walkable surface strictly nearer to z.
  static float GetWalkableHeightAt(const Z_Vector& point, int32_t mask);
  // 3 on a walkable object surface, 4 on the ground.
  static int32_t GetSurfaceKindAt(const Z_Vector& point, int32_t mask);
  // Passable and inside no building's placement box.
  static bool IsPointClearOfObjects(const Z_Vector& point, int32_t mask);
  // The building whose placement box holds the point, or null.
  static Building* GetBuildingAtPoint(const Z_Vector& point);

  // Where a ground move from start to end first leaves passable ground of
  // category 0: the border crossing, 0.005 back on the passable side. The
  // slide keeps the end's other coordinate (the move slides along the
  // border); the clip keeps the crossing point itself. False when the line
  // meets no impassable cell or no passable one, when it leaves through a
  // cell corner, or when a round of the clamp does not move the point.
  static bool SlideToPassableBorder(const Z_Vector& start, const Z_Vector& end, Z_Vector& out);
  static bool ClipToPassableBorder(const Z_Vector& start, const Z_Vector& end, Z_Vector& out);
};
